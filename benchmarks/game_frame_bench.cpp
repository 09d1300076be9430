// One frame of the meadow as the play loop draws it (the draw event, the scene with its
// background, tile layers, characters, water and HUD), side by side with its floor: the very
// polygons of that frame, taken once through GL's feedback mode with the texture, blending and
// texturing each was drawn with, drawn with plain GL vertex, colour and texture-coordinate arrays,
// one call per run of polygons alike (the water's subtractive blending drawn as plain blending).
// Both wait for GL to finish; the time is wall time. Run under Xvfb (Mesa's software GL) from the
// repository root.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/preferences.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/gui_section.hpp"
#include "interleaved_main.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "runtime/runtime_hooks.hpp"
#include "tiles/tile_map.hpp"

namespace {

const int width = 800, height = 600;

// While the frame is taken, each texture bound and each change of blending and texturing is
// marked in the feedback: the engine's calls, linked into this program, come through the
// definitions below.
bool marking = false;
const GLfloat blend_on = -1, blend_off = -2, texturing_on = -3, texturing_off = -4;

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glBindTexture(GLenum target, GLuint texture) {
    static const auto bind = real<void (*)(GLenum, GLuint)>("glBindTexture");
    if (marking && target == GL_TEXTURE_2D) glPassThrough(GLfloat(texture));
    bind(target, texture);
}

void glEnable(GLenum cap) {
    static const auto enable = real<void (*)(GLenum)>("glEnable");
    if (marking && cap == GL_BLEND) glPassThrough(blend_on);
    if (marking && cap == GL_TEXTURE_2D) glPassThrough(texturing_on);
    enable(cap);
}

void glDisable(GLenum cap) {
    static const auto disable = real<void (*)(GLenum)>("glDisable");
    if (marking && cap == GL_BLEND) glPassThrough(blend_off);
    if (marking && cap == GL_TEXTURE_2D) glPassThrough(texturing_off);
    disable(cap);
}

}  // extern "C"

namespace {

// A run of triangles drawn alike.
struct batch {
    GLuint texture;
    bool blend, textured;
    GLsizei first, count;
};

// A pixel of the frame's sky below the HUD's bar, and one of the ground left of the water.
std::vector<int> probe() {
    std::vector<int> out;
    for (const point& at : {point(300, 150), point(100, 560)}) {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(at.x, height - at.y - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        out.insert(out.end(), {p[0], p[1], p[2]});
    }
    return out;
}

bool sky_shown(const std::vector<int>& p) {
    return p[2] > 150 && p[2] > p[0];
}

struct world {
    world() {
        install_runtime_hooks();
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || !graphics::set_video_mode(width, height) ||
            glewInit() != GLEW_OK) {
            std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
            std::exit(1);
        }
        textures.reset(new graphics::texture::manager);
        texture_frame_buffer::init();
        folder = std::filesystem::temp_directory_path() /
                 ("game_frame_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        preferences::set_preferences_path(folder.string());
        // The shared data the level draws with, as start-up reads it.
        ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
        graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
        tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", ksn::schema::get("tiles")));
        const ksn::const_node_ptr gui = ksn::parse_ksn_from_file("data/gui.cfg");
        gui_section::init(gui);
        framed_gui_element::init(gui);
        lvl.reset(load_level("meadow.cfg"));
        lvl->set_as_current_level();
        // The camera over the middle of the meadow, the water in view.
        camera.init = true;
        camera.x = 500 * 100;
        camera.y = 40 * 100;
        capture_polygons();
        draw_frame();
        frame_probe = probe();
    }
    ~world() {
        lvl.reset();
        textures.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void draw_frame() {
        screen_position pos = camera;
        lvl->fire_draw_event();
        draw_scene(*lvl, pos);
    }

    // The frame's polygons as triangles in window coordinates, with their colours and texture
    // coordinates, in runs of one texture, blending and texturing.
    void capture_polygons() {
        std::vector<GLfloat> feedback(1 << 22);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        GLuint texture = GLuint(bound);
        bool blend = glIsEnabled(GL_BLEND), textured = glIsEnabled(GL_TEXTURE_2D);
        glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
        glRenderMode(GL_FEEDBACK);
        marking = true;
        draw_frame();
        marking = false;
        const GLint n = glRenderMode(GL_RENDER);
        // x, y, z, r, g, b, a, s, t, r, q
        const int stride = 11;
        for (GLint i = 0; i < n;) {
            const GLint token = GLint(feedback[size_t(i++)]);
            if (token == GL_POLYGON_TOKEN) {
                const int count = int(feedback[size_t(i++)]);
                const GLfloat* v = &feedback[size_t(i)];
                if (batches.empty() || batches.back().texture != texture ||
                    batches.back().blend != blend || batches.back().textured != textured) {
                    batches.push_back({texture, blend, textured, GLsizei(vertices.size() / 2), 0});
                }
                for (int k = 1; k + 1 < count; ++k) {
                    for (int corner : {0, k, k + 1})
                        add_vertex(v + stride * corner);
                    batches.back().count += 3;
                }
                i += count * stride;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                const GLfloat mark = feedback[size_t(i++)];
                if (mark == blend_on || mark == blend_off) {
                    blend = mark == blend_on;
                } else if (mark == texturing_on || mark == texturing_off) {
                    textured = mark == texturing_on;
                } else {
                    texture = GLuint(mark);
                }
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 2 * stride;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                       token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
                i += stride;
            } else {
                break;
            }
        }
    }
    void add_vertex(const GLfloat* v) {
        vertices.insert(vertices.end(), {v[0], v[1]});
        colors.insert(colors.end(), {v[3], v[4], v[5], v[6]});
        const GLfloat q = v[10] != 0 ? v[10] : 1;
        texcoords.insert(texcoords.end(), {v[7] / q, v[8] / q});
    }

    std::unique_ptr<graphics::texture::manager> textures;
    std::filesystem::path folder;
    level_ptr lvl;
    screen_position camera;
    std::vector<GLfloat> vertices, colors, texcoords;
    std::vector<batch> batches;
    std::vector<int> frame_probe;
};

world& the_world() {
    static world w;
    return w;
}


void meadow_frame(benchmark::State& state) {
    world& w = the_world();
    for (auto _ : state) {
        w.draw_frame();
        glFinish();
    }
    w.frame_probe = probe();
    if (!sky_shown(w.frame_probe)) state.SkipWithError("the meadow's sky is not in the frame");
    state.SetItemsProcessed(state.iterations());
}

void plain_gl_floor(benchmark::State& state) {
    world& w = the_world();
    if (w.vertices.size() < 2 * 3 * 100) {
        state.SkipWithError("the feedback of the frame holds under 100 triangles");
        return;
    }
    for (auto _ : state) {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, w.vertices.data());
        glColorPointer(4, GL_FLOAT, 0, w.colors.data());
        glTexCoordPointer(2, GL_FLOAT, 0, w.texcoords.data());
        for (const batch& b : w.batches) {
            glBindTexture(GL_TEXTURE_2D, b.texture);
            b.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            b.textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            glDrawArrays(GL_TRIANGLES, b.first, b.count);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glColor4ub(255, 255, 255, 255);
        glFinish();
    }
    state.counters["batches"] = double(w.batches.size());
    // The same polygons drawn alike show the same pixels, but where the water lies.
    if (probe() != w.frame_probe) state.SkipWithError("the floor does not show the frame");
    state.counters["triangles"] = double(w.vertices.size() / 6);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(meadow_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_gl_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_interleaved(argc, argv); }
