/*
 * Sends made-up SDL events to gui::slider and checks its size, its grab zone, its position and
 * what it reports. The fixture's make() places a slider whose callback appends to reports, so a
 * test can compare the whole sequence of values. A drag needs a press in the grab zone first, then
 * motions, then a release. The last test sends that order of events through a dialog's modal loop
 * and compares the drawn pieces with the skin's image.
 */
#include "gui/slider.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/dialog.hpp"
#include "gui_test_support.hpp"

using namespace input_test_support;

namespace {

// The skin's ends are 4 wide, the bar 8 tall, the button 8 x 12; all drawn at twice the size.
class Slider : public gui_test {
protected:
    std::unique_ptr<gui::slider> make(float position = 0.5f) {
        // The callback holds the fixture's this, so the slider must not outlive the fixture.
        auto s = std::make_unique<gui::slider>(
            100, [this](float p) { reports.push_back(p); }, position);
        s->set_loc(20, 50);
        return s;
    }
    bool press(gui::slider& s, int x, int y = 60) {
        return s.process_event(button_event(SDL_MOUSEBUTTONDOWN, x, y), false);
    }
    std::vector<float> reports;
};

}  // namespace

TEST_F(Slider, IsTheBarAndItsEndsWideAndTwiceTheButtonTall) {
    auto s = make();
    // The bar's 100 plus two drawn ends of 8. The left edge itself is outside: x = 20 fails, 21
    // passes, and 20 + 116 = 136 fails.
    EXPECT_EQ(s->width(), 116);
    EXPECT_EQ(s->height(), 24);
    EXPECT_TRUE(s->contains(21, 51));
    EXPECT_FALSE(s->contains(20, 60));
    EXPECT_FALSE(s->contains(136, 60));
}

TEST_F(Slider, TheGrabZoneReachesBeyondTheButton) {
    // The position point lies at 20 + 8 + 50 = 78.
    const struct {
        int x, y;
        bool grabs;
    } cases[] = {{48, 60, true},  {39, 60, true},   {38, 60, false}, {78 + 16 + 30, 60, true},
                 {133, 60, true}, {134, 60, false}, {78, 41, true},  {78, 40, false},
                 {78, 83, true},  {78, 84, false}};
    for (const auto& c : cases) {
        // A fresh slider for each case, because a press that grabs leaves it dragging. The limits
        // are exclusive: 78 - 40 and 78 + 56 across, 50 - 10 and 74 + 10 down.
        auto s = make();
        EXPECT_EQ(s->in_button(c.x, c.y), c.grabs) << c.x << "," << c.y;
        EXPECT_FALSE(press(*s, c.x, c.y)) << "a press is never claimed";
        EXPECT_EQ(s->dragging(), c.grabs);
    }
}

TEST_F(Slider, DragsFollowThePointerClampedToTheEnds) {
    auto s = make();
    press(*s, 78);
    ASSERT_TRUE(s->dragging());
    EXPECT_FALSE(s->process_event(motion_event(53, 60), false));
    // The bar starts at 20 + 8 = 28, so (53 - 28) / 100 = 0.25.
    EXPECT_FLOAT_EQ(s->position(), 0.25f);
    s->process_event(motion_event(0, 60), false);
    s->process_event(motion_event(5, 60), false);
    EXPECT_EQ(s->position(), 0.0f);
    s->process_event(motion_event(300, 60), false);
    s->process_event(motion_event(250, 60), false);
    EXPECT_EQ(s->position(), 1.0f);
    // Five motions give three reports: 5 clamps to the same end as 0, and 250 to the same end as
    // 300, and an unchanged position isn't reported.
    EXPECT_EQ(reports, (std::vector<float>{0.25f, 0.0f, 1.0f}));

    EXPECT_TRUE(s->process_event(button_event(SDL_MOUSEBUTTONUP, 250, 60), false));
    EXPECT_FALSE(s->process_event(button_event(SDL_MOUSEBUTTONUP, 250, 60), false));
    s->process_event(motion_event(60, 60), false);
    EXPECT_EQ(reports.size(), 3u) << "no drag after the release";

    // The button was left at the right end, 28 + 100 = 128.
    press(*s, 128);
    ASSERT_TRUE(s->dragging());
    s->process_event(key_event(SDL_KEYDOWN, SDLK_a), true);
    EXPECT_FALSE(s->dragging()) << "a claimed event ends the drag";
}

TEST_F(Slider, AnEmptyCallbackStillMovesTheButton) {
    gui::slider s(100, nullptr, 0.5f);
    ASSERT_FALSE(s.process_event(button_event(SDL_MOUSEBUTTONDOWN, 50, 10), false));
    EXPECT_NO_THROW(s.process_event(motion_event(20, 10), false));
    EXPECT_NE(s.position(), 0.5f);
}

// A slider in a dialog dragged through the modal loop; its button is drawn where it was left.
TEST_F(Slider, ADragInAModalDialogMovesTheButtonAndReports) {
    gui::dialog d(0, 0, 256, 192);
    std::vector<float> moved;
    auto s = std::make_shared<gui::slider>(
        160, [&](float p) { moved.push_back(p); }, 1.5f);
    d.add_widget(s, 40, 80);
    // The button stands beyond the bar: its centre at 40 + 8 + 240 = 288.
    devices().x = 250;
    devices().y = 90;
    push(button_event(SDL_MOUSEBUTTONDOWN, 250, 90));
    push(motion_event(200, 90));
    push(motion_event(88, 95));
    push(button_event(SDL_MOUSEBUTTONUP, 88, 95));
    push(motion_event(150, 95));
    push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    d.show_modal();
    ASSERT_EQ(moved.size(), 2u);
    // The bar starts at 40 + 8 = 48, giving (200 - 48) / 160 and (88 - 48) / 160. The motion to
    // 150 follows the release and adds nothing.
    EXPECT_FLOAT_EQ(moved[0], 152.0f / 160);
    EXPECT_FLOAT_EQ(moved[1], 0.25f);

    gl_test_support::clear_to(0, 0, 0);
    d.draw();
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(0, 0, 256, 192);
    const auto widgets = pixel_model::load("images/gui/widgets.png");
    pixel_model want(256, 192, 0);
    // The model starts as the drawn frame itself, so only the three pieces pasted over it are
    // really compared.
    want.paste(0, 0, 256, 192, frame);
    // The bar's top is 80 + 12 - 8; the button's centre at 48 + 40.
    auto piece = [&](const char* id, int x, int y, int w, int h) {
        want.draw_section(widgets, gui_section::get(id)->area(), x, y, w, h);
    };
    piece("slider_side_left", 40, 84, 8, 16);
    piece("slider_side_right", 208, 84, 8, 16);
    piece("slider_button", 80, 80, 16, 24);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, want.words()));
}
