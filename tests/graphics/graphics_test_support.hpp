// Helpers shared by the graphics tests: small images in the GL pixel layout, image files written
// into a test's own folder, and pixels read back from surfaces.
#pragma once

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/test_support.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"

// The word a pixel of the GL layout holds in memory: bytes R, G, B, A.
inline std::uint32_t rgba_word(int r, int g, int b, int a = 255) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 |
           std::uint32_t(a) << 24;
}

// A surface in the GL layout holding the words row by row.
inline graphics::surface make_gl_surface(int w, int h, const std::vector<std::uint32_t>& words) {
    graphics::surface s = graphics::create_gl_surface(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
            row[x] = words[y * w + x];
        }
    }
    return s;
}

// The pixels of any surface as words of the GL layout, row by row.
inline std::vector<std::uint32_t> gl_words(const graphics::surface& s) {
    graphics::surface gl = graphics::convert_to_gl_format(s);
    std::vector<std::uint32_t> words;
    for (int y = 0; y < gl->h; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(gl->pixels) + y * gl->pitch);
        words.insert(words.end(), row, row + gl->w);
    }
    return words;
}

// Writes the surface as a PNG file at the path (relative to the working folder), making folders.
inline void write_image(const std::string& path, const graphics::surface& s) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    ASSERT_EQ(graphics::save_png(path, s.get(), -1), 0) << path << ": " << SDL_GetError();
}

inline graphics::surface read_image(const std::string& path) {
    return graphics::surface(IMG_Load(path.c_str()));
}
