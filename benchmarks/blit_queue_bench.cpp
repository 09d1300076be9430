// 5,000 textured 32 x 32 quads drawn through one blit_queue, side by side with the floor: the
// same quads drawn with plain GL vertex arrays. Both fill their arrays and draw each iteration,
// and wait for GL to finish; the time is wall time, as GL draws on threads of its own. Run under
// Xvfb (800 x 600 window, Mesa's software GL).
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "drawn_frame.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "interleaved_main.hpp"

namespace {

const int quads = 5000;
const int quad_size = 32;

// The window, the texture manager and one shaded 32 x 32 texture, made once.
struct scene {
    scene() {
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || !graphics::set_video_mode(800, 600) ||
            glewInit() != GLEW_OK) {
            std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
            std::exit(1);
        }
        textures.reset(new graphics::texture::manager);
        graphics::surface s = graphics::create_gl_surface(quad_size, quad_size);
        for (int y = 0; y != quad_size; ++y) {
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x != quad_size; ++x) {
                row[x] = std::uint32_t(x * 8) | std::uint32_t(y * 8) << 8 | 0x80u << 16 |
                         (x + y < 8 ? 0u : 0xffu) << 24;
            }
        }
        tex = graphics::texture::get(s);
        prepare_raster();
    }

    std::unique_ptr<graphics::texture::manager> textures;
    graphics::texture tex;
};

scene& the_scene() {
    static scene s;
    return s;
}

int quad_x(int n) {
    return (n * 37) % (800 - quad_size);
}

int quad_y(int n) {
    return (n * 53) % (600 - quad_size);
}

// The last quad lies on top: its middle shows the texture's pixel (16, 16).
void check_last_quad(benchmark::State& state) {
    const std::uint32_t middle = 128u | 128u << 8 | 0x80u << 16 | 0xffu << 24;
    if (drawn_pixel(quad_x(quads - 1) + 16, quad_y(quads - 1) + 16, 600) != middle)
        state.SkipWithError("the quads were not drawn");
}

void blit_queue_quads(benchmark::State& state) {
    scene& s = the_scene();
    graphics::blit_queue q;
    for (auto _ : state) {
        q.clear();
        q.set_texture(s.tex.get_id());
        for (int n = 0; n != quads; ++n) {
            const GLshort x = GLshort(quad_x(n)), y = GLshort(quad_y(n));
            const GLshort x2 = GLshort(x + quad_size), y2 = GLshort(y + quad_size);
            // Two repeated vertices join each quad to the strip by degenerate triangles.
            if (n != 0) {
                q.add(q.vertices()[q.vertices().size() - 2], q.vertices().back(), 1, 1);
                q.add(x, y, 0, 0);
            }
            q.add(x, y, 0, 0);
            q.add(x2, y, 1, 0);
            q.add(x, y2, 0, 1);
            q.add(x2, y2, 1, 1);
        }
        q.do_blit();
        glFinish();
    }
    check_last_quad(state);
    state.SetItemsProcessed(state.iterations() * quads);
}

void plain_gl_floor(benchmark::State& state) {
    scene& s = the_scene();
    std::vector<GLfloat> vertices, texcoords;
    for (auto _ : state) {
        vertices.clear();
        texcoords.clear();
        for (int n = 0; n != quads; ++n) {
            const GLfloat x = GLfloat(quad_x(n)), y = GLfloat(quad_y(n));
            const GLfloat quad[] = {
                x, y, x + quad_size, y, x + quad_size, y + quad_size, x, y + quad_size};
            const GLfloat uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
            vertices.insert(vertices.end(), quad, quad + 8);
            texcoords.insert(texcoords.end(), uv, uv + 8);
        }
        glBindTexture(GL_TEXTURE_2D, s.tex.get_id());
        glVertexPointer(2, GL_FLOAT, 0, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
        glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size() / 2));
        glFinish();
    }
    check_last_quad(state);
    state.SetItemsProcessed(state.iterations() * quads);
}

BENCHMARK(blit_queue_quads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_gl_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return run_interleaved(argc, argv);
}
