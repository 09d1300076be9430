// How the game objects meet the others (see foundation/foundation_hooks.hpp).
#pragma once

#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"

struct objects_hooks {
    // The table that object formulas are compiled with (the object functions'
    // get_custom_object_functions_symbol_table). Null: none, so formulas call only the formula
    // language's own functions and those they define.
    game_logic::function_symbol_table* (*object_functions)() = nullptr;
    // Halts the looped sounds playing for an object that goes away (the game runtime's
    // sound::stop_looped_sounds). Null: nothing plays, nothing is halted.
    void (*stop_looped_sounds)(const void* object) = nullptr;
    // The persistent game registry objects read as "registry" (the game runtime's
    // preferences::registry). Null: "registry" reads as null.
    game_logic::formula_callable* (*registry)() = nullptr;
    // Sets the volume (0 to 128) of every sound playing for an object (the game runtime's
    // sound::change_volume). Null: nothing plays.
    void (*change_volume)(const void* object, int volume) = nullptr;
    // The players of the game (the game runtime's controls::num_players). Null: one.
    int (*num_players)() = nullptr;

    // The controls.
    // The seven states of a player slot for a level cycle, in the order of
    // controls::CONTROL_ITEM (the game runtime's controls::get_control_status); it may throw
    // when a remote player's controls never come. Null: all released.
    void (*get_control_status)(int cycle, int player, bool output[7]) = nullptr;
    // Forces the local player's controls to the bits of the byte until the lock it returns is
    // handed to unlock_local_controls (the game runtime's controls::local_controls_lock). Null:
    // nothing is forced; the lock is null.
    void* (*lock_local_controls)(unsigned char state) = nullptr;
    void (*unlock_local_controls)(void* lock) = nullptr;

    // The on-screen controls (the game runtime's touch_controls). Null: told nothing, no
    // underwater direction, no tilt, mouse coordinates unchanged.
    void (*touch_set_underwater_scheme)(bool underwater) = nullptr;
    void (*touch_set_can_interact)(bool can_interact) = nullptr;
    void (*touch_set_on_platform)(bool on_platform) = nullptr;
    void (*touch_set_standing)(bool standing) = nullptr;
    bool (*touch_water_dir)(float* x, float* y) = nullptr;
    int (*touch_tilt)() = nullptr;
    void (*touch_translate_mouse_coords)(int* x, int* y) = nullptr;
};

void set_objects_hooks(const objects_hooks& hooks);
// The record as last set; all fields null until then.
const objects_hooks& get_objects_hooks();

// Hands the formula profiler the names of object types and events, the frames their event ids
// and solids, the level its characters built from their nodes, the collision tests, placement,
// collision events and movement scripts, and the HUD the animations of object types and a
// scratch object of the type "dummy_gui_object", after installing the hooks of the subsystems
// below the objects.
void install_objects_hooks();
