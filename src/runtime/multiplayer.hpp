// The networked game: a game server reached over TCP gives each client an id, gathers the clients
// ready for the same level and tells each its slot and where its peers are; from then on the
// clients exchange control packets as UDP datagrams every cycle, directly or through the server.
// Main thread only; blocking calls, but nothing in the per-cycle exchange waits on the network.
#pragma once

#include <functional>
#include <string>
#include <vector>

class level;

namespace multiplayer {

// A networked game that cannot go on; the message was printed where it was raised.
class error {};

// The game server played against unless --host names another.
extern const char* const default_server_host;
// The game server's ports.
extern const char* const server_tcp_port;
extern const char* const server_udp_port;

// The server's id and its start reply are each read until complete within this time.
const int response_time_limit_ms = 10000;
// The start reply, its slot lines included, fits in this many bytes.
const int max_start_reply_bytes = 1024;
// A follower gives up when the leader sent no usable start advisory for this long.
const int advisory_wait_limit_ms = 10000;
// An advisory names a start at most this far ahead and an input delay of at most this many cycles.
const int max_start_ahead_ms = 10000;
const int max_input_delay = 50;
// At most this many "host port" peers are taken by hole_punch_test.
const int max_hole_punch_peers = 8;

// The network of one played level: made by the entry for every level, with the service only when
// the level has more than one player. Its end drops the connection and resets the slot to 0.
class manager {
public:
    explicit manager(bool networked);
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;
};

// Connects to the game server on host, reads the id it gives and greets it. Needs a networked
// manager. Raises error after printing why.
void setup_networked_game(const std::string& host);

// Announces this client ready for the level, waits for the server to start the game (calling
// idle once per pass, so a waiting room keeps playing; idle returning false gives up), learns the
// slot and the peers, confirms every peer over UDP, agrees on the input delay and returns when
// every client starts, the random generator seeded with 0. Nothing without a server connection.
// Raises error after printing why.
void sync_start_time(const level& lvl, const std::function<bool()>& idle);

// The local player's slot; 0 when not networked.
int slot();

// Sends this cycle's control packet to every peer, then reads the waiting datagrams. Nothing in a
// game of one player or without the network.
void send_and_receive();

// Hands the control packets waiting on the network to the controls, without blocking. A packet is
// taken only from the endpoint of the slot it names (relayed: the server's), never for the own
// slot.
void receive();

// Fills buf with the confirm datagram of the local slot ("a" when ack, else "A") and sends it to
// that slot's peer, unless slot is the own one or no peer's. buf keeps the datagram either way.
void send_confirm(int slot, std::vector<char>& buf, bool ack);

}  // namespace multiplayer
