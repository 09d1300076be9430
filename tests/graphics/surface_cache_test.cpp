#include "graphics/surface_cache.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "foundation/diagnostics.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::surface;
namespace cache = graphics::surface_cache;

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
};

TEST(Surface, HandlesShareOneCountedSurface) {
    surface a = graphics::create_gl_surface(2, 2);
    ASSERT_FALSE(a.null());
    EXPECT_EQ(a->refcount, 1);
    {
        surface b = a;
        EXPECT_EQ(a->refcount, 2);
        EXPECT_EQ(a, b);
        static_cast<std::uint32_t*>(b->pixels)[0] = 7;
    }
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(static_cast<std::uint32_t*>(a->pixels)[0], 7u);
    surface c = graphics::create_gl_surface(2, 2);
    EXPECT_NE(a, c);
    EXPECT_TRUE(surface().null());
}

TEST_F(SurfaceCache, MissingImageIsRetriedOnceItExists) {
    EXPECT_TRUE(cache::get("later.png").null());
    write_image("images/later.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
    const surface s = cache::get("later.png");
    ASSERT_FALSE(s.null());
    EXPECT_EQ(gl_words(s), (std::vector<std::uint32_t>{rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
}

TEST_F(SurfaceCache, SharesUntilInvalidated) {
    write_image("images/a.png", make_gl_surface(2, 1, {rgba_word(9, 8, 7), rgba_word(6, 5, 4)}));
    const surface first = cache::get("a.png");
    EXPECT_EQ(cache::get("a.png"), first);
    cache::invalidate();
    const surface second = cache::get("a.png");
    EXPECT_NE(second, first);
    EXPECT_EQ(gl_words(second), gl_words(first));
    EXPECT_EQ(first->w, 2);

    EXPECT_NE(cache::get_no_cache("a.png"), cache::get_no_cache("a.png"));
    EXPECT_NE(cache::get_no_cache("a.png"), second);
}

TEST_F(SurfaceCache, ImageOfWidthZeroIsNull) {
    std::filesystem::create_directories("images");
    SDL_Surface* empty = SDL_CreateRGBSurface(0, 0, 4, 24, 0xff, 0xff00, 0xff0000, 0);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(SDL_SaveBMP(empty, "images/empty.bmp"), 0);
    SDL_FreeSurface(empty);
    EXPECT_TRUE(cache::get_no_cache("empty.bmp").null());
    EXPECT_TRUE(cache::get("empty.bmp").null());
}

// Names come from content files: nothing outside "./images/" is opened.
TEST_F(SurfaceCache, NamesLeadingOutsideTheImageFolderAreRefused) {
    write_image("outside.png", make_gl_surface(2, 1, {rgba_word(1, 1, 1), rgba_word(2, 2, 2)}));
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
}

std::string be32(unsigned v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string le(unsigned v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

// A small file claiming a huge picture is refused before it is decoded.
TEST_F(SurfaceCache, HugeClaimedSizesAreRefused) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR";
    const std::string bmp_info = le(40, 4);
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"wide.png", png + be32(16385) + be32(1) + std::string(5, '\0')},
        {"big.png", png + be32(16384) + be32(4097) + std::string(5, '\0')},
        {"big.gif", "GIF89a" + le(65535, 2) + le(65535, 2)},
        {"big.bmp", "BM" + std::string(12, '\0') + bmp_info + le(20000, 4) + le(-20000, 4)},
        {"big.jpg", std::string("\xff\xd8\xff\xe0", 4) + be32(0x00040000).substr(0, 2) + "ab" +
                        std::string("\xff\xc0\x00\x11\x08", 5) + le(0x204e, 2) + le(0x204e, 2)},
    };
    for (const auto& c : cases) {
        folder_.put(std::string("images/") + c.name, c.header + std::string(64, 'x'));
        diagnostics::capture printed;
        EXPECT_TRUE(cache::get_no_cache(c.name).null()) << c.name;
        const std::string err = printed.take();
        EXPECT_NE(err.find("ERROR: IMAGE TOO LARGE"), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
    }
}

TEST(SurfaceHelpers, RgbaSurfaceIsBgraAndConvertsToRgba) {
    const surface s = graphics::create_rgba_surface(3, 2);
    ASSERT_FALSE(s.null());
    EXPECT_EQ(s->pitch, 12);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    static_cast<std::uint32_t*>(s->pixels)[0] = SDL_MapRGBA(s->format, 10, 20, 30, 40);
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(s->pixels);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{30, 20, 10, 40}));

    const surface gl = graphics::convert_to_gl_format(s);
    ASSERT_FALSE(gl.null());
    EXPECT_NE(gl, s);
    const std::uint8_t* out = static_cast<const std::uint8_t*>(gl->pixels);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{30, 20, 10, 40}));
    EXPECT_TRUE(graphics::convert_to_gl_format(surface()).null());
}

TEST(ScopedTimer, ReportsItsLabelAndMicroseconds) {
    diagnostics::capture printed;
    { scoped_timer timer("load"); }
    const std::string err = printed.take();
    EXPECT_TRUE(std::regex_match(err, std::regex("TIMER: load: [0-9]+us\n"))) << err;
}

}  // namespace
