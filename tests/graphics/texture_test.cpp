/*
 * Builds textures from image files and from surfaces in memory, then checks them by reading back
 * pixels drawn to the frame or held by GL. A texture starts as a surface with its colour keys made
 * transparent; the first request for its GL name, or the first bind, uploads it on the main thread
 * and normally drops the surface. A loader thread can take a name but must leave the upload to the
 * main thread. Names come in batches tied to a manager, which the fixture holds, and look-ups by
 * file name go through a cache. Tests that need another texture mode run in a process of their
 * own.
 */
#include "graphics/texture.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "gl_test_support.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/raster.hpp"
#include "graphics/surface_palette.hpp"

namespace {

using namespace gl_test_support;
using graphics::surface;
using graphics::texture;
typedef std::vector<std::uint32_t> words;

// Within each of these colours the three channels differ, so a swapped or rotated channel order
// changes the pixel and fails the comparison.
const std::uint32_t red = rgba_word(220, 30, 40);
const std::uint32_t green = rgba_word(30, 200, 60);
const std::uint32_t blue = rgba_word(40, 50, 230);
const std::uint32_t gold = rgba_word(240, 190, 20);
// The two colours that a texture turns transparent. This constant is unrelated to texture::key,
// which is the list of surfaces a texture is built from.
const std::uint32_t key = rgba_word(111, 109, 81);
const std::uint32_t box = rgba_word(249, 48, 61);
// What the frame is cleared to: transparent pixels show it.
const std::uint32_t backdrop = rgba_word(12, 34, 56);

// A 4 x 2 image with both colour keys.
const words image = {red, key, green, blue, gold, blue, box, red};

// Asks GL itself rather than the program's own record of the bound name, so a bind that was
// wrongly skipped or wrongly made shows up here.
GLint bound_name() {
    GLint n = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &n);
    return n;
}

// The level query works on the bound texture, so t is bound first, which also uploads it if that
// has not happened yet. The result is the uploaded width and may differ from t.width(): 8 for a 4
// pixel image under pixel-art scaling, 128 for a 100 pixel one padded to a power of two. The
// texture stays bound, and callers go on to query it.
GLint gl_width_of(const texture& t) {
    t.set_as_current_texture();
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Takes a copy, so the shared constants stay as they are. The test image becomes red, backdrop,
// green, blue, gold, blue, backdrop, red.
words with_backdrop(words w) {
    for (std::uint32_t& p : w) {
        if (p == key || p == box) p = backdrop;
    }
    return w;
}

class Texture : public gl_test {};

TEST_F(Texture, ImageByNameDrawsItsColoursWithKeysTransparent) {
    write_image("images/sprites/four.png", make_gl_surface(4, 2, image));
    const texture t = texture::get("sprites/four.png");
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.width(), 4);
    EXPECT_EQ(t.height(), 2);
    // One entry per pixel, row by row. The keys sit at indexes 1 and 6, which in a 4 pixel wide
    // image are (1, 0) and (2, 1).
    EXPECT_EQ(*t.alpha_map(),
              (std::vector<bool>{false, true, false, false, false, false, true, false}));
    EXPECT_TRUE(t.is_alpha(1, 0));
    // Coordinates outside the image count as not transparent.
    EXPECT_FALSE(t.is_alpha(9, 9));

    clear_to(12, 34, 56);
    draw_texture(t, 10, 20, 32, 16);
    // The 4 x 2 image fills 32 x 16 pixels, so each image pixel must show as an 8 x 8 block; the
    // last argument of blown_up is that factor.
    EXPECT_TRUE(frame_matches("", 10, 20, 32, 16, blown_up(with_backdrop(image), 4, 2, 8)));
    // A second look-up shares the texture.
    EXPECT_EQ(texture::get("sprites/four.png").get_id(), t.get_id());
}

TEST_F(Texture, ThroughPaletteAndPixelFormula) {
    write_image("images/four.png", make_gl_surface(4, 2, image));
    // A palette image is read in pairs, the colour to replace and then its replacement: here red
    // becomes gold and blue becomes green. Green and gold are not the first of a pair and stay as
    // they are.
    write_image("images/palette/swap.png", make_gl_surface(2, 2, {red, gold, blue, green}));
    const int swap = graphics::get_palette_id("swap");
    texture mapped, formula;
    {
        const diagnostics::capture quiet;
        mapped = texture::get("four.png", swap);
        formula = texture::get("four.png", "rgba(b, r, g, a)");
    }
    // Recoloured images are cached under the name together with the palette or formula, so
    // repeating a look-up shares the GL name while a different recolouring gets its own. An empty
    // formula counts as the plain image.
    EXPECT_EQ(texture::get("four.png", swap).get_id(), mapped.get_id());
    EXPECT_EQ(texture::get("four.png", "rgba(b, r, g, a)").get_id(), formula.get_id());
    EXPECT_EQ(texture::get("four.png", "").get_id(), texture::get("four.png").get_id());
    EXPECT_NE(formula.get_id(), mapped.get_id());

    clear_to(12, 34, 56);
    draw_texture(mapped, 0, 0, 32, 16);
    draw_texture(formula, 0, 32, 32, 16);
    const words palette_expected = {gold, key, green, green, gold, green, box, gold};
    words formula_expected;
    for (std::uint32_t p : image) {
        // Red is the lowest byte of a word. Under this formula red (220, 30, 40) turns into (40,
        // 220, 30), and the second key (249, 48, 61) into (61, 249, 48), which is no longer a key
        // and therefore shows.
        const std::uint8_t r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
        // The formula leaves the first key alone; the texture clears both.
        formula_expected.push_back(p == key ? key : rgba_word(b, r, g));
    }
    EXPECT_TRUE(
        frame_matches("palette", 0, 0, 32, 16, blown_up(with_backdrop(palette_expected), 4, 2, 8)));
    EXPECT_TRUE(frame_matches("formula", 0, 32, 32, 16,
                              blown_up(with_backdrop(formula_expected), 4, 2, 8)));
}

// The shipped sprite sheet, drawn pixel for pixel as the file holds it, recoloured through a
// palette (the tunic turns red) and through a formula (channels rotated, so the frame boxes no
// longer carry their key colour and show).
TEST_F(Texture, SpriteSheetDrawsAsItsFileHoldsIt) {
    const std::string name = "characters/velmorin-spritesheet1.png";
    std::filesystem::create_directories("images/characters");
    // copy_file throws if the target already exists, so this relies on the test's working
    // directory not holding the sheet yet.
    std::filesystem::copy_file(source_root() + "/images/" + name, "images/" + name);
    // The five tones of the tunic, shadow to highlight, and those of a red one.
    static const words tunic = {rgba_word(36, 45, 119), rgba_word(46, 73, 147),
                                rgba_word(58, 104, 178), rgba_word(86, 135, 194),
                                rgba_word(126, 179, 234)};
    static const words red_tunic = {rgba_word(90, 24, 48), rgba_word(130, 38, 50),
                                    rgba_word(178, 52, 48), rgba_word(228, 75, 58),
                                    rgba_word(255, 111, 85)};
    // Interleaves the tones into one row of ten pixels, each tunic tone followed by its red
    // counterpart, which is the pair order a palette image needs.
    words pairs;
    for (size_t i = 0; i < tunic.size(); ++i)
        pairs.insert(pairs.end(), {tunic[i], red_tunic[i]});
    write_image("images/palette/red_tunic.png", make_gl_surface(int(pairs.size()), 1, pairs));
    const int palette = graphics::get_palette_id("red_tunic");

    const words file = gl_words(read_image("images/" + name));
    const int w = window_width, h = window_height;
    // Builds the frame expected for the top left, window-sized part of the sheet. The look is a
    // plain function pointer, so the lambdas passed in cannot capture; the palette one can still
    // read tunic and red_tunic because those are static.
    auto expected_area = [&](std::uint32_t (*look)(std::uint32_t)) {
        words out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Recolouring comes first and leaves the first key alone; the texture then
                // clears both keys.
                const std::uint32_t p = file[y * 512 + x] == key ? key : look(file[y * 512 + x]);
                // Testing the keys after the recolouring matters: a box pixel that the formula
                // changed is kept, while a pixel that still equals a key, or has become one, gives
                // the backdrop.
                out.push_back(p == key || p == box ? backdrop : p);
            }
        }
        return out;
    };
    const struct {
        const char* label;
        texture t;
        std::uint32_t (*look)(std::uint32_t);
    } cases[] = {
        {"plain", texture::get(name), [](std::uint32_t p) { return p; }},
        {"palette", texture::get(name, palette),
         [](std::uint32_t p) {
             for (size_t i = 0; i < tunic.size(); ++i) {
                 if (p == tunic[i]) return red_tunic[i];
             }
             return p;
         }},
        {"formula", texture::get(name, "rgba(g, b, r, a)"),
         [](std::uint32_t p) {
             return rgba_word((p >> 8) & 0xff, (p >> 16) & 0xff, p & 0xff, p >> 24);
         }},
    };
    for (const auto& c : cases) {
        // The expected frame indexes the file with rows of 512 pixels, so another width would make
        // each comparison below meaningless.
        ASSERT_EQ(c.t.width(), 512);
        clear_to(12, 34, 56);
        // Texture coordinates run from 0 to 1 over the sheet, so ending at w / 512 and h / 512 on
        // a w x h target draws one texel per screen pixel, without scaling.
        draw_texture_area(c.t, 0, 0, float(w) / 512, float(h) / 512, 0, 0, w, h);
        EXPECT_TRUE(frame_matches(c.label, 0, 0, w, h, expected_area(c.look))) << c.label;
    }
}

TEST_F(Texture, MissingImageIsEmptyAndBindsNothing) {
    const texture t = texture::get("nowhere.png");
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(t.width(), 0);
    EXPECT_EQ(t.get_id(), 0u);
    EXPECT_EQ(t.alpha_map(), nullptr);
    // Something else has to be bound first; otherwise an empty texture that bound name 0 would
    // leave the same state as one that binds nothing.
    const texture other = texture::get(make_gl_surface(2, 2, words(4, red)));
    other.set_as_current_texture();
    const GLint before = bound_name();
    t.set_as_current_texture();
    EXPECT_EQ(bound_name(), before);
    // Once the file is there, the next look-up finds it.
    write_image("images/nowhere.png", make_gl_surface(2, 2, words(4, red)));
    EXPECT_TRUE(texture::get("nowhere.png").valid());
}

// The odd width stops every look-up, the first included, with the same report.
TEST_F(Texture, OddWidthStopsEveryLookUp) {
    write_image("images/odd.png", make_gl_surface(3, 2, words(6, red)));
    EXPECT_DEATH(texture::get("odd.png"), "IMAGE WIDTH IS NOT AN EVEN NUMBER OF PIXELS:odd.png");
    // Both look-ups run inside the death test's child process, so the cached odd image never
    // reaches this process. The inner block ends the capture before the second look-up, whose
    // report has to arrive on the error stream where EXPECT_DEATH searches for it.
    EXPECT_DEATH(
        {
            {
                // The palette look-up makes no width check, so it reaches the cache first.
                const diagnostics::capture quiet;
                texture::get("odd.png", -1);
            }
            texture::get("odd.png");
        },
        "IMAGE WIDTH IS NOT AN EVEN NUMBER OF PIXELS:odd.png");
}

TEST_F(Texture, CopiesShareTheGlRecordAndAlphaMap) {
    const texture t = texture::get(make_gl_surface(2, 1, {red, key}));
    const texture copy = t;
    // Compares the pointers, not the contents: the copy has to share the map rather than hold an
    // equal one.
    EXPECT_EQ(copy.alpha_map(), t.alpha_map());
    EXPECT_EQ(copy.get_id(), t.get_id());
    EXPECT_NE(t.get_id(), 0u);
}

TEST_F(Texture, NamesOfDestroyedTexturesAreReused) {
    GLuint freed;
    {
        const texture t = texture::get(make_gl_surface(2, 2, words(4, red)));
        // Asking for the name is what makes the texture take one. It goes back when t is destroyed
        // at the end of this block.
        freed = t.get_id();
    }
    const texture a = texture::get(make_gl_surface(2, 2, words(4, green)));
    EXPECT_EQ(a.get_id(), freed);
    // While a is alive its name is taken, so b must get a different one. Drawing a then shows that
    // the reused name carries the green picture and not the red one it had before.
    const texture b = texture::get(make_gl_surface(2, 2, words(4, blue)));
    EXPECT_NE(b.get_id(), freed);
    clear_to(0, 0, 0);
    draw_texture(a, 0, 0, 4, 4);
    EXPECT_TRUE(frame_matches("", 0, 0, 4, 4, words(16, green)));
}

// An upload binds its own name; the record of the bound name must follow, or the next bind of
// the texture recorded before is skipped and the quad shows the uploaded texture instead.
TEST_F(Texture, DrawnTextureIsTheOneAskedForAfterAnotherUpload) {
    const texture later = texture::get(make_gl_surface(2, 2, words(4, blue)));
    const texture first = texture::get(make_gl_surface(2, 2, words(4, gold)));
    first.set_as_current_texture();
    // Building later did not upload it; this call does, and it has to come after first is bound
    // for the upload to disturb the binding.
    later.get_id();
    clear_to(0, 0, 0);
    draw_texture(first, 0, 0, 8, 8);
    EXPECT_TRUE(frame_matches("", 0, 0, 8, 8, words(64, gold)));
}

TEST_F(Texture, KeysComposeBottomFirstAndBlendLaterSurfaces) {
    // Blending keeps the alpha of what lies below, so later surfaces show over opaque pixels.
    const surface bottom = make_gl_surface(2, 1, {red, blue});
    const surface top = make_gl_surface(2, 1, {rgba_word(0, 0, 0, 0), green});
    // The surfaces are listed bottom first. The top's first pixel has alpha 0 and lets red
    // through, its second is opaque green and covers blue, so the result is red, green.
    const texture t(texture::key{bottom, top});
    clear_to(12, 34, 56);
    draw_texture(t, 0, 0, 2, 1);
    EXPECT_TRUE(frame_matches("", 0, 0, 2, 1, {red, green}));

    // Three-byte RGB pixels are copied with full alpha; other layouts go through a blit.
    surface rgb(SDL_CreateRGBSurface(0, 2, 1, 24, 0xff, 0xff00, 0xff0000, 0));
    surface bgr(SDL_CreateRGBSurface(0, 2, 1, 24, 0xff0000, 0xff00, 0xff, 0));
    for (const surface& s : {rgb, bgr}) {
        // A 24 bit surface has no alpha channel, so the key pixel arrives as a plain opaque
        // colour. It must still be recognised by its three channels and give the backdrop.
        const surface src = make_gl_surface(2, 1, {blue, key});
        SDL_BlitSurface(src.get(), nullptr, s.get(), nullptr);
        const texture from(texture::key{s});
        clear_to(12, 34, 56);
        draw_texture(from, 0, 0, 2, 1);
        EXPECT_TRUE(frame_matches("rgb", 0, 0, 2, 1, {blue, backdrop}));
    }
}

TEST_F(Texture, SurfaceIsKeptUntilUploadOrWhileLevelsCompile) {
    const texture t = texture::get(make_gl_surface(2, 2, {red, green, blue, key}));
    // Pixel (1, 1) is the key, and its alpha is already 0 before an upload: the keys are cleared
    // while the texture is built. A column outside the image, as in (2, 0), gives null.
    const unsigned char* p = t.color_at(1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{111, 109, 81, 0}));
    EXPECT_EQ(t.color_at(2, 0), nullptr);
    // The upload releases the surface, so from here on even a valid coordinate gives null.
    t.get_id();
    EXPECT_EQ(t.color_at(0, 0), nullptr);

    // The flag is global and has to be on while the texture is built and uploaded. It is switched
    // off before the pixel is read, which shows that the surface stays held afterwards, and keeps
    // the mode from reaching later tests.
    level_compilation_mode = true;
    const texture kept = texture::get(make_gl_surface(2, 2, {red, green, blue, key}));
    kept.get_id();
    level_compilation_mode = false;
    ASSERT_NE(kept.color_at(0, 1), nullptr);
    EXPECT_EQ(std::vector<int>(kept.color_at(0, 1), kept.color_at(0, 1) + 4),
              (std::vector<int>{40, 50, 230, 255}));
}

TEST_F(Texture, TextureBuiltOnAThreadIsUploadedByTheMainThread) {
    // Before the first batch is made a loader thread cannot have a name.
    std::string refusal;
    const texture early = texture::get(make_gl_surface(2, 2, words(4, red)));
    {
        diagnostics::capture printed;
        // The exception has to be caught inside the thread, since one that leaves a thread
        // function ends the process. Its message comes out through refusal, which is read only
        // after the join.
        std::thread([&] {
            refusal = thrown_message<texture::worker_thread_error>([&] { early.get_id(); });
        }).join();
        EXPECT_EQ(printed.take(), "CANNOT ALLOCATE TEXTURE ID's in WORKER THREAD\n");
    }
    EXPECT_EQ(refusal, "CANNOT ALLOCATE TEXTURE ID's in WORKER THREAD");

    // An upload on the main thread makes the first batch of names. What is left of that batch is
    // what the loader thread below can draw from.
    EXPECT_NE(texture::get(make_gl_surface(2, 2, words(4, blue))).get_id(), 0u);
    write_image("images/loaded.png", make_gl_surface(4, 2, image));
    texture built;
    GLuint name = 0;
    // The thread writes built and name, and the join makes both readable here without a lock.
    std::thread([&] {
        built = texture::get("loaded.png");
        name = built.get_id();
    }).join();
    ASSERT_NE(name, 0u);
    // Not uploaded yet: the surface is still held.
    EXPECT_NE(built.color_at(0, 0), nullptr);
    // Uploads what the loader thread left waiting. The surface is then released, and the name
    // handed out earlier stays the same, so an id the thread stored remains usable.
    texture::build_textures_from_worker_threads();
    EXPECT_EQ(built.color_at(0, 0), nullptr);
    EXPECT_EQ(built.get_id(), name);
    clear_to(12, 34, 56);
    draw_texture(built, 0, 0, 16, 8);
    EXPECT_TRUE(frame_matches("", 0, 0, 16, 8, blown_up(with_backdrop(image), 4, 2, 4)));

    EXPECT_DEATH(std::thread([] { texture::build_textures_from_worker_threads(); }).join(),
                 "CALLED build_textures_from_worker_threads from thread other than the main one");
}

TEST_F(Texture, VideoModeChangeKeepsEveryTexture) {
    write_image("images/four.png", make_gl_surface(4, 2, image));
    const texture named = texture::get("four.png");
    const texture plain = texture::get(make_gl_surface(2, 2, {gold, red, green, blue}));
    // Its name is never asked for before the mode change, so this covers a texture that still
    // waits for its upload, next to one loaded from a file and one uploaded from memory.
    const texture unnamed = texture::get(make_gl_surface(2, 2, words(4, green)));
    const GLuint named_id = named.get_id();
    const GLuint plain_id = plain.get_id();

    // Order matters: the textures are taken down while the old window still exists and rebuilt
    // once the new one is open. The uploaded texture from memory has no file to load again, so its
    // picture must be secured at this point.
    texture::unbuild_all();
    // Two openings, the first with another width, force real mode changes, yet end at the size the
    // frame comparisons expect.
    ASSERT_TRUE(open_window(window_width + 64, window_height));
    ASSERT_TRUE(open_window(window_width, window_height));
    texture::rebuild_all();

    EXPECT_EQ(named.get_id(), named_id);
    EXPECT_EQ(plain.get_id(), plain_id);
    clear_to(12, 34, 56);
    draw_texture(named, 0, 0, 32, 16);
    draw_texture(plain, 0, 32, 16, 16);
    draw_texture(unnamed, 32, 32, 16, 16);
    EXPECT_TRUE(frame_matches("named", 0, 0, 32, 16, blown_up(with_backdrop(image), 4, 2, 8)));
    EXPECT_TRUE(frame_matches("plain", 0, 32, 16, 16, blown_up({gold, red, green, blue}, 2, 2, 8)));
    EXPECT_TRUE(frame_matches("unnamed", 32, 32, 16, 16, words(256, green)));
}

TEST_F(Texture, PixelArtScalingDoublesTheUploadOnly) {
    preferences::set_use_pretty_scaling(true);
    const texture t = texture::get(make_gl_surface(4, 2, image));
    // The query uploads the texture while the preference is on, giving 2 x 4 = 8. Switching it off
    // afterwards does not shrink the upload, while width() and the coordinate ratio keep
    // describing the original image.
    EXPECT_EQ(gl_width_of(t), 8);
    preferences::set_use_pretty_scaling(false);
    EXPECT_EQ(t.width(), 4);
    EXPECT_EQ(t.translate_coord_x(1.0f), 1.0f);
    clear_to(12, 34, 56);
    draw_texture(t, 0, 0, 32, 16);
    EXPECT_TRUE(frame_matches("", 0, 0, 32, 16, blown_up(with_backdrop(image), 4, 2, 8)));
}

TEST_F(Texture, AnySizeOnThisDriver) {
    const texture t = texture::get(make_gl_surface(100, 50, words(5000, red)));
    EXPECT_EQ(t.translate_coord_x(1.0f), 1.0f);
    EXPECT_EQ(texture::get_coord_y(0.5f), 0.5f);
    // 100 is not a power of two, and the upload is still not padded, which is why the ratios above
    // are 1.
    EXPECT_EQ(gl_width_of(t), 100);
}

TEST_F(Texture, ManagerAndGraphicsInitialisation) {
    // The fixture already holds a manager, and a second one at the same time is a fatal error.
    EXPECT_DEATH(texture::manager second, "ASSERTION FAILED: !graphics_initialized");
}

// The window's GL names end with the manager: a later manager's batches hand the same names out
// again, for other pictures.
TEST_F(Texture, ManagerEndTakesItsNamesAlong) {
    write_image("images/held.png", make_gl_surface(4, 2, image));
    const texture uploaded = texture::get("held.png");
    ASSERT_NE(uploaded.get_id(), 0u);
    // Not uploaded when the manager ends, so it loses no name. Its surface is still held, and the
    // new manager can give it a name when it is drawn.
    const texture waiting = texture::get(make_gl_surface(2, 2, words(4, gold)));
    restart_manager();

    // Looked up afresh, not the cached texture whose name is gone.
    const texture again = texture::get("held.png");
    EXPECT_TRUE(again.valid());
    EXPECT_FALSE(uploaded.valid());
    EXPECT_EQ(uploaded.get_id(), 0u);
    EXPECT_TRUE(waiting.valid());

    clear_to(12, 34, 56);
    draw_texture(again, 0, 0, 4, 2);
    graphics::blit_texture(uploaded, 10, 0, 4, 2);
    graphics::blit_queue q;
    // The id is 0 by now, so the quad queued at x 20 to 23 must leave the backdrop untouched, just
    // like the direct blit at 10 to 13.
    q.set_texture(uploaded.get_id());
    q.add(20, 0, 0, 0);
    q.add(20, 2, 0, 1);
    q.add(24, 0, 1, 0);
    q.add(24, 2, 1, 1);
    q.do_blit();
    graphics::blit_texture(waiting, 30, 0, 2, 2);
    const words drawn = read_frame(0, 0, 32, 2);
    save_frame("");
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Columns 0 to 3 hold the image looked up again, 30 and 31 the gold one, and the
            // stretch between must be backdrop, including where the dead texture was drawn.
            const std::uint32_t expected = x < 4     ? with_backdrop(image)[y * 4 + x]
                                           : x >= 30 ? gold
                                                     : backdrop;
            EXPECT_EQ(drawn[y * 32 + x], expected) << x << "," << y;
        }
    }
}

// Uses plain TEST without the fixture, so no manager exists when the texture is built.
TEST(TextureWithoutManager, BuildingIsFatal) {
    EXPECT_DEATH(texture::get(make_gl_surface(2, 2, words(4, red))),
                 "ASSERTION FAILED: graphics_initialized");
}

class PowerOfTwoTexture : public gl_test {
    std::vector<std::string> options() const override { return {"--potonly"}; }
};

TEST_F(PowerOfTwoTexture, PaddedWithRatios) {
    RUN_IN_OWN_PROCESS();
    words w(100 * 50);
    // The left half is red; the right half is the key in rows 0 to 24 and blue below. Index 75 is
    // row 0, column 75, hence key; index 2575 is row 25, column 75, hence blue.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = (i % 100) < 50 ? red : (i / 100 < 25 ? key : blue);
    diagnostics::capture printed;
    const texture t = texture::get(make_gl_surface(100, 50, w));
    EXPECT_EQ(printed.take(), "");
    // The image covers 100 of 128 columns and 50 of 64 rows, and both ratios are 0.78125. Width
    // and alpha map keep to the 100 x 50 image.
    EXPECT_EQ(t.translate_coord_x(1.0f), 0.78125f);
    EXPECT_EQ(t.translate_coord_y(1.0f), 0.78125f);
    EXPECT_EQ(t.width(), 100);
    EXPECT_EQ(t.alpha_map()->size(), 5000u);
    EXPECT_EQ(gl_width_of(t), 128);
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(h, 64);
    // Padding is transparent black.
    words gl(128 * 64);
    // GL writes the whole padded level, so the buffer needs 128 x 64 words, not the image's 5000.
    // Index 127 is the end of the first row and 63 * 128 the start of the last, both outside the
    // image.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    EXPECT_EQ(gl[127], 0u);
    EXPECT_EQ(gl[63 * 128], 0u);
    EXPECT_EQ(gl[0], red);
    EXPECT_EQ(texture::get_coord_x(1.0f), 0.78125f);

    clear_to(12, 34, 56);
    draw_texture(t, 0, 0, 100, 50);
    words expected = w;
    for (std::uint32_t& p : expected)
        p = p == key ? backdrop : p;
    EXPECT_TRUE(frame_matches("", 0, 0, 100, 50, expected));

    // One is itself a power of two, so nothing is padded.
    const texture one = texture::get(make_gl_surface(1, 1, {green}));
    EXPECT_EQ(one.translate_coord_x(1.0f), 1.0f);
    EXPECT_EQ(gl_width_of(one), 1);
}

// Padded to a power of two, a side beyond 8192 needs a surface SDL refuses: no texture, a report.
TEST_F(PowerOfTwoTexture, TooWideToPadMakesNoTexture) {
    RUN_IN_OWN_PROCESS();
    diagnostics::capture printed;
    const texture t = texture::get(make_gl_surface(9000, 2, words(18000, red)));
    EXPECT_NE(printed.take().find("ERROR: AN IMAGE OF 9000x2 PIXELS NEEDS A TEXTURE SURFACE OF "
                                  "16384x2, WHICH SDL REFUSES"),
              std::string::npos);
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(t.width(), 0);
    EXPECT_FALSE(t.is_alpha(0, 0));
    // 8192 is already a power of two and needs no padding, so it is the widest side that still
    // works.
    const texture fits = texture::get(make_gl_surface(8192, 2, words(16384, red)));
    EXPECT_EQ(fits.width(), 8192);
}

class SixteenBitTexture : public gl_test {
    std::vector<std::string> options() const override { return {"--textures16"}; }
};

TEST_F(SixteenBitTexture, ChannelsRoundToFourBits) {
    RUN_IN_OWN_PROCESS();
    const texture t = texture::get(make_gl_surface(2, 1, {rgba_word(255, 128, 8, 0), red}));
    t.set_as_current_texture();
    std::uint16_t packed[2] = {0, 0};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, packed);
    // Each channel goes to the nearest of 16 steps that lie 17 apart, red in the top four bits:
    // 255 gives 15, 128 gives 8, 8 gives 0, and alpha 0 stays 0.
    EXPECT_EQ(packed[0], 0xf800);
    // 220, 30, 40 -> 13, 2, 2; opaque.
    EXPECT_EQ(packed[1], 0xd22f);
    // The same rounding, spread back over eight bits: 0x80 is nearest to step 8 and becomes 0x88,
    // while 0x07 and 0x01 fall to 0.
    EXPECT_EQ(graphics::map_color_to_16bpp(0x80ff0701u), 0x88ff0000u);

    // Rows of an odd width (rendered text may have one) are two bytes short of alignment.
    const texture odd = texture::get(make_gl_surface(3, 2, {red, red, red, gold, gold, gold}));
    odd.set_as_current_texture();
    std::uint16_t rows[6] = {};
    // A row is 3 x 2 = 6 bytes. With the default alignment of 4, GL would start the second row at
    // byte 8 and write past the 12 byte array. The default is put back after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, rows);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // 240, 190, 20 -> 14, 11, 1.
    EXPECT_EQ(std::vector<int>(rows, rows + 6),
              (std::vector<int>{0xd22f, 0xd22f, 0xd22f, 0xeb1f, 0xeb1f, 0xeb1f}));
}

TEST(TextureHelpers, PowersOfTwoAndColourKeys) {
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1},     {1, 1},     {2, 2},
                                         {3, 4},  {100, 128}, {128, 128}, {129, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(graphics::next_power_of_two(c.first), c.second);
    // Clears the alpha in place and leaves the colour bytes, hence the 0xffffff masks. The third
    // pixel misses the key by one in blue and stays opaque: the match is exact.
    const surface s = make_gl_surface(4, 1, {key, box, rgba_word(111, 109, 80), red});
    graphics::set_alpha_for_transparent_colors(s);
    EXPECT_EQ(gl_words(s), (words{key & 0xffffff, box & 0xffffff, rgba_word(111, 109, 80), red}));
}

}  // namespace
