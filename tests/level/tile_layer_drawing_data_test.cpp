// The drawing data of tile layers: flat rectangles, quads and cells, hidden tiles, and what one
// layer draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

level_tile tile_at(const const_level_object_ptr& def, int x, int y, int zorder = 0) {
    level_tile t;
    t.x = x;
    t.y = y;
    t.zorder = t.base_zorder = zorder;
    t.object = def;
    return t;
}

class TileLayerDrawingData : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        write_sheet("images/tl_sheet.png");
        lvl_.reset(new level("layers"));
        lvl_->set_boundaries(rect(-320, -320, 1280, 1280));
    }

    // Places the tiles in layer order and prepares them.
    void place(std::vector<level_tile> tiles) {
        for (const level_tile& t : tiles)
            lvl_->add_tile(t);
        sort_tiles_in_layer_order(lvl_->tiles());
        lvl_->prepare_tiles_for_drawing();
    }

    const_level_object_ptr flat(const std::string& colour) {
        return tile_definition({{"solid_color", colour}});
    }
    const_level_object_ptr sheet_tile(int cell, bool opaque) {
        return tile_definition({{"image", "tl_sheet.png"},
                                {"tiles", "+" + std::to_string(cell)},
                                {"opaque", opaque ? "yes" : "no"}});
    }

    level_ptr lvl_;
};

TEST_F(TileLayerDrawingData, SolidColourTilesBecomeFewRectangles) {
    const const_level_object_ptr red = flat("200,40,40"), blue = flat("40,40,200");
    place({tile_at(red, 0, 0), tile_at(red, 32, 0), tile_at(red, 0, 32), tile_at(red, 32, 32),
           tile_at(red, 0, 64), tile_at(red, 32, 64), tile_at(blue, 64, 64),
           tile_at(red, 0, 0, 3)});
    std::vector<rect> areas;
    for (const auto& r : lvl_->solid_color_rects())
        areas.push_back(r.area);
    // Runs across, then neighbouring pairs down: the third run stays apart, another colour and
    // another layer's tile are rects of their own.
    EXPECT_EQ(areas, (std::vector<rect>{rect(0, 0, 64, 64), rect(0, 64, 64, 32),
                                        rect(64, 64, 32, 32), rect(0, 0, 32, 32)}));
    EXPECT_TRUE(lvl_->blit_cache().empty());
    for (const level_tile& t : lvl_->tiles())
        EXPECT_TRUE(t.draw_disabled);

    // A layer of flat tiles only is drawn, clipped to the view; not at all for a view below
    // every tile of the layer.
    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw_layer(0, 16, 0, 256, 192);
    gl_test_support::save_frame("flat");
    EXPECT_TRUE(pixel_is(40, 40, rgb{200, 40, 40}));
    EXPECT_TRUE(pixel_is(70, 70, rgb{40, 40, 200}));
    EXPECT_TRUE(pixel_is(0, 10, rgb{0, 0, 0}));
    EXPECT_TRUE(pixel_is(90, 10, rgb{0, 0, 0}));
    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw_layer(0, 0, 65, 256, 192);
    EXPECT_TRUE(pixel_is(5, 5, rgb{0, 0, 0}));

    // With segments the same tiles are quads like any other; these have no image to draw.
    level segmented("segmented");
    segmented.set_boundaries(rect(0, 0, 640, 640));
    segmented.set_segments(640, 0);
    segmented.add_tile(tile_at(sheet_tile(0, false), 0, 0));
    segmented.add_tile(tile_at(red, 32, 0));
    EXPECT_TRUE(segmented.solid_color_rects().empty());
    EXPECT_FALSE(segmented.tiles()[1].draw_disabled);
}

TEST_F(TileLayerDrawingData, CellsNameTheirQuadsNegatedWhenTranslucent) {
    const const_level_object_ptr opaque = sheet_tile(0, true), clear = sheet_tile(1, false);
    place({tile_at(opaque, 64, 32), tile_at(clear, 128, 32), tile_at(opaque, 128, 96)});
    const level::layer_blit_info& info = lvl_->blit_cache().at(0);
    EXPECT_EQ(std::make_pair(info.xbase, info.ybase), std::make_pair(64, 32));
    EXPECT_EQ(info.blit_vertexes.size(), 12u);
    // The first tile's cell holds 0: opaque, yet drawn in the blended pass.
    EXPECT_EQ(info.vertex_index,
              (std::vector<std::vector<int>>{{0, INT_MAX, -4}, {}, {INT_MAX, INT_MAX, 8}}));
    EXPECT_NE(info.texture_id, -1);

    lvl_->draw_layer(0, 0, 0, 256, 192);
    const level::layer_blit_info& drawn = lvl_->blit_cache().at(0);
    EXPECT_EQ(drawn.opaque_indexes, (std::vector<unsigned>{8, 9, 10, 9, 10, 11}));
    EXPECT_EQ(drawn.translucent_indexes,
              (std::vector<unsigned>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    gl_test_support::save_frame("cells");
    EXPECT_TRUE(pixel_is(64, 40, ground_left));
    EXPECT_TRUE(pixel_is(128, 40, stone_left));
    EXPECT_TRUE(pixel_is(158, 110, ground_right));

    // Only the visible cells.
    lvl_->draw_layer(0, 100, 0, 64, 64);
    EXPECT_TRUE(lvl_->blit_cache().at(0).opaque_indexes.empty());
    EXPECT_EQ(lvl_->blit_cache().at(0).translucent_indexes.size(), 6u);
}

TEST_F(TileLayerDrawingData, OpaqueTilesHideTilesOfLayersBelowButParallaxLayersDoNot) {
    const const_level_object_ptr opaque = sheet_tile(0, true), clear = sheet_tile(1, false);
    lvl_->set_tile_layer_speed(7, 50, 100);
    place({tile_at(clear, 0, 0, 0), tile_at(opaque, 0, 0, 5), tile_at(clear, 32, 0, 0),
           tile_at(clear, 32, 0, 5), tile_at(opaque, 64, 0, 0), tile_at(opaque, 64, 0, 7),
           tile_at(clear, 96, 0, 7), tile_at(opaque, 96, 0, 9)});
    std::vector<std::pair<int, int>> hidden;
    for (const level_tile& t : lvl_->tiles()) {
        if (t.draw_disabled) hidden.push_back({t.x, t.zorder});
    }
    EXPECT_EQ(hidden, (std::vector<std::pair<int, int>>{{0, 0}}));
}

// The layer order is the stable sort's, whether the tiles of a zorder come in a few ordered runs
// (merged) or in many (sorted), with zorders interleaved and tiles stacked on one cell.
TEST(TileLayerOrder, SameAsAStableSort) {
    std::uint32_t seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % n);
    };
    for (int runs : {1, 2, 3, 5, 16, 17, 200}) {
        std::vector<level_tile> tiles;
        for (int r = 0; r < runs; ++r) {
            // One run: row by row, a cell now and then holding a tile of a higher zorder too.
            const int z = next(3) * 5 - 5;
            for (int y = next(4); y < 20; y += 1 + next(2)) {
                for (int x = 0; x < 30; x += 1 + next(3)) {
                    level_tile t;
                    t.x = 32 * x;
                    t.y = 32 * y;
                    t.zorder = z;
                    tiles.push_back(t);
                    if (next(4) == 0) {
                        t.zorder = z + 7;
                        tiles.push_back(t);
                    }
                }
            }
        }
        for (size_t i = 0; i < tiles.size(); ++i)
            tiles[i].base_zorder = int(i);
        std::vector<level_tile> expected = tiles;
        std::stable_sort(expected.begin(), expected.end(), tile_layer_order);
        sort_tiles_in_layer_order(tiles);
        ASSERT_EQ(expected.size(), tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i)
            ASSERT_EQ(expected[i].base_zorder, tiles[i].base_zorder) << runs << " runs, tile " << i;
    }
}

TEST_F(TileLayerDrawingData, StackedTilesKeepTheirOrder) {
    // Many tiles stacked on few cells, entered out of order: a stable sort keeps the stack
    // order of each cell, so the last placed is the one its cell names.
    std::vector<level_tile> tiles;
    std::vector<const_level_object_ptr> defs;
    for (int i = 0; i < 40; ++i) {
        defs.push_back(sheet_tile(i % 2, false));
        tiles.push_back(tile_at(defs.back(), 32 * (i % 3), 32 * (i % 2)));
    }
    std::vector<level_tile> sorted = tiles;
    sort_tiles_in_layer_order(sorted);
    for (size_t i = 1; i < sorted.size(); ++i) {
        const level_tile &a = sorted[i - 1], &b = sorted[i];
        if (a.x == b.x && a.y == b.y) {
            const auto pos = [&](const level_tile& t) {
                return std::find_if(tiles.begin(), tiles.end(),
                                    [&](const level_tile& u) { return u.object == t.object; });
            };
            EXPECT_LT(pos(a), pos(b));
        }
    }
}

TEST_F(TileLayerDrawingData, EditingTilesAndTheEditorsLayers) {
    EXPECT_TRUE(lvl_->blit_cache().empty());
    lvl_->prepare_tiles_for_drawing();
    EXPECT_TRUE(lvl_->blit_cache().empty());
    const const_level_object_ptr opaque = tile_definition(
        {{"image", "tl_sheet.png"}, {"tiles", "+0"}, {"opaque", "yes"}, {"solid", "yes"}});
    lvl_->add_tile(tile_at(opaque, 0, 0, 1000));
    lvl_->add_tile(tile_at(opaque, 32, 0, 0));
    EXPECT_EQ(lvl_->layers(), (std::set<int>{0, 1000}));
    EXPECT_EQ(lvl_->tiles().front().zorder, 0);
    EXPECT_TRUE(lvl_->solid(40, 10));
    EXPECT_EQ(lvl_->tile_variations(0, 0), 1);

    lvl_->set_editor();
    lvl_->set_show_foreground(false);
    gl_test_support::clear_to(0, 0, 0);
    lvl_->draw_layer(1000, 0, 0, 256, 192);
    lvl_->draw_layer(0, 0, 0, 256, 192);
    EXPECT_TRUE(pixel_is(0, 10, rgb{0, 0, 0}));
    EXPECT_TRUE(pixel_is(32, 10, ground_left));
    lvl_->set_show_foreground(true);
    lvl_->draw_layer(1000, 0, 0, 256, 192);
    EXPECT_TRUE(pixel_is(0, 10, ground_left));

    lvl_->remove_tiles_at(40, 31);
    ASSERT_EQ(lvl_->tiles().size(), 1u);
    EXPECT_EQ(lvl_->tiles()[0].zorder, 1000);
    EXPECT_EQ(lvl_->blit_cache().count(0), 0u);
}

}  // namespace
