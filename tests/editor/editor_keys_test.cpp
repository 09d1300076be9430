// The editor's keyboard commands: both chains of tests, so that one key can do two things.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_access.hpp"
#include "editor_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "objects/custom_object.hpp"

namespace {

// Tests send keys straight to the editor's key handler through editor_test_access, then read the
// outcome from the editor and its level. Every helper here goes through editor_, so open() must
// come first in a test.
class EditorKeys : public editor_screen {
protected:
    void key(SDLKey k, SDLMod mod = KMOD_NONE) { editor_test_access::key(*editor_, k, mod); }
    // An ant placed in the editor's level at (x, y), stacked at zsub.
    entity_ptr ant(int x, int y, int zsub = 0) {
        const entity_ptr e(new custom_object("ant_black", x, y, true));
        // Set before the object joins the level, so that the stacking order is part of the placed
        // object and not a later change to it.
        e->set_zsub_order(zsub);
        editor_->add_object_to_level(e);
        return e;
    }
    // Replaces the selection and doesn't add to it; an empty list therefore just clears it.
    void select(const std::vector<entity_ptr>& objects) {
        editor_->get_level().editor_clear_selection();
        for (const entity_ptr& e : objects) editor_->get_level().editor_select_object(e);
    }
    // The coordinates are level pixels and the rectangle is a single point, so one entry is read.
    // An empty string means that the layer has no tile there.
    std::string tile_at(int zorder, int x, int y) {
        std::vector<std::string> out;
        editor_->get_level().get_tile_rect(zorder, x, y, x, y, &out);
        return out.at(0);
    }
    // Looks for the very same object by address, since the level's list holds another pointer type
    // than the helper takes.
    bool has_character(const entity_ptr& e) {
        for (const level_entity_ptr& c : editor_->get_level().get_chars())
            if (c.get() == e.get()) return true;
        return false;
    }
};

TEST_F(EditorKeys, UndoRedoAndTheTileRebuild) {
    editor& e = open("test.cfg");
    struct key_case {
        SDLKey key;
        SDLMod mod;
        size_t undo_after, redo_after;  // from one step undone: undo 0, redo 1
    };
    // Each row starts with one step. For example, plain "r" turns undo 0, redo 1 into undo 1, redo
    // 0, while Ctrl+"r" has to leave both counts alone.
    const key_case cases[] = {
        {SDLK_u, KMOD_NONE, 0, 1},   {SDLK_u, KMOD_LCTRL, 0, 1}, {SDLK_u, KMOD_RALT, 0, 1},
        {SDLK_r, KMOD_NONE, 1, 0},   {SDLK_r, KMOD_LSHIFT, 1, 0},
        {SDLK_r, KMOD_RCTRL, 0, 1},  // rebuilds instead
        {SDLK_d, KMOD_NONE, 0, 1},   // duplicates only with Ctrl
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.key)) + " mod " + std::to_string(c.mod));
        while (e.undo_size()) e.undo_command();
        // A new step also empties the redo stack, so what the loop above undid can't add to the
        // redo count checked below.
        e.add_tile_rect(0, 0, 0, 0);
        // For "u" the key itself must do the undoing; for the other keys the step is undone
        // directly, so that only their own effect is measured.
        if (c.key == SDLK_u) {
            key(c.key, c.mod);
        } else {
            e.undo_command();
            key(c.key, c.mod);
        }
        EXPECT_EQ(e.undo_size(), c.undo_after);
        EXPECT_EQ(e.redo_size(), c.redo_after);
    }

    // Ctrl+"r" builds the placed tiles from the tile maps at once.
    level& lvl = e.get_level();
    // Painted on the level directly, not through the editor, so the tile map changes while the
    // built tiles stay as they were.
    lvl.add_tile_rect(0, 320, 0, 351, 31, "grs");
    auto placed = [&lvl]() {
        for (const level_tile& t : lvl.tiles())
            if (t.x == 320 && t.y == 0 && t.zorder == 0) return true;
        return false;
    };
    // Without this check the key could seem to work although the tile had been built already.
    ASSERT_FALSE(placed());
    key(SDLK_r, KMOD_LCTRL);
    EXPECT_TRUE(placed());

    // Ctrl+"d" duplicates the selection: one step adding one object.
    select({ant(320, 100)});
    // Counted after the ant is placed, so the one extra object can only be its copy.
    const size_t objects = lvl.get_chars().size();
    key(SDLK_d, KMOD_LCTRL);
    EXPECT_EQ(lvl.get_chars().size(), objects + 1);
}

TEST_F(EditorKeys, ZoomFacingAndTheDisplaySwitches) {
    editor& e = open("test.cfg");
    // From 1: "z" stays, "x" goes 2, 4, 8 and stays; "z" halves again.
    const struct {
        SDLKey key;
        int zoom;
    } zooms[] = {{SDLK_z, 1}, {SDLK_x, 2}, {SDLK_x, 4}, {SDLK_x, 8},
                 {SDLK_x, 8}, {SDLK_z, 4}, {SDLK_z, 2}, {SDLK_z, 1}};
    // The rows depend on their order: each expected zoom follows from the one the previous key
    // left.
    for (const auto& z : zooms) {
        key(z.key);
        EXPECT_EQ(e.zoom(), z.zoom) << SDL_GetKeyName(z.key);
    }
    // "f" flips the foreground and the facing of new objects; "b" the background alone.
    level& lvl = e.get_level();
    // The switches are compared with their values at the start, so the test doesn't depend on
    // their defaults.
    const bool foreground = lvl.show_foreground(), background = lvl.show_background();
    const bool facing = e.face_right();
    key(SDLK_f);
    EXPECT_EQ(lvl.show_foreground(), !foreground);
    EXPECT_EQ(e.face_right(), !facing);
    EXPECT_EQ(lvl.show_background(), background);
    key(SDLK_b);
    EXPECT_EQ(lvl.show_background(), !background);
    EXPECT_EQ(lvl.show_foreground(), !foreground);
    EXPECT_EQ(e.undo_size(), 0u) << "display switches are no steps";
}

TEST_F(EditorKeys, AltSWritesTheScreenshotThenSaves) {
    editor& e = open("test.cfg");
    // The preference outlives this test, so its value is kept and put back at the end. The checks
    // in between are EXPECTs, which don't return early and so can't skip that.
    const std::string server = preferences::stats_server();
    preferences::set_stats_server("");
    const std::string shot = std::string(preferences::user_data_path()) + "screenshot.png";
    const struct {
        SDLMod mod;
        bool screenshot;
    } cases[] = {{KMOD_NONE, false}, {KMOD_LCTRL, false}, {KMOD_LALT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mod);
        // A picture left by an earlier run or case would count as written by this key. Removing a
        // file that isn't there is no error.
        std::filesystem::remove(shot);
        // Gives the level a change to save; otherwise the check that nothing is unsaved would hold
        // without the key.
        e.add_tile_rect(0, 0, 0, 0);
        diagnostics::capture out;
        key(SDLK_s, c.mod);
        EXPECT_EQ(std::filesystem::exists(shot), c.screenshot);
        EXPECT_FALSE(e.unsaved()) << "every \"s\" saves";
        const std::string said = out.take();
        EXPECT_NE(said.find("GET LEVEL FILENAME: test.cfg"), std::string::npos) << said;
        if (c.screenshot) {
            // If the screenshot message is missing, find() gives npos, the largest value, and the
            // comparison fails as it should.
            EXPECT_LT(said.find("SAVED SCREENSHOT"), said.find("GET LEVEL"));
        }
    }
    preferences::set_stats_server(server);
}

TEST_F(EditorKeys, NudgesAndStackingOrder) {
    editor& e = open("test.cfg");
    const entity_ptr a = ant(320, 100), b = ant(400, 140);
    const struct {
        SDLKey key;
        int dx, dy;
    } nudges[] = {{SDLK_KP8, 0, -2}, {SDLK_KP5, 0, 2}, {SDLK_KP4, -2, 0}, {SDLK_KP6, 2, 0}};
    for (const auto& n : nudges) {
        SCOPED_TRACE(SDL_GetKeyName(n.key));
        select({a, b});
        const size_t steps = e.undo_size();
        key(n.key);
        EXPECT_EQ(a->x(), 320 + n.dx);
        EXPECT_EQ(a->y(), 100 + n.dy);
        EXPECT_EQ(b->x(), 400 + n.dx);
        EXPECT_EQ(b->y(), 140 + n.dy);
        // Stops the test on a wrong count, because the two undos below would then take back
        // something else. The step of b is the later one, so it's undone first.
        ASSERT_EQ(e.undo_size(), steps + 2) << "one step per object";
        e.undo_command();
        EXPECT_EQ(b->x(), 400);
        EXPECT_EQ(b->y(), 140);
        EXPECT_EQ(a->x(), 320 + n.dx) << "the other object's step is its own";
        e.undo_command();
        EXPECT_EQ(a->x(), 320);
        EXPECT_EQ(a->y(), 100);
    }
    select({});
    const size_t steps = e.undo_size();
    key(SDLK_KP8);
    EXPECT_EQ(e.undo_size(), steps);

    // "=" lifts the lowest of 3, 5, 9 to 10; "-" drops the highest to 2; one object: neither.
    const entity_ptr c = ant(500, 100, 5), low = ant(560, 100, 3), high = ant(620, 100, 9);
    // Selected out of stacking order, so the lowest and highest have to be found by value and not
    // by position.
    select({c, high, low});
    key(SDLK_EQUALS);
    EXPECT_EQ(low->zsub_order(), 10);
    // Needed before "-": with low still at 10, it would be the highest of 5, 9 and 10 and would be
    // the one to move, to 4.
    e.undo_command();
    EXPECT_EQ(low->zsub_order(), 3);
    key(SDLK_MINUS);
    EXPECT_EQ(high->zsub_order(), 2);
    EXPECT_EQ(c->zsub_order(), 5);
    e.undo_command();
    select({high});
    const size_t before = e.undo_size();
    key(SDLK_EQUALS);
    key(SDLK_MINUS);
    EXPECT_EQ(e.undo_size(), before);
    EXPECT_EQ(high->zsub_order(), 9);
}

TEST_F(EditorKeys, DeleteRemovesObjectsAndTilesAsTwoSteps) {
    editor& e = open("test.cfg");
    level& lvl = e.get_level();
    const entity_ptr a = ant(320, 100), b = ant(400, 100);
    // Layer 0 has "wod" at (256, 352) .. (351, 383); a hidden layer keeps its tile.
    lvl.add_tile_rect(7, 256, 352, 287, 383, "grs");
    lvl.hide_tile_layer(7, true);
    // Selections count cells of 32 pixels: (8, 11) starts at pixel (256, 352) and (9, 11) at (288,
    // 352).
    e.set_selection({point(8, 11), point(9, 11)});
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    select({a, b});
    const size_t steps = e.undo_size();
    key(SDLK_DELETE);
    ASSERT_EQ(e.undo_size(), steps + 2);
    EXPECT_FALSE(has_character(a));
    EXPECT_FALSE(has_character(b));
    EXPECT_TRUE(lvl.editor_selection().empty());
    EXPECT_EQ(tile_at(0, 256, 352), "");
    EXPECT_EQ(tile_at(0, 288, 352), "");
    EXPECT_EQ(tile_at(0, 320, 352), "wod") << "only the selected cells";
    EXPECT_EQ(tile_at(7, 256, 352), "grs") << "hidden layers stay";
    EXPECT_EQ(e.selection().size(), 2u) << "the tile selection stays";

    e.undo_command();
    EXPECT_EQ(tile_at(0, 256, 352), "wod");
    EXPECT_EQ(tile_at(0, 288, 352), "wod");
    EXPECT_FALSE(has_character(a)) << "the first undo gives the tiles back";
    e.undo_command();
    EXPECT_TRUE(has_character(a));
    EXPECT_TRUE(has_character(b));
    EXPECT_EQ(lvl.editor_selection().size(), 2u) << "and the objects are selected again";

    // With a tile tool Backspace deletes only the tiles.
    e.change_tool(editor::TOOL_DRAW_RECT);
    // The two cells chosen above are still selected and their tiles are back, so Backspace has
    // both an object and tiles to act on.
    select({a});
    key(SDLK_BACKSPACE);
    EXPECT_TRUE(has_character(a));
    EXPECT_EQ(tile_at(0, 256, 352), "");
}

TEST_F(EditorKeys, CentringOnAStuckObject) {
    editor& e = open("test.cfg");
    // A position that centring on either ant wouldn't give, so an unwanted move shows.
    e.set_camera(100, 50);
    ant(320, 100);
    key(SDLK_c);
    EXPECT_EQ(e.xpos(), 100) << "no object stands in solid ground";
    EXPECT_EQ(e.ypos(), 50);
    // An ant in the ground at the bottom.
    ant(300, 500);
    key(SDLK_c);
    // The camera is the view's top left corner, so the ant ends up 400 pixels right of it and 300
    // below. The first ant, at (320, 100), is still in the level and must be passed over.
    EXPECT_EQ(e.xpos(), 300 - 400);
    EXPECT_EQ(e.ypos(), 500 - 300);
}

TEST_F(EditorKeys, OpenAsksForTheLevelAndAChooserLeftChangesNothing) {
    editor& e = open("test.cfg");
    editor::set_last_edited_level("test.cfg");
    // Queued before the key because the chooser reads events in a loop of its own, inside the call
    // to key(), and the Escape is what ends it.
    input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    key(SDLK_o);
    EXPECT_FALSE(e.done());
    EXPECT_EQ(editor::last_edited_level(), "test.cfg");
    // The name is static and shared by all editors, so it's cleared for the tests that follow.
    editor::set_last_edited_level("");
}

}  // namespace
