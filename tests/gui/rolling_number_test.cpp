#include "gui/rolling_number.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/raster_test_support.hpp"

namespace {

class RollingNumber : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        std::filesystem::create_directories("images");
        std::filesystem::create_symlink(source_root() + "/images/statusbar.png",
                                        "images/statusbar.png");
        sheet_ = gl_words(read_image("images/statusbar.png"));
        ASSERT_EQ(sheet_.size(), 400u * 104u);
    }

    // One quad of a queue: its cell's left edge, top and bottom, and the character it shows.
    struct glyph {
        int x, top, bottom;
        char c;
        bool operator==(const glyph& g) const {
            return x == g.x && top == g.top && bottom == g.bottom && c == g.c;
        }
    };

    static std::vector<glyph> glyphs(const graphics::blit_queue& q) {
        const graphics::texture t = graphics::texture::get("statusbar.png");
        std::vector<glyph> out;
        const std::vector<GLshort>& v = q.vertices();
        const std::vector<GLfloat>& uv = q.texcoords();
        EXPECT_EQ(v.size() % 8, 0u);
        for (size_t i = 0; i + 8 <= v.size(); i += 8) {
            EXPECT_EQ(v[i + 4] - v[i], 18) << "glyph width";
            char c = '?';
            for (int k = -3; k <= 9; ++k) {
                if (std::fabs(uv[i] - t.translate_coord_x((234 + 9 * k) / 400.0f)) < 1e-6)
                    c = char('0' + k);
            }
            out.push_back({v[i], v[i + 1], v[i + 3], c});
        }
        return out;
    }

    // What a glyph drawn into the screen rectangle (x, top)-(x + w, bottom) shows of the rows
    // v1..v2 of its sheet cell, painted over the expected frame of the area at (ax, ay); pixels
    // whose centre falls on a texel edge could go either way and are marked unchecked.
    void paint(std::vector<std::uint32_t>& frame, std::vector<bool>& checked, int ax, int ay,
               int aw, char c, int x, int top, int w, int bottom, double v1, double v2) const {
        const int u1 = 234 + 9 * (c - '0');
        for (int py = top; py < bottom; ++py) {
            for (int px = x; px < x + w; ++px) {
                const double tx = u1 + (px - x + 0.5) * 8.0 / w;
                const double ty = v1 + (py - top + 0.5) * (v2 - v1) / (bottom - top);
                const size_t at = size_t(py - ay) * aw + (px - ax);
                const std::uint32_t texel = sheet_[int(ty) * 400 + int(tx)];
                if (texel >> 24) frame[at] = texel | 0xff000000;
                const bool edge =
                    std::fabs(tx - std::round(tx)) < 0.02 || std::fabs(ty - std::round(ty)) < 0.02;
                if (edge) checked[at] = false;
            }
        }
    }

    testing::AssertionResult area_matches(const std::string& label, int ax, int ay, int aw, int ah,
                                          const std::vector<std::uint32_t>& expected,
                                          const std::vector<bool>& checked) {
        const std::vector<std::uint32_t> got = gl_test_support::read_frame(ax, ay, aw, ah);
        const std::string path = gl_test_support::save_frame(label);
        for (size_t i = 0; i < got.size(); ++i) {
            if (checked[i] && got[i] != expected[i]) {
                return testing::AssertionFailure()
                       << "pixel (" << ax + int(i) % aw << ", " << ay + int(i) / aw << ") is 0x"
                       << std::hex << got[i] << ", expected 0x" << expected[i] << "; frame "
                       << path;
            }
        }
        return testing::AssertionSuccess();
    }

    std::vector<std::uint32_t> sheet_;
};

TEST_F(RollingNumber, ChangingDigitsRollOutAtTheTopAndInFromTheBottom) {
    // The queued digits keep the sheet they first took until exit, and with it the texture
    // manager of that time.
    RUN_IN_OWN_PROCESS();
    static const struct {
        int number, places;
        std::vector<glyph> expected;
    } cases[] = {
        // 012 rolling to 013 halfway: the 2 keeps its lower half at the top of its cell, the 3
        // shows its upper half at the bottom.
        {1250, 3, {{10, 20, 34, '0'}, {28, 20, 34, '1'}, {46, 20, 27, '2'}, {46, 27, 34, '3'}}},
        {1200, 3, {{10, 20, 34, '0'}, {28, 20, 34, '1'}, {46, 20, 34, '2'}}},
        // 14 x 0.99 and 14 x 0.01, truncated.
        {1299, 2, {{10, 20, 34, '1'}, {28, 20, 21, '2'}, {28, 20, 34, '3'}}},
        // Only the first character of 9 and 10 is compared and drawn.
        {950, 1, {{10, 20, 27, '9'}, {10, 27, 34, '1'}}},
        // -01 to 000 with rem -50: the old characters move down, the new ones are not drawn.
        {-150, 3, {{10, 27, 34, '-'}, {28, 20, 34, '0'}, {46, 27, 34, '1'}}},
        {1250, 0, {}},
    };
    for (const auto& c : cases) {
        graphics::blit_queue q;
        ASSERT_TRUE(draw_rolling_number(q, c.number, c.places, 10, 20));
        EXPECT_EQ(q.texture(), graphics::texture::get("statusbar.png").get_id());
        EXPECT_TRUE(glyphs(q) == c.expected) << c.number << " in " << c.places << " places";
    }
}

TEST_F(RollingNumber, PlacesThatDoNotFitTheBuffersAreRefused) {
    for (int places : {-1, max_rolling_places + 1, INT_MAX, INT_MIN}) {
        graphics::blit_queue q;
        EXPECT_FALSE(draw_rolling_number(q, 1250, places, 0, 0)) << places;
        EXPECT_TRUE(q.empty());
        EXPECT_EQ(q.texture(), 0u);
        EXPECT_FALSE(blit_rolling_number(1250, places, 0, 0)) << places;
    }
    // The widest count and the longest number still fit: 127 cells of 4 quad corners each.
    graphics::blit_queue q;
    ASSERT_TRUE(draw_rolling_number(q, INT_MIN, max_rolling_places, 0, 0));
    EXPECT_EQ(q.vertices().size(), size_t(max_rolling_places) * 8);
}

TEST_F(RollingNumber, QueuedDigitsAreDrawnFromTheSheet) {
    // The queued digits keep the sheet they first took until exit, and with it the texture
    // manager of that time.
    RUN_IN_OWN_PROCESS();
    graphics::blit_queue q;
    ASSERT_TRUE(draw_rolling_number(q, 1250, 3, 20, 30));
    q.do_blit();
    const int ax = 20, ay = 30, aw = 54, ah = 14;
    std::vector<std::uint32_t> expected(aw * ah, rgba_word(0, 0, 0));
    std::vector<bool> checked(expected.size(), true);
    paint(expected, checked, ax, ay, aw, '0', 20, 30, 18, 44, 63, 70);
    paint(expected, checked, ax, ay, aw, '1', 38, 30, 18, 44, 63, 70);
    // The 2's last three and a half rows at twice their height, then the 3's first three and a
    // half.
    paint(expected, checked, ax, ay, aw, '2', 56, 30, 18, 37, 66.5, 70);
    paint(expected, checked, ax, ay, aw, '3', 56, 37, 18, 44, 63, 66.5);
    EXPECT_TRUE(area_matches("queued", ax, ay, aw, ah, expected, checked));
    // A digit shows at all: the gold of the 1 in the middle of its cell.
    EXPECT_NE(gl_test_support::read_frame(46, 37, 1, 1)[0], rgba_word(0, 0, 0));
}

TEST_F(RollingNumber, ImmediateDigitsAreSixteenPixelsWide) {
    ASSERT_TRUE(blit_rolling_number(1299, 2, 100, 60));
    const int ax = 100, ay = 60, aw = 36, ah = 14;
    std::vector<std::uint32_t> expected(aw * ah, rgba_word(0, 0, 0));
    std::vector<bool> checked(expected.size(), true);
    paint(expected, checked, ax, ay, aw, '1', 100, 60, 16, 74, 63, 70);
    paint(expected, checked, ax, ay, aw, '2', 118, 60, 16, 61, 69.5, 70);
    paint(expected, checked, ax, ay, aw, '3', 118, 60, 16, 74, 63, 70);
    EXPECT_TRUE(area_matches("immediate", ax, ay, aw, ah, expected, checked));
}

}  // namespace
