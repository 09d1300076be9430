/*
 * Checks the two colour types and how a transform is applied when drawing. A color holds four
 * bytes, while a color_transform holds ints that may be negative or above 255 until to_color
 * clamps them. The first cases compare components after construction, parsing and arithmetic. The
 * drawing case records the GL state seen by its callback, then reads back real pixels.
 */
#include "graphics/color_utils.hpp"

#include <gtest/gtest.h>

#include "foundation/unit_test.hpp"
#include "gl_test_support.hpp"

namespace {

using graphics::color;
using graphics::color_transform;

std::vector<int> bytes(const color& c) {
    return {c.r(), c.g(), c.b(), c.a()};
}

// Returns the components as stored, so values outside 0 to 255 stay visible to the comparisons.
std::vector<int> parts(const color_transform& t) {
    return {t.r(), t.g(), t.b(), t.a()};
}

TEST(Color, RegisteredTestPasses) {
    // Running by name also guards against a lost registration, since an unknown name makes
    // run_tests return false.
    const std::vector<std::string> names{"color"};
    EXPECT_TRUE(test::run_tests(&names));
}

TEST(Color, ComponentsPackedValueAndFormulaKeys) {
    // The constructor from four ints clamps: 300 becomes 255 and -5 becomes 0. Parsing text,
    // tested further down, wraps instead.
    EXPECT_EQ(bytes(color(300, -5, 0, 255)), (std::vector<int>{255, 0, 0, 255}));
    const color c(0x11223344u);
    EXPECT_EQ(bytes(c), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(c.rgba(), 0x11223344u);
    // Bytes in memory are R, G, B, A, as a pixel of the GL layout.
    EXPECT_EQ(c.word(), 0x44332211u);
    EXPECT_EQ(color::from_word(c.word()), c);
    EXPECT_EQ(c.get_value("r").as_int(), 0x11);
    EXPECT_EQ(c.get_value("a").as_int(), 0x44);
    EXPECT_TRUE(c.get_value("x").is_null());
    std::vector<float> v;
    // Components are scaled by 1/255, so 51 gives 0.2.
    color(255, 0, 51, 255).add_to_vector(&v);
    EXPECT_EQ(v, (std::vector<float>{1.0f, 0.0f, 0.2f, 1.0f}));
}

TEST(Color, Text) {
    // Text values are cut to a byte, so 300 gives 300 - 256 = 44 and -5 gives 251. Empty fields
    // between commas are skipped and a missing alpha is 255. Fewer than three or more than four
    // values give all zeros. A field is read up to its first character that is not part of a
    // number, so "7x" is 7 and "y" is 0.
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"300,-5,0,255", {44, 251, 0, 255}},
        {"1,2", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"1,2,3,4,5", {0, 0, 0, 0}},
        {"10 , 20 ,, 30", {10, 20, 30, 255}},
        {"7x,y,+3", {7, 0, 3, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(color(std::string(c.text))), c.expected) << c.text;
}

TEST(ColorTransform, TextAndItsWriter) {
    // Parsing is more lenient than for color: missing components become 255, a fifth is ignored,
    // and values are neither clamped nor wrapped.
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"", {255, 255, 255, 255}},
        {"100", {100, 255, 255, 255}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {"-10, 300,0", {-10, 300, 0, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parts(color_transform(std::string(c.text))), c.expected) << c.text;
    }
    EXPECT_EQ(color_transform(-10, 300, 0, 255).to_string(), "-10,300,0,255");
    EXPECT_EQ(parts(color_transform(color(1, 2, 3, 4))), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(color_transform(1, -2, 3, 4).get_value("g").as_int(), -2);
    EXPECT_TRUE(color_transform(1, 2, 3, 4).get_value("x").is_null());
}

TEST(ColorTransform, FittingClampingAndArithmetic) {
    EXPECT_TRUE(color_transform(255, 255, 255, 255).fits_in_color());
    EXPECT_FALSE(color_transform(256, 0, 0, 0).fits_in_color());
    EXPECT_FALSE(color_transform(0, 0, 0, 256).fits_in_color());
    // Only values above 255 count as not fitting; a negative one passes and becomes 0 in to_color.
    EXPECT_TRUE(color_transform(-300, 0, 0, 0).fits_in_color());
    EXPECT_EQ(bytes(color_transform(600, -4, 12, 999).to_color()),
              (std::vector<int>{255, 0, 12, 255}));

    // Colours add without a limit, but alpha is not summed: 10 and 40 give 40.
    EXPECT_EQ(parts(color_transform(100, 200, 300, 10) + color_transform(1, 2, 3, 40)),
              (std::vector<int>{101, 202, 303, 40}));
    // Subtracted colours stop at 0, as 10 - 20 shows. Alpha is not subtracted; the smaller one
    // results in both cases, 255 from 400 and 7 from 7.
    EXPECT_EQ(parts(color_transform(600, 10, 5, 400) - color_transform(255, 20, 5, 255)),
              (std::vector<int>{345, 0, 0, 255}));
    EXPECT_EQ(parts(color_transform(6, 10, 5, 7) - color_transform(1, 2, 3, 255)),
              (std::vector<int>{5, 8, 2, 7}));
}

// Text that is not six characters long gives black. In "12zz56" the digits before the first bad
// one are read as the number 0x12, which lands in the lowest byte, blue.
TEST(HexColor, SixDigitsOrBlack) {
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"FF8000", {255, 128, 0}}, {"00ff00", {0, 255, 0}}, {"fff", {0, 0, 0}},
        {"12zz56", {0, 0, 0x12}},  {"", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const SDL_Color got = graphics::parse_hex_sdl_color(c.text);
        EXPECT_EQ((std::vector<int>{got.r, got.g, got.b}), c.expected) << c.text;
        EXPECT_EQ(got.unused, 0);
    }
}

}  // namespace

namespace {

class ColorTransformDrawing : public gl_test {};

struct pass {
    std::vector<int> colour;
    GLint blend_dst;
};

std::vector<int> current_colour() {
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    std::vector<int> out;
    // Adding 0.5 rounds to the nearest byte, so a component that comes back slightly low from the
    // float is not cut to the value below.
    for (GLfloat f : c)
        out.push_back(int(f * 255.0f + 0.5f));
    return out;
}

// Components above 255 draw again additively, removing up to 255 a pass.
TEST_F(ColorTransformDrawing, ComponentsAbove255DrawAdditivePasses) {
    std::vector<pass> passes;
    // Red 600 is split into 255 + 255 + 90, one callback call each. The first pass blends normally
    // and the later ones use GL_ONE as destination factor, so they add to what is already drawn.
    graphics::draw_with_color_transform(color_transform(600, 0, 0, 255), [&] {
        GLint dst = 0;
        glGetIntegerv(GL_BLEND_DST, &dst);
        passes.push_back({current_colour(), dst});
    });
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].colour, (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(passes[0].blend_dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(passes[1].colour, (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(passes[1].blend_dst, GL_ONE);
    EXPECT_EQ(passes[2].colour, (std::vector<int>{90, 0, 0, 255}));
    // Colour and blending must be back to their usual values afterwards, or later drawing would be
    // tinted or added.
    EXPECT_EQ(current_colour(), (std::vector<int>{255, 255, 255, 255}));
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    passes.clear();
    // No component is above 255, so one pass draws with the values unchanged.
    graphics::draw_with_color_transform(color_transform(10, 20, 30, 40), [&] {
        passes.push_back({current_colour(), 0});
    });
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].colour, (std::vector<int>{10, 20, 30, 40}));

    // A grey image brightened past white in red: 100 normally, then 100 more added.
    const graphics::texture grey = graphics::texture::get(
        make_gl_surface(2, 2, std::vector<std::uint32_t>(4, rgba_word(100, 100, 100))));
    // The added pass builds on what the frame holds, so the expected sums need a black start.
    gl_test_support::clear_to(0, 0, 0);
    graphics::draw_with_color_transform(color_transform(510, 255, 255, 255),
                                        [&] { gl_test_support::draw_texture(grey, 0, 0, 8, 8); });
    // Green and blue are used up by the first pass and add nothing in the second, so they stay at
    // 100 while red reaches 200.
    EXPECT_TRUE(gl_test_support::frame_matches(
        "", 0, 0, 8, 8, std::vector<std::uint32_t>(64, rgba_word(200, 100, 100))));
}

}  // namespace
