// The editor's shipped tilesets, "data/editor.cfg": one for every tile id and layer the shipped
// levels paint, in categories for the palette's popup, each with a preview that the shipped
// rules build into tiles and that draws, as the palette draws it, without a colour key.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/raster.hpp"
#include "graphics/raster_test_support.hpp"
#include "tiles/level_object.hpp"
#include "tiles/tile_map.hpp"
#include "tile_test_support.hpp"

namespace {

int int_attr(const ksn::node& n, const char* key, int fallback) {
    return n.has_attr(key) ? std::stoi(n.attr(key).str()) : fallback;
}

// A layer as a level and a tileset name it: tile id, zorder, x and y speed.
typedef std::tuple<std::string, int, int, int> layer;

class ShippedEditorTilesets : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        tiles_config_ = use_shipped_tiles(source_root());
        editor_ = ksn::parse_ksn_from_file(source_root() + "/data/editor.cfg");
        for (auto i = editor_->begin_child("tileset"); i != editor_->end_child("tileset"); ++i)
            tilesets_.push_back(i->second);
    }

    // Draws the preview's tiles as the palette's preview widget does: scaled to fit the box,
    // one blit queue per tile.
    static void draw_preview(const std::vector<level_tile>& tiles, int x, int y, int w, int h) {
        int width = 0, height = 0;
        for (const level_tile& t : tiles) {
            width = std::max(width, t.x + 32);
            height = std::max(height, t.y + 32);
        }
        ASSERT_GT(width, 0);
        const float scale = std::min(float(h) / height, float(w) / width);
        glPushMatrix();
        glTranslatef(GLfloat(x), GLfloat(y), 0);
        glScalef(scale, scale, 0);
        for (const level_tile& t : tiles) {
            graphics::blit_queue q;
            level_object::queue_draw_from_tilesheet(q, t);
            q.do_blit();
        }
        glPopMatrix();
    }

    static std::vector<level_tile> build(const ksn::node& tileset) {
        std::vector<level_tile> tiles;
        tile_map(tileset.get_child("preview")).build_tiles(&tiles);
        return tiles;
    }

    ksn::const_node_ptr tiles_config_, editor_;
    std::vector<ksn::const_node_ptr> tilesets_;
};

TEST_F(ShippedEditorTilesets, EveryLayerOfTheShippedLevelsHasATilesetInItsCategory) {
    ASSERT_FALSE(tilesets_.empty());
    std::map<std::string, int> per_category;
    std::map<std::string, int> first_zorder;
    std::set<layer> offered;
    for (const ksn::const_node_ptr& t : tilesets_) {
        const std::string type = t->attr("type").str();
        SCOPED_TRACE(type);
        EXPECT_FALSE(t->attr("category").str().empty());
        ++per_category[t->attr("category").str()];
        EXPECT_TRUE(tiles_config_->has_attr(type)) << "not a shipped tile id";
        const std::string sloped = t->attr("sloped").str();
        EXPECT_TRUE(sloped == "yes" || sloped == "no") << sloped;
        const int zorder = int_attr(*t, "zorder", 0);
        first_zorder.insert({type, zorder});
        offered.insert(layer(type, zorder, int_attr(*t, "x_speed", 100),
                             int_attr(*t, "y_speed", 100)));
    }
    // The palette's popup and its "," and "." keys need more than one category and a category
    // of more than one tileset.
    EXPECT_GE(per_category.size(), 2u);
    int largest = 0;
    for (const auto& c : per_category)
        largest = std::max(largest, c.second);
    EXPECT_GE(largest, 2);

    int layers = 0;
    for (const auto& f : std::filesystem::directory_iterator(source_root() + "/data/level")) {
        const ksn::const_node_ptr lvl = ksn::parse_ksn_from_file(f.path().string());
        for (auto m = lvl->begin_child("tile_map"); m != lvl->end_child("tile_map"); ++m) {
            const ksn::node& n = *m->second;
            for (const std::string& id : util::split(n.attr("unique_tiles").str())) {
                const layer l(id, int_attr(n, "zorder", 0), int_attr(n, "x_speed", 100),
                              int_attr(n, "y_speed", 100));
                ++layers;
                EXPECT_TRUE(offered.count(l))
                    << f.path().filename() << ": no tileset paints " << id << " at zorder "
                    << std::get<1>(l) << ", speeds " << std::get<2>(l) << "," << std::get<3>(l);
                // Scripts paint an id into the layer of its first tileset.
                EXPECT_EQ(first_zorder[id], std::get<1>(l)) << f.path().filename() << ": " << id;
            }
        }
    }
    EXPECT_GT(layers, 0);
}

TEST_F(ShippedEditorTilesets, EveryPreviewBuildsTilesOnEachOfItsCellsAndDraws) {
    const std::uint32_t clear = 0xff3c2814;  // (20, 40, 60)
    std::vector<std::vector<level_tile>> built;
    for (const ksn::const_node_ptr& t : tilesets_) {
        const std::string type = t->attr("type").str();
        SCOPED_TRACE(type);
        ASSERT_TRUE(t->get_child("preview")) << "a tileset without a preview";
        const ksn::node& preview = *t->get_child("preview");
        EXPECT_EQ(preview.attr("unique_tiles").str(), type);
        const std::vector<level_tile> tiles = build(*t);
        std::set<std::pair<int, int>> covered;
        for (const level_tile& tile : tiles) {
            ASSERT_TRUE(tile.object);
            covered.insert({tile.x / 32, tile.y / 32});
        }
        int painted = 0, row = 0;
        std::istringstream rows(preview.attr("tiles").str());
        for (std::string line; std::getline(rows, line); ++row) {
            const std::vector<std::string> cells = util::split(line, ',', 0);
            for (int col = 0; col < int(cells.size()); ++col) {
                std::string id = cells[col];
                util::strip(id);
                if (id.empty()) continue;
                ++painted;
                EXPECT_EQ(id, type) << "the preview shows another tileset";
                EXPECT_TRUE(covered.count({col, row})) << "cell " << col << "," << row;
            }
        }
        EXPECT_GT(painted, 0);
        built.push_back(tiles);
    }

    // In the palette: buttons of 40 x 40 in rows of three, and the popup's 48 x 48.
    gl_test_support::clear_to(20, 40, 60);
    for (size_t i = 0; i < built.size(); ++i) {
        draw_preview(built[i], 8 + int(i % 3) * 48, 8 + int(i / 3) * 48, 40, 40);
        draw_preview(built[i], 8 + int(i) * 56, 112, 48, 48);
    }
    graphics::flush_blit_texture();
    const std::vector<std::uint32_t> palette = gl_test_support::read_frame(
        0, 0, gl_test_support::window_width, gl_test_support::window_height);
    gl_test_support::save_frame("palette");
    for (size_t i = 0; i < built.size(); ++i) {
        int drawn = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const int px = 8 + int(i % 3) * 48 + x, py = 8 + int(i / 3) * 48 + y;
                drawn += palette[size_t(py) * gl_test_support::window_width + px] != clear;
            }
        }
        EXPECT_GT(drawn, 200) << tilesets_[i]->attr("type").str();
    }

    // At the size of the world, two previews a frame: every painted cell shows its tile.
    for (size_t first = 0; first < built.size(); first += 2) {
        gl_test_support::clear_to(20, 40, 60);
        for (size_t i = first; i < std::min(built.size(), first + 2); ++i) {
            for (const level_tile& t : built[i]) {
                graphics::blit_queue q;
                level_object::queue_draw_from_tilesheet(q, t);
                glPushMatrix();
                glTranslatef(GLfloat(8 + (i - first) * 120), 8, 0);
                q.do_blit();
                glPopMatrix();
            }
        }
        const std::vector<std::uint32_t> frame = gl_test_support::read_frame(
            0, 0, gl_test_support::window_width, gl_test_support::window_height);
        gl_test_support::save_frame("world-" + std::to_string(first / 2));
        for (size_t i = first; i < std::min(built.size(), first + 2); ++i) {
            for (const level_tile& t : built[i]) {
                // Down the middle of every cell something is drawn: boards fill the top of
                // theirs, slopes the bottom.
                const int cx = 8 + int(i - first) * 120 + t.x + 16;
                int drawn = 0;
                for (int y = 8 + t.y; y < 8 + t.y + 32; ++y)
                    drawn += frame[size_t(y) * gl_test_support::window_width + cx] != clear;
                EXPECT_GE(drawn, 8) << tilesets_[i]->attr("type").str() << " at " << t.x << ","
                                    << t.y;
            }
        }
        for (std::uint32_t p : frame) {
            const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
            ASSERT_FALSE(r == 111 && g == 109 && b == 81);
            ASSERT_FALSE(r == 249 && g == 48 && b == 61);
        }
    }
}

}  // namespace
