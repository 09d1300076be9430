/*
 * Checks a tile map from its KSN node through edits and back: small maps are parsed or painted
 * with set_tile, and their ids, positions, written attributes and built tiles are compared with
 * literals. The loaded rules are state shared by the maps, so a test that needs them loads or
 * rewrites ground.cfg before constructing its map, or names grs in the node. Cells measure 32
 * pixels, so pixel (64, 32) is column 2, row 1 of a map at the origin.
 */
#include "tiles/tile_map.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "tile_test_support.hpp"

namespace {

typedef tile_fixture TileMap;

// Every cell of the grid, as the ids a reader of the map sees, over the rows and the longest row.
std::vector<std::string> grid(const tile_map& m) {
    // Only non-empty ids count towards the width, so empty columns at the right edge do not show;
    // ids from column 64 on would be missed.
    size_t width = 0;
    for (size_t r = 0; r < m.rows(); ++r) {
        for (size_t c = 0; c < 64; ++c) {
            if (!m.get_tile_id(int(r), int(c)).empty()) width = std::max(width, c + 1);
        }
    }
    std::vector<std::string> rows;
    for (size_t r = 0; r < m.rows(); ++r) {
        std::string row;
        for (size_t c = 0; c < width; ++c)
            row += (c ? "," : "") + m.get_tile_id(int(r), int(c));
        rows.push_back(row);
    }
    return rows;
}

// Through the KSN text and straight from the written node.
std::vector<tile_map> reread(const tile_map& m) {
    std::vector<tile_map> maps;
    maps.emplace_back(ksn::parse_ksn(ksn::output(m.write())));
    maps.emplace_back(m.write());
    return maps;
}

// The blank line in the middle counts as a row, so three rows come out. Blanks around ab are
// dropped, and y_speed, absent from the node, becomes 100.
TEST_F(TileMap, ReadsTheNode) {
    const tile_map m(
        parse("[tile_map]\nx=-64\ny=32\nx_speed=0\nzorder=7\n"
              "tiles=\" ab ,c\n\n,\"\n[/tile_map]\n"));
    EXPECT_EQ(m.x(), -64);
    EXPECT_EQ(m.y(), 32);
    EXPECT_EQ(m.x_speed(), 0);
    EXPECT_EQ(m.y_speed(), 100);
    EXPECT_EQ(m.zorder(), 7);
    EXPECT_EQ(grid(m), (std::vector<std::string>{"ab,c", ",", ","}));
    EXPECT_EQ(m.get_tile_from_pixel_pos(-64, 32), "ab");
    EXPECT_EQ(m.get_tile_from_pixel_pos(-33, 63), "ab");
    EXPECT_EQ(m.get_tile_from_pixel_pos(-32, 32), "c");
    for (const point& p : {point(0, 32), point(-64, 200), point(-100, 0)}) {
        EXPECT_EQ(m.get_tile_from_pixel_pos(p.x, p.y), "") << p.x << "," << p.y;
    }
    EXPECT_TRUE(m.get_value("x").is_null());
}

TEST_F(TileMap, CellLongerThanFourCharactersIsFatal) {
    EXPECT_DEATH(tile_map(map_node({"ab,abcde"}, "")),
                 "ASSERTION FAILED: TILE PATTERN IS TOO LONG: abcde");
}

TEST_F(TileMap, WritesRowsUniqueTilesAndVariations) {
    const tile_map m(map_node({"a,,", ",", "b"}, ""));
    const ksn::node_ptr n = m.write();
    EXPECT_EQ(n->attr("tiles").str(), "\na,\n,\nb");
    EXPECT_EQ(n->attr("unique_tiles").str(), ",a,b");
    EXPECT_EQ(n->attr("x_speed").str(), "100");
    EXPECT_EQ(n->attr("variations").str(), "");
    EXPECT_EQ(n->attr("tiles").line(), -1);
}

// An empty top row (here the erased top-left tile of a one-cell-wide map) used to be written
// blank and lost on reading, shifting every tile up.
TEST_F(TileMap, WriteThenReadKeepsTheGridAndVariations) {
    tile_map::load_tile_pattern_file("ground.cfg");
    // With the first tile erased, rows 0 and 2 are both empty; a reader that dropped blank rows
    // would bring back fewer than four.
    tile_map m(map_node({"grs", "grs", "", "grs"}, ""));
    m.set_tile(0, 0, "");
    tile_map painted(map_node({",grs,grs,grs", ",grs,grs,grs"}, ""));
    painted.flip_variation(2, 0, 1);
    painted.set_tile(0, 96, "");

    for (const tile_map* original : {&m, &painted}) {
        for (const tile_map& back : reread(*original)) {
            EXPECT_EQ(grid(back), grid(*original));
            EXPECT_EQ(build(back), build(*original));
            EXPECT_EQ(ksn::output(back.write()), ksn::output(original->write()));
        }
    }
    EXPECT_EQ(reread(painted)[0].variation_at(2, 0), 1);
}

// set_tile keeps three characters of an id where reading accepts four: abcd is stored as abc, so
// setting abc afterwards reports no change.
TEST_F(TileMap, SetTileGrowsTheGrid) {
    tile_map m;
    EXPECT_TRUE(m.set_tile(64, 32, "abcd"));
    EXPECT_EQ(grid(m), (std::vector<std::string>{",,", ",,abc"}));
    EXPECT_FALSE(m.set_tile(64, 32, "abc"));
    EXPECT_FALSE(m.set_tile(32, 32, ""));
    EXPECT_FALSE(m.set_tile(-32, 0, ""));
    EXPECT_FALSE(m.set_tile(0, -32, ""));
    // An empty id past the right or bottom edge still grows the map, here to a third row, while
    // one to the left or above reports no change.
    EXPECT_TRUE(m.set_tile(160, 64, ""));
    EXPECT_EQ(m.rows(), 3u);

    // Growing to the left shifts the columns by two (64 / 32) and moves the origin along, so abc
    // goes from column 2 to column 4 and keeps its pixel position.
    EXPECT_TRUE(m.set_tile(-64, 0, "ab"));
    EXPECT_EQ(m.x(), -64);
    EXPECT_EQ(grid(m), (std::vector<std::string>{"ab,,,,", ",,,,abc", ",,,,"}));
    EXPECT_TRUE(m.set_tile(0, -64, "ab"));
    EXPECT_EQ(m.y(), -64);
    EXPECT_EQ(grid(m), (std::vector<std::string>{",,ab,,", ",,,,", "ab,,,,", ",,,,abc", ",,,,"}));
}

TEST_F(TileMap, VariationsFollowTheirCellsAndResetOnChange) {
    tile_map::load_tile_pattern_file("ground.cfg");
    tile_map m(map_node({",grs,grs,grs", ",grs,grs,grs"}, ""));
    m.flip_variation(2, 0, 1);
    // Growing left and upwards moves the chosen look with its cell.
    m.set_tile(-32, -32, "stn");
    EXPECT_EQ(m.variation_at(3, 1), 1);
    // Two numberings meet here: variation_at counts from the map's corner, now (-32, -32), which
    // makes the cell (3, 1), while get_variations still finds it at (2, 0), its pixel place (64,
    // 0) divided by 32.
    EXPECT_EQ(m.get_variations(2, 0), 2);
    EXPECT_FALSE(m.set_tile(64, 0, "grs"));
    EXPECT_EQ(m.variation_at(3, 1), 1);
    EXPECT_TRUE(m.set_tile(64, 0, "stn"));
    EXPECT_EQ(m.variation_at(3, 1), 0);
}

// The filter's x and y are cell indices, not pixels: column 2, row 1 of a map at (320, 64) is
// drawn at 320 + 64 = 384 and 64 + 32 = 96.
TEST_F(TileMap, FilterSeesTheCellAndTheMap) {
    const ksn::node_ptr rules = parse(
        "[tiles]\n[tile_pattern]\nimage=\"tiles.png\"\ntiles=\"09\"\npattern=\"a\"\n"
        "filter=\"x = 2 and y = 1 and tiles != null\"\n[/tile_pattern]\n[/tiles]\n");
    std::filesystem::remove("data/tiles/ground.cfg");
    std::ofstream("data/tiles/ground.cfg") << ksn::output(rules);
    const tile_map m(
        parse("[tile_map]\nx=320\ny=64\ntiles=\"a,a,a\na,a,a\"\n"
              "unique_tiles=\"grs\"\n[/tile_map]\n"));
    EXPECT_EQ(build(m), (std::vector<placed>{{384, 96, 0, 0x09, false}}));
}

// A filter that fails while it is read leaves its rule out; one that fails while it runs counts as
// false there. Each is reported once, with its file and its rule.
TEST_F(TileMap, FailingFiltersAreReportedAndLeftOut) {
    // The last two filters do not use x, so they can fail as soon as they are read. The first
    // three depend on x and fail when run on a cell; the third calls size on a number only at x =
    // 1.
    const char* const filters[] = {
        "x[0]",
        "size(map(range(x * 10000 + 1), 'v', range(v))) > 0",
        "if(x = 1, size(x), 1)",
        "size(5)",
        "sum(map(range(16000000), 'v', sum(range(v))))",
    };
    std::string rules = "[tiles]\n";
    for (const char* filter : filters) {
        rules += std::string("[tile_pattern]\nimage=\"tiles.png\"\ntiles=\"01\"\npattern=\"a\"\n") +
                 "filter=\"" + filter + "\"\n[/tile_pattern]\n";
    }
    rules += "[tile_pattern]\nimage=\"tiles.png\"\ntiles=\"09\"\npattern=\"a\"\n[/tile_pattern]\n";
    std::filesystem::remove("data/tiles/ground.cfg");
    std::ofstream("data/tiles/ground.cfg") << rules << "[/tiles]\n";
    diagnostics::capture printed;
    // The cells are all a; naming grs is what makes the constructor load the rewritten ground.cfg,
    // so the loading errors are printed here and taken before the build.
    const tile_map m(parse("[tile_map]\ntiles=\"a,a,a\"\nunique_tiles=\"grs\"\n[/tile_map]\n"));
    const std::string loading = printed.take();
    // The third rule applies where its filter does not fail: the first and last cells.
    EXPECT_EQ(build(m), (std::vector<placed>{
                            {0, 0, 0, 0x01, false}, {32, 0, 0, 0x09, false}, {64, 0, 0, 0x01, false}}));
    // A second build meets the same failures; its output joins the first's, so the search for a
    // repeated line covers both.
    EXPECT_EQ(build(m).size(), 3u);
    const std::string building = printed.take();
    for (const char* filter : {filters[3], filters[4]}) {
        EXPECT_NE(loading.find(std::string("ERROR: IN TILE PATTERN FILE data/tiles/ground.cfg THE "
                                           "FILTER '") +
                               filter + "' OF THE RULE 'a' FAILS ("),
                  std::string::npos)
            << filter << "\n"
            << loading;
    }
    EXPECT_NE(loading.find("THE RULE IS LEFT OUT"), std::string::npos);
    for (const char* filter : {filters[0], filters[1], filters[2]}) {
        const std::string line = std::string("ERROR: IN TILE PATTERN FILE data/tiles/ground.cfg THE "
                                             "FILTER '") +
                                 filter + "' OF THE RULE 'a' FAILS (";
        const size_t at = building.find(line);
        EXPECT_NE(at, std::string::npos) << filter << "\n" << building;
        EXPECT_EQ(building.find(line, at + 1), std::string::npos) << filter;
    }
}

// Cell i holds i % 2500 in rows of 100, so each id occurs twice, 25 rows apart: (25, 7) is cell
// 2507, id 7 again, and shares one entry with (0, 7).
TEST_F(TileMap, ReadsManyDistinctIds) {
    std::string grid;
    for (int i = 0; i != 5000; ++i)
        grid += (i == 0 ? "" : i % 100 == 0 ? "\n" : ",") + std::to_string(i % 2500);
    const tile_map m(parse("[tile_map]\ntiles=\"" + grid + "\"\n[/tile_map]\n"));
    for (int i : {0, 1, 99, 100, 2499, 2500, 2501, 4999})
        EXPECT_EQ(m.get_tile_id(i / 100, i % 100), std::to_string(i % 2500)) << i;
    EXPECT_EQ(&m.get_tile_entry(0, 7), &m.get_tile_entry(25, 7));
    EXPECT_NE(&m.get_tile_entry(0, 7), &m.get_tile_entry(0, 8));
}

TEST_F(TileMap, CopiesBuildAlike) {
    const tile_map m(map_node({",grs,grs,grs", ",grs,grs,grs"}, "grs"));
    tile_map copy(m);
    tile_map assigned;
    assigned = m;
    EXPECT_EQ(build(copy), build(m));
    EXPECT_EQ(build(assigned), build(m));
    EXPECT_EQ(copy.refcount(), 1);
}

}  // namespace
