// How the game runtime meets the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the preferences the runtime's key bindings, volumes and game registry and the formula
// language the key names of the controls, after installing the hooks of every subsystem below.
void install_runtime_hooks();
