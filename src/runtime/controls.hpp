// The controls of a player and the keys bound to them.
#pragma once

namespace controls {

// ORDER MATTERS: also the bit of each control in a cycle's control set, and the index under which
// the preferences store its key ("key_up" ... "key_tongue").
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

// Binds an SDL key code to a control; an index outside the controls is ignored.
void set_keycode(int control, int key);
// The key bound to the control; 0 for an index outside the controls.
int get_keycode(int control);

// Starts the control buffers of a level: prints "SET STARTING CYCLES: " with the cycle, records
// the starting cycle, the players and the local slot, and empties the per-player controls.
void new_level(int starting_cycle, int number_of_players, int local_player_slot);
// The players of the current game.
int num_players();
int starting_cycle();
int local_player_slot();

// Records the controls the local player holds now (one bit per control) for the new cycle.
void read_local_controls();
// The controls recorded for the local player in the n-th cycle since new_level; 0 beyond them.
unsigned local_controls(int n);
// Stores the level checksum of a cycle, replacing an earlier one, for comparison with the
// peers' packets. new_level forgets them.
void set_checksum(int cycle, int checksum);
// False when no checksum is stored for the cycle.
bool get_checksum(int cycle, int* checksum);

}  // namespace controls
