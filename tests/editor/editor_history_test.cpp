// The undo history: steps, command groups, and the record of whether the level differs from its
// file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor_test_support.hpp"
#include "objects/custom_object.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"

namespace {

// A player object: the shipped types make none yet.
class hero : public test_entity {
public:
    hero(int x, int y) : test_entity(nullptr, x, y) { player.reset(new player_info(*this)); }
};

class EditorHistory : public editor_screen {
public:
    // A step that appends "+name" when done and "-name" when undone.
    void step(const std::string& name) {
        editor_->execute_command([this, name]() { log_ += "+" + name; },
                                 [this, name]() { log_ += "-" + name; });
    }
    std::string log_;
};

TEST_F(EditorHistory, StepsAndGroupsAsTheDesignerSeesThem) {
    editor& e = open("test.cfg");
    struct group_case {
        const char* name;
        std::function<void(EditorHistory&, editor&)> actions;
        size_t undo_size;
        const char* after_undo;  // the log after one undo following the actions
        const char* after_redo;  // ... and one redo after that
    };
    const std::vector<group_case> cases = {
        {"an empty group", [](EditorHistory&, editor& ed) {
             ed.begin_command_group();
             ed.end_command_group();
         }, 0, "", ""},
        {"two steps in a group", [](EditorHistory& t, editor& ed) {
             ed.begin_command_group();
             t.step("a");
             t.step("b");
             ed.end_command_group();
         }, 1, "+a+b-b-a", "+a+b-b-a+a+b"},
        {"nested groups", [](EditorHistory& t, editor& ed) {
             ed.begin_command_group();
             t.step("1");
             ed.begin_command_group();
             t.step("2");
             t.step("3");
             ed.end_command_group();
             t.step("4");
             ed.end_command_group();
         }, 1, "+1+2+3+4-4-3-2-1", "+1+2+3+4-4-3-2-1+1+2+3+4"},
        {"two steps apart", [](EditorHistory& t, editor&) {
             t.step("a");
             t.step("b");
         }, 2, "+a+b-b", "+a+b-b+b"},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.name);
        while (e.undo_size()) e.undo_command();
        log_.clear();
        const size_t before = 0;
        c.actions(*this, e);
        EXPECT_EQ(e.undo_size(), before + c.undo_size);
        e.undo_command();
        EXPECT_EQ(log_, c.after_undo);
        e.redo_command();
        EXPECT_EQ(log_, c.after_redo);
    }
    // Every group gave its freeze of the tile rebuild back: a rebuild runs at once.
    level& lvl = e.get_level();
    lvl.add_tile_rect(0, 0, 0, 31, 31, "grs");
    lvl.rebuild_tiles();
    bool painted = false;
    for (const level_tile& t : lvl.tiles()) painted |= t.x == 0 && t.y == 0 && t.zorder == 0;
    EXPECT_TRUE(painted);
}

TEST_F(EditorHistory, EmptyStacksNewStepsAndTheChangeCount) {
    editor& e = open("test.cfg");
    e.undo_command();
    e.redo_command();
    EXPECT_EQ(e.level_changed(), 0);
    EXPECT_FALSE(e.unsaved());

    step("a");
    e.undo_command();
    EXPECT_EQ(e.redo_size(), 1u);
    step("b");
    EXPECT_EQ(e.redo_size(), 0u) << "a new step after an undo leaves nothing to redo";
    EXPECT_EQ(log_, "+a-a+b");

    // A script-like group of three changes counts three, and undoing it counts one back: the
    // level still differs from its file.
    ASSERT_TRUE(e.save_level());
    e.begin_command_group();
    step("1");
    step("2");
    step("3");
    e.end_command_group();
    EXPECT_EQ(e.level_changed(), 3);
    e.undo_command();
    EXPECT_EQ(e.level_changed(), 2);
    EXPECT_TRUE(e.unsaved());
}

TEST_F(EditorHistory, AChangeAfterSaveAndUndoIsStillUnsaved) {
    editor& e = open("test.cfg");
    step("a");
    ASSERT_TRUE(e.save_level());
    EXPECT_FALSE(e.unsaved());
    e.undo_command();
    step("b");
    // The count is back at 0, yet the level differs from what was saved.
    EXPECT_EQ(e.level_changed(), 0);
    EXPECT_TRUE(e.unsaved());
    EXPECT_TRUE(e.save_level());
    e.undo_command();
    e.redo_command();
    EXPECT_TRUE(e.unsaved()) << "an undo or redo after a save counts";
}

TEST_F(EditorHistory, DuplicatingAndGroupingObjects) {
    editor& e = open("test.cfg");
    level& lvl = e.get_level();
    // Duplicating nothing is still a step and a change.
    e.duplicate_selected_objects();
    EXPECT_EQ(e.undo_size(), 1u);
    EXPECT_EQ(e.level_changed(), 1);

    const entity_ptr a(new custom_object("ant_black", 100, 100, true));
    const entity_ptr b(new custom_object("ant_black", 300, 100, true));
    e.add_object_to_level(a);
    e.add_object_to_level(b);
    lvl.set_character_group(b, lvl.add_group());
    const int b_group = b->group();
    lvl.editor_select_object(a);
    lvl.editor_select_object(b);
    e.group_selected_objects();
    EXPECT_EQ(a->group(), b->group());
    EXPECT_NE(a->group(), -1);
    e.undo_command();
    EXPECT_EQ(a->group(), -1) << "an object of no group goes back to none";
    EXPECT_EQ(b->group(), b_group);

    const size_t count = lvl.get_chars().size();
    e.duplicate_selected_objects();
    EXPECT_EQ(lvl.get_chars().size(), count + 2);
    e.undo_command();
    EXPECT_EQ(lvl.get_chars().size(), count);
}

// Placed over the player, a player object takes its place, or with Shift joins it as a further
// player; undone, it is gone from the characters and the players, and the first is the player.
TEST_F(EditorHistory, UndoingAPlayerPlacedOverThePlayerTakesItOutAgain) {
    for (const bool additional : {false, true}) {
        SCOPED_TRACE(additional ? "a further player" : "the player replaced");
        editor& e = open("test.cfg");
        level& lvl = e.get_level();
        const entity_ptr first(new hero(100, 100));
        e.place_object(first, false);
        ASSERT_EQ(lvl.player(), first);
        const entity_ptr second(new hero(300, 100));
        e.place_object(second, additional);
        using players = std::vector<level_entity_ptr>;
        const level_entity_ptr one(first), two(second);
        const players placed = additional ? players{one, two} : players{two};
        EXPECT_EQ(lvl.players(), placed);
        EXPECT_EQ(lvl.player(), additional ? first : second);

        e.undo_command();
        EXPECT_EQ(lvl.player(), first);
        EXPECT_EQ(lvl.players(), players{one});
        const auto& chars = lvl.get_chars();
        EXPECT_EQ(std::count(chars.begin(), chars.end(), two), 0);
        EXPECT_EQ(std::count(chars.begin(), chars.end(), one), 1);

        e.redo_command();
        EXPECT_EQ(lvl.players(), placed);
        EXPECT_EQ(second->get_player_info()->player_slot(), additional ? 1 : 0);
    }
}

}  // namespace
