/*
 * Checks palettes, which are images whose pixels, taken in pairs, replace one colour by another.
 * The fixture writes such images, the first request for a name loads its image and assigns an id,
 * and mapping then uses that id on a surface or a single colour. An image must therefore exist
 * before its name is first requested, but not afterwards. Ids carry over between cases in one
 * process, so the cases compare ids with each other instead of with fixed numbers.
 */
#include "graphics/surface_palette.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "foundation/diagnostics.hpp"
#include "graphics_test_support.hpp"

namespace {

using graphics::color;
using graphics::surface;

const std::uint32_t red = rgba_word(255, 0, 0);
const std::uint32_t green = rgba_word(0, 255, 0);
const std::uint32_t blue = rgba_word(0, 0, 255);
const std::uint32_t white = rgba_word(255, 255, 255);
const std::uint32_t black = rgba_word(0, 0, 0);

// Ids are never given back: a case counts from the ids given out before it.
class Palette : public in_test_folder {
protected:
    // The list is flat: {red, green} is one pair, from red to green. The name goes into the path
    // unchecked, which lets a case write outside the folder.
    void put_palette(const std::string& name, const std::vector<std::uint32_t>& pairs) {
        write_image("images/palette/" + name + ".png",
                    make_gl_surface(int(pairs.size()), 1, pairs));
    }
};

TEST_F(Palette, IdsFollowTheOrderOfFirstRequest) {
    put_palette("first", {red, green});
    put_palette("second", {green, blue});
    EXPECT_EQ(graphics::get_palette_id(""), -1);
    const int second = graphics::get_palette_id("second");
    EXPECT_GE(second, 0);
    // If second is 0, the id before it is -1 and has no name; otherwise an earlier case took that
    // id, and its name is not empty.
    EXPECT_EQ(graphics::get_palette_name(second - 1).empty(), second == 0);
    EXPECT_EQ(graphics::get_palette_id("first"), second + 1);
    // With the image gone, the next request can only succeed from what was kept in memory.
    std::filesystem::remove("images/palette/second.png");
    EXPECT_EQ(graphics::get_palette_id("second"), second);
    EXPECT_EQ(graphics::get_palette_name(second), "second");
    EXPECT_EQ(graphics::get_palette_name(second + 1), "first");
    EXPECT_EQ(graphics::get_palette_name(-1), "");
    // One past the last id given out: out of range gives an empty name, just as -1 does.
    EXPECT_EQ(graphics::get_palette_name(second + 2), "");
}

TEST_F(Palette, PairsFirstFromColourWinsOddPixelIgnored) {
    // red->green, red->blue (ignored), blue->white; the fifth pixel has no partner.
    write_image("images/palette/p.png",
                make_gl_surface(3, 2, {red, green, red, blue, blue, white}));
    put_palette("odd", {green, white, black, red, white});
    // The image is 3 wide and 2 high, so its second pair, red and blue, runs from the end of the
    // first row into the second: rows do not matter to the pairing.
    const int p = graphics::get_palette_id("p");
    const int odd = graphics::get_palette_id("odd");
    const surface s = make_gl_surface(2, 2, {red, blue, white, rgba_word(255, 0, 0, 128)});
    diagnostics::capture printed;
    const surface mapped = graphics::map_palette(s, p);
    EXPECT_EQ(printed.take(), "mapping palette " + std::to_string(p) + "\n");
    EXPECT_NE(mapped, s);
    // Alpha is part of the colour: half-transparent red is not red.
    EXPECT_EQ(gl_words(mapped),
              (std::vector<std::uint32_t>{green, white, white, rgba_word(255, 0, 0, 128)}));
    // Mapping returns a new surface and leaves the source as it was.
    EXPECT_EQ(gl_words(s),
              (std::vector<std::uint32_t>{red, blue, white, rgba_word(255, 0, 0, 128)}));

    // White is the unpaired fifth pixel of this palette and stays white; black is the from-colour
    // of the second pair and turns red.
    EXPECT_EQ(gl_words(graphics::map_palette(make_gl_surface(2, 1, {white, black}), odd)),
              (std::vector<std::uint32_t>{white, red}));
}

TEST_F(Palette, UnknownIdsAndEmptyPalettesMapNothing) {
    write_image("images/palette/single.png", make_gl_surface(1, 1, {red}));
    // One pixel makes no pair, so this palette has a valid id but nothing to map.
    const int single = graphics::get_palette_id("single");
    const surface s = make_gl_surface(1, 1, {red});
    diagnostics::capture printed;
    EXPECT_EQ(graphics::map_palette(s, -1), s);
    // The palette just loaded holds the highest id, so the next number belongs to none.
    EXPECT_EQ(graphics::map_palette(s, single + 1), s);
    EXPECT_EQ(graphics::map_palette(s, single), s);
    // When nothing can be mapped the same surface comes back, and the "mapping palette" line is
    // not printed either.
    EXPECT_EQ(printed.take(), "");
    EXPECT_EQ(graphics::map_palette(color(255, 0, 0, 255), -1), color(255, 0, 0, 255));
}

TEST_F(Palette, ColoursAndSdlColours) {
    put_palette("c", {rgba_word(1, 2, 3, 255), rgba_word(9, 8, 7, 6), rgba_word(4, 5, 6, 100),
                      rgba_word(10, 11, 12, 255)});
    const int id = graphics::get_palette_id("c");
    EXPECT_EQ(graphics::map_palette(color(1, 2, 3, 255), id), color(9, 8, 7, 6));
    EXPECT_EQ(graphics::map_palette(color(1, 2, 3, 254), id), color(1, 2, 3, 254));
    EXPECT_EQ(graphics::map_palette(color(4, 5, 6, 100), id), color(10, 11, 12, 255));

    // The fourth byte of an SDL colour takes no part: 0 is passed, yet the pair for alpha 255
    // matches, and the result carries 255 instead of the palette's alpha 6.
    const SDL_Color hit = graphics::map_palette(SDL_Color{1, 2, 3, 0}, id);
    EXPECT_EQ((std::vector<int>{hit.r, hit.g, hit.b, hit.unused}),
              (std::vector<int>{9, 8, 7, 255}));
    // Only from-colours of alpha 255 can match an SDL colour.
    const SDL_Color miss = graphics::map_palette(SDL_Color{4, 5, 6, 100}, id);
    EXPECT_EQ((std::vector<int>{miss.r, miss.g, miss.b, miss.unused}),
              (std::vector<int>{4, 5, 6, 255}));
}

TEST_F(Palette, MissingImageStopsTheProgram) {
    // The death test runs in a child process, so the failed load leaves the ids of this process
    // alone.
    EXPECT_DEATH(graphics::get_palette_id("nowhere"),
                 "ASSERTION FAILED: COULD NOT LOAD PALETTE IMAGE nowhere");
}

TEST_F(Palette, NamesLeadingOutsideTheImageFolderAreRefused) {
    // This image does exist, at a path that climbs out of images, so the refusal cannot come from
    // a missing file.
    put_palette("../../escape", {red, green});
    for (const std::string& name : {std::string("../../escape"), folder_ / "images/palette/x"}) {
        diagnostics::capture printed;
        // No image is written for the second name, yet it yields -1 instead of stopping the
        // program: names are judged before loading.
        EXPECT_EQ(graphics::get_palette_id(name), -1) << name;
        const std::string err = printed.take();
        EXPECT_NE(err.find("ERROR: PALETTE NAME LEADS OUTSIDE ./images/"), std::string::npos);
    }
}

// Loader threads ask for palettes at the same time: every name gets one id, and ids are dense.
TEST_F(Palette, ConcurrentRequestsAgreeOnIds) {
    // A const int with a constant initialiser can be read inside the lambda without being
    // captured.
    const int names = 16;
    for (int i = 0; i < names; ++i)
        put_palette("p" + std::to_string(i), {red, rgba_word(i, 0, 0)});
    std::vector<int> ids[4];
    std::vector<std::thread> threads;
    // Each thread fills its own vector, so the pushes need no lock. The reference names an element
    // of ids, which outlives the threads.
    for (auto& out : ids) {
        threads.emplace_back([&out] {
            for (int i = 0; i < names; ++i)
                out.push_back(graphics::get_palette_id("p" + std::to_string(i)));
        });
    }
    // All threads must be finished before their vectors are read below.
    for (std::thread& t : threads)
        t.join();
    std::set<int> distinct;
    for (int i = 0; i < names; ++i) {
        for (const auto& out : ids) {
            EXPECT_EQ(out[i], ids[0][i]);
        }
        distinct.insert(ids[0][i]);
        EXPECT_EQ(graphics::get_palette_name(ids[0][i]), "p" + std::to_string(i));
    }
    ASSERT_EQ(distinct.size(), size_t(names));
    // Dense: the new ids follow one another.
    EXPECT_EQ(*distinct.rbegin() - *distinct.begin(), names - 1);
}

}  // namespace
