#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formula/variant.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/surface_palette.hpp"
#include "level/level_files_test_support.hpp"
#include "level/level_round_trip_support.hpp"

namespace {

class LevelWriting : public level_files_fixture {
protected:
    void SetUp() override {
        level_files_fixture::SetUp();
        // The palettes full.cfg names.
        for (const char* name : {"lava", "night"})
            write_image(std::string("images/palette/") + name + ".png",
                        make_gl_surface(2, 1, {rgba_word(255, 0, 0), rgba_word(0, 0, 255)}));
        // The levels full.cfg leads to, which loading it reads ahead.
        write("data/level/next.cfg", "[level]\n[/level]\n");
        write(std::string(preferences::user_data_path()) + "/packages/pkg/level/prev.cfg",
              "[level]\n[/level]\n");
    }

    static ksn::node_ptr written(const std::string& name) {
        const file_characters_scope characters;
        const level_ptr lvl = construct_with_characters(name);
        return lvl->write();
    }
};

std::vector<std::string> child_names(const ksn::node& n) {
    std::vector<std::string> out;
    for (auto c = n.begin_children(); c != n.end_children(); ++c)
        out.push_back((*c)->name());
    return out;
}

size_t count_of(const std::vector<std::string>& names, const std::string& name) {
    return size_t(std::count(names.begin(), names.end(), name));
}

TEST_F(LevelWriting, EveryFixtureLevelWritesTheSameTextAfterConstructingWhatItWrote) {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator("data/level"))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        expect_round_trip(name);
    }
}

TEST_F(LevelWriting, APlainLevelWritesItsMapAndNoCompiledTilesNoVarsNoWater) {
    write("data/level/one_map.cfg",
          "[level]\n[tile_map]\nzorder=0\nunique_tiles=\"grs\"\ntiles=\"grs,grs\"\n[/tile_map]\n"
          "[/level]\n");
    const ksn::node_ptr doc = written("one_map.cfg");
    const std::vector<std::string> children = child_names(*doc);
    EXPECT_EQ(children, (std::vector<std::string>{"tile_map", "serialized_objects"}));
    EXPECT_FALSE(doc->has_attr("num_compiled_tiles"));
    EXPECT_EQ(doc->attr("id").str(), "one_map.cfg");
    EXPECT_EQ(doc->attr("version").str(), "1.1.1");
    EXPECT_EQ(doc->attr("dimensions").str(), "0,0,799,599");
    EXPECT_EQ(doc->attr("segment_width").str(), "0");
    EXPECT_EQ(doc->attr("air_resistance").str(), "20");
    EXPECT_TRUE(doc->get_child("tile_map")->has_attr("tiles"));
}

// Each row: level attributes read, then a key and its written text ("" for not written).
TEST_F(LevelWriting, AttributesAreWrittenOnlyWhereTheyCarrySomething) {
    struct row {
        const char* attributes;
        const char* key;
        const char* text;
    };
    const row rows[] = {
        {"cycle=0", "cycle", ""},
        {"cycle=7", "cycle", "7"},
        {"", "x_resolution", ""},
        {"y_resolution=480", "x_resolution", "0"},
        {"y_resolution=480", "y_resolution", "480"},
        {"", "dark_color", ""},
        {"dark_color=\"0,0,0\"", "dark_color", "0,0,0,255"},
        {"dark=\"true\"", "dark", "yes"},
        {"dark=\"no\"", "dark", ""},
        {"gui=\"default\"", "gui", ""},
        {"", "lock_screen", ""},
        {"lock_screen=\"3,4\"", "lock_screen", "3,4"},
        {"preloads=\" a.cfg,,b.cfg\"", "preloads", "a.cfg,b.cfg"},
        {"", "preloads", ""},
        {"width=100\nheight=50", "dimensions", "0,0,99,49"},
        {"width=100", "width", ""},
        {"replay_data=\"xyz\"", "replay_data", "xyz"},
        {"camera_rotation=\"cycle*3\"", "camera_rotation", "cycle*3"},
        {"sub_levels=\"module, module\"", "sub_levels", "module, module"},
        {"palettes=\"night,lava\"", "palettes", "lava,night"},
        {"opaque_rects=\"0,0,31,31:\"", "opaque_rects", ""},
    };
    // Palette ids are given out as names are first met: lava first.
    graphics::get_palette_id("lava");
    graphics::get_palette_id("night");
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.attributes);
        const std::string name = "attrs" + std::to_string(n++) + ".cfg";
        write("data/level/" + name, std::string("[level]\n") + r.attributes + "\n[/level]\n");
        const ksn::node_ptr doc = written(name);
        EXPECT_EQ(doc->attr(r.key).str(), r.text) << r.key;
    }
}

TEST_F(LevelWriting, TilesReplayAndCurrentsOfASavedGameAreKept) {
    const file_characters_scope characters;
    const level_ptr lvl = construct_with_characters("saved_game.cfg");
    const ksn::node_ptr doc = lvl->write();

    EXPECT_EQ(doc->attr("replay_data").str(), "r1,r2");
    const ksn::const_node_ptr w = doc->get_child("water");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->attr("current_x_formula").str(), "2 + 3");
    EXPECT_EQ(w->attr("current_y_formula").str(), "-4");

    // The "tile" children, and the replaced zorder-0 map before the one that replaced it.
    const auto tile_texts = [](const ksn::node& doc) {
        std::vector<std::string> out;
        for (auto t = doc.begin_child("tile"); t != doc.end_child("tile"); ++t) {
            const ksn::node& n = *t->second;
            out.push_back(n.attr("x").str() + "," + n.attr("y").str() + " z" +
                          n.attr("zorder").str() + " " + n.attr("tile").str() +
                          (n.has_attr("face_right") ? " right" : ""));
        }
        return out;
    };
    EXPECT_EQ(tile_texts(*doc),
              (std::vector<std::string>{"640,0 z2 grass_fill right", "640,32 z2 grass_fill"}));
    std::vector<std::string> maps;
    for (auto m = doc->begin_child("tile_map"); m != doc->end_child("tile_map"); ++m)
        maps.push_back(m->second->attr("zorder").str() + " at y " + m->second->attr("y").str());
    EXPECT_EQ(maps, (std::vector<std::string>{"0 at y 64", "0 at y 320"}));

    // Movement scripts in id order, as read.
    std::vector<std::string> scripts;
    for (auto c = doc->begin_child("script"); c != doc->end_child("script"); ++c) {
        const ksn::const_node_ptr m = c->second->get_child("modification");
        scripts.push_back(
            c->second->attr("id").str() +
            (m ? " " + m->attr("target").str() + ": " + m->attr("on_process").str() : ""));
    }
    EXPECT_EQ(scripts, (std::vector<std::string>{"drift", "wander frog: set(x, x + 1)"}));

    // Portal flags are written as the words the reader takes.
    const ksn::const_node_ptr p = doc->get_child("portal");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->attr("dest_starting_pos").str(), "no");
    EXPECT_EQ(p->attr("automatic").str(), "no");

    // Characters in place, the player among them, each with its address.
    std::vector<std::string> chars;
    for (auto c = doc->begin_child("character"); c != doc->end_child("character"); ++c) {
        chars.push_back(c->second->attr("label").str());
        EXPECT_EQ(c->second->attr("_addr").str().substr(0, 2), "0x");
    }
    EXPECT_EQ(chars, (std::vector<std::string>{"hero", "frog"}));

    // Tiles an edit removed are not written: the "tile" child goes, and the replaced map, which
    // would place its removed tile again, gives way to "tile" children for its other tiles.
    lvl->remove_tiles_at(650, 40);
    lvl->remove_tiles_at(5, 70);
    const ksn::node_ptr after = lvl->write();
    EXPECT_EQ(tile_texts(*after),
              (std::vector<std::string>{"32,64 z0 grass_fill", "640,0 z2 grass_fill right"}));
    EXPECT_EQ(count_of(child_names(*after), "tile_map"), 1u);
}

// The saved game's "lamp" names a serialized object that only it holds; "pet" names a character.
TEST_F(LevelWriting, AnObjectOnlyAVariableRefersToIsWrittenAndVarsStaysLast) {
    const file_characters_scope characters;
    const level_ptr lvl = construct_with_characters("saved_game.cfg");
    const ksn::node_ptr doc = lvl->write();

    const ksn::const_node_ptr objects = doc->get_child("serialized_objects");
    ASSERT_TRUE(objects);
    ASSERT_EQ(child_names(*objects), std::vector<std::string>{"character"});
    const ksn::const_node_ptr lantern = objects->get_child("character");
    EXPECT_EQ(lantern->attr("type").str(), "lantern");
    const ksn::const_node_ptr vars = doc->get_child("vars");
    ASSERT_TRUE(vars);
    EXPECT_EQ(vars->attr("lamp").str(), "deserialize('" + lantern->attr("_addr").str() + "')");

    // A character a variable refers to is written in place, not among the objects.
    std::string frog_addr;
    for (auto c = doc->begin_child("character"); c != doc->end_child("character"); ++c) {
        if (c->second->attr("label").str() == "frog") frog_addr = c->second->attr("_addr").str();
    }
    EXPECT_EQ(vars->attr("pet").str(), "deserialize('" + frog_addr + "')");

    const std::vector<std::string> children = child_names(*doc);
    const auto at = [&children](const char* name) {
        return std::find(children.begin(), children.end(), name) - children.begin();
    };
    EXPECT_LT(at("serialized_objects"), at("vars"));
}

// Levels written while levels are compiled: definitions made from here on get compiled ids.
// Compiling is once per process, as the level compiler does it: every case runs in a process of
// its own (RUN_IN_OWN_PROCESS), set up there only.
class LevelCompiledWriting : public LevelWriting {
protected:
    void SetUp() override {
        if (!own_process::runs_here()) return;
        level_compilation_mode = true;
        LevelWriting::SetUp();
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        LevelWriting::TearDown();
        level_compilation_mode = false;
    }

    static std::string id_of(const const_level_object_ptr& def) {
        char id[4];
        def->write_compiled_index(id);
        return id;
    }
    static const_level_object_ptr opaque_definition() {
        return tile_definition({{"opaque", "yes"}});
    }
    // A block of opaque tiles, columns by rows, from (x, y).
    static void place_block(level& lvl, int x, int y, int columns, int rows, int zorder = 0) {
        const const_level_object_ptr def = opaque_definition();
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r)
                place_tile(lvl, def, x + 32 * c, y + 32 * r, false, zorder);
        }
    }
};
typedef LevelCompiledWriting LevelCompiledWritingDeathTest;

TEST_F(LevelCompiledWriting, PlacedTilesBecomeOneRunPerZorder) {
    RUN_IN_OWN_PROCESS();
    const level_ptr lvl(new level("compiled.cfg"));
    const const_level_object_ptr a = tile_definition({}), b = tile_definition({}),
                                 c = tile_definition({}), d = tile_definition({});
    place_tile(*lvl, a, 0, 0, false);
    place_tile(*lvl, b, 32, 0, false);
    place_tile(*lvl, c, 0, 32, false);
    // A cell of two tiles, the second facing right, on a layer of its own.
    place_tile(*lvl, a, 64, 96, false, 4);
    place_tile(*lvl, d, 64, 96, true, 4);
    place_tile(*lvl, b, 128, 160, false, 4);
    lvl->set_tile_layer_speed(0, 100, 100);

    const ksn::node_ptr doc = lvl->write();
    EXPECT_EQ(doc->attr("num_compiled_tiles").str(), "6");
    std::vector<std::string> runs;
    for (auto r = doc->begin_child("compiled_tiles"); r != doc->end_child("compiled_tiles"); ++r) {
        const ksn::node& n = *r->second;
        runs.push_back(n.attr("zorder").str() + " " + n.attr("x").str() + "," + n.attr("y").str() +
                       " " + n.attr("tiles").str());
    }
    EXPECT_EQ(runs, (std::vector<std::string>{
                        "0 0,0 " + id_of(a) + "," + id_of(b) + ",\n" + id_of(c) + ",",
                        "4 64,96 " + id_of(a) + "|~" + id_of(d) + ",\n\n,," + id_of(b) + ","}));
    // The tile map keeps its layer but not its ids.
    const ksn::const_node_ptr map = doc->get_child("tile_map");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->attr("tiles").str(), "");
    EXPECT_EQ(map->attr("unique_tiles").str(), "");
    EXPECT_FALSE(doc->has_attr("opaque_rects"));
}

TEST_F(LevelCompiledWritingDeathTest, ATileOffTheGridOfItsZorderStopsCompilation) {
    RUN_IN_OWN_PROCESS();
    const struct {
        int x, y;
        const char* report;
    } cases[] = {
        {16, 0, "ASSERT EQ FAILED: last_x == tiles_\\[n\\].x: 32 vs 16"},
        {0, 16, "ASSERT EQ FAILED: last_y == tiles_\\[n\\].y: 32 vs 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const level_ptr lvl(new level("compiled.cfg"));
        const const_level_object_ptr a = tile_definition({});
        place_tile(*lvl, a, 0, 0, false);
        place_tile(*lvl, a, c.x, c.y, false);
        EXPECT_DEATH(lvl->write(), c.report);
    }
}

// Coordinates from a level file may lie anywhere: compiling them ends in a report, neither
// wrapping around past the largest coordinate (which looped for ever) nor filling memory.
TEST_F(LevelCompiledWritingDeathTest, TilesAtTheEdgesOfTheCoordinatesStopCompilationCleanly) {
    RUN_IN_OWN_PROCESS();
    const struct {
        std::vector<std::pair<int, int>> tiles;
        const char* report;
    } cases[] = {
        {{{INT_MAX - 60, 0}, {INT_MAX - 10, 0}},
         "ASSERT EQ FAILED: last_x == tiles_\\[n\\].x: 2147483651 vs 2147483637"},
        // Two rows of 62.5 million separators each.
        {{{0, 0}, {2000000000, 0}, {0, 32}, {2000000000, 32}},
         "THE TILES OF ZORDER 0 SPAN TOO LARGE AN AREA TO COMPILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const level_ptr lvl(new level("compiled.cfg"));
        const const_level_object_ptr a = tile_definition({});
        for (const auto& p : c.tiles)
            place_tile(*lvl, a, p.first, p.second, false);
        EXPECT_DEATH(lvl->write(), c.report);
    }
}

TEST_F(LevelCompiledWriting, LargeOpaqueAreasOfLayersThatScrollWithTheLevelBecomeRects) {
    RUN_IN_OWN_PROCESS();
    struct row {
        const char* what;
        int columns, rows;
        // Of the block's zorder 0; 0: no tile map.
        int x_speed;
        const char* rects;
    };
    const row rows[] = {
        {"6 by 6 cells", 6, 6, 100, "0,0,191,191:"},
        {"5 by 6 cells, below 32", 5, 6, 100, ""},
        {"a layer of x speed 50", 6, 6, 50, ""},
        {"a layer without a map", 6, 6, 0, "0,0,191,191:"},
        {"12 by 4 cells, wider than high", 12, 4, 100, "0,0,383,127:"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const level_ptr lvl(new level("opaque.cfg"));
        place_block(*lvl, 0, 0, r.columns, r.rows);
        if (r.x_speed) lvl->set_tile_layer_speed(0, r.x_speed, 100);
        const ksn::node_ptr doc = lvl->write();
        EXPECT_EQ(doc->attr("opaque_rects").str(), r.rects);
    }

    // An L: the single cell of the first column does not cut the ten-cell columns beside it
    // down to one row, and no rect covers the cells below it.
    const level_ptr lvl(new level("opaque.cfg"));
    place_block(*lvl, 0, 0, 1, 1);
    place_block(*lvl, 32, 0, 6, 10);
    lvl->set_tile_layer_speed(0, 100, 100);
    diagnostics::capture log;
    EXPECT_EQ(lvl->write()->attr("opaque_rects").str(), "32,0,223,319:");
    EXPECT_NE(log.take().find("RECTS: opaque.cfg: 1\n"), std::string::npos);
}

// A compiled level holds its compiled runs among its placed tiles: written again while levels
// are compiled, they are written once, with every other tile.
TEST_F(LevelCompiledWriting, ACompiledLevelWrittenAgainHoldsEachTileOnce) {
    RUN_IN_OWN_PROCESS();
    const level_ptr lvl = load("full.cfg");
    size_t placed = 0;
    for (const level_tile& t : lvl->tiles())
        placed += !(t.draw_disabled && t.object->solid().empty());
    ASSERT_GT(placed, 4u);
    const ksn::node_ptr doc = lvl->write();

    size_t ids = 0;
    for (auto r = doc->begin_child("compiled_tiles"); r != doc->end_child("compiled_tiles"); ++r) {
        const std::string& text = r->second->attr("tiles").str();
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '~' || text[i] == '|' || text[i] == ',' || text[i] == '\n') continue;
            ++ids;
            i += 2;
        }
    }
    EXPECT_EQ(ids, placed);
    EXPECT_EQ(doc->attr("num_compiled_tiles").str(), std::to_string(placed));
    EXPECT_EQ(count_of(child_names(*doc), "tile"), 0u);

    // The file loads: the counts agree.
    ASSERT_TRUE(level_object::write_compiled());
    write("data/level/again.cfg", ksn::output(doc));
    const level_ptr again = load("again.cfg");
    EXPECT_EQ(again->tiles().size(), placed);
}

}  // namespace
