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
};

void set_objects_hooks(const objects_hooks& hooks);
// The record as last set; all fields null until then.
const objects_hooks& get_objects_hooks();

// Hands the formula profiler the names of object types and events, the frames their event ids
// and solids, the level the collision tests, placement and collision events, and the HUD the
// animations of object types and a scratch object of the type "dummy_gui_object", after
// installing the hooks of the subsystems below the objects.
void install_objects_hooks();
