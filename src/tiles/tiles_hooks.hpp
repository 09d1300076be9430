// How the tiles meet the others (see foundation/foundation_hooks.hpp).
#pragma once

// The tiles serve no hooks and reach none above them; this installs those of the subsystems
// below them.
void install_tiles_hooks();
