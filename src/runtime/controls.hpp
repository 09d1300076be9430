// The lock-step controls: the one source of every player's input. Each cycle the local player's
// keys, joystick and forced states become one control byte in that player's buffer; the other
// players' bytes arrive in control packets; the game reads them all back by cycle number, so every
// machine simulates a cycle from the same bytes. One game at a time, main thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace controls {

// ORDER MATTERS: also the bit of each control in a control byte, and the index under which the
// preferences store its key ("key_up" ... "key_tongue").
enum CONTROL_ITEM {
    CONTROL_UP,
    CONTROL_DOWN,
    CONTROL_LEFT,
    CONTROL_RIGHT,
    CONTROL_ATTACK,
    CONTROL_JUMP,
    CONTROL_TONGUE,
    NUM_CONTROLS
};

// The slots of a game: at most this many players.
const int max_players = 8;
// A control packet: slot (1 byte), then cycle, checksum, confirmed and count (32-bit signed,
// big-endian), then count control bytes, oldest first.
const std::size_t packet_header_size = 17;
// A packet whose cycle lies further ahead of the local byte count is refused: no honest peer
// runs that far ahead, and its gap would be filled byte by byte.
const int max_cycles_ahead = 1000;
// Checksums are kept for this many cycles up to the newest one stored.
const int checksum_cycles_kept = 1000;

// Binds an SDL key code to a control; an index outside the controls is ignored. Any code is
// kept: one outside SDL's keys never reads as down.
void set_keycode(int control, int key);
// The key bound to the control; 0 for an index outside the controls.
int get_keycode(int control);

// Starts the buffers of a level: prints "SET STARTING CYCLES: " with the cycle and empties every
// player's bytes. A player count above max_players is reported and cut down to it.
void new_level(int starting_cycle, int player_count, int local_player);
// Records the local player's byte for one new cycle, and predicts the other players' bytes up to
// it from their newest ones.
void read_local_controls();
// The seven states of a player for a level cycle: all released before the input delay has passed
// or for a player outside the game. A remote player's byte not received yet is waited for up to
// 1000 ms, pumping the network; after that the game is aborted (multiplayer::error).
void get_control_status(int cycle, int player, bool output[NUM_CONTROLS]);
// Sets that wait (negative: 0) for the rest of the process. The tests' scripted games, whose
// peers share a busy machine, give a stalled peer longer than a player would be waited for.
void set_remote_wait(int ms);

// Appends the local control packet: every local byte from the oldest one a peer has not
// confirmed. Nothing without a valid local slot.
void write_control_packet(std::vector<char>& out);
// Applies a peer's control packet. A bad one is reported and changes nothing but the counters.
void read_control_packet(const char* buf, std::size_t len);

// The level's checksum of a cycle, compared with the peers'; 0 when none is kept.
void set_checksum(int cycle, int checksum);
int get_checksum(int cycle);

// Cycles between recording a byte and using it; a negative delay is reported and taken as 0.
void set_delay(int cycles);
// The lowest index whose byte a packet corrected; -1 when none since mark_valid.
int first_invalid_cycle();
void mark_valid();

int num_players();

// Shown by the network overlay.
int num_packets_received();
// Packets refused or discarded.
int num_errors();
// Local bytes recorded beyond the player furthest behind.
int cycles_behind();
// The lowest byte count the other players have confirmed; -1 without other players.
int remote_cycles();
// The number of bytes the last written packet was to carry.
int last_packet_size();
// Prints every recorded byte.
void debug_dump();

// Keys held now count as released until they are let go and pressed again.
void latch_held_keys();

// While one lives, the local player's byte is its state instead of the devices'. Locks nest and
// the newest wins; keys held when the last one goes act only after they are pressed again.
class local_controls_lock {
public:
    explicit local_controls_lock(unsigned char state = 0);
    ~local_controls_lock();
    local_controls_lock(const local_controls_lock&) = delete;
    local_controls_lock& operator=(const local_controls_lock&) = delete;
};

}  // namespace controls
