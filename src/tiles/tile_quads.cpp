/*
 * Turns a cell of a tile sheet into a textured quad at twice its size and answers questions about
 * the cell's pixels. Both drawing paths check the input with has_quad and compute corners with
 * make_quad; one then writes four vertices to an array, the other appends them to a blit queue.
 * The level_object functions at the end choose the cell from the tile's position and feed these
 * paths. The pixel tests share one scan that can stop early.
 */
#include "tiles/tile_quads.hpp"

#include <algorithm>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/preferences.hpp"
#include "tiles/level_object.hpp"

namespace {

// Cells per sheet row; 0 for a sheet too small to hold one.
int cells_per_row(const graphics::texture& sheet) {
    // The longer side decides: a 512 by 256 sheet counts 32 cells a row.
    return std::max(sheet.width(), sheet.height()) / 16;
}

// Also keeps cell_origin from dividing by zero, so it has to come before make_quad.
bool has_quad(const graphics::texture& sheet, const rect& area, int cell) {
    return cell >= 0 && area.w() > 0 && area.h() > 0 && area.x() >= 0 && area.y() >= 0 &&
           cells_per_row(sheet) > 0;
}

// With 32 cells a row, cell 35 starts at (48, 16): column 3 of row 1.
point cell_origin(const graphics::texture& sheet, int cell) {
    const int n = cells_per_row(sheet);
    return point((cell % n) * 16, (cell / n) * 16);
}

// The corners of the quad, in strip order.
struct quad {
    int x1, y1, x2, y2;
    float ul, ur, vt, vb;
};

quad make_quad(const graphics::texture& sheet, const rect& area, int cell, int x, int y,
               bool mirrored, float near_inset, float far_inset) {
    const point c = cell_origin(sheet, cell);
    const int sx = c.x + area.x();
    const int sy = c.y + area.y();
    const float width = float(sheet.width());
    const float height = float(sheet.height());
    quad q;
    // The insets pull the edges a fraction of a sheet pixel inwards, so that sampling at the
    // border does not pick up the neighbouring cell.
    q.ul = sheet.translate_coord_x((float(sx) + near_inset) / width);
    q.ur = sheet.translate_coord_x((float(sx + area.w()) - far_inset) / width);
    q.vt = sheet.translate_coord_y((float(sy) + near_inset) / height);
    q.vb = sheet.translate_coord_y((float(sy + area.h()) - far_inset) / height);
    q.x1 = x + 2 * area.x();
    if (mirrored) {
        // Mirrors the area within the 32-pixel tile as well as its texture. An area with x 2 and
        // width 10 covers x + 4 to x + 24 plainly and x + 8 to x + 28 mirrored. Swapping ul and ur
        // flips the image while the corners keep their left-to-right order.
        q.x1 = x + 2 * (16 - area.x() - area.w());
        std::swap(q.ul, q.ur);
    }
    q.y1 = y + 2 * area.y();
    // Built on q.x1, so it must follow the mirrored case.
    q.x2 = q.x1 + 2 * area.w();
    q.y2 = q.y1 + 2 * area.h();
    return q;
}

// Calls f(px, py) for each pixel of the cell, rows top to bottom; stops when f returns false.
template <typename F>
void for_cell_pixels(const graphics::texture& sheet, int cell, F f) {
    const point c = cell_origin(sheet, cell);
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            if (!f(c.x + px, c.y + py, px, py)) return;
        }
    }
}

}  // namespace

int write_tile_quad(tile_vertex* out, const graphics::texture& sheet, const rect& area, int cell,
                    int x, int y, bool mirrored) {
    if (!has_quad(sheet, area, cell)) return 0;
    const quad q = make_quad(sheet, area, cell, x, y, mirrored, 0.1f, 0.1f);
    // Positions are stored in 16 bits, so the doubled corners have to fit that range.
    out[0] = {std::int16_t(q.x1), std::int16_t(q.y1), q.ul, q.vt};
    out[1] = {std::int16_t(q.x1), std::int16_t(q.y2), q.ul, q.vb};
    out[2] = {std::int16_t(q.x2), std::int16_t(q.y1), q.ur, q.vt};
    out[3] = {std::int16_t(q.x2), std::int16_t(q.y2), q.ur, q.vb};
    return 4;
}

void queue_tile_quad(graphics::blit_queue& queue, const graphics::texture& sheet, const rect& area,
                     int cell, int x, int y, bool mirrored) {
    if (!has_quad(sheet, area, cell)) return;
    queue.set_texture(sheet.get_id());
    const quad q = make_quad(sheet, area, cell, x, y, mirrored, 0.0f, 0.01f);
    // The mask is applied to finished corners, after doubling and mirroring, so all four are
    // treated alike.
    const GLshort mask = GLshort(preferences::draw_position_mask & 0xffff);
    const GLshort x1 = GLshort(q.x1) & mask, x2 = GLshort(q.x2) & mask;
    const GLshort y1 = GLshort(q.y1) & mask, y2 = GLshort(q.y2) & mask;
    queue.add(x1, y1, q.ul, q.vt);
    queue.add(x1, y2, q.ul, q.vb);
    queue.add(x2, y1, q.ur, q.vt);
    queue.add(x2, y2, q.ur, q.vb);
}

bool cell_fully_opaque(const graphics::texture& sheet, int cell) {
    bool opaque = true;
    for_cell_pixels(sheet, cell, [&](int sx, int sy, int, int) {
        // One fully transparent pixel settles the answer, and returning false ends the scan.
        if (sheet.is_alpha(sx, sy)) opaque = false;
        return opaque;
    });
    return opaque;
}

bool cell_uniform_color(const graphics::texture& sheet, int cell, graphics::color& color) {
    bool uniform = true;
    bool first = true;
    for_cell_pixels(sheet, cell, [&](int sx, int sy, int, int) {
        const unsigned char* p = sheet.color_at(sx, sy);
        FATAL_CHECK(p, "COULD NOT FIND COLOR IN TEXTURE");
        const graphics::color c(p[0], p[1], p[2], p[3]);
        // first is tested before the comparison because color still holds the caller's value then.
        // The first opaque pixel overwrites color, so it may have changed even when the result is
        // false.
        if (p[3] != 255 || (!first && c != color)) {
            uniform = false;
            return false;
        }
        if (first) color = c;
        first = false;
        return true;
    });
    return uniform;
}

rect cell_opaque_bounds(const graphics::texture& sheet, int cell) {
    // left starts beyond the last column so that the first pixel found replaces it; top at -1
    // means none found yet. Pixels in columns 3 to 12 and rows 5 to 15 give rect(3, 5, 10, 11).
    int top = -1, bottom = -1, left = 16, right = -1;
    for_cell_pixels(sheet, cell, [&](int sx, int sy, int px, int py) {
        if (!sheet.is_alpha(sx, sy)) {
            if (top < 0) top = py;
            bottom = py;
            left = std::min(left, px);
            right = std::max(right, px);
        }
        return true;
    });
    if (top < 0) return rect(0, 0, 0, 0);
    return rect(left, top, right - left + 1, bottom - top + 1);
}

// tile.object must be set. The tile's face_right is what asks for mirroring.
int level_object::queue_draw(tile_vertex* out, const level_tile& tile) {
    const level_object& obj = *tile.object;
    return write_tile_quad(out, obj.texture_, obj.draw_area_, obj.cell_for(tile.x, tile.y), tile.x,
                           tile.y, tile.face_right);
}

void level_object::queue_draw_from_tilesheet(graphics::blit_queue& queue, const level_tile& tile) {
    const level_object& obj = *tile.object;
    queue_tile_quad(queue, obj.texture_, obj.draw_area_, obj.cell_for(tile.x, tile.y), tile.x,
                    tile.y, tile.face_right);
}
