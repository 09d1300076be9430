// How the game objects meet the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the formula profiler the names of object types and events, the frames their event ids
// and solids, and the level the collision tests, placement and collision events, after
// installing the hooks of the subsystems below the objects.
void install_objects_hooks();
