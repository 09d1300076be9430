// Display names of keys, for showing which key is bound to what.
#pragma once

#include <SDL_keysym.h>

#include <string>

// The key's name in capitals, with short forms for long names and glyphs for the arrows.
std::string get_key_name(SDLKey key);
