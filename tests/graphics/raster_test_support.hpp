// The fixture of drawing tests that go through the raster: the shared GL window with the virtual
// screen and the window both its size, the raster's own GL state, and a black drawn screen.
#pragma once

#include "foundation/preferences.hpp"
#include "gl_test_support.hpp"
#include "graphics/raster.hpp"

class raster_test : public gl_test {
protected:
    void SetUp() override {
        preferences::set_virtual_screen_width(gl_test_support::window_width);
        preferences::set_virtual_screen_height(gl_test_support::window_height);
        preferences::set_actual_screen_width(gl_test_support::window_width);
        preferences::set_actual_screen_height(gl_test_support::window_height);
        gl_test::SetUp();
        ASSERT_TRUE(graphics::set_video_mode(gl_test_support::window_width,
                                             gl_test_support::window_height));
        prepare_raster();
        gl_test_support::clear_to(0, 0, 0);
    }
    void TearDown() override {
        graphics::flush_blit_texture();
        graphics::clear_pixel_detection();
        graphics::reset_zoom();
        glDisable(GL_SCISSOR_TEST);
        gl_test::TearDown();
        preferences::set_virtual_screen_width(800);
        preferences::set_virtual_screen_height(600);
        preferences::set_actual_screen_width(800);
        preferences::set_actual_screen_height(600);
    }

    // The window pixel at (x, y), y downwards, as an opaque word of the GL layout.
    static std::uint32_t pixel(int x, int y) {
        std::uint32_t word = 0;
        glReadBuffer(GL_BACK);
        glReadPixels(x, gl_test_support::window_height - y - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     &word);
        return word | 0xff000000;
    }

    // A texture of w x h words from a surface.
    static graphics::texture make_texture(int w, int h, const std::vector<std::uint32_t>& words) {
        return graphics::texture::get(make_gl_surface(w, h, words));
    }
};
