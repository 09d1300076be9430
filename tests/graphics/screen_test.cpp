#include "graphics/screen.hpp"

#include <gtest/gtest.h>

#include "formula/formula_constants.hpp"
#include "foundation/preferences.hpp"

namespace {

// The formula constants read the drawn size through the service the graphics library fills in.
TEST(Screen, DrawnSizeAndItsConstants) {
    const int width = preferences::virtual_screen_width();
    const int height = preferences::virtual_screen_height();
    preferences::set_virtual_screen_width(640);
    preferences::set_virtual_screen_height(480);
    EXPECT_EQ(graphics::screen_width(), 640);
    EXPECT_EQ(graphics::screen_height(), 480);
    EXPECT_EQ(game_logic::get_constant("SCREEN_WIDTH").as_int(), 640);
    EXPECT_EQ(game_logic::get_constant("SCREEN_HEIGHT").as_int(), 480);
    preferences::set_virtual_screen_width(width);
    preferences::set_virtual_screen_height(height);
}

}  // namespace
