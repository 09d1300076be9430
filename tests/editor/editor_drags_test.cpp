// The mouse drags that move things, driven as the edit loop drives them: a press, frames with the
// button held, a release; each drag one undo step.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_access.hpp"
#include "editor_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/custom_object.hpp"
#include "tiles/tile_map.hpp"

namespace {

using access = editor_test_access;

class EditorDrags : public editor_screen {
protected:
    void SetUp() override {
        editor_screen::SetUp();
        // The tile rules of every tile id, as the first editor of a run reads them.
        tile_map::load_all();
        // No tiles, and edges far from the points the cases press at.
        write_level("drag.cfg", "[level]\nid=\"drag.cfg\"\ndimensions=\"-640,-640,1599,1199\"\n"
                                "[/level]\n");
    }
    entity_ptr ant(int x, int y) {
        const entity_ptr e(new custom_object("ant_black", x, y, true));
        editor_->add_object_to_level(e);
        return e;
    }
    static void hold(SDLMod mod) { input_test_support::devices().mod = mod; }
    std::string tile_at(int zorder, int cx, int cy) {
        std::vector<std::string> out;
        editor_->get_level().get_tile_rect(zorder, cx * 32, cy * 32, cx * 32, cy * 32, &out);
        return out.at(0);
    }
    void set_tile(int zorder, int cx, int cy, const std::string& id) {
        editor_->get_level().add_tile_rect(zorder, cx * 32, cy * 32, cx * 32 + 31, cy * 32 + 31,
                                           id);
    }
};

TEST_F(EditorDrags, AnObjectFollowsTheMouseSnappedAsOneStep) {
    editor& e = open("drag.cfg");
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    const entity_ptr a = ant(20, 100);
    // Hovered, then pressed: the ant is the highlight the drag moves.
    access::frame(e, 30, 110);
    ASSERT_EQ(e.get_level().editor_highlight().get(), a.get());
    access::press(e, 30, 110);
    const size_t steps = e.undo_size();
    const struct {
        int mousex, mousey;
        SDLMod mod;
        int x, y;  // where the ant stands after the frame
    } frames[] = {
        {33, 112, KMOD_NONE, 20, 100},   // still within 4 pixels of the press
        {34, 114, KMOD_NONE, 20, 100},
        {50, 110, KMOD_NONE, 32, 96},    // 40 truncated to 32, 100 to 96
        {0, 110, KMOD_NONE, 0, 96},      // -10 truncated toward zero
        {57, 117, KMOD_LCTRL, 47, 107},  // exact with Ctrl
        {58, 119, KMOD_RCTRL, 48, 109},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(std::to_string(f.mousex) + "," + std::to_string(f.mousey));
        hold(f.mod);
        access::frame(e, f.mousex, f.mousey, SDL_BUTTON(SDL_BUTTON_LEFT));
        EXPECT_EQ(a->x(), f.x);
        EXPECT_EQ(a->y(), f.y);
        EXPECT_LE(e.undo_size(), steps + 1) << "one step for the whole press";
    }
    hold(KMOD_NONE);
    access::release(e, 58, 119);
    EXPECT_EQ(e.undo_size(), steps + 1);
    e.undo_command();
    EXPECT_EQ(a->x(), 20);
    EXPECT_EQ(a->y(), 100);
    EXPECT_EQ(e.redo_size(), 1u);
    e.redo_command();
    EXPECT_EQ(a->x(), 48);
    EXPECT_EQ(a->y(), 109);

    // A step recorded in between ends the merging: the next frame records its own.
    access::frame(e, 60, 120);
    access::press(e, 60, 120);
    access::frame(e, 100, 120, SDL_BUTTON(SDL_BUTTON_LEFT));
    const size_t dragged = e.undo_size();
    e.execute_command([]() {}, []() {});
    access::frame(e, 140, 120, SDL_BUTTON(SDL_BUTTON_LEFT));
    EXPECT_EQ(e.undo_size(), dragged + 2);
}

TEST_F(EditorDrags, SelectedObjectsKeepTheirDistance) {
    editor& e = open("drag.cfg");
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    const entity_ptr a = ant(20, 100), b = ant(70, 100);
    e.get_level().editor_select_object(a);
    e.get_level().editor_select_object(b);
    access::frame(e, 30, 110);
    access::press(e, 30, 110);
    access::frame(e, 50, 110, SDL_BUTTON(SDL_BUTTON_LEFT));
    access::frame(e, 90, 150, SDL_BUTTON(SDL_BUTTON_LEFT));
    access::release(e, 90, 150);
    EXPECT_EQ(a->x(), 64);
    EXPECT_EQ(a->y(), 128);
    EXPECT_EQ(b->x() - a->x(), 50) << "only the pressed object is snapped";
    EXPECT_EQ(b->y(), a->y());
    e.undo_command();
    EXPECT_EQ(a->x(), 20);
    EXPECT_EQ(b->x(), 70);
}

TEST_F(EditorDrags, APositionVariableFollowsTheMouse) {
    editor& e = open("drag.cfg");
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    e.set_camera(-100, 0);
    const entity_ptr a = ant(300, 300);
    a->set_value("walk_left_until", variant(0));
    a->set_value("walk_right_until", variant(600));
    // A click on the ant shows it in the property dialog.
    access::frame(e, 410, 310);
    access::press(e, 410, 310);
    access::release(e, 410, 310);
    ASSERT_EQ(access::property_dialog(e).get_entity().get(), a.get());

    // The press on the line of walk_left_until (level x 0, screen x 100) takes the variable.
    access::frame(e, 104, 50);
    access::press(e, 104, 50);
    const size_t steps = e.undo_size();
    const struct {
        int mousex;
        SDLMod mod;
        int value;
    } frames[] = {
        {147, KMOD_NONE, 43},  // follows the mouse from the press point (x 4)
        {151, KMOD_LCTRL, 32}, // 47 to the nearest multiple of 32
        {152, KMOD_LCTRL, 64}, // 48, halves upward
        {134, KMOD_NONE, 30},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.mousex);
        hold(f.mod);
        access::frame(e, f.mousex, 50, SDL_BUTTON(SDL_BUTTON_LEFT));
        EXPECT_EQ(a->query_value("walk_left_until").as_int(), f.value);
        EXPECT_EQ(a->x(), 300) << "the object itself stays";
        EXPECT_EQ(e.undo_size(), steps) << "nothing is recorded before the release";
    }
    hold(KMOD_NONE);
    access::release(e, 134, 50);
    ASSERT_EQ(e.undo_size(), steps + 1);
    e.undo_command();
    EXPECT_EQ(a->query_value("walk_left_until").as_int(), 0);
    e.redo_command();
    EXPECT_EQ(a->query_value("walk_left_until").as_int(), 30);
    EXPECT_EQ(a->query_value("walk_right_until").as_int(), 600);
    // After the release the frames move nothing.
    access::frame(e, 300, 50, SDL_BUTTON(SDL_BUTTON_LEFT));
    EXPECT_EQ(a->query_value("walk_left_until").as_int(), 30);
}

TEST_F(EditorDrags, TheTileSelectionMovesByWholeCells) {
    editor& e = open("drag.cfg");
    level& lvl = e.get_level();
    const struct {
        const char* name;
        int release_dx;
        std::vector<const char*> row;  // layer 0, cells 1 to 6 of row 2 after the release
        std::vector<int> selection;    // the selected cells' columns after it
    } cases[] = {
        {"70 pixels right: two cells", 70, {"", "", "", "grs", "wod", ""}, {4, 5}},
        {"one cell onto itself", 40, {"", "", "grs", "wod", "", ""}, {3, 4}},
        {"20 pixels left: none", -20, {"", "grs", "wod", "wod", "", ""}, {2, 3}},
        {"no move", 0, {"", "grs", "wod", "wod", "", ""}, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // grs, wod selected; wod beside them on layer 0; a visible and a hidden layer at cell 4.
        for (int cx = 1; cx <= 6; ++cx) set_tile(0, cx, 2, "");
        set_tile(0, 2, 2, "grs");
        set_tile(0, 3, 2, "wod");
        set_tile(0, 4, 2, "wod");
        set_tile(5, 4, 2, "grs");
        lvl.hide_tile_layer(7, false);
        set_tile(7, 4, 2, "wod");
        lvl.hide_tile_layer(7, true);
        // The level knows its layers from the placed tiles, as after the editor's next frame.
        lvl.rebuild_tiles();
        e.set_selection({point(2, 2), point(3, 2)});
        e.change_tool(editor::TOOL_DRAW_RECT);
        const size_t steps = e.undo_size();
        access::press(e, 74, 74);
        ASSERT_TRUE(access::dragging(e));
        diagnostics::capture out;
        access::release(e, 74 + c.release_dx, 80);
        EXPECT_NE(out.take().find("MAKE DIFF: " + std::to_string(c.release_dx / 32) + ",0"),
                  std::string::npos);
        ASSERT_EQ(e.undo_size(), steps + 1);
        for (int cx = 1; cx <= 6; ++cx) EXPECT_EQ(tile_at(0, cx, 2), c.row[size_t(cx - 1)]) << cx;
        const bool moved_onto_4 = c.release_dx >= 32;
        EXPECT_EQ(tile_at(5, 4, 2), moved_onto_4 ? "" : "grs") << "visible layers make way";
        EXPECT_EQ(tile_at(7, 4, 2), "wod") << "hidden layers stay";
        ASSERT_EQ(e.selection().size(), 2u);
        EXPECT_EQ(e.selection()[0].x, c.selection[0]);
        EXPECT_EQ(e.selection()[1].x, c.selection[1]);

        e.undo_command();
        EXPECT_EQ(tile_at(0, 2, 2), "grs");
        EXPECT_EQ(tile_at(0, 3, 2), "wod");
        EXPECT_EQ(tile_at(0, 4, 2), "wod");
        EXPECT_EQ(tile_at(0, 5, 2), "");
        EXPECT_EQ(tile_at(5, 4, 2), "grs");
        EXPECT_EQ(e.selection()[0].x, 2);
    }
}

TEST_F(EditorDrags, TheBoundaryEdgesResizeToWholeSegments) {
    editor& e = open("drag.cfg");
    level& lvl = e.get_level();
    e.set_camera(-100, -100);
    // Screen = level + 100.
    const struct {
        const char* name;
        rect before;
        int segment_width;
        int pressx, pressy, releasex, releasey;
        rect after;
    } cases[] = {
        {"right edge to 200 in segments of 128", rect(0, 0, 128, 600), 128, 228, 400, 300, 400,
         rect(0, 0, 256, 600)},
        {"right edge released where it is", rect(0, 0, 256, 600), 128, 356, 400, 360, 400,
         rect(0, 0, 256, 600)},
        {"left edge past the right one", rect(0, 0, 128, 600), 0, 100, 400, 400, 400,
         rect(128, 0, 160, 600)},
        {"left edge in segments: grows leftward", rect(64, 0, 128, 600), 100, 164, 400, 50, 400,
         rect(-108, 0, 300, 600)},
        {"a corner moves two edges", rect(0, 0, 128, 600), 0, 102, 98, 40, 20,
         rect(-64, -96, 192, 696)},
        {"bottom edge", rect(0, 0, 128, 600), 0, 160, 700, 160, 770, rect(0, 0, 128, 640)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lvl.set_boundaries(c.before);
        lvl.set_segments(c.segment_width, 0);
        const size_t steps = e.undo_size();
        access::press(e, c.pressx, c.pressy);
        access::frame(e, c.releasex, c.releasey, SDL_BUTTON(SDL_BUTTON_LEFT));
        EXPECT_EQ(access::boundaries_for(e, c.releasex - 100, c.releasey - 100), c.after)
            << "the preview";
        EXPECT_EQ(lvl.boundaries(), c.before) << "nothing changes while the button is held";
        access::release(e, c.releasex, c.releasey);
        EXPECT_EQ(lvl.boundaries(), c.after);
        EXPECT_EQ(e.undo_size(), steps + (c.after == c.before ? 0 : 1));
        if (c.after != c.before) {
            e.undo_command();
            EXPECT_EQ(lvl.boundaries(), c.before);
        }
        EXPECT_EQ(access::boundaries_for(e, 0, 0), lvl.boundaries()) << "the edges let go";
    }
    lvl.set_segments(0, 0);
}

TEST_F(EditorDrags, HugeSegmentsFromALevelFileCostNothing) {
    editor& e = open("drag.cfg");
    level& lvl = e.get_level();
    e.set_camera(-100, -100);
    const int huge = 1 << 30;
    lvl.set_segments(huge, huge);
    lvl.set_boundaries(rect(0, 0, 128, 600));
    access::press(e, 228, 700);  // the bottom right corner
    EXPECT_EQ(access::boundaries_for(e, 200, 650), rect(0, 0, huge, huge));
    // Past what a rectangle holds, an edge stays where it was.
    lvl.set_boundaries(rect(huge, 0, 128, 600));
    EXPECT_EQ(access::boundaries_for(e, huge + 200, 650), rect(huge, 0, 128, huge));
    access::release(e, 228, 700);
    lvl.set_segments(0, 0);
}

}  // namespace

namespace {

class EditorDragPreviews : public editor_screen {
protected:
    std::vector<std::uint32_t> frame(editor& e, const std::string& label) {
        start_frame();
        e.draw_frame();
        return finish_frame(label);
    }
    static bool is(std::uint32_t p, std::uint32_t rgb) { return (p & 0xffffff) == rgb; }
    static const std::uint32_t yellow = 0x00ffff, red = 0x0000ff, white = 0xffffff;
};

TEST_F(EditorDragPreviews, TheGrabbedEdgeTheMovedSelectionAndTheGuideLines) {
    editor& e = open("test.cfg");
    level& lvl = e.get_level();
    // The right edge (level x 800) at screen x 400, in segments of 128: dragged to level 860 it is
    // drawn at 896, screen 496, yellow; nothing changes before the release.
    e.set_camera(400, -60);
    lvl.set_segments(128, 0);
    access::press(e, 400, 300);
    access::frame(e, 460, 300, SDL_BUTTON(SDL_BUTTON_LEFT));
    std::vector<std::uint32_t> f = frame(e, "right-edge-dragged");
    // A line at x lands in the column left of it or on it.
    auto column_is = [&f](int x, int y, std::uint32_t rgb) {
        return is(at(f, x, y), rgb) || is(at(f, x - 1, y), rgb);
    };
    int yellow_rows = 0, old_edge_rows = 0;
    // Below where the debug messages of earlier cases may stand.
    for (int y = 260; y < 500; ++y) {
        yellow_rows += column_is(496, y, yellow);
        old_edge_rows += column_is(400, y, yellow) || column_is(400, y, white);
    }
    EXPECT_GT(yellow_rows, 200);
    EXPECT_EQ(old_edge_rows, 0) << "the edge is drawn where the release puts it";
    access::release(e, 460, 300);
    EXPECT_EQ(lvl.boundaries().w(), 896);
    lvl.set_segments(0, 0);

    // The selection dragged 70 pixels right is outlined a second time two cells on.
    e.set_camera(0, 0);
    e.set_selection({point(6, 9), point(6, 10), point(7, 9), point(7, 10)});
    access::press(e, 200, 300);
    access::frame(e, 270, 300, SDL_BUTTON(SDL_BUTTON_LEFT));
    diagnostics::capture out;
    f = frame(e, "selection-dragged");
    EXPECT_NE(out.take().find("DRAW DIFF: 2,0"), std::string::npos);
    int at_place = 0, where_it_goes = 0;
    for (int x = 192; x < 256; ++x) at_place += is(at(f, x, 288), white);
    for (int x = 256; x < 320; ++x) where_it_goes += is(at(f, x, 288), white);
    EXPECT_GE(at_place, 24);
    EXPECT_GE(where_it_goes, 24);
    access::release(e, 270, 300);
    EXPECT_EQ(e.selection().front().x, 8);

    // The shown object's position variables: the one under the mouse yellow, the other red.
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    const entity_ptr a(new custom_object("ant_black", 300, 300, true));
    e.add_object_to_level(a);
    a->set_value("walk_left_until", variant(200));
    a->set_value("walk_right_until", variant(400));
    access::property_dialog(e).set_entity(a);
    access::frame(e, 402, 100);
    f = frame(e, "guide-lines");
    EXPECT_TRUE(column_is(400, 400, yellow));
    EXPECT_TRUE(column_is(200, 400, red));
}

}  // namespace
