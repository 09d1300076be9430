// The editor as a designer uses it: velmorin plays the meadow on an X server of the case's own,
// Ctrl+E opens the editor, xdotool paints, places, undoes, redoes and saves through the real
// window, and Escape returns to play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "editor_session_support.hpp"
#include "runtime/program_test_support.hpp"

namespace {

using program_test_support::process;
using program_test_support::screen;

// The cells of layer 0 that hold a tile in a level file.
std::set<std::pair<int, int>> ground_cells(const std::string& text) {
    std::set<std::pair<int, int>> cells;
    const ksn::const_node_ptr root = ksn::parse_ksn(text);
    for (const ksn::const_node_ptr& m : ksn::child_nodes(root, "tile_map")) {
        if (ksn::get_int(*m, "zorder", 0) != 0) continue;
        const int x0 = ksn::get_int(*m, "x", 0) / 32, y0 = ksn::get_int(*m, "y", 0) / 32;
        const std::string tiles = m->attr("tiles").str();
        int row = 0, col = 0;
        std::string cell;
        for (size_t i = 0; i <= tiles.size(); ++i) {
            const char c = i < tiles.size() ? tiles[i] : '\n';
            if (c == ',' || c == '\n') {
                if (!cell.empty()) cells.insert({x0 + col, y0 + row});
                cell.clear();
                ++col;
                if (c == '\n') ++row, col = 0;
            } else if (c != ' ') {
                cell += c;
            }
        }
    }
    return cells;
}

class EditorSession : public editor_session {};

TEST_F(EditorSession, OpenPaintPlaceUndoRedoSaveAndReturn) {
    const std::string before = sys::read_file("levels/meadow.cfg");
    const std::string cave = sys::read_file("levels/cave.cfg");
    game_.reset(new process(VELMORIN_EXECUTABLE,
                            {"--config-path=" + here_ + "/user", "--level-path=" + here_ + "/levels/",
                             "--level", "meadow.cfg", "--no-send-stats"},
                            environment(), root_, here_ + "/game.out", here_ + "/game.err",
                            "velmorin"));
    const program_test_support::result found = tool({"search", "--sync", "--name", "^Velmorin$"});
    ASSERT_EQ(found.status, 0) << "no window named Velmorin";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xdo({"mousemove", "400", "300"});
    save_screen("play-before", 800, 600);

    xdo({"key", "ctrl+e"});
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0")) << "the editor did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const screen opened = capture();
    EXPECT_GE(opened.w, editor_w);
    opened.save("editor", editor_w, editor_h);

    // A rectangle from (208, 200) to (272, 240) in the sky: painted while dragged.
    xdo({"mousemove", "208", "200", "mousedown", "1"});
    xdo({"mousemove", "240", "220"});
    xdo({"mousemove", "272", "240"});
    save_screen("painting", editor_w, editor_h);
    xdo({"mouseup", "1"});
    save_screen("painted", editor_w, editor_h);

    // "Add Objects" in the palette, then a click places the object at the snapped point.
    click(970, 62);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 5"));
    click(500, 150);
    xdo({"mousemove", "700", "500"});
    save_screen("placed", editor_w, editor_h);

    // Edit > Undo twice, Edit > Redo: the popup opens at the pointer, its rows 15 pixels apart.
    for (int row : {1, 1, 2}) {
        click(77, 12);
        save_screen("edit-menu", editor_w, editor_h);
        click(100, 20 + row * 15);
    }
    xdo({"mousemove", "700", "500"});
    save_screen("undone-redone", editor_w, editor_h);

    // File > Save, then Escape back to play.
    click(25, 12);
    click(40, 20 + 2 * 15);
    ASSERT_TRUE(wait_for_output("GET LEVEL FILENAME: meadow.cfg"));
    xdo({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const screen played = capture();
    played.save("play-after", 800, 600);
    // The game's window size again: beside it the root is bare.
    EXPECT_TRUE(game_->running());

    const std::string saved = sys::read_file("levels/meadow.cfg");
    std::set<std::pair<int, int>> added;
    const std::set<std::pair<int, int>> was = ground_cells(before);
    for (const auto& c : ground_cells(saved))
        if (!was.count(c)) added.insert(c);
    ASSERT_EQ(added.size(), 6u) << saved;
    EXPECT_EQ(added.rbegin()->first - added.begin()->first, 2) << "three columns";
    // The meadow's own inhabitants are saved back, and nothing beside them.
    EXPECT_EQ(ksn::child_nodes(ksn::parse_ksn(saved), "character").size(),
              ksn::child_nodes(ksn::parse_ksn(before), "character").size())
        << "the placement was undone";
    EXPECT_EQ(sys::read_file("levels/cave.cfg"), cave) << "the cave pointed back already";
    EXPECT_EQ(ksn::parse_ksn(sys::read_file("levels/west.cfg"))->attr("next_level").str(),
              "meadow.cfg");
    // Escape pauses the game again, and its Exit Game ends it.
    xdo({"mousemove", "400", "300", "key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    click(400, 482);
    EXPECT_TRUE(game_->wait(20000)) << "the game did not end";
}

}  // namespace
