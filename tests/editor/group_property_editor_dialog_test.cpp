// The group dialog: shown for a selection of several objects, its one button makes them a group
// as one undoable step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/group_property_editor_dialog.hpp"
#include "editor_dialog_test_support.hpp"
#include "editor_test_access.hpp"
#include "editor_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/custom_object.hpp"

namespace {

using editor_dialog_test::click;
using editor_dialog_test::texts;
using input_test_support::button_event;

class GroupPropertyDialog : public editor_screen {
protected:
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // A press on the object as the select tool takes it, Shift adding it to the selection.
    void press_on(editor& e, const entity_ptr& object, bool shift) {
        e.get_level().set_editor_highlight(object);
        input_test_support::devices().mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        const SDL_Event press = button_event(SDL_MOUSEBUTTONDOWN, object->x() - e.xpos(),
                                             object->y() - e.ypos());
        editor_test_access::press(e, press);
        editor_test_access::release(e, button_event(SDL_MOUSEBUTTONUP, press.button.x,
                                                    press.button.y));
        input_test_support::devices().mod = KMOD_NONE;
        e.get_level().set_editor_highlight(nullptr);
    }
};

TEST_F(GroupPropertyDialog, ThreeObjectsSelectedGroupedAndUngroupedByOneUndo) {
    editor& e = open("test.cfg");
    level& lvl = e.get_level();
    editor_dialogs::group_property_editor_dialog& dialog = editor_test_access::group_dialog(e);
    EXPECT_TRUE(dialog.children().empty()) << "nothing selected, nothing offered";

    std::vector<entity_ptr> ants;
    for (int x : {100, 300, 500}) {
        ants.emplace_back(new custom_object("ant_black", x, 100, true));
        e.add_object_to_level(ants.back());
    }
    // The last one was in a group of its own before.
    lvl.set_character_group(ants[2], lvl.add_group());
    const int old_group = ants[2]->group();

    e.change_tool(editor::TOOL_SELECT_OBJECT);
    diagnostics::capture printed;
    press_on(e, ants[0], false);
    EXPECT_NE(editor_test_access::current_dialog(e), &dialog) << "one object is no group";
    press_on(e, ants[1], true);
    press_on(e, ants[2], true);
    EXPECT_EQ(count(printed.take(), "ADD BUTTON\n"), 3) << "once for each selection handed on";
    ASSERT_EQ(lvl.editor_selection().size(), 3u);
    EXPECT_EQ(editor_test_access::current_dialog(e), &dialog);
    EXPECT_EQ(texts(dialog), std::vector<std::string>{"[Group Objects]"});

    const size_t steps = e.undo_size();
    ASSERT_TRUE(click(dialog, "Group Objects"));
    EXPECT_EQ(e.undo_size(), steps + 1);
    EXPECT_NE(ants[0]->group(), -1);
    EXPECT_EQ(ants[1]->group(), ants[0]->group());
    EXPECT_EQ(ants[2]->group(), ants[0]->group());
    EXPECT_NE(ants[0]->group(), old_group);

    start_frame();
    e.draw_frame();
    const std::vector<std::uint32_t> f = finish_frame("group-dialog");
    // The caption light on the button, inside the dialog at the right edge, below the palette.
    int light = 0;
    for (int y = 165; y < 200; ++y) {
        for (int x = 645; x < 795; ++x) {
            const std::uint32_t p = at(f, x, y);
            light += (p & 0xff) > 180 && ((p >> 8) & 0xff) > 180;
        }
    }
    EXPECT_GT(light, 40);

    e.undo_command();
    EXPECT_EQ(ants[0]->group(), -1) << "objects of no group go back to none";
    EXPECT_EQ(ants[1]->group(), -1);
    EXPECT_EQ(ants[2]->group(), old_group);

    // A rubber band over two of them hands them on as well; an empty list empties the dialog.
    const SDL_Event from = button_event(SDL_MOUSEBUTTONDOWN, 50 - e.xpos(), 50 - e.ypos());
    editor_test_access::press(e, from);
    editor_test_access::release(e, button_event(SDL_MOUSEBUTTONUP, 350 - e.xpos(), 150 - e.ypos()));
    EXPECT_EQ(lvl.editor_selection().size(), 2u);
    EXPECT_EQ(count(printed.take(), "ADD BUTTON\n"), 1);
    EXPECT_EQ(editor_test_access::current_dialog(e), &dialog);
    dialog.set_group({});
    EXPECT_TRUE(dialog.children().empty());
    EXPECT_EQ(printed.take(), "");

    // Made for a level with a selection, it offers the button at once.
    const editor_dialogs::group_property_editor_dialog made(e);
    EXPECT_EQ(texts(made), std::vector<std::string>{"[Group Objects]"});
    EXPECT_EQ(count(printed.take(), "ADD BUTTON\n"), 1);
}

}  // namespace
