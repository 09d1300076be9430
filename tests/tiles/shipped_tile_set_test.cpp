// The shipped tile set: scripts/make-tiles writes every committed file of it byte for byte, and
// ground painted in code, built through the shipped rules and drawn, shows its edges, corners,
// slopes and decorations where a player expects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/content_script_support.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/test_support.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/raster.hpp"
#include "graphics/raster_test_support.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"
#include "tile_test_support.hpp"

namespace {

// Runs from the repository, as every test does. scripts/make-world paints the backgrounds and
// the first levels for these tiles; the GUI skin, the bitmap fonts, the HUD's sheet and the
// pictures before the first level are drawn in their look; the editor's tilesets paint them.
TEST(ShippedTileSet, ScriptRewritesEveryCommittedFileByteForByte) {
    EXPECT_EQ(expect_scripts_rewrite_committed_files(
                  {"scripts/make-tiles", "scripts/make-world", "scripts/make-gui-skin",
                   "scripts/make-fonts", "scripts/make-statusbar", "scripts/make-title-art",
                   "scripts/make-editor-content"}),
              33);
}

// The painted world (32-pixel cells): a hill of steep slopes running into a gentle one, a pit
// with a wooden platform over it, a plateau with a raised step, a floating island, and a stone
// wall behind.
const std::vector<std::string> ground_rows = {
    // 0         1         2         3
    // 01234567890123456789012345678901
    "                                ",  // 0
    "                    GGG         ",  // 1
    "          WWW       GGG         ",  // 2
    "    GG                          ",  // 3
    "   GGGG       GG                ",  // 4
    "GGGGGGGG    GGGGGG              ",  // 5
    "GGGGGGGGGG  GGGGGGGG            ",  // 6
    "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",  // 7
    "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",  // 8
    "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",  // 9
};
const std::vector<std::string> wall_rows = {
    "                        ",  // 0
    "             SSSSSS     ",  // 1
    "             SSSSSS     ",  // 2
    "             SSSSSS     ",  // 3
};

ksn::node_ptr map_node(const std::vector<std::string>& rows, int zorder) {
    std::string tiles, unique;
    std::set<std::string> ids;
    for (const std::string& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const char c = row[i];
            const std::string id = c == 'G' ? "grs" : c == 'W' ? "wod" : c == 'S' ? "wal" : "";
            if (!id.empty()) ids.insert(id);
            line += (i ? "," : "") + id;
        }
        tiles += (tiles.empty() ? "" : "\n") + line;
    }
    for (const std::string& id : ids)
        unique += (unique.empty() ? "" : ",") + id;
    return ksn::parse_ksn("[tile_map]\nzorder=" + std::to_string(zorder) + "\nunique_tiles=\"" +
                          unique + "\"\ntiles=\"" + tiles + "\"\n[/tile_map]\n");
}

const std::uint32_t sky = 0xffe6b478;  // the clear colour (120, 180, 230), as a GL word

int red(std::uint32_t p) {
    return p & 0xff;
}
int green(std::uint32_t p) {
    return (p >> 8) & 0xff;
}
int blue(std::uint32_t p) {
    return (p >> 16) & 0xff;
}
bool grassy(std::uint32_t p) {
    return green(p) > red(p) + 20 && green(p) > blue(p);
}
bool earthy(std::uint32_t p) {
    return red(p) > green(p) && green(p) > blue(p);
}
bool stony(std::uint32_t p) {
    return blue(p) > red(p) && blue(p) > green(p) && p != sky;
}

class ShippedTilesDrawn : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        use_shipped_tiles(source_root());
        tile_map wall(map_node(wall_rows, -1));
        tile_map ground(map_node(ground_rows, 0));
        wall.build_tiles(&tiles_, nullptr);
        ground.build_tiles(&tiles_, nullptr);
        std::stable_sort(
            tiles_.begin(), tiles_.end(),
            [](const level_tile& a, const level_tile& b) { return a.zorder < b.zorder; });
    }

    // Draws the world with the camera's top-left corner at (cx, cy), reads the frame back and
    // saves it.
    void draw(int cx, int cy, const std::string& label) {
        camera_x_ = cx;
        camera_y_ = cy;
        gl_test_support::clear_to(120, 180, 230);
        for (const level_tile& t : tiles_) {
            const level_object& o = *t.object;
            if (o.solid_color()) {
                graphics::draw_rect(rect(t.x - cx, t.y - cy, 32, 32), *o.solid_color());
                continue;
            }
            const graphics::texture& tex = o.texture();
            const int per_row = std::max(tex.width(), tex.height()) / 16;
            const int cell = o.cell_for(t.x, t.y);
            const float u = (cell % per_row) * 16.0f / tex.width();
            const float v = (cell / per_row) * 16.0f / tex.height();
            // Mirrored matches are drawn mirrored.
            graphics::blit_texture(tex, t.x - cx, t.y - cy, t.face_right ? -32 : 32, 32, 0, u, v,
                                   u + 16.0f / tex.width(), v + 16.0f / tex.height());
        }
        frame_ = gl_test_support::read_frame(0, 0, gl_test_support::window_width,
                                             gl_test_support::window_height);
        gl_test_support::save_frame(label);
    }

    // The frame's pixel at (dx, dy) inside map cell (col, row).
    std::uint32_t at(int col, int row, int dx, int dy) const {
        const int x = col * 32 + dx - camera_x_, y = row * 32 + dy - camera_y_;
        EXPECT_TRUE(x >= 0 && y >= 0 && x < gl_test_support::window_width &&
                    y < gl_test_support::window_height)
            << "cell " << col << "," << row << " is not in view";
        return frame_[size_t(y) * gl_test_support::window_width + x];
    }

    // Every painted ground cell in view is covered: no pixel of the middle of its bottom rows
    // (which every ground piece, slopes included, fills) shows the sky.
    void expect_no_missing_tiles() const {
        for (int row = 0; row < int(ground_rows.size()); ++row) {
            for (int col = 0; col < int(ground_rows[row].size()); ++col) {
                const int x = col * 32 - camera_x_, y = row * 32 - camera_y_;
                if (ground_rows[row][col] != 'G' || x < 0 || y < 0 ||
                    x + 32 > gl_test_support::window_width ||
                    y + 32 > gl_test_support::window_height) {
                    continue;
                }
                for (int dy = 28; dy < 32; ++dy) {
                    for (int dx = 12; dx < 20; ++dx)
                        ASSERT_NE(at(col, row, dx, dy), sky) << "cell " << col << "," << row;
                }
            }
        }
    }

    // Neither colour key of the texture loader survives into the frame.
    void expect_no_colour_keys() const {
        for (std::uint32_t p : frame_) {
            ASSERT_FALSE(red(p) == 111 && green(p) == 109 && blue(p) == 81);
            ASSERT_FALSE(red(p) == 249 && green(p) == 48 && blue(p) == 61);
        }
    }

    const level_tile* tile_at(int col, int row, int zorder) const {
        for (const level_tile& t : tiles_) {
            if (t.x == col * 32 && t.y == row * 32 && t.zorder == zorder) return &t;
        }
        return nullptr;
    }

    std::vector<level_tile> tiles_;
    std::vector<std::uint32_t> frame_;
    int camera_x_ = 0, camera_y_ = 0;
};

TEST_F(ShippedTilesDrawn, EveryPaintedCellGetsATile) {
    for (const level_tile& t : tiles_) {
        ASSERT_TRUE(t.object);
        EXPECT_TRUE(t.object->solid_color() || t.object->texture().valid()) << t.x << "," << t.y;
    }
    for (int row = 0; row < int(ground_rows.size()); ++row) {
        for (int col = 0; col < int(ground_rows[row].size()); ++col) {
            const char c = ground_rows[row][col];
            if (c != ' ') {
                EXPECT_TRUE(tile_at(col, row, 0)) << "cell " << col << "," << row;
            }
        }
    }
    // Solidity follows the pieces: slopes, one-way boards, deep earth.
    EXPECT_TRUE(tile_at(5, 3, 0)->object->is_solid(0, 1));
    EXPECT_FALSE(tile_at(5, 3, 0)->object->is_solid(30, 1));
    EXPECT_TRUE(tile_at(10, 2, 0)->object->passthrough());
    EXPECT_TRUE(tile_at(4, 7, 0)->object->solid_color());
    EXPECT_TRUE(tile_at(1, 7, 0)->object->all_solid());
}

TEST_F(ShippedTilesDrawn, HillOfSlopes) {
    draw(0, 64, "hill");
    expect_no_missing_tiles();
    expect_no_colour_keys();
    // Flat grass tops: green along the top, earth below.
    EXPECT_TRUE(grassy(at(1, 5, 16, 6)));
    EXPECT_TRUE(earthy(at(1, 5, 16, 24)));
    // The two sides of the peak are steep slopes: sky above the slope line, ground below it.
    EXPECT_EQ(at(5, 3, 28, 4), sky);  // down to the right
    EXPECT_TRUE(earthy(at(5, 3, 4, 28)));
    EXPECT_EQ(at(4, 3, 4, 4), sky);  // its mirror image
    EXPECT_TRUE(earthy(at(4, 3, 28, 28)));
    EXPECT_EQ(at(7, 5, 28, 4), sky);
    // Deep inside, the flat earth colour.
    EXPECT_EQ(at(4, 7, 5, 5), 0xff34527eu);
    EXPECT_EQ(at(4, 7, 27, 27), 0xff34527eu);
}

TEST_F(ShippedTilesDrawn, PitPlatformAndStep) {
    draw(224, 64, "pit");
    expect_no_missing_tiles();
    expect_no_colour_keys();
    // The gentle slope: over two cells the surface falls by one.
    EXPECT_EQ(at(8, 6, 28, 6), sky);
    EXPECT_TRUE(grassy(at(8, 6, 4, 6)) || earthy(at(8, 6, 4, 6)));
    EXPECT_EQ(at(9, 6, 4, 10), sky);
    EXPECT_NE(at(9, 6, 4, 28), sky);
    // The board over the pit: inked top edge, wood below it, air under it.
    EXPECT_EQ(at(11, 2, 16, 0), 0xff122036u);
    EXPECT_TRUE(earthy(at(11, 2, 16, 6)));
    EXPECT_EQ(at(11, 2, 16, 24), sky);
    // The plateau's outer top-left corner is rounded; its left side is inked.
    EXPECT_EQ(at(12, 5, 0, 0), sky);
    EXPECT_TRUE(grassy(at(12, 5, 16, 6)));
    EXPECT_EQ(at(12, 6, 0, 16), 0xff141a2eu);
    EXPECT_EQ(at(11, 6, 31, 16), sky);
    // Where the pit's floor meets the plateau's wall, grass tucks into the inner corner.
    EXPECT_TRUE(grassy(at(12, 7, 2, 4)));
    EXPECT_TRUE(earthy(at(12, 7, 16, 16)));
}

TEST_F(ShippedTilesDrawn, IslandWallAndDecorations) {
    draw(512, 0, "island");
    expect_no_missing_tiles();
    expect_no_colour_keys();
    // The floating island: grass on top, inked bottom edge, rounded bottom corners.
    EXPECT_TRUE(grassy(at(21, 1, 16, 6)));
    EXPECT_EQ(at(21, 2, 16, 31), 0xff141a2eu);
    EXPECT_EQ(at(20, 2, 0, 31), sky);
    EXPECT_EQ(at(22, 2, 31, 31), sky);
    // Half-transparent roots hang under its middle: drawn, and the sky shows through them.
    const level_tile* roots = tile_at(21, 3, 0);
    ASSERT_TRUE(roots);
    bool blended = false;
    for (int dy = 0; dy < 24; ++dy) {
        for (int dx = 0; dx < 32; ++dx) {
            const std::uint32_t p = at(21, 3, dx, dy);
            blended = blended || (p != sky && blue(p) > 100);
        }
    }
    EXPECT_TRUE(blended);
    // The stone wall behind: inked along its top, bricks below.
    EXPECT_EQ(at(16, 1, 16, 0), 0xff24181au);
    EXPECT_TRUE(stony(at(16, 2, 12, 12)));
    // Below it a step two cells wide became a gentle slope.
    EXPECT_EQ(at(16, 5, 28, 4), sky);
    EXPECT_TRUE(grassy(at(16, 5, 4, 6)));
    EXPECT_EQ(at(17, 5, 4, 14), sky);
    EXPECT_NE(at(17, 5, 4, 28), sky);
}

TEST_F(ShippedTilesDrawn, FlowersAndBouldersOnTheFlat) {
    draw(672, 96, "flat");
    expect_no_missing_tiles();
    expect_no_colour_keys();
    // Boulders of two cells by two, a cell apart at least; the flowers stand in front on a layer
    // of their own, over a tuft on the ground's layer; a tuft alone elsewhere; nothing grows
    // beside the wall of ground at the left.
    for (int col : {21, 22}) {
        for (int row : {5, 6}) {
            ASSERT_TRUE(tile_at(col, row, 0));
            EXPECT_GE(tile_at(col, row, 0)->object->tiles()[0], 0x58) << col << "," << row;
        }
    }
    EXPECT_FALSE(tile_at(23, 5, 0));
    EXPECT_TRUE(tile_at(28, 6, 0));
    EXPECT_TRUE(tile_at(28, 6, 10));
    EXPECT_TRUE(tile_at(25, 6, 0));
    EXPECT_FALSE(tile_at(25, 6, 10));
    EXPECT_FALSE(tile_at(20, 6, 0));
    bool petals = false;
    for (int dy = 0; dy < 32; ++dy) {
        for (int dx = 0; dx < 32; ++dx) {
            const std::uint32_t p = at(28, 6, dx, dy);
            petals = petals || (red(p) > 200 && blue(p) < 200);
        }
    }
    EXPECT_TRUE(petals);
    // The boulder is shaded: lit at its upper left, dark at its lower right.
    const auto brightness = [](std::uint32_t p) { return red(p) + green(p) + blue(p); };
    EXPECT_GT(brightness(at(21, 5, 24, 24)), brightness(at(22, 6, 16, 20)) + 100);
}

}  // namespace
