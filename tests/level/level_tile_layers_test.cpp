#include <gtest/gtest.h>

#include <SDL.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "level/level_files_test_support.hpp"

namespace {

typedef level_files_fixture LevelTileLayers;

// Solidity of every fourth pixel over the level's area.
std::vector<bool> solidity_of(const level& lvl) {
    std::vector<bool> out;
    for (int y = -32; y < 384; y += 4) {
        for (int x = -32; x < 416; x += 4)
            out.push_back(lvl.solid(x, y));
    }
    return out;
}

// The edits of the rebuild tests: stone replaced by grass, a door by moss, a cell cleared.
void edit(level& lvl) {
    lvl.add_tile_rect(0, 192, 0, 224, 0, "grs");
    lvl.add_tile_rect(1, 64, 128, 64, 160, "mos");
    lvl.add_tile_rect(0, 32, 32, 32, 32, "");
}

level_ptr fully_rebuilt_edited(const std::string& file) {
    const level_ptr lvl(new level(file, level::from_file()));
    edit(*lvl);
    lvl->rebuild_tiles();
    return lvl;
}

TEST_F(LevelTileLayers, RectangleEditsVisitCellsColumnByColumn) {
    const level_ptr lvl = load("world.cfg");
    struct case_ {
        int x1, y1, x2, y2;
        std::vector<std::string> ids, cells;
    };
    // Each case on a layer of its own.
    const std::vector<case_> cases = {
        {0, 0, 32, 32, {"a", "b", "c"}, {"a", "b", "c", "c"}},
        {32, 32, 0, 0, {"a", "b", "c"}, {"a", "b", "c", "c"}},
        {5, 5, 5, 5, {"z"}, {"z"}},
    };
    int layer = 10;
    for (const case_& c : cases) {
        EXPECT_TRUE(lvl->add_tile_rect_vector(layer, c.x1, c.y1, c.x2, c.y2, c.ids));
        std::vector<std::string> cells;
        lvl->get_tile_rect(layer++, c.x1, c.y1, c.x2, c.y2, &cells);
        EXPECT_EQ(cells, c.cells) << c.x1 << "," << c.y1;
    }
    EXPECT_FALSE(lvl->add_tile_rect_vector(12, 5, 5, 5, 5, {"z"}));
    EXPECT_FALSE(lvl->add_tile_rect_vector(12, 5, 5, 5, 5, {}));

    std::vector<std::string> none;
    lvl->get_tile_rect(8, 0, 0, 320, 320, &none);
    EXPECT_EQ(none, std::vector<std::string>{""});

    // Layers whose ids are all empty and hidden layers are left out.
    std::map<int, std::vector<std::string>> all;
    lvl->hide_tile_layer(1, true);
    lvl->get_all_tile_rect(64, 128, 64, 128, &all);
    EXPECT_TRUE(all.empty());
    std::set<int> layers, hidden;
    lvl->get_tile_layers(&layers, &hidden);
    EXPECT_EQ(layers, (std::set<int>{0, 1, 3, 5}));
    EXPECT_EQ(hidden, std::set<int>{1});
    lvl->clear_tile_rect(64, 128, 64, 128);
    lvl->hide_tile_layer(1, false);
    lvl->get_all_tile_rect(64, 128, 64, 128, &all);
    EXPECT_EQ(all, (std::map<int, std::vector<std::string>>{{1, {"dor"}}}));
    // Clearing made maps for the visible layers that had none.
    EXPECT_EQ(lvl->tile_maps().count(3), 1u);
    EXPECT_EQ(lvl->tile_maps().count(5), 1u);

    lvl->set_tile_layer_speed(3, 50, 25);
    EXPECT_EQ(lvl->tile_maps().at(3).x_speed(), 50);
    EXPECT_EQ(lvl->tile_maps().at(3).y_speed(), 25);
}

TEST_F(LevelTileLayers, RectangleRebuildGivesWhatAFullRebuildGives) {
    const level_ptr expected = fully_rebuilt_edited("world.cfg");
    // Rectangles covering the edits and the cells whose neighbours changed; the first ends on
    // the tile at x 192, which the second rebuilds again.
    const std::vector<std::vector<rect>> rebuilds = {
        {rect(0, 0, 192, 64), rect(192, 0, 96, 32), rect(64, 128, 64, 64)},
        {rect(0, 0, 320, 256)},
        {rect(160, -32, 96, 96), rect(32, 96, 64, 96), rect(0, 0, 96, 96)},
    };
    for (const std::vector<rect>& rects : rebuilds) {
        const level_ptr lvl = load("world.cfg");
        edit(*lvl);
        for (const rect& r : rects)
            lvl->rebuild_tiles_rect(r);
        EXPECT_EQ(tiles_of(*lvl), tiles_of(*expected)) << rects[0];
        EXPECT_EQ(solidity_of(*lvl), solidity_of(*expected)) << rects[0];
    }
    // The editor rebuilds around the pixels it changed, which need not lie on tile edges.
    const level_ptr around = load("world.cfg");
    edit(*around);
    around->rebuild_tiles_around(45, 7, 230, 170);
    EXPECT_EQ(tiles_of(*around), tiles_of(*expected));
    EXPECT_EQ(solidity_of(*around), solidity_of(*expected));
}

TEST_F(LevelTileLayers, RebuildsKeepTheSolidRectanglesOfTheFile) {
    const level_ptr lvl = load("world.cfg");
    ASSERT_TRUE(lvl->solid(40, 330));
    lvl->rebuild_tiles();
    EXPECT_TRUE(lvl->solid(40, 330));
    lvl->rebuild_tiles_rect(rect(0, 320, 64, 32));
    EXPECT_TRUE(lvl->solid(40, 330));
    EXPECT_TRUE(lvl->solid(90, 350));
    EXPECT_FALSE(lvl->solid(100, 330));
}

TEST_F(LevelTileLayers, RectanglesOffTheTileEdgesKeepTheSolidityAroundThem) {
    const level_ptr lvl = load("world.cfg");
    const std::vector<bool> before = solidity_of(*lvl);
    // Starts inside the solid grass fill at (32, 32), which it does not rebuild.
    for (const rect& r : {rect(48, 40, 32, 32), rect(-16, -16, 64, 64), rect(50, 50, 1, 1)}) {
        lvl->rebuild_tiles_rect(r);
        EXPECT_EQ(solidity_of(*lvl), before) << r;
    }
}

TEST_F(LevelTileLayers, FrozenRebuildsWaitForTheLastRelease) {
    const level_ptr lvl = load("world.cfg");
    const std::vector<placed> before = tiles_of(*lvl);
    lvl->freeze_rebuild_tiles(true);
    lvl->freeze_rebuild_tiles(true);
    edit(*lvl);
    lvl->rebuild_tiles();
    lvl->rebuild_tiles_rect(rect(0, 0, 320, 320));
    lvl->freeze_rebuild_tiles(false);
    EXPECT_EQ(tiles_of(*lvl), before);
    lvl->freeze_rebuild_tiles(false);
    EXPECT_EQ(tiles_of(*lvl), tiles_of(*fully_rebuilt_edited("world.cfg")));
}

// Completes until the merge is reported, using the level meanwhile; false after ten seconds.
bool complete_in_background(level& lvl) {
    diagnostics::capture log;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 10000) {
        lvl.complete_rebuild_tiles_in_background();
        if (log.take().find("COMPLETE TILE REBUILD: ") != std::string::npos) return true;
        // The level answers while the worker builds.
        lvl.solid(40, 330);
        EXPECT_FALSE(lvl.tiles().empty());
        SDL_Delay(1);
    }
    return false;
}

TEST_F(LevelTileLayers, WorkerRebuildMergesWhatAFullRebuildGives) {
    const level_ptr expected = fully_rebuilt_edited("world.cfg");
    const level_ptr lvl = load("world.cfg");
    edit(*lvl);
    lvl->start_rebuild_tiles_in_background({0});
    // A request while it runs folds into one follow-up rebuild of layer 1.
    lvl->start_rebuild_tiles_in_background({1});
    ASSERT_TRUE(complete_in_background(*lvl));
    ASSERT_TRUE(complete_in_background(*lvl));
    EXPECT_EQ(tiles_of(*lvl), tiles_of(*expected));
    EXPECT_EQ(solidity_of(*lvl), solidity_of(*expected));

    // Nothing runs: completing does nothing.
    diagnostics::capture log;
    lvl->complete_rebuild_tiles_in_background();
    EXPECT_EQ(log.take().find("COMPLETE TILE REBUILD"), std::string::npos);
}

TEST_F(LevelTileLayers, PausedRebuildNeverInstallsAStaleResult) {
    const level_ptr lvl = load("world.cfg");
    lvl->start_rebuild_tiles_in_background({});
    ASSERT_TRUE(complete_in_background(*lvl));
    const std::vector<placed> before = tiles_of(*lvl);
    ASSERT_FALSE(before.empty());

    // The done flag of the finished rebuild is still set while the batch is paused.
    lvl->pause_rebuild_tiles_in_background();
    edit(*lvl);
    lvl->start_rebuild_tiles_in_background({0});
    lvl->complete_rebuild_tiles_in_background();
    EXPECT_EQ(tiles_of(*lvl), before);

    lvl->start_rebuild_tiles_in_background({1});
    lvl->resume_rebuild_tiles_in_background();
    ASSERT_TRUE(complete_in_background(*lvl));
    // The follow-up of the batch rebuilds all layers once more.
    ASSERT_TRUE(complete_in_background(*lvl));
    EXPECT_EQ(tiles_of(*lvl), tiles_of(*fully_rebuilt_edited("world.cfg")));
}

TEST_F(LevelTileLayers, RebuildOfAnotherLevelIsNotMerged) {
    level_ptr edited = load("world.cfg");
    const level_ptr other = load("world.cfg");
    const std::vector<placed> before = tiles_of(*other);
    edit(*edited);
    edited->start_rebuild_tiles_in_background({});
    ASSERT_TRUE(complete_in_background(*other));
    EXPECT_EQ(tiles_of(*other), before);
    EXPECT_NE(tiles_of(*edited), tiles_of(*fully_rebuilt_edited("world.cfg")));

    // Nor into a level made where a destroyed one lay.
    edit(*edited);
    edited->start_rebuild_tiles_in_background({});
    level* const address = edited.get();
    edited.reset();
    const level_ptr after(new level("world.cfg", level::from_file()));
    const std::vector<placed> unmerged = tiles_of(*after);
    ASSERT_TRUE(complete_in_background(*after));
    EXPECT_EQ(tiles_of(*after), unmerged) << (after.get() == address ? "same address" : "");
}

// One grass definition placed on two layers: the second layer's tiles take the definition made
// for their zorder, so that a compiled level names copies of each tile's own layer.
TEST_F(LevelTileLayers, RecordedZordersGiveEachLayerItsOwnCopies) {
    // Compiling is once per process, as the level compiler does it.
    RUN_IN_OWN_PROCESS();
    level_compilation_mode = true;
    // The rules are read again, so that their definitions record compiled copies.
    tile_map::init(ksn::parse_ksn_from_file("data/tiles/tiles.cfg"));
    write("data/level/layers.cfg",
          "[level]\n"
          "[tile_map]\nzorder=0\nunique_tiles=grs\ntiles=\"grs,grs\"\n"
          "[/tile_map]\n"
          "[tile_map]\nzorder=3\ny=64\nunique_tiles=grs\n"
          "tiles=\"grs,grs\"\n[/tile_map]\n[/level]\n");
    const level_ptr lvl = load("layers.cfg");
    std::map<int, std::set<const level_object*>> before;
    for (const level_tile& t : lvl->tiles()) {
        ASSERT_GE(t.object->tile_index(), 0);
        before[t.zorder].insert(t.object.get());
    }
    const std::vector<placed> placed_before = tiles_of(*lvl);
    lvl->record_zorders();
    lvl->record_zorders();
    EXPECT_EQ(tiles_of(*lvl), placed_before);
    std::map<int, std::set<const level_object*>> after;
    std::set<int> indexes[2];
    for (const level_tile& t : lvl->tiles()) {
        after[t.zorder].insert(t.object.get());
        indexes[t.zorder == 3].insert(t.object->tile_index());
        EXPECT_EQ(t.object->zorders().front(), t.zorder);
    }
    EXPECT_EQ(after[0], before[0]);
    ASSERT_EQ(after[3].size(), before[3].size());
    for (const level_object* obj : after[3])
        EXPECT_EQ(before[3].count(obj), 0u);
    for (int i : indexes[1])
        EXPECT_EQ(indexes[0].count(i), 0u) << i;
    level_compilation_mode = false;
}

}  // namespace
