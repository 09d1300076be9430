// How the level meets the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the graphics whether levels are being compiled, after installing the hooks of the
// subsystems below the level.
void install_level_hooks();
