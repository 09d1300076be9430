/*
 * Exercises a level through its public calls: uploading textures queued on another thread, reading
 * and writing its values by formula, becoming the current level, rounding and classifying tiles,
 * and answering the GUI's editor question. The formula tests share a fixture of one level with
 * three characters; eval compiles and runs a text against it, and shown turns the result into text
 * that can be compared. Making a level current changes state that outlives the test, so the test
 * that expects no current level depends on running before those that set one.
 */
#include "level/level.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "formula/formula.hpp"
#include "foundation/preferences.hpp"
#include "graphics/gl_test_support.hpp"
#include "gui/gui_hooks.hpp"
#include "level/level_hooks.hpp"
#include "level_test_support.hpp"

namespace {

using graphics::texture;
typedef std::vector<std::uint32_t> words;

class Level : public gl_test {};

// A level built on a preload thread gets its textures when it finishes loading.
TEST_F(Level, FinishingTheLoadUploadsQueuedTextures) {
    const std::uint32_t gold = rgba_word(240, 190, 20);
    texture::get(make_gl_surface(2, 2, words(4, gold))).get_id();
    texture built;
    std::thread([&] {
        built = texture::get(make_gl_surface(2, 2, words(4, gold)));
        built.get_id();
    }).join();
    // Non-null pixel data means that get_id on the worker thread did not upload the texture. The
    // join above orders the worker's write to built before this read.
    EXPECT_NE(built.color_at(0, 0), nullptr);
    level_ptr lvl(new level);
    lvl->finish_loading();
    // Once uploaded, the texture no longer offers its pixels in memory, so null here shows that
    // finish_loading did the work.
    EXPECT_EQ(built.color_at(0, 0), nullptr);
    gl_test_support::clear_to(0, 0, 0);
    gl_test_support::draw_texture(built, 0, 0, 4, 4);
    // The 2x2 texture is stretched to 4x4, hence 16 gold words.
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 4, 4, words(16, gold)));
}

}  // namespace

namespace {

// Evaluates the formula text against the callable, compiled against the level's definition when
// by_slot is set (as the HUD compiles "level.KEY").
variant eval(const game_logic::formula_callable& c, const std::string& text, bool by_slot = false) {
    const game_logic::formula f(ksn::value(text), nullptr,
                                by_slot ? level_callable_definition() : nullptr);
    return f.execute(c);
}

// Comparing debug text keeps types apart: null shows as (null), a string keeps its quotes, and a
// list keeps its brackets and order.
std::string shown(const variant& v) {
    return v.to_debug_string();
}

class LevelModel : public testing::Test {
protected:
    // The order of the calls matters: chars is expected as goblin, hero, bat, while the active
    // list is bat, goblin, so a mix-up of the two lists shows. The bat has no label, and only the
    // hero carries player info, which puts it alone in players.
    void SetUp() override {
        // The rect takes a width and height, but the dimensions key gives edges: x -32 with width
        // 640 reads back as right edge 608.
        lvl_->set_boundaries(rect(-32, 0, 640, 480));
        hero_ = make_player(10, 20, "hero");
        goblin_ = test_entity::make(100, 20, "goblin");
        bat_ = test_entity::make(200, 20);
        lvl_->add_character(goblin_);
        lvl_->add_character(hero_);
        lvl_->add_character(bat_);
        lvl_->set_active_chars({bat_, goblin_});
    }

    level_ptr lvl_{new level("castle.cfg")};
    test_entity_ptr hero_, goblin_, bat_;
};

TEST_F(LevelModel, FormulaKeysByNameAndBySlot) {
    const std::string hero = shown(variant(hero_.get()));
    const std::string goblin = shown(variant(goblin_.get()));
    const std::string bat = shown(variant(bat_.get()));
    const struct {
        std::string key, expected;
        bool slot;
    } cases[] = {
        {"cycle", "0", true},
        {"player", hero, true},
        {"local_player", hero, true},
        {"in_dialog", "0", true},
        {"num_active", "2", true},
        {"active_chars", "[" + bat + ", " + goblin + "]", true},
        {"chars", "[" + goblin + ", " + hero + ", " + bat + "]", true},
        {"players", "[" + hero + "]", true},
        {"in_editor", "0", true},
        {"zoom", "1", true},
        {"focus", "[]", true},
        {"gui", "(null)", true},
        {"id", "'castle.cfg'", true},
        {"dimensions", "[-32, 0, 608, 480]", true},
        {"time_freeze", "0", false},
        {"chars_immune_from_freeze", "[]", false},
        {"segment_width", "0", false},
        {"num_segments", "0", false},
        {"goblin", goblin, false},
        {"nothing_here", "(null)", false},
    };
    // Every key is looked up by name; those marked as slots are also compiled against the
    // definition and must give the same value.
    for (const auto& c : cases) {
        EXPECT_EQ(shown(eval(*lvl_, c.key)), c.expected) << c.key;
        if (c.slot) {
            EXPECT_EQ(shown(eval(*lvl_, c.key, true)), c.expected) << c.key << " by slot";
        }
    }
    // The first 14 cases stand in slot order, from cycle at 0 to dimensions at 13, which is why
    // players is 7.
    EXPECT_EQ(level_slot_names().size(), 14u);
    EXPECT_EQ(level_callable_definition()->get_slot("players"), 7);
    EXPECT_EQ(level_callable_definition()->get_slot("dimensions"), 13);
}

TEST_F(LevelModel, SettingKeysWithFormulaValues) {
    lvl_->set_value("dimensions", eval(*lvl_, "[0, 0, 320 * 2, 480]"));
    EXPECT_EQ(lvl_->boundaries(), rect(0, 0, 640, 480));
    EXPECT_EQ(shown(eval(*lvl_, "dimensions")), "[0, 0, 640, 480]");

    const struct {
        std::string value;
        int zoom;
    } zooms[] = {{"2.5", 2}, {"null", 0}, {"3", 3}, {"-1.9", -1}};
    // Decimals are cut toward zero, not rounded down: 2.5 gives 2 and -1.9 gives -1. Null counts
    // as 0.
    for (const auto& z : zooms) {
        lvl_->set_value("zoom", eval(*lvl_, z.value));
        EXPECT_EQ(lvl_->zoom_level(), z.zoom) << z.value;
    }

    lvl_->set_value("lock_screen", eval(*lvl_, "[100, 200]"));
    ASSERT_NE(lvl_->lock_screen(), nullptr);
    EXPECT_EQ(*lvl_->lock_screen(), point(100, 200));
    // A plain 0 in place of a list removes the lock, and the getter then returns null.
    lvl_->set_value("lock_screen", eval(*lvl_, "0"));
    EXPECT_EQ(lvl_->lock_screen(), nullptr);

    // Only objects that are characters are kept; one object counts as a list of one.
    lvl_->set_value("focus", eval(*lvl_, "[goblin, 7, player, 'x', null]"));
    EXPECT_EQ(lvl_->focus_override(), (std::vector<level_entity_ptr>{goblin_, hero_}));
    lvl_->set_value("focus", eval(*lvl_, "goblin"));
    EXPECT_EQ(lvl_->focus_override(), (std::vector<level_entity_ptr>{goblin_}));
    lvl_->set_value("focus", variant());
    EXPECT_TRUE(lvl_->focus_override().empty());

    lvl_->set_value("in_dialog", eval(*lvl_, "1 = 1"));
    lvl_->set_value("time_freeze", eval(*lvl_, "1500"));
    lvl_->set_value("chars_immune_from_freeze", eval(*lvl_, "chars"));
    EXPECT_EQ(shown(eval(*lvl_, "[in_dialog, time_freeze, size(chars_immune_from_freeze)]")),
              "[1, 1500, 3]");
}

TEST_F(LevelModel, VariablesAndTheKeysThatHideThem) {
    lvl_->set_value("score", eval(*lvl_, "40 + 2"));
    EXPECT_EQ(shown(eval(*lvl_, "score * 2")), "84");
    // A label answers before a variable of the same name, a level key before both.
    lvl_->set_value("goblin", variant(5));
    EXPECT_EQ(eval(*lvl_, "goblin").as_callable(), goblin_.get());
    // Writing to this key raises no error, yet reading it still gives the level's own cycle, 0.
    lvl_->set_value("cycle", variant(99));
    EXPECT_EQ(shown(eval(*lvl_, "cycle")), "0");
    EXPECT_EQ(eval(*lvl_, "self").as_callable(), lvl_.get());
}

TEST(LevelCurrent, TheCurrentLevelTakesTheStartUpScreenSize) {
    level_ptr first(new level("first"));
    first->set_as_current_level();
    EXPECT_EQ(&level::current(), first.get());
    // An ordinary level takes the screen size on becoming current; the editor level below keeps a
    // resolution of 0, so set_editor has to come first.
    EXPECT_EQ(
        std::make_pair(first->x_resolution(), first->y_resolution()),
        std::make_pair(preferences::actual_screen_width(), preferences::actual_screen_height()));

    level_ptr edited(new level("edited"));
    edited->set_editor();
    const level_entity_ptr c = test_entity::make(0, 0);
    edited->add_character(c);
    edited->set_as_current_level();
    EXPECT_EQ(&level::current(), edited.get());
    EXPECT_EQ(edited->x_resolution(), 0);
    EXPECT_TRUE(object_in_current_level(c.get()));
    // The temporary lives until the end of the full expression, so the pointer is valid during the
    // call; it was simply never added to the level.
    EXPECT_FALSE(object_in_current_level(test_entity::make(0, 0).get()));
    // The handle holds the level on.
    level* const held = edited.get();
    edited.reset();
    EXPECT_EQ(&level::current(), held);
}

// GoogleTest runs suites named with a DeathTest ending before the others. The alias gives these
// tests such a name while reusing the fixture.
typedef LevelModel LevelModelDeathTest;

// The suite name matters: it puts this test ahead of the ones here that make a level current,
// after which the query would succeed.
TEST(LevelCurrentDeathTest, NoCurrentLevel) {
    EXPECT_DEATH(level::current(), "Tried to query current level when there is none");
}

TEST_F(LevelModelDeathTest, BadSlotsAndDimensions) {
    // Slots run from 0 to 13, so 14 is the first one past the end.
    EXPECT_DEATH(lvl_->get_value_by_slot(14), "BAD SLOT IN GET_VALUE FROM LEVEL 14");
    EXPECT_DEATH(lvl_->get_value_by_slot(-1), "BAD SLOT IN GET_VALUE FROM LEVEL -1");
    EXPECT_DEATH(lvl_->set_value("dimensions", eval(*lvl_, "[1, 2, 3]")),
                 "ASSERT EQ FAILED: .*value.num_elements\\(\\)");
}

// Rounds down to a multiple of 32, also below zero: -1 gives -32 rather than 0, and -33 gives -64.
TEST(LevelHelpers, RoundToTile) {
    const std::pair<int, int> cases[] = {{0, 0},     {31, 0},    {32, 32}, {-1, -32},
                                         {-32, -32}, {-33, -64}, {100, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(round_to_tile(c.first), c.second) << c.first;
}

TEST(LevelHelpers, TilesOutsideARectAndOnALayer) {
    level_tile t;
    t.base_zorder = 5;
    t.zorder = 7;
    // The layer is matched against base_zorder, so 5 matches and the tile's zorder of 7 does not.
    EXPECT_TRUE(tile_zorder_equals(t, 5));
    EXPECT_FALSE(tile_zorder_equals(t, 7));
    // Covers pixels 0 to 63 on both axes, so 64 is already outside. Only the tile's position
    // counts: one at (63, 63) is inside even though its area would reach beyond.
    const rect r(0, 0, 64, 64);
    const struct {
        int x, y;
        bool outside;
    } cases[] = {{0, 0, false}, {63, 63, false}, {64, 0, true}, {0, 64, true}, {-1, 10, true}};
    for (const auto& c : cases) {
        t.x = c.x;
        t.y = c.y;
        EXPECT_EQ(tile_outside_rect(r, t), c.outside) << c.x << "," << c.y;
    }
}

}  // namespace

namespace {

TEST(LevelHooks, TheGuiAsksWhetherTheCurrentLevelIsInTheEditor) {
    install_level_hooks();
    // An assertion rather than an expectation, since the calls below would go through a null hook.
    ASSERT_NE(get_gui_hooks().level_in_editor, nullptr);
    level_ptr lvl(new level("edited"));
    lvl->set_editor();
    lvl->set_as_current_level();
    EXPECT_TRUE(get_gui_hooks().level_in_editor());
    // The hook asks the current level at each call, so the change shows without installing it
    // again.
    lvl->set_editor(false);
    EXPECT_FALSE(get_gui_hooks().level_in_editor());
}

}  // namespace
