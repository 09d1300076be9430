/*
 * Loads level files from the fixture's folders or written on the spot, and checks what the
 * constructed level holds. The usual path is to write a file, open a diagnostics capture, load the
 * level, then compare its accessors and the captured report with what is expected. Bad content
 * ends in one of two ways: a refused name, formula, rectangle or HUD is reported and left out
 * while the load goes on, but a malformed structure ends the process, which the death tests check.
 * Parsed files are cached by name, so a test that rewrites a file it has already loaded must clear
 * that cache first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "formula/formula.hpp"
#include "formula/variant.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/surface_palette.hpp"
#include "level/level_files_test_support.hpp"
#include "level/package.hpp"
#include "level/water.hpp"

namespace {

typedef level_files_fixture LevelConstruction;
// The same fixture under a second name: GoogleTest runs suites whose names end in DeathTest before
// the others, while the process is least likely to have other threads running.
typedef level_files_fixture LevelConstructionDeathTest;

TEST_F(LevelConstruction, EveryKeyAndChildOfTheFile) {
    // Palettes map one colour to another, pixel pairs in a row.
    for (const char* name : {"lava", "night"})
        write_image(std::string("images/palette/") + name + ".png",
                    make_gl_surface(2, 1, {rgba_word(255, 0, 0), rgba_word(0, 0, 255)}));
    // The capture has to exist before the load, because the constructor writes its reports while
    // it runs. The text is taken once and searched several times below.
    diagnostics::capture log;
    const level_ptr lvl = load("full.cfg");
    const std::string report = log.take();

    EXPECT_EQ(lvl->id(), "renamed.cfg");
    EXPECT_EQ(lvl->title(), "Caves of Test");
    EXPECT_EQ(lvl->music(), "theme.ogg");
    EXPECT_EQ(lvl->replay_data(), "abc");
    EXPECT_EQ(lvl->segment_width(), 64);
    EXPECT_EQ(lvl->segment_height(), 0);
    EXPECT_EQ(lvl->x_resolution(), 0);
    EXPECT_EQ(lvl->y_resolution(), 480);
    EXPECT_EQ(lvl->gui_algorithm_name(), "hud");
    EXPECT_TRUE(lvl->dark());
    EXPECT_EQ(lvl->dark_color().to_string(), "10,20,30,255");
    EXPECT_EQ(lvl->cycle(), 12);
    // "dimensions" wins over "width" and "height".
    EXPECT_EQ(lvl->boundaries(), rect(0, 0, 1600, 600));
    EXPECT_EQ(lvl->xscale(), 50);
    EXPECT_EQ(lvl->yscale(), 75);
    EXPECT_EQ(lvl->auto_move_camera(), point(1, 0));
    EXPECT_EQ(lvl->air_resistance(), 25);
    EXPECT_EQ(lvl->water_resistance(), 90);
    // ASSERT instead of EXPECT, since the next line dereferences the formula. It is executed with
    // the level itself as its context, so it can read the level's own values.
    ASSERT_TRUE(lvl->camera_rotation_formula());
    EXPECT_EQ(lvl->camera_rotation_formula()->execute(*lvl).as_int(), 24);
    EXPECT_EQ(lvl->preloads(), (std::vector<std::string>{"next.cfg", "other.cfg"}));
    ASSERT_TRUE(lvl->lock_screen());
    EXPECT_EQ(*lvl->lock_screen(), point(100, 200));
    EXPECT_EQ(lvl->opaque_rects(), std::vector<rect>{rect(0, 0, 32, 32)});
    // The report prints inclusive corners while the rect is built from a size: 32 pixels starting
    // at 0 end at 31, hence 0,0,31,31 for rect(0, 0, 32, 32).
    EXPECT_NE(report.find("OPAQUE RECT: 0,0,31,31\n"), std::string::npos);

    // The edge portals are built from the neighbouring levels' names. Leaving on the right means
    // arriving at the left of the next level, so dest_str names the opposite side.
    EXPECT_EQ(lvl->right_portal().level_dest, "next.cfg");
    EXPECT_EQ(lvl->right_portal().dest_str, "left");
    EXPECT_TRUE(lvl->right_portal().automatic);
    EXPECT_EQ(lvl->left_portal().level_dest, "pkg/prev.cfg");
    EXPECT_EQ(lvl->left_portal().dest_str, "right");
    ASSERT_EQ(lvl->portals().size(), 2u);
    const level::portal& a = lvl->portals()[0];
    EXPECT_EQ(a.area, rect(10, 20, 32, 32));
    EXPECT_EQ(a.level_dest, "cave.cfg");
    EXPECT_EQ(a.dest, point(300, 400));
    EXPECT_FALSE(a.dest_starting_pos);  // "true" is not "yes"
    EXPECT_TRUE(a.automatic);           // absent
    EXPECT_EQ(a.transition, "fade");
    const level::portal& b = lvl->portals()[1];
    EXPECT_TRUE(b.dest_starting_pos);
    EXPECT_FALSE(b.automatic);
    EXPECT_EQ(b.area, rect());

    const int lava = graphics::get_palette_id("lava"), night = graphics::get_palette_id("night");
    // One bit for each palette, at the position of its id: ids 0 and 1 would give 1 | 2 = 3. The
    // ids are asked for by name, so the test does not depend on the order in which palettes were
    // registered.
    EXPECT_EQ(lvl->palettes_used(), (1u << lava) | (1u << night));
    EXPECT_EQ(lvl->background_palette(), night);
    EXPECT_EQ(lvl->background_id(), "sky");
    EXPECT_EQ(lvl->background_offset(), point(5, 6));
    EXPECT_FALSE(lvl->background_node());

    ASSERT_TRUE(lvl->get_water());
    EXPECT_TRUE(lvl->is_underwater(rect(100, 500, 10, 10)));

    // Solid rectangles: the one of the file, with its surface; an empty one adds nothing.
    ASSERT_EQ(lvl->solid_rects().size(), 2u);
    // All three start at zero, so 50, 60 and 2 can only have been written through the pointers by
    // the rectangle that was hit.
    int friction = 0, traction = 0, damage = 0;
    EXPECT_TRUE(lvl->solid(330, 330, &friction, &traction, &damage));
    EXPECT_EQ(std::vector<int>({friction, traction, damage}), std::vector<int>({50, 60, 2}));
    // Same column, thirty pixels lower: the rectangle must have ended by then.
    EXPECT_FALSE(lvl->solid(330, 360));

    // Tiles: the "tile" child (its unknown sibling is left out), both zorder-0 maps, the map of
    // layer 7, and the four compiled tiles, in layer order.
    const std::vector<placed> expected = {
        {64, 32, -5, 0, false},   {64, 32, -5, 3, false},   {128, 32, -5, 6, false},
        {64, 64, -5, 9, true},    {32, 64, 0, 0x01, false}, {64, 64, 0, 0x02, false},
        {96, 64, 0, 0x01, true},  {32, 96, 0, 0x04, false}, {64, 96, 0, 0x04, false},
        {96, 96, 0, 0x04, false}, {0, 256, 0, 0x06, false}, {640, 0, 2, 0x04, false},
        {64, 64, 5, 0x10, false}, {32, 0, 7, 0x04, false}};
    // The whole list is compared in order, so a changed sort inside a layer fails here just as a
    // missing tile does.
    EXPECT_EQ(tiles_of(*lvl), expected);
    EXPECT_EQ(lvl->num_compiled_tiles(), 4);
    EXPECT_EQ(lvl->compiled_tile_nodes().size(), 1u);
    // The probes lie five pixels inside a tile's corner: (69, 37) in the tile at (64, 32), and
    // (645, 5) in the one at (640, 0).
    EXPECT_TRUE(lvl->solid(64 + 5, 32 + 5));  // a compiled tile
    EXPECT_TRUE(lvl->solid(645, 5));          // the "tile" child's grass fill
    // The maps are keyed by zorder, so the two maps of zorder 0 leave one entry here although the
    // tiles of both were built.
    ASSERT_EQ(lvl->tile_maps().size(), 2u);
    EXPECT_EQ(lvl->tile_maps().at(0).y(), 256);  // the later map of the zorder
    EXPECT_EQ(lvl->tile_maps().at(7).x_speed(), 50);
    // No expected tile lies in layer 9; the set also takes in the layers of the sub-level.
    EXPECT_EQ(lvl->layers(), (std::set<int>{-5, 0, 2, 5, 7, 9}));
    EXPECT_NE(report.find("LAYER 7 BUILT 1 tiles\n"), std::string::npos);

    // Characters wait for the second phase, then the serialized objects.
    ASSERT_EQ(lvl->pending_character_nodes().size(), 3u);
    EXPECT_EQ(lvl->pending_character_nodes()[0]->attr("type").str(), "hero");
    EXPECT_EQ(lvl->pending_character_nodes()[2]->name(), "serialized_objects");

    // Variables: values, a string, and text that is no formula kept as a string.
    EXPECT_EQ(lvl->get_value("score").as_int(), 42);
    EXPECT_EQ(lvl->get_value("greeting").as_string(), "hello");
    EXPECT_EQ(lvl->get_value("broken").as_string(), "(((");

    // The sub-level is constructed and inactive; its layers join this level's.
    ASSERT_EQ(lvl->sub_levels().count("module"), 1u);
    EXPECT_FALSE(lvl->sub_levels().at("module").active);
    EXPECT_EQ(lvl->sub_levels_str(), "module");
    EXPECT_NE(report.find("done level constructor: "), std::string::npos);
}

TEST_F(LevelConstruction, AbsentKeysTakeTheirDefaults) {
    // Pins the value of each key when the file does not give it; levels that leave a key out
    // depend on these numbers staying as they are.
    const level_ptr lvl = load("plain.cfg");
    EXPECT_EQ(lvl->id(), "plain.cfg");
    EXPECT_EQ(lvl->boundaries(), rect(0, 0, 800, 600));
    EXPECT_EQ(lvl->xscale(), 100);
    EXPECT_EQ(lvl->air_resistance(), 20);
    EXPECT_EQ(lvl->water_resistance(), 100);
    EXPECT_EQ(lvl->dark_color().to_string(), "0,0,0,0");
    EXPECT_FALSE(lvl->dark());
    EXPECT_FALSE(lvl->camera_rotation_formula());
    EXPECT_FALSE(lvl->lock_screen());
    EXPECT_EQ(lvl->gui_algorithm_name(), "default");
    EXPECT_TRUE(lvl->portals().empty());
    EXPECT_TRUE(lvl->next_level().empty());
    EXPECT_FALSE(lvl->get_water());
    EXPECT_EQ(lvl->layers(), std::set<int>{0});
    // A "background" child wins over the attribute, whose offset is then ignored.
    ASSERT_TRUE(lvl->background_node());
    EXPECT_EQ(lvl->background_id(), "");
    EXPECT_EQ(lvl->background_offset(), point());
}

// A refused name costs only itself. The id falls back to the name the level was loaded under, the
// neighbours become empty, and a list such as preloads loses just its bad entries, so "ok.cfg"
// survives. The portal stays in the list, with an empty destination.
TEST_F(LevelConstruction, NamesLeadingOutsideTheLevelFoldersAreRefused) {
    diagnostics::capture log;
    const level_ptr lvl = load("escape.cfg");
    const std::string report = log.take();
    EXPECT_EQ(lvl->id(), "escape.cfg");
    EXPECT_EQ(lvl->next_level(), "");
    EXPECT_EQ(lvl->previous_level(), "");
    EXPECT_EQ(lvl->preloads(), std::vector<std::string>{"ok.cfg"});
    ASSERT_EQ(lvl->portals().size(), 1u);
    EXPECT_EQ(lvl->portals()[0].level_dest, "");
    EXPECT_TRUE(lvl->sub_levels().empty());
    // Each key must be reported on its own; one message for the first refusal would not satisfy
    // the loop.
    for (const char* key : {"\"id\"", "\"next_level\"", "\"previous_level\"", "\"preloads\"",
                            "\"portal level\"", "\"sub_levels\""}) {
        EXPECT_NE(report.find(std::string("ERROR: IN LEVEL ") + "escape.cfg THE KEY " + key),
                  std::string::npos)
            << key << "\n"
            << report;
    }

    // Formulas that do not parse are reported and left out; the game goes on.
    EXPECT_FALSE(lvl->camera_rotation_formula());
    EXPECT_NE(report.find("THE KEY \"camera_rotation\" DOES NOT PARSE"), std::string::npos);
    EXPECT_NE(report.find("THE KEY \"water current_x_formula\" DOES NOT PARSE"), std::string::npos);
    ASSERT_TRUE(lvl->get_water());
    // Writing the water back shows which formulas it kept: the refused one must not come back as
    // an attribute, while its valid neighbour does.
    const ksn::node_ptr written = lvl->get_water()->write();
    EXPECT_FALSE(written->has_attr("current_x_formula"));
    EXPECT_EQ(written->attr("current_y_formula").str(), "3");

    struct case_ {
        std::string name;
        bool refused;
    };
    // What counts is a whole path component equal to "..", even with blanks around it. A name that
    // merely begins with two dots, such as "..cfg", is accepted, and so is one package folder
    // before the file.
    for (const case_& c : std::vector<case_>{{"../x.cfg", true},
                                             {"/etc/passwd", true},
                                             {"pkg/../x.cfg", true},
                                             {" .. /x.cfg", true},
                                             {"..cfg", false},
                                             {"pkg/a.cfg", false}}) {
        // An empty problem text means the name is accepted. Only refused names go on to the two
        // loaders, which must both throw for them.
        EXPECT_EQ(!level_name_problem(c.name).empty(), c.refused) << c.name;
        if (c.refused) {
            EXPECT_THROW(load_level_ksn(c.name), level_name_error) << c.name;
            EXPECT_THROW(package::get_level_filename(c.name), level_name_error) << c.name;
        }
    }
    // Package names are held to a narrower rule than level names: "a/b" is refused here, although
    // "pkg/a.cfg" is a good level name.
    EXPECT_THROW(package::create_package("../evil"), level_name_error);
    EXPECT_THROW(package::load_package("a/b"), level_name_error);
    EXPECT_FALSE(std::filesystem::exists("evil"));
}

TEST_F(LevelConstruction, HugeSolidRectanglesAreLeftOut) {
    // The first rectangle is about 4000000000 pixels wide, more than a 32-bit int can hold, so its
    // size must not be computed in one. The second sits exactly on the limit: 32768 pixels a side
    // is 1024 cells of 32 pixels, and 1024 * 1024 = 1048576. The limit itself is still accepted.
    write("data/level/huge.cfg",
          "[level]\n[solid_rect]\nrect=\"-2000000000,0,2000000000,2000000000\"\n[/solid_rect]\n"
          "[solid_rect]\nrect=\"0,0,32767,32767\"\n[/solid_rect]\n[/level]\n");
    diagnostics::capture log;
    const level_ptr lvl = load("huge.cfg");
    EXPECT_NE(log.take().find("ERROR: IN LEVEL huge.cfg THE KEY \"solid_rect\" HAS THE RECT "
                              "-2000000000,0,2000000000,2000000000, OVER 1048576 CELLS"),
              std::string::npos);
    ASSERT_EQ(lvl->solid_rects().size(), 1u);
    // The corners in the file are inclusive, so the last pixel is solid. The point (-5, 5) lies in
    // the refused rectangle alone, which shows that nothing of it was kept.
    EXPECT_TRUE(lvl->solid(32767, 32767));
    EXPECT_FALSE(lvl->solid(-5, 5));
}

// A variable's formula that would run for hours, fill memory or fail is reported and left out;
// the others read as ever.
TEST_F(LevelConstruction, HostileVariablesAreLeftOut) {
    // "slow" would add up about 16000000 * 16000000 / 2 numbers, and "huge" would hold 12000 lists
    // with some 72 million elements together. "typed" parses but asks for the size of a number,
    // "list" is a good formula, and "text" is not a formula at all.
    write("data/level/vars.cfg",
          "[level]\n[vars]\n"
          "slow=\"sum(map(range(16000000), 'v', sum(range(v))))\"\n"
          "huge=\"size(map(range(12000), 'v', range(v)))\"\n"
          "typed=\"size(5)\"\n"
          "list=\"[1, 2, 3]\"\n"
          "text=\"a b\"\n"
          "[/vars]\n[/level]\n");
    diagnostics::capture log;
    const level_ptr lvl = load("vars.cfg");
    const std::string report = log.take();
    // The expected text stops at "it would ", so the test does not fix which budget a formula runs
    // into first.
    for (const char* key : {"slow", "huge"}) {
        EXPECT_TRUE(lvl->query_value(key).is_null()) << key;
        EXPECT_NE(report.find(std::string("ERROR: IN LEVEL vars.cfg THE KEY \"vars\" HAS THE "
                                          "VARIABLE '") +
                              key + "', WHICH IS LEFT OUT: it would "),
                  std::string::npos)
            << key << "\n"
            << report;
    }
    // A formula that fails with a type error is treated unlike one over budget: it is reported,
    // but the variable keeps the formula's text as its value.
    EXPECT_EQ(lvl->query_value("typed").as_string(), "size(5)");
    EXPECT_NE(report.find("THE KEY \"vars\" HAS THE VARIABLE 'typed', WHOSE FORMULA FAILS "
                          "(type error: "),
              std::string::npos)
        << report;
    EXPECT_EQ(lvl->query_value("list").num_elements(), 3u);
    EXPECT_EQ(lvl->query_value("text").as_string(), "a b");
}

// The file's other formulas are read under budgets too: beyond it, or with a type error while
// folding, they are reported and left out.
TEST_F(LevelConstruction, HostileFormulasOfTheFileAreLeftOut) {
    // One failure for each place that reads a formula: the camera, the water's current and an
    // object of a water area. The 12000 ranges of the area's object come to about 72 million
    // elements against a limit of 1000000.
    write("data/level/formulas.cfg",
          "[level]\ncamera_rotation=\"sum(map(range(16000000), 'v', sum(range(v))))\"\n"
          "[water]\ncurrent_x_formula=\"size(5)\"\ncurrent_y_formula=\"3\"\n"
          "[area]\nrect=\"0,0,100,100\"\nobject=\"size(map(range(12000), 'v', range(v)))\"\n"
          "[/area]\n[/water]\n[/level]\n");
    diagnostics::capture log;
    const level_ptr lvl = load("formulas.cfg");
    const std::string report = log.take();
    EXPECT_FALSE(lvl->camera_rotation_formula());
    for (const char* line :
         {"THE KEY \"camera_rotation\" FAILS AS IT IS READ (it would make more than",
          "THE KEY \"water current_x_formula\" FAILS AS IT IS READ (type error:",
          "ERROR: THE WATER AREA OBJECT 'size(map(range(12000), 'v', range(v)))' FAILS (it would "
          "make more than 1000000 elements); IT READS NULL"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    // The level is written back because the water's formulas are checked through the attributes it
    // saves.
    const ksn::node_ptr written = lvl->write();
    ASSERT_TRUE(written->get_child("water"));
    EXPECT_FALSE(written->get_child("water")->has_attr("current_x_formula"));
    EXPECT_EQ(written->get_child("water")->attr("current_y_formula").str(), "3");
}

// Loading cycle_a builds cycle_b, whose own list names cycle_a again. Without the refusal the two
// would construct each other without end. Only the inner listing is refused, so a keeps b, and b
// has no sub-levels.
TEST_F(LevelConstruction, SubLevelsThatListTheirParentsAreRefused) {
    diagnostics::capture log;
    const level_ptr a = load("cycle_a.cfg");
    const std::string report = log.take();
    ASSERT_EQ(a->sub_levels().size(), 1u);
    const level_ptr b = a->sub_levels().at("cycle_b").lvl;
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->sub_levels().empty());
    EXPECT_NE(report.find("ERROR: IN LEVEL cycle_b.cfg THE KEY \"sub_levels\" LISTS 'cycle_a'"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("LISTS 'cycle_b'"), std::string::npos);
}

TEST_F(LevelConstruction, RefusedHudsAreReportedAndLeaveTheLevelWithoutOne) {
    write("data/gui/selfy.cfg", "[gui]\nincludes=\"selfy\"\n[/gui]\n");
    // Two names lead out of the HUD folder, one HUD includes itself, and the last is never written
    // by this test. All must end alike: the name is kept, but there is no HUD object.
    for (const char* name : {"../outside", "/etc/hud", "selfy", "nowhere"}) {
        SCOPED_TRACE(name);
        write("data/level/hud.cfg", std::string("[level]\ngui=\"") + name + "\"\n[/level]\n");
        // The same file name is rewritten in each round. Without this the load could be served the
        // parsed text of the round before.
        clear_level_ksn_cache();
        diagnostics::capture log;
        const level_ptr lvl = load("hud.cfg");
        const std::string report = log.take();
        EXPECT_EQ(lvl->gui_algorithm_name(), name);
        EXPECT_FALSE(lvl->gui());
        EXPECT_TRUE(lvl->query_value("gui").is_null());
        EXPECT_NE(
            report.find(std::string("ERROR: IN LEVEL hud.cfg THE KEY \"gui\" NAMES THE HUD '") +
                        name + "', WHICH IS REFUSED: "),
            std::string::npos)
            << report;
    }
}

// The level as the game has it now. Its title, the hero's hp of 100, the frog and the gem each
// differ from the saved game below, so the result shows which side every part came from.
const char current_level[] =
    "[level]\nid=\"current.cfg\"\ntitle=\"Now\"\n"
    "[character]\ntype=\"hero\"\nis_human=\"yes\"\nhp=\"100\"\n[/character]\n"
    "[character]\ntype=\"frog\"\n[/character]\n"
    "[serialized_objects]\n[character]\ntype=\"gem\"\n[/character]\n[/serialized_objects]\n"
    "[/level]\n";

TEST_F(LevelConstruction, SavedGameOfAnotherVersionUpgradesOnACopy) {
    // Written to both folders, so the text is the same whichever way the compiled setting stands.
    write("data/level/current.cfg", current_level);
    write("data/compiled/level/current.cfg", current_level);
    const std::string saved =
        "[level]\nid=\"current.cfg\"\nversion=\"0.9\"\ntitle=\"Old\"\n"
        "[character]\ntype=\"hero\"\nis_human=\"yes\"\nhp=\"7\"\n[/character]\n"
        "[character]\ntype=\"old_frog\"\n[/character]\n"
        "[serialized_objects]\n[character]\ntype=\"saved_coin\"\n[/character]\n"
        "[/serialized_objects]\n[/level]\n";
    write(preferences::save_file_path(), saved);

    // The setting is global to the process, so it is switched back right after the load and later
    // tests do not inherit it.
    preferences::set_load_compiled(true);
    diagnostics::capture log;
    const level_ptr lvl = load("save.cfg");
    preferences::set_load_compiled(false);
    EXPECT_NE(log.take().find("DIFFERENT VERSION LEVEL\n"), std::string::npos);

    EXPECT_EQ(lvl->title(), "Now");
    // The current level's frog, then the one saved player, then the merged objects.
    const std::vector<ksn::const_node_ptr>& chars = lvl->pending_character_nodes();
    // The saved old_frog is gone and the current frog stays. The current hero with 100 hp gives
    // way to the saved one with 7, and the last node holds two objects, the gem and the saved
    // coin.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0]->attr("type").str(), "frog");
    EXPECT_EQ(chars[1]->attr("hp").str(), "7");
    EXPECT_EQ(std::distance(chars[2]->begin_child("character"), chars[2]->end_child("character")),
              2);

    // The cached current level is untouched.
    const ksn::const_node_ptr cached = load_level_ksn("current.cfg");
    const ksn::const_node_ptr objects = cached->get_child("serialized_objects");
    EXPECT_EQ(std::distance(objects->begin_child("character"), objects->end_child("character")), 1);
}

TEST_F(LevelConstruction, SavedGameOfThisVersionOrWithoutCompiledDataLoadsAsWritten) {
    write("data/compiled/level/current.cfg", current_level);
    write(preferences::save_file_path(),
          "[level]\nid=\"current.cfg\"\nversion=\"1.1.1\"\ntitle=\"Mine\"\n"
          "[character]\nis_human=\"yes\"\n[/character]\n[/level]\n");
    preferences::set_load_compiled(true);
    // The title tells the two apart: "Mine" comes from the save, "Now" from the compiled level.
    const level_ptr same = load("save.cfg");
    preferences::set_load_compiled(false);
    EXPECT_EQ(same->title(), "Mine");
    EXPECT_EQ(load("save.cfg")->title(), "Mine");
}

TEST_F(LevelConstructionDeathTest, MalformedStructureIsFatal) {
    struct case_ {
        std::string text;
        std::string message;
    };
    // Each text becomes the body of a level. 40 leaves 8 and 33 leaves 1 when divided by 32; the
    // others disagree with the announced number of tiles or hold a character that no tile may
    // start with.
    const std::vector<case_> cases = {
        {"segment_width=40\n", "segment_width in bad.cfg is not divisible by 32"},
        {"segment_height=33\n", "segment_height in bad.cfg is not divisible by 32"},
        {"[compiled_tiles]\ntiles=\"ABC\"\n[/compiled_tiles]\n",
         "NOT ENOUGH COMPILED TILES REPORTED"},
        {"num_compiled_tiles=2\n[compiled_tiles]\ntiles=\"ABC\"\n[/compiled_tiles]\n",
         "INCORRECT NUMBER OF COMPILED TILES"},
        {"num_compiled_tiles=2\n[compiled_tiles]\ntiles=\"ABC,~DE\"\n[/compiled_tiles]\n",
         "ILLEGAL TILE FOUND"},
        // Refused before anything is reserved for it.
        {"num_compiled_tiles=2000000000\n[compiled_tiles]\ntiles=\"ABC\"\n[/compiled_tiles]\n",
         "INCORRECT NUMBER OF COMPILED TILES"},
    };
    for (const case_& c : cases) {
        write("data/level/bad.cfg", "[level]\n" + c.text + "[/level]\n");
        // The load runs in a child process, so this process never caches bad.cfg and the loop can
        // rewrite it without clearing anything.
        EXPECT_DEATH(load("bad.cfg"), regex_literal(c.message)) << c.text;
    }
    EXPECT_DEATH(load("missing.cfg"), "ERROR PARSING LEVEL KSN: ");
    // One package folder before the file is the most a level path may have; two cannot be resolved
    // and end the process.
    EXPECT_DEATH(load("a/b/c.cfg"), "UNRECOGNIZED LEVEL PATH FORMAT: a/b/c.cfg");
}

}  // namespace
