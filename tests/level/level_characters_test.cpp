/*
 * Checks how a level keeps track of its characters: the list it owns, the label index, groups, the
 * active list, the cached solid characters and the players. Each case gets a fresh level and
 * drives it through test entities whose fields are set directly, then compares the resulting lists
 * by identity and order. Some of that state is refreshed only when the active list is set or a
 * cycle runs, so the order of calls inside a case matters. Behaviour supplied from outside the
 * level, such as building characters or placing them, comes through hooks shared by the whole
 * process, which the fixture saves and restores.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level/water.hpp"
#include "level_test_support.hpp"

namespace {

typedef std::vector<level_entity_ptr> chars;

// Characters read from "character" nodes: "is_human", "label" and "group" keys.
level_entity_ptr build_test_character(ksn::const_node_ptr node) {
    // Anything but "yes", a missing key included, builds an ordinary entity, so a node needs the
    // key only for a player.
    const test_entity_ptr e =
        node->attr("is_human").str() == "yes" ? make_player(0, 0) : test_entity::make(0, 0);
    e->set_label(node->attr("label").str());
    // Group 0 is a real group, so a missing key has to be told apart from it; std::stoi would also
    // throw on empty text.
    if (node->has_attr("group")) e->set_group(std::stoi(node->attr("group").str()));
    return e;
}

// The hooks a case installs are put back after it.
class LevelCharacters : public testing::Test {
protected:
    // Saved before the body of the case runs and put back in TearDown, which GoogleTest calls even
    // when an ASSERT ends the case early.
    void SetUp() override { saved_ = get_level_hooks(); }
    void TearDown() override { set_level_hooks(saved_); }

    // The name matters: a player's record of destroyed objects is kept per level name, and one
    // case below records an object under "caves.cfg".
    level_ptr lvl_{new level("caves.cfg")};

private:
    level_hooks saved_;
};
// GoogleTest runs suites whose names end in DeathTest before the others, so the forking cases get
// a suite name of their own on the same fixture.
typedef LevelCharacters LevelCharactersDeathTest;

TEST_F(LevelCharacters, LabelsFindTheLastCharacterAdded) {
    const test_entity_ptr first = test_entity::make(0, 0, "door");
    const test_entity_ptr second = test_entity::make(10, 0, "door");
    const test_entity_ptr key = test_entity::make(20, 0, "key");
    lvl_->add_character(first);
    lvl_->add_character(second);
    lvl_->add_character(key);
    lvl_->add_character(test_entity::make(30, 0));
    EXPECT_EQ(lvl_->get_chars().size(), 4u);
    EXPECT_EQ(lvl_->get_entity_by_label("door"), second);
    EXPECT_EQ(lvl_->get_entity_by_label(""), nullptr);
    std::vector<std::string> labels;
    lvl_->get_labels(labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"door", "key"}));

    // Removing the holder of a label clears the entry. It does not fall back to the earlier
    // "door", although that character is still in the level.
    lvl_->remove_character(second);
    EXPECT_EQ(lvl_->get_entity_by_label("door"), nullptr);
    // The unlabelled character was never kept in a variable, so the level's own third entry stands
    // for it; what is really checked is the length and the first two places.
    EXPECT_EQ(lvl_->get_chars(), (chars{first, key, lvl_->get_chars()[2]}));
}

TEST_F(LevelCharacters, CharactersAddTheirZorderToTheLayers) {
    const test_entity_ptr a = test_entity::make(0, 0);
    a->z = 7;
    const test_entity_ptr p = make_player(0, 0);
    p->z = -3;
    lvl_->add_character(a);
    lvl_->add_character(p);
    EXPECT_EQ(lvl_->layers(), (std::set<int>{-3, 7}));
}

// The order goes by z, then zsub, then y, then x. At equal z and zsub, the one at (0, 20) follows
// the one at (60, 10) because y decides before x, and a zsub of 9 does not lift the character at z
// -5.
TEST_F(LevelCharacters, ZorderOrder) {
    const auto make = [](int z, int zsub, int x, int y) {
        const test_entity_ptr e = test_entity::make(x, y);
        e->z = z;
        e->zsub = zsub;
        return e;
    };
    const test_entity_ptr back = make(-5, 9, 500, 500), low = make(0, 0, 50, 10),
                          high = make(0, 0, 0, 20), right = make(0, 0, 60, 10),
                          sub = make(0, 1, -100, -100), front = make(3, -9, 0, 0);
    chars v = {front, sub, right, high, low, back};
    std::sort(v.begin(), v.end(), zorder_compare);
    EXPECT_EQ(v, (chars{back, low, right, high, sub, front}));
}

TEST_F(LevelCharacters, RemovalWhileIteratingTheActiveList) {
    // The cycle walks the active list and erases each destroyed character after its turn.
    const int group = lvl_->add_group();
    chars all;
    for (int i = 0; i < 6; ++i) {
        const test_entity_ptr e = test_entity::make(i * 10, 0, "c" + std::to_string(i));
        if (i % 2 == 0) e->give_solid();
        lvl_->add_character(e);
        all.push_back(e);
    }
    lvl_->set_character_group(all[1], group);
    lvl_->set_character_group(all[2], group);
    lvl_->set_active_chars(all);
    // Asking here builds the solid cache from characters 0, 2 and 4 before the erasures, so the
    // later check shows that erasing also updates a cache that already exists.
    EXPECT_EQ(lvl_->get_solid_chars().size(), 3u);
    EXPECT_EQ(lvl_->group_size(group), 2);

    // The loop holds iterators into the active list, so erase_char must not change that list;
    // doing so would invalidate them. The x values pick characters 1, 2 and 5: one grouped, one
    // grouped and solid, one neither.
    for (const level_entity_ptr& c : lvl_->get_active_chars()) {
        if (c->x() == 10 || c->x() == 20 || c->x() == 50) lvl_->erase_char(c);
    }
    EXPECT_EQ(lvl_->get_chars(), (chars{all[0], all[3], all[4]}));
    EXPECT_EQ(lvl_->get_entity_by_label("c2"), nullptr);
    EXPECT_EQ(lvl_->get_entity_by_label("c4"), all[4]);
    // The active list keeps them until it is rebuilt; the groups and the solid cache do not.
    EXPECT_EQ(lvl_->get_active_chars().size(), 6u);
    // The reported size stays at 2 after both members are erased and drops to 0 only when
    // set_active_chars runs again, so a size read in between is that of the last rebuild.
    EXPECT_EQ(lvl_->group_size(group), 2);
    lvl_->set_active_chars(lvl_->get_chars());
    EXPECT_EQ(lvl_->group_size(group), 0);
    EXPECT_EQ(lvl_->get_solid_chars(), (chars{all[0], all[4]}));
}

TEST_F(LevelCharacters, TheSolidCacheGrowsOnlyOnceBuiltAndIsEmptiedEachCycle) {
    const test_entity_ptr solid = test_entity::make(0, 0), platform = test_entity::make(0, 0);
    solid->give_solid();
    platform->give_platform();
    lvl_->add_character(platform);
    // The first request builds the cache, and a platform is taken in at that point just as a solid
    // character is.
    EXPECT_EQ(lvl_->get_solid_chars(), (chars{platform}));
    const test_entity_ptr later = test_entity::make(0, 0), later_platform = test_entity::make(0, 0);
    later->give_solid();
    later_platform->give_platform();
    lvl_->add_character(later);
    lvl_->add_character(later_platform);
    // With the cache built, adding a character appends it only if it is solid. The second platform
    // is in the level but stays out of this list until the next rebuild.
    EXPECT_EQ(lvl_->get_solid_chars(), (chars{platform, later}));

    // A character that turns solid is seen once a cycle has emptied the cache.
    const test_entity_ptr turning = test_entity::make(0, 0);
    lvl_->add_character(turning);
    turning->give_solid();
    EXPECT_EQ(lvl_->get_solid_chars(), (chars{platform, later}));
    // Characters run only with a player in the level.
    lvl_->add_player(make_player(0, 0));
    lvl_->process();
    // The rebuild follows the order of the character list, so the late platform now stands before
    // the character that turned solid. The player has neither property and is absent.
    EXPECT_EQ(lvl_->get_solid_chars(), (chars{platform, later, later_platform, turning}));
}

TEST_F(LevelCharacters, GroupsAndTheirChecks) {
    const test_entity_ptr c = test_entity::make(0, 0);
    lvl_->add_character(c);
    EXPECT_EQ(lvl_->add_group(), 0);
    EXPECT_EQ(lvl_->add_group(), 1);
    lvl_->set_character_group(c, 0);
    // Setting a second group moves the character rather than adding a membership, which the sizes
    // of 0 and 1 confirm once the active list is set.
    lvl_->set_character_group(c, 1);
    EXPECT_EQ(c->group(), 1);
    lvl_->set_active_chars({c});
    EXPECT_EQ(lvl_->group_size(0), 0);
    EXPECT_EQ(lvl_->group_size(1), 1);
}

TEST_F(LevelCharactersDeathTest, GroupNumbersBeyondTheGroups) {
    const test_entity_ptr c = test_entity::make(0, 0);
    lvl_->add_character(c);
    lvl_->add_group();
    // EXPECT_DEATH runs its statement in a child process, so the level here is unchanged after
    // each one and can be used for the next check.
    EXPECT_DEATH(lvl_->set_character_group(c, 1), "group_num < groups_.size\\(\\)");
    // A negative number fails the same upper bound: compared with an unsigned size, -1 converts to
    // a huge value.
    EXPECT_DEATH(lvl_->set_character_group(c, -1), "group_num < groups_.size\\(\\)");
    // Set on the entity directly, the number skips the level's check, so erasing is the first step
    // to meet group 4 when only group 0 exists.
    c->set_group(4);
    EXPECT_DEATH(lvl_->erase_char(c), "c->group\\(\\) < groups_.size\\(\\)");
    EXPECT_DEATH(lvl_->set_multiplayer_slot(0), "ASSERT INDEX INTO VECTOR FAILED: slot");
    // Only player characters can be players.
    EXPECT_DEATH(lvl_->add_player(c), "ASSERTION FAILED: player_");
    EXPECT_DEATH(lvl_->add_multi_player(c), "must be a player character");
}

TEST_F(LevelCharacters, ThePlayerLeavesOutWhatItDestroyedAndWhatIsNotForItsDifficulty) {
    const test_entity_ptr kept = test_entity::make(0, 0), destroyed = test_entity::make(0, 0),
                          comes_back = test_entity::make(0, 0, "phoenix"),
                          no_id = test_entity::make(0, 0),
                          too_easy = test_entity::make(0, 0, "easy");
    // Only "destroyed" meets all the conditions for removal: its id of 3 is on the player's record
    // for this level and it does not respawn. "comes_back" shares the id but respawns, "no_id"
    // does not respawn but was given no id to match, and "kept" has an id recorded only for
    // another level.
    kept->set_id(1);
    destroyed->set_id(3);
    destroyed->set_respawn(false);
    destroyed->set_label("gone");
    comes_back->set_id(3);
    no_id->set_respawn(false);
    too_easy->max_difficulty = 1;
    for (const test_entity_ptr& c : {kept, destroyed, comes_back, no_id, too_easy})
        lvl_->add_character(c);

    const test_entity_ptr hero = make_player(5, 5, "hero");
    hero->player->object_destroyed("caves.cfg", 3);
    hero->player->object_destroyed("other.cfg", 1);
    // Above the limit of 1 set on "easy", so that character is filtered out when the player
    // arrives.
    hero->player_difficulty = 2;
    // The capture has to exist before the player is added, since the removal is reported during
    // that call.
    diagnostics::capture report;
    lvl_->add_character(hero);
    EXPECT_EQ(report.take(), "removing character: 1: 3\n");
    EXPECT_EQ(lvl_->get_chars(), (chars{kept, comes_back, no_id, hero}));
    EXPECT_EQ(lvl_->get_entity_by_label("gone"), nullptr);
    // The difficulty filter leaves the label behind.
    EXPECT_EQ(lvl_->get_entity_by_label("easy"), too_easy);
    EXPECT_EQ(lvl_->player(), hero);
    EXPECT_EQ(lvl_->players(), (chars{hero}));
    EXPECT_EQ(hero->player->player_slot(), 0);
    EXPECT_EQ(lvl_->current_difficulty(), 2);

    // A new local player takes the place of the old one.
    const test_entity_ptr other = make_player(0, 0);
    lvl_->add_player(other);
    EXPECT_EQ(lvl_->players(), (chars{other}));
    // The character dropped at difficulty 2 does not come back when the new player lowers the
    // difficulty to 0; filtering is not undone.
    EXPECT_EQ(lvl_->get_chars(), (chars{kept, comes_back, no_id, other}));
    EXPECT_EQ(lvl_->current_difficulty(), 0);
}

TEST_F(LevelCharacters, LoadingNumbersObjectsAndPlacesPlayersAndGroups) {
    level_hooks hooks = get_level_hooks();
    hooks.build_character = &build_test_character;
    hooks.multiplayer_slot = nullptr;
    set_level_hooks(hooks);
    // The group of 2 is loaded before any group exists, so loading has to create the lower ones
    // too. The last node then joins group 0, which came into being that way.
    for (const char* text :
         {"[character]\nis_human=yes\nlabel=hero\n[/character]",
          "[character]\nlabel=bat\ngroup=2\n[/character]", "[character]\ngroup=0\n[/character]"}) {
        lvl_->load_character(ksn::parse_ksn(text));
    }
    const chars& c = lvl_->get_chars();
    ASSERT_EQ(c.size(), 3u);
    // A player gets no number and keeps -1, yet still takes up a place in the count: the next two
    // characters get 2 and 3, not 1 and 2.
    EXPECT_EQ(c[0]->get_id(), -1);
    EXPECT_EQ(c[1]->get_id(), 2);
    EXPECT_EQ(c[2]->get_id(), 3);
    EXPECT_EQ(lvl_->player(), c[0]);
    EXPECT_EQ(lvl_->last_touched_player(), c[0]);
    EXPECT_EQ(c[0]->get_player_info()->player_slot(), 0);
    EXPECT_EQ(lvl_->get_entity_by_label("bat"), c[1]);
    lvl_->set_active_chars(c);
    EXPECT_EQ(lvl_->group_size(2), 1);
    EXPECT_EQ(lvl_->group_size(0), 1);
    // Group 1 exists (empty) because group 2 does.
    lvl_->set_character_group(c[2], 1);
    EXPECT_EQ(lvl_->group_size(1), 1);

    // Without the objects' builder a node builds nothing.
    hooks.build_character = nullptr;
    set_level_hooks(hooks);
    lvl_->load_character(ksn::parse_ksn("[character]\n[/character]"));
    EXPECT_EQ(lvl_->get_chars().size(), 3u);
}

// The local slot is 1 so that the second player loaded must become the local one; a slot of 0
// could not be told from simply taking the first.
int remote_slot() {
    return 1;
}

struct control_start {
    int cycle, players, slot;
};
// Starts at values no real call would report, so a call with cycle 0 and slot 0 differs from no
// call at all.
control_start started{-1, -1, -1};

void record_control_start(int cycle, int players, int slot) {
    started = {cycle, players, slot};
}

TEST_F(LevelCharacters, NetworkedPlayers) {
    level_hooks hooks = get_level_hooks();
    hooks.build_character = &build_test_character;
    hooks.multiplayer_slot = &remote_slot;
    hooks.controls_new_level = &record_control_start;
    set_level_hooks(hooks);
    for (int i = 0; i < 2; ++i)
        lvl_->load_character(ksn::parse_ksn("[character]\nis_human=yes\n[/character]"));
    // A copy, because adding the third player below changes the level's own list.
    const chars players = lvl_->players();
    ASSERT_EQ(players.size(), 2u);
    // The player in the local slot is the local one.
    EXPECT_EQ(lvl_->player(), players[1]);
    EXPECT_EQ(players[1]->get_player_info()->player_slot(), 1);

    const test_entity_ptr third = make_player(0, 0, "p3");
    // The new player takes the next free slot and becomes the last one touched, but the local
    // player stays the same.
    lvl_->add_multi_player(third);
    EXPECT_EQ(third->player->player_slot(), 2);
    EXPECT_EQ(lvl_->last_touched_player(), third);
    EXPECT_EQ(lvl_->player(), players[1]);
    EXPECT_EQ(lvl_->get_entity_by_label("p3"), third);

    // Changing the slot switches the local and last touched player and also tells the controls to
    // start, here at cycle 0 with three players and slot 0.
    lvl_->set_multiplayer_slot(0);
    EXPECT_EQ(lvl_->player(), players[0]);
    EXPECT_EQ(lvl_->last_touched_player(), players[0]);
    EXPECT_EQ(std::make_tuple(started.cycle, started.players, started.slot),
              std::make_tuple(0, 3, 0));
}

TEST_F(LevelCharacters, PointAndRectangleQueries) {
    // Three overlapping boxes of 32 x 32 and one elsewhere.
    const test_entity_ptr a = test_entity::make(0, 0), b = test_entity::make(10, 10),
                          c = test_entity::make(20, 20), far = test_entity::make(200, 0);
    for (const test_entity_ptr& e : {a, b, c, far})
        lvl_->add_character(e);
    EXPECT_EQ(lvl_->get_characters_at_point(25, 25), (chars{a, b, c}));
    EXPECT_EQ(lvl_->get_characters_at_point(5, 25), (chars{a}));
    EXPECT_TRUE(lvl_->get_characters_at_point(100, 100).empty());

    // Clicking again goes through the stack in list order and wraps.
    std::vector<level_entity_ptr> clicked;
    // The editor's selection is what remembers the previous click. It is cleared before each new
    // selection so that exactly one character marks the place in the stack.
    for (int i = 0; i < 4; ++i) {
        const level_entity_ptr next = lvl_->get_next_character_at_point(25, 25);
        clicked.push_back(next);
        lvl_->editor_clear_selection();
        lvl_->editor_select_object(next);
    }
    EXPECT_EQ(clicked, (chars{a, b, c, a}));
    // Selecting null adds nothing, so the one entry left is the character from the last click.
    lvl_->editor_select_object(nullptr);
    EXPECT_EQ(lvl_->editor_selection().size(), 1u);
    EXPECT_EQ(lvl_->get_next_character_at_point(100, 100), nullptr);

    // The height of 21 reaches row 20, where the third box starts, but the width of 20 ends at
    // column 19, so x alone keeps it out. The next query leaves out the second box in the same way
    // at column 10.
    EXPECT_EQ(lvl_->get_characters_in_rect(rect(0, 0, 20, 21)), (chars{a, b}));
    EXPECT_EQ(lvl_->get_characters_in_rect(rect(0, 0, 10, 20)), (chars{a}));
}

TEST_F(LevelCharacters, CurrentsOfWaterAndOfObjects) {
    lvl_->get_or_create_water();
    ksn::node_ptr node = ksn::parse_ksn(
        "[water]\ncurrent_x_formula=\"speed * 2\"\ncurrent_y_formula=\"-3\"\n"
        "[area]\nrect=\"0,0,99,99\"\n[/area]\n[/water]");
    lvl_->get_or_create_water() = water(node);

    const test_entity_ptr swimmer(new test_entity(10, 10));
    swimmer->vars["speed"] = variant(5);
    swimmer->weight = 2;
    int vx = 1, vy = 1;
    lvl_->get_current(*swimmer, &vx, &vy);
    // The water adds 10 and -3; divided by the mass of 2.
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(1 + 5, 1 - 1));

    // A current generator's push is added in full, and the object itself is left out.
    const test_entity_ptr fan = test_entity::make(300, 300);
    fan->push_x = 7;
    // Large enough to show at once in the result if the swimmer's own push were counted.
    swimmer->push_x = 1000;
    lvl_->set_active_chars({fan, swimmer});
    vx = vy = 0;
    lvl_->get_current(*swimmer, &vx, &vy);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(5 + 7, -1));

    // Out of the water only the generator pushes; with no mass nothing does.
    swimmer->set_centi_y(20000);
    vx = vy = 0;
    lvl_->get_current(*swimmer, &vx, &vy);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(7, 0));
    swimmer->weight = 0;
    // Back in the water at y 10, with the fan still active, so the lack of mass is the only reason
    // left for a result of zero.
    swimmer->set_centi_y(1000);
    vx = vy = 0;
    lvl_->get_current(*swimmer, &vx, &vy);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(0, 0));
}

bool never_placed(level&, level_entity&) {
    return false;
}

TEST_F(LevelCharacters, RelocatingShiftsTheEditorVariables) {
    const test_entity_ptr e = test_entity::make(64, 32);
    e->editor_vars = {{"patrol_left", level_entity::EDITOR_VARIABLE_X},
                      {"patrol_top", level_entity::EDITOR_VARIABLE_Y},
                      {"name", level_entity::EDITOR_VARIABLE_OTHER},
                      {"target_x", level_entity::EDITOR_VARIABLE_X}};
    e->vars["patrol_left"] = variant(10);
    e->vars["patrol_top"] = variant(100);
    e->vars["name"] = variant(3);
    e->vars["target_x"] = variant("not a number");
    lvl_->add_character(e);

    // The move is 32 right and 0 down, so patrol_left goes from 10 to 42 and patrol_top stays at
    // 100. A variable of another type is not shifted, and neither is an X variable that holds
    // text.
    EXPECT_TRUE(lvl_->relocate_object(e, 96, 32));
    EXPECT_EQ(std::make_pair(e->x(), e->y()), std::make_pair(96, 32));
    EXPECT_EQ(e->vars["patrol_left"], variant(42));
    EXPECT_EQ(e->vars["patrol_top"], variant(100));
    EXPECT_EQ(e->vars["name"], variant(3));
    EXPECT_EQ(e->vars["target_x"], variant("not a number"));
    EXPECT_EQ(e->events,
              (std::vector<std::string>{"editor_changing_variable", "editor_changed_variable",
                                        "editor_changing_variable", "editor_changed_variable"}));

    level_hooks hooks = get_level_hooks();
    hooks.place_entity = &never_placed;
    set_level_hooks(hooks);
    // Emptied so that an event raised by the failed move would show.
    e->events.clear();
    const int computed = e->solid_rects_computed;
    EXPECT_FALSE(lvl_->relocate_object(e, 0, 0));
    EXPECT_EQ(std::make_pair(e->x(), e->y()), std::make_pair(96, 32));
    EXPECT_EQ(e->vars["patrol_left"], variant(42));
    EXPECT_TRUE(e->events.empty());
    // The failed move computes the solid rectangles twice even though the position ends where it
    // began.
    EXPECT_EQ(e->solid_rects_computed, computed + 2);
}

TEST_F(LevelCharacters, InteractingAndBoarding) {
    const test_entity_ptr talker = test_entity::make(100, 0), rock = test_entity::make(0, 0),
                          boat(new test_entity(300, 0, true, 64, 16));
    for (const test_entity_ptr& e : {rock, talker, boat})
        lvl_->add_character(e);
    lvl_->set_active_chars({rock, talker, boat});
    EXPECT_FALSE(lvl_->can_interact(rect(0, 0, 32, 32)));
    talker->interacts = true;
    // The overlap must be at least half as wide as the narrower of the two.
    const struct {
        // The talker covers x 100 to 131. From 116 the overlap is 16 of 32, exactly half; from 117
        // it is 15, too little. An 8 wide rectangle at 129 overlaps by 3 where 4 are needed. Half
        // is rounded down: width 19 from 90 overlaps by 9 and passes, as 19 / 2 is 9, while width
        // 17 overlaps by 7 and needs 8.
        rect r;
        bool can;
    } cases[] = {{rect(116, 0, 32, 10), true}, {rect(117, 0, 32, 10), false},
                 {rect(110, 20, 8, 8), true},  {rect(129, 0, 8, 8), false},
                 {rect(90, 0, 20, 10), true},  {rect(90, 0, 19, 10), true},
                 {rect(90, 0, 17, 10), false}};
    for (const auto& c : cases)
        EXPECT_EQ(lvl_->can_interact(c.r), c.can) << c.r;

    EXPECT_EQ(lvl_->get_boardable_vehicle_at(310, 10), nullptr);
    boat->vehicle = true;
    EXPECT_EQ(lvl_->get_boardable_vehicle_at(310, 10), boat);
    // The boat is 16 high from y 0, so row 15 is its last and row 16 lies just below it.
    EXPECT_EQ(lvl_->get_boardable_vehicle_at(310, 16), nullptr);
}

}  // namespace
