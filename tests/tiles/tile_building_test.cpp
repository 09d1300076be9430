#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "foundation/diagnostics.hpp"
#include "tile_test_support.hpp"
#include "tiles/tile_map.hpp"

namespace {

typedef tile_fixture TileBuilding;

// Cells on the 256-pixel sheet: two hexadecimal digits, row then column.
const int grass_end = 0x01, grass_top = 0x02, grass_fill = 0x04, tuft = 0x10;
const int stone_even = 0x06, stone_odd = 0x07;

// Columns: air, grass x3, air, dirt, stone x3.
ksn::node_ptr single_cell_map() {
    return map_node({",grs,grs,grs,,drt,stn,stn,stn", ",grs,grs,grs"}, "grs,drt,stn");
}

const std::vector<placed>& single_cell_tiles() {
    static const std::vector<placed> tiles = {
        // The left end as written, the top with its tuft on layer 5, the right end mirrored.
        {32, 0, 0, grass_end, false},
        {64, 0, 0, grass_top, false},
        {64, 0, 5, tuft, false},
        {96, 0, 0, grass_end, true},
        // Dirt is decided by the empty rule: nothing. Stone by its filter on the column.
        {192, 0, 0, stone_even, false},
        {224, 0, 0, stone_odd, false},
        {256, 0, 0, stone_even, false},
        {32, 32, 0, grass_fill, false},
        {64, 32, 0, grass_fill, false},
        {96, 32, 0, grass_fill, false},
    };
    return tiles;
}

// Doors at columns 2 and 3, a brick block at 4..6, moss at 7..10.
ksn::node_ptr multi_tile_map() {
    return map_node({",,dor,dor,brk,brk,brk,mos,mos,mos,mos", ",,dor,dor,brk,brk,brk"},
                    "dor,brk,mos");
}

// Moss applies where the position's number mod 100 is at most 30: at column 8 alone
// (91 + 91 + 17 + 28 = 227). It is drawn on layer 3, so it comes first. The door at column 2
// (272, even) takes the alternative, the one at column 3 (269) the rule's own look. The range
// numbers the brick cells 40, 41, 42 and 50, 51, 52.
const std::vector<placed>& multi_tiles() {
    static const std::vector<placed> tiles = {
        {256, 0, 3, 0x60, false},  {64, 0, 0, 0x21, false},   {96, 0, 0, 0x20, false},
        {128, 0, 0, 0x40, false},  {160, 0, 0, 0x41, false},  {192, 0, 0, 0x42, false},
        {64, 32, 0, 0x31, false},  {96, 32, 0, 0x30, false},  {128, 32, 0, 0x50, false},
        {160, 32, 0, 0x51, false}, {192, 32, 0, 0x52, false},
    };
    return tiles;
}

TEST_F(TileBuilding, SingleCellRulesPlaceExactlyTheirTiles) {
    EXPECT_EQ(build(tile_map(single_cell_map())), single_cell_tiles());
}

TEST_F(TileBuilding, MultiTileRulesWithAlternativeRangeAndChance) {
    EXPECT_EQ(build(tile_map(multi_tile_map())), multi_tiles());
}

// A multi-tile pattern applies where the position's number mod 100 is at most its chance; on row 0
// of layer 0 that number is 41 at column 0, 27 at column 8 and 0 at column 49.
TEST_F(TileBuilding, ChanceAppliesUpToItsValueInclusive) {
    const struct {
        int chance, column;
        bool applies;
    } cases[] = {
        {27, 8, true}, {26, 8, false}, {0, 49, true}, {0, 8, false}, {41, 0, true}, {99, 0, true},
    };
    for (const auto& c : cases) {
        // Ids of four characters at most.
        const std::string id = "c" + std::to_string(&c - cases);
        std::ofstream("data/tiles/" + id + ".cfg")
            << "[tiles]\n[multi_tile_pattern]\nchance=" << c.chance << "\npattern=\"" << id
            << "->m\"\n[m]\nimage=tiles.png\ntiles=61\n[/m]\n[/multi_tile_pattern]\n[/tiles]\n";
        tile_map::load_tile_pattern_file(id + ".cfg");
        const tile_map m(map_node({std::string(c.column, ',') + id}, id));
        const std::vector<placed> expected =
            c.applies ? std::vector<placed>{{32 * c.column, 0, 0, 0x61, false}}
                      : std::vector<placed>{};
        EXPECT_EQ(build(m), expected) << "chance " << c.chance << " at column " << c.column;
    }
}

// Pattern files load, rules are appended, the pool and the memo grow on some threads while maps
// build on others: every build gives the tiles of a build alone.
TEST_F(TileBuilding, MapsBuildOnSeveralThreadsAtOnce) {
    std::atomic<int> wrong(0);
    auto builds = [&wrong](ksn::node_ptr node, const std::vector<placed>& expected) {
        for (int i = 0; i < 400; ++i) {
            tile_map m(node);
            if (build(m) != expected) ++wrong;
            tile_map copy(m);
            copy.set_tile(640, 96, "grs");
            copy.set_tile(640, 96, "");
            if (build(copy) != expected) ++wrong;
        }
    };
    auto strangers = [] {
        for (int i = 0; i < 1000; ++i) {
            const std::string id = "q" + std::to_string(i);
            tile_map m(map_node({id + "," + id}, id));
            m.set_tile(64, 0, "z" + std::to_string(i % 50));
            build(m);
            get_regex_from_pool("x{" + std::to_string(i) + "}");
        }
    };
    std::thread a(builds, single_cell_map(), single_cell_tiles());
    std::thread b(builds, multi_tile_map(), multi_tiles());
    std::thread c(strangers);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TileBuilding, ClaimedCellsSuppressSingleCellRules) {
    // The negated rule would decide the door cells too; the door keeps them. The door at column
    // 0 takes the rule's own look (91 + 91 + 31 + 28 = 241, odd).
    tile_map::load_tile_pattern_file("negated.cfg");
    const tile_map m(map_node({"dor", "dor"}, "dor"));
    const std::vector<placed> expected = {{0, -32, 0, 0x08, false},  {-32, 0, 0, 0x08, false},
                                          {0, 0, 0, 0x20, false},    {32, 0, 0, 0x08, false},
                                          {-32, 32, 0, 0x08, false}, {0, 32, 0, 0x30, false},
                                          {32, 32, 0, 0x08, false},  {0, 64, 0, 0x08, false}};
    EXPECT_EQ(build(m), expected);
}

// The first pattern applied keeps its cells, against itself at an overlapping position and against
// a later pattern.
TEST_F(TileBuilding, FirstMultiTilePatternKeepsItsCells) {
    std::ofstream("data/tiles/pairs.cfg")
        << "[tiles]\n[multi_tile_pattern]\npattern=\"x->a,x->b\"\n"
           "[a]\nimage=tiles.png\ntiles=11\n[/a]\n[b]\nimage=tiles.png\ntiles=12\n[/b]\n"
           "[/multi_tile_pattern]\n[multi_tile_pattern]\npattern=\"x->c\"\n"
           "[c]\nimage=tiles.png\ntiles=13\n[/c]\n[/multi_tile_pattern]\n[/tiles]\n";
    tile_map::load_tile_pattern_file("pairs.cfg");
    const tile_map m(map_node({"x,x,x"}, ""));
    EXPECT_EQ(build(m),
              (std::vector<placed>{
                  {0, 0, 0, 0x11, false}, {32, 0, 0, 0x12, false}, {64, 0, 0, 0x13, false}}));
}

TEST_F(TileBuilding, SameTilesWhateverOrderIdsAreFirstMet) {
    const std::vector<std::string> rows = {"stn,grs,dor,brk,brk,brk", "grs,grs,dor,brk,brk,brk"};
    const tile_map read(map_node(rows, "grs,stn,dor,brk"));
    const std::vector<placed> first = build(read);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(build(read), first);

    // Painted from the far corner backwards, the ids enter the map's table in another order.
    tile_map painted;
    const std::vector<std::vector<std::string>> cells = {
        {"stn", "grs", "dor", "brk", "brk", "brk"}, {"grs", "grs", "dor", "brk", "brk", "brk"}};
    for (int r = 1; r >= 0; --r) {
        for (int c = 5; c >= 0; --c)
            painted.set_tile(32 * c, 32 * r, cells[r][c]);
    }
    EXPECT_EQ(build(painted), first);
}

TEST_F(TileBuilding, RectangleLimitsRowsAndSingleCellColumns) {
    const tile_map m(map_node({",grs,grs,grs", ",grs,grs,grs"}, "grs"));
    const rect r = rect::from_coordinates(64, 32, 96, 40);
    const std::vector<placed> expected = {{64, 32, 0, grass_fill, false},
                                          {96, 32, 0, grass_fill, false}};
    EXPECT_EQ(build(m, &r), expected);
}

TEST_F(TileBuilding, VariationsChooseTheLook) {
    tile_map m(map_node({",grs,grs,grs", ",grs,grs,grs"}, "grs"));
    EXPECT_EQ(m.get_variations(2, 0), 2);
    EXPECT_EQ(m.get_variations(1, 1), 1);
    EXPECT_EQ(m.get_variations(5, 5), 0);
    m.flip_variation(2, 0, 1);
    EXPECT_EQ(m.variation_at(2, 0), 1);
    EXPECT_EQ(build(m)[1], (placed{64, 0, 0, 0x03, false}));
    // A single look cannot change.
    m.flip_variation(1, 1, 1);
    EXPECT_EQ(m.variation_at(1, 1), 0);
}

TEST_F(TileBuilding, FlipVariationWrapsBothWays) {
    tile_map::load_tile_pattern_file("edges.cfg");
    tile_map m(map_node({",grs"}, "grs"));
    ASSERT_EQ(m.get_variations(0, 0), 3);
    m.flip_variation(0, 0, -1);
    EXPECT_EQ(m.variation_at(0, 0), 2);
    m.flip_variation(0, 0, 5);
    EXPECT_EQ(m.variation_at(0, 0), 1);
    m.flip_variation(0, 0, -7);
    EXPECT_EQ(m.variation_at(0, 0), 0);
}

// The store has no place left of or above the map's origin: the map stays as it was.
TEST_F(TileBuilding, FlipVariationOutsideTheOriginChangesNothing) {
    tile_map::load_tile_pattern_file("edges.cfg");
    tile_map m(map_node({"grs"}, "grs"));
    ASSERT_EQ(m.get_variations(-1, 0), 3);
    const std::string before = ksn::output(m.write());
    m.flip_variation(-1, 0, 1);
    EXPECT_EQ(ksn::output(m.write()), before);
    EXPECT_EQ(build(m)[0], (placed{-32, 0, 0, 0x70, false}));
}

// A centre written with "!" is the negation: every decided cell but the grass one.
TEST_F(TileBuilding, NegatedCentreMatchesEverythingElse) {
    tile_map::load_tile_pattern_file("negated.cfg");
    const tile_map m(map_node({"grs,stn"}, ""));
    const std::vector<placed> expected = {{0, -32, 0, 0x08, false}, {32, -32, 0, 0x08, false},
                                          {-32, 0, 0, 0x08, false}, {32, 0, 0, 0x08, false},
                                          {64, 0, 0, 0x08, false},  {0, 32, 0, 0x08, false},
                                          {32, 32, 0, 0x08, false}};
    EXPECT_EQ(build(m), expected);
}

TEST_F(TileBuilding, ExpressionThatDoesNotCompileIsReportedAndLeftOut) {
    diagnostics::capture printed;
    tile_map::load_tile_pattern_file("broken.cfg");
    const std::string err = printed.take();
    EXPECT_NE(err.find("ERROR: IN TILE PATTERN FILE data/tiles/broken.cfg THE CELL EXPRESSION "
                       "'grs(' DOES NOT COMPILE"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("THE CELL EXPRESSION '[a' DOES NOT COMPILE"), std::string::npos) << err;
    const tile_map m(map_node({"grs"}, ""));
    EXPECT_EQ(build(m), (std::vector<placed>{{0, 0, 0, 0x02, false}}));
}

// A multi-tile rule loaded after a map computed its candidates still applies at the next build;
// after init the rules are gone and nothing refers to them.
TEST_F(TileBuilding, MultiTileCandidatesFollowTheLoadedRules) {
    const tile_map m(map_node({"dor", "dor"}, ""));
    EXPECT_TRUE(build(m).empty());
    tile_map::load_tile_pattern_file("multi.cfg");
    EXPECT_EQ(build(m).size(), 2u);
    tile_map::init(parse("[tiles]\n[/tiles]\n"));
    EXPECT_TRUE(build(m).empty());
}

TEST_F(TileBuilding, MemoRunsEachExpressionOncePerId) {
    const tile_map a(map_node({"grs,grs", "grs,grs"}, "grs"));
    const tile_match_memo_stats before = tile_map::match_memo_stats();
    const tile_map b(map_node({"grs,grs,grs"}, "grs"));
    build(b);
    const tile_match_memo_stats after = tile_map::match_memo_stats();
    EXPECT_EQ(after.misses, before.misses);
    EXPECT_GT(after.hits, before.hits);
}

}  // namespace
