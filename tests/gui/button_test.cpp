/*
 * Drives a button with hand-built mouse events and checks the clicks it counts, the events it
 * claims, the skin frame it shows and the pixels it draws. A press inside arms the button and a
 * release inside then runs the action, while motion in between only changes the frame. The label
 * is a probe of known size, so the button's size and the edges used in the tests follow from that
 * size plus a fixed padding.
 */
#include "gui/button.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/preferences.hpp"
#include "gui/border_widget.hpp"
#include "gui/gui_section_widget.hpp"
#include "gui/image_widget.hpp"
#include "gui_test_support.hpp"
#include "widget_test_support.hpp"

using namespace input_test_support;

class Button : public gui_test {
protected:
    // The lambda keeps the pointer itself, so the counter has to outlive the button. With this 100
    // by 20 label the button is 120 by 28, and the coordinates in the tests rely on that.
    gui::button make(int* clicks, gui::BUTTON_STYLE style = gui::BUTTON_STYLE_NORMAL) {
        return gui::button(
            std::make_shared<probe>(100, 20), [clicks] { ++*clicks; }, style);
    }
    static const_framed_gui_element_ptr frame(const char* id) {
        return framed_gui_element::get(id);
    }
};

TEST_F(Button, IsLargerThanItsLabelAndCentresIt) {
    int clicks = 0;
    gui::button b = make(&clicks);
    EXPECT_EQ(b.width(), 120);
    EXPECT_EQ(b.height(), 28);
    b.set_loc(30, 40);
    b.draw();
    // The padding is 10 pixels on either side and 4 above and below: 30 + 10 = 40 and 40 + 4 = 44.
    EXPECT_EQ(b.label()->x(), 40);
    EXPECT_EQ(b.label()->y(), 44);
    // A new label resizes the button at once: 11 + 20 = 31 and 5 + 8 = 13.
    b.set_label(std::make_shared<probe>(11, 5));
    EXPECT_EQ(b.width(), 31);
    EXPECT_EQ(b.height(), 13);
}

TEST_F(Button, ClicksOnlyStrictlyInsideAndOnlyWhenReleasedOnIt) {
    int clicks = 0;
    gui::button b = make(&clicks);
    // The edges themselves count as outside: with a width of 120, x = 1 and x = 119 click while 0
    // and 120 do not, and likewise y = 0 and y = 28.
    const struct {
        int x, y;
        bool click;
    } releases[] = {{0, 10, false},  {120, 10, false}, {1, 10, true},
                    {119, 27, true}, {60, 0, false},   {60, 28, false}};
    for (const auto& r : releases) {
        // The counter runs on from case to case, so each case is judged by the increase.
        const int before = clicks;
        b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 60, 10), false);
        const bool claimed = b.process_event(button_event(SDL_MOUSEBUTTONUP, r.x, r.y), false);
        EXPECT_EQ(clicks - before, r.click ? 1 : 0) << r.x << "," << r.y;
        EXPECT_EQ(claimed, r.click);
        EXPECT_EQ(b.current_frame(), frame(r.click ? "regular_button_focus" : "regular_button"));
    }
}

TEST_F(Button, ItsFrameFollowsThePointerAndPresses) {
    int clicks = 0;
    gui::button b = make(&clicks, gui::BUTTON_STYLE_DEFAULT);
    EXPECT_EQ(b.current_frame(), frame("default_button"));
    // Press, leave, come back: still a click.
    b.process_event(motion_event(50, 10), false);
    EXPECT_EQ(b.current_frame(), frame("default_button_focus"));
    EXPECT_FALSE(b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), false))
        << "a press is not claimed";
    EXPECT_EQ(b.current_frame(), frame("default_button_pressed"));
    b.process_event(motion_event(500, 10), false);
    EXPECT_EQ(b.current_frame(), frame("default_button"));
    b.process_event(motion_event(50, 10), false);
    EXPECT_EQ(b.current_frame(), frame("default_button_pressed"));
    b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), false);
    EXPECT_EQ(clicks, 1);

    // Press, drag off, release: no click.
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), false);
    b.process_event(motion_event(500, 10), false);
    b.process_event(button_event(SDL_MOUSEBUTTONUP, 500, 10), false);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.current_frame(), frame("default_button"));

    // Press off, move on, release: no click; hovering shows the focus frame.
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 500, 10), false);
    b.process_event(motion_event(50, 10), false);
    EXPECT_EQ(b.current_frame(), frame("default_button_focus"));
    b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), false);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Button, ClaimedReleasesNeverClickButClaimedPressesArmIt) {
    int clicks = 0;
    gui::button b = make(&clicks);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), false);
    // The result is true although nothing clicks, because a claim passed in is handed back.
    EXPECT_TRUE(b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), true));
    EXPECT_EQ(clicks, 0);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), true);
    EXPECT_EQ(b.current_frame(), frame("regular_button_pressed"));
    EXPECT_TRUE(b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), false));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Button, AButtonWithoutAnActionClicksHarmlessly) {
    gui::button b(std::make_shared<probe>(10, 10), nullptr);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 5, 5), false);
    // Starts false, so the check after the release holds only if the release was claimed.
    bool claimed = false;
    EXPECT_NO_THROW(claimed = b.process_event(button_event(SDL_MOUSEBUTTONUP, 5, 5), false));
    EXPECT_TRUE(claimed);
    EXPECT_EQ(b.current_frame(), frame("regular_button_focus"));
}

TEST_F(Button, DoubleResolutionDrawsTheFrameUpscaled) {
    gui::button b(std::make_shared<probe>(40, 24), nullptr, gui::BUTTON_STYLE_NORMAL,
                  gui::BUTTON_SIZE_DOUBLE_RESOLUTION);
    b.set_loc(8, 8);
    b.draw();
    const auto buttons = pixel_model::load("images/gui/buttons.png");
    pixel_model want(80, 48, rgba_word(0, 0, 0));
    // The 40 by 24 label makes a button of 60 by 32. At scale 2 the 6-pixel corners of the frame
    // take 12 pixels each.
    want.draw_frame(buttons, rect(0, 0, 24, 24), 6, 8, 8, 60, 32, 2);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 80, 48, want.words()));
}
