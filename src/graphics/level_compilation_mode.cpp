/*
 * Holds the single definition of the flag shared by its includers.
 */
#include "graphics/level_compilation_mode.hpp"

bool level_compilation_mode = false;
