// What the networked-game tests and the benchmark share: processes run inside a network namespace
// of their own (loopback up, so the game server's fixed ports never clash and every datagram stays
// on 127.0.0.0/8), small socket helpers, and a scripted lock-step game played through the real
// controls and network.
#pragma once

#include <netinet/in.h>

#include <functional>

#include "level/level.hpp"
#include <string>
#include <vector>

namespace multiplayer_test {

// Why this machine cannot make a network namespace; empty when it can.
std::string network_namespace_unavailable();

struct process {
    std::function<int()> main;
    // Standard error goes here.
    std::string log;
};

// Runs the servers, then the clients, each in a process of its own inside one new network
// namespace. Each server calls signal_ready() once it listens (5 s at most), before the clients
// start. Waits at most time_limit_ms for the clients, kills what still runs and gives each
// client's exit status (-1: killed, -2: the namespace could not be made).
std::vector<int> run_in_network_namespace(const std::vector<process>& servers,
                                          const std::vector<process>& clients, int time_limit_ms);
void signal_ready();

// Sockets on IPv4; each helper stops the process with a message on failure (tests' own set-up).
sockaddr_in address(const char* ip, int port);
int udp_socket(const char* ip = "127.0.0.1", int port = 0);
int tcp_listener(const char* ip, int port);
int local_port(int fd);
void send_to(int fd, const std::string& data, const sockaddr_in& to);
// One datagram within timeout_ms; false when none came.
bool receive_from(int fd, std::string* data, sockaddr_in* from, int timeout_ms);
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b);
std::string read_file(const std::string& path);

// The byte a scripted player records in its n-th cycle (from 1): held a few cycles, as keys are.
unsigned char scripted_byte(int slot, int recorded);
// The checksum of the game state before cycle c is processed, for a game of these players whose
// bytes are all scripted and used `delay` cycles after they were recorded.
std::vector<int> expected_checksums(int players, int delay, int cycles);

// A level "duel.cfg" of that many players.
level_ptr networked_level(int players);

struct game_options {
    int players = 2;
    bool relay = false;
    int cycles = 1000;
    int frame_ms = 10;
};

// Connects to the server on 127.0.0.1, plays the start, then `cycles` lock-step cycles: records
// the scripted byte, exchanges packets, stores the state's checksum and folds in every player's
// byte for the cycle. Writes "slot S", then per cycle "checksum C V" and "wait C MS" (the time
// it waited for input), then "packets N" and "played_ms T" into record_file. 0 when it played to the end, 1 on multiplayer::error.
int play_scripted_game(const game_options& options, const std::string& record_file);

// What a played game left in its record file.
struct game_record {
    int slot = -1;
    std::vector<int> checksums;
    std::vector<int> waits;
    // Control packets received over the played cycles, and how long they took.
    int packets = 0;
    int played_ms = 0;
};
game_record read_game_record(const std::string& path);

// The last input delay a log set ("SET DELAY TO"), 3 by default after the handshake.
int delay_from_log(const std::string& log);

}  // namespace multiplayer_test
