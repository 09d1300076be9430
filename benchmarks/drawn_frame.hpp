// What a drawing benchmark drew, read back from the back buffer, so that one that measured
// drawing nothing reports an error instead of a time.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <vector>

// The pixel at (x, y) from the top left of a window of that height, as bytes R, G, B, A (the
// window's alpha is not kept: A is 255).
inline std::uint32_t drawn_pixel(int x, int y, int window_height) {
    std::uint32_t word = 0;
    glReadBuffer(GL_BACK);
    glReadPixels(x, window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &word);
    return word | 0xff000000u;
}

// How many pixels of the w x h window the test holds for (bytes R, G, B).
inline int drawn_pixels(int w, int h, const std::function<bool(int r, int g, int b)>& test) {
    std::vector<std::uint32_t> words(size_t(w) * h);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    int n = 0;
    for (std::uint32_t p : words)
        n += test(int(p & 0xff), int(p >> 8 & 0xff), int(p >> 16 & 0xff));
    return n;
}
