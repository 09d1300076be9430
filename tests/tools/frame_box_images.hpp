// Images of frame boxes for the object editor's tests: pictures on the colour key, each inside a
// one-pixel outline of (249, 48, 61).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics_test_support.hpp"

namespace frame_box_images {

const std::uint32_t border = rgba_word(249, 48, 61);
const std::uint32_t key = rgba_word(111, 109, 81);

struct sheet {
    int w, h;
    std::vector<std::uint32_t> words;

    sheet(int width, int height) : w(width), h(height), words(size_t(w) * h, key) {}
    void set(int x, int y, std::uint32_t word) { words[size_t(y) * w + x] = word; }
    // The outline around the interior (x, y, iw, ih), which is shaded from its top-left corner.
    sheet& box(int x, int y, int iw, int ih) {
        for (int dy = -1; dy <= ih; ++dy) {
            for (int dx = -1; dx <= iw; ++dx) {
                const bool edge = dx < 0 || dy < 0 || dx == iw || dy == ih;
                set(x + dx, y + dy, edge ? border : rgba_word(40 + 5 * dx, 90 + 4 * dy, 160));
            }
        }
        return *this;
    }
    graphics::surface surface() const { return make_gl_surface(w, h, words); }
};

// Interiors of 16 x 16 with outlines 2 pixels apart: three boxes across from (1, 1) and, when
// asked, two more below the first two.
inline sheet boxes_of_16(bool second_row) {
    sheet s(58, second_row ? 38 : 18);
    for (int i = 0; i != 3; ++i)
        s.box(1 + 20 * i, 1, 16, 16);
    for (int i = 0; second_row && i != 2; ++i)
        s.box(1 + 20 * i, 21, 16, 16);
    return s;
}

}  // namespace frame_box_images
