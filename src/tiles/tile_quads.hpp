// Placed tiles as textured quads, for a layer's vertex array and for blit queues, and the tests
// of 16x16 sheet cells that tile compilation marks definitions by.
#pragma once

#include <cstdint>

#include "foundation/geometry.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"

// One corner of a tile quad, as the level's vertex arrays hold it (12 bytes, drawn with a
// stride of 12). Quads are four corners: top-left, bottom-left, top-right, bottom-right.
struct tile_vertex {
    std::int16_t x, y;
    float u, v;
};
static_assert(sizeof(tile_vertex) == 12, "tile vertex arrays are drawn with a stride of 12");

// The draw area of a sheet cell (cell pixels) at double size with its top-left at (x, y),
// mirrored horizontally when asked. Writes four corners and returns 4, or 0 when there is
// nothing to draw.
int write_tile_quad(tile_vertex* out, const graphics::texture& sheet, const rect& area, int cell,
                    int x, int y, bool mirrored);
// The same quad appended to the queue, whose texture becomes the sheet's; positions are masked
// like every drawn position. Nothing to draw leaves the queue as it was.
void queue_tile_quad(graphics::blit_queue& queue, const graphics::texture& sheet, const rect& area,
                     int cell, int x, int y, bool mirrored);

// No pixel of the cell is fully transparent.
bool cell_fully_opaque(const graphics::texture& sheet, int cell);
// Every pixel of the cell is opaque and of one colour, which goes to color. Only a sheet that
// keeps its pixels (while levels are compiled) can answer; any other stops the program.
bool cell_uniform_color(const graphics::texture& sheet, int cell, graphics::color& color);
// The smallest rectangle of the cell (cell pixels) holding every pixel that is not fully
// transparent; rect(0, 0, 0, 0) when there is none.
rect cell_opaque_bounds(const graphics::texture& sheet, int cell);
