/*
 * Checks a border widget by its size, by the events it hands to its child and by its drawn pixels,
 * with a probe of known size standing as the child.
 */
#include "gui/border_widget.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "gui_test_support.hpp"
#include "widget_test_support.hpp"

using namespace input_test_support;

class BorderWidget : public gui_test {};

TEST_F(BorderWidget, FramesItsChildAndPassesItEventsInItsSpace) {
    auto child = std::make_shared<probe>(50, 40);
    child->set_colour(0, 0, 255);
    gui::border_widget border(child, graphics::color(255, 0, 0), 3);
    EXPECT_EQ(border.width(), 56);
    EXPECT_EQ(border.height(), 46);
    border.set_loc(10, 20);
    // The press at (13, 23) less the border's corner at (10, 20) reaches the child as (3, 3),
    // which is also the thickness of the frame.
    EXPECT_FALSE(border.process_event(button_event(SDL_MOUSEBUTTONDOWN, 13, 23), false));
    EXPECT_EQ(child->last_x, 3);
    EXPECT_EQ(child->last_y, 3);
    EXPECT_EQ(child->x(), 3) << "the child's own top-left corner";
    child->claims = true;
    EXPECT_TRUE(border.process_event(button_event(SDL_MOUSEBUTTONDOWN, 13, 23), false));
    border.draw();
    pixel_model want(80, 80, rgba_word(0, 0, 0));
    want.fill(10, 20, 56, 46, rgba_word(255, 0, 0));
    want.fill(13, 23, 50, 40, rgba_word(0, 0, 255));
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 80, 80, want.words()));
}
