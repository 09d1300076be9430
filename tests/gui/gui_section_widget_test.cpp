/*
 * Builds section widgets with different size arguments, checks the sizes they settle on, then
 * compares two drawn sections with a software model of the skin.
 */
#include "gui/gui_section_widget.hpp"

#include <gtest/gtest.h>

#include "gui_test_support.hpp"

class GuiSectionWidget : public gui_test {};

TEST_F(GuiSectionWidget, SizesFromTheSectionUnlessGivenAWidth) {
    gui::gui_section_widget natural("checkbox_ticked", -1, 50);
    // A width of -1 takes both sizes from the 9 x 9 section; with the factor 2 further down that
    // gives 18 x 18.
    EXPECT_EQ(natural.width(), 9);
    EXPECT_EQ(natural.height(), 9) << "the 50 is ignored";
    gui::gui_section_widget zero("checkbox_ticked", 0, 7);
    EXPECT_EQ(zero.width(), 0);
    EXPECT_EQ(zero.height(), 7);
    gui::gui_section_widget twice("checkbox_ticked", -1, -1, 2);
    EXPECT_EQ(twice.width(), 18);
    EXPECT_EQ(twice.height(), 18);
    twice.set_loc(4, 4);
    twice.draw();
    twice.set_gui_section("slider_button");
    EXPECT_EQ(twice.width(), 18) << "a new section keeps the size";
    twice.set_loc(30, 4);
    twice.draw();
    const auto widgets = pixel_model::load("images/gui/widgets.png");
    pixel_model want(60, 30, rgba_word(0, 0, 0));
    want.draw_section(widgets, rect(9, 32, 9, 9), 4, 4, 18, 18);
    // The 8 x 12 piece is stretched to the kept 18 x 18 and so loses its proportions.
    want.draw_section(widgets, rect(16, 16, 8, 12), 30, 4, 18, 18);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 60, 30, want.words()));
}
