// Palettes: tables of colour replacements read from "palette/NAME.png" under "./images/", known by
// ids given in the order names are first asked for (-1 is no palette; files store names only).
#pragma once

#include <SDL.h>

#include <string>

#include "graphics/color_utils.hpp"
#include "graphics/surface.hpp"

namespace graphics {

// -1 for an empty name, and for a name leading outside "./images/" (refused with an error). A new
// name loads its image now; an image that cannot be loaded stops the program.
int get_palette_id(const std::string& name);
// Empty for an id that names no palette.
std::string get_palette_name(int id);

// A new surface in the GL pixel layout with every pixel mapped, when the id names a palette with
// at least one pair; otherwise the very surface given.
surface map_palette(const surface& s, int id);
// Matches all four bytes, alpha included.
color map_palette(const color& c, int id);
// Taken with alpha 255; the result carries 255 in its fourth byte.
SDL_Color map_palette(const SDL_Color& c, int id);

}  // namespace graphics
