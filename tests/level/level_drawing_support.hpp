// A level built in code for the drawing tests: a tile sheet, two tile layers (the second
// scrolling at half speed), a background of two parallax layers and a foreground layer, water and
// a character, with the screen set to the test window's size.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/raster.hpp"
#include "level/background.hpp"
#include "level/level.hpp"
#include "level/water.hpp"
#include "level_test_support.hpp"

namespace level_drawing_support {

struct rgb {
    int r, g, b;
};

// Ground tile: grass on top, an outline down the left, a lit right edge, earth shaded by row.
const rgb ground_left = {40, 25, 10};
const rgb ground_right = {230, 190, 120};
inline rgb ground_body(int row) {
    return {150 - 4 * row, 95 - 3 * row, 50 - 2 * row};
}
// Stone of the far layer: a dark left outline, grey shaded by column.
const rgb stone_left = {60, 60, 80};
inline rgb stone_body(int col) {
    return {120 + 4 * col, 120 + 4 * col, 135 + 4 * col};
}
// Hills: a tree trunk in the image's first two columns, grass shaded by row.
const rgb trunk = {90, 55, 30};
inline rgb hill(int row) {
    return {60 + 6 * row, 140 + 4 * row, 50 + 2 * row};
}
const rgb cloud = {250, 250, 255};
const rgb bush = {30, 110, 40};
const rgb sky = {0x64, 0x96, 0xc8};
const rgb earth = {0x3c, 0x2a, 0x1e};
const rgb body_colour = {200, 60, 60};
const unsigned char water_colour[4] = {120, 60, 0, 255};

inline std::uint32_t word(const rgb& c, int a = 255) {
    return rgba_word(c.r, c.g, c.b, a);
}

// The back buffer's pixel at (x, y) from the top left, each channel within the tolerance.
inline testing::AssertionResult pixel_is(int x, int y, const rgb& c, int tolerance = 0) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, gl_test_support::window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    const int want[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(p[i] - want[i]) > tolerance) {
            return testing::AssertionFailure()
                   << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                   << int(p[2]) << ", expected " << c.r << "," << c.g << "," << c.b;
        }
    }
    return testing::AssertionSuccess();
}

// Four cells of 16x16: 0 ground, 1 stone.
inline void write_sheet(const std::string& path) {
    std::vector<std::uint32_t> px(64 * 16, rgba_word(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgb g = y == 0 ? rgb{70, 160, 50} : ground_body(y);
            if (y > 0 && x == 0) g = ground_left;
            if (y > 0 && x == 15) g = ground_right;
            px[y * 64 + x] = word(g);
            px[y * 64 + 16 + x] = word(x == 0 ? stone_left : stone_body(x));
        }
    }
    write_image(path, make_gl_surface(64, 16, px));
}

inline void write_backdrops() {
    std::vector<std::uint32_t> hills(32 * 16, rgba_word(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A rolling crest: the top rows are sky except under the hill tops.
            const int crest = 4 + (x % 16 < 8 ? x % 8 : 8 - x % 8) / 2;
            if (x < 2 && y >= 2) {
                hills[y * 32 + x] = word(trunk);
            } else if (y >= crest) {
                hills[y * 32 + x] = word(hill(y));
            }
        }
    }
    write_image("images/ld_hills.png", make_gl_surface(32, 16, hills));
    std::vector<std::uint32_t> clouds(32 * 8, rgba_word(0, 0, 0, 0));
    for (int y = 2; y < 7; ++y) {
        for (int x = 4; x < 28; ++x)
            clouds[y * 32 + x] = word(y == 6 ? rgb{200, 205, 220} : cloud);
    }
    write_image("images/ld_clouds.png", make_gl_surface(32, 8, clouds));
    std::vector<std::uint32_t> leaves(32 * 8, rgba_word(0, 0, 0, 0));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (y >= 2 + (x % 6 == 0)) leaves[y * 32 + x] = word(y == 2 ? rgb{60, 150, 70} : bush);
        }
    }
    write_image("images/ld_bush.png", make_gl_surface(32, 8, leaves));
}

// A shaded box with a dark outline, drawn where the object stands.
class box_character : public test_entity {
public:
    box_character(int x, int y) : test_entity(x, y, true, 24, 32) {}
    void draw() const override {
        graphics::draw_rect(rect(x(), y(), 24, 32), graphics::color(40, 10, 10, 255));
        graphics::draw_rect(rect(x() + 2, y() + 2, 20, 28),
                            graphics::color(body_colour.r, body_colour.g, body_colour.b, 255));
        graphics::draw_rect(rect(x() + 4, y() + 4, 6, 6), graphics::color(255, 200, 200, 255));
    }
};

}  // namespace level_drawing_support

// The screen is the test window, in the GL state the program's video mode leaves.
class scene_fixture : public gl_test {
protected:
    void SetUp() override {
        gl_test::SetUp();
        saved_ = {preferences::virtual_screen_width(), preferences::virtual_screen_height(),
                  preferences::actual_screen_width(), preferences::actual_screen_height()};
        preferences::set_virtual_screen_width(gl_test_support::window_width);
        preferences::set_virtual_screen_height(gl_test_support::window_height);
        preferences::set_actual_screen_width(gl_test_support::window_width);
        preferences::set_actual_screen_height(gl_test_support::window_height);
        // As the program's video mode leaves them.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    void TearDown() override {
        preferences::set_virtual_screen_width(saved_[0]);
        preferences::set_virtual_screen_height(saved_[1]);
        preferences::set_actual_screen_width(saved_[2]);
        preferences::set_actual_screen_height(saved_[3]);
        gl_test::TearDown();
    }

private:
    std::vector<int> saved_;
};
