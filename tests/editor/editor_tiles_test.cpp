// Painting, erasing and selecting tiles.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_support.hpp"

namespace {

class EditorTiles : public editor_screen {
protected:
    std::vector<std::string> ids(int zorder, int x1, int y1, int x2, int y2) {
        std::vector<std::string> out;
        editor_->get_level().get_tile_rect(zorder, x1, y1, x2, y2, &out);
        return out;
    }
    // The index of the first tileset of the id and speed.
    static int tileset_of(const std::string& type, int x_speed) {
        const auto& sets = editor::all_tilesets();
        for (size_t i = 0; i < sets.size(); ++i)
            if (sets[i].type == type && sets[i].x_speed == x_speed) return int(i);
        ADD_FAILURE() << "no tileset " << type << " at " << x_speed;
        return 0;
    }
    static void hold(SDLMod mod) { input_test_support::devices().mod = mod; }
};

TEST_F(EditorTiles, RectanglesPaintTheCellsUnderTheMouse) {
    editor& e = open("test.cfg");
    e.set_tileset(tileset_of("grs", 100));
    e.add_tile_rect(0, 0, 0, 0);
    EXPECT_EQ(ids(0, 0, 0, 0, 0), std::vector<std::string>{"grs"});
    EXPECT_EQ(ids(0, 32, 0, 32, 0), std::vector<std::string>{""});

    // Right to left and bottom to top paint what left to right does.
    e.add_tile_rect(200, 100, 130, 70);
    const std::vector<std::string> backwards = ids(0, 128, 64, 223, 127);
    e.undo_command();
    e.add_tile_rect(130, 70, 200, 100);
    EXPECT_EQ(ids(0, 128, 64, 223, 127), backwards);
    EXPECT_EQ(backwards, std::vector<std::string>(6, "grs"));

    // A layer at half speed is painted where it is drawn under the camera.
    const int wall = tileset_of("wal", 50);
    e.set_tileset(wall);
    e.set_camera(640, 0);
    e.add_tile_rect(0, 0, 0, 0);
    EXPECT_EQ(ids(-5, 320, 0, 320, 0), std::vector<std::string>{"wal"});
    EXPECT_EQ(ids(-5, 0, 0, 0, 0), std::vector<std::string>{""});
}

TEST_F(EditorTiles, UndoRestoresOnlyWhatTheStepChanged) {
    editor& e = open("meadow.cfg");
    level& lvl = e.get_level();
    std::map<int, std::vector<std::string>> before;
    lvl.get_all_tile_rect(0, 0, 1599, 639, &before);
    e.set_tileset(tileset_of("wod", 100));
    e.add_tile_rect(0, 400, 300, 500);
    e.set_camera(0, 0);
    e.remove_tile_rect(100, 300, 700, 639);
    e.undo_command();
    e.undo_command();
    std::map<int, std::vector<std::string>> after;
    lvl.get_all_tile_rect(0, 0, 1599, 639, &after);
    EXPECT_EQ(after, before);

    // A hidden layer is neither erased nor restored.
    lvl.hide_tile_layer(-5, true);
    e.remove_tile_rect(0, 0, 1599, 639);
    lvl.hide_tile_layer(-5, false);
    std::vector<std::string> wall;
    lvl.get_tile_rect(-5, 0, 0, 1599, 639, &wall);
    EXPECT_EQ(wall, before[-5]);
}

TEST_F(EditorTiles, SelectingCells) {
    editor& e = open("meadow.cfg");
    e.select_tile_rect(0, 0, 40, 5);
    EXPECT_EQ(e.selection(), (editor::tile_selection{point(0, 0), point(1, 0)}));

    // A drag with Shift adds to the selection; a click clears it, or keeps it with Shift.
    hold(KMOD_LSHIFT);
    e.select_tile_rect(100, 100, 64, 64);
    EXPECT_EQ(e.selection().size(), 6u);
    e.select_tile_rect(300, 300, 303, 305);
    EXPECT_EQ(e.selection().size(), 6u);
    hold(KMOD_NONE);
    e.select_tile_rect(300, 300, 303, 305);
    EXPECT_TRUE(e.selection().empty());
    EXPECT_EQ(e.undo_size(), 4u) << "every selection is a step";

    // The wand selects the solid ground connected to the point; with Ctrl over empty space it
    // keeps the selection.
    std::vector<std::string> ground;
    e.get_level().get_tile_rect(0, 0, 600, 0, 600, &ground);
    e.select_magic_wand(10, 600);
    const editor::tile_selection wand = e.selection();
    EXPECT_GT(wand.size(), 10u);
    EXPECT_TRUE(std::is_sorted(wand.begin(), wand.end(), [](const point& a, const point& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }));
    hold(KMOD_LCTRL);
    e.select_magic_wand(10, 10);
    EXPECT_EQ(e.selection(), wand);
    hold(KMOD_NONE);
    e.select_magic_wand(10, 10);
    EXPECT_TRUE(e.selection().empty());
    e.undo_command();
    EXPECT_EQ(e.selection(), wand);
}

TEST_F(EditorTiles, RectanglesOfMoreThanAMillionCellsAreRefused) {
    editor& e = open("test.cfg");
    diagnostics::capture out;
    // The console keeps its newest lines only, so the newest one tells whether a line came.
    const auto newest = []() {
        return debug_console::messages().empty() ? 0u : debug_console::messages().back().get_id();
    };
    const GLuint before = newest();
    e.add_tile_rect(0, 0, 32 * 1024, 32 * 1024);
    e.remove_tile_rect(-2000000000, 0, 2000000000, 0);
    e.select_tile_rect(0, 0, 32 * 1024, 32 * 1024);
    EXPECT_EQ(e.undo_size(), 0u);
    EXPECT_EQ(e.level_changed(), 0);
    EXPECT_NE(out.take().find("refused"), std::string::npos);
    EXPECT_NE(newest(), before) << "the console says so too";
}

}  // namespace
