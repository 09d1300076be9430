#include "graphics/screen.hpp"

#include <gtest/gtest.h>

#include "formula/formula_constants.hpp"
#include "foundation/preferences.hpp"

namespace {

// The formula constants read the drawn size through the hook the graphics library installs: at
// zoom 2 they differ from the virtual size they fall back to.
TEST(Screen, DrawnSizeAndItsConstantsFollowTheZoom) {
    const int width = preferences::virtual_screen_width();
    const int height = preferences::virtual_screen_height();
    preferences::set_virtual_screen_width(640);
    preferences::set_virtual_screen_height(480);
    static const struct {
        void (*step)();
        int zoom;
    } steps[] = {
        {graphics::zoom_in, 2}, {graphics::zoom_out, 1}, {graphics::zoom_out, 1},
        {graphics::zoom_in, 2}, {graphics::zoom_in, 3},  {graphics::zoom_in, 4},
        {graphics::zoom_in, 5}, {graphics::zoom_in, 5},  {graphics::reset_zoom, 1},
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(graphics::screen_width(), 640 * s.zoom);
        EXPECT_EQ(graphics::screen_height(), 480 * s.zoom);
        EXPECT_EQ(game_logic::get_constant("SCREEN_WIDTH").as_int(), 640 * s.zoom);
        EXPECT_EQ(game_logic::get_constant("SCREEN_HEIGHT").as_int(), 480 * s.zoom);
    }
    graphics::reset_zoom();
    preferences::set_virtual_screen_width(width);
    preferences::set_virtual_screen_height(height);
}

}  // namespace
