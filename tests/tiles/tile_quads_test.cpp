/*
 * Checks how a numbered 16 x 16 cell of a tile sheet becomes a quad on screen, and what can be
 * learned of a cell from its pixels. The cases build the same small sheet in memory, then either
 * write four vertices directly or queue them in a blit queue, comparing positions and texture
 * coordinates. The two ways agree on position but inset the texture edges differently. Pixel
 * questions have to come before the sheet's GL name is taken.
 */
#include "tiles/tile_quads.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/preferences.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphics_test_support.hpp"

namespace {

using graphics::texture;

const std::uint32_t clear_px = rgba_word(0, 0, 0, 0);
const std::uint32_t brick = rgba_word(170, 80, 40);

// A sheet of 64 x 32 pixels: four cells a row. Cell 1 has one opaque pixel at (5, 7), cell 2 is
// one opaque colour, cell 3 is transparent, cell 4 is opaque but for one pixel of alpha 254.
texture sheet() {
    std::vector<std::uint32_t> px(64 * 32, clear_px);
    // Row 7, then 16 for the left edge of cell 1, then column 5 within it.
    px[7 * 64 + 16 + 5] = brick;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            px[y * 64 + 32 + x] = brick;
            // Cell 4 starts the second row of cells, hence 16 + y and no x offset.
            px[(16 + y) * 64 + x] = brick;
        }
    }
    px[(16 + 9) * 64 + 3] = rgba_word(170, 80, 40, 254);
    return texture::get(make_gl_surface(64, 32, px));
}

class TileQuads : public gl_test {};

TEST_F(TileQuads, CornersAndTextureCoordinates) {
    const texture t = sheet();
    tile_vertex v[4];
    ASSERT_EQ(write_tile_quad(v, t, rect(0, 0, 16, 16), 2, 64, 32, false), 4);
    // Vertices run top left, bottom left, top right, bottom right. The 16-pixel area is drawn at
    // twice its size, so x goes from 64 to 64 + 32 = 96.
    const int xs[4] = {64, 64, 96, 96}, ys[4] = {32, 64, 32, 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
    }
    // Cell 2 covers columns 32 to 48; both edges are drawn in by 0.1 pixel, giving 32.1 and 47.9.
    EXPECT_FLOAT_EQ(v[0].u, t.translate_coord_x(32.1f / 64));
    EXPECT_FLOAT_EQ(v[2].u, t.translate_coord_x(47.9f / 64));
    EXPECT_FLOAT_EQ(v[0].v, t.translate_coord_y(0.1f / 32));
    EXPECT_FLOAT_EQ(v[1].v, t.translate_coord_y(15.9f / 32));

    // Mirrored: the left edge moves and the columns swap.
    ASSERT_EQ(write_tile_quad(v, t, rect(2, 4, 12, 8), 0, 0, 0, true), 4);
    EXPECT_EQ(v[0].x, 4);
    EXPECT_EQ(v[0].y, 8);
    EXPECT_EQ(v[3].x, 4 + 24);
    EXPECT_EQ(v[3].y, 8 + 16);
    // Vertex 0 stays on the left but reads the area's right side, 2 + 12 - 0.1 = 13.9; vertex 2
    // reads 2 + 0.1 = 2.1.
    EXPECT_FLOAT_EQ(v[0].u, t.translate_coord_x(13.9f / 64));
    EXPECT_FLOAT_EQ(v[2].u, t.translate_coord_x(2.1f / 64));
}

TEST_F(TileQuads, NothingToDraw) {
    const texture t = sheet();
    const texture tiny = texture::get(make_gl_surface(8, 8, std::vector<std::uint32_t>(64, brick)));
    tile_vertex v[4];
    EXPECT_EQ(write_tile_quad(v, t, rect(0, 0, 0, 16), 1, 0, 0, false), 0);
    EXPECT_EQ(write_tile_quad(v, t, rect(0, 0, 16, 16), -1, 0, 0, false), 0);
    // An 8-pixel sheet has no room for even one 16-pixel cell.
    EXPECT_EQ(write_tile_quad(v, tiny, rect(0, 0, 16, 16), 0, 0, 0, false), 0);

    graphics::blit_queue q;
    // A marker value: a tile that draws nothing must leave the queue's texture as it was, not just
    // add no vertices.
    q.set_texture(77);
    queue_tile_quad(q, t, rect(0, 0, 16, 16), -1, 0, 0, false);
    EXPECT_EQ(q.texture(), 77u);
    EXPECT_TRUE(q.empty());
}

TEST_F(TileQuads, BlitQueueQuadHasTheSamePlaceAndFarEdgeInset) {
    const texture t = sheet();
    tile_vertex v[4];
    write_tile_quad(v, t, rect(0, 0, 16, 16), 2, 65, 33, false);
    graphics::blit_queue q;
    queue_tile_quad(q, t, rect(0, 0, 16, 16), 2, 65, 33, false);
    EXPECT_EQ(q.texture(), t.get_id());
    ASSERT_EQ(q.vertices().size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.vertices()[2 * i], v[i].x);
        EXPECT_EQ(q.vertices()[2 * i + 1], v[i].y);
    }
    // Here the near edge is exact, 32.0, and only the far edge is inset, by 0.01 pixel.
    EXPECT_FLOAT_EQ(q.texcoords()[0], t.translate_coord_x(32.0f / 64));
    EXPECT_FLOAT_EQ(q.texcoords()[4], t.translate_coord_x(47.99f / 64));
    EXPECT_FLOAT_EQ(q.texcoords()[1], t.translate_coord_y(0.0f));
    EXPECT_FLOAT_EQ(q.texcoords()[3], t.translate_coord_y(15.99f / 32));

    // A shrunk screen draws only even positions.
    const int saved = preferences::draw_position_mask;
    // -2 has every bit set but the lowest, so 65 becomes 64 and 33 becomes 32. The mask is global
    // and is put back before the checks.
    preferences::draw_position_mask = -2;
    graphics::blit_queue even;
    queue_tile_quad(even, t, rect(0, 0, 16, 16), 2, 65, 33, false);
    preferences::draw_position_mask = saved;
    EXPECT_EQ(even.vertices()[0], 64);
    EXPECT_EQ(even.vertices()[1], 32);
}

TEST_F(TileQuads, CellTests) {
    const texture t = sheet();
    // Bounds are relative to the cell, not the sheet.
    EXPECT_EQ(cell_opaque_bounds(t, 1), rect(5, 7, 1, 1));
    EXPECT_EQ(cell_opaque_bounds(t, 3), rect(0, 0, 0, 0));
    EXPECT_EQ(cell_opaque_bounds(t, 2), rect(0, 0, 16, 16));
    EXPECT_FALSE(cell_fully_opaque(t, 3));
    EXPECT_FALSE(cell_fully_opaque(t, 1));
    EXPECT_TRUE(cell_fully_opaque(t, 2));
    // Partly transparent counts as opaque.
    EXPECT_TRUE(cell_fully_opaque(t, 4));

    graphics::color c;
    EXPECT_TRUE(cell_uniform_color(t, 2, c));
    EXPECT_EQ(c, graphics::color(170, 80, 40, 255));
    // One pixel of alpha 254 is enough to break uniformity, since alpha is part of the colour.
    EXPECT_FALSE(cell_uniform_color(t, 4, c));
    EXPECT_FALSE(cell_uniform_color(t, 1, c));
}

TEST_F(TileQuads, UniformColourNeedsTheSheetsPixels) {
    const texture t = sheet();
    // The same colour query succeeds in CellTests, where no GL name is taken first; after this
    // call it ends in the assertion.
    t.get_id();
    graphics::color c;
    EXPECT_DEATH(cell_uniform_color(t, 2, c), "ASSERTION FAILED: COULD NOT FIND COLOR IN TEXTURE");
}

}  // namespace
