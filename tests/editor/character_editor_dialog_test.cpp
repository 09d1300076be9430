// The object palette: the types of one category with the one to place framed, the popup of
// categories pictured by their first types, and the facing of placed objects.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_test_support.hpp"
#include "gui/border_widget.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"

namespace {

using input_test_support::button_event;

class CharacterDialog : public editor_screen {
protected:
    void SetUp() override {
        editor_screen::SetUp();
        open("meadow.cfg");
        saved_ = editor::all_enemy_types();
    }
    void TearDown() override {
        editor::all_enemy_types() = saved_;
        editor_screen::TearDown();
    }
    // Types in categories A, B and A, and the palette the tool opens.
    editor_dialogs::character_editor_dialog& palette() {
        std::vector<editor::enemy_type>& types = editor::all_enemy_types();
        types.clear();
        types.emplace_back("ant_black", "A", false);
        types.emplace_back("velmorin_playable", "B", true);
        types.emplace_back("ant_black", "A", false);
        editor_test_access::enter_loop(*editor_);
        editor_->change_tool(editor::TOOL_ADD_OBJECT);
        return *editor_test_access::characters(*editor_);
    }
    static std::vector<int> frame_alphas(const editor_dialogs::character_editor_dialog& d) {
        std::vector<int> out;
        const gui::grid& g = dynamic_cast<const gui::grid&>(*d.children().at(1));
        for (const gui::widget_ptr& c : g.visible_cells())
            out.push_back(dynamic_cast<const gui::border_widget&>(*c).color().a());
        return out;
    }
    static std::string facing(const editor_dialogs::character_editor_dialog& d) {
        const gui::button& b = dynamic_cast<const gui::button&>(*d.children().at(2));
        return dynamic_cast<const gui::label&>(*b.label()).text();
    }

    std::vector<editor::enemy_type> saved_;
};

TEST_F(CharacterDialog, CategoriesAreListedOnceAndChoosingOneSelectsItsFirstType) {
    editor_dialogs::character_editor_dialog& d = palette();
    editor& e = *editor_;
    EXPECT_EQ(d.category(), "A");
    EXPECT_EQ(frame_alphas(d), (std::vector<int>{255, 0}));
    start_frame();
    e.draw_frame();
    finish_frame("category-a");

    // Opened at the bottom right corner it ends at the screen's edges, 20 pixels to the left.
    input_test_support::devices().x = 799;
    input_test_support::devices().y = 599;
    d.show_category_menu();
    ASSERT_TRUE(d.context_menu());
    const gui::grid& popup = dynamic_cast<const gui::grid&>(*d.context_menu());
    EXPECT_EQ(d.x() + popup.x() + popup.width(), 800 - 20);
    EXPECT_EQ(d.y() + popup.y() + popup.height(), 600);
    ASSERT_EQ(popup.nrows(), 2);
    EXPECT_EQ(dynamic_cast<const gui::label&>(*popup.visible_cells()[1]).text(), "A");
    EXPECT_EQ(dynamic_cast<const gui::label&>(*popup.visible_cells()[3]).text(), "B");
    start_frame();
    e.draw_frame();
    finish_frame("popup");

    const int x = d.x() + popup.x() + popup.width() / 2;
    const int y = d.y() + popup.y() + popup.row_height() * 3 / 2;
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, x, y), false);
    EXPECT_EQ(e.cur_object(), 1);
    EXPECT_EQ(d.category(), "B");
    EXPECT_FALSE(d.context_menu());
    EXPECT_EQ(frame_alphas(d), std::vector<int>{255});

    // Choosing the tool again opens the palette on the category of the type it places.
    e.set_object(2);
    e.change_tool(editor::TOOL_SELECT_OBJECT);
    e.change_tool(editor::TOOL_ADD_OBJECT);
    EXPECT_EQ(d.category(), "A");
    EXPECT_EQ(frame_alphas(d), (std::vector<int>{0, 255}));
}

TEST_F(CharacterDialog, TheFacingButtonFlipsThePlacedFacing) {
    editor_dialogs::character_editor_dialog& d = palette();
    editor& e = *editor_;
    EXPECT_EQ(facing(d), "right");
    e.toggle_facing();
    EXPECT_EQ(facing(d), "left");
    EXPECT_FALSE(e.face_right());
    start_frame();
    e.draw_frame();
    finish_frame("left");
    e.toggle_facing();
}

}  // namespace
