#include "runtime/controls.hpp"

#include <SDL.h>

#include <map>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"

namespace controls {

static_assert(NUM_CONTROLS == preferences::control_count,
              "the preferences store one key per control");

namespace {

struct key_bindings {
    key_bindings() {
        for (int i = 0; i < NUM_CONTROLS; ++i)
            keys[i] = preferences::default_keycode(i);
    }
    int keys[NUM_CONTROLS];
};

key_bindings& bindings() {
    static key_bindings b;
    return b;
}

// Set by new_level for the game being played.
struct game_state {
    int starting_cycle = 0;
    int players = 1;
    int local_slot = 0;
    // One entry per cycle recorded.
    std::vector<unsigned char> local_controls;
    std::map<int, int> checksums;
};

game_state& game() {
    static game_state g;
    return g;
}

bool is_control(int control) {
    return control >= 0 && control < NUM_CONTROLS;
}

}  // namespace

void set_keycode(int control, int key) {
    if (is_control(control)) bindings().keys[control] = key;
}

int get_keycode(int control) {
    return is_control(control) ? bindings().keys[control] : 0;
}

void new_level(int starting_cycle, int number_of_players, int local_player_slot) {
    diagnostics::out() << "SET STARTING CYCLES: " << starting_cycle << "\n";
    game() = {starting_cycle, number_of_players, local_player_slot, {}, {}};
}

int num_players() {
    return game().players;
}

int starting_cycle() {
    return game().starting_cycle;
}

int local_player_slot() {
    return game().local_slot;
}

void read_local_controls() {
    static_assert(NUM_CONTROLS <= 8, "a cycle's controls fit one byte");
    int nkeys = 0;
    const Uint8* keys = SDL_GetKeyState(&nkeys);
    unsigned char state = 0;
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const int key = bindings().keys[i];
        if (keys && key >= 0 && key < nkeys && keys[key]) state |= 1 << i;
    }
    game().local_controls.push_back(state);
}

unsigned local_controls(int n) {
    const std::vector<unsigned char>& recorded = game().local_controls;
    return n >= 0 && std::size_t(n) < recorded.size() ? recorded[n] : 0;
}

void set_checksum(int cycle, int checksum) {
    game().checksums[cycle] = checksum;
}

bool get_checksum(int cycle, int* checksum) {
    const std::map<int, int>& sums = game().checksums;
    const auto it = sums.find(cycle);
    if (it == sums.end()) return false;
    *checksum = it->second;
    return true;
}

}  // namespace controls
