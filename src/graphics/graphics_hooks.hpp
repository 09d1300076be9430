// How the graphics subsystem meets the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the formula language the drawn screen size.
void install_graphics_hooks();
