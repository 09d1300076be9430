// How the GUI toolkit meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

class frame;

struct gui_hooks {
    // Whether the current level is open in the level editor (the level's flag, which the level
    // fills); false when no level is current. Null: false, as in a program without levels.
    bool (*level_in_editor)() = nullptr;
    // Draws the whole scene of the current level with the camera of the last drawn frame, no
    // focus object, into the back buffer (the level's draw_scene, which the level fills), for
    // dialogs to darken; nothing when no level is current. Null: nothing is drawn.
    void (*draw_current_scene)() = nullptr;
    // Rewrites a mouse position already scaled to the virtual screen for on-screen controls (the
    // game runtime's touch controls, which fill it once built). Null: the position stays.
    void (*translate_mouse_coords)(int* x, int* y) = nullptr;

    // The HUD's reach into levels and game objects.
    // The slots of a level's values, so that HUD formulas resolve level.player when parsed (the
    // level fills it). Null: none, the members are looked up by name.
    const game_logic::formula_callable_definition* (*level_definition)() = nullptr;
    // A new scratch object of the type "dummy_gui_object" at (0, 0) facing right, and the slots
    // of that type (the game objects fill both once built). Null: a plain map of values that the
    // formulas may set, and no slots.
    game_logic::formula_callable_ptr (*create_hud_object)() = nullptr;
    const game_logic::formula_callable_definition* (*hud_object_definition)() = nullptr;
    // Executes an "on_process" result as object commands of the scratch object (the game
    // objects fill it once built). Null: the result is dropped.
    void (*execute_object_command)(game_logic::formula_callable& obj,
                                   const variant& commands) = nullptr;
    // The object functions "on_process" may call (the object functions fill it once built).
    // Null: only the formula language's own.
    game_logic::function_symbol_table* (*object_functions)() = nullptr;
    // The animation of an object type, null when the type or the animation is unknown (the game
    // objects' types fill it once built). Null: no type is known.
    const frame* (*object_type_frame)(const std::string& type, const std::string& anim) = nullptr;
    // Loads the level of that file name and makes it current, for the HUD benchmark; null when
    // it cannot (the level fills it). Null: the benchmark draws without a level.
    const game_logic::formula_callable* (*load_benchmark_level)(const std::string& file) = nullptr;
};

void set_gui_hooks(const gui_hooks& hooks);
// The record as last set; all fields null until then.
const gui_hooks& get_gui_hooks();

// The GUI serves no hooks itself; this installs those of the subsystems below it.
void install_gui_hooks();
