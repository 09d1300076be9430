#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <tuple>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "level/ground_search.hpp"
#include "level/level.hpp"
#include "level_test_support.hpp"

namespace {

struct pixel_case {
    int x, y;
    bool solid, standable;
};

void expect_pixels(const level& lvl, const std::vector<pixel_case>& cases) {
    for (const pixel_case& c : cases) {
        EXPECT_EQ(lvl.solid(c.x, c.y), c.solid) << "solid " << c.x << "," << c.y;
        EXPECT_EQ(lvl.standable(c.x, c.y), c.standable) << "standable " << c.x << "," << c.y;
    }
}

// Full tiles at (0, 0) and (-32, -32), a slope facing right at (64, 0) and the same slope facing
// left at (128, 0) (its solidity mirrored), a one-way platform at (0, 64).
class LevelSolidity : public gl_test {
protected:
    void SetUp() override {
        gl_test::SetUp();
        full_ = tile_definition({{"id", "rock"},
                                 {"solid", "yes"},
                                 {"friction", "20"},
                                 {"traction", "30"},
                                 {"damage", "4"}});
        slope_ = tile_definition({{"id", "slope"}, {"solid", "diagonal"}});
        ledge_ = tile_definition(
            {{"id", "ledge"}, {"solid", "flat"}, {"passthrough", "yes"}, {"friction", "5"}});
        place_tile(*lvl_, full_, 0, 0);
        place_tile(*lvl_, full_, -32, -32);
        place_tile(*lvl_, slope_, 64, 0, true);
        place_tile(*lvl_, slope_, 128, 0, false);
        place_tile(*lvl_, ledge_, 0, 64);
    }

    const_level_object_ptr full_, slope_, ledge_;
    level_ptr lvl_{new level("solidity")};
};

// Hand-computed: the slope is solid where y >= x within its tile.
const std::vector<pixel_case> solidity_cases = {
    // The full tile and its edges.
    {0, 0, true, true},
    {31, 31, true, true},
    {32, 0, false, false},
    {0, 32, false, false},
    {-1, 0, false, false},
    // Negative coordinates: the tile at (-32, -32).
    {-1, -1, true, true},
    {-32, -32, true, true},
    {-33, -1, false, false},
    {-1, 0, false, false},
    {-32, -33, false, false},
    // The slope facing right: column 5 is solid from row 5 down.
    {64 + 5, 4, false, false},
    {64 + 5, 5, true, true},
    {64 + 31, 30, false, false},
    {64 + 31, 31, true, true},
    {64 + 0, 0, true, true},
    // Facing left, column 26 reads definition column 5 and column 0 reads column 31.
    {128 + 26, 4, false, false},
    {128 + 26, 5, true, true},
    {128 + 0, 30, false, false},
    {128 + 0, 31, true, true},
    {128 + 31, 0, true, true},
    // The one-way platform carries on its top row and blocks nothing.
    {5, 64, false, true},
    {31, 64, false, true},
    {5, 65, false, false},
    {5, 63, false, false},
};

TEST_F(LevelSolidity, PixelsOfFullSlopedAndOneWayTiles) {
    expect_pixels(*lvl_, solidity_cases);
}

TEST_F(LevelSolidity, HitsReportTheSurfaceOfTheirCell) {
    int friction = -7, traction = -7, damage = -7;
    EXPECT_TRUE(lvl_->solid(-5, -5, &friction, &traction, &damage));
    EXPECT_EQ(std::tie(friction, traction, damage), std::make_tuple(20, 30, 4));
    EXPECT_TRUE(lvl_->standable(3, 64, &friction, &traction, &damage));
    EXPECT_EQ(std::tie(friction, traction, damage), std::make_tuple(5, 100, 0));
    // A miss leaves the outputs alone.
    friction = traction = damage = -7;
    EXPECT_FALSE(lvl_->solid(40, 0, &friction, &traction, &damage));
    EXPECT_FALSE(lvl_->standable(3, 66, &friction, &traction, &damage));
    EXPECT_EQ(std::tie(friction, traction, damage), std::make_tuple(-7, -7, -7));
}

TEST_F(LevelSolidity, RectangleQueries) {
    const struct {
        rect r;
        bool solid, standable, maybe;
    } cases[] = {
        {rect(32, 0, 32, 32), false, false, false},   // between the full tile and the slope
        {rect(64 + 5, 0, 1, 5), false, false, true},  // above the slope's column 5
        {rect(64 + 5, 0, 1, 6), true, true, true},    // reaching its first solid pixel
        {rect(-40, -40, 8, 8), false, false, false},  // left of and above the negative tile
        {rect(-40, -40, 9, 9), true, true, true},     // touching its corner
        {rect(10, 60, 5, 4), false, false, false},    // just above the ledge
        {rect(10, 60, 5, 5), false, true, false},     // reaching it: not solid, standable
        {rect(0, 0, 0, 10), false, false, false},     // empty
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lvl_->solid_in_rect(c.r), c.solid) << c.r;
        EXPECT_EQ(lvl_->standable_in_rect(c.r), c.standable) << c.r;
        EXPECT_EQ(lvl_->may_be_solid_in_rect(c.r), c.maybe) << c.r;
    }
}

// The rectangle queries read only the cells the grids hold, yet find the first pixel row by row
// as a test of every pixel does: its cell's surface is the one reported. Scattered solid and
// standable pixels, each cell with surfaces of its own, against rectangles over several cells.
TEST(LevelSolidityQueries, RectanglesAnswerAsEveryPixelTestedRowByRow) {
    std::mt19937 random(34);
    std::uniform_int_distribution<int> coordinate(-80, 80), size(-40, 90), surface(1, 1000);
    level_ptr lvl(new level);
    for (int i = 0; i != 400; ++i) {
        const int x = coordinate(random), y = coordinate(random);
        if (i % 3 == 0) {
            lvl->add_standable(x, y, surface(random), surface(random), surface(random));
        } else {
            lvl->add_solid(x, y, surface(random), surface(random), surface(random));
        }
    }
    lvl->add_solid_rect(-64, 32, -32, 64, 7, 8, 9);
    for (int i = 0; i != 3000; ++i) {
        const rect r(coordinate(random), coordinate(random), size(random), size(random));
        for (const bool standable : {false, true}) {
            int expected[3] = {-1, -1, -1};
            bool expected_hit = false;
            for (int y = r.y(); y < r.y2() && !expected_hit; ++y) {
                for (int x = r.x(); x < r.x2() && !expected_hit; ++x) {
                    expected_hit = standable
                                       ? lvl->standable(x, y, &expected[0], &expected[1],
                                                        &expected[2])
                                       : lvl->solid(x, y, &expected[0], &expected[1], &expected[2]);
                }
            }
            int found[3] = {-1, -1, -1};
            const bool hit = standable
                                 ? lvl->standable_in_rect(r, &found[0], &found[1], &found[2])
                                 : lvl->solid_in_rect(r, &found[0], &found[1], &found[2]);
            ASSERT_EQ(hit, expected_hit) << r << (standable ? " standable" : " solid");
            ASSERT_EQ(std::vector<int>(found, found + 3), std::vector<int>(expected, expected + 3))
                << r << (standable ? " standable" : " solid");
        }
    }
}

// Setting and clearing over several cells is the same as pixel by pixel.
TEST(LevelSolidityQueries, SettingAreasIsPixelByPixel) {
    std::mt19937 random(35);
    std::uniform_int_distribution<int> coordinate(-70, 70), size(-50, 80);
    level_ptr by_area(new level), by_pixel(new level);
    for (int i = 0; i != 60; ++i) {
        const rect r(coordinate(random), coordinate(random), size(random), size(random));
        const bool solid = i % 3 != 2;
        by_area->set_solid_area(r, solid);
        for (int y = r.y(); y < r.y2(); ++y) {
            for (int x = r.x(); x < r.x2(); ++x) {
                if (solid || by_pixel->solid_grid().find(solid_cell_of(x), solid_cell_of(y))) {
                    by_pixel->set_solid_area(rect(x, y, 1, 1), solid);
                }
            }
        }
    }
    for (int y = -130; y < 160; ++y) {
        for (int x = -130; x < 160; ++x)
            ASSERT_EQ(by_area->solid(x, y), by_pixel->solid(x, y)) << x << "," << y;
    }
}

TEST(LevelSolidityEdits, SolidRectanglesWholeCellsOrPixelByPixel) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(0, 0, 64, 32, 1, 2, 3);
    for (int cx : {0, 1}) {
        ASSERT_NE(lvl->solid_grid().find(cx, 0), nullptr);
        EXPECT_TRUE(lvl->solid_grid().find(cx, 0)->all_solid);
        EXPECT_TRUE(lvl->solid_grid().find(cx, 0)->bits.none());
    }
    level_ptr odd(new level);
    odd->add_solid_rect(0, 0, 33, 32, 1, 2, 3);
    EXPECT_FALSE(odd->solid_grid().find(0, 0)->all_solid);
    EXPECT_EQ(
        odd->solid_grid().find(0, 0)->bits.count() + odd->solid_grid().find(1, 0)->bits.count(),
        1056u);
    EXPECT_TRUE(odd->solid(32, 31));
    EXPECT_FALSE(odd->solid(33, 0));
}

TEST(LevelSolidityEdits, ClearingAPixelOfAFullCell) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(-32, 0, 0, 32, 10, 10, 2);
    lvl->set_solid_area(rect(-32, 0, 1, 1), false);
    const level_solid_grid::cell& c = *lvl->solid_grid().find(-1, 0);
    EXPECT_FALSE(c.all_solid);
    EXPECT_EQ(c.bits.count(), 1023u);
    EXPECT_FALSE(lvl->solid(-32, 0));
    EXPECT_TRUE(lvl->solid(-31, 0));
    // Clearing leaves damage 0 and the surface as it was.
    EXPECT_EQ(std::tie(c.friction, c.damage), std::make_tuple(10, 0));
}

// Clearing passes over the cells the grid does not hold: a formula clearing a wide area of open
// space makes no cells.
TEST(LevelSolidityEdits, ClearingEmptySpaceMakesNoCells) {
    level_ptr lvl(new level);
    lvl->set_solid_area(rect(100, 100, 2, 2), false);
    EXPECT_FALSE(lvl->solid(100, 100));
    EXPECT_FALSE(lvl->may_be_solid_in_rect(rect(100, 100, 1, 1)));
    lvl->set_solid_area(rect(-16384, -16384, 32768, 32768), false);
    EXPECT_FALSE(lvl->may_be_solid_in_rect(rect(-16384, -16384, 32768, 32768)));
}

TEST(LevelSolidityEdits, DamageKeepsTheSmallest) {
    level_ptr lvl(new level);
    lvl->add_solid(0, 0, 0, 0, 5);
    lvl->add_solid(1, 0, 0, 0, 3);
    lvl->add_solid(2, 0, 0, 0, 9);
    EXPECT_EQ(lvl->solid_grid().find(0, 0)->damage, 3);
}

TEST(LevelSolidityEdits, TilesAtZorder1000AddNothing) {
    const const_level_object_ptr full = tile_definition({{"solid", "yes"}});
    level_ptr lvl(new level);
    place_tile(*lvl, full, 0, 0, true, 1000);
    EXPECT_FALSE(lvl->solid(0, 0));
    EXPECT_EQ(lvl->widest_tile(), 0);
    place_tile(*lvl, full, 0, 0, true, 999);
    EXPECT_TRUE(lvl->solid(0, 0));
    EXPECT_EQ(std::make_pair(lvl->widest_tile(), lvl->highest_tile()), std::make_pair(32, 32));
}

TEST(LevelSolidityEdits, ATileOffTheGridIsAddedPixelByPixel) {
    level_ptr lvl(new level);
    place_tile(*lvl, tile_definition({{"solid", "yes"}}), 10, -5);
    expect_pixels(*lvl, {{10, -5, true, true},
                         {41, 26, true, true},
                         {9, -5, false, false},
                         {42, 0, false, false},
                         {10, 27, false, false}});
}

TEST(LevelSolidityEdits, TileAtFindsTheFirstTileHoldingThePixel) {
    level_ptr lvl(new level);
    place_tile(*lvl, tile_definition({{"id", "a"}, {"solid", "yes"}}), -32, 0);
    place_tile(*lvl, tile_definition({{"id", "b"}}), -32, 0);
    ASSERT_NE(lvl->tile_at(-1, 31), nullptr);
    EXPECT_EQ(lvl->tile_at(-1, 31)->object->id(), "a");
    EXPECT_EQ(lvl->tile_at(0, 0), nullptr);
}

TEST(LevelSolidityEdits, ContiguousRegionsJoinByEdgesOnly) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(-64, 0, 0, 32, 0, 0, 0);     // cells (-2, 0) and (-1, 0)
    lvl->add_solid(5, 40, 0, 0, 0);                  // cell (0, 1), touching (-1, 0) at a corner
    lvl->add_solid(5, 70, 0, 0, 0);                  // cell (0, 2), below it
    lvl->set_solid_area(rect(200, 0, 1, 1), false);  // an empty cell (6, 0)
    EXPECT_EQ(lvl->get_solid_contiguous_region(-1, 0),
              (std::vector<point>{point(-2, 0), point(-1, 0)}));
    EXPECT_EQ(lvl->get_solid_contiguous_region(10, 90),
              (std::vector<point>{point(0, 1), point(0, 2)}));
    EXPECT_TRUE(lvl->get_solid_contiguous_region(200, 0).empty());
    EXPECT_TRUE(lvl->get_solid_contiguous_region(500, 500).empty());
}

TEST_F(LevelSolidity, PointListsMirrorForObjectsFacingLeft) {
    // A 10-pixel-wide frame drawn at scale 2 is 20 pixels wide.
    ksn::node_ptr anim(new ksn::node("animation"));
    anim->set_attr("id", ksn::value("stand"));
    anim->set_attr("rect", ksn::value("0,0,9,9"));
    test_entity_ptr e(new test_entity(60, 10, false));
    e->shown.reset(new frame(anim));
    ASSERT_EQ(e->current_frame().width(), 20);

    // Facing left, point (0, y) is level pixel (60 + 19, 10 + y): the slope's column 15, solid
    // from row 15; point x = 19 is column 60, between the tiles.
    EXPECT_FALSE(lvl_->solid_at_points(*e, {point(0, 4)}));
    EXPECT_TRUE(lvl_->solid_at_points(*e, {point(0, 5)}));
    EXPECT_FALSE(lvl_->solid_at_points(*e, {point(19, 21)}));
    // Facing right the same points are columns 60 and 79.
    e->set_face_right(true);
    EXPECT_FALSE(lvl_->solid_at_points(*e, {point(0, 21)}));
    EXPECT_TRUE(lvl_->solid_at_points(*e, {point(19, 5)}));

    // The first hit of a list reports its cell; a list crossing into other cells looks them up.
    int damage = -9;
    e->set_centi_x(-1000);
    e->set_centi_y(-1000);
    EXPECT_TRUE(lvl_->solid_at_points(*e, {point(100, 100), point(40, 0), point(2, 2)}, nullptr,
                                      nullptr, &damage));
    EXPECT_EQ(damage, 4);
    EXPECT_FALSE(lvl_->solid_at_points(*e, {point(-30, 0), point(30, 80), point(0, 75)}));
    EXPECT_FALSE(lvl_->solid_at_points(*e, {}));
}

// The same queries on a level whose tiles were merged into another at an offset of (3, -2)
// cells, i.e. (96, -64) pixels.
TEST_F(LevelSolidity, QueriesAfterMergingAtAnOffset) {
    level_ptr host(new level("host"));
    host->add_solid_rect(0, 0, 32, 32, 1, 1, 1);
    level::sub_level_data sub;
    sub.lvl = lvl_;
    sub.xoffset = 96 + 20;  // whole cells only: 20 pixels are dropped
    sub.yoffset = -64 - 31;
    sub.active = true;
    host->sub_levels()["module"] = sub;
    host->finish_loading();
    host->rebuild_merged_solidity();

    std::vector<pixel_case> moved;
    for (const pixel_case& c : solidity_cases)
        moved.push_back({c.x + 96, c.y - 64, c.solid, c.standable});
    expect_pixels(*host, moved);
    // The host's own tile stays solid beneath the module.
    EXPECT_TRUE(host->solid(0, 0));
    EXPECT_TRUE(host->solid(31, 31));

    // Deactivated, only the host's own solidity is left.
    host->sub_levels()["module"].active = false;
    host->rebuild_merged_solidity();
    EXPECT_TRUE(host->solid(0, 0));
    EXPECT_FALSE(host->solid(96, -64));
    EXPECT_FALSE(host->standable(96 + 5, 0));
}

class GroundSearch : public testing::Test {
protected:
    void SetUp() override {
        // Flat ground with its top at y = 100 from x = 0 to 99, a 4-pixel step up at x = 50,
        // a 5-pixel wall at x = 80, and nothing beyond x = 99.
        lvl_->add_solid_rect(0, 100, 100, 140, 0, 0, 0);
        lvl_->add_solid_rect(50, 96, 60, 100, 0, 0, 0);
        lvl_->add_solid_rect(80, 95, 85, 100, 0, 0, 0);
        // A column of standable pixels at x = 200, from y = 0 to 9.
        for (int y = 0; y < 10; ++y)
            lvl_->add_standable(200, y, 0, 0, 0);
        // Single standable pixels at (300, 50), (400, 40) and (400, 60).
        lvl_->add_standable(300, 50, 0, 0, 0);
        lvl_->add_standable(400, 40, 0, 0, 0);
        lvl_->add_standable(400, 60, 0, 0, 0);
    }
    level_ptr lvl_{new level};
};

TEST_F(GroundSearch, FindGroundLevel) {
    EXPECT_EQ(find_ground_level(*lvl_, 10, 100, 7), 100);
    EXPECT_EQ(find_ground_level(*lvl_, 10, 110, 20), 100);
    EXPECT_EQ(find_ground_level(*lvl_, 10, 97, 7), 100);
    EXPECT_EQ(find_ground_level(*lvl_, 10, 97, 3), INT_MIN);
    EXPECT_EQ(find_ground_level(*lvl_, 10, 90, 1), INT_MIN);
    EXPECT_EQ(find_ground_level(*lvl_, 10, 90, 11), 100);
    // Ground above counts only at its top pixel; at equal distance the ground below wins.
    EXPECT_EQ(find_ground_level(*lvl_, 300, 53, 5), 50);
    EXPECT_EQ(find_ground_level(*lvl_, 200, 12, 5), INT_MIN);
    EXPECT_EQ(find_ground_level(*lvl_, 200, -3, 5), 0);
    EXPECT_EQ(find_ground_level(*lvl_, 400, 50, 20), 60);
    // Inside the column with 9 standable pixels above: 10 is enough, 9 is not.
    EXPECT_EQ(find_ground_level(*lvl_, 200, 9, 10), 0);
    EXPECT_EQ(find_ground_level(*lvl_, 200, 9, 9), INT_MIN);
}

TEST_F(GroundSearch, CliffEdges) {
    EXPECT_FALSE(cliff_edge_within(*lvl_, 10, 100, 15));
    EXPECT_TRUE(cliff_edge_within(*lvl_, 90, 99, 15));
    EXPECT_FALSE(cliff_edge_within(*lvl_, 90, 99, -15));
}

TEST_F(GroundSearch, DistanceToCliff) {
    // Walking right from x = 95: columns 96 to 99 are ground, the drop is at 100.
    EXPECT_EQ(distance_to_cliff(*lvl_, 95, 100, 1), 5);
    EXPECT_EQ(distance_to_cliff(*lvl_, 99, 100, 1), 1);
    // The rise of 4 pixels at x = 50 is walked, and the drop of 4 after it at x = 60 is the
    // cliff; the wall of 5 at x = 80 blocks.
    EXPECT_EQ(distance_to_cliff(*lvl_, 40, 100, 1), 20);
    EXPECT_EQ(distance_to_cliff(*lvl_, 10, 98, 1), 50);
    EXPECT_EQ(distance_to_cliff(*lvl_, 61, 100, 1), 1000);
    // Walking left from x = 4, the drop is at -1.
    EXPECT_EQ(distance_to_cliff(*lvl_, 4, 100, -1), 5);
    // No ground within 2 pixels below the start.
    EXPECT_EQ(distance_to_cliff(*lvl_, 10, 97, 1), 1000);
}

TEST(GroundSearchLong, MoreThan1000FlatColumns) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(0, 0, 2048, 32, 0, 0, 0);
    EXPECT_EQ(distance_to_cliff(*lvl, 0, 0, 1), 1000);
    EXPECT_EQ(distance_to_cliff(*lvl, 1020, 0, 1), 1000);
    EXPECT_EQ(distance_to_cliff(*lvl, 1100, 0, 1), 948);
}

}  // namespace
