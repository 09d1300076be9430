// The pictures the runtime shows of its own: the window icon, the loading screen's background and
// the inventory screen's sheet, drawn on a window of 800 x 600 as their screens draw them, frames
// read back and saved to look at.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"

namespace {

bool colour_key(std::uint32_t p) {
    const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
    return (r == 111 && g == 109 && b == 81) || (r == 249 && g == 48 && b == 61);
}

int luma(std::uint32_t p) {
    return ((p & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + ((p >> 16) & 0xff)) / 10;
}

// The shipped images and skin in the case's folder, a window of the default screen size: the
// first window of the test's process, since one opened again at another size keeps drawing at
// its first size.
class RuntimePictures : public in_test_folder {
protected:
    static const int width = 800, height = 600;

    void SetUp() override {
        const std::string root = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::filesystem::create_symlink(root + "/images", "images");
        gl_test_support::set_screen_size(width, height);
        ASSERT_TRUE(gl_test_support::open_window(width, height));
        manager_.reset(new graphics::texture::manager);
        ASSERT_TRUE(graphics::set_video_mode(width, height));
        const ksn::const_node_ptr skin = ksn::parse_ksn_from_file(root + "/data/gui.cfg");
        gui_section::init(skin);
        framed_gui_element::init(skin);
        graphical_font::init(ksn::parse_ksn_from_file(root + "/data/fonts.cfg"));
        gl_test_support::set_gl_state(width, height);
        prepare_raster();
        gl_test_support::clear_to(0, 0, 0);
    }
    void TearDown() override {
        graphics::flush_blit_texture();
        manager_.reset();
        gl_test_support::set_screen_size(800, 600);
        in_test_folder::TearDown();
    }

    static std::vector<std::uint32_t> finish_frame(const std::string& label) {
        graphics::flush_blit_texture();
        return gl_test_support::read_and_save_window(width, height, label);
    }

    static std::uint32_t at(const std::vector<std::uint32_t>& frame, int x, int y) {
        return frame[size_t(y) * width + x];
    }

private:
    std::unique_ptr<graphics::texture::manager> manager_;
};

TEST_F(RuntimePictures, WindowIconIsARoundPictureWithAClearCorner) {
    const graphics::surface icon = graphics::surface_cache::get("window-icon.png");
    ASSERT_FALSE(icon.null());
    const std::vector<std::uint32_t> words = gl_words(icon);
    ASSERT_EQ(icon->w, 32);
    ASSERT_EQ(icon->h, 32);
    for (std::uint32_t w : words) {
        EXPECT_TRUE((w >> 24) == 0 || (w >> 24) == 255);
        if (w >> 24) {
            EXPECT_FALSE(colour_key(w));
        }
    }
    EXPECT_EQ(words[0] >> 24, 0u);
    EXPECT_EQ(words[16 * 32 + 16] >> 24, 255u);
}

TEST_F(RuntimePictures, LoadingScreenFillsTheScreenCentredAtTwiceItsSize) {
    const graphics::texture background = graphics::texture::get("backgrounds/loading_screen.png");
    ASSERT_EQ(background.width(), 400);
    ASSERT_EQ(background.height(), 300);
    const std::vector<std::uint32_t> picture = gl_words(graphics::surface_cache::get(
        "backgrounds/loading_screen.png"));
    // Drawn as the loading screen draws it, then its bar and a message.
    const int cx = width / 2, cy = height / 2;
    graphics::blit_texture(background, cx - background.width(), cy - background.height(),
                           2 * background.width(), 2 * background.height(), 0, 0, 0, 1, 1);
    const std::vector<std::uint32_t> plain = finish_frame("picture");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t want = picture[size_t(y / 2) * 400 + x / 2] | 0xff000000;
            ASSERT_EQ(at(plain, x, y), want) << "at " << x << "," << y;
            ASSERT_FALSE(colour_key(want));
        }
    }
    // Behind the bar and the message the picture is dark, so that the white bar and the gold
    // letters stand out.
    long sum = 0, count = 0;
    for (int y = cy - 17; y < cy + 40; ++y) {
        for (int x = cx - 110; x < cx + 110; ++x, ++count)
            sum += luma(at(plain, x, y));
    }
    EXPECT_LT(sum / count, 70);

    graphics::draw_rect(rect(cx - 50, cy - 5, 100, 10), graphics::color(96, 96, 96, 255));
    graphics::draw_rect(rect(cx - 50, cy - 5, 40, 10), graphics::color(255, 255, 255, 255));
    const const_graphical_font_ptr font = graphical_font::get("door_label");
    ASSERT_TRUE(font);
    const std::string message = "LOADING OBJECTS...";
    font->draw(cx - font->dimensions(message).w() / 2, cy + 10, message);
    finish_frame("loading");
}

TEST_F(RuntimePictures, InventorySheetHoldsTheGridTheScreenDrawsAndItsCounts) {
    const graphics::texture sheet = graphics::texture::get("gui/inventory.png");
    ASSERT_GE(sheet.width(), 400);
    ASSERT_GE(sheet.height(), 322);
    const std::vector<std::uint32_t> texels = gl_words(graphics::surface_cache::get("gui/inventory.png"));
    const int w = sheet.width();
    const auto texel = [&](int x, int y) { return texels[size_t(y) * w + x]; };
    // The screen shows the first 400 x 240 whole: no clear texel, no colour key.
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 400; ++x) {
            ASSERT_EQ(texel(x, y) >> 24, 255u) << x << "," << y;
            ASSERT_FALSE(colour_key(texel(x, y))) << x << "," << y;
        }
    }
    // Under each of the six cells the selector frames (20 x 20 texels at (103 + 23c, 18 + 33r))
    // lies a hollow of one plain colour, set off from what is round it.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int x0 = 103 + 23 * c, y0 = 18 + 33 * r;
            for (int y = y0 + 4; y < y0 + 16; ++y) {
                for (int x = x0 + 4; x < x0 + 16; ++x)
                    ASSERT_EQ(texel(x, y), texel(x0 + 10, y0 + 10)) << "cell " << c << "," << r;
            }
            EXPECT_NE(texel(x0 - 2, y0 + 10), texel(x0 + 10, y0 + 10));
        }
    }
    // The counts 1 to 24: nine texels square, each its own, drawn through to its middle.
    std::set<std::vector<std::uint32_t>> counts;
    for (int k = 1; k <= 24; ++k) {
        std::vector<std::uint32_t> glyph;
        for (int y = 313; y < 322; ++y) {
            for (int x = 173 + 9 * k; x < 182 + 9 * k; ++x) {
                glyph.push_back(texel(x, y));
                if (x > 173 + 9 * k && x < 181 + 9 * k && y > 313 && y < 321) {
                    EXPECT_EQ(texel(x, y) >> 24, 255u) << "count " << k;
                }
            }
        }
        counts.insert(glyph);
    }
    EXPECT_EQ(counts.size(), 24u);

    // Drawn as the inventory screen draws it: the sheet at twice its size over the 800 x 480
    // layout, the selector on the second cell, pick-ups with their counts in three cells and two
    // more on the bottom row; below it the skin's window holding every count at twice its size.
    graphics::blit_texture(sheet, 0, 0, 800, 480, 0, 0, 0, 400.0f / w,
                           240.0f / sheet.height());
    const graphics::texture items = graphics::texture::get("characters/items.png");
    const float iw = float(items.width()), ih = float(items.height());
    const auto icon = [&](int ix, int iy, int x, int y) {
        graphics::blit_texture(items, x, y, 32, 32, 0, ix / iw, iy / ih, (ix + 16) / iw,
                               (iy + 16) / ih);
    };
    const int counted[] = {3, 1, 24};
    for (int i = 0; i < 3; ++i) {
        const int x = 46 * i, y = 36;
        if (i == 1) {
            gui_section::get("powerup_selector")->blit(x + 206, y - 1, 40, 40);
        }
        icon(3, 3 + 20 * (i % 2), x + 208, y);  // coin, gem, coin
        const int k = counted[i];
        graphics::blit_texture(sheet, x + 226, 74, 18, 18, 0, (173.0f + 9 * k) / w,
                               313.0f / sheet.height(), (182.0f + 9 * k) / w,
                               322.0f / sheet.height());
    }
    icon(119, 23, 200, 183);  // a heart
    icon(3, 3, 246, 183);
    framed_gui_element::get("regular_window")->blit(8, 488, 784, 104, true);
    for (int k = 1; k <= 24; ++k) {
        graphics::blit_texture(sheet, 24 + 31 * (k - 1), 530, 18, 18, 0, (173.0f + 9 * k) / w,
                               313.0f / sheet.height(), (182.0f + 9 * k) / w,
                               322.0f / sheet.height());
    }
    const std::vector<std::uint32_t> frame = finish_frame("screen");
    for (std::uint32_t p : frame)
        ASSERT_FALSE(colour_key(p));
}

}  // namespace
