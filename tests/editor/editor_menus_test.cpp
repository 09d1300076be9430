// The tool palette and the menu bar's menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_mode_dialog.hpp"
#include "editor_test_support.hpp"

namespace {

// Opens levels through the shared fixture, builds the palette and menu dialogs directly on the
// editor, and compares the rows they offer with fixed lists. Rows are chosen by calling their
// action callbacks, so no mouse or key events are needed, and the effect is then read from the
// editor or from a freshly built menu. The name of the last edited level is static state shared by
// all editors, so the case that sets it also resets it.
class EditorMenus : public editor_screen {
protected:
    static std::vector<std::string> descriptions(
        const std::vector<editor_menu_dialog::menu_item>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.description);
        return out;
    }
};

TEST_F(EditorMenus, ThePaletteHasTheSegmentsToolOnlyOnSegmentedLevels) {
    editor& meadow = open("meadow.cfg");
    editor_mode_dialog palette(meadow, 580, 0, 220, 160);
    EXPECT_EQ(palette.tool_borders().size(), 7u);
    // The borders are read again only after init(), which lays the palette out anew for the
    // changed level: 7 tools become 8.
    meadow.get_level().set_segments(320, 0);
    palette.init();
    EXPECT_EQ(palette.tool_borders().size(), 8u);
    // Only the effective tool is framed.
    meadow.change_tool(editor::TOOL_PENCIL);
    palette.init();
    // Index 3 is the pencil's border; an unselected tool keeps its border but with alpha 0, so the
    // count alone would not show which is framed.
    for (size_t i = 0; i < palette.tool_borders().size(); ++i)
        EXPECT_EQ(palette.tool_borders()[i]->color().a(), i == 3 ? 255 : 0) << i;
}

TEST_F(EditorMenus, TheMenusAsTheyOpen) {
    editor& e = open("meadow.cfg");
    editor_menu_dialog menu(e, 580, 40);
    EXPECT_EQ(descriptions(menu.file_menu()),
              (std::vector<std::string>{"New...", "Open...", "Save", "Save As...", "Exit"}));
    EXPECT_EQ(descriptions(menu.edit_menu()),
              (std::vector<std::string>{"Level Properties", "Undo", "Redo", "Edit Object...",
                                        "New Object..."}));
    const std::vector<editor_menu_dialog::menu_item> view = menu.view_menu();
    EXPECT_EQ(descriptions(view),
              (std::vector<std::string>{"Zoom Out", "Zoom In", "Hide Foreground",
                                        "Hide Background", "Show Stats", "Hide Grid"}));
    // The rows are a snapshot: this toggles the grid, yet view[5] still reads "Hide Grid", so the
    // new label needs another view_menu() call.
    view[5].action();
    EXPECT_EQ(menu.view_menu()[5].description, "Show Grid");
    menu.view_menu()[5].action();
    EXPECT_EQ(descriptions(menu.statistics_menu()),
              (std::vector<std::string>{"Details...", "Refresh stats"}));

    // Undo and Redo reach the history.
    e.add_tile_rect(0, 0, 0, 0);
    // Rows 1 and 2 are Undo and Redo in the list checked above; the single step moves to the redo
    // side and back.
    menu.edit_menu()[1].action();
    EXPECT_EQ(e.redo_size(), 1u);
    menu.edit_menu()[2].action();
    EXPECT_EQ(e.undo_size(), 1u);
}

TEST_F(EditorMenus, TheWindowMenuMarksTheLevelBeingEdited) {
    editor& e = open("meadow.cfg");
    ASSERT_TRUE(e.change_level_filename("b.cfg"));
    std::unique_ptr<editor> other(new editor("cave.cfg"));
    ASSERT_TRUE(other->change_level_filename("a.cfg"));
    // Save As makes its new name the last edited level, so a.cfg is current here; going back to
    // b.cfg lets the final check prove that the row switched it.
    editor::set_last_edited_level("b.cfg");
    editor_menu_dialog menu(e, 580, 40);
    const std::vector<editor_menu_dialog::menu_item> items = menu.window_menu();
    EXPECT_EQ(descriptions(items), (std::vector<std::string>{"a.cfg", "b.cfg *"}));
    // The current level's row has to run first, since done() stays true once the other row has set
    // it.
    items[1].action();
    EXPECT_FALSE(e.done()) << "the level being edited is no switch";
    items[0].action();
    EXPECT_TRUE(e.done());
    EXPECT_EQ(editor::last_edited_level(), "a.cfg");
    other.reset();
    editor::set_last_edited_level("");
}

TEST_F(EditorMenus, NewLevelNamesThatAreRefused) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"new.cfg", true}, {"meadow.cfg", false}, {"../new.cfg", false},
        {"/tmp/new.cfg", false}, {"sub/new.cfg", false},
    };
    // An empty problem text means the name is accepted; meadow.cfg is refused because that level
    // exists, and sub/new.cfg although it would stay below the folder.
    for (const auto& c : cases)
        EXPECT_EQ(editor_menu_dialog::new_level_problem(c.name).empty(), c.accepted) << c.name;
}

}  // namespace
