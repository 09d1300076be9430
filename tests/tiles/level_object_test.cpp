/*
 * Checks how a tile definition turns the keys of a [tile] node into solidity, sheet cells, surface
 * values and palettes, and how a placed tile node finds its definition. Tests build definitions
 * from short key strings through make and read them back through their accessors; solidity is
 * sampled pixel by pixel over the 32 by 32 tile. Images a case needs beyond those it takes as
 * present are written before the definition naming them is made. The current palette and the
 * texture depth outlive a single definition, so the tests that change them also set them back.
 */
#include "tiles/level_object.hpp"

#include <gtest/gtest.h>

#include "foundation/preferences.hpp"
#include "graphics/surface_palette.hpp"
#include "tile_test_support.hpp"

namespace {

// TEST_F takes the suite's name from the fixture's, so this alias makes the cases run and report
// as LevelObject.
typedef tile_fixture LevelObject;

// The keys get their line feed here, but children are followed directly by the closing tag, so a
// caller passing children must end them with a line feed of its own.
level_object_ptr make(const std::string& keys, const std::string& children = "") {
    return level_object_ptr(
        new level_object(parse("[tile]\n" + keys + "\n" + children + "[/tile]\n")));
}

// The solid pixels, row by row, one character each.
std::string solid_rows(const level_object& obj, int from_row, int to_row) {
    std::string out;
    for (int y = from_row; y <= to_row; ++y) {
        for (int x = 0; x < 32; ++x)
            out += obj.is_solid(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Each solid pixel adds 1, so a full tile gives 32 * 32 = 1024 and a surface one pixel thick
// across all columns gives 32.
int solid_count(const level_object& obj) {
    int n = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            n += obj.is_solid(x, y);
    }
    return n;
}

TEST_F(LevelObject, SolidityShapes) {
    // The points are optional: left at -1, they make the loop skip the two pixel checks, and the
    // case rests on its count and all_solid alone.
    struct solidity_case {
        const char* keys;
        int solid_pixels;
        bool all_solid;
        // A pixel the shape holds and one it leaves, which tell it from its mirror images.
        point solid = point(-1, -1), clear = point(-1, -1);
    };
    // A full diagonal holds 1 + 2 + ... + 32 = 528 pixels. A lower quarter diagonal rises one row
    // per two columns, so it holds 2 * (1 + ... + 16) = 272. Passthrough leaves one pixel per
    // column, hence 32. Heights are held to the tile: 99 fills it and -3 adds nothing.
    const std::vector<solidity_case> cases = {
        {"solid=yes", 1024, true},
        {"solid=yes\npassthrough=yes", 32, false},
        {"solid=Yes", 0, false},
        {"solid=true", 0, false},
        {"solid=\"flat, diagonal\"", 1024, false},
        {"solid=diagonal", 528, false},
        {"solid=diagonal\npassthrough=true", 32, false},
        {"solid=\"diagonal,upward_diagonal\"", 1024, false},
        {"solid=quarter_diagonal_upper\npassthrough=yes", 32, false},
        {"solid=reverse_diagonal", 528, false, point(31, 0), point(30, 0)},
        {"solid=reverse_diagonal\npassthrough=yes", 32, false, point(31, 0), point(31, 1)},
        {"solid=upward_diagonal", 528, false, point(31, 0), point(0, 31)},
        {"solid=upward_diagonal\npassthrough=yes", 32, false, point(0, 0), point(1, 0)},
        {"solid=upward_reverse_diagonal", 528, false, point(0, 31), point(1, 31)},
        {"solid=upward_reverse_diagonal\npassthrough=yes", 32, false, point(0, 31), point(0, 30)},
        {"solid=quarter_diagonal_lower", 272, false, point(31, 31), point(31, 30)},
        {"solid=quarter_diagonal_lower\npassthrough=yes", 32, false, point(0, 16), point(0, 17)},
        {"solid=reverse_quarter_diagonal_lower\npassthrough=yes", 32, false, point(0, 31),
         point(31, 31)},
        {"solid_heights=32", 1024, false},
        {"solid_heights=\"0, -3\"", 0, false},
        {"solid_heights=99", 1024, false},
        {"solid=wobbly", 0, false},
    };
    for (const solidity_case& c : cases) {
        SCOPED_TRACE(c.keys);
        const level_object_ptr obj = make(c.keys);
        EXPECT_EQ(solid_count(*obj), c.solid_pixels);
        // Not the same as a count of 1024: "flat, diagonal" and solid_heights=32 fill every pixel
        // and still report false.
        EXPECT_EQ(obj->all_solid(), c.all_solid);
        if (c.solid.x < 0) continue;
        EXPECT_TRUE(obj->is_solid(c.solid.x, c.solid.y));
        EXPECT_FALSE(obj->is_solid(c.clear.x, c.clear.y));
    }
    // Column x is solid for x / 2 + 1 rows from the bottom: columns 0 and 1 hold row 31 only,
    // column 31 holds 16 rows, 16 to 31.
    const level_object_ptr lower = make("solid=reverse_quarter_diagonal_lower");
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(lower->is_solid(0, y), y == 31) << y;
        EXPECT_EQ(lower->is_solid(1, y), y == 31) << y;
        EXPECT_EQ(lower->is_solid(31, y), y >= 16) << y;
    }
    // With passthrough only the surface is left, running from row 15 at the left edge up to row 0
    // at the right.
    const level_object_ptr upper = make("solid=reverse_quarter_diagonal_upper\npassthrough=yes");
    EXPECT_TRUE(upper->is_solid(0, 15));
    EXPECT_TRUE(upper->is_solid(31, 0));
    // Sixteen heights: one per two columns.
    const level_object_ptr steps = make("solid_heights=\"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\"");
    // Columns 0 and 1 take the first height, 1, so only row 31 is solid; column 31 takes the
    // sixteenth, 16, whose top row is 32 - 16 = 16.
    EXPECT_TRUE(steps->is_solid(1, 31));
    EXPECT_FALSE(steps->is_solid(1, 30));
    EXPECT_TRUE(steps->is_solid(31, 16));
    EXPECT_FALSE(steps->is_solid(31, 15));
}

TEST_F(LevelObject, RectsAndSolidMapAdd) {
    // The first rect would reach column 39 and is cut at the tile's edge, leaving columns 30 and
    // 31 of row 1; the second has a negative width and adds nothing.
    const level_object_ptr r =
        make("", "[rect]\nx=30\ny=1\nw=10\nh=1\n[/rect]\n[rect]\nx=0\nw=-4\nh=3\n[/rect]\n");
    EXPECT_EQ(solid_rows(*r, 0, 2), std::string(32, '.') + "\n" + std::string(30, '.') + "##\n" +
                                        std::string(32, '.') + "\n");

    // Alpha above 64 is solid; a 32-pixel wide image maps row for row.
    std::vector<std::uint32_t> words(64, rgba_word(9, 9, 9, 0));
    words[3] = rgba_word(0, 0, 0, 65);
    words[4] = rgba_word(0, 0, 0, 64);
    words[32 + 31] = rgba_word(0, 0, 0, 255);
    write_image("images/shape.png", make_gl_surface(32, 2, words));
    const level_object_ptr m = make("solid_map=shape.png\nsolid=diagonal\npassthrough=yes");
    // Passthrough thins the diagonal to (0,0) and (1,1), while the map's own pixels (3,0) and
    // (31,1) stay beside it.
    EXPECT_EQ(solid_rows(*m, 0, 1),
              "#..#" + std::string(28, '.') + "\n.#" + std::string(29, '.') + "#\n");
    EXPECT_EQ(solid_count(*make("solid_map=missing.png")), 0);
    // Passthrough "yes" keeps row 0 alone.
    EXPECT_EQ(solid_count(*make("solid_map=shape.png\nsolid=yes\npassthrough=yes")), 32);
}

TEST_F(LevelObject, IsSolidOutsideTheTile) {
    const level_object_ptr obj = make("solid=yes");
    EXPECT_FALSE(obj->is_solid(32, 0));
    EXPECT_FALSE(obj->is_solid(-1, 5));
    EXPECT_FALSE(obj->is_solid(0, 32));
    EXPECT_FALSE(make("")->is_solid(0, 0));
}

TEST_F(LevelObject, SheetCells) {
    struct cells_case {
        const char* keys;
        std::vector<int> cells;
    };
    // Two hex digits act as row and column, so the result depends on the sheet: 1f is 16 + 15 = 31
    // on tiles.png, but 1F is 32 + 15 = 47 on big.png. A plus sign gives the cell number directly,
    // in decimal. Blank entries between bars are skipped, and a list with nothing left falls back
    // to cell 0.
    const std::vector<cells_case> cases = {
        {"", {0}},
        {"image=tiles.png\ntiles=\" | \"", {0}},
        {"image=tiles.png\ntiles=\"+12\"", {12}},
        {"image=odd.png\ntiles=\"+12\"", {12}},
        {"image=tiles.png\ntiles=1f", {31}},
        {"image=big.png\ntiles=1F", {47}},
        {"image=tiles.png\ntiles=\" 01 | 02 ||ff\"", {1, 2, 255}},
    };
    // 40 pixels is no multiple of 16 (remainder 8). The "+12" case still works with this sheet,
    // while the hex form below stops on the assertion.
    write_image("images/odd.png", make_gl_surface(40, 8, std::vector<std::uint32_t>(320)));
    for (const cells_case& c : cases) {
        EXPECT_EQ(make(c.keys)->tiles(), c.cells) << c.keys;
    }
    EXPECT_DEATH(make("image=odd.png\ntiles=01"), "ASSERTION FAILED: width%16 == 0");
}

TEST_F(LevelObject, SurfaceKeysAndDefaults) {
    const level_object_ptr plain = make("");
    EXPECT_EQ(plain->friction(), 100);
    EXPECT_EQ(plain->traction(), 100);
    EXPECT_EQ(plain->damage(), 0);
    EXPECT_FALSE(plain->opaque());
    EXPECT_FALSE(plain->flip());
    EXPECT_EQ(plain->draw_area(), rect(0, 0, 16, 16));
    EXPECT_FALSE(plain->solid_color());
    EXPECT_EQ(plain->tile_index(), -1);

    // Numbers are read leniently: " 20x" gives 20. The draw area names two corners, not a corner
    // and a size.
    const level_object_ptr obj = make(
        "id=lava\nfriction=\" 20x\"\ntraction=-3\ndamage=5\nopaque=yes\nflip=true\n"
        "passthrough=no\ndraw_area=\"1,2,3,4\"\nsolid_color=\"10,20,30\"");
    EXPECT_EQ(obj->id(), "lava");
    EXPECT_EQ(obj->friction(), 20);
    EXPECT_EQ(obj->traction(), -3);
    EXPECT_EQ(obj->damage(), 5);
    EXPECT_TRUE(obj->opaque());
    EXPECT_TRUE(obj->flip());
    EXPECT_FALSE(obj->passthrough());
    EXPECT_EQ(obj->draw_area(), rect::from_coordinates(1, 2, 3, 4));
    ASSERT_TRUE(obj->solid_color());
    EXPECT_EQ(*obj->solid_color(), graphics::color(10, 20, 30, 255));

    // As 16-bit textures show it: each channel to the nearest multiple of 17.
    ASSERT_TRUE(preferences::parse_arg("--textures16"));
    // 10 and 20 both go to 17, 30 goes to 34, and 128 / 17 is about 7.5, which goes to 8 * 17 =
    // 136.
    EXPECT_EQ(*make("solid_color=\"10,20,30,128\"")->solid_color(),
              graphics::color(17, 17, 34, 136));
    // Put back so that later tests in the same process see unrounded colours.
    ASSERT_TRUE(preferences::parse_arg("--textures32"));
}

TEST_F(LevelObject, CellForScattersByPosition) {
    const level_object_ptr obj = make("image=tiles.png\ntiles=\"00|01|02|03|04|05|06\"");
    // (31 + 91) mod 7 = 3; (29 + 80) mod 7 = 4.
    EXPECT_EQ(obj->cell_for(0, 0), 3);
    // Pixel -1 shares the cell of pixel 0, as division by 32 that truncates toward zero gives.
    EXPECT_EQ(obj->cell_for(-1, 31), 3);
    EXPECT_EQ(obj->cell_for(32, 32), 4);
    // Tile column -1 picks the same cell as column 255: negative columns wrap instead of yielding
    // a negative index.
    EXPECT_EQ(obj->cell_for(-32, 0), obj->cell_for(255 * 32, 0));
    EXPECT_EQ(make("image=tiles.png\ntiles=05")->cell_for(32, 32), 5);
}

TEST_F(LevelObject, Palettes) {
    write_image("images/palette/warm.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(4, 5, 6)}));
    write_image("images/palette/cold.png",
                make_gl_surface(2, 1, {rgba_word(1, 2, 3), rgba_word(7, 8, 9)}));
    const int warm = graphics::get_palette_id("warm"), cold = graphics::get_palette_id("cold");
    const level_object_ptr both = make("palettes=\"cold, warm,\"");
    const level_object_ptr none = make("");
    std::vector<int> ids;
    both->list_palettes(ids);
    // Ids come out in ascending order, not in the order of the key, and the trailing comma adds
    // none.
    EXPECT_EQ(ids, (std::vector<int>{std::min(warm, cold), std::max(warm, cold)}));

    // The argument is a mask of palette ids, and it reaches definitions already made; each keeps
    // only the bits it recognizes, so one without palettes stays at 0.
    level_object::set_current_palette(1u << cold);
    EXPECT_EQ(both->current_palettes(), 1u << cold);
    EXPECT_EQ(none->current_palettes(), 0u);
    // A mask it does not recognize: the plain image.
    both->set_palette(1u << 7);
    EXPECT_EQ(both->current_palettes(), 0u);

    // The sheet is re-textured through the lowest palette of the mask: its first pixel, blue 128,
    // turns red.
    write_image("images/palette/fire.png",
                make_gl_surface(2, 1, {rgba_word(0, 0, 128), rgba_word(200, 10, 10)}));
    const int fire = graphics::get_palette_id("fire");
    const level_object_ptr sheet = make("image=tiles.png\npalettes=\"fire,cold\"");
    const unsigned char* plain = sheet->texture().color_at(0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain[2], 128);
    // The warm bit drops out because this sheet recognizes only fire and cold.
    level_object::set_current_palette((1u << fire) | (1u << warm));
    EXPECT_EQ(sheet->current_palettes(), 1u << fire);
    const unsigned char* mapped = sheet->texture().color_at(0, 0);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<int>(mapped, mapped + 4), (std::vector<int>{200, 10, 10, 255}));
    level_object::set_current_palette(0);
    EXPECT_EQ(sheet->texture().color_at(0, 0)[2], 128);

    {
        level_object::palette_scope scope("warm");
        EXPECT_EQ(make("")->palettes_recognized(), 1u << warm);
        // A definition's own palettes key replaces the scope's palettes rather than adding to
        // them.
        EXPECT_EQ(make("palettes=cold")->palettes_recognized(), 1u << cold);
        {
            level_object::palette_scope inner("");
            EXPECT_EQ(make("")->palettes_recognized(), 0u);
        }
        // Scopes nest: once the inner one ends, the outer one's palettes apply again.
        EXPECT_EQ(make("")->palettes_recognized(), 1u << warm);
    }
    EXPECT_EQ(make("")->palettes_recognized(), 0u);
}

TEST_F(LevelObject, PlacedTileNodes) {
    const level_object_ptr obj = make("id=brick\nimage=tiles.png\ntiles=04");
    // Must come before build_tile, which resolves tile=brick through the registered ids.
    level_object::register_by_id(obj);
    const level_tile t = level_object::build_tile(
        parse("[tile]\nx=-64\ny=32\nzorder=3\ntile=brick\nface_right=true\n[/tile]\n"));
    EXPECT_EQ(t.x, -64);
    EXPECT_EQ(t.y, 32);
    EXPECT_EQ(t.zorder, 3);
    EXPECT_EQ(t.base_zorder, 3);
    EXPECT_EQ(t.object, obj);
    EXPECT_TRUE(t.face_right);
    EXPECT_FALSE(t.draw_disabled);
    // An id nobody registered leaves the object null instead of failing, so callers have to check
    // it; the node's own name does not matter.
    const level_tile unknown = level_object::build_tile(parse("[any]\ntile=nothing\n[/any]\n"));
    EXPECT_FALSE(unknown.object);
    EXPECT_FALSE(unknown.face_right);
}

}  // namespace
