// The editor as a designer uses it: velmorin plays the meadow on an X server of the case's own,
// Ctrl+E opens the editor, xdotool paints, places, undoes, redoes and saves through the real
// window, and Escape returns to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_utils.hpp"
#include "editor_session_support.hpp"
#include "runtime/program_test_support.hpp"

namespace {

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
    start_game();
    xdo({"mousemove", "400", "300"});
    save_screen("play-before", 800, 600);

    xdo({"key", "ctrl+e"});
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0")) << "the editor did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const screen opened = capture();
    EXPECT_GE(opened.w, editor_w);
    opened.save("editor", editor_w, editor_h);
    // Below the menu bar the level fills the game's 800 pixels, and the layers dialog, opaque,
    // stands beside it, left of the palette and the tileset dialog (its rows' boxes and zorders
    // at its left).
    int level_rows = 0, dialog_rows = 0;
    for (int y = 41; y < editor_h; ++y) {
        level_rows += !opened.dark(796, y) || !opened.dark(799, y);
        dialog_rows += opened.dark(836, y);
    }
    EXPECT_EQ(level_rows, editor_h - 41);
    EXPECT_EQ(dialog_rows, editor_h - 41);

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

// File > New... asks for a file name: a level's name there is refused with a message and asked
// again; a new name of 17 characters is written as an empty level, which the editor opens in its
// own window.
TEST_F(EditorSession, NewLevelRefusesATakenNameThenWritesAndOpensTheNewOne) {
    const std::string cave = sys::read_file("levels/cave.cfg");
    ASSERT_NO_FATAL_FAILURE(open_editor());
    click(25, 12);
    click(40, 20);
    // The prompt covers the level: the title at font size 48 at the top left, black beneath.
    ASSERT_TRUE(wait_for([](const screen& s) {
        return s.any(150, 25, 100, 15, &screen::light) && s.dark(500, 300) && s.dark(300, 500);
    })) << "no New Level prompt";
    type("cave.cfg");
    // The message between the title and "Filename:", wider than that label.
    ASSERT_TRUE(wait_for([](const screen& s) { return s.any(150, 58, 150, 18, &screen::light); }))
        << "a level's name was taken";
    last_.save("taken", editor_w, editor_h);
    EXPECT_EQ(sys::read_file("levels/cave.cfg"), cave);

    type("high_plateau1.cfg");
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0", 2)) << "the new level did not open";
    EXPECT_EQ(sys::read_file("levels/high_plateau1.cfg"), "[level]\n[/level]\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const screen opened = capture();
    opened.save("new-level", editor_w, editor_h);
    EXPECT_NE(tool("xdotool", {"search", "--name", "^Velmorin$", "getwindowgeometry"})
                  .out.find("Geometry: 1060x640"),
              std::string::npos)
        << "the editor's window did not keep its size";
    // The tool palette at the window's right edge, its first button framed in white.
    EXPECT_TRUE(opened.any(840, 0, 60, 50, &screen::white));
}

// The side dialogs through the real window: the tile palette's popup picks the background
// category and a rectangle paints it, the layers column hides the ground, the object palette
// opens its popup, and the property dialog shows an object placed and then selected.
TEST_F(EditorSession, TheSideDialogsPickALayerATilesetAndAnObject) {
    const auto cells_of = [](const std::string& text, int zorder) {
        size_t n = 0;
        for (const ksn::const_node_ptr m : ksn::child_nodes(ksn::parse_ksn(text), "tile_map")) {
            if (ksn::get_int(*m, "zorder", 0) != zorder) continue;
            const std::string tiles = m->attr("tiles").str();
            for (size_t at = tiles.find("wal"); at != std::string::npos; at = tiles.find("wal", at + 1))
                ++n;
        }
        return n;
    };
    const std::string before = sys::read_file("levels/meadow.cfg");
    const size_t walls_before = cells_of(before, -5);
    ASSERT_NO_FATAL_FAILURE(open_editor());

    // The category button opens the popup at the pointer; its second row, 48 pixels a row, is
    // the background.
    click(870, 180);
    save_screen("tileset-popup", editor_w, editor_h);
    click(900, 180 + 48 + 24);
    ASSERT_TRUE(wait_for_output("ROW CB: 1"));
    xdo({"mousemove", "700", "500"});
    save_screen("tileset-background", editor_w, editor_h);
    xdo({"mousemove", "208", "200", "mousedown", "1"});
    xdo({"mousemove", "272", "240", "mouseup", "1"});

    // The layers column: the ground's row is the second, 15 pixels a row from y 40.
    const screen shown = capture();
    click(806, 62);
    ASSERT_TRUE(wait_for_output("SELECT ROW: 1"));
    xdo({"mousemove", "700", "500"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const screen hidden = capture();
    hidden.save("ground-hidden", editor_w, editor_h);
    // Faint, with the wall behind it showing through, once the pointer has left the rows.
    int changed = 0;
    for (int x = 0; x < 780; x += 4)
        changed += shown.at(x, 520) != hidden.at(x, 520);
    EXPECT_GT(changed, 100) << "the ground along y 520 is drawn faintly";
    const screen again = capture();
    int steady = 0;
    for (int x = 0; x < 720; x += 4)
        steady += again.at(x, 520) == hidden.at(x, 520);
    EXPECT_GT(steady, 170) << "the ground no longer pulses as the highlighted layer";

    // The object palette and its popup.
    click(970, 62);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 5"));
    save_screen("object-palette", editor_w, editor_h);
    click(870, 180);
    save_screen("object-popup", editor_w, editor_h);
    click(700, 500);

    // An ant placed, then selected: the property dialog shows it.
    click(500, 150);
    click(870, 110);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 6"));
    xdo({"mousemove", "495", "140"});
    click(495, 140);
    xdo({"mousemove", "700", "500"});
    save_screen("property", editor_w, editor_h);

    click(25, 12);
    click(40, 20 + 2 * 15);
    ASSERT_TRUE(wait_for_output("GET LEVEL FILENAME: meadow.cfg"));
    const std::string saved = sys::read_file("levels/meadow.cfg");
    EXPECT_GT(cells_of(saved, -5), walls_before) << "the background tileset painted its layer";
    EXPECT_EQ(ksn::child_nodes(ksn::parse_ksn(saved), "character").size(),
              ksn::child_nodes(ksn::parse_ksn(before), "character").size() + 1)
        << "the meadow's inhabitants and the ant";
}

}  // namespace

namespace {

// The meadow narrowed to 512 pixels in segments of 128, so that its right edge is in view.
class EditorDragSession : public EditorSession {
protected:
    void SetUp() override {
        EditorSession::SetUp();
        std::string meadow = sys::read_file("levels/meadow.cfg");
        const std::string dims = "dimensions=\"0,0,1599,639\"";
        ASSERT_NE(meadow.find(dims), std::string::npos);
        meadow.replace(meadow.find(dims), dims.size(),
                       "dimensions=\"0,0,511,639\"\nsegment_width=128");
        ASSERT_TRUE(sys::write_file("levels/meadow.cfg", meadow));
    }
    // "s" saves; the saved meadow copy.
    ksn::const_node_ptr save() {
        const int saves = count_output("GET LEVEL FILENAME: meadow.cfg");
        xdo({"key", "s"});
        EXPECT_TRUE(wait_for_output("GET LEVEL FILENAME: meadow.cfg", saves + 1));
        return ksn::parse_ksn(sys::read_file("levels/meadow.cfg"));
    }
    std::set<std::pair<int, int>> saved_cells() {
        save();
        return ground_cells(sys::read_file("levels/meadow.cfg"));
    }
    typedef std::multiset<std::tuple<std::string, int, int>> placements;
    static placements characters(const ksn::const_node_ptr& level) {
        placements out;
        for (const ksn::const_node_ptr& c : ksn::child_nodes(level, "character"))
            out.insert({c->attr("type").str(), ksn::get_int(*c, "x", 0), ksn::get_int(*c, "y", 0)});
        return out;
    }
    // The editor opened on the meadow; its inhabitants as the editor saves them are the baseline.
    void open_editor() {
        start_game();
        xdo({"key", "ctrl+e"});
        ASSERT_TRUE(wait_for_output("CHANGE TOOL: 0")) << "the editor did not open";
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        baseline_ = characters(save());
    }
    // Where the one object the saved level holds beyond the baseline stands.
    std::pair<int, int> object_at(const ksn::const_node_ptr& level) {
        placements added;
        const placements now = characters(level);
        std::set_difference(now.begin(), now.end(), baseline_.begin(), baseline_.end(),
                            std::inserter(added, added.begin()));
        EXPECT_EQ(added.size(), 1u);
        if (added.empty()) return {0, 0};
        return {std::get<1>(*added.begin()), std::get<2>(*added.begin())};
    }
    // The camera, read from an ant placed exactly (Ctrl) at the screen point (300, 200).
    std::pair<int, int> place_ant_exactly() {
        click(970, 62);
        EXPECT_TRUE(wait_for_output("CHANGE TOOL: 5"));
        xdo({"mousemove", "300", "200", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
        return object_at(save());
    }
    void drag(int x1, int y1, int x2, int y2, const std::string& label = "") {
        xdo({"mousemove", std::to_string(x1), std::to_string(y1)});
        xdo({"mousedown", "1"});
        xdo({"mousemove", std::to_string((x1 + x2) / 2), std::to_string((y1 + y2) / 2)});
        xdo({"mousemove", std::to_string(x2), std::to_string(y2)});
        if (!label.empty()) save_screen(label, editor_w, editor_h);
        xdo({"mouseup", "1"});
    }

    placements baseline_;
};

// An ant of the level file whose turning points stand at 320 and 520.
class EditorVariableSession : public EditorDragSession {
protected:
    void SetUp() override {
        EditorDragSession::SetUp();
        std::string meadow = sys::read_file("levels/meadow.cfg");
        const size_t end = meadow.rfind("[/level]");
        ASSERT_NE(end, std::string::npos);
        meadow.insert(end, "[character]\ntype=\"ant_black\"\ncustom=\"yes\"\nx=400\ny=200\n"
                           "face_right=\"yes\"\n[vars]\nwalk_left_until=320\n"
                           "walk_right_until=520\n[/vars]\n[/character]\n");
        ASSERT_TRUE(sys::write_file("levels/meadow.cfg", meadow));
    }
    int saved_turning_point() {
        for (const ksn::const_node_ptr& c : ksn::child_nodes(save(), "character")) {
            if (ksn::get_int(*c, "x", 0) != 400 || ksn::get_int(*c, "y", 0) != 200) continue;
            if (!c->get_child("vars")) break;
            return ksn::get_int(*c->get_child("vars"), "walk_left_until", 0);
        }
        ADD_FAILURE() << "the ant at (400, 200) is not saved";
        return 0;
    }
};

int truncated(int v) {
    return v - v % 32;
}

TEST_F(EditorDragSession, ObjectsEdgesAndTheSelectionMovedWithTheMouse) {
    open_editor();
    const std::pair<int, int> placed = place_ant_exactly();
    const int xpos = placed.first - 300, ypos = placed.second - 200;

    // Dragged 70 pixels right and 20 down by a point on it: truncated to 32, one step.
    drag(310, 210, 380, 230, "object-dragged");
    const std::pair<int, int> dragged = object_at(save());
    EXPECT_EQ(dragged.first, truncated(placed.first + 70));
    EXPECT_EQ(dragged.second, truncated(placed.second + 20));
    xdo({"key", "u"});
    EXPECT_EQ(object_at(save()), placed) << "one undo for the whole press";
    xdo({"key", "r"});
    EXPECT_EQ(object_at(save()), dragged);
    // With Ctrl it follows the mouse exactly.
    const int sx = dragged.first - xpos + 10, sy = dragged.second - ypos + 10;
    xdo({"keydown", "ctrl"});
    drag(sx, sy, sx + 45, sy + 13);
    xdo({"keyup", "ctrl"});
    EXPECT_EQ(object_at(save()), std::make_pair(dragged.first + 45, dragged.second + 13));

    // The right edge (level 512) dragged to 560: snapped to 544, grown to five segments of 128.
    // Left of the layers dialog, which takes the presses from x 800 on.
    ASSERT_LT(560 - xpos, 800) << "the edge is out of view";
    drag(512 - xpos, 300, 560 - xpos, 300, "edge-dragged");
    EXPECT_EQ(save()->attr("dimensions").str(), "0,0,639,639");
    // The left edge released where it stands: no step, so "u" undoes the resize.
    drag(-xpos, 300, 6 - xpos, 300);
    xdo({"key", "u"});
    EXPECT_EQ(save()->attr("dimensions").str(), "0,0,511,639");
    save_screen("edge-undone", editor_w, editor_h);

    // Two cells painted at level (128, 96) and (160, 96), selected, moved 70 pixels right.
    click(870, 22);
    const int cx = 128 - xpos, cy = 96 - ypos;
    drag(cx + 16, cy + 16, cx + 48, cy + 16);
    click(920, 22);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 1"));
    drag(cx + 2, cy + 2, cx + 62, cy + 30);
    const std::set<std::pair<int, int>> before = saved_cells();
    ASSERT_TRUE(before.count({4, 3}) && before.count({5, 3})) << "painted";
    drag(cx + 16, cy + 16, cx + 86, cy + 20, "selection-dragged");
    EXPECT_TRUE(wait_for_output("MAKE DIFF: 2,0"));
    const std::set<std::pair<int, int>> moved = saved_cells();
    EXPECT_TRUE(moved.count({6, 3}) && moved.count({7, 3}));
    EXPECT_FALSE(moved.count({4, 3}) || moved.count({5, 3}));
    xdo({"key", "u"});
    EXPECT_EQ(saved_cells(), before) << "undo moves them back";
    save_screen("selection-undone", editor_w, editor_h);

    // "o" opens another level without saving this one; leaving it plays the cave.
    const int saves = count_output("GET LEVEL FILENAME"), entries = count_output("CHANGE TOOL: 0");
    xdo({"key", "o"});
    save_screen("open-level", editor_w, editor_h);
    click(30, 66);
    EXPECT_TRUE(wait_for_output("CHANGE TOOL: 0", entries + 1)) << "the cave's editor did not open";
    save_screen("cave-editor", editor_w, editor_h);
    EXPECT_EQ(count_output("GET LEVEL FILENAME"), saves);
    xdo({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    save_screen("cave-play", 800, 600);
    xdo({"mousemove", "400", "300", "key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    click(400, 482);
    EXPECT_TRUE(game_->wait(20000)) << "the game did not end";
}

TEST_F(EditorVariableSession, ATurningPointFollowsTheMouseSnappedWithCtrl) {
    open_editor();
    // The camera from an ant placed and taken away again.
    const std::pair<int, int> placed = place_ant_exactly();
    const int xpos = placed.first - 300, ypos = placed.second - 200;
    xdo({"key", "u"});
    auto at = [](int v) { return std::to_string(v); };
    // A click on the file's ant at (400, 200) shows its turning points.
    click(870, 100);
    ASSERT_TRUE(wait_for_output("CHANGE TOOL: 6"));
    xdo({"mousemove", at(420 - xpos), at(215 - ypos)});
    click(420 - xpos, 215 - ypos);
    save_screen("guide-lines", editor_w, editor_h);

    // Pressed on the line at 320, moved 47 and then 48 pixels with Ctrl: 352, then 384.
    const int y = 400 - ypos;
    xdo({"mousemove", at(322 - xpos), at(y), "mousedown", "1", "keydown", "ctrl"});
    xdo({"mousemove", at(369 - xpos), at(y)});
    save_screen("snapped-47", editor_w, editor_h);
    xdo({"mousemove", at(370 - xpos), at(y)});
    save_screen("snapped-48", editor_w, editor_h);
    xdo({"mouseup", "1", "keyup", "ctrl"});
    EXPECT_EQ(saved_turning_point(), 384);
    xdo({"key", "u"});
    EXPECT_EQ(saved_turning_point(), 320) << "the drag is one step";
    xdo({"key", "r"});
    EXPECT_EQ(saved_turning_point(), 384);
    // Without Ctrl it follows the mouse pixel by pixel.
    xdo({"mousemove", at(386 - xpos), at(y), "mousedown", "1"});
    xdo({"mousemove", at(401 - xpos), at(y)});
    xdo({"mouseup", "1"});
    EXPECT_EQ(saved_turning_point(), 399);
}

}  // namespace
