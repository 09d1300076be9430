/*
 * Checks the pause dialog at three levels: where its children lie, which result each way of
 * closing it gives, and what its sliders do to the volumes. The layout follows the virtual screen
 * height, so child indices and click points hold for one layout only. Clicks and keys go through
 * the event queue while the dialog runs its own loop, whereas the slider test hands events
 * straight to the widgets. Virtual screen size and volumes are shared settings, which the tests
 * that change them set back at their end.
 */
#include "runtime/pause_game_dialog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "gui/slider.hpp"
#include "runner_test_support.hpp"
#include "runtime/sound.hpp"

namespace {

using input_test_support::push;

// The pause dialog over a level of the test window (256 x 192: two columns).
class PauseDialog : public runner_test {
protected:
    void SetUp() override {
        runner_test::SetUp();
        lvl = make_level("start.cfg", new runner_player);
    }

    // Clicks the window point: the pointer moves there, presses and lets go.
    static void click(int x, int y) {
        // The polled pointer position is set along with the queued events, so that both tell the
        // same place.
        input_test_support::devices().x = x;
        input_test_support::devices().y = y;
        push(input_test_support::motion_event(x, y));
        push(input_test_support::button_event(SDL_MOUSEBUTTONDOWN, x, y));
        push(input_test_support::button_event(SDL_MOUSEBUTTONUP, x, y));
    }

    // Where a child of the dialog lies in the window, by its middle.
    static point middle_of(const gui::dialog& d, size_t child) {
        // Children are placed relative to the dialog, so its corner is added. In the 800 x 600
        // layout Resume gives 244 + 40 + 232 / 2 = 400, the middle of the screen.
        const gui::widget& w = *d.children().at(child);
        return point(d.x() + w.x() + w.width() / 2, d.y() + w.y() + w.height() / 2);
    }

    level_ptr lvl;
};

// The order the dialog holds its children in, per layout.
enum { ONE_RESUME = 4, ONE_EXIT = 7, TWO_RESUME = 2, TWO_TITLESCREEN = 6, TWO_EXIT = 7 };

}  // namespace

// Heights of labels and sliders are taken from the widgets, so the expected places follow the font
// and images; the margins, gaps and button sizes are fixed numbers.
TEST_F(PauseDialog, OneColumnFromSixHundredPixelsTwoBelow) {
    PAUSE_GAME_RESULT result = PAUSE_GAME_CONTINUE;
    preferences::set_virtual_screen_width(800);
    preferences::set_virtual_screen_height(600);
    const std::unique_ptr<gui::dialog> tall = make_pause_game_dialog(&result);
    // Making the dialog already stores the quit result; the variable starts with another value so
    // that this write shows.
    EXPECT_EQ(result, PAUSE_GAME_QUIT);
    const std::vector<gui::widget_ptr>& one = tall->children();
    ASSERT_EQ(one.size(), 8u);
    const int label_h = one[0]->height(), slider_h = one[1]->height();
    EXPECT_EQ(tall->width(), 312);
    // The last button ends at 40 + 2 * (label_h + 4 + slider_h + 36) + 3 * 70 + 50, and a margin
    // of 40 below it makes 2 * (label_h + slider_h) + 420.
    EXPECT_EQ(tall->height(), 2 * (label_h + slider_h + 210));
    EXPECT_EQ(tall->x(), 244);
    // Centred on 600 / 2, then rounded down to an even number.
    EXPECT_EQ(tall->y(), (300 - tall->height() / 2) & ~1);
    EXPECT_EQ(point(one[0]->x(), one[0]->y()), point(40, 40));
    EXPECT_EQ(one[1]->y(), 40 + label_h + 4);
    EXPECT_EQ(one[2]->y(), 40 + label_h + 4 + slider_h + 36);
    const int resume_y = 40 + 2 * (label_h + 4 + slider_h + 36);
    for (int i = 0; i < 4; ++i) {
        const gui::widget& button = *one[size_t(ONE_RESUME + i)];
        EXPECT_EQ(point(button.x(), button.y()), point(40, resume_y + i * 70)) << i;
        EXPECT_EQ(point(button.width(), button.height()), point(232, 50)) << i;
    }

    // One pixel less in height is enough to switch to two columns: 40 + 232 + 20 + 232 + 40 = 564
    // wide, with the right column starting at 292.
    preferences::set_virtual_screen_height(599);
    const std::unique_ptr<gui::dialog> wide = make_pause_game_dialog(&result);
    const std::vector<gui::widget_ptr>& two = wide->children();
    EXPECT_EQ(wide->width(), 564);
    EXPECT_EQ(wide->height(), label_h + slider_h + 240);
    EXPECT_EQ(wide->x(), 118);
    EXPECT_EQ(point(two[TWO_RESUME]->x(), two[TWO_RESUME]->y()),
              point(40, 40 + label_h + 4 + slider_h + 36));
    EXPECT_EQ(point(two[4]->x(), two[4]->y()), point(292, 40));
    EXPECT_EQ(point(two[TWO_TITLESCREEN]->x(), two[TWO_TITLESCREEN]->y()),
              point(292, two[TWO_RESUME]->y()));
    EXPECT_EQ(two[TWO_EXIT]->y(), two[TWO_RESUME]->y() + 70);
    preferences::set_virtual_screen_width(gl_test_support::window_width);
    preferences::set_virtual_screen_height(gl_test_support::window_height);
}

TEST_F(PauseDialog, EachWayOutHasItsResult) {
    PAUSE_GAME_RESULT unused;
    const std::unique_ptr<gui::dialog> layout = make_pause_game_dialog(&unused);
    // This dialog is never shown; it only gives the click points. They fit the one shown later
    // because both are laid out for the same virtual screen.
    const point resume = middle_of(*layout, TWO_RESUME);
    const point titlescreen = middle_of(*layout, TWO_TITLESCREEN);
    const point exit_game = middle_of(*layout, TWO_EXIT);
    struct case_t {
        const char* name;
        std::function<void()> answer;
        PAUSE_GAME_RESULT result;
    };
    const case_t cases[] = {
        {"Escape", [] { push(input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE)); },
         PAUSE_GAME_CONTINUE},
        {"Return", [] { push(input_test_support::key_event(SDL_KEYDOWN, SDLK_RETURN)); },
         PAUSE_GAME_QUIT},
        {"the window closed", [] { push(input_test_support::quit_event()); }, PAUSE_GAME_QUIT},
        {"Resume", [resume] { click(resume.x, resume.y); }, PAUSE_GAME_CONTINUE},
        {"Return to Titlescreen", [titlescreen] { click(titlescreen.x, titlescreen.y); },
         PAUSE_GAME_GO_TO_TITLESCREEN},
        {"Exit Game", [exit_game] { click(exit_game.x, exit_game.y); }, PAUSE_GAME_QUIT},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        // Set up before the call below, which does not return until the dialog is answered. The
        // flag keeps a callback that runs again from queueing the answer twice.
        const dialog_frames frames([&answered, &c] {
            if (!answered) c.answer();
            answered = true;
        });
        EXPECT_EQ(show_pause_game_dialog(), c.result);
        // Events left over from this answer would otherwise reach the next case's dialog.
        input_test_support::drain_queue();
        if (std::string(c.name) == "Resume") gl_test_support::save_frame("pause");
    }
}

TEST_F(PauseDialog, TheVolumesChangeAsTheSlidersMove) {
    const float music = sound::get_music_volume(), effects = sound::get_sound_volume();
    PAUSE_GAME_RESULT result;
    const std::unique_ptr<gui::dialog> d = make_pause_game_dialog(&result);
    // Dragged in the dialog's own coordinates, as the dialog hands events on.
    const auto drag = [](gui::widget& s, int to_x) {
        // The grab point is 10 pixels in from the slider's right end. The motion carries the
        // distance from there and a button state of 1, the left button held.
        const int grab_x = s.x() + s.width() - 10, y = s.y() + s.height() / 2;
        s.handle_event(input_test_support::button_event(SDL_MOUSEBUTTONDOWN, grab_x, y), false);
        s.handle_event(input_test_support::motion_event(to_x, y, to_x - grab_x, 0, 1), false);
        s.handle_event(input_test_support::button_event(SDL_MOUSEBUTTONUP, to_x, y), false);
    };
    // Child 1 is the music slider and child 5 the effects slider, as the two-column layout orders
    // them. Dragging to 0, the dialog's left edge, must give exactly 0.
    drag(*d->children()[1], 0);
    EXPECT_EQ(sound::get_music_volume(), 0.0f) << "silenced at once";
    // Half the slider's width should give about half the volume; the wide bounds leave room for
    // the slider's own geometry.
    drag(*d->children()[5], d->children()[5]->x() + d->children()[5]->width() / 2);
    EXPECT_GT(sound::get_sound_volume(), 0.3f);
    EXPECT_LT(sound::get_sound_volume(), 0.7f);
    sound::set_music_volume(music);
    sound::set_sound_volume(effects);
}

TEST_F(PauseDialog, TheOptionsDialogDrawsItsFramesAlone) {
    gl_test_support::clear_to(0, 0, 0);
    options_dialog d(40, 30, 100, 60);
    d.add_widget(std::make_shared<gui::slider>(50, nullptr, 0.5f), 10, 10);
    d.draw();
    gl_test_support::save_frame("options");
    // The dialog starts at x 40, so the outer frame starts at 26 and the inner one at 30. Each is
    // probed one pixel inside its edge, and 25 must keep the cleared black.
    EXPECT_EQ(pixel(27, 30), 0xff7664a2u) << "the outer frame, 14 pixels out";
    EXPECT_EQ(pixel(31, 30), 0xff8fa2beu) << "the inner frame, 10 pixels out";
    // The slider's corner is at (50, 40), so this point would show it if draw() drew children; the
    // background colour is expected instead.
    EXPECT_EQ(pixel(60, 45), 0xff8fa2beu) << "no child drawn";
    EXPECT_EQ(pixel(25, 30), 0xff000000u);
    EXPECT_TRUE(is_dot_name(".hidden"));
    EXPECT_FALSE(is_dot_name(""));
    EXPECT_FALSE(is_dot_name("a.b"));
}
