// How the object functions meet the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the game objects and the HUD the object-functions table, after installing the hooks of
// the subsystems below the object functions.
void install_object_functions_hooks();
