// The state of level compilation that other subsystems consult.
#pragma once

// False at start; the level-compiling utility sets it before it loads any level and never clears
// it. While it is set, texture uploads keep their surfaces.
extern bool compiling_levels;
