// Fuzz target of image loading as the game does it: each input is the whole of an image file
// under "images/", loaded without the cache, turned into the GL layout and into a texture. A
// refused or undecodable file is an ordinary outcome; a surface beyond the size limits is a
// finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "graphics/graphics_hooks.hpp"
#include "graphics/surface_cache.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_world({"images/fuzz"});
    install_graphics_hooks();
    fuzz_support::textures_without_window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::write_input("images/fuzz/input.png", data, size);
    try {
        const graphics::surface s = graphics::surface_cache::get_no_cache("fuzz/input.png");
        if (s.null()) return 0;
        if (s->w > graphics::max_image_side || s->h > graphics::max_image_side ||
            static_cast<long long>(s->w) * s->h > graphics::max_image_pixels) {
            std::fprintf(stderr, "SURFACE OF %dx%d PASSED THE LIMITS\n", s->w, s->h);
            std::abort();
        }
        const graphics::surface gl = graphics::convert_to_gl_format(s);
        const graphics::texture t = graphics::texture::get(s);
        (void)gl;
        (void)t;
    } catch (const fuzz_support::fatal_reported&) {
    }
    return 0;
}
