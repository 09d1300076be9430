/*
 * Checks what gui::widget gives to the widgets derived from it, using the bare probe: tooltips,
 * translated texts and the conversion of mouse events to a widget's own space. The current
 * tooltip, the translation map, the screen sizes and the hooks are shared by all widgets, so what
 * one test sets there can reach the next. Tooltips are driven by motion events and read back
 * through gui::current_tooltip(), except in the last test, which draws one and checks pixels.
 */
#include "gui/widget.hpp"

#include <gtest/gtest.h>

#include "foundation/preferences.hpp"
#include "graphics/font.hpp"
#include "graphics/raster.hpp"
#include "gui/gui_hooks.hpp"
#include "gui_test_support.hpp"
#include "widget_test_support.hpp"

using namespace input_test_support;

class Widget : public gui_test {
protected:
    void TearDown() override {
        // The map is global, and a translation left in it would change the texts of later tests.
        gui::clear_translations();
        gui_test::TearDown();
    }
};

TEST_F(Widget, TooltipShowsOnUnclaimedMotionInsideWithBothEdgesInclusive) {
    probe w(20, 20);
    w.set_loc(10, 10);
    w.set_tooltip("hint");
    // The widget covers 10 to 10 + 20 and the far edge still counts, so 30 shows the tooltip and
    // 31 is the first column outside.
    w.process_event(motion_event(30, 30), false);
    ASSERT_TRUE(gui::current_tooltip());
    EXPECT_EQ(*gui::current_tooltip(), "hint");
    w.process_event(motion_event(31, 20), true);
    EXPECT_TRUE(gui::current_tooltip()) << "a claimed motion removes nothing";
    w.process_event(motion_event(31, 20), false);
    EXPECT_FALSE(gui::current_tooltip());
    w.process_event(motion_event(15, 15), true);
    EXPECT_FALSE(gui::current_tooltip()) << "a claimed motion shows nothing";
}

TEST_F(Widget, OnlyTheWidgetWhoseTooltipIsCurrentRemovesIt) {
    probe a(10, 10), b(10, 10);
    b.set_loc(5, 0);
    a.set_tooltip("a");
    b.set_tooltip("b");
    // a spans 0 to 10 and b 5 to 15, so x = 7 lies in both. The widget handling the motion last
    // wins, which makes b's text current.
    a.process_event(motion_event(7, 5), false);
    b.process_event(motion_event(7, 5), false);
    EXPECT_EQ(*gui::current_tooltip(), "b");
    // x = 12 is outside a but inside b.
    a.process_event(motion_event(12, 5), false);
    EXPECT_EQ(*gui::current_tooltip(), "b") << "a's text is not current, so b's stays";
    a.process_event(motion_event(2, 5), false);
    EXPECT_EQ(*gui::current_tooltip(), "a") << "a shows again at its next entry";
    {
        probe c(10, 10);
        c.set_tooltip("c");
        // c replaces a's text as the current one, and its destruction at the end of this block
        // must clear it, or the tooltip would outlive its widget.
        c.process_event(motion_event(1, 1), false);
        EXPECT_EQ(*gui::current_tooltip(), "c");
    }
    EXPECT_FALSE(gui::current_tooltip()) << "a destroyed widget takes its tooltip along";
}

TEST_F(Widget, TooltipsAndTextsPassThroughTheTranslationMap) {
    EXPECT_EQ(gui::translate_string("Open"), "Open");
    gui::add_translation("Open", "Ouvrir");
    EXPECT_EQ(gui::translate_string("Open"), "Ouvrir");
    probe w(10, 10);
    w.set_tooltip("Open");
    w.process_event(motion_event(5, 5), false);
    EXPECT_EQ(*gui::current_tooltip(), "Ouvrir");
    w.set_tooltip("Close");
    EXPECT_FALSE(gui::current_tooltip()) << "a new text removes the displayed one";
}

TEST_F(Widget, NormalisingScalesWindowPixelsToTheVirtualScreenAndMoves) {
    const struct {
        int actual_w, actual_h, px, py, wx, wy, want_x, want_y;
    } cases[] = {
        {256, 192, 100, 50, 10, 20, 90, 30},
        {512, 384, 200, 150, 20, 30, 80, 45},
        {512, 384, 201, 151, 0, 0, 100, 75},
        {256, 192, 5, 5, 10, 10, 65531, 65531},
    };
    // The position is scaled first and the widget's location taken off afterwards: 200 * 256 / 512
    // - 20 = 80. Fractions are dropped, so 201 becomes 100. A point left of or above the widget
    // wraps, since SDL's button coordinates are unsigned 16 bit: 5 - 10 = -5 is stored as 65531.
    for (const auto& c : cases) {
        preferences::set_actual_screen_width(c.actual_w);
        preferences::set_actual_screen_height(c.actual_h);
        probe w(1, 1);
        w.set_loc(c.wx, c.wy);
        SDL_Event e = button_event(SDL_MOUSEBUTTONDOWN, c.px, c.py);
        w.normalize_event(&e);
        EXPECT_EQ(e.button.x, c.want_x) << c.actual_w << " " << c.px;
        EXPECT_EQ(e.button.y, c.want_y) << c.actual_h << " " << c.py;
        SDL_Event m = motion_event(c.px, c.py);
        w.normalize_event(&m);
        EXPECT_EQ(m.motion.x, c.want_x);
        // Key events carry no position and must come through unchanged.
        SDL_Event k = key_event(SDL_KEYDOWN, SDLK_a);
        const SDL_Event before = k;
        w.normalize_event(&k);
        EXPECT_EQ(k.key.keysym.sym, before.key.keysym.sym);
    }
}

TEST_F(Widget, TheFullSizeExampleLandsAtHalfTheWindowPosition) {
    preferences::set_virtual_screen_width(800);
    preferences::set_virtual_screen_height(600);
    preferences::set_actual_screen_width(1600);
    preferences::set_actual_screen_height(1200);
    probe w(1, 1);
    SDL_Event e = motion_event(400, 300);
    w.normalize_event(&e);
    EXPECT_EQ(e.motion.x, 200);
    EXPECT_EQ(e.motion.y, 150);
}

namespace {

void mirror(int* x, int* y) {
    *x = 1000 - *x;
    *y = 1000 - *y;
}

}  // namespace

TEST_F(Widget, ScaledPositionsGoThroughTheTouchControls) {
    gui_hooks hooks = get_gui_hooks();
    const gui_hooks saved = hooks;
    // The hook runs before the widget's location is taken off: 1000 - 10 - 1 = 989. The other
    // order would give 1000 - (10 - 1) = 991.
    hooks.translate_mouse_coords = &mirror;
    set_gui_hooks(hooks);
    probe w(1, 1);
    w.set_loc(1, 2);
    SDL_Event e = motion_event(10, 20);
    w.normalize_event(&e);
    // The hooks are global, so the saved ones go back before anything else is done.
    set_gui_hooks(saved);
    EXPECT_EQ(e.motion.x, 989);
    EXPECT_EQ(e.motion.y, 978);
}

TEST_F(Widget, TooltipSitsAboveThePointerInsideTheScreen) {
    // The probe covers the whole screen, so the motion is sure to make its tooltip current.
    probe w(256, 192);
    w.set_tooltip("tip");
    w.process_event(motion_event(1, 1), false);
    const graphics::texture text = font::render_text("tip", graphics::color_yellow(), 18);
    // The box is 20 pixels larger than the text each way. It is centred on the pointer with its
    // bottom at the pointer's row, then pushed back inside the screen: at x = 250 it ends at 256,
    // and at (2, 2) it starts at (0, 0).
    const int box_w = text.width() + 20, box_h = text.height() + 20;
    const struct {
        int mx, my, x, y;
    } cases[] = {{2, 2, 0, 0},
                 {128, 100, 128 - box_w / 2, 100 - box_h},
                 {250, 100, 256 - box_w, 100 - box_h},
                 {128, 191, 128 - box_w / 2, 191 - box_h}};
    for (const auto& c : cases) {
        devices().x = c.mx;
        devices().y = c.my;
        gl_test_support::clear_to(255, 255, 255);
        gui::draw_tooltip();
        // Black at alpha 160 over white.
        const std::uint32_t box = rgba_word(95, 95, 95);
        EXPECT_EQ(pixel(c.x, c.y), box) << c.mx << "," << c.my;
        EXPECT_EQ(pixel(c.x + box_w - 1, c.y + box_h - 1), box) << c.mx << "," << c.my;
        // A neighbouring pixel is checked only where the box doesn't touch that side of the
        // screen.
        if (c.x > 0) {
            EXPECT_EQ(pixel(c.x - 1, c.y), rgba_word(255, 255, 255));
        }
        if (c.x + box_w < 256) {
            EXPECT_EQ(pixel(c.x + box_w, c.y), rgba_word(255, 255, 255));
        }
        if (c.y + box_h < 192) {
            EXPECT_EQ(pixel(c.x, c.y + box_h), rgba_word(255, 255, 255));
        }
    }
    gl_test_support::save_frame("");
}
