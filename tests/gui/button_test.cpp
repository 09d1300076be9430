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

class button_test : public gui_test {
protected:
    gui::button make(int* clicks, gui::BUTTON_STYLE style = gui::BUTTON_STYLE_NORMAL) {
        return gui::button(
            std::make_shared<probe>(100, 20), [clicks] { ++*clicks; }, style);
    }
    static const_framed_gui_element_ptr frame(const char* id) {
        return framed_gui_element::get(id);
    }
};

TEST_F(button_test, is_larger_than_its_label_and_centres_it) {
    int clicks = 0;
    gui::button b = make(&clicks);
    EXPECT_EQ(b.width(), 120);
    EXPECT_EQ(b.height(), 28);
    b.set_loc(30, 40);
    b.draw();
    EXPECT_EQ(b.label()->x(), 40);
    EXPECT_EQ(b.label()->y(), 44);
    b.set_label(std::make_shared<probe>(11, 5));
    EXPECT_EQ(b.width(), 31);
    EXPECT_EQ(b.height(), 13);
}

TEST_F(button_test, clicks_only_strictly_inside_and_only_when_released_on_it) {
    int clicks = 0;
    gui::button b = make(&clicks);
    const struct {
        int x, y;
        bool click;
    } releases[] = {{0, 10, false},  {120, 10, false}, {1, 10, true},
                    {119, 27, true}, {60, 0, false},   {60, 28, false}};
    for (const auto& r : releases) {
        const int before = clicks;
        b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 60, 10), false);
        const bool claimed = b.process_event(button_event(SDL_MOUSEBUTTONUP, r.x, r.y), false);
        EXPECT_EQ(clicks - before, r.click ? 1 : 0) << r.x << "," << r.y;
        EXPECT_EQ(claimed, r.click);
        EXPECT_EQ(b.current_frame(), frame(r.click ? "regular_button_focus" : "regular_button"));
    }
}

TEST_F(button_test, its_frame_follows_the_pointer_and_presses) {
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

TEST_F(button_test, claimed_releases_never_click_but_claimed_presses_arm_it) {
    int clicks = 0;
    gui::button b = make(&clicks);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), false);
    EXPECT_TRUE(b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), true));
    EXPECT_EQ(clicks, 0);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), true);
    EXPECT_EQ(b.current_frame(), frame("regular_button_pressed"));
    EXPECT_TRUE(b.process_event(button_event(SDL_MOUSEBUTTONUP, 50, 10), false));
    EXPECT_EQ(clicks, 1);
}

TEST_F(button_test, a_button_without_an_action_clicks_harmlessly) {
    gui::button b(std::make_shared<probe>(10, 10), nullptr);
    b.process_event(button_event(SDL_MOUSEBUTTONDOWN, 5, 5), false);
    bool claimed = false;
    EXPECT_NO_THROW(claimed = b.process_event(button_event(SDL_MOUSEBUTTONUP, 5, 5), false));
    EXPECT_TRUE(claimed);
    EXPECT_EQ(b.current_frame(), frame("regular_button_focus"));
}

TEST_F(button_test, double_resolution_draws_the_frame_upscaled) {
    gui::button b(std::make_shared<probe>(40, 24), nullptr, gui::BUTTON_STYLE_NORMAL,
                  gui::BUTTON_SIZE_DOUBLE_RESOLUTION);
    b.set_loc(8, 8);
    b.draw();
    const auto buttons = pixel_model::load("images/gui/buttons.png");
    pixel_model want(80, 48, rgba_word(0, 0, 0));
    want.draw_frame(buttons, rect(0, 0, 24, 24), 6, 8, 8, 60, 32, 2);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 80, 48, want.words()));
}

TEST_F(button_test, border_widget_frames_its_child_and_passes_it_events_in_its_space) {
    auto child = std::make_shared<probe>(50, 40);
    child->set_colour(0, 0, 255);
    gui::border_widget border(child, graphics::color(255, 0, 0), 3);
    EXPECT_EQ(border.width(), 56);
    EXPECT_EQ(border.height(), 46);
    border.set_loc(10, 20);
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

class image_widget_test : public gui_test {};

TEST_F(image_widget_test, shows_the_texture_or_its_area_at_the_widget_size) {
    gui::image_widget whole("gui/windows.png");
    EXPECT_EQ(whole.width(), 64);
    EXPECT_EQ(whole.height(), 32);
    gui::image_widget half_height("gui/windows.png", -1, 16);
    EXPECT_EQ(half_height.width(), 64);
    EXPECT_EQ(half_height.height(), 16);

    gui::image_widget part("gui/hud.png", 40, 40);
    part.set_area(rect(0, 40, 20, 20));
    part.set_loc(70, 0);
    gui::image_widget flat_area("gui/hud.png", 128, 128);
    flat_area.set_area(rect(0, 40, 0, 20));
    flat_area.set_loc(120, 0);
    whole.draw();
    part.draw();
    flat_area.draw();
    const auto windows = pixel_model::load("images/gui/windows.png");
    const auto hud = pixel_model::load("images/gui/hud.png");
    pixel_model want(250, 130, rgba_word(0, 0, 0));
    want.draw(windows, 0, 0, 64, 32, 0, 0, 64, 32);
    want.draw(hud, 0, 40, 20, 60, 70, 0, 40, 40);
    want.draw(hud, 0, 0, 64, 64, 120, 0, 128, 128);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 250, 130, want.words()));
}

TEST_F(image_widget_test, section_widgets_size_from_the_section_unless_given_a_width) {
    gui::gui_section_widget natural("checkbox_ticked", -1, 50);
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
    want.draw_section(widgets, rect(16, 16, 8, 12), 30, 4, 18, 18);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 60, 30, want.words()));
}
