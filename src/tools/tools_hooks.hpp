// How the content utilities meet the others (see foundation/foundation_hooks.hpp).
#pragma once

// Installs the hooks of every subsystem below the content utilities; the utilities serve none of
// their own yet.
void install_tools_hooks();
