// How the GUI toolkit meets the others (see foundation/foundation_hooks.hpp).
#pragma once

// The GUI serves no hooks itself yet; this installs those of the subsystems below it.
void install_gui_hooks();
