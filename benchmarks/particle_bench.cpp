// One cycle of a particle system holding 10,000 live particles: processed (expiry, motion,
// spawning) and drawn in its one GL call, then GL is waited for; the time is wall time, as GL
// draws on threads of its own. The point kind with a colour list, and the simple kind with
// animated quads of a spark picture the benchmark makes, fading out. Each checks afterwards that
// one more cycle draws the particles over the screen. Run under Xvfb (800 x 600 window, Mesa's
// software GL).
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "drawn_frame.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/particle_system.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "objects/test_entity.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// A round spark of 16 x 16 pixels: a pale gold core shading to orange, a dark red outline, and
// transparent corners.
void write_spark(const std::string& path) {
    graphics::surface s = graphics::create_gl_surface(16, 16);
    for (int y = 0; y != 16; ++y) {
        std::uint32_t* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x != 16; ++x) {
            const double d = std::hypot(x - 7.5, y - 7.5);
            std::uint32_t r = 0, g = 0, b = 0, a = 0;
            if (d < 6.5) {
                const double t = d / 6.5;
                r = 255;
                g = std::uint32_t(240 - 130 * t);
                b = std::uint32_t(170 - 150 * t);
                a = 255;
            } else if (d < 7.8) {
                r = 120;
                g = 30;
                b = 10;
                a = 255;
            }
            row[x] = r | g << 8 | b << 16 | a << 24;
        }
    }
    graphics::save_png(path, s.get(), 1);
}

// The window, the texture manager, the spark's folder (the working folder) and the object the
// systems follow.
struct scene {
    scene() {
        install_objects_hooks();
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || !graphics::set_video_mode(800, 600) ||
            glewInit() != GLEW_OK) {
            std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
            std::exit(1);
        }
        textures.reset(new graphics::texture::manager);
        object.reset(new test_entity(nullptr, 400, 300));
        folder = std::filesystem::temp_directory_path() /
                 ("particle_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "images");
        std::filesystem::current_path(folder);
        write_spark("images/bench_spark.png");
        prepare_raster();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    ~scene() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::unique_ptr<graphics::texture::manager> textures;
    std::filesystem::path folder;
    entity_ptr object;
};

scene& the_scene() {
    static scene s;
    return s;
}

// Runs the system until it holds its steady 10,000 particles, then times one cycle each. Then
// one more cycle is drawn on black: at least the share of the screen given must show particles,
// the pixels that drawn tells apart from black.
void run_cycles(benchmark::State& state, const char* element, int min_percent,
                const std::function<bool(int, int, int)>& drawn) {
    scene& s = the_scene();
    srand(1);
    const const_particle_system_factory_ptr factory =
        particle_system_factory::create_factory(ksn::parse_ksn(element));
    const particle_system_ptr system = factory->create(*s.object);
    for (int n = 0; n != 20; ++n)
        system->process(*s.object);
    const rect screen(0, 0, 800, 600);
    for (auto _ : state) {
        system->process(*s.object);
        system->draw(screen, *s.object);
        glFinish();
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    system->process(*s.object);
    system->draw(screen, *s.object);
    if (drawn_pixels(800, 600, drawn) < 800 * 600 * min_percent / 100)
        state.SkipWithError("the particles were not drawn");
    state.SetItemsProcessed(state.iterations() * 10000);
}

void point_system_10000(benchmark::State& state) {
    // 1000 a cycle living 9 cycles after birth: 10,000 live.
    run_cycles(state,
               "[particle_system]\n"
               "type=\"point\"\n"
               "generation_rate_millis=1000000\n"
               "time_to_live=9\n"
               "pos_x=-300\npos_x_rand=600\npos_y=-200\npos_y_rand=400\n"
               "velocity_x=-2048\nvelocity_x_rand=4096\nvelocity_y=-3072\nvelocity_y_rand=2048\n"
               "accel_y=200000\n"
               "colors=\"ffe080ff,ff8020ff,802010c0\"\n"
               "dot_size=2\n"
               "[/particle_system]\n",
               5, [](int r, int g, int b) { return r + g + b > 0; });
}

void simple_system_10000(benchmark::State& state) {
    run_cycles(state,
               "[particle_system]\n"
               "type=\"simple\"\n"
               "spawn_rate=1000000\n"
               "time_to_live=10\n"
               "min_x=-300\nmax_x=300\nmin_y=-200\nmax_y=200\n"
               "velocity_x=-2000\nvelocity_x_random=4000\nvelocity_y=-3000\n"
               "accel_y=200\n"
               "delta_a=20\n"
               "[animation]\nid=\"spark\"\nimage=\"bench_spark.png\"\n"
               "rect=\"0,0,15,15\"\nduration=3\n"
               "[/animation]\n"
               "[/particle_system]\n",
               // Red above the rest: the spark's gold, orange and outline, faded or not.
               20, [](int r, int g, int b) { return r > 0 && r >= g && g >= b; });
}

BENCHMARK(point_system_10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(simple_system_10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
