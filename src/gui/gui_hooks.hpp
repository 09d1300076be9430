// How the GUI toolkit meets the others (see foundation/foundation_hooks.hpp).
#pragma once

struct gui_hooks {
    // Whether the current level is open in the level editor (the level's flag); stops the
    // program when no level is current. Null: false, as in a program without levels.
    bool (*level_in_editor)() = nullptr;
    // Draws the whole scene of the current level with the camera of the last drawn frame, no
    // focus object, into the back buffer (the level's draw_scene), for dialogs to darken. Null:
    // nothing is drawn.
    void (*draw_current_scene)() = nullptr;
    // Rewrites a mouse position already scaled to the virtual screen for on-screen controls (the
    // game runtime's touch controls). Null: the position stays.
    void (*translate_mouse_coords)(int* x, int* y) = nullptr;
};

void set_gui_hooks(const gui_hooks& hooks);
// The record as last set; all fields null until then.
const gui_hooks& get_gui_hooks();

// The GUI serves no hooks itself; this installs those of the subsystems below it.
void install_gui_hooks();
