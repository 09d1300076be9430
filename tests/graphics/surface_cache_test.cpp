/*
 * Writes small image files into a temporary folder and checks what the cache loads, shares and
 * refuses. A refused file must give a null surface and print an error, whereas a missing one is
 * simply null. The damaged files are built byte by byte, each wrong in a chosen place, so that the
 * message tells which check caught it. The last tests cover the pixel layouts of the surface
 * helpers and the timer's output.
 */
#include "graphics/surface_cache.hpp"

#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "foundation/diagnostics.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::surface;
namespace cache = graphics::surface_cache;

// The cache outlives a single test, and tests may reuse a file name with other contents. It is
// therefore emptied on both sides of each test, after the folder has been set up and before it is
// torn down.
class SurfaceCache : public in_test_folder {
protected:
    void SetUp() override {
        in_test_folder::SetUp();
        cache::invalidate();
    }
    void TearDown() override {
        cache::invalidate();
        in_test_folder::TearDown();
    }

    // Whatever the file holds, what is refused gives null and an error naming the file.
    void expect_refused(const std::string& name, const std::string& bytes,
                        const std::string& why) {
        folder_.put("images/" + name, bytes);
        diagnostics::capture printed;
        // The uncached and the cached way in must both refuse the file. Their output is captured
        // together, so the search below needs the message from one of them.
        EXPECT_TRUE(cache::get_no_cache(name).null()) << name;
        EXPECT_TRUE(cache::get(name).null()) << name;
        const std::string err = printed.take();
        EXPECT_NE(err.find("ERROR: IMAGE " + why + ": '" + name + "'\n"), std::string::npos)
            << name << ": " << err;
    }
};

TEST(Surface, HandlesShareOneCountedSurface) {
    surface a = graphics::create_gl_surface(2, 2);
    ASSERT_FALSE(a.null());
    EXPECT_EQ(a->refcount, 1);
    {
        surface b = a;
        EXPECT_EQ(a->refcount, 2);
        EXPECT_EQ(a, b);
        // Copying a handle copies no pixels: this write through b is read back through a after b
        // is gone.
        static_cast<std::uint32_t*>(b->pixels)[0] = 7;
    }
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(static_cast<std::uint32_t*>(a->pixels)[0], 7u);
    surface c = graphics::create_gl_surface(2, 2);
    EXPECT_NE(a, c);
    EXPECT_TRUE(surface().null());
}

TEST_F(SurfaceCache, MissingImageIsRetriedOnceItExists) {
    // A miss must not be remembered, or the second lookup would give this null again although the
    // file now exists.
    EXPECT_TRUE(cache::get("later.png").null());
    write_image("images/later.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
    const surface s = cache::get("later.png");
    ASSERT_FALSE(s.null());
    EXPECT_EQ(gl_words(s), (std::vector<std::uint32_t>{rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
}

TEST_F(SurfaceCache, SharesUntilInvalidated) {
    write_image("images/a.png", make_gl_surface(2, 1, {rgba_word(9, 8, 7), rgba_word(6, 5, 4)}));
    // Holding this handle keeps the first surface alive, so the surface loaded after the
    // invalidation cannot get the same address and compare equal by chance.
    const surface first = cache::get("a.png");
    EXPECT_EQ(cache::get("a.png"), first);
    cache::invalidate();
    const surface second = cache::get("a.png");
    // Handles compare by surface and not by content: the pixels are equal, the surfaces are not.
    // The first stays usable because its handle still counts as a reference.
    EXPECT_NE(second, first);
    EXPECT_EQ(gl_words(second), gl_words(first));
    EXPECT_EQ(first->w, 2);

    // Each uncached load makes a surface of its own, even while the cache holds one for that name.
    EXPECT_NE(cache::get_no_cache("a.png"), cache::get_no_cache("a.png"));
    EXPECT_NE(cache::get_no_cache("a.png"), second);
}


// Names come from content files: nothing outside "./images/" is opened.
TEST_F(SurfaceCache, NamesLeadingOutsideTheImageFolderAreRefused) {
    // This is a valid image, so a null result for the names below comes from the refusal and not
    // from a file that fails to load.
    write_image("outside.png", make_gl_surface(2, 1, {rgba_word(1, 1, 1), rgba_word(2, 2, 2)}));
    // The inner folder has to exist for the third name, which goes down into it before climbing
    // out. The image in it shows that subfolders as such are allowed.
    write_image("images/inside/x.png", make_gl_surface(2, 1, {0, 0}));
    const std::string absolute = folder_ / "outside.png";
    for (const std::string& name :
         {std::string("../outside.png"), absolute, std::string("inside/../../outside.png")}) {
        diagnostics::capture printed;
        EXPECT_TRUE(cache::get(name).null()) << name;
        const std::string err = printed.take();
        EXPECT_NE(err.find("ERROR: IMAGE NAME LEADS OUTSIDE ./images/"), std::string::npos) << err;
        EXPECT_NE(err.find(name), std::string::npos) << err;
    }
    EXPECT_FALSE(cache::get("inside/x.png").null());
    // A folder is no image, and no error either: it counts as missing.
    diagnostics::capture printed;
    // The empty name stands for the image folder itself.
    EXPECT_TRUE(cache::get_no_cache("").null());
    EXPECT_TRUE(cache::get_no_cache("inside").null());
    EXPECT_EQ(printed.take(), "");
}

std::string be32(unsigned v) {
    // PNG stores its numbers with the highest byte first, as do the TIFF files that begin with MM.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string le(unsigned v, int bytes) {
    std::string out;
    // Lowest byte first, in as many bytes as the field has: le(300, 2) gives 44 and then 1.
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

// The signature and an image header chunk of that size and form, its check value right.
std::string png_header(unsigned w, unsigned h, int depth = 8, int colour = 6, int interlace = 0) {
    // The check value covers the chunk type and its 13 data bytes (4 + 4 + 5) but not the length
    // in front of them. With the 8-byte signature the whole header comes to 33 bytes.
    const std::string chunk =
        "IHDR" + be32(w) + be32(h) + std::string{char(depth), char(colour), 0, 0, char(interlace)};
    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk +
           be32(unsigned(crc32(crc32(0, nullptr, 0), bytes, uInt(chunk.size()))));
}

// A small file claiming a huge picture is refused before it is decoded.
TEST_F(SurfaceCache, HugeClaimedSizesAreRefused) {
    // The first is one pixel too wide. The second has allowed sides, but 16384 * 4097 = 67125248
    // exceeds the total by one row. The third has a product that does not fit in 32 bits, so
    // multiplying in that width would give a wrong total.
    const struct {
        const char* name;
        std::string header;
        const char* size;
    } cases[] = {
        {"wide.png", png_header(16385, 1), "16385x1"},
        {"big.png", png_header(16384, 4097), "16384x4097"},
        {"endless.png", png_header(0x7fffffff, 0x7fffffff), "2147483647x2147483647"},
    };
    for (const auto& c : cases) {
        // What follows the header is no PNG data, so the size message can only come from a check
        // made before decoding.
        expect_refused(c.name, c.header + std::string(64, 'x'),
                       std::string("TOO LARGE (") + c.size +
                           "; at most 16384 pixels a side and 67108864 in all)");
    }
}

// Only PNG is read. The other formats, refused by name, include files that their decoders
// mishandle: a 15-byte GIF that hung, GIF frames of 0 x 0 or beyond their screen, an XPM with
// fewer rows than it declares, a JPEG frame header behind a 64 KB segment, formats whose header
// no size check read (PGM, PCX, TIFF), a malformed TIFF that leaked.
TEST_F(SurfaceCache, OtherFormatsAreRefusedByName) {
    // Strings with zero bytes are given an explicit length because a plain literal would end at
    // the first zero.
    const std::string gif_screen = "GIF89a" + le(16, 2) + le(16, 2) + std::string("\x00\x00\x00", 3);
    // The segment length 0xffff counts its own two bytes, which leaves 65533 to fill before the
    // frame header.
    const std::string jpeg_behind = std::string("\xff\xd8\xff\xe1\xff\xff", 6) +
                                    std::string(65533, 'x') +
                                    std::string("\xff\xc0\x00\x11\x08\x7f\xff\x7f\xff", 9);
    const struct {
        const char* name;
        std::string bytes;
        const char* format;
    } cases[] = {
        {"short.gif", "GIF89a" + std::string("\x01\x00\x01\x00\x00\x00\x00!\xf9", 9), "GIF"},
        {"empty.gif",
         gif_screen + "\x2c" + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + std::string(4, '\0'),
         "GIF"},
        {"wider.gif",
         gif_screen + "\x2c" + le(0, 2) + le(0, 2) + le(16384, 2) + le(1, 2) + std::string(4, '\0'),
         "GIF"},
        {"rows.xpm",
         "/* XPM */\nstatic char *x[] = {\n\"4 9000 1 1\",\n\"a c #ffffff\",\n\"aaaa\"};\n", "XPM"},
        {"behind.jpg", jpeg_behind, "JPEG"},
        {"huge.pgm", "P5\n30000 30000\n255\n" + std::string(8, 'x'), "PNM"},
        {"huge.pcx", std::string("\x0a\x05\x01\x08", 4) + std::string(4, '\0') + le(30000, 2) +
                         le(30000, 2) + std::string(54, '\0'),
         "PCX"},
        {"huge.tif", std::string("II*\0", 4) + le(8, 4) + le(1, 2) + le(256, 2) + le(4, 2) + le(1, 4) +
                         le(60000, 4),
         "TIFF"},
        {"broken.tif", std::string("MM\0*", 4) + be32(0xffffff00), "TIFF"},
        {"plain.bmp", "BM" + std::string(60, '\0'), "BMP"},
    };
    for (const auto& c : cases) {
        expect_refused(c.name, c.bytes,
                       std::string("IS A ") + c.format + " FILE; ONLY PNG IMAGES ARE READ");
    }
    // The .png ending is not enough: text and an empty file are refused for what they contain.
    expect_refused("text.png", "not an image at all", "IS NO PNG FILE; ONLY PNG IMAGES ARE READ");
    expect_refused("nothing.png", "", "IS NO PNG FILE; ONLY PNG IMAGES ARE READ");
}

// A PNG header is read whole before the file is decoded; a stream that breaks later does not
// decode.
TEST_F(SurfaceCache, DamagedPngHeadersAreRefused) {
    std::string damaged = png_header(4, 4);
    // Byte 20 is the top byte of the height, after 8 of signature, 4 of length, 4 of type and 4 of
    // width. The check value no longer fits, and the damage is reported before the now huge height
    // is.
    damaged[20] ^= 1;
    std::string second = png_header(4, 4);
    // Bytes 12 to 15 hold the chunk type. Changing them spoils the check value too, so the
    // expected message also fixes that the type is looked at first.
    second.replace(12, 4, "IDAT");
    // The cut file has 30 of the 33 header bytes. The last three carry a correct check value, so
    // their fields themselves are refused: a zero width, 4 bits per channel with colour type 6,
    // which PNG allows only at 8 or 16, and an interlace method above 1.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"cut.png", png_header(4, 4).substr(0, 30), "IS A PNG FILE CUT SHORT IN ITS HEADER"},
        {"order.png", second, "IS A PNG FILE WITHOUT ITS IMAGE HEADER FIRST"},
        {"damaged.png", damaged, "IS A PNG FILE WHOSE IMAGE HEADER IS DAMAGED"},
        {"zero.png", png_header(0, 4), "IS A PNG FILE WHOSE IMAGE HEADER IS INVALID"},
        {"depth.png", png_header(4, 4, 4, 6), "IS A PNG FILE WHOSE IMAGE HEADER IS INVALID"},
        {"interlace.png", png_header(4, 4, 8, 6, 2), "IS A PNG FILE WHOSE IMAGE HEADER IS INVALID"},
    };
    for (const auto& c : cases)
        expect_refused(c.name, c.bytes, c.why);

    // The header is in order here, so the file reaches the decoder and fails on its data chunk.
    folder_.put("images/nodata.png", png_header(4, 4) + be32(5) + "IDATxxxxx" + be32(0));
    diagnostics::capture printed;
    EXPECT_TRUE(cache::get_no_cache("nodata.png").null());
    // Only the start of the message is compared, since the text in brackets is the decoder's own.
    EXPECT_NE(printed.take().find("ERROR: IMAGE COULD NOT BE DECODED ("), std::string::npos);
}

TEST(SurfaceHelpers, RgbaSurfaceIsBgraAndConvertsToRgba) {
    const surface s = graphics::create_rgba_surface(3, 2);
    ASSERT_FALSE(s.null());
    // Three pixels of four bytes, with no padding at the end of the row.
    EXPECT_EQ(s->pitch, 12);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    static_cast<std::uint32_t*>(s->pixels)[0] = SDL_MapRGBA(s->format, 10, 20, 30, 40);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(s->pixels);
    // Red 10, green 20 and blue 30 lie in memory as 30, 20, 10, and alpha comes last.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{30, 20, 10, 40}));

    const surface gl = graphics::convert_to_gl_format(s);
    ASSERT_FALSE(gl.null());
    EXPECT_NE(gl, s);
    const std::uint8_t* out = static_cast<const std::uint8_t*>(gl->pixels);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{10, 20, 30, 40}));
    // Converting must leave the source as it was; the result is a separate surface.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{30, 20, 10, 40}));
    EXPECT_TRUE(graphics::convert_to_gl_format(surface()).null());
}

TEST(ScopedTimer, ReportsItsLabelAndMicroseconds) {
    // The timer reports when it goes out of scope, so it gets a block of its own that ends before
    // the output is taken.
    diagnostics::capture printed;
    { scoped_timer timer("load"); }
    const std::string err = printed.take();
    // The pattern has to match the whole output, so a second line would fail; the number itself
    // varies from run to run.
    EXPECT_TRUE(boost::regex_match(err, boost::regex("TIMER: load: [0-9]+us\n"))) << err;
}

}  // namespace
