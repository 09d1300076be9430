/*
 * Checks the bit grids and edge lists that solids are made of, from an element's keys through
 * solid_info down to the single solid_map. Image coordinates are doubled on the way, so an area of
 * 10 by 20 image pixels becomes 20 by 40 bits. The helpers turn a map into short strings, which
 * lets tables state the expected shape directly. Later cases cover size limits, access out of
 * range and solids read from pictures, for which a fixture writes small images first.
 */
#include "objects/solid_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/test_support.hpp"
#include "graphics/frame.hpp"
#include "graphics/raster_test_support.hpp"

namespace {

ksn::const_node_ptr element(const std::string& text) {
    return ksn::parse_ksn("[animation]\nid=shape\n" + text + "\n[/animation]\n");
}

// Which of the lists left, right, up, down and all hold points, as "LRUDA" with "-" for none.
std::string lists(const solid_map& m) {
    std::string s;
    // Indexed by the enum value, so this relies on MOVE_LEFT being 0 and on the order left, right,
    // up, down, none.
    const char names[] = "LRUDA";
    for (int d = MOVE_LEFT; d <= MOVE_NONE; ++d)
        s += m.dir(MOVE_DIRECTION(d)).empty() ? '-' : names[d];
    return s;
}

// The area's bits, a row per string, '#' solid.
std::vector<std::string> bits(const solid_map& m) {
    std::vector<std::string> rows;
    // Points count from the area's own corner here, whereas solid_info::solid_at and the lists of
    // dir include the area's offset.
    for (int y = 0; y < m.area().h(); ++y) {
        std::string row;
        for (int x = 0; x < m.area().w(); ++x)
            row += m.solid_at(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct expected_map {
    std::string id;
    rect area;
    std::string lists;
};

TEST(SolidMaps, ShapesFromTheKeysOfAnElement) {
    // Legs take half the doubled width in rows plus a clear last one: 20 / 2 + 1 = 11 of the 40
    // rows, which leaves 29 for the body. The body then has no down list and the legs no up list,
    // since those sides meet each other.
    const struct {
        const char* keys;
        std::vector<expected_map> maps;
        rect bounds;
    } cases[] = {
        {"solid_area=0,0,9,19",
         {{"body", rect(0, 0, 20, 29), "LRU-A"}, {"legs", rect(0, 29, 20, 11), "LR-DA"}},
         rect(0, 0, 20, 40)},
        {"solid_area=0,0,9,19\nhas_feet=yes",
         {{"body", rect(0, 0, 20, 29), "LRU-A"}, {"legs", rect(0, 29, 20, 11), "LR-DA"}},
         rect(0, 0, 20, 40)},
        {"solid_area=0,0,9,19\nsolid_shape=rect",
         {{"body", rect(0, 0, 20, 40), "LRUDA"}},
         rect(0, 0, 20, 40)},
        {"solid_area=0,0,9,19\nhas_feet=no",
         {{"body", rect(0, 0, 20, 40), "LRUDA"}},
         rect(0, 0, 20, 40)},
        {"solid_area=0,0,9,19\nsolid_shape=flat",
         {{"body", rect(0, 39, 20, 1), "LRUDA"}},
         rect(0, 39, 20, 1)},
        // Feet wider than the area: no legs.
        {"solid_area=0,0,9,19\nfeet_width=12",
         {{"body", rect(0, 0, 20, 40), "LRUDA"}},
         rect(0, 0, 20, 40)},
        {"solid_area=0,0,9,19\nfeet_width=-2000000000",
         {{"legs", rect(0, 0, 20, 40), "LR-DA"}},
         rect(0, 0, 20, 40)},
        // Legs as high as the whole area, and no body.
        {"solid_area=3,1,22,5", {{"legs", rect(6, 2, 40, 10), "LR-DA"}}, rect(6, 2, 40, 10)},
        // One row of legs, which stays clear but still counts for the bounds.
        {"solid_area=0,0,9,19\nfeet_width=10",
         {{"body", rect(0, 0, 20, 39), "LRU-A"}, {"legs", rect(0, 39, 20, 1), "-----"}},
         rect(0, 0, 20, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const const_solid_info_ptr s = solid_info::create(element(c.keys));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->areas().size(), c.maps.size());
        for (size_t n = 0; n != c.maps.size(); ++n) {
            const solid_map& m = *s->areas()[n];
            EXPECT_EQ(m.id(), c.maps[n].id);
            EXPECT_EQ(m.area(), c.maps[n].area);
            EXPECT_EQ(lists(m), c.maps[n].lists) << m.id();
        }
        EXPECT_EQ(s->area(), c.bounds);
    }
    // No solid comes back, rather than one without areas, when the key is absent, "none", or empty
    // with another shape key beside it.
    for (const char* none : {"", "solid_area=none", "solid_area=\nfeet_width=3"})
        EXPECT_EQ(solid_info::create(element(none)), nullptr) << none;
}

TEST(SolidMaps, LegsAreAFunnelWhoseLastRowStaysClear) {
    const const_solid_info_ptr s = solid_info::create(element("solid_area=0,0,9,19"));
    ASSERT_EQ(s->areas().size(), 2u);
    const std::vector<std::string> legs = bits(*s->areas()[1]);
    ASSERT_EQ(legs.size(), 11u);
    // Row i is clear for i bits at each side: row 0 has all 20 solid, row 9 only columns 9 and 10,
    // and at row 10 nothing is left.
    for (int i = 0; i != 10; ++i) {
        EXPECT_EQ(legs[i], std::string(i, '.') + std::string(20 - 2 * i, '#') + std::string(i, '.'))
            << i;
    }
    EXPECT_EQ(legs[10], std::string(20, '.'));
    // Both bottom pixels of the last filled row stand on the ground.
    const std::vector<point>& down = s->areas()[1]->dir(MOVE_DOWN);
    EXPECT_NE(std::find(down.begin(), down.end(), point(9, 38)), down.end());
    EXPECT_NE(std::find(down.begin(), down.end(), point(10, 38)), down.end());
    // The legs start at y 29, so y 38 is row 9, solid at column 10; y 39 is the clear row 10, and
    // (0, 30) is the clear left end of row 1.
    EXPECT_TRUE(s->solid_at(10, 38));
    EXPECT_FALSE(s->solid_at(10, 39));
    EXPECT_FALSE(s->solid_at(0, 30));
}

TEST(SolidMaps, EdgeListsHoldTheSidesOfTheArea) {
    const const_solid_info_ptr s = solid_info::create(element("solid_area=1,1,2,2\nhas_feet=no"));
    const solid_map& m = *s->areas()[0];
    EXPECT_EQ(m.area(), rect(2, 2, 4, 4));
    // The lists run from top to bottom or left to right, in coordinates that include the area's
    // offset of (2, 2).
    const std::vector<point> left = {point(2, 2), point(2, 3), point(2, 4), point(2, 5)};
    const std::vector<point> down = {point(2, 5), point(3, 5), point(4, 5), point(5, 5)};
    EXPECT_EQ(m.dir(MOVE_LEFT), left);
    EXPECT_EQ(m.dir(MOVE_DOWN), down);
    EXPECT_EQ(m.dir(MOVE_RIGHT).front(), point(5, 2));
    EXPECT_EQ(m.dir(MOVE_UP).back(), point(5, 2));
    // This list holds every solid bit, 4 x 4 = 16, not just the 12 on the rim.
    EXPECT_EQ(m.dir(MOVE_NONE).size(), 16u);
}

TEST(SolidMaps, APlatformIsOneSolidRowOfTheDoubledWidth) {
    const const_solid_info_ptr p = solid_info::create_platform(element("platform_area=3,4,10,9"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->areas().size(), 1u);
    EXPECT_EQ(p->areas()[0]->id(), "platform");
    // x 3 to 10 is 8 image pixels, doubled to 16; y 4 becomes 8, and the lower corner's y of 9
    // adds no height.
    EXPECT_EQ(p->areas()[0]->area(), rect(6, 8, 16, 1));
    EXPECT_EQ(lists(*p->areas()[0]), "LRUDA");
    EXPECT_EQ(bits(*p->areas()[0]), std::vector<std::string>{std::string(16, '#')});
    EXPECT_EQ(solid_info::create_platform(element("solid_area=0,0,3,3")), nullptr);
}

TEST(SolidMaps, AnIndexOutsideAnAreaIsNoError) {
    solid_map_ptr m = solid_map::create_from_texture(graphics::texture(), rect(0, 0, 2, 1));
    EXPECT_FALSE(m->solid_at(-1, 0));
    EXPECT_FALSE(m->solid_at(4, 0));
    EXPECT_FALSE(m->solid_at(0, 2));
    // Writes outside the grid are dropped without an error; the last call clears a bit instead of
    // setting one.
    m->set_solid(7, 7);
    m->set_solid(-1, 0);
    m->set_solid(1, 1, false);
    EXPECT_FALSE(m->solid_at(1, 1));
}

TEST(SolidMapsDeathTest, ADirectionOutsideTheFiveIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const const_solid_info_ptr s = solid_info::create(element("solid_area=0,0,3,3"));
    EXPECT_DEATH(s->areas()[0]->dir(MOVE_DIRECTION(5)),
                 "ASSERTION FAILED: unknown move direction 5");
}

// Areas from type files, level nodes and formulas would otherwise build bit grids of any size.
TEST(SolidMaps, AreasLargerThanAFramesPictureAreRefusedNamingTheElement) {
    // Both corners count, so 0 to 4096 is 4097 pixels, one over the limit. The second area would
    // be 10 + 2000000000 + 1 = 2000000011 pixels high, which no longer fits a 32-bit int once
    // doubled. The nested solid names a picture, yet the error is about its area.
    const struct {
        const char* keys;
        const char* message;
    } cases[] = {
        {"solid_area=0,0,4096,10",
         "THE solid_area \"0,0,4096,10\" OF [animation] 'shape' IS 4097x11 IMAGE PIXELS AT 0,0; "
         "AT MOST 4096x4096 WITHIN 1048576 PIXELS OF THE FRAME ARE ALLOWED"},
        {"solid_area=0,-2000000000,10,10", "THE solid_area \"0,-2000000000,10,10\" OF"},
        {"[solid]\nid=huge\nimage=none.png\narea=0,0,10,5000\n[/solid]",
         "THE area \"0,0,10,5000\" OF [solid] 'huge' IS 11x5001 IMAGE PIXELS"},
    };
    for (const auto& c : cases) {
        try {
            solid_info::create(element(c.keys));
            ADD_FAILURE() << c.keys << " was accepted";
        } catch (const solid_error& e) {
            EXPECT_EQ(std::string(e.what()).find(c.message), 0u) << e.what();
        }
    }
    EXPECT_THROW(solid_info::create_platform(element("platform_area=0,0,5000,0")), solid_error);
    try {
        solid_info::create_platform(rect(0, 0, 4097, 1));
        ADD_FAILURE() << "a platform from a formula was accepted";
    } catch (const solid_error& e) {
        EXPECT_EQ(std::string(e.what()).find("A PLATFORM AREA IS 4097x1 IMAGE PIXELS"), 0u);
    }
    // 0 to 4095 is exactly 4096 and is accepted; the flat shape keeps just the bottom row, so the
    // grid stays small.
    EXPECT_NE(solid_info::create(element("solid_area=0,0,4095,4095\nsolid_shape=flat")), nullptr);
}

// Images written into the case's own folder, read as textures.
class SolidImages : public raster_test {
protected:
    // A picture of rows of '.' (clear) and '#' (opaque) as images/NAME.
    static void put(const std::string& name, const std::vector<std::string>& rows) {
        // rows must not be empty and its strings must share one length, since the first sets the
        // width and the words are laid out row after row.
        std::vector<std::uint32_t> words;
        for (const std::string& row : rows) {
            for (char c : row)
                words.push_back(c == '#' ? rgba_word(90, 60, 30) : rgba_word(0, 0, 0, 0));
        }
        write_image("images/" + name,
                    make_gl_surface(int(rows[0].size()), int(rows.size()), words));
    }
};

TEST_F(SolidImages, ASolidElementFillsTheInnerCornersOfADiagonalStep) {
    put("step.png", {"......", "....#.", "...##.", "..###.", "......"});
    // Below the clear middle pixel is an opaque one, outside the area.
    put("edge.png", {"#.#.", "####"});
    const const_solid_info_ptr s =
        solid_info::create(element("[solid]\nid=slope\nimage=step.png\narea=0,0,5,4\n[/solid]\n"
                                   "[solid]\nid=ledge\nimage=edge.png\narea=0,0,2,0\n[/solid]\n"
                                   "solid_area=0,0,3,3\nhas_feet=no"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->areas().size(), 3u);
    const solid_map& slope = *s->areas()[0];
    EXPECT_EQ(slope.id(), "slope");
    // Trimmed to image (2, 1) to (4, 3), doubled.
    EXPECT_EQ(slope.area(), rect(4, 2, 6, 6));
    // Image pixel (3, 1) is clear with opaque ones to its right and below, so of its four bits
    // just the lower right fills in, at column 3 of row 1.
    EXPECT_EQ(bits(slope), (std::vector<std::string>{"....##", "...###", "..####", ".#####",
                                                     "######", "######"}));
    EXPECT_EQ(lists(slope), "LRUDA");
    // The lower half of the last row never fills in.
    EXPECT_EQ(bits(*s->areas()[1]), (std::vector<std::string>{"##..##", "##..##"}));
    EXPECT_EQ(s->areas()[2]->id(), "body");

    // Overlapping areas: the earlier one is the one hit.
    const solid_map* hit = nullptr;
    // The solid elements come first, in their order in the text, and the body last. (6, 5) is bit
    // (2, 3) of the slope and also inside the body; (2, 1) is a clear bit of the ledge, so the
    // body answers.
    EXPECT_TRUE(s->solid_at(6, 5, &hit));
    EXPECT_EQ(hit, s->areas()[0].get());
    EXPECT_TRUE(s->solid_at(0, 0, &hit));
    EXPECT_EQ(hit, s->areas()[1].get());
    EXPECT_TRUE(s->solid_at(2, 1, &hit));
    EXPECT_EQ(hit, s->areas()[2].get());
    hit = nullptr;
    EXPECT_FALSE(s->solid_at(30, 30, &hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(s->area(), rect(0, 0, 10, 8));
}

TEST_F(SolidImages, FramesTakeTheirSolidsFromTheObjects) {
    put("blob.png", {"....", ".##.", "....", "...."});
    frame f(element("image=blob.png\nrect=0,0,3,3\nsolid_area=0,0,1,1"));
    ASSERT_NE(f.solid(), nullptr);
    EXPECT_EQ(f.solid()->area(), rect(0, 0, 4, 4));
    // Replaces the solid made from the keys: opaque pixels x 1 to 2 of row 1 become 4 x 2 bits at
    // (2, 2).
    f.set_image_as_solid();
    ASSERT_NE(f.solid(), nullptr);
    EXPECT_EQ(f.solid()->area(), rect(2, 2, 4, 2));
    EXPECT_EQ(f.solid()->areas()[0]->id(), "");
    EXPECT_EQ(lists(*f.solid()->areas()[0]), "LRUDA");
    // All clear: an area of no bits that never answers solid.
    put("clear.png", {"....", "...."});
    frame empty(element("image=clear.png\nrect=0,0,3,1"));
    empty.set_image_as_solid();
    ASSERT_NE(empty.solid(), nullptr);
    EXPECT_EQ(empty.solid()->area().w(), 0);
    EXPECT_FALSE(empty.solid()->solid_at(0, 0));

    // The frame turns the refusal of the area into its own error type and reports it with the
    // animation's id and the image in front.
    diagnostics::capture report;
    EXPECT_THROW(frame(element("solid_area=0,0,5000,10")), frame::error);
    EXPECT_EQ(report.take().find("ANIMATION 'shape' IN IMAGE '' THE solid_area \"0,0,5000,10\""),
              0u);
}

}  // namespace
