/*
 * Checks a dialog's layout of its children, its modal loop, its claiming of clicks and its
 * drawing. The modal tests fill the event queue before calling show_modal, which runs until an
 * event ends the loop, so each queue has to hold one that does. Clicks need both the event and the
 * pointer position in devices(), because the dialog tests its own area against the pointer while
 * children get the event's coordinates. The drawing tests swap the global GUI hooks for their own
 * and put the saved ones back after drawing.
 */
#include "gui/dialog.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/preferences.hpp"
#include "graphics/font.hpp"
#include "gui/border_widget.hpp"
#include "gui/button.hpp"
#include "gui/gui_hooks.hpp"
#include "gui/gui_section_widget.hpp"
#include "gui/image_widget.hpp"
#include "gui/label.hpp"
#include "gui_test_support.hpp"
#include "widget_test_support.hpp"

using namespace input_test_support;

namespace {

// A click with the pointer where the events say it is: motion, press, release.
void push_click(int x, int y) {
    // The pointer position is set at once, while the events wait in the queue, so a second click
    // pushed before the loop runs would move the pointer for the first one too.
    devices().x = x;
    devices().y = y;
    push(motion_event(x, y));
    push(button_event(SDL_MOUSEBUTTONDOWN, x, y));
    push(button_event(SDL_MOUSEBUTTONUP, x, y));
}

// A probe of known size makes the button around it predictable: 40 by 16 gives 60 by 24.
gui::widget_ptr text_free_label(int w, int h) {
    return std::make_shared<probe>(w, h);
}

}  // namespace

class Dialog : public gui_test {};

TEST_F(Dialog, AddsWidgetsBelowOrBesideTheLastWithThePadding) {
    gui::dialog d(0, 0, 200, 200);
    auto a = std::make_shared<probe>(40, 30), b = std::make_shared<probe>(40, 30),
         c = std::make_shared<probe>(40, 30);
    // The direction given with a widget places the one after it: c still goes below b, and e goes
    // to its right. Downwards each step is the height plus the padding, 10 + 30 + 10 = 50.
    d.add_widget(a, 10, 10).add_widget(b).add_widget(c, gui::dialog::MOVE_RIGHT);
    EXPECT_EQ(a->y(), 10);
    EXPECT_EQ(b->y(), 50);
    EXPECT_EQ(c->y(), 90);
    auto e = std::make_shared<probe>(5, 5);
    d.add_widget(e);
    EXPECT_EQ(e->x(), 60) << "right of c by the padding";
    EXPECT_EQ(e->y(), 90);
    EXPECT_EQ(d.children().size(), 4u);

    auto f = std::make_shared<probe>(7, 7);
    // The replacement takes over the slot, the position and the size of the old widget, so f grows
    // from 7 to 40 pixels wide.
    d.replace_widget(b, f);
    EXPECT_EQ(d.children()[1], f);
    EXPECT_EQ(f->y(), 50);
    EXPECT_EQ(f->width(), 40);
    d.remove_widget(a);
    EXPECT_EQ(d.children().size(), 3u);
    d.clear();
    EXPECT_TRUE(d.children().empty());
}

TEST_F(Dialog, ReturnClosesEscapeCancelsAndTheChildrenSeeThemClaimed) {
    gui::dialog d(0, 0, 100, 100);
    auto child = std::make_shared<probe>(10, 10);
    d.add_widget(child, 0, 0);
    push(key_event(SDL_KEYDOWN, SDLK_a));
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.show_modal();
    EXPECT_TRUE(d.cancelled());
    EXPECT_FALSE(d.is_open());
    // The probe notes for each key whether it came already claimed: the letter did not, and Escape
    // did, because the dialog had used it to cancel.
    EXPECT_EQ(child->keys, (std::vector<bool>{false, true}));

    push(key_event(SDL_KEYDOWN, SDLK_RETURN));
    d.show_modal();
    EXPECT_FALSE(d.cancelled()) << "each loop starts uncancelled";
    // Closed, the dialog lets Return pass to its children unclaimed.
    EXPECT_FALSE(d.process_event(key_event(SDL_KEYDOWN, SDLK_RETURN), false));
    EXPECT_EQ(child->keys.back(), false);
}

TEST_F(Dialog, AClickOnAButtonRunsItsActionInTheModalLoop) {
    gui::dialog d(20, 20, 200, 150);
    int clicks = 0;
    auto b = std::make_shared<gui::button>(text_free_label(40, 16), [&] {
        ++clicks;
        d.close();
    });
    d.add_widget(b, 10, 10);
    // The dialog's corner, the button's place in it and 5 more pixels give (35, 35), which is off
    // the button's edges, where a click would not count.
    push_click(20 + 10 + 5, 20 + 10 + 5);
    // Ends the loop should the click miss.
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.show_modal();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(d.cancelled()) << "closed by the click before the Escape came";
}

TEST_F(Dialog, QuitEndsTheLoopOnceAndGoesBackOnTheQueue) {
    gui::dialog d(0, 0, 50, 50);
    int quits = 0;
    d.set_on_quit([&] { ++quits; });
    push(quit_event());
    d.show_modal();
    EXPECT_EQ(quits, 1);
    // Quit ends the loop without closing or cancelling the dialog.
    EXPECT_TRUE(d.is_open());
    EXPECT_FALSE(d.cancelled());
    bool quit_back = false;
    // The event is put back so that whatever loop encloses this one sees the quit as well.
    for (const SDL_Event& e : take_queue())
        quit_back = quit_back || e.type == SDL_QUIT;
    EXPECT_TRUE(quit_back);
}

namespace {

// Opens a nested dialog when clicked; once its loop is over, the enclosing loop resets its
// listeners, and this probe ends the outer loop at its reset.
class nesting_probe : public probe {
public:
    nesting_probe() : probe(20, 20) {}
    void reset() override {
        probe::reset();
        // Before the nested loop is over a reset pushes nothing. Afterwards this Escape is the
        // only thing that ends the outer loop.
        if (nested_done) push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    }
    bool handle_event(const SDL_Event& e, bool claimed) override {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_n && !nested_done) {
            gui::dialog inner(0, 0, 40, 40);
            // Has to be queued before show_modal, which does not return until the inner dialog is
            // closed.
            push(key_event(SDL_KEYDOWN, SDLK_RETURN));
            inner.show_modal();
            inner_cancelled = inner.cancelled();
            // Set only once the inner loop has returned, so that a reset during that loop cannot
            // push the Escape too early. It also keeps a second press of the key from opening
            // another dialog.
            nested_done = true;
            return true;
        }
        return probe::handle_event(e, claimed);
    }
    bool nested_done = false;
    // Starts true, so that a false value can only have come from the inner dialog.
    bool inner_cancelled = true;
};

}  // namespace

TEST_F(Dialog, TheEnclosingLoopResetsItsListenersAfterANestedLoop) {
    gui::dialog outer(0, 0, 100, 100);
    auto p = std::make_shared<nesting_probe>();
    outer.add_widget(p, 0, 0);
    push(key_event(SDL_KEYDOWN, SDLK_n));
    outer.show_modal();
    EXPECT_TRUE(p->nested_done);
    EXPECT_FALSE(p->inner_cancelled);
    EXPECT_EQ(p->resets, 1);
    EXPECT_TRUE(outer.cancelled()) << "closed by the Escape pushed at the reset";
}

TEST_F(Dialog, AClickInsideButOutsideEveryChildIsKeptFromWhatLiesBehind) {
    gui::dialog d(20, 20, 100, 100);
    d.add_widget(std::make_shared<probe>(10, 10), 5, 5);
    // The dialog covers 20 to 119 both ways, corners included, so 120 is the first pixel outside.
    // The child covers 25 to 34, and none of these points touches it.
    const struct {
        int x, y;
        bool claimed;
    } cases[] = {
        {60, 60, true}, {20, 20, true}, {119, 119, true}, {120, 60, false}, {10, 60, false}};
    for (const auto& c : cases) {
        devices().x = c.x;
        devices().y = c.y;
        EXPECT_EQ(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, c.x, c.y), false), c.claimed)
            << c.x << "," << c.y;
    }
    EXPECT_FALSE(d.process_event(motion_event(60, 60), false)) << "motion is not claimed";
}

TEST_F(Dialog, ClicksLandRightInContainersOfAWindowLargerThanTheScreen) {
    // With the actual screen twice the size of the virtual one, event and pointer positions are in
    // actual pixels and have to be halved once.
    preferences::set_actual_screen_width(2 * gl_test_support::window_width);
    preferences::set_actual_screen_height(2 * gl_test_support::window_height);
    gui::dialog d(20, 20, 200, 150);
    int clicks = 0;
    auto b = std::make_shared<gui::button>(text_free_label(40, 16), [&] {
        ++clicks;
        d.close();
    });
    // The button sits in a border widget in the dialog: at (33, 33) of the virtual screen.
    auto framed = std::make_shared<gui::border_widget>(b, graphics::color(200, 0, 0), 3);
    d.add_widget(framed, 10, 10);
    auto far_child = std::make_shared<probe>(30, 30);
    d.add_widget(far_child, 150, 100);
    // Halved once, the click lands at 40, within the button that starts at 33 and is 24 pixels
    // high. Left unscaled it would be at 80, below the button, and halved twice at 20, before it.
    push_click(2 * 40, 2 * 40);
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    d.show_modal();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(d.cancelled()) << "closed by the click before the Escape came";

    // The dialog's own test compares the pointer with where the dialog lies, in one space.
    devices().x = 2 * 215;
    devices().y = 2 * 30;
    EXPECT_TRUE(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 215, 2 * 30), false));
    devices().x = 2 * 225;
    // The dialog spans 20 to 219 across, so 215 is inside and 225 outside.
    EXPECT_FALSE(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 225, 2 * 30), false));
    // A direct child sees virtual-screen pixels relative to the dialog.
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 180, 2 * 130), false);
    // 180 - 20 = 160: the dialog's corner is taken off, but not the child's own place. The pointer
    // is still at 225, outside the dialog, so children get a press wherever the pointer is.
    EXPECT_EQ(far_child->last_x, 160);
    EXPECT_EQ(far_child->last_y, 110);
}

TEST_F(Dialog, ANestedDialogScalesOnceAndTestsItsClicksWhereItLies) {
    preferences::set_actual_screen_width(2 * gl_test_support::window_width);
    preferences::set_actual_screen_height(2 * gl_test_support::window_height);
    gui::dialog outer(20, 20, 200, 150);
    auto inner = std::make_shared<gui::dialog>(30, 30, 100, 80);
    auto child = std::make_shared<probe>(10, 10);
    inner->add_widget(child, 50, 50);
    outer.add_widget(inner, 30, 30);
    devices().x = 2 * 110;
    devices().y = 2 * 110;
    EXPECT_TRUE(outer.process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 110, 2 * 110), false));
    // The press at 220 is halved to 110, then loses the outer corner, 20, and the inner one, 30. A
    // second halving in the inner dialog would give a smaller number.
    EXPECT_EQ(child->last_x, 60);
    EXPECT_EQ(child->last_y, 60);
    // Inside the outer dialog but not the inner: only the outer claims it.
    devices().x = 2 * 200;
    // On the screen the inner dialog spans 50 to 149 across and the outer one 20 to 219, so 200
    // lies in the outer one alone.
    EXPECT_TRUE(outer.process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 200, 2 * 110), false));
    EXPECT_FALSE(inner->process_event(button_event(SDL_MOUSEBUTTONDOWN, 2 * 200, 2 * 110), false));
}

namespace {

bool in_editor_yes() {
    return true;
}

// Kept outside the function because the hook takes no argument to count in. The tests that read it
// set it to 0 first.
int scenes_drawn = 0;
void draw_green_scene() {
    ++scenes_drawn;
    graphics::draw_rect(SDL_Rect{0, 0, 256, 192}, SDL_Color{0, 200, 0, 0});
}

}  // namespace

TEST_F(Dialog, DrawsOverTheDarkenedSceneWithTheSkinFrameAndItsWidgets) {
    gui_hooks hooks = get_gui_hooks();
    const gui_hooks saved = hooks;
    hooks.draw_current_scene = &draw_green_scene;
    set_gui_hooks(hooks);
    scenes_drawn = 0;

    // The label's pixels are those of its text drawn alone over the same darkened scene.
    const SDL_Color white = {255, 255, 255, 0};
    const graphics::texture text = font::render_text("Velmorin", white, 14);
    // Text blends with what lies under it, so the scene and the darkening are drawn first, in the
    // dialog's own order. The window frame is left out, which holds as long as it paints nothing
    // behind the label. The label's place is 16 + 100 and 16 + 20.
    draw_green_scene();
    graphics::draw_rect(SDL_Rect{16, 16, 224, 160}, graphics::color_black(), 204);
    graphics::blit_texture(text, 116, 36);
    const std::vector<std::uint32_t> text_pixels =
        gl_test_support::read_frame(116, 36, text.width(), text.height());
    gl_test_support::clear_to(0, 0, 0);
    // Drawing the reference text counted a scene too; without this the dialog's single draw would
    // be counted as the second.
    scenes_drawn = 0;

    gui::dialog d(16, 16, 224, 160);
    d.add_widget(std::make_shared<gui::image_widget>("gui/windows.png"), 20, 20);
    d.add_widget(std::make_shared<gui::label>("Velmorin", white, 14), 100, 20);
    auto quiet = std::make_shared<gui::button>(
        std::make_shared<gui::gui_section_widget>("menu_button_normal"), nullptr);
    auto loud = std::make_shared<gui::button>(
        std::make_shared<gui::gui_section_widget>("skip_button_normal"), nullptr,
        gui::BUTTON_STYLE_DEFAULT);
    d.add_widget(quiet, 20, 70).add_widget(loud, 80, 70);
    d.draw();
    set_gui_hooks(saved);
    EXPECT_EQ(scenes_drawn, 1);

    const auto windows = pixel_model::load("images/gui/windows.png");
    const auto buttons = pixel_model::load("images/gui/buttons.png");
    const auto hud = pixel_model::load("images/gui/hud.png");
    // Green darkened by black at alpha 204: 200 * 51 / 255.
    pixel_model want(256, 192, rgba_word(0, 0, 0));
    want.fill(0, 0, 256, 192, rgba_word(0, 200, 0));
    // Alpha 204 leaves 255 - 204 = 51 parts of the green. Adding 127 before the division rounds to
    // the nearest value: 10327 / 255 gives 40.
    auto darkened = [](int g) { return (g * 51 + 127) / 255; };
    want.fill(16, 16, 224, 160, rgba_word(0, darkened(200), 0));
    want.draw_frame(windows, rect(0, 0, 32, 32), 8, 16, 16, 224, 160, 2);
    want.draw(windows, 0, 0, 64, 32, 36, 36, 64, 32);
    // The 16 by 16 icon makes a button of 36 by 24. It stands at 16 + 20 and 16 + 70, with the
    // icon a further 10 right and 4 down, at (46, 90).
    want.draw_frame(buttons, rect(0, 0, 24, 24), 6, 36, 86, 36, 24, 1);
    want.draw_section(hud, rect(0, 24, 16, 16), 46, 90, 16, 16);
    want.draw_frame(buttons, rect(0, 24, 24, 24), 6, 96, 86, 36, 24, 1);
    want.draw_section(hud, rect(32, 24, 16, 16), 106, 90, 16, 16);
    want.paste(116, 36, text.width(), text.height(), text_pixels);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, want.words()));
}

TEST_F(Dialog, InTheEditorOnlyTheFillAndTheWidgetsDraw) {
    gui_hooks hooks = get_gui_hooks();
    const gui_hooks saved = hooks;
    hooks.level_in_editor = &in_editor_yes;
    hooks.draw_current_scene = &draw_green_scene;
    set_gui_hooks(hooks);
    scenes_drawn = 0;
    gl_test_support::clear_to(255, 255, 255);
    gui::dialog d(10, 10, 50, 40);
    auto p = std::make_shared<probe>(10, 10);
    p->set_colour(0, 0, 255);
    d.add_widget(p, 5, 5);
    d.set_background_alpha(255);
    d.draw();
    // With alpha 0 and no children this dialog must leave the white untouched, which the expected
    // picture checks by having nothing drawn there.
    gui::dialog clear(100, 10, 50, 40);
    clear.set_background_alpha(0);
    clear.draw();
    set_gui_hooks(saved);
    EXPECT_EQ(scenes_drawn, 0);
    pixel_model want(160, 60, rgba_word(255, 255, 255));
    want.fill(10, 10, 50, 40, rgba_word(0, 0, 0));
    want.fill(15, 15, 10, 10, rgba_word(0, 0, 255));
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 160, 60, want.words()));
}

TEST_F(Dialog, TheBackgroundPictureIsTurnedUpsideDownAndFadesToAQuarterInFifteenFrames) {
    gui_hooks hooks = get_gui_hooks();
    const gui_hooks saved = hooks;
    // In the editor neither the scene nor the window frame is drawn, so the samples hold only the
    // picture over the black fill.
    hooks.level_in_editor = &in_editor_yes;
    set_gui_hooks(hooks);
    gui::dialog d(0, 0, 16, 16);
    d.set_background_alpha(255);
    // The picture's top row is red and its bottom row blue: the dialog shows blue on top.
    const std::uint32_t red = rgba_word(255, 0, 0), blue = rgba_word(0, 0, 255);
    d.set_background(graphics::texture::get(make_gl_surface(2, 2, {red, red, blue, blue})));
    // Each colour at the fade over black; the fade drops by 0.05 a frame while above 0.25.
    const struct {
        int frames;
        int grey;
    } cases[] = {{1, 242}, {5, 191}, {15, 64}, {25, 64}};
    // Counts draws over all the cases, since each draw moves the fade on by one step; the cases
    // must therefore stay in rising order. The first draw already shows 0.95 * 255 = 242, and the
    // fifteenth 0.25 * 255, about 64.
    int drawn = 0;
    for (const auto& c : cases) {
        for (; drawn < c.frames; ++drawn) {
            gl_test_support::clear_to(0, 0, 0);
            d.draw();
        }
        // In these words blue sits in bits 16 to 23 and red in the low byte. The rows 2 and 13 lie
        // well away from the middle of the 16-pixel dialog, where the two colours meet.
        EXPECT_NEAR(int(pixel(8, 2) >> 16 & 0xff), c.grey, 1) << c.frames;
        EXPECT_EQ(pixel(8, 2) & 0xff, 0u) << c.frames;
        EXPECT_NEAR(int(pixel(8, 13) & 0xff), c.grey, 1) << c.frames;
        EXPECT_EQ(pixel(8, 13) >> 16 & 0xff, 0u) << c.frames;
    }
    set_gui_hooks(saved);
}
