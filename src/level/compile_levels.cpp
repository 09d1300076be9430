/*
 * Defines the one program-wide flag that the header declares extern.
 */
#include "level/compile_levels.hpp"

bool compiling_levels = false;
