/*
 * Sizes image widgets with and without explicit dimensions, then draws a whole texture, a part of
 * one and an area without width, and compares the frame with a software model.
 */
#include "gui/image_widget.hpp"

#include <gtest/gtest.h>

#include "gui_test_support.hpp"

class ImageWidget : public gui_test {};

TEST_F(ImageWidget, ShowsTheTextureOrItsAreaAtTheWidgetSize) {
    gui::image_widget whole("gui/windows.png");
    EXPECT_EQ(whole.width(), 64);
    EXPECT_EQ(whole.height(), 32);
    // Each dimension falls back by itself: -1 takes the texture's 64 while the height stays 16.
    gui::image_widget half_height("gui/windows.png", -1, 16);
    EXPECT_EQ(half_height.width(), 64);
    EXPECT_EQ(half_height.height(), 16);

    gui::image_widget part("gui/hud.png", 40, 40);
    part.set_area(rect(0, 40, 20, 20));
    part.set_loc(70, 0);
    gui::image_widget flat_area("gui/hud.png", 128, 128);
    // An area of zero width does not restrict the drawing: the model expects texels (0, 0) to (64,
    // 80) over the full 128 x 128.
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
    want.draw(hud, 0, 0, 64, 80, 120, 0, 128, 128);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 250, 130, want.words()));
}
