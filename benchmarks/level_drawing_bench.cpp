// One whole 800 x 600 frame of a level (sky and ground, two parallax background layers, an
// opaque tile layer and a blended one covering the screen) drawn by the scene drawing while the
// camera scrolls 2 pixels a frame, side by side with the floor: the same quads drawn with plain
// GL vertex arrays filled by the benchmark itself. Both wait for GL to finish; the time is wall
// time. Run under Xvfb (Mesa's software GL).
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "drawn_frame.hpp"
#include "foundation/ksn_node.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_cache.hpp"
#include "graphics/texture.hpp"
#include "interleaved_main.hpp"
#include "level/background.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"

namespace {

// Builds one world on first use (window, generated pictures and a level of 6,400 x 1,184 pixels)
// and lets both benchmarks share it. level_frame moves the camera and hands the level to
// draw_scene, while plain_gl_floor works out its quads by arithmetic from the same scroll step, so
// a change to the layout, the background or the camera has to be made in both. After its loop each
// counts grey pixels, which rejects a run that shows no stone. The level is wide enough for the
// whole scroll: the camera's centre reaches x 4398 at most, so the view ends at 4798.
const int tiles_across = 200, tiles_down = 37;

// A character that draws nothing: the camera's focus.
class still : public level_entity {
public:
    still() : level_entity(400, 300, true) {}
    variant get_value(const std::string&) const override { return variant(); }
    point midpoint() const override { return point(400, 300); }
    rect body_rect() const override { return rect(400, 300, 1, 1); }
    bool point_collides_pixel(int, int) const override { return true; }
    // There is no frame to return a reference to, so a caller that asks for one ends the program.
    const frame& current_frame() const override { std::abort(); }
};

void write_png(const std::string& path, int w, int h, std::uint32_t (*pixel)(int, int)) {
    graphics::surface s = graphics::create_gl_surface(w, h);
    for (int y = 0; y != h; ++y) {
        // The pitch counts bytes and may be more than 4 * w, so the row's start is found on a byte
        // pointer before the cast.
        std::uint32_t* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x != w; ++x)
            row[x] = pixel(x, y);
    }
    graphics::save_png(path, s.get(), 1);
}

// Shaded earth with an outline in cell 0; stone blocks with transparent corners in cell 1.
std::uint32_t sheet_pixel(int x, int y) {
    const int cx = x % 16;
    if (x < 16) {
        // Falls from 150 in the top row to 90 in row 15, so it stays within the red byte. Red is
        // the lowest byte on a little-endian machine, then green, blue and alpha.
        const std::uint32_t shade = std::uint32_t(150 - 4 * y);
        return cx == 0 || y == 0 ? 0xff0a1928u : 0xff000000u | shade | (shade / 2) << 8 | 40u << 16;
    }
    if ((cx < 2 || cx > 13) && (y < 2 || y > 13)) return 0;
    // The multiplication copies one value into all three colours. Columns 0 to 15 give 120 to 180,
    // which never carries into the next byte.
    return 0xff000000u | std::uint32_t(120 + 4 * cx) * 0x010101u;
}

std::uint32_t hill_pixel(int x, int y) {
    // The transparent top is 4 to 11 rows deep, a sawtooth repeating every 8 columns. Green 140
    // and blue 50 differ, so check_stone can't take a hill for stone.
    return y < 4 + (x % 8) ? 0u : 0xff000000u | std::uint32_t(60 + 6 * y) | 140u << 8 | 50u << 16;
}

struct world {
    world() {
        // The order matters: glewInit needs the GL context that the video mode creates, and the
        // chain stops at the first step that fails.
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || !graphics::set_video_mode(800, 600) ||
            glewInit() != GLEW_OK) {
            std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
            std::exit(1);
        }
        install_level_hooks();
        textures.reset(new graphics::texture::manager);
        folder = std::filesystem::temp_directory_path() /
                 ("level_drawing_bench." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "images");
        // From here on relative paths lead into the temporary folder, so the pictures must be
        // written after this line.
        std::filesystem::current_path(folder);
        write_png("images/bench_sheet.png", 32, 16, sheet_pixel);
        write_png("images/bench_hills.png", 64, 32, hill_pixel);

        ground = make_tile("+0", true);
        stone = make_tile("+1", false);
        lvl.reset(new level("bench"));
        lvl->set_boundaries(rect(0, 0, 32 * tiles_across, 32 * tiles_down));
        for (int layer : {0, 10}) {
            for (int y = 0; y != tiles_down; ++y) {
                for (int x = 0; x != tiles_across; ++x) {
                    level_tile t;
                    t.x = 32 * x;
                    t.y = 32 * y;
                    t.zorder = t.base_zorder = layer;
                    t.object = layer == 0 ? ground : stone;
                    t.face_right = x % 2 == 1;
                    // The first tile of each layer goes through add_tile, the other 7,399 straight
                    // into the list. Sorting and preparing therefore wait until both layers are
                    // complete.
                    if (x == 0 && y == 0) {
                        lvl->add_tile(t);
                    } else {
                        lvl->tiles().push_back(t);
                    }
                }
            }
        }
        sort_tiles_in_layer_order(lvl->tiles());
        lvl->prepare_tiles_for_drawing();
        lvl->set_background(std::make_shared<background>(
            ksn::parse_ksn("[background]\ntop=6496c8\nbottom=3c2a1e\nheight=400\n"
                           "[layer]\nimage=bench_hills.png\nxscale=25\nyscale=0\nyoffset=100\n"
                           "[/layer]\n[layer]\nimage=bench_hills.png\nxscale=50\nyscale=0\n"
                           "yoffset=180\ntile_downwards=true\n[/layer]\n[/background]"),
            -1));
        focus.reset(new still);
    }
    ~world() {
        // The level goes first, then the tile objects, and the texture manager after all of them,
        // so that it outlives the textures they use.
        lvl.reset();
        ground.reset();
        stone.reset();
        textures.reset();
        std::error_code ignored;
        // The error code overload reports a failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(folder, ignored);
    }

    static const_level_object_ptr make_tile(const std::string& cells, bool opaque) {
        ksn::node_ptr n(new ksn::node("tile"));
        n->set_attr("image", ksn::value("bench_sheet.png"));
        n->set_attr("tiles", ksn::value(cells));
        n->set_attr("opaque", ksn::value(opaque ? "yes" : "no"));
        return const_level_object_ptr(new level_object(n));
    }

    std::unique_ptr<graphics::texture::manager> textures;
    std::filesystem::path folder;
    const_level_object_ptr ground, stone;
    level_ptr lvl;
    level_entity_ptr focus;
};

world& the_world() {
    // Built by the first benchmark to run, before its timed loop, and destroyed at normal program
    // exit.
    static world w;
    return w;
}

// The blended stone layer covers the view: its greys (128 to 172) must show over most of it.
void check_stone(benchmark::State& state) {
    // Only columns 2 to 13 of a stone cell have greys in this range, 12 of 16. A full layer thus
    // gives about 360,000 pixels against the 240,000 demanded, which leaves room for the corners.
    const int grey = drawn_pixels(
        800, 600, [](int r, int g, int b) { return r == g && g == b && r >= 128 && r <= 172; });
    if (grey < 800 * 600 / 2) state.SkipWithError("the stone layer was not drawn");
}

void level_frame(benchmark::State& state) {
    world& w = the_world();
    screen_position pos;
    int step = 0;
    for (auto _ : state) {
        const int x = 400 + (step++ * 2) % 4000;
        // The list is taken over by the value.
        std::vector<variant> spot = {variant(x), variant(600)};
        w.lvl->set_value("lock_screen", variant(&spot));
        pos.init = true;
        // The view's corner lies half a screen from the locked point, in hundredths of a pixel: x
        // 402 gives 200, and y stays at 30000.
        pos.x = (x - 400) * 100;
        pos.y = (600 - 300) * 100;
        draw_scene(*w.lvl, pos, w.focus.get());
        glFinish();
    }
    check_stone(state);
    state.SetItemsProcessed(state.iterations());
}

// The same frame's quads: two background bands across the screen (the second reaching down to
// the bottom), then the 28 x 21 tiles of each layer that the level draws for a view widened by a
// tile to the left and top, the first layer unblended.
void plain_gl_floor(benchmark::State& state) {
    world& w = the_world();
    const graphics::texture hills = graphics::texture::get("bench_hills.png");
    const graphics::texture sheet = w.ground->texture();
    std::vector<GLfloat> vertices, texcoords;
    int step = 0;
    const auto quad = [&](GLfloat x, GLfloat y, GLfloat x2, GLfloat y2, GLfloat u, GLfloat v,
                          GLfloat u2, GLfloat v2) {
        // The corners go round the edge, as GL_QUADS needs; the texture coordinates below follow
        // the same order.
        const GLfloat q[] = {x, y, x2, y, x2, y2, x, y2};
        const GLfloat t[] = {u, v, u2, v, u2, v2, u, v2};
        vertices.insert(vertices.end(), q, q + 8);
        texcoords.insert(texcoords.end(), t, t + 8);
    };
    const auto draw = [&] {
        // The pointers are set for each draw because a growing vector may move its data.
        // glDrawArrays has read the arrays when it returns, so they can be cleared at once, and
        // they keep their capacity for the next frame.
        glVertexPointer(2, GL_FLOAT, 0, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
        glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size() / 2));
        vertices.clear();
        texcoords.clear();
    };
    for (auto _ : state) {
        const int scroll = (step++ * 2) % 4000;
        prepare_raster();
        glClearColor(0.4f, 0.6f, 0.8f, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, hills.get_id());
        for (int band = 0; band != 2; ++band) {
            // Divides by 4, then by 2, to match the xscale of 25 and 50. A hill picture is drawn
            // 128 pixels wide, so the remainder is enough: scroll 3998 gives 999, then 103, and
            // the first quad starts at -103, leaving no gap at the left.
            const int shift = (scroll / (4 - 2 * band)) % 128;
            for (int x = -shift; x < 800; x += 128) {
                quad(GLfloat(x), GLfloat(200 + 160 * band), GLfloat(x + 128),
                     GLfloat(band ? 600 : 264), 0, 0, hills.translate_coord_x(1),
                     hills.translate_coord_y(band ? 10.0f : 1.0f));
            }
            draw();
        }
        glBindTexture(GL_TEXTURE_2D, sheet.get_id());
        for (int layer = 0; layer != 2; ++layer) {
            const GLfloat u = sheet.translate_coord_x(layer * 0.5f);
            const GLfloat u2 = sheet.translate_coord_x(layer * 0.5f + 0.5f);
            for (int y = 0; y != 21; ++y) {
                for (int x = 0; x != 28; ++x) {
                    // The scroll is even, so the first column starts between -32 and -62 and the
                    // last ends at 834 or beyond, past the screen's 800. The 12 is what remains of
                    // the camera's top, 300, after 9 whole tiles of 32.
                    const GLfloat px = GLfloat(32 * x - 32 - scroll % 32),
                                  py = GLfloat(32 * y - 12);
                    quad(px, py, px + 32, py + 32, u, 0, u2, sheet.translate_coord_y(1));
                }
            }
            // Blending is off for the earth alone; it has to be back on before the stone, whose
            // corners are transparent.
            if (layer == 0) glDisable(GL_BLEND);
            draw();
            glEnable(GL_BLEND);
        }
        glFinish();
    }
    check_stone(state);
    state.SetItemsProcessed(state.iterations());
}

// Real time also decides how many iterations run; the calling thread's CPU time would miss drawing
// done on other threads.
BENCHMARK(level_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_gl_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return run_interleaved(argc, argv);
}
