// How the game runtime meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

struct runtime_hooks {
    // Runs the level editor on the level with the camera at (x, y) in whole pixels until the
    // designer leaves it, then gives the id of the level last edited, which play goes on with (the
    // editor's edit and last_edited_level). Null: there is no editor and Ctrl+E does nothing.
    std::string (*edit_level)(const std::string& level_id, int x, int y) = nullptr;
};

void set_runtime_hooks(const runtime_hooks& hooks);
// The record as last set; all fields null until then.
const runtime_hooks& get_runtime_hooks();

// Hands the preferences the runtime's key bindings, volumes and game registry, the game objects
// the game registry and the halting of their looped sounds, the formula language the key names of
// the controls, the graphics the statistics upload and the frames' sounds, the GUI the mouse
// translation of the on-screen controls, the level the network slot, the start of the control
// buffers, each cycle's controls, packet exchange and checksum, the network counters of the
// frame-rate overlay, the statistics record of its load time and the debug message overlay, and
// the object functions the sound, the speech window, the skipping of dialog sequences, their menu
// button, the controls lock, the debug message overlay, the quit that interrupts a cycle and the
// awarding of achievements, after installing the hooks of every subsystem below.
void install_runtime_hooks();
