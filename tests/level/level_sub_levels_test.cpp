// Sub-levels placed into a level, segments cut at the end of loading, moving the whole level, and
// the second loading phase: characters, serialized objects, controls and read-ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "graphics/level_compilation_mode.hpp"
#include "graphics/texture.hpp"
#include "level/draw_scene.hpp"
#include "level/level_files_test_support.hpp"
#include "level/level_hooks.hpp"
#include "level_drawing_support.hpp"
#include "level_test_support.hpp"

namespace {

typedef std::vector<level_entity_ptr> chars;

// A character that can be cloned and remembers the numbered events, their shift arguments and
// the objects attached to it.
class copyable : public test_entity {
public:
    copyable(int x, int y, const std::string& label = "") : test_entity(x, y) { set_label(label); }

    level_entity_ptr clone_character() const override {
        if (!clonable) return level_entity_ptr();
        boost::intrusive_ptr<copyable> c(new copyable(0, 0, label()));
        c->set_centi_x(centi_x());
        c->set_centi_y(centi_y());
        c->min_difficulty = min_difficulty;
        c->original = this;
        return c;
    }
    using test_entity::handle_event;
    void handle_event(int id, const game_logic::formula_callable* arg) override {
        numbered_events.push_back(id);
        if (arg) {
            shifts.push_back(
                point(arg->query_value("xshift").as_int(), arg->query_value("yshift").as_int()));
        }
    }
    void set_attached_objects(const std::vector<level_entity_ptr>& objects) override {
        attached = objects;
    }

    bool clonable = true;
    const copyable* original = nullptr;
    std::vector<int> numbered_events;
    std::vector<point> shifts;
    chars attached;
};
typedef boost::intrusive_ptr<copyable> copyable_ptr;

copyable* as_copy(const level_entity_ptr& c) {
    return dynamic_cast<copyable*>(c.get());
}

// Set by the character builder: whether strings were kept verbatim while it ran.
bool built_verbatim = false;

// Characters of "character" nodes: "x", "y", "label" and "is_human".
level_entity_ptr build_character(ksn::const_node_ptr node) {
    built_verbatim = game_logic::verbatim_strings();
    const copyable_ptr c(new copyable(std::atoi(node->attr("x").str().c_str()),
                                      std::atoi(node->attr("y").str().c_str()),
                                      node->attr("label").str()));
    if (node->attr("is_human").str() == "yes") c->player.reset(new test_player_info);
    return c;
}

struct control_start {
    int cycle, players, slot;
};
control_start started{-1, -1, -1};
void record_control_start(int cycle, int players, int slot) {
    started = {cycle, players, slot};
}
int second_slot() {
    return 1;
}

// Level files built through the test characters; the hooks and the camera are put back after
// each case.
class LevelSubLevels : public level_files_fixture {
protected:
    void SetUp() override {
        level_files_fixture::SetUp();
        saved_hooks_ = get_level_hooks();
        saved_camera_ = last_draw_position();
        level_hooks hooks = saved_hooks_;
        hooks.build_character = &build_character;
        hooks.controls_new_level = &record_control_start;
        hooks.multiplayer_slot = nullptr;
        set_level_hooks(hooks);
        started = {-1, -1, -1};
    }
    void TearDown() override {
        set_level_hooks(saved_hooks_);
        last_draw_position() = saved_camera_;
        level_compilation_mode = false;
        level_files_fixture::TearDown();
    }

    static level_ptr finished(const std::string& name, bool editor = false) {
        const level_ptr lvl = load(name);
        lvl->set_editor(editor);
        lvl->finish_loading();
        return lvl;
    }

private:
    level_hooks saved_hooks_;
    screen_position saved_camera_;
};
typedef LevelSubLevels LevelSubLevelsDeathTest;

std::vector<int> tile_xs(level& lvl) {
    std::vector<int> xs;
    for (const level_tile& t : lvl.tiles())
        xs.push_back(t.x);
    return xs;
}

TEST_F(LevelSubLevels, SegmentsTakeTheTilesSolidityAndCharactersOfTheirRectangles) {
    const level_ptr lvl = finished("segmented.cfg");
    ASSERT_EQ(lvl->sub_levels().size(), 2u);
    level::sub_level_data& first = lvl->sub_levels().at("0");
    level::sub_level_data& second = lvl->sub_levels().at("1");
    EXPECT_EQ(first.lvl->boundaries(), rect(0, 0, 512, 600));
    // The last column reaches past the boundaries.
    EXPECT_EQ(second.lvl->boundaries(), rect(512, 0, 512, 600));
    EXPECT_EQ(std::make_pair(first.xbase, second.xbase), std::make_pair(0, 512));
    EXPECT_FALSE(first.active || second.active);
    EXPECT_EQ(lvl->get_value("num_segments").as_int(), 2);

    // The tile at 480 belongs to the first segment, the one at 512 to the second; the level
    // keeps no tiles and no solidity of its own.
    EXPECT_EQ(tile_xs(*first.lvl), std::vector<int>{480});
    EXPECT_EQ(tile_xs(*second.lvl), std::vector<int>{512});
    EXPECT_TRUE(lvl->tiles().empty());
    EXPECT_FALSE(lvl->solid(490, 520) || lvl->solid(520, 520) || lvl->solid(500, 330));

    // Each segment is solid where its tile is and where the file's solid rectangle crosses it,
    // and nowhere else.
    int friction = 0;
    EXPECT_TRUE(first.lvl->solid(490, 520));
    EXPECT_FALSE(first.lvl->solid(520, 520));
    EXPECT_TRUE(first.lvl->solid(450, 330, &friction));
    EXPECT_EQ(friction, 40);
    EXPECT_FALSE(first.lvl->solid(530, 330));
    EXPECT_TRUE(second.lvl->solid(520, 520));
    EXPECT_TRUE(second.lvl->solid(575, 351));
    EXPECT_FALSE(second.lvl->solid(576, 330) || second.lvl->solid(500, 330));

    // Midpoint x 511 goes into the first segment, 512 into the second; the player stays.
    ASSERT_EQ(first.lvl->get_chars().size(), 1u);
    ASSERT_EQ(second.lvl->get_chars().size(), 1u);
    EXPECT_EQ(first.lvl->get_chars()[0]->label(), "left");
    EXPECT_EQ(second.lvl->get_chars()[0]->label(), "right");
    ASSERT_EQ(lvl->get_chars().size(), 1u);
    EXPECT_EQ(lvl->get_chars()[0], lvl->player());
    EXPECT_FALSE(lvl->get_entity_by_label("left"));

    // A segment added where it was cut brings its solidity; removed, it takes it away again.
    lvl->add_sub_level("1", 512, 0, false);
    EXPECT_EQ(std::make_pair(second.xoffset, second.yoffset), std::make_pair(0, 0));
    EXPECT_TRUE(lvl->solid(520, 520));
    EXPECT_TRUE(lvl->solid(560, 330));
    EXPECT_FALSE(lvl->solid(490, 520));
    lvl->remove_sub_level("1");
    EXPECT_FALSE(lvl->solid(520, 520) || lvl->solid(560, 330));

    // Added at the origin it is displaced by its base.
    diagnostics::capture log;
    lvl->add_sub_level("1", 0, 0, false);
    EXPECT_EQ(log.take(), "ADDING SUB LEVEL: 1(rect(512, 0, 1024, 600)) 512, 0 -> -512, 0\n");
    EXPECT_TRUE(lvl->solid(8, 520));
    EXPECT_FALSE(lvl->solid(520, 520));
}

TEST_F(LevelSubLevels, NoSegmentsInTheEditorOrWhileCompiling) {
    for (const bool editor : {true, false}) {
        level_compilation_mode = !editor;
        const level_ptr lvl = finished("segmented.cfg", editor);
        EXPECT_TRUE(lvl->sub_levels().empty()) << editor;
        EXPECT_EQ(tile_xs(*lvl), (std::vector<int>{480, 512})) << editor;
        EXPECT_TRUE(lvl->solid(450, 330)) << editor;
        EXPECT_EQ(lvl->get_chars().size(), 3u) << editor;
        // Translation marks stay while the objects are made, and only then.
        EXPECT_TRUE(built_verbatim) << editor;
        EXPECT_FALSE(game_logic::verbatim_strings()) << editor;
    }
    level_compilation_mode = false;
    built_verbatim = true;
    finished("segmented.cfg");
    EXPECT_FALSE(built_verbatim);
}

TEST_F(LevelSubLevels, SegmentsAreNumberedRowByRow) {
    write("data/level/grid.cfg",
          "[level]\ndimensions=\"-16,0,63,63\"\nsegment_width=32\nsegment_height=32\n[/level]\n");
    const level_ptr lvl = finished("grid.cfg");
    std::vector<std::pair<std::string, rect>> segments;
    for (const auto& entry : lvl->sub_levels())
        segments.emplace_back(entry.first, entry.second.lvl->boundaries());
    EXPECT_EQ(segments, (std::vector<std::pair<std::string, rect>>{{"0", rect(-16, 0, 32, 32)},
                                                                   {"1", rect(16, 0, 32, 32)},
                                                                   {"2", rect(48, 0, 32, 32)},
                                                                   {"3", rect(-16, 32, 32, 32)},
                                                                   {"4", rect(16, 32, 32, 32)},
                                                                   {"5", rect(48, 32, 32, 32)}}));
    EXPECT_EQ(lvl->sub_levels().at("4").xbase, 16);
    EXPECT_EQ(lvl->sub_levels().at("4").ybase, 32);
}

TEST_F(LevelSubLevels, TooManySegmentsLeaveTheLevelWhole) {
    write("data/level/thin.cfg",
          "[level]\ndimensions=\"0,0,99999,31\"\nsegment_width=32\n"
          "[tile]\nx=64\ny=0\ntile=\"grass_fill\"\n[/tile]\n[/level]\n");
    diagnostics::capture log;
    const level_ptr lvl = finished("thin.cfg");
    EXPECT_NE(log.take().find("ERROR: IN LEVEL thin.cfg THE KEYS \"segment_width\" AND "
                              "\"segment_height\" CUT IT INTO 3125 SEGMENTS, OVER 1024; IT IS "
                              "NOT CUT\n"),
              std::string::npos);
    EXPECT_TRUE(lvl->sub_levels().empty());
    EXPECT_TRUE(lvl->solid(70, 10));
}

TEST_F(LevelSubLevels, SerializedObjectsAttachedObjectsAndVariables) {
    diagnostics::capture log;
    const level_ptr lvl = finished("serialized.cfg");
    const std::string report = log.take();

    // The serialized object is built but stays out of the level.
    ASSERT_EQ(lvl->get_chars().size(), 2u);
    copyable* carrier = as_copy(lvl->get_entity_by_label("carrier"));
    ASSERT_TRUE(carrier);
    EXPECT_FALSE(lvl->get_entity_by_label("lantern"));
    // Only the serialized object is attached: the later character and the unknown id are not
    // registered yet.
    ASSERT_EQ(carrier->attached.size(), 1u);
    EXPECT_EQ(carrier->attached[0]->label(), "lantern");
    EXPECT_NE(report.find("DESERIALIZED: 1a\n"), std::string::npos);
    EXPECT_NE(report.find("LOADING ATTACHED: 0x1a, ,0x3,0x99\nATTACHED: 0x1a\nGOT ATTACHED\n"
                          "ATTACHED: 0x3\nATTACHED: 0x99\n"),
              std::string::npos);
    EXPECT_EQ(report.find("GOT ATTACHED"), report.rfind("GOT ATTACHED"));
    EXPECT_TRUE(lvl->pending_character_nodes().empty());

    // No player: the controls start for one, in the local slot.
    EXPECT_EQ(started.cycle, 0);
    EXPECT_EQ(started.players, 1);
    EXPECT_EQ(started.slot, 0);

    // Both neighbours were read ahead: loading them now parses nothing.
    wait_for_level_ksn_loaders();
    const int parsed = level_ksn_parse_count();
    load_level_ksn("plain.cfg");
    load_level_ksn("module.cfg");
    EXPECT_EQ(level_ksn_parse_count(), parsed);
}

TEST_F(LevelSubLevels, AVariableNamingASerializedObjectReadsItOnceLoaded) {
    write("data/level/carried.cfg",
          "[level]\n[vars]\ncarried=\"deserialize('0x1a')\"\n[/vars]\n[serialized_objects]\n"
          "[character]\nlabel=\"lantern\"\n_addr=\"0x1a\"\n[/character]\n"
          "[/serialized_objects]\n[/level]\n");
    const level_ptr lvl = finished("carried.cfg");
    const test_entity* lantern =
        dynamic_cast<const test_entity*>(lvl->get_value("carried").as_callable());
    ASSERT_TRUE(lantern);
    EXPECT_EQ(lantern->label(), "lantern");
}

TEST_F(LevelSubLevels, ControlsStartForThePlayersInTheLocalSlot) {
    level_hooks hooks = get_level_hooks();
    hooks.multiplayer_slot = &second_slot;
    set_level_hooks(hooks);
    write("data/level/two.cfg",
          "[level]\ncycle=7\n[character]\nis_human=yes\n[/character]\n"
          "[character]\nis_human=yes\n[/character]\n[/level]\n");
    const level_ptr lvl = finished("two.cfg");
    EXPECT_EQ(started.cycle, 7);
    EXPECT_EQ(started.players, 2);
    EXPECT_EQ(started.slot, 1);
    EXPECT_EQ(lvl->player(), lvl->players()[1]);
}

// A level holding one sub-level built in code, with characters of its own.
class SubLevelObjects : public testing::Test {
protected:
    void SetUp() override {
        saved_camera_ = last_draw_position();
        sub_->set_boundaries(rect(0, 0, 320, 320));
        sub_->add_solid_rect(0, 256, 320, 288, 0, 0, 0);
        sub_->add_character(bat_);
        sub_->add_character(make_player(10, 10));
        uncopyable_->clonable = false;
        sub_->add_character(uncopyable_);
        // Appears only from difficulty 1 on.
        hard_->min_difficulty = 1;
        sub_->add_character(hard_);
        level::sub_level_data entry;
        entry.lvl = sub_;
        lvl_->sub_levels()["room"] = entry;
        // The host's own solidity, which stays under the sub-level.
        lvl_->add_solid_rect(0, 0, 32, 32, 0, 0, 0);
        lvl_->finish_loading();
    }
    void TearDown() override { last_draw_position() = saved_camera_; }

    // Finishing a load uploads queued textures, which needs their manager.
    graphics::texture::manager textures_;

    // The copies the sub-level added, in order.
    chars copies() { return lvl_->sub_levels().at("room").objects; }

    level_ptr lvl_{new level("host")};
    level_ptr sub_{new level("room")};
    copyable_ptr bat_{new copyable(40, 50, "bat")};
    copyable_ptr uncopyable_{new copyable(0, 0)};
    copyable_ptr hard_{new copyable(0, 0)};

private:
    screen_position saved_camera_;
};
typedef SubLevelObjects SubLevelObjectsDeathTest;

TEST_F(SubLevelObjects, AddingWithObjectsCopiesTheCharactersThatAppear) {
    lvl_->add_sub_level("room", 100, 200, true);
    // The human, the character that cannot be copied and the one not meant for difficulty 0
    // stay behind.
    ASSERT_EQ(copies().size(), 1u);
    copyable* copy = as_copy(copies()[0]);
    EXPECT_EQ(copy->original, bat_.get());
    EXPECT_EQ(point(copy->x(), copy->y()), point(140, 250));
    EXPECT_EQ(copy->numbered_events, std::vector<int>{0});
    EXPECT_EQ(lvl_->get_chars(), copies());
    EXPECT_EQ(lvl_->get_entity_by_label("bat"), copies()[0]);
    EXPECT_TRUE(lvl_->solid(150, 456));
    EXPECT_FALSE(lvl_->solid(150, 256));
    // The sub-level's own characters do not move.
    EXPECT_EQ(point(bat_->x(), bat_->y()), point(40, 50));

    // Moved without objects, only the offset changes.
    lvl_->add_sub_level("room", 0, 0, false);
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_EQ(lvl_->get_chars(), copies());
    EXPECT_TRUE(lvl_->solid(150, 256));
    EXPECT_FALSE(lvl_->solid(150, 456));
}

TEST_F(SubLevelObjects, CopiesBeingProcessedStayWhenTheSubLevelGoes) {
    bat_->set_label("");
    sub_->add_character(copyable_ptr(new copyable(60, 0)));
    lvl_->add_sub_level("room", 0, 0, true);
    const chars before = copies();
    ASSERT_EQ(before.size(), 2u);
    lvl_->set_active_chars({before[0]});

    // Adding again with objects: the processed copy stays, no longer listed; the other leaves;
    // fresh copies join.
    lvl_->add_sub_level("room", 0, 0, true);
    const chars after = copies();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(std::find(after.begin(), after.end(), before[0]) == after.end());
    EXPECT_EQ(lvl_->get_chars(), (chars{before[0], after[0], after[1]}));

    lvl_->set_active_chars({after[1]});
    lvl_->remove_sub_level("room");
    EXPECT_EQ(lvl_->get_chars(), (chars{before[0], after[1]}));
    EXPECT_TRUE(copies().empty());
    EXPECT_FALSE(lvl_->sub_levels().at("room").active);
    EXPECT_FALSE(lvl_->solid(10, 260));
    // Removing an inactive sub-level changes nothing.
    lvl_->remove_sub_level("room");
    EXPECT_EQ(lvl_->get_chars().size(), 2u);
}

TEST_F(SubLevelObjects, ShiftingTheLevelMovesAllButItsOwnSolidity) {
    lvl_->set_boundaries(rect(0, 0, 800, 600));
    lvl_->add_sub_level("room", 64, 0, true);
    level::sub_level_data idle;
    idle.lvl = level_ptr(new level("idle"));
    lvl_->sub_levels()["idle"] = idle;
    const copyable_ptr walker(new copyable(5, 6));
    lvl_->add_character(walker);
    screen_position& camera = last_draw_position();
    camera.x = 1000;
    camera.y = 2000;
    camera.focus_x = 30;
    camera.focus_y = 40;

    lvl_->shift_level_position(32, 0);
    EXPECT_EQ(point(walker->x(), walker->y()), point(37, 6));
    EXPECT_EQ(walker->numbered_events, std::vector<int>{31});
    EXPECT_EQ(walker->shifts, std::vector<point>{point(32, 0)});
    copyable* copy = as_copy(copies()[0]);
    EXPECT_EQ(point(copy->x(), copy->y()), point(40 + 64 + 32, 50));
    EXPECT_EQ(lvl_->boundaries(), rect(32, 0, 800, 600));
    EXPECT_EQ(lvl_->sub_levels().at("room").xoffset, 96);
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_FALSE(lvl_->sub_levels().at("idle").active);
    EXPECT_EQ(lvl_->sub_levels().at("idle").xoffset, 0);
    EXPECT_EQ(std::make_pair(camera.x, camera.y), std::make_pair(4200, 2000));
    EXPECT_EQ(std::make_pair(camera.focus_x, camera.focus_y), std::make_pair(62, 40));
    // The sub-level's solidity moves; the level's own stays.
    EXPECT_TRUE(lvl_->solid(100, 260));
    EXPECT_FALSE(lvl_->solid(70, 260));
    EXPECT_TRUE(lvl_->solid(0, 0));
    EXPECT_FALSE(lvl_->solid(40, 0));
}

TEST_F(SubLevelObjectsDeathTest, AnUnknownSubLevelIsFatal) {
    EXPECT_DEATH(lvl_->add_sub_level("nowhere", 0, 0, false), "SUB LEVEL NOT FOUND: nowhere");
    EXPECT_DEATH(lvl_->remove_sub_level("nowhere"), "SUB LEVEL NOT FOUND: nowhere");
}

using namespace level_drawing_support;

// A sub-level's flat-coloured tiles are drawn once translated by its offset, wherever it was
// placed before.
class SubLevelDrawing : public scene_fixture {};

TEST_F(SubLevelDrawing, FlatTilesMoveWithTheirSubLevel) {
    const level_ptr host(new level("host")), module(new level("module"));
    host->set_boundaries(rect(0, 0, 256, 192));
    module->set_boundaries(rect(0, 0, 256, 192));
    const const_level_object_ptr red = tile_definition({{"solid_color", "200,40,40"}});
    level_tile t;
    t.object = red;
    module->add_tile(t);
    level::sub_level_data entry;
    entry.lvl = module;
    host->sub_levels()["module"] = entry;
    host->finish_loading();

    host->add_sub_level("module", 64, 32, false);
    host->add_sub_level("module", 96, 32, false);
    gl_test_support::clear_to(0, 0, 0);
    host->draw_layer(0, 0, 0, 256, 192);
    gl_test_support::save_frame("sub_level_flat");
    EXPECT_TRUE(pixel_is(96 + 16, 32 + 16, rgb{200, 40, 40}));
    for (const point& p : {point(16, 16), point(64 + 16, 48), point(160 + 16, 48)})
        EXPECT_TRUE(pixel_is(p.x, p.y, rgb{0, 0, 0})) << p.x << "," << p.y;
}

}  // namespace
