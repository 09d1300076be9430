#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/surface_palette.hpp"
#include "tile_test_support.hpp"
#include "tiles/tile_quads.hpp"

namespace {

const std::uint32_t red = rgba_word(200, 30, 40);
const std::uint32_t blue = rgba_word(20, 40, 210);
const std::uint32_t clear = rgba_word(0, 0, 0, 0);

// "images/cells.png", 32 pixels square, four cells: 0 flat red, 1 transparent but for pixel
// (5, 7) in blue, 2 fully transparent, 3 flat blue.
void write_cells_sheet() {
    std::vector<std::uint32_t> words(32 * 32, clear);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            words[y * 32 + x] = red;
            words[(y + 16) * 32 + x + 16] = blue;
        }
    }
    words[7 * 32 + 16 + 5] = blue;
    write_image("images/cells.png", make_gl_surface(32, 32, words));
}

// The compile tables are filled once per process and never emptied, as the level compiler fills
// them: every case runs in a process of its own (RUN_IN_OWN_PROCESS), set up there only.
class CompiledTiles : public tile_fixture {
protected:
    void SetUp() override {
        if (!own_process::runs_here()) return;
        tile_fixture::SetUp();
        write_cells_sheet();
        level_compilation_mode = true;
    }
    void TearDown() override {
        if (!own_process::runs_here()) return;
        level_compilation_mode = false;
        tile_fixture::TearDown();
    }

    static level_object_ptr make(const std::string& keys) {
        return level_object_ptr(new level_object(parse("[tile]\n" + keys + "\n[/tile]\n")));
    }
    static std::string id_of(const level_object& obj) {
        char id[4];
        obj.write_compiled_index(id);
        return id;
    }
    // The children of compiled tile file n.
    static std::vector<ksn::const_node_ptr> compiled_file(int n) {
        const ksn::node_ptr root =
            ksn::parse_ksn_from_file(compiled_tiles_path(std::to_string(n) + ".cfg"));
        EXPECT_EQ(root->name(), "tiles");
        return std::vector<ksn::const_node_ptr>(root->begin_children(), root->end_children());
    }
    static bool write_quietly() {
        diagnostics::capture printed;
        return level_object::write_compiled();
    }
};

TEST(CompiledTileIds, EncodeAndDecode) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "000"},
        {5, "005"},
        {64, "010"},
        {4095, "0!!"},
        {4096, "100"},
        {-7, "000"},
        // Three digits only: the high digits are lost.
        {262144 + 65, "011"},
    };
    for (const auto& c : cases) {
        char id[4];
        level_object::encode_compiled_id(c.first, id);
        EXPECT_STREQ(id, c.second) << c.first;
    }
    EXPECT_EQ(level_object::decode_compiled_id("010"), 64);
    EXPECT_EQ(level_object::decode_compiled_id("z!."), 61 * 4096 + 63 * 64 + 62);
    // Outside the alphabet counts as 0.
    EXPECT_EQ(level_object::decode_compiled_id("1?2"), 4096 + 2);
}

TEST_F(CompiledTiles, CopiesCarryWhatTheCellsShow) {
    RUN_IN_OWN_PROCESS();
    const level_object_ptr flat = make("id=flat\nimage=cells.png\ntiles=+0\nsolid_color=1,2,3");
    const level_object_ptr two_colours = make("id=two\nimage=cells.png\ntiles=\"+0|+3\"");
    const level_object_ptr one_pixel =
        make("id=dot\nimage=cells.png\ntiles=+1\ndraw_area=\"0,0,3,3\"\nopaque=yes");
    const level_object_ptr empty = make("id=empty\nimage=cells.png\ntiles=+2");
    // The live definitions: colours dropped, opaque and draw areas from the pixels.
    EXPECT_EQ(flat->solid_color(), nullptr);
    EXPECT_TRUE(flat->opaque());
    EXPECT_TRUE(two_colours->opaque());
    EXPECT_EQ(one_pixel->draw_area(), rect(5, 7, 1, 1));
    EXPECT_EQ(empty->draw_area(), rect(0, 0, 0, 0));
    EXPECT_EQ(std::vector<int>({flat->tile_index(), two_colours->tile_index(),
                                one_pixel->tile_index(), empty->tile_index()}),
              std::vector<int>({0, 1, 2, 3}));

    ASSERT_TRUE(write_quietly());
    const std::vector<ksn::const_node_ptr> copies = compiled_file(0);
    ASSERT_EQ(copies.size(), 4u);
    struct expected {
        const char* id;
        const char* opaque;
        const char* solid_color;
        const char* draw_area;
        const char* tiles;
    };
    const std::vector<expected> cases = {
        {"flat", "yes", "200,30,40,255", "", "+1"},
        // Two flat cells of different colours are not one colour, and both cells stay.
        {"two", "yes", "", "", "+1|+2"},
        // The source's "opaque" stays: only the pixels' verdict is added.
        {"dot", "yes", "", "5,7,5,7", "+3"},
        {"empty", "", "", "0,0,-1,-1", "+4"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ksn::node& c = *copies[i];
        EXPECT_EQ(c.name(), "tile");
        EXPECT_EQ(c.attr("id").str(), cases[i].id);
        EXPECT_EQ(c.attr("opaque").str(), cases[i].opaque) << cases[i].id;
        EXPECT_EQ(c.attr("draw_area").str(), cases[i].draw_area) << cases[i].id;
        EXPECT_EQ(c.attr("tiles").str(), cases[i].tiles) << cases[i].id;
        EXPECT_EQ(c.attr("image").str(), "tiles-compiled.png") << cases[i].id;
    }
    // The colour of the pixels replaces the one the source gave.
    EXPECT_EQ(copies[0]->attr("solid_color").str(), "200,30,40,255");
    EXPECT_EQ(copies[1]->attr("solid_color").str(), "");
}

TEST_F(CompiledTiles, EachPaletteVariantHasItsCopy) {
    RUN_IN_OWN_PROCESS();
    write_image("images/palette/dusk.png", make_gl_surface(2, 1, {red, rgba_word(90, 0, 90)}));
    write_image("images/palette/frost.png", make_gl_surface(2, 1, {red, rgba_word(0, 200, 255)}));
    const int dusk = graphics::get_palette_id("dusk"), frost = graphics::get_palette_id("frost");
    ASSERT_LT(dusk, frost);
    make("image=cells.png\ntiles=+3");
    const level_object_ptr tinted =
        make("image=cells.png\ntiles=+0\npalettes=\"frost,dusk\"\nsolid=yes");
    EXPECT_EQ(tinted->tile_index(), 1);
    EXPECT_EQ(id_of(*tinted), "001");
    level_object::set_current_palette(1u << frost);
    EXPECT_EQ(id_of(*tinted), "003");
    level_object::set_current_palette(1u << dusk);
    EXPECT_EQ(id_of(*tinted), "002");

    ASSERT_TRUE(write_quietly());
    const std::vector<ksn::const_node_ptr> copies = compiled_file(0);
    ASSERT_EQ(copies.size(), 4u);
    const std::vector<std::string> colours = {"200,30,40,255", "90,0,90,255", "0,200,255,255"};
    for (int i = 0; i < 3; ++i) {
        const ksn::node& c = *copies[1 + i];
        EXPECT_EQ(c.attr("palettes").str(), "");
        EXPECT_EQ(c.attr("solid").str(), "yes");
        EXPECT_EQ(c.attr("solid_color").str(), colours[i]);
        // Each variant has a cell of its own.
        EXPECT_EQ(c.attr("tiles").str(), "+" + std::to_string(2 + i));
    }

    // Palettes taken from a scope: the definition made for a further zorder, once the scope is
    // gone, still has a copy for each of them.
    level_object_ptr scoped;
    {
        level_object::palette_scope scope("dusk");
        scoped = make("image=cells.png\ntiles=+0");
    }
    EXPECT_EQ(scoped->record_zorder(1), nullptr);
    const level_object_ptr at2 = scoped->record_zorder(2);
    ASSERT_NE(at2, nullptr);
    EXPECT_EQ(at2->palettes_recognized(), 1u << dusk);
    EXPECT_EQ(at2->tile_index(), scoped->tile_index() + 2);
    level_object::set_current_palette(1u << dusk);
    EXPECT_EQ(id_of(*at2), "007");
}

TEST_F(CompiledTiles, EveryZorderGetsCopiesOfItsOwn) {
    RUN_IN_OWN_PROCESS();
    const level_object_ptr obj = make("image=cells.png\ntiles=+0");
    EXPECT_EQ(obj->record_zorder(5), nullptr);
    const level_object_ptr at7 = obj->record_zorder(7);
    ASSERT_NE(at7, nullptr);
    EXPECT_EQ(at7->tile_index(), 1);
    EXPECT_EQ(at7->zorders(), std::vector<int>{7});
    EXPECT_EQ(obj->record_zorder(5), nullptr);
    EXPECT_EQ(obj->record_zorder(7), at7);
    // The definition made for 7 serves 7 itself.
    EXPECT_EQ(at7->record_zorder(7), nullptr);
    EXPECT_EQ(obj->zorders(), (std::vector<int>{5, 7}));

    // Built before levels were compiled: nothing to record, and no compiled id to name.
    level_compilation_mode = false;
    const level_object_ptr plain = make("image=cells.png\ntiles=+0");
    EXPECT_EQ(plain->record_zorder(5), nullptr);
    EXPECT_DEATH(id_of(*plain), "TILE DEFINITION WAS NOT COMPILED");
}

// A definition of that many variations of cell 0.
level_object_ptr with_cells(int count) {
    std::string tiles;
    for (int i = 0; i < count; ++i)
        tiles += i ? "|+0" : "+0";
    return level_object_ptr(new level_object(
        ksn::parse_ksn("[tile]\nimage=cells.png\ntiles=\"" + tiles + "\"\n[/tile]\n")));
}

TEST_F(CompiledTiles, ZordersShareSheetsFirstFit) {
    RUN_IN_OWN_PROCESS();
    struct use {
        int zorder, cells, sheet;
    };
    // 3000 and 3000 open sheets 0 and 1; 1000 and 96 fill sheet 0 exactly; 10 go to sheet 1; a
    // zorder of 5000 cannot fit one sheet and is spread over sheets of its own.
    const std::vector<use> uses = {{1, 3000, 0}, {2, 3000, 1}, {3, 1000, 0}, {4, 96, 0},
                                   {5, 10, 1},   {6, 2500, 2}, {6, 2500, 3}};
    std::vector<level_object_ptr> objs;
    for (const use& u : uses) {
        objs.push_back(with_cells(u.cells));
        EXPECT_EQ(objs.back()->record_zorder(u.zorder), nullptr);
    }
    ASSERT_TRUE(write_quietly());
    const std::vector<ksn::const_node_ptr> copies = compiled_file(0);
    ASSERT_EQ(copies.size(), uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        EXPECT_EQ(copies[i]->attr("image").str(),
                  "tiles-compiled-" + std::to_string(uses[i].sheet) + ".png")
            << "zorder " << uses[i].zorder;
    }
    // Sheet 0 is full: its last cell went to the last variation of the zorder-4 copy.
    const std::string tiles4 = copies[3]->attr("tiles").str();
    EXPECT_EQ(tiles4.substr(tiles4.rfind('+')), "+4095");
    for (int s = 0; s < 4; ++s) {
        const graphics::surface sheet =
            read_image("images/tiles-compiled-" + std::to_string(s) + ".png");
        ASSERT_FALSE(sheet.null());
        EXPECT_EQ(sheet->w, 1024);
        EXPECT_EQ(sheet->h, 1024);
    }
    EXPECT_FALSE(std::filesystem::exists("images/tiles-compiled-4.png"));
}

TEST_F(CompiledTiles, SheetsHoldTheCellsAndCompiledIdsLoadThem) {
    RUN_IN_OWN_PROCESS();
    std::vector<std::uint32_t> words(32 * 32);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = rgba_word(int(i % 32) * 8, int(i / 32) * 8, 77);
    // A colour key turns transparent in the sheets too.
    words[0] = rgba_word(111, 109, 81);
    write_image("images/shaded.png", make_gl_surface(32, 32, words));
    const level_object_ptr varied = make("image=shaded.png\ntiles=\"+3|+1\"\nsolid=yes");
    const level_object_ptr other = make("image=shaded.png\ntiles=+0");
    EXPECT_EQ(varied->record_zorder(-2), nullptr);
    EXPECT_EQ(other->record_zorder(4), nullptr);
    const std::string varied_id = id_of(*varied);
    ASSERT_TRUE(write_quietly());

    const const_level_object_ptr loaded = level_object::get_compiled(varied_id.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->image(), "tiles-compiled-0.png");
    ASSERT_EQ(loaded->tiles().size(), 2u);
    EXPECT_TRUE(loaded->all_solid());
    // Every position picks the same variation, showing the same pixels.
    const graphics::texture source = graphics::texture::get("shaded.png");
    for (int x : {0, 32, 64, 96, 128}) {
        const int from = varied->cell_for(x, 0), to = loaded->cell_for(x, 0);
        for (int p = 0; p < 256; ++p) {
            const int px = p % 16, py = p / 16;
            const unsigned char* a = source.color_at((from % 2) * 16 + px, (from / 2) * 16 + py);
            const unsigned char* b =
                loaded->texture().color_at((to % 64) * 16 + px, (to / 64) * 16 + py);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(std::vector<int>(a, a + 4), std::vector<int>(b, b + 4))
                << "cell " << from << " pixel " << px << "," << py;
        }
    }
    const const_level_object_ptr keyed = level_object::get_compiled("001");
    const int cell = keyed->tiles()[0];
    EXPECT_EQ(keyed->texture().color_at((cell % 64) * 16, (cell / 64) * 16)[3], 0);
    EXPECT_EQ(keyed->texture().color_at((cell % 64) * 16 + 1, (cell / 64) * 16)[3], 255);
}

TEST_F(CompiledTiles, SixtyFourCopiesToAFile) {
    RUN_IN_OWN_PROCESS();
    for (int i = 0; i < 64; ++i)
        make("image=cells.png\ntiles=+0");
    ASSERT_TRUE(write_quietly());
    EXPECT_EQ(compiled_file(0).size(), 64u);
    EXPECT_EQ(compiled_file(1).size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(compiled_tiles_path("2.cfg")));
}

TEST_F(CompiledTiles, NothingCompiledStillWritesTheFirstFile) {
    RUN_IN_OWN_PROCESS();
    ASSERT_TRUE(write_quietly());
    EXPECT_EQ(compiled_file(0).size(), 0u);
    EXPECT_FALSE(std::filesystem::exists("images/tiles-compiled-0.png"));
}

TEST_F(CompiledTiles, FailedWritesAreReported) {
    RUN_IN_OWN_PROCESS();
    make("image=cells.png\ntiles=+0")->record_zorder(0);
    // Folders where the files would go: neither can be renamed into place.
    std::filesystem::create_directories("images/tiles-compiled-0.png/x");
    std::filesystem::create_directories(compiled_tiles_path("0.cfg/x"));
    diagnostics::capture printed;
    EXPECT_FALSE(level_object::write_compiled());
    const std::string report = printed.take();
    EXPECT_NE(report.find("ERROR: COULD NOT WRITE TILE SHEET images/tiles-compiled-0.png\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("ERROR: COULD NOT WRITE COMPILED TILES data/compiled/tiles/0.cfg\n"),
              std::string::npos)
        << report;
}

TEST_F(CompiledTiles, CompiledFilesLoadOnFirstUse) {
    RUN_IN_OWN_PROCESS();
    // Only file 1 exists: reading an id of file 1 must not touch file 0.
    std::filesystem::create_directories(compiled_tiles_path(""));
    std::ofstream(compiled_tiles_path("1.cfg"))
        << "[tiles]\n[tile]\nid=a\nimage=cells.png\ntiles=+3\n[/tile]\n"
           "[tile]\nid=b\nimage=cells.png\ntiles=+0\n[/tile]\n[/tiles]\n";
    const const_level_object_ptr a = level_object::get_compiled("010");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id(), "a");
    EXPECT_EQ(level_object::get_compiled("011")->id(), "b");
    EXPECT_EQ(level_object::get_compiled("010"), a);
    EXPECT_DEATH(level_object::get_compiled("012"),
                 regex_literal("COULD NOT LOAD COMPILED TILE: 012 -> 66"));

    // A file holding more than its 64 entries does not overwrite the next file's.
    std::ofstream file0(compiled_tiles_path("0.cfg"));
    file0 << "[tiles]\n";
    for (int i = 0; i < 65; ++i)
        file0 << "[tile]\nid=\"" << (i < 64 ? "zero" : "over") << "\"\nimage=cells.png\n[/tile]\n";
    file0 << "[/tiles]\n";
    file0.close();
    diagnostics::capture printed;
    EXPECT_EQ(level_object::get_compiled("00!")->id(), "zero");
    EXPECT_EQ(level_object::get_compiled("010"), a);
}

}  // namespace
