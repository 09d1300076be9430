// One cycle of a particle system holding 10,000 live particles: processed (expiry, motion,
// spawning) and drawn in its one GL call, then GL is waited for; the time is wall time, as GL
// draws on threads of its own. The point kind with a colour list, and the simple kind with
// animated quads fading out. Run under Xvfb (800 x 600 window, Mesa's software GL).
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/ksn_parser.hpp"
#include "graphics/particle_system.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"
#include "objects/test_entity.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// The window, the texture manager and the object the systems follow.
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
        prepare_raster();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    std::unique_ptr<graphics::texture::manager> textures;
    entity_ptr object;
};

scene& the_scene() {
    static scene s;
    return s;
}

// Runs the system until it holds its steady 10,000 particles, then times one cycle each.
void run_cycles(benchmark::State& state, const char* element) {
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
               "[/particle_system]\n");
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
               "[animation]\nid=\"spark\"\nimage=\"characters/velmorin-spritesheet1.png\"\n"
               "rect=\"0,0,15,15\"\nduration=3\n"
               "[/animation]\n"
               "[/particle_system]\n");
}

BENCHMARK(point_system_10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(simple_system_10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
