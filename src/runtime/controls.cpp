/*
 * Holds a level's input in one process-wide control_state, as a vector of bytes per player slot.
 * read_local_controls appends the local byte and pads the other slots with predictions;
 * write_control_packet sends what peers have not confirmed; read_control_packet checks a peer's
 * packet and overwrites predictions, noting the lowest corrected index until mark_valid.
 * get_control_status turns a level cycle into an index and blocks while a remote byte is missing.
 * new_level sets the slots and the starting cycle these indexes rest on, and a local byte has to
 * be recorded before it is read.
 */
#include "runtime/controls.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "runtime/joystick.hpp"
#include "runtime/keyboard_state.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/multiplayer.hpp"
#include "runtime/touch_controls.hpp"

namespace controls {

static_assert(NUM_CONTROLS == preferences::control_count,
              "the preferences store one key per control");
static_assert(NUM_CONTROLS <= 7, "bit 7 of a control byte carries no control");

namespace {

// In milliseconds. set_remote_wait keeps it at 0 or more, so the cast to Uint32 in wait_for_remote
// cannot turn a negative value into a huge wait.
int remote_wait_ms = 1000;

// Process-wide, main thread only. new_level resets the buffers and their counts; the rest lasts
// the whole run.
struct control_state {
    control_state() {
        for (int i = 0; i < NUM_CONTROLS; ++i)
            key_bindings[i] = preferences::default_keycode(i);
    }

    int key_bindings[NUM_CONTROLS];
    int player_count = 1;
    int local_player = 0;
    int starting_cycle = 0;
    // Subtracted from the cycle on reading only; bytes are stored without regard to it.
    int input_delay = 0;
    int first_invalid = -1;
    // Per slot, one byte per cycle; index 0 is the first cycle after starting_cycle.
    std::array<std::vector<unsigned char>, max_players> player_controls;
    // The local slot: bytes recorded; any other: index of the newest byte received.
    std::array<int, max_players> cycles_held{};
    // Per slot: a packet of it was applied since the level started. Before that even index 0 is
    // only predicted, though cycles_held already reads 0.
    std::array<bool, max_players> heard{};
    // Per slot: the highest confirmed field received.
    std::array<int, max_players> cycles_confirmed{};
    std::map<int, int> cycle_checksums;
    int packets_received = 0;
    int packets_accepted = 0;
    int last_packet_cycles = 0;
    // True while a held key counts as released: latch_held_keys sets it, device_byte clears it
    // once the key reads up.
    bool key_latch[NUM_CONTROLS] = {};
    // The last entry replaces the byte of the devices; while the stack is empty the devices are
    // read.
    std::vector<unsigned char> lock_stack;
    std::unique_ptr<keyboard_state> keyboard;
};

control_state& state() {
    static control_state s;
    return s;
}

keyboard_state& keyboard() {
    control_state& s = state();
    // Created on first use, so code that never looks at a key does not create it.
    if (!s.keyboard) s.keyboard.reset(new keyboard_state);
    return *s.keyboard;
}

bool is_control(int control) {
    return control >= 0 && control < NUM_CONTROLS;
}

bool is_player(int slot) {
    return slot >= 0 && slot < state().player_count;
}

bool local_player_valid() {
    return is_player(state().local_player);
}

int local_byte_count() {
    const control_state& s = state();
    return local_player_valid() ? int(s.player_controls[s.local_player].size()) : 0;
}

// The lowest entry of a per-slot table over the players, skipping one slot; -1 when none is left.
int lowest(const std::array<int, max_players>& table, int skipped) {
    // Table entries start at 0 and only grow between levels, so -1 cannot be mistaken for one of
    // them.
    int result = -1;
    for (int slot = 0; slot < state().player_count; ++slot) {
        if (slot != skipped && (result == -1 || table[slot] < result)) result = table[slot];
    }
    return result;
}

// Big-endian, highest byte first: 258 becomes 00 00 01 02. The shifts work on the unsigned value,
// so negative numbers keep their two's complement pattern and -1 becomes ff ff ff ff.
void put_int(std::vector<char>& out, int value) {
    const std::uint32_t v = std::uint32_t(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xff));
}

// The inverse of put_int. The cast to unsigned char matters where char is signed: a byte such as
// 0xff would otherwise be sign-extended and overwrite the higher bytes.
int get_int(const char* buf) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(buf[i]);
    return int(v);
}

// The byte of the devices: keys unless latched, then the joystick and on-screen controls.
unsigned char device_byte() {
    // Bit n stands for control n, so left (2) and jump (5) together give 4 + 32 = 36.
    control_state& s = state();
    unsigned char byte = 0;
    for (int n = 0; n < NUM_CONTROLS; ++n) {
        if (!keyboard()[s.key_bindings[n]]) {
            // Seeing the key up ends its latch; the next press counts again.
            s.key_latch[n] = false;
        } else if (!s.key_latch[n]) {
            byte |= 1 << n;
        }
    }
    // The entries have to follow the order of CONTROL_ITEM, since the index becomes the bit. The
    // latches do not apply to these devices.
    const bool others[NUM_CONTROLS] = {
        joystick::up() || touch_controls::up(),
        joystick::down() || touch_controls::down(),
        joystick::left() || touch_controls::left(),
        joystick::right() || touch_controls::right(),
        joystick::button(0) || touch_controls::attack(),
        joystick::button(1) || touch_controls::jump(),
        joystick::button(2) || touch_controls::tongue(),
    };
    for (int n = 0; n < NUM_CONTROLS; ++n) {
        if (others[n]) byte |= 1 << n;
    }
    return byte;
}

bool remote_byte_missing(int player, int index) {
    const control_state& s = state();
    // A byte can be stored and still be missing here: a prediction lies in the vector, but its
    // index is above cycles_held, or nothing has been heard from the player yet.
    return !s.heard[player] || s.cycles_held[player] < index ||
           std::size_t(index) >= s.player_controls[player].size();
}

// Waits for a remote player's byte, pumping the network; the wait is left out of the frame
// schedule.
void wait_for_remote(int player, int index) {
    diagnostics::out() << "DELAYING AND WAITING\n";
    const Uint32 start = SDL_GetTicks();
    pause_scope paused;
    // The unsigned difference stays right when the tick counter wraps around. With a wait of 0 the
    // loop body never runs.
    while (remote_byte_missing(player, index) && SDL_GetTicks() - start < Uint32(remote_wait_ms))
        multiplayer::receive();
    // Checked again, because the byte may have arrived in the last receive before the time ran
    // out.
    if (remote_byte_missing(player, index)) {
        diagnostics::out() << "ERROR: REMOTE HOST TIMED OUT. GAME ABORTED.\n";
        throw multiplayer::error();
    }
}

// Why a packet that passed the length and slot checks must be dropped; empty when it is applied.
std::string refusal(int slot, int cycle, int count) {
    const control_state& s = state();
    char message[128];
    // An equal cycle passes, so the newest packet may be applied again. As cycles_held is never
    // negative, this also refuses every negative cycle, and the subtraction below cannot overflow.
    if (cycle < s.cycles_held[slot]) {
        std::snprintf(message, sizeof(message), "DISCARDING PACKET -- OUT OF ORDER: %d < %d", cycle,
                      s.cycles_held[slot]);
        return message;
    }
    const int local = local_byte_count();
    if (cycle - local > max_cycles_ahead) {
        std::snprintf(message, sizeof(message), "ERROR: CONTROL PACKET TOO FAR AHEAD: %d > %d",
                      cycle, local + max_cycles_ahead);
        return message;
    }
    // It would mark bytes held that are not stored.
    const int stored = int(s.player_controls[slot].size());
    if (count == 0 && cycle >= stored) {
        std::snprintf(message, sizeof(message),
                      "ERROR: EMPTY CONTROL PACKET BEYOND THE STORED CYCLES: %d >= %d", cycle,
                      stored);
        return message;
    }
    return std::string();
}

void report_checksum(int cycle, int theirs) {
    // The sender's checksum belongs to the cycle before the packet's own: write_control_packet
    // sends recorded - 1 as the cycle and the checksum of recorded - 2.
    const int ours = get_checksum(cycle - 1);
    // 0 means that a side keeps no checksum for the cycle, so there is nothing to compare.
    if (theirs == 0 || ours == 0) return;
    if (theirs == ours) {
        diagnostics::out() << "CHECKSUM MATCH FOR " << cycle << ": " << theirs << "\n";
    } else {
        diagnostics::out() << "CHECKSUM DID NOT MATCH FOR " << cycle << ": " << theirs << " VS "
                           << ours << "\n";
    }
}

// Stores the packet's bytes for indexes from first to cycle, those the slot holds already only
// where they differ.
void store_bytes(int slot, int first, int cycle, const unsigned char* bytes) {
    control_state& s = state();
    std::vector<unsigned char>& stored = s.player_controls[slot];
    // Starts at the newest held index rather than after it, because before the first packet index
    // 0 is only a prediction although cycles_held reads 0. With 7 held, a packet for indexes 5 to
    // 9 is compared from 7 on. The max also keeps i from going negative when first does.
    for (int i = std::max(first, s.cycles_held[slot]); i <= cycle; ++i) {
        const unsigned char b = bytes[i - first];
        if (std::size_t(i) < stored.size()) {
            if (stored[i] == b) continue;
            diagnostics::out() << "RECEIVED CORRECTION\n";
            stored[i] = b;
            // Only the lowest corrected index is kept. The refill below needs no mark of its own:
            // old predictions all repeat one byte, so they change only if the byte at cycle was
            // itself corrected.
            if (s.first_invalid == -1 || s.first_invalid > i) s.first_invalid = i;
        } else {
            diagnostics::out() << "RECEIVED FUTURE PACKET!\n";
            stored.resize(std::size_t(i) + 1, b);
        }
    }
    // Bytes after the newest received are predictions from it.
    std::fill(stored.begin() + cycle + 1, stored.end(), stored[cycle]);
}

// The dump shows a slot's bytes up to its held count.
std::size_t dumped_bytes(int slot) {
    const control_state& s = state();
    return std::min(s.player_controls[slot].size(), std::size_t(std::max(0, s.cycles_held[slot])));
}

}  // namespace

void set_keycode(int control, int key) {
    if (is_control(control)) state().key_bindings[control] = key;
}

int get_keycode(int control) {
    return is_control(control) ? state().key_bindings[control] : 0;
}

void new_level(int starting_cycle, int player_count, int local_player) {
    diagnostics::out() << "SET STARTING CYCLES: " << starting_cycle << "\n";
    if (player_count > max_players) {
        diagnostics::out() << "ERROR: TOO MANY PLAYERS: " << player_count << " (AT MOST "
                           << max_players << ")\n";
    }
    control_state& s = state();
    s.starting_cycle = starting_cycle;
    // The per-slot arrays have max_players entries and are looped over by player_count, so the
    // clamp keeps those loops in bounds. local_player is stored as given; local_player_valid
    // guards its use.
    s.player_count = std::max(0, std::min(player_count, max_players));
    s.local_player = local_player;
    for (std::vector<unsigned char>& bytes : s.player_controls)
        bytes.clear();
    // Must go along with clearing the bytes: an old index left here would make the new level's
    // first packets look out of order.
    s.cycles_held.fill(0);
    s.heard.fill(false);
    s.cycles_confirmed.fill(0);
}

void read_local_controls() {
    control_state& s = state();
    if (!local_player_valid()) return;
    touch_controls::read_controls();
    // The newest lock's byte wins over the devices. While a lock lives device_byte is not called,
    // so no latch is cleared either.
    const unsigned char byte = s.lock_stack.empty() ? device_byte() : s.lock_stack.back();

    std::vector<unsigned char>& local = s.player_controls[s.local_player];
    local.push_back(byte);
    ++s.cycles_held[s.local_player];

    for (int slot = 0; slot < s.player_count; ++slot) {
        std::vector<unsigned char>& other = s.player_controls[slot];
        // A slot that already holds as many bytes is left alone; a peer may be ahead of us.
        if (slot == s.local_player || other.size() >= local.size()) continue;
        // Predicts that the player goes on holding the same controls: with 10 local bytes and 8
        // here, two copies of the last are added. An empty slot starts as all released.
        other.resize(local.size(), other.empty() ? 0 : other.back());
    }
}

void set_remote_wait(int ms) {
    remote_wait_ms = std::max(ms, 0);
}

void get_control_status(int cycle, int player, bool output[NUM_CONTROLS]) {
    // Done first, so that the early return below leaves every control released.
    std::fill(output, output + NUM_CONTROLS, false);
    const control_state& s = state();
    // With starting cycle 100 and delay 2, cycle 103 reads index 0 and cycle 102 gives -1, all
    // released. The 64-bit arithmetic keeps extreme values from overflowing.
    const std::int64_t index = std::int64_t(cycle) - s.input_delay - s.starting_cycle - 1;
    if (index < 0 || !is_player(player)) return;
    cycle = int(std::min<std::int64_t>(index, INT32_MAX));

    // Only remote bytes are worth waiting for; a local byte not recorded yet runs into the index
    // check below. If the wait fails, it leaves by an exception.
    if (player != s.local_player && remote_byte_missing(player, cycle))
        wait_for_remote(player, cycle);

    const std::array<std::vector<unsigned char>, max_players>& controls = s.player_controls;
    FATAL_CHECK_INDEX(cycle, controls[player]);
    const unsigned char byte = controls[player][cycle];
    for (int n = 0; n < NUM_CONTROLS; ++n)
        output[n] = (byte >> n) & 1;
}

void write_control_packet(std::vector<char>& out) {
    control_state& s = state();
    if (!local_player_valid()) {
        diagnostics::out() << "NO VALID LOCAL PLAYER\n";
        return;
    }
    const std::vector<unsigned char>& local = s.player_controls[s.local_player];
    const int recorded = int(local.size());

    // The fields have to keep this order and width, since read_control_packet reads them at fixed
    // offsets 0, 1, 5, 9 and 13.
    out.push_back(char(s.local_player));
    // The cycle field is the index of the newest byte, one less than the number recorded.
    put_int(out, recorded - 1);
    put_int(out, get_checksum(recorded - 2));
    // No slot is -1, so none is skipped and the local one counts too.
    put_int(out, lowest(s.cycles_held, -1));

    // The lowest value is used because one packet serves all peers, including the one furthest
    // behind.
    const int confirmed = lowest(s.cycles_confirmed, s.local_player);
    int count = recorded - confirmed;
    s.last_packet_cycles = count;
    // Without other players confirmed is -1 and count one too many; a peer confirming more than
    // was recorded makes it negative. Both fall back to sending everything, which also keeps
    // local.end() - count inside the vector.
    if (count < 0 || count > recorded) count = recorded;
    put_int(out, count);
    // The confirmed index itself is sent once more: with 10 recorded and 7 confirmed, count is 3
    // and indexes 7, 8 and 9 go out.
    out.insert(out.end(), local.end() - count, local.end());
}

void read_control_packet(const char* buf, std::size_t len) {
    control_state& s = state();
    // Counted before any check, so each early return below shows up in num_errors.
    ++s.packets_received;
    if (len < packet_header_size) {
        diagnostics::out() << "ERROR: CONTROL PACKET TOO SHORT: " << len << "\n";
        return;
    }
    // Read as signed whatever the platform's char is, so a byte of 0xff becomes -1 and fails
    // is_player.
    const int slot = static_cast<signed char>(buf[0]);
    if (!is_player(slot)) {
        diagnostics::out() << "ERROR: BAD SLOT NUMBER: " << slot << "/" << s.player_count << "\n";
        return;
    }
    if (slot == s.local_player) {
        diagnostics::out() << "ERROR: NETWORK PLAYER SAYS THEY HAVE THE SAME SLOT AS US!\n";
        return;
    }
    const int cycle = get_int(buf + 1);
    const int checksum = get_int(buf + 5);
    const int confirmed = get_int(buf + 9);
    const int count = get_int(buf + 13);
    const std::string refused = refusal(slot, cycle, count);
    if (!refused.empty()) {
        diagnostics::out() << refused << "\n";
        return;
    }

    report_checksum(cycle, checksum);
    if (confirmed > s.cycles_confirmed[slot]) s.cycles_confirmed[slot] = confirmed;

    const std::size_t carried = len - packet_header_size;
    // The negative test has to come first, since the cast would turn a negative count into a huge
    // one. After it count equals the bytes that really follow the header, so store_bytes cannot
    // read past the buffer.
    if (count < 0 || std::size_t(count) != carried) {
        diagnostics::out() << "ERROR: BAD NUMBER OF CYCLES: " << count << " vs " << carried << "\n";
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buf) + packet_header_size;
    // The bytes end at cycle, so the first belongs to cycle + 1 - count: cycle 9 with 3 bytes
    // starts at 7.
    store_bytes(slot, cycle + 1 - count, cycle, bytes);

    // Only after store_bytes, which starts from the old value; set earlier, it would skip every
    // byte before cycle.
    s.cycles_held[slot] = cycle;
    s.heard[slot] = true;
    ++s.packets_accepted;
}

void set_checksum(int cycle, int checksum) {
    std::map<int, int>& sums = state().cycle_checksums;
    sums[cycle] = checksum;
    // Only cycles near the newest are ever compared; a level started afresh drops the last one's.
    const std::int64_t oldest = std::int64_t(cycle) - (checksum_cycles_kept - 1);
    // Storing cycle 5000 drops everything below 4001, which leaves 1000 cycles. When oldest is not
    // above INT32_MIN no smaller key can exist, and the cast to int might not fit.
    if (oldest > INT32_MIN) sums.erase(sums.begin(), sums.lower_bound(int(oldest)));
    sums.erase(sums.upper_bound(cycle), sums.end());
}

int get_checksum(int cycle) {
    const std::map<int, int>& sums = state().cycle_checksums;
    const auto it = sums.find(cycle);
    return it == sums.end() ? 0 : it->second;
}

void set_delay(int cycles) {
    // A peer's advisory carries the delay: a negative one would read cycles not recorded yet.
    if (cycles < 0) {
        diagnostics::out() << "ERROR: BAD INPUT DELAY: " << cycles << "\n";
        cycles = 0;
    }
    state().input_delay = cycles;
}

int first_invalid_cycle() {
    return state().first_invalid;
}

void mark_valid() {
    state().first_invalid = -1;
}

int num_players() {
    return state().player_count;
}

int num_packets_received() {
    return state().packets_received;
}

int num_errors() {
    // Packets that returned early from read_control_packet.
    return state().packets_received - state().packets_accepted;
}

int cycles_behind() {
    const control_state& s = state();
    if (!local_player_valid()) return 0;
    // The local slot is among those compared, so the result is never negative.
    return s.cycles_held[s.local_player] - lowest(s.cycles_held, -1);
}

int remote_cycles() {
    const control_state& s = state();
    if (s.player_count == 0) return -1;
    return lowest(s.cycles_confirmed, s.local_player);
}

int last_packet_size() {
    return state().last_packet_cycles;
}

void debug_dump() {
    const control_state& s = state();
    std::ostream& out = diagnostics::out();
    out << "CONTROLS:";
    for (int slot = 0; slot < s.player_count; ++slot) {
        out << " " << slot << ":";
        const std::vector<unsigned char>& bytes = s.player_controls[slot];
        for (std::size_t i = 0, shown = dumped_bytes(slot); i < shown; ++i) {
            // Two hex digits and the terminating null.
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
            out << hex;
        }
    }
    out << "\n";
    for (int slot = 0; slot < s.player_count; ++slot) {
        const std::vector<unsigned char>& bytes = s.player_controls[slot];
        for (std::size_t i = 0, shown = dumped_bytes(slot); i < shown; ++i) {
            out << "CTRL PLAYER " << slot << " CYCLE " << i << ": ";
            for (int n = 0; n < NUM_CONTROLS; ++n)
                out << ((bytes[i] >> n) & 1);
            out << "\n";
        }
    }
}

void latch_held_keys() {
    control_state& s = state();
    for (int n = 0; n < NUM_CONTROLS; ++n) {
        // Sets latches and never clears one, so calling it again while a key is still down does no
        // harm.
        if (keyboard()[s.key_bindings[n]]) s.key_latch[n] = true;
    }
}

local_controls_lock::local_controls_lock(unsigned char state_byte) {
    state().lock_stack.push_back(state_byte);
}

local_controls_lock::~local_controls_lock() {
    std::vector<unsigned char>& stack = state().lock_stack;
    // Removes the newest entry, whichever lock runs this, so locks have to end in the reverse
    // order of their creation, as scoped objects do.
    stack.pop_back();
    // With an outer lock left the devices stay unread, so latching waits for the last one.
    if (stack.empty()) latch_held_keys();
}

}  // namespace controls
