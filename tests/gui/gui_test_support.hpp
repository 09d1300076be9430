// The fixture of GUI tests that draw: the raster's GL window with the shipped GUI skin
// ("data/gui.cfg" and its images) loaded as start-up loads it, SDL's event queue empty and the
// pointer and modifiers faked; plus a software model of the skin pieces for pixel comparisons.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/font.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster_test_support.hpp"
#include "graphics/texture.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "input_test_support.hpp"

class gui_test : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        // Images are read from "./images/": the case's folder reaches the shipped skin, and the
        // case may write images of its own beside it.
        std::filesystem::create_directories("images");
        std::filesystem::create_symlink(source_root() + "/images/gui", "images/gui");
        std::filesystem::create_symlink(source_root() + "/images/fonts", "images/fonts");
        graphics::texture::clear_textures();
        skin_ = ksn::parse_ksn_from_file(source_root() + "/data/gui.cfg");
        gui_section::init(skin_);
        framed_gui_element::init(skin_);
        graphical_font::init(ksn::parse_ksn_from_file(source_root() + "/data/fonts.cfg"));
        start_ttf();
        input_test_support::drain_queue();
        input_test_support::use_fake_devices();
    }
    void TearDown() override {
        input_test_support::drain_queue();
        input_test_support::use_sdl_devices();
        raster_test::TearDown();
    }

    ksn::const_node_ptr skin_;

private:
    // Once for the process: the fonts opened at each size stay open until the library shuts
    // down, and handles kept past one shut-down would not survive into a second start.
    static void start_ttf() {
        static std::unique_ptr<font::manager> ttf;
        if (ttf) return;
        const diagnostics::capture quiet;
        ttf.reset(new font::manager);
    }
};

// An image as opaque-or-clear words, and a canvas that composes pieces of images the way the
// GL draws them with nearest sampling: only fully opaque pixels cover what lies below.
class pixel_model {
public:
    struct picture {
        int w = 0, h = 0;
        std::vector<std::uint32_t> words;
        std::uint32_t at(int x, int y) const { return words[size_t(y) * w + x]; }
    };

    static picture load(const std::string& path) {
        picture p;
        graphics::surface s = read_image(path);
        EXPECT_FALSE(s.null()) << path;
        if (s.null()) return p;
        p.w = s->w;
        p.h = s->h;
        p.words = gl_words(s);
        return p;
    }

    pixel_model(int w, int h, std::uint32_t background)
        : w_(w), h_(h), words_(size_t(w) * h, background) {}

    // The part (u0, v0)-(u1, v1) of the picture, in texels, stretched into the rectangle.
    void draw(const picture& p, double u0, double v0, double u1, double v1, int x, int y, int w,
              int h) {
        for (int dy = 0; dy < h; ++dy) {
            for (int dx = 0; dx < w; ++dx) {
                const int sx = int(std::floor(u0 + (dx + 0.5) * (u1 - u0) / w));
                const int sy = int(std::floor(v0 + (dy + 0.5) * (v1 - v0) / h));
                const std::uint32_t word = p.at(sx, sy);
                if ((word >> 24) == 255) set(x + dx, y + dy, word);
            }
        }
    }
    // A piece given as a rect, without inset (framed elements).
    void draw_piece(const picture& p, const rect& piece, int x, int y, int w, int h) {
        draw(p, piece.x(), piece.y(), piece.x2(), piece.y2(), x, y, w, h);
    }
    // A section drawn at its texture window inset by a tenth of a texel.
    void draw_section(const picture& p, const rect& area, int x, int y, int w, int h) {
        draw(p, area.x() + 0.1, area.y() + 0.1, area.x2() - 0.1, area.y2() - 0.1, x, y, w, h);
    }
    // A nine-piece frame of corner c around (x, y, w, h), corners and edges g times their size.
    void draw_frame(const picture& p, const rect& a, int c, int x, int y, int w, int h, int g) {
        draw_piece(p, rect(a.x() + c, a.y() + c, a.w() - 2 * c, a.h() - 2 * c), x, y, w, h);
        draw_piece(p, rect(a.x() + c, a.y(), a.w() - 2 * c, c), x, y, w, g * c);
        draw_piece(p, rect(a.x() + c, a.y2() - c, a.w() - 2 * c, c), x, y + h - g * c, w, g * c);
        draw_piece(p, rect(a.x(), a.y() + c, c, a.h() - 2 * c), x, y, g * c, h);
        draw_piece(p, rect(a.x2() - c, a.y() + c, c, a.h() - 2 * c), x + w - g * c, y, g * c, h);
        draw_piece(p, rect(a.x(), a.y(), c, c), x, y, g * c, g * c);
        draw_piece(p, rect(a.x2() - c, a.y(), c, c), x + w - g * c, y, g * c, g * c);
        draw_piece(p, rect(a.x(), a.y2() - c, c, c), x, y + h - g * c, g * c, g * c);
        draw_piece(p, rect(a.x2() - c, a.y2() - c, c, c), x + w - g * c, y + h - g * c, g * c,
                   g * c);
    }
    void fill(int x, int y, int w, int h, std::uint32_t word) {
        for (int dy = 0; dy < h; ++dy) {
            for (int dx = 0; dx < w; ++dx)
                set(x + dx, y + dy, word);
        }
    }

    // Words read back from the screen, top row first.
    void paste(int x, int y, int w, int h, const std::vector<std::uint32_t>& words) {
        for (int dy = 0; dy < h; ++dy) {
            for (int dx = 0; dx < w; ++dx)
                set(x + dx, y + dy, words[size_t(dy) * w + dx]);
        }
    }

    const std::vector<std::uint32_t>& words() const { return words_; }

private:
    void set(int x, int y, std::uint32_t word) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) words_[size_t(y) * w_ + x] = word | 0xff000000;
    }

    int w_, h_;
    std::vector<std::uint32_t> words_;
};

// Test images of the sections and frames, and configurations made from text.
namespace skin_test_support {

// A 16 x 8 image of 4 x 4 cells, each a colour of its own: cell (cx, cy) is colour(cx, cy).
inline std::uint32_t colour(int cx, int cy) {
    return rgba_word(40 + cx * 50, 60 + cy * 120, 200 - cx * 40);
}

inline void write_cells(const std::string& name) {
    std::vector<std::uint32_t> words;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x)
            words.push_back(colour(x / 4, y / 4));
    }
    write_image("images/test/" + name, make_gl_surface(16, 8, words));
}

inline ksn::const_node_ptr config(const std::string& text) {
    return ksn::parse_ksn("[gui]\n" + text + "[/gui]\n");
}

}  // namespace skin_test_support
