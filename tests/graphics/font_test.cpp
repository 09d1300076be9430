/*
 * Checks how texts become textures: when two requests share one, how lines are stacked and
 * measured, and where the pixels land when blitted. The fixture starts a font manager before a
 * test and destroys it before the raster set-up is taken down. Sharing is told by texture id, and
 * sizes are compared with those of other rendered texts, so no pixel size of the font is fixed
 * here. The last test goes without the fixture to see what a request does when no manager was
 * started.
 */
#include "graphics/font.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/diagnostics.hpp"
#include "raster_test_support.hpp"

namespace {

const SDL_Color white = {255, 255, 255, 0};
const SDL_Color red = {255, 0, 0, 0};

class Font : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        diagnostics::capture printed;
        ttf_.reset(new font::manager);
        EXPECT_EQ(printed.take(), "initialized ttf\n");
    }
    void TearDown() override {
        ttf_.reset();
        raster_test::TearDown();
    }

    std::unique_ptr<font::manager> ttf_;
};

TEST_F(Font, RepeatedRequestsShareOneTexture) {
    const graphics::texture a = font::render_text("score", white, 14);
    ASSERT_GT(a.width(), 0);
    EXPECT_EQ(font::render_text("score", white, 14).get_id(), a.get_id());
    // Colour and size are varied one at a time, so either difference alone must give a new
    // texture; even the fourth colour byte counts.
    SDL_Color other_fourth = white;
    other_fourth.unused = 1;
    EXPECT_NE(font::render_text("score", other_fourth, 14).get_id(), a.get_id());
    EXPECT_NE(font::render_text("score", white, 15).get_id(), a.get_id());
}

// The first manager's fonts die with its library; the next one opens them again.
TEST_F(Font, LaterManagerOpensTheFontsAgain) {
    ASSERT_GT(font::render_text("before", white, 17).width(), 0);
    // Emptied first because reset(new ...) alone would construct the second manager before
    // destroying the first.
    ttf_.reset();
    {
        const diagnostics::capture quiet;
        ttf_.reset(new font::manager);
    }
    // Both texts are new and five characters long, so equal widths show that the reopened font
    // gives its characters one width.
    EXPECT_EQ(font::render_text("after", white, 17).width(),
              font::render_text("befor", white, 17).width());
}

TEST_F(Font, FifthRequestReplacesTheFirst) {
    const graphics::texture first = font::render_text("one", white, 12);
    const graphics::texture second = font::render_text("two", white, 12);
    font::render_text("three", white, 12);
    font::render_text("four", white, 12);
    // This hit does not renew "one": the fifth text still pushes it out, so places go by order of
    // making, not of last use.
    EXPECT_EQ(font::render_text("one", white, 12).get_id(), first.get_id());
    font::render_text("five", white, 12);
    EXPECT_NE(font::render_text("one", white, 12).get_id(), first.get_id());
    // The sixth request took the place of "two".
    EXPECT_NE(font::render_text("two", white, 12).get_id(), second.get_id());
}

TEST_F(Font, LinesStackAndBlankLinesAreDropped) {
    const int line = font::render_text("a", white, 16).height();
    ASSERT_GT(line, 0);
    static const struct {
        const char* text;
        int lines;
    } cases[] = {{"a\nb", 2}, {"a\n\nb", 2}, {"a\n   \nb", 2}, {"a\n", 1}, {"ab\nc\nd", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(font::render_text(c.text, white, 16).height(), c.lines * line) << c.text;
    }
    // Nothing is left once the blank lines are dropped, so the width is 0; otherwise the widest
    // line sets it.
    EXPECT_EQ(font::render_text("\n \n", white, 16).width(), 0);
    EXPECT_EQ(font::render_text("abc\nd", white, 16).width(),
              font::render_text("abc", white, 16).width());
}

TEST_F(Font, CharacterCellIsMeasuredOncePerSize) {
    const int width = font::char_width(22);
    EXPECT_EQ(width, font::render_text("ABCDEFABCDEF", {0, 0, 0, 0}, 22).width() / 12);
    EXPECT_EQ(font::char_height(22), font::render_text("A", {0, 0, 0, 0}, 22).height());
    EXPECT_EQ(font::char_width(22), width);
}

TEST_F(Font, TextIsDrawnWhereItIsBlitted) {
    const graphics::texture t = font::render_text("Velmorin", red, 20);
    graphics::blit_texture(t, 30, 40);
    gl_test_support::save_frame("");
    int lit = 0, outside = 0;
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(
        0, 0, gl_test_support::window_width, gl_test_support::window_height);
    for (int y = 0; y != gl_test_support::window_height; ++y) {
        for (int x = 0; x != gl_test_support::window_width; ++x) {
            if (frame[y * gl_test_support::window_width + x] == rgba_word(0, 0, 0)) continue;
            const bool inside = x >= 30 && x < 30 + t.width() && y >= 40 && y < 40 + t.height();
            ++(inside ? lit : outside);
            if (inside) {
                // Red text may have darker edge pixels, but these two colour bytes stay zero in
                // any shade of red.
                EXPECT_EQ(frame[y * gl_test_support::window_width + x] & 0xffff00, 0u);
            }
        }
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(outside, 0);
}

// Without the TrueType library started no font opens.
TEST(FontDeathTest, FontThatCannotBeOpenedEndsTheProgramWithAFailure) {
    // This style runs the test again in a fresh process instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(font::render_text("x", white, 13), testing::ExitedWithCode(1),
                "^Failed to open font: FreeMono.ttf\n$");
}

}  // namespace
