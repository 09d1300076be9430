/*
 * Builds tile rules from KSN text and checks what parsing makes of them, then how rule files enter
 * and leave the shared rule lists. Expressions are compared through the regex pool, where equal
 * text gives the same handle, so a handle tells which cell of the pattern it came from. The lists
 * outlive a single rule or map: tile_map::init empties them and load_all fills them from the
 * configuration. The last test reads the shipped configuration without the fixture.
 */
#include "tiles/tile_pattern.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_schema.hpp"
#include "tile_test_support.hpp"
#include "tiles/multi_tile_pattern.hpp"

namespace {

typedef tile_fixture TilePattern;

tile_pattern rule(const std::string& attributes, const std::string& children = "") {
    return tile_pattern(
        parse("[tile_pattern]\n" + attributes + "\n" + children + "[/tile_pattern]\n"));
}

// The cells named c0, c1, ... so that each handle tells its index.
std::string numbered_cells(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? "," : "") + std::string("c") + std::to_string(i);
    return text;
}

struct geometry_case {
    int cells;
    // The text of pattern_width; when empty, the width follows from the number of cells, such as 2
    // for 6 cells and 3 for 12.
    const char* width;
    int centre;
    // The offsets of the neighbours in index order, the centre left out.
    std::vector<std::pair<int, int>> offsets;
};

// Twelve cells without a width are three wide and four high, with the centre at index 4 (column 1,
// row 1), not at 12 / 2 = 6; the last cell, column 2 of row 3, therefore lies at (1, 2). Given
// width 4, the centre is index 6, column 2 of row 1.
TEST_F(TilePattern, CellsBecomeOffsetsAroundTheCentre) {
    const std::vector<geometry_case> cases = {
        {1, "", 0, {}},
        {6, "", 3, {{-1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}}},
        // Eight cells: the centre's own place is (-1, 0); index 5 tests (0, 0).
        {8, "", 4, {{-1, -2}, {0, -2}, {-1, -1}, {0, -1}, {0, 0}, {-1, 1}, {0, 1}}},
        {9, "", 4, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        {12,
         "",
         4,
         {{-1, -1},
          {0, -1},
          {1, -1},
          {-1, 0},
          {1, 0},
          {-1, 1},
          {0, 1},
          {1, 1},
          {-1, 2},
          {0, 2},
          {1, 2}}},
        {12,
         "4",
         6,
         {{-2, -1},
          {-1, -1},
          {0, -1},
          {1, -1},
          {-2, 0},
          {-1, 0},
          {1, 0},
          {-2, 1},
          {-1, 1},
          {0, 1},
          {1, 1}}},
    };
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, width '" + c.width + "'");
        const tile_pattern p =
            rule("pattern=\"" + numbered_cells(c.cells) + "\"\npattern_width=\"" + c.width + "\"");
        EXPECT_EQ(p.center_regex, get_regex_from_pool("c" + std::to_string(c.centre)));
        std::vector<std::pair<int, int>> offsets;
        int q = 0;
        for (const tile_pattern::neighbor& n : p.neighbors) {
            // Neighbours leave the centre out, so q steps over its index: with nine cells the
            // fourth neighbour is c3 and the fifth c5.
            if (q == c.centre) ++q;
            EXPECT_EQ(n.regex, get_regex_from_pool("c" + std::to_string(q++)));
            offsets.emplace_back(n.dx, n.dy);
        }
        EXPECT_EQ(offsets, c.offsets);
    }
    const tile_pattern big = rule("pattern=\"" + numbered_cells(25) + "\"");
    EXPECT_EQ(big.center_regex, get_regex_from_pool("c12"));
    EXPECT_EQ(big.neighbors.front().dx, -2);
    EXPECT_EQ(big.neighbors.back().dy, 2);
}

TEST_F(TilePattern, BlanksVanishAndEmptyCellsCount) {
    // The newline is only a blank and does not part cells. pattern_str loses the outer blanks but
    // keeps those inside.
    const tile_pattern p = rule("pattern=\" a , b,,\n c,\"");
    // Five cells: a, b, "", c, "": two wide, the centre at index 2.
    EXPECT_EQ(p.center_regex, empty_regex());
    ASSERT_EQ(p.neighbors.size(), 4u);
    EXPECT_EQ(p.neighbors[0].regex, get_regex_from_pool("a"));
    EXPECT_EQ(p.neighbors[3].regex, empty_regex());
    EXPECT_EQ(p.pattern_str, "a , b,,\n c,");

    const tile_pattern none = rule("");
    EXPECT_EQ(none.center_regex, empty_regex());
    EXPECT_TRUE(none.neighbors.empty());
}

// The flags compare case: No leaves reverse at true and Yes leaves empty at false, as if the
// attribute were absent.
TEST_F(TilePattern, FlagsLooksAndAddedTiles) {
    EXPECT_TRUE(rule("").reverse);
    EXPECT_TRUE(rule("reverse=No").reverse);
    EXPECT_FALSE(rule("reverse=no").reverse);
    EXPECT_FALSE(rule("").empty);
    EXPECT_FALSE(rule("empty=Yes").empty);
    EXPECT_TRUE(rule("empty=yes").empty);
    EXPECT_FALSE(rule("").filter);
    EXPECT_TRUE(rule("filter=\"x > 1\"").filter);

    const tile_pattern p = rule("image=tiles.png\ntiles=01",
                                "[variation]\ntiles=02\nimage=tiles.png\n[/variation]\n"
                                "[tile]\ntiles=03\nimage=tiles.png\n[/tile]\n"
                                "[tile]\ntiles=04\nimage=tiles.png\nzorder=-2\n[/tile]\n");
    ASSERT_EQ(p.variations.size(), 2u);
    // Look 0 is the rule's own tile, the same object, so the looks added by variation children
    // start at index 1.
    EXPECT_EQ(p.variations[0], p.tile);
    EXPECT_EQ(p.variations[1]->tiles(), std::vector<int>{2});
    ASSERT_EQ(p.added_tiles.size(), 2u);
    EXPECT_EQ(p.added_tiles[0].zorder, 0);
    EXPECT_EQ(p.added_tiles[1].zorder, -2);
    EXPECT_EQ(p.added_tiles[1].object->tiles(), std::vector<int>{4});
}

// A width that is not a number arrives as 0 and stops at the assertion, unlike the empty text,
// which asks for a derived width.
TEST_F(TilePattern, ZeroWidthIsFatal) {
    EXPECT_DEATH(rule("pattern=\"a,b\"\npattern_width=none"), "ASSERTION FAILED: width != 0");
}

TEST_F(TilePattern, EachFileLoadsOnceUntilInit) {
    // Only steps of the counter are compared, since its value at the start is not fixed. A
    // repeated load that brings nothing in must leave it still.
    int generation = tile_patterns::generation();
    tile_map::load_tile_pattern_file("ground.cfg");
    const size_t rules = tile_patterns::all().size();
    EXPECT_EQ(rules, 7u);
    EXPECT_EQ(tile_patterns::generation(), ++generation);
    tile_map::load_tile_pattern_file("ground.cfg");
    EXPECT_EQ(tile_patterns::all().size(), rules);
    EXPECT_EQ(tile_patterns::generation(), generation);

    // Every file the configuration names, each once: ground.cfg is already in.
    tile_map::load_all();
    EXPECT_EQ(tile_patterns::all().size(), rules);
    EXPECT_EQ(multi_tile_pattern::get_all().size(), 3u);

    // init drops the rules and also the record of loaded files, so ground.cfg can load again with
    // its 7 rules and edges.cfg adds one, 8 in all. Blanks and the empty entry between the commas
    // vanish from the list.
    tile_map::init(parse("[tiles]\nab=\" ground.cfg , ,edges.cfg\"\n[/tiles]\n"));
    EXPECT_TRUE(tile_patterns::all().empty());
    EXPECT_TRUE(multi_tile_pattern::get_all().empty());
    EXPECT_EQ(tile_patterns::files_for("ab"),
              (std::vector<std::string>{"ground.cfg", "edges.cfg"}));
    EXPECT_TRUE(tile_patterns::files_for("zz").empty());
    tile_map::load_all();
    EXPECT_EQ(tile_patterns::all().size(), rules + 1);
}

TEST_F(TilePattern, FilePalettesReachItsDefinitions) {
    write_image("images/palette/dusk.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
    write_image("images/palette/snow.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(7, 8, 9)}));
    std::ofstream("data/tiles/palettes.cfg")
        << "[tiles]\npalettes=\"dusk,snow\"\n[tile_pattern]\npattern=a\n[/tile_pattern]\n"
           "[tile_pattern]\npattern=b\npalettes=snow\n[/tile_pattern]\n[/tiles]\n";
    tile_map::load_tile_pattern_file("palettes.cfg");
    const int dusk = graphics::get_palette_id("dusk"), snow = graphics::get_palette_id("snow");
    // Each palette id is a bit. If dusk were 0 and snow 1, the first rule, which takes the file's
    // list, would have 3 and the second 2: a rule's own palettes replace the file's instead of
    // adding to them.
    EXPECT_EQ(tile_patterns::all()[0].tile->palettes_recognized(), (1u << dusk) | (1u << snow));
    EXPECT_EQ(tile_patterns::all()[1].tile->palettes_recognized(), 1u << snow);
    // The scope closes with the file.
    EXPECT_EQ(level_object(parse("[t]\n[/t]\n")).palettes_recognized(), 0u);
}

}  // namespace

namespace {

// From the repository: the shipped configuration reads against its schema, and an id the
// schema does not declare is refused.
TEST(TileConfiguration, ShippedFileReadsWithItsSchema) {
    graphics::texture::manager textures;  // the shipped rules name the tile sheet
    ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
    const ksn::schema* tiles = ksn::schema::get("tiles");
    ASSERT_NE(tiles, nullptr);
    // init also clears rules left by tests run earlier in the process, so what load_all brings in
    // comes from the shipped files alone.
    tile_map::init(ksn::parse_ksn_from_file("data/tiles.cfg", tiles));
    tile_map::load_all();
    // Every id's files load: the ground's rules, the wall's and the boards'.
    EXPECT_FALSE(tile_patterns::all().empty());
    EXPECT_FALSE(multi_tile_pattern::get_all().empty());
    EXPECT_THROW(ksn::parse_ksn("[tiles]\nzz=a.cfg\n[/tiles]\n", true, tiles), ksn::parse_error);
}

}  // namespace
