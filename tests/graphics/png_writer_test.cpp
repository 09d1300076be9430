/*
 * Saves small SDL surfaces as PNG files and checks the result twice over: the raw bytes are cut
 * into chunks to see colour type, palette and compression, and the picture is read back to compare
 * pixels. The first half calls the writer directly, in a folder for tests, with different layouts,
 * levels, failures and file modes. The second half draws known rows with OpenGL, takes a
 * screenshot and checks file, printed text and return value. There the upload hook is replaced by
 * a recorder whose static state is shared between tests, so a test that counts uploads clears it
 * first.
 */
#include "graphics/png_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <map>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "gl_test_support.hpp"
#include "graphics/graphics_hooks.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::surface;

struct chunk {
    std::string type;
    std::string data;
};

// The chunks of a PNG file in order.
std::vector<chunk> chunks_of(const std::string& file) {
    // A PNG starts with an 8-byte signature. Each chunk after it is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte checksum, so a chunk with 13 data bytes moves pos on by
    // 12 + 13 = 25. The checksum is skipped, not verified.
    std::vector<chunk> out;
    size_t pos = 8;
    while (pos + 8 <= file.size()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data()) + pos;
        const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        out.push_back({file.substr(pos + 4, 4), file.substr(pos + 8, length)});
        pos += 12 + length;
    }
    return out;
}

// Joins the data of equal chunks in file order, because the compressed stream may be split over
// several IDAT chunks. A type that does not occur gives an empty string.
std::string chunk_data(const std::vector<chunk>& chunks, const std::string& type) {
    std::string data;
    for (const chunk& c : chunks) {
        if (c.type == type) data += c.data;
    }
    return data;
}

int colour_type(const std::string& file) {
    // IHDR holds width and height in 4 bytes each, then the bit depth at byte 8 and the colour
    // type at byte 9: 2 is RGB, 3 is palette, 6 is RGB with alpha. The file must have an IHDR
    // chunk.
    return static_cast<unsigned char>(chunk_data(chunks_of(file), "IHDR")[9]);
}

// A 3x2 test image: opaque colours and one half-transparent pixel.
const std::vector<std::uint32_t> image_words = {
    rgba_word(255, 0, 0),  rgba_word(0, 255, 0),  rgba_word(0, 0, 255, 128),
    rgba_word(10, 20, 30), rgba_word(40, 50, 60), rgba_word(70, 80, 90, 0)};

// Builds the test image in the layout given by the masks by letting SDL convert it in a blit.
// Blending is turned off on the source first; otherwise the half-transparent pixel would be mixed
// with the target and its alpha would not be copied.
surface with_masks(int bpp, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
    surface out(SDL_CreateRGBSurface(0, 3, 2, bpp, r, g, b, a));
    surface source = make_gl_surface(3, 2, image_words);
    SDL_SetAlpha(source.get(), 0, 255);
    SDL_BlitSurface(source.get(), nullptr, out.get(), nullptr);
    return out;
}

class PngWriter : public in_test_folder {};

TEST_F(PngWriter, EveryLayoutReadsBackWithItsPixels) {
    // Layouts without an alpha mask lose the alpha values 128 and 0, so their pixels are expected
    // back with the top byte, the alpha, full.
    std::vector<std::uint32_t> opaque = image_words;
    for (std::uint32_t& w : opaque)
        w |= 0xff000000;
    const struct {
        const char* name;
        surface s;
        int type;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"rgba", with_masks(32, 0xff, 0xff00, 0xff0000, 0xff000000), 6, image_words},
        {"bgra", with_masks(32, 0xff0000, 0xff00, 0xff, 0xff000000), 6, image_words},
        {"argb", with_masks(32, 0xff00, 0xff0000, 0xff000000, 0xff), 6, image_words},
        {"xrgb", with_masks(32, 0xff0000, 0xff00, 0xff, 0), 2, opaque},
        {"rgb24", with_masks(24, 0xff, 0xff00, 0xff0000, 0), 2, opaque},
        {"bgr24", with_masks(24, 0xff0000, 0xff00, 0xff, 0), 2, opaque},
        {"rgb565", with_masks(16, 0xf800, 0x07e0, 0x001f, 0), 2, {}},
    };
    // An empty expected list skips the pixel comparison: 5 or 6 bits per channel cannot hold a
    // value such as 10 exactly, so for rgb565 only the return value, the colour type and the
    // reading back are checked.
    for (const auto& c : cases) {
        const std::string path = std::string(c.name) + ".png";
        ASSERT_EQ(graphics::save_png(path, c.s.get(), 5), 0) << c.name;
        EXPECT_EQ(colour_type(sys::read_file(path)), c.type) << c.name;
        const surface back = read_image(path);
        ASSERT_FALSE(back.null()) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(gl_words(back), c.expected) << c.name;
        }
    }
    // The converted layout gives the very same file as the one written as it is.
    EXPECT_EQ(sys::read_file("bgra.png"), sys::read_file("rgba.png"));
    EXPECT_EQ(sys::read_file("bgr24.png"), sys::read_file("rgb24.png"));
}

// The surface has blending on and a layout that must be converted. The pixels have to arrive
// unblended, and the caller's surface must still carry its flag and the value 77 afterwards.
TEST_F(PngWriter, ConversionKeepsTheSourcesOwnAlphaSetting) {
    surface s = with_masks(32, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_SetAlpha(s.get(), SDL_SRCALPHA, 77);
    ASSERT_EQ(graphics::save_png("a.png", s.get(), 5), 0);
    EXPECT_EQ(gl_words(read_image("a.png")), image_words);
    EXPECT_TRUE(s->flags & SDL_SRCALPHA);
    EXPECT_EQ(s->format->alpha, 77);
}

TEST_F(PngWriter, PaletteImageWithColourKey) {
    // Pixel i holds palette index i + 1, and index 3 is the colour key. So pixel 2 must come back
    // transparent, while pixels 0 and 3 show the entries 1 and 4.
    surface s(SDL_CreateRGBSurface(0, 4, 1, 8, 0, 0, 0, 0));
    SDL_Color colours[5] = {
        {1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}, {13, 14, 15, 0}};
    SDL_SetColors(s.get(), colours, 0, 5);
    for (int i = 0; i < 4; ++i)
        static_cast<Uint8*>(s->pixels)[i] = Uint8(i + 1);
    SDL_SetColorKey(s.get(), SDL_SRCCOLORKEY, 3);
    ASSERT_EQ(graphics::save_png("p.png", s.get(), 5), 0);
    const std::vector<chunk> chunks = chunks_of(sys::read_file("p.png"));
    EXPECT_EQ(colour_type(sys::read_file("p.png")), 3);
    const std::string plte = chunk_data(chunks, "PLTE");
    // Only the first five entries were set, 15 bytes; the palette chunk may be longer. The
    // expected bytes are octal escapes, so \10 is 8 and \17 is 15.
    ASSERT_GE(plte.size(), 15u);
    EXPECT_EQ(plte.substr(0, 15), std::string("\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17", 15));
    // One alpha byte per index, ending at the key: indexes 0 to 2 are opaque and 3 is transparent.
    // The explicit length keeps the final zero byte in the expected string.
    EXPECT_EQ(chunk_data(chunks, "tRNS"), std::string("\xff\xff\xff\x00", 4));
    const std::vector<std::uint32_t> back = gl_words(read_image("p.png"));
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0], rgba_word(4, 5, 6));
    EXPECT_EQ(back[2] >> 24, 0u);
    EXPECT_EQ(back[3], rgba_word(13, 14, 15));
}

// The zlib header's level field: 0 for levels 0 and 1, 2 for the default, 3 for 9.
int zlib_level_field(const std::string& file) {
    // The level is in the top two bits of the second byte of the stream.
    return static_cast<unsigned char>(chunk_data(chunks_of(file), "IDAT")[1]) >> 6;
}

// Unpacks the image rows as they were before compression. The buffer of 65536 bytes bounds what
// can be unpacked; the 64x64 image needs 64 * 257 = 16448. On input length is the room available,
// on output the bytes written.
std::string inflate_idat(const std::string& file) {
    const std::string data = chunk_data(chunks_of(file), "IDAT");
    std::string out(1 << 16, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &length,
                         reinterpret_cast<const Bytef*>(data.data()), data.size()),
              Z_OK);
    out.resize(length);
    return out;
}

TEST_F(PngWriter, CompressionLevels) {
    // A gradient, so that the row filters have something to do.
    std::vector<std::uint32_t> words;
    for (int i = 0; i < 64 * 64; ++i)
        words.push_back(rgba_word(i % 64 * 4, i / 64 * 4, 7));
    const surface s = make_gl_surface(64, 64, words);
    // Level 12 must act as 9, down to an identical file, and a negative level must show the
    // default's field. Level 0 still has to read back with the same pixels.
    const struct {
        int level;
        int field;
    } cases[] = {{12, 3}, {9, 3}, {-4, 2}, {0, 0}};
    for (const auto& c : cases) {
        const std::string path = "c" + std::to_string(c.level) + ".png";
        ASSERT_EQ(graphics::save_png(path, s.get(), c.level), 0);
        EXPECT_EQ(zlib_level_field(sys::read_file(path)), c.field) << c.level;
        EXPECT_EQ(gl_words(read_image(path)), words) << c.level;
    }
    EXPECT_EQ(sys::read_file("c12.png"), sys::read_file("c9.png"));
    const std::string rows = inflate_idat(sys::read_file("c0.png"));
    // Each row is one filter byte followed by 64 pixels of 4 bytes. At level 0 the filter byte
    // must be 0, no filtering, in every row even though the gradient would profit from one.
    ASSERT_EQ(rows.size(), 64u * (1 + 64 * 4));
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(rows[y * (1 + 64 * 4)], 0) << "row " << y;
}

TEST_F(PngWriter, FailureLeavesNoFileBehind) {
    const surface s = make_gl_surface(3, 2, image_words);
    EXPECT_EQ(graphics::save_png("missing-folder/x.png", s.get(), 5), -1);
    EXPECT_EQ(graphics::write_png(nullptr, s.get(), 5), -1);

    // An image libpng refuses fails half-way; the earlier file stays whole and no temporary
    // file is left in the folder.
    ASSERT_EQ(graphics::save_png("sheet.png", s.get(), 5), 0);
    const std::string before = sys::read_file("sheet.png");
    // A width of 0 is accepted by SDL but not by libpng, which makes the write fail after saving
    // has begun.
    surface empty(SDL_CreateRGBSurface(0, 0, 2, 32, 0xff, 0xff00, 0xff0000, 0xff000000));
    ASSERT_FALSE(empty.null());
    EXPECT_EQ(graphics::save_png("sheet.png", empty.get(), 5), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "Unknown error writing PNG");
    EXPECT_EQ(sys::read_file("sheet.png"), before);
    std::vector<std::string> files;
    sys::get_files_in_dir(".", &files);
    // The listing must hold the earlier file and nothing else, which also shows that the first two
    // failures created nothing.
    EXPECT_EQ(files, (std::vector<std::string>{"sheet.png"}));
}

// A new file gets the permissions any newly created file would get under the user's umask; a
// file written over keeps its own, as when it is rewritten in place.
TEST_F(PngWriter, SavedFileModeIsThatOfANewFileOrTheOldOne) {
    const surface s = make_gl_surface(3, 2, image_words);
    // A file that cannot be examined gives mode 0, which matches none of the expected modes.
    auto mode_of = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    // The umask belongs to the whole process, so the old one is kept here and put back at the end.
    const mode_t saved = umask(0);
    const std::pair<mode_t, const char*> cases[] = {
        {022, "m022.png"}, {077, "m077.png"}, {002, "m002.png"}};
    for (const auto& c : cases) {
        umask(c.first);
        ASSERT_EQ(graphics::save_png(c.second, s.get(), 5), 0);
        // For example, a mask of 022 gives 0666 & ~022 = 0644, and 077 gives 0600.
        EXPECT_EQ(mode_of(c.second), 0666u & ~c.first) << c.second;
    }
    // The mask is now 002, under which a new file would get 0664. Finding 0640 after the second
    // save therefore proves that the old mode was kept.
    ASSERT_EQ(chmod("m022.png", 0640), 0);
    ASSERT_EQ(graphics::save_png("m022.png", s.get(), 5), 0);
    EXPECT_EQ(mode_of("m022.png"), 0640u);
    umask(saved);
}

}  // namespace

namespace {

// The uploads a screenshot makes, and the answer the statistics server gives.
struct upload_record {
    // These outlive a single test. Calls must be cleared before counting, and a test that sets
    // answer to false has to set it back.
    static std::vector<std::pair<std::string, std::string>> calls;
    static bool answer;
    static bool upload(const std::string& body, const std::string& command) {
        calls.emplace_back(body, command);
        return answer;
    }
};
std::vector<std::pair<std::string, std::string>> upload_record::calls;
bool upload_record::answer = true;

class Screenshot : public gl_test {
protected:
    void SetUp() override {
        gl_test::SetUp();
        saved_ = get_graphics_hooks();
        // Works on a copy of the hooks, so that all but the upload stay as they were and the saved
        // set can be restored whole.
        graphics_hooks hooks = saved_;
        hooks.upload_stats = &upload_record::upload;
        set_graphics_hooks(hooks);
        saved_server_ = preferences::stats_server();
        // Any server: the uploads go to the record above.
        preferences::set_stats_server("stats.invalid");
        // The screenshot takes its size from these preferences, not from the window itself; a test
        // below relies on this to capture only five rows.
        preferences::set_actual_screen_width(gl_test_support::window_width);
        preferences::set_actual_screen_height(gl_test_support::window_height);
    }
    void TearDown() override {
        preferences::set_stats_server(saved_server_);
        set_graphics_hooks(saved_);
        preferences::set_actual_screen_width(800);
        preferences::set_actual_screen_height(600);
        gl_test::TearDown();
    }

    // Five rows of distinct colours at the bottom of the window, each 8 pixels wide.
    void draw_rows() {
        // Texturing is off while drawing so that the rows get exactly the colour set, and is
        // turned on again with plain white afterwards. Row i runs from (10, 200, 77) at i = 0 to
        // (170, 80, 77) at i = 4, the window's last row.
        gl_test_support::clear_to(0, 0, 0);
        glDisable(GL_TEXTURE_2D);
        for (int i = 0; i < 5; ++i) {
            glColor4ub(Uint8(40 * i + 10), Uint8(200 - 30 * i), 77, 255);
            const int y = gl_test_support::window_height - 5 + i;
            glRecti(0, y, 8, y + 1);
        }
        glColor4ub(255, 255, 255, 255);
        glEnable(GL_TEXTURE_2D);
    }

    // Returns what was printed during the screenshot and leaves the return code in result_, so a
    // test can check both from one call.
    std::string take(const std::string& path) {
        diagnostics::capture printed;
        result_ = graphics::take_screenshot(path, 5);
        return printed.take();
    }

    int result_ = 0;

private:
    graphics_hooks saved_;
    std::string saved_server_;
};

// Must stay in step with the colours set in draw_rows.
std::uint32_t row_colour(int i) {
    return rgba_word(40 * i + 10, 200 - 30 * i, 77);
}

TEST_F(Screenshot, KnownFrameTopRowFirstAndUploaded) {
    draw_rows();
    // Checks the frame itself first, so that a later mismatch points to the screenshot and not to
    // the drawing.
    ASSERT_TRUE(gl_test_support::frame_matches(
        "", 0, gl_test_support::window_height - 5, 1, 5,
        {row_colour(0), row_colour(1), row_colour(2), row_colour(3), row_colour(4)}));
    upload_record::calls.clear();
    const std::string err = take("shot.png");
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(err, "SAVED SCREENSHOT TO shot.png, UPLOADING...\nUPLOADED SCREENSHOT\n");
    const std::vector<std::uint32_t> shot = gl_words(read_image("shot.png"));
    const int w = gl_test_support::window_width, h = gl_test_support::window_height;
    ASSERT_EQ(shot.size(), size_t(w) * h);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shot[(h - 5 + i) * w], row_colour(i)) << i;
    // The top left corner must be black: OpenGL delivers rows bottom first, and without the flip
    // the last coloured row would be here.
    EXPECT_EQ(shot[0], rgba_word(0, 0, 0));
    ASSERT_EQ(upload_record::calls.size(), 1u);
    EXPECT_EQ(upload_record::calls[0].first, sys::read_file("shot.png"));
    EXPECT_EQ(upload_record::calls[0].second, "upload-screenshot");
}

// A window of height 5: the middle row stays, rows 0 and 4 swap.
TEST_F(Screenshot, OddHeightFlipsAroundTheMiddleRow) {
    draw_rows();
    preferences::set_actual_screen_height(5);
    take("five.png");
    // OpenGL counts rows from the bottom, so a height of 5 captures just the drawn rows. Without
    // the flip, row 0 would show colour 4.
    const std::vector<std::uint32_t> shot = gl_words(read_image("five.png"));
    const int w = gl_test_support::window_width;
    ASSERT_EQ(shot.size(), size_t(w) * 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shot[i * w], row_colour(i)) << i;
}

TEST_F(Screenshot, FailuresAreReportedAsFailures) {
    draw_rows();
    upload_record::calls.clear();
    EXPECT_EQ(take("no-such-folder/shot.png"), "FAILED TO SAVE SCREENSHOT\n");
    EXPECT_EQ(result_, -1);
    EXPECT_TRUE(upload_record::calls.empty());

    // The file is already saved when the upload is refused, so the text reports the failure but
    // the result stays 0.
    upload_record::answer = false;
    EXPECT_EQ(take("shot.png"),
              "SAVED SCREENSHOT TO shot.png, UPLOADING...\nFAILED TO UPLOAD SCREENSHOT\n");
    upload_record::answer = true;
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(upload_record::calls.size(), 1u);
}

// Without a statistics server, and while statistics are off, the screenshot is only saved.
TEST_F(Screenshot, NothingIsSentWithoutAServerOrWhileStatisticsAreOff) {
    // Statistics, once off, stay off for the process.
    RUN_IN_OWN_PROCESS();
    // The case without a server runs first, before the option is given; in the other order the
    // option alone would explain why nothing was sent.
    for (const char* server : {"", "stats.invalid"}) {
        preferences::set_stats_server(server);
        // Set for the rest of the process once the server is set.
        if (*server) {
            ASSERT_TRUE(preferences::parse_arg("--no-send-stats"));
        }
        draw_rows();
        upload_record::calls.clear();
        EXPECT_EQ(take("shot.png"), "SAVED SCREENSHOT TO shot.png\n") << server;
        EXPECT_EQ(result_, 0);
        EXPECT_TRUE(upload_record::calls.empty());
        EXPECT_FALSE(read_image("shot.png").null());
    }
}

}  // namespace
