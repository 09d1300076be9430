// How the game runtime meets the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the preferences the runtime's key bindings, volumes and game registry, the game objects
// the game registry and the halting of their looped sounds, the formula language the key names of
// the controls, the graphics the statistics upload and the frames' sounds, and the level the
// network slot, the start of the control buffers, each cycle's controls, packet exchange and
// checksum, the network counters of the frame-rate overlay, the statistics record of its load
// time and the debug message overlay, after installing the hooks of every subsystem below.
void install_runtime_hooks();
