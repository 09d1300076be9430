// How the content utilities meet the others (see foundation/foundation_hooks.hpp).
#pragma once

// Hands the level editor the object editor for its "New Object..." and "Edit Object...", after
// installing the hooks of every subsystem below the content utilities.
void install_tools_hooks();
