/*
 * Runs levels cycle by cycle with scripted characters and checks what a cycle does, to whom and in
 * which order. Replaced level hooks record the controls, exchanges, checksums and collision passes
 * into one calls object, and the characters add their own lines to the same order list, so one
 * vector shows how the steps interleave. The hooks reach that object through a global pointer,
 * which is set only while a recorded_hooks lives. The tests that need level files load them
 * through the file fixture and cover portals, movement scripts and preloading.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/ksn_writer.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "level_files_test_support.hpp"
#include "level_test_support.hpp"

namespace {

// These are the raw ids that arrive in handle_event; the expected logs below spell them out as
// "event 0" and "event 29".
const int start_level_event = 0;
const int draw_event = 29;

// A test character that says how the cycle treats it: active on the screen (or always), dying
// when inactive if asked, processed by a step the test gives it.
class cycle_entity : public test_entity {
public:
    using test_entity::handle_event;

    // The log is borrowed and has to outlive the character. Null means the character counts what
    // happens to it but leaves no line in any order list.
    cycle_entity(int x, int y, std::vector<std::string>* log = nullptr)
        : test_entity(x, y), log_(log) {}

    bool is_active(const rect& screen_area) const override {
        return always_active || rects_intersect(screen_area, body_rect());
    }
    bool dies_on_inactive() const override { return dies_when_inactive; }
    // Counted apart from other deaths, so that a test can tell a character told to leave quietly
    // from one that set itself dead.
    void die_with_no_event() override {
        dead = true;
        ++silent_deaths;
    }
    bool destroyed() const override { return dead; }
    // The count and the log line come before the step, so a step that kills the character still
    // leaves this turn on record.
    void process(level& lvl) override {
        ++processed;
        if (log_) log_->push_back("process " + label());
        if (step) step(*this, lvl);
    }
    // The id is stored before the callback runs; the callback may therefore change the level, for
    // example by adding another character.
    void handle_event(int id, const game_logic::formula_callable*) override {
        event_ids.push_back(id);
        if (log_) log_->push_back("event " + std::to_string(id) + " " + label());
        if (on_event) on_event(id);
    }

    // The step receives its own character, so a lambda can move it without holding a counted
    // pointer to it, which would keep it alive forever.
    std::function<void(cycle_entity&, level&)> step;
    std::function<void(int)> on_event;
    std::vector<int> event_ids;
    int processed = 0, silent_deaths = 0;
    bool always_active = false, dies_when_inactive = false, dead = false;

private:
    std::vector<std::string>* log_;
};
typedef boost::intrusive_ptr<cycle_entity> cycle_entity_ptr;

cycle_entity_ptr make(int x, int y, const std::string& label = "",
                      std::vector<std::string>* log = nullptr) {
    cycle_entity_ptr e(new cycle_entity(x, y, log));
    e->set_label(label);
    return e;
}

// Having player info is what makes this a player. No log is passed, so the player never appears in
// the recorded order.
cycle_entity_ptr make_cycle_player(int x, int y) {
    cycle_entity_ptr p = make(x, y, "hero");
    p->player.reset(new test_player_info);
    return p;
}

// What the cycle hands the runtime and the game objects.
struct calls {
    int controls_read = 0, exchanges = 0, collision_passes = 0;
    // Keyed by cycle: a second level that also counts from 1 overwrites the entries of the first
    // unless the map is cleared in between.
    std::map<int, int> checksums;
    std::vector<std::string> order;
};
// Global because the hook lambdas capture nothing. It is null outside the life of a
// recorded_hooks.
calls* seen = nullptr;

// Off-screen: the screen is at most a few thousand pixels wide.
const int far_away = 100000;

// Hands the cycle's calls upward to the recorder for the test's life, with the camera at the
// origin.
class recorded_hooks {
public:
    // Only the four recorded hooks are replaced, in a copy of the current set; the others keep
    // working as they were.
    explicit recorded_hooks(calls& c) : saved_(get_level_hooks()) {
        seen = &c;
        level_hooks hooks = saved_;
        hooks.read_local_controls = [] {
            ++seen->controls_read;
            seen->order.push_back("controls");
        };
        hooks.send_and_receive = [] {
            ++seen->exchanges;
            seen->order.push_back("exchange");
        };
        hooks.set_checksum = [](int cycle, int sum) { seen->checksums[cycle] = sum; };
        // Names how many the active list holds: the collisions are those of the cycle before.
        hooks.detect_user_collisions = [](level& lvl) {
            ++seen->collision_passes;
            seen->order.push_back("collisions " + std::to_string(lvl.get_active_chars().size()));
        };
        set_level_hooks(hooks);
        // The camera position is shared by the whole process, so one left elsewhere by an earlier
        // test would change who counts as on the screen.
        last_draw_position() = screen_position();
    }
    ~recorded_hooks() {
        // The old hooks go back before the pointer is cleared, so no recording hook can run with a
        // null pointer. This also undoes hooks that a test has added on top since.
        set_level_hooks(saved_);
        seen = nullptr;
    }

private:
    level_hooks saved_;
};

class LevelCycle : public testing::Test {
protected:
    LevelCycle() : hooks_(calls_), lvl_(new level("cycle")) {}

    cycle_entity_ptr add_player(int x, int y) {
        const cycle_entity_ptr p = make_cycle_player(x, y);
        lvl_->add_player(p);
        return p;
    }
    // Unlike the player, these characters write to the recorded order, between the entries of the
    // hooks.
    cycle_entity_ptr add(int x, int y, const std::string& label = "") {
        const cycle_entity_ptr c = make(x, y, label, &calls_.order);
        lvl_->add_character(c);
        return c;
    }

    // The order of these members matters: calls_ must exist before hooks_ points at it, and lvl_,
    // destroyed first, still finds the hooks in place.
    calls calls_;
    recorded_hooks hooks_;
    level_ptr lvl_;
};

typedef LevelCycle LevelCycleDeathTest;

// Every cycle's checksum is the sum of the whole-pixel positions before anything moves.
std::map<int, int> play(const std::vector<unsigned>& inputs, std::map<int, int>* expected) {
    level_ptr lvl(new level("recorded"));
    const cycle_entity_ptr hero = make_cycle_player(10, 20);
    // Moves by the recorded input of the cycle: 1 left, 2 right, 4 up, in 1.5 pixel steps.
    hero->step = [&inputs](cycle_entity& self, level& l) {
        // The cycle number has already gone up when characters run, so cycle 1 reads inputs[0]. An
        // input of 3 presses left and right together and cancels out.
        const unsigned in = inputs[std::size_t(l.cycle() - 1) % inputs.size()];
        if (in & 1) self.set_centi_x(self.centi_x() - 150);
        if (in & 2) self.set_centi_x(self.centi_x() + 150);
        if (in & 4) self.set_centi_y(self.centi_y() - 150);
    };
    lvl->add_player(hero);
    // Follows the hero by half its distance, across zero into negative positions.
    const cycle_entity_ptr follower = make(-3, 7);
    follower->always_active = true;
    // Halving and the odd 77 keep the follower off whole pixels. With the hero at 1000 and the
    // follower at -300 hundredths, it moves by 1300 / 2 - 77 = 573, to 273.
    follower->step = [hero](cycle_entity& self, level&) {
        self.set_centi_x(self.centi_x() + (hero->centi_x() - self.centi_x()) / 2 - 77);
        self.set_centi_y(self.centi_y() + (hero->centi_y() - self.centi_y()) / 2);
    };
    lvl->add_character(follower);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Summed before process() moves anyone, and filed under the next number: the first pass
        // sees cycle 0 and expects the checksum of cycle 1.
        int sum = 0;
        for (const level_entity_ptr& c : lvl->get_chars())
            sum += c->x() + c->y();
        (*expected)[lvl->cycle() + 1] = sum;
        lvl->process();
    }
    return seen->checksums;
}

TEST_F(LevelCycle, ChecksumsAreThePositionSumsAndRepeatForTheSameInputs) {
    // The hero starts at x = 10 and ends at -2: 1000 + 3 * 150 - 11 * 150 = -200 hundredths. The
    // last checksum therefore sees it at -50, a fraction of a pixel below zero.
    const std::vector<unsigned> inputs = {2, 2, 6, 0, 1, 1, 1, 5, 1, 1, 1, 1, 0, 4, 3, 1, 1, 1};
    std::map<int, int> expected;
    const std::map<int, int> first = play(inputs, &expected);
    EXPECT_EQ(first, expected);
    ASSERT_EQ(first.size(), inputs.size());
    EXPECT_EQ(first.begin()->first, 1);

    // Both runs file their sums under cycles 1 to 18, so the first run's entries must go before
    // they could hide one missing from the second.
    calls_.checksums.clear();
    std::map<int, int> again;
    EXPECT_EQ(play(inputs, &again), first);

    // Other inputs, other positions.
    calls_.checksums.clear();
    std::vector<unsigned> other = inputs;
    // Left instead of right and up in cycle 3. The sums are taken before moving, so the hero's
    // change first shows in the checksum of cycle 4: 11 + 20 instead of 14 + 18.
    other[2] = 1;
    EXPECT_NE(play(other, &again), first);
}

TEST_F(LevelCycle, ChecksumFloorsPositionsTowardMinusInfinity) {
    add_player(0, 0);
    const cycle_entity_ptr a = add(0, 0), b = add(0, 0);
    a->set_centi_x(15000);
    a->set_centi_y(2000);
    // Half a pixel left of zero counts as -1, where integer division would give 0. The sum is then
    // 150 + 20 - 1 = 169, plus far_away + 1 for the character off the screen; the one that dies
    // when inactive is gone before the sum.
    b->set_centi_x(-50);
    // Off the screen it still counts, unless it leaves the level for that.
    add(far_away, 1);
    add(far_away, 2)->dies_when_inactive = true;
    lvl_->process();
    EXPECT_EQ(calls_.checksums, (std::map<int, int>{{1, 169 + far_away + 1}}));
}

TEST_F(LevelCycle, WithoutALocalPlayerOnlyTheCycleHudAndExchangeRun) {
    // Even a character that is always active is not run without a local player, and no checksum is
    // sent. The controls, the exchange and the collision pass still take place in both cycles.
    const cycle_entity_ptr c = add(0, 0);
    c->always_active = true;
    lvl_->process();
    lvl_->process();
    EXPECT_EQ(lvl_->cycle(), 2);
    EXPECT_EQ(calls_.controls_read, 2);
    EXPECT_EQ(calls_.exchanges, 2);
    EXPECT_EQ(calls_.collision_passes, 2);
    EXPECT_EQ(c->processed, 0);
    EXPECT_TRUE(calls_.checksums.empty());
    EXPECT_TRUE(lvl_->get_active_chars().empty());
    EXPECT_EQ(lvl_->get_chars().size(), 1u);
}

TEST_F(LevelCycle, StepsRunInOrderAndStartLevelFiresOnceAtCycleZero) {
    add_player(0, 0);
    const cycle_entity_ptr c = add(0, 0, "a");
    // A character that a start handler adds is not started.
    cycle_entity_ptr added;
    c->on_event = [this, &added](int) {
        if (!added) added = add(0, 5, "b");
    };
    lvl_->process();
    lvl_->process();
    // The first collision pass finds an empty active list, because that list is only built
    // afterwards. The second finds three: the player, "a" and "b". "b" was added by the start
    // handler, before the list was built, so it already runs in the first cycle.
    EXPECT_EQ(calls_.order,
              (std::vector<std::string>{"controls", "exchange", "event 0 a", "collisions 0",
                                        "process a", "process b", "controls", "exchange",
                                        "collisions 3", "process a", "process b"}));
    EXPECT_EQ(c->event_ids, std::vector<int>{start_level_event});
    EXPECT_TRUE(added->event_ids.empty());
}

TEST_F(LevelCycle, OnlyActiveCharactersRunAndWholeGroupsWithThem) {
    add_player(0, 0);
    const cycle_entity_ptr on = add(10, 10), off = add(far_away, 0), alone = add(far_away, 0);
    // One member on the screen brings in the other, 100000 pixels away, while the character
    // without a group stays idle. The active list then holds the player and both members, each
    // once.
    const int group = lvl_->add_group();
    lvl_->set_character_group(on, group);
    lvl_->set_character_group(off, group);
    lvl_->process();
    EXPECT_EQ(on->processed, 1);
    EXPECT_EQ(off->processed, 1);
    EXPECT_EQ(alone->processed, 0);
    EXPECT_EQ(lvl_->get_chars().size(), 4u);
    // One of each, in zorder.
    EXPECT_EQ(lvl_->get_active_chars().size(), 3u);
}

TEST_F(LevelCycle, TheScreenAreaIsTheCameraOfTheLastDrawnFrame) {
    add_player(0, 0);
    const cycle_entity_ptr c = add(far_away, 0);
    lvl_->process();
    EXPECT_EQ(c->processed, 0);
    // The camera is kept in hundredths of a pixel. This puts the left edge of the screen ten
    // pixels before the character, which was out of view in the first cycle.
    last_draw_position().x = (far_away - 10) * 100;
    lvl_->process();
    EXPECT_EQ(c->processed, 1);
}

TEST_F(LevelCycle, ActiveCharactersRunInZorderAndGetTheDrawEvent) {
    add_player(0, 0);
    const cycle_entity_ptr front = add(10, 10, "front"), back = add(10, 10, "back");
    front->z = 5;
    back->z = -5;
    lvl_->process();
    // Drops the lines of the cycle itself, so that only the draw event is compared. It goes to the
    // active list that the cycle has just built, lowest zorder first, although "front" was added
    // first.
    calls_.order.clear();
    lvl_->fire_draw_event();
    EXPECT_EQ(calls_.order, (std::vector<std::string>{"event 29 back", "event 29 front"}));
    EXPECT_EQ(front->event_ids, (std::vector<int>{start_level_event, draw_event}));
}

TEST_F(LevelCycle, CharactersEqualInEveryKeyRunInTheOrderOfTheLevel) {
    add_player(0, 0);
    // Made in one order, added in the other: their addresses must not decide.
    const cycle_entity_ptr first = make(10, 10, "first", &calls_.order);
    const cycle_entity_ptr second = make(10, 10, "second", &calls_.order);
    lvl_->add_character(second);
    lvl_->add_character(first);
    lvl_->process();
    // The start event follows the order of the level as well, not just the turns that come after
    // it.
    EXPECT_EQ(calls_.order,
              (std::vector<std::string>{"controls", "exchange", "event 0 second", "event 0 first",
                                        "collisions 0", "process second", "process first"}));
}

TEST_F(LevelCycle, OffScreenCharactersThatDieWhenInactiveLeaveWithoutTheirDieEvent) {
    add_player(0, 0);
    const cycle_entity_ptr named = add(far_away, 0, "named"), plain = add(far_away, 0);
    const cycle_entity_ptr stays = add(far_away, 0);
    named->dies_when_inactive = plain->dies_when_inactive = true;
    lvl_->process();
    EXPECT_EQ(lvl_->get_chars().size(), 2u);
    EXPECT_FALSE(lvl_->get_entity_by_label("named"));
    // Only the labelled character is told of its death; the plain one is dropped without a call.
    // Neither gets a turn, and the character that does not die when inactive stays in the level
    // although it is off the screen.
    EXPECT_EQ(named->silent_deaths, 1);
    EXPECT_EQ(plain->silent_deaths, 0);
    EXPECT_EQ(named->processed + plain->processed + stays->processed, 0);
}

TEST_F(LevelCycle, AGroupMemberThatDiesWhenInactiveLeavesItsGroupToo) {
    // Whether the member on the screen comes before it or after.
    for (const bool dying_first : {false, true}) {
        lvl_.reset(new level("groups"));
        add_player(0, 0);
        cycle_entity_ptr on, dying;
        if (dying_first) dying = add(far_away, 0);
        on = add(10, 10);
        if (!dying_first) dying = add(far_away, 0);
        dying->dies_when_inactive = true;
        const int group = lvl_->add_group();
        lvl_->set_character_group(on, group);
        lvl_->set_character_group(dying, group);
        // One cycle would not be enough: a member left behind in its group would be drawn back
        // into the active list by the one on the screen in a later cycle.
        for (int i = 0; i < 3; ++i)
            lvl_->process();
        EXPECT_EQ(on->processed, 3) << dying_first;
        EXPECT_EQ(dying->processed, 0) << dying_first;
        EXPECT_EQ(lvl_->get_chars().size(), 2u) << dying_first;
        EXPECT_EQ(lvl_->get_active_chars().size(), 2u) << dying_first;
    }
}

TEST_F(LevelCycle, TimeFreezeRunsOnlyTheImmuneAndSpendsAThousandAPerCycle) {
    add_player(0, 0);
    const cycle_entity_ptr active = add(10, 10), immune = add(far_away, 0);
    std::vector<variant> immune_list = {variant(immune.get())};
    lvl_->set_value("chars_immune_from_freeze", variant(&immune_list));
    lvl_->set_value("time_freeze", variant(2500));
    // Frozen, frozen, free with 500 left, which freezes nothing.
    const int active_runs[] = {0, 0, 1, 2};
    const int immune_runs[] = {1, 2, 2, 2};
    const int left[] = {1500, 500, 500, 500};
    for (int i = 0; i < 4; ++i) {
        lvl_->process();
        EXPECT_EQ(active->processed, active_runs[i]) << i;
        EXPECT_EQ(immune->processed, immune_runs[i]) << i;
        EXPECT_EQ(lvl_->time_freeze(), left[i]) << i;
    }
}

TEST_F(LevelCycle, AnImmuneCharacterThatDiesWhenInactiveNoLongerRunsInAFreeze) {
    add_player(0, 0);
    const cycle_entity_ptr gone = add(far_away, 0);
    gone->dies_when_inactive = true;
    std::vector<variant> immune_list = {variant(gone.get())};
    lvl_->set_value("chars_immune_from_freeze", variant(&immune_list));
    // Enough to freeze both cycles, so a stale entry in the immune list would show up as a turn
    // taken by the character that left.
    lvl_->set_value("time_freeze", variant(2000));
    lvl_->process();
    lvl_->process();
    EXPECT_EQ(gone->processed, 0);
    EXPECT_EQ(lvl_->get_value("chars_immune_from_freeze").num_elements(), 0);
}

TEST_F(LevelCycle, DestroyedObjectsAreErasedAndRecordedWhenTheyStayDestroyed) {
    static const struct {
        // Only a real id whose object does not respawn is recorded. An id of -1 is not, although
        // that object does not respawn either.
        int id;
        bool respawn, recorded;
    } cases[] = {{5, false, true}, {5, true, false}, {-1, false, false}};
    for (const auto& c : cases) {
        lvl_.reset(new level("ruins"));
        const cycle_entity_ptr hero = add_player(0, 0);
        // The player is marked destroyed as well, to show that the rule for the other characters
        // does not erase it.
        hero->dead = true;
        const cycle_entity_ptr victim = add(10, 10, "victim");
        victim->set_id(c.id);
        victim->set_respawn(c.respawn);
        // Destroyed in its own turn: erased right after it.
        victim->step = [](cycle_entity& self, level&) { self.dead = true; };
        // Destroyed before its turn: erased without it.
        const cycle_entity_ptr wreck = add(10, 10);
        wreck->dead = true;
        lvl_->process();
        // The second cycle shows that the victim gets no further turn and that its id is recorded
        // once, not again.
        lvl_->process();
        EXPECT_EQ(victim->processed, 1) << c.id;
        EXPECT_EQ(wreck->processed, 0) << c.id;
        EXPECT_EQ(lvl_->get_chars().size(), 1u) << c.id;
        EXPECT_FALSE(lvl_->get_entity_by_label("victim")) << c.id;
        // The record is kept in the player's info under the id of the level, so the name here must
        // match the one given to the constructor.
        EXPECT_EQ(hero->player->get_objects_destroyed("ruins"),
                  c.recorded ? std::vector<int>{5} : std::vector<int>())
            << c.id << " " << c.respawn;
        // A destroyed player still runs and stays.
        EXPECT_EQ(hero->processed, 2);
        EXPECT_EQ(lvl_->player(), hero);
    }
}

TEST_F(LevelCycleDeathTest, AnActiveMemberOfAGroupThatDoesNotExistStops) {
    add_player(0, 0);
    const cycle_entity_ptr c = add(10, 10);
    // Set on the character directly, past the level's set_character_group. The level has no
    // groups, so the check 3 < 0 fails in the first cycle.
    c->set_group(3);
    EXPECT_DEATH(lvl_->process(), regex_literal("c->group() < groups_.size()"));
}

class LevelCycleFiles : public level_files_fixture {
protected:
    // As in LevelCycle, calls_ is declared before hooks_, which keeps a pointer to it.
    LevelCycleFiles() : hooks_(calls_) {}

    calls calls_;
    recorded_hooks hooks_;
};

TEST_F(LevelCycleFiles, EdgePortalsThenThePortalsOfTheLevel) {
    level_ptr lvl(new level("bare"));
    EXPECT_FALSE(lvl->get_active_portal());
    // Without a player the height defaults to 0; once there is one, the destination takes the
    // player's y, as the (32, 100) further down shows.
    EXPECT_EQ(lvl->get_dest_from_str("left"), point(32, 0));

    // Both portals cover the same place, where the hero will stand, and the first is not
    // automatic. Finding "pit.cfg" proves that the search goes past it instead of stopping at the
    // first hit.
    write("data/level/edges.cfg",
          "[level]\ndimensions=\"0,0,999,599\"\n"
          "[portal]\nrect=\"-20,90,10,110\"\nlevel=\"asked.cfg\"\nautomatic=no\n[/portal]\n"
          "[portal]\nrect=\"-20,90,10,110\"\nlevel=\"pit.cfg\"\nautomatic=yes\n[/portal]\n"
          "[/level]\n");
    diagnostics::capture no_hud;
    lvl = load("edges.cfg");
    lvl->finish_loading();
    const cycle_entity_ptr hero = make_cycle_player(-5, 100);
    lvl->add_player(hero);
    // No previous level: the portals are searched, and only automatic ones taken.
    const level::portal* p = lvl->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->level_dest, "pit.cfg");

    // The hero has not moved and still touches both portals, but a level to the left now exists,
    // and the edge is tried before the list.
    lvl->set_previous_level("before.cfg");
    p = lvl->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p, &lvl->left_portal());
    EXPECT_EQ(p->level_dest, "before.cfg");
    EXPECT_EQ(p->dest_str, "right");

    // Near the right edge of a level 1000 pixels wide, and clear of the portals on the left.
    // Nothing is found until a next level is named.
    hero->set_centi_x(980 * 100);
    EXPECT_FALSE(lvl->get_active_portal());
    lvl->set_next_level("after.cfg");
    p = lvl->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p, &lvl->right_portal());
    EXPECT_EQ(p->level_dest, "after.cfg");
    EXPECT_EQ(p->dest_str, "left");
    EXPECT_TRUE(p->automatic);
    EXPECT_FALSE(p->dest_starting_pos);

    EXPECT_EQ(lvl->get_dest_from_str("left"), point(32, 100));
    // 872 is 1000 - 128 with the player's own height. A side that is not known, such as "up",
    // gives the origin.
    EXPECT_EQ(lvl->get_dest_from_str("right"), point(872, 100));
    EXPECT_EQ(lvl->get_dest_from_str("up"), point(0, 0));

    // A forced portal is handed out once, whatever the player touches.
    level::portal forced;
    forced.level_dest = "elsewhere.cfg";
    forced.dest_label = "door";
    lvl->force_enter_portal(forced);
    p = lvl->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->level_dest, "elsewhere.cfg");
    EXPECT_EQ(p->dest_label, "door");
    // The forced portal is used up by the call before, so the hero's position decides again.
    EXPECT_EQ(lvl->get_active_portal(), &lvl->right_portal());
}

TEST_F(LevelCycleFiles, ALevelSavedAtACycleLaterThanZeroNeverStarts) {
    write("data/level/later.cfg", "[level]\ncycle=\"7\"\n[/level]\n");
    diagnostics::capture no_hud;
    const level_ptr lvl = load("later.cfg");
    lvl->finish_loading();
    const cycle_entity_ptr hero = make_cycle_player(0, 0);
    lvl->add_player(hero);
    lvl->process();
    // The start event depends on the cycle being 0 when process() begins; here it is 7. The
    // checksum is filed under the new number, 8.
    EXPECT_EQ(lvl->cycle(), 8);
    EXPECT_TRUE(hero->event_ids.empty());
    EXPECT_EQ(calls_.checksums.count(8), 1u);
}

// A script the game objects would build: beginning it counts, dropping its run restores.
struct script_counts {
    std::vector<std::string> begun_by;
    int running = 0;
};
// Reached by the runs and scripts without being handed to them. It must stay set as long as any
// run is alive, since the destructor of a run writes to it.
script_counts* scripts = nullptr;

class counted_run : public level_active_movement_script {
public:
    // Counting in the constructor and the destructor makes "running" the number of runs still held
    // by someone.
    counted_run() { ++scripts->running; }
    ~counted_run() override { --scripts->running; }
};

class counted_script : public level_movement_script {
public:
    explicit counted_script(ksn::const_node_ptr node) : node_(node) {}
    // Notes who began the script and the speed in its node, which tells two scripts of the same id
    // apart. The caller owns the new run, and dropping it ends it.
    level_active_movement_script_ptr begin_execution(
        game_logic::formula_callable& context) const override {
        scripts->begun_by.push_back(context.query_value("name").as_string() + " " +
                                    node_->attr("speed").str());
        return std::make_shared<counted_run>();
    }
    // A copy, so that whoever receives it can change it without altering the script.
    ksn::node_ptr write() const override { return ksn::deep_copy(node_); }

private:
    ksn::const_node_ptr node_;
};

const char* scripted_level =
    "[level]\n"
    "[script]\nid=\"drift\"\nspeed=\"1\"\n[modification]\ntarget=\"level.player\"\n"
    "on_process=\"[]\"\n[/modification]\n[/script]\n"
    "[script]\nid=\"sink\"\n[/script]\n"
    "[script]\nid=\"drift\"\nspeed=\"2\"\n[/script]\n"
    "[/level]\n";

TEST_F(LevelCycleFiles, MovementScriptsAreKeptByIdAndRunAsAStack) {
    script_counts counts;
    scripts = &counts;
    // Added on top of the recording hooks. The fixture puts back the set from before both, so
    // nothing has to be undone here.
    level_hooks hooks = get_level_hooks();
    hooks.build_movement_script = [](ksn::const_node_ptr node) -> const_level_movement_script_ptr {
        return std::make_shared<counted_script>(node);
    };
    set_level_hooks(hooks);
    write("data/level/scripted.cfg", scripted_level);
    diagnostics::capture no_hud;
    level_ptr lvl = load("scripted.cfg");
    ASSERT_EQ(lvl->movement_scripts().size(), 2u);

    const cycle_entity_ptr runner = make(0, 0);
    runner->set_value("name", variant("runner"));
    // The later "drift" replaced the earlier.
    lvl->begin_movement_script("drift", *runner);
    lvl->begin_movement_script("sink", *runner);
    lvl->begin_movement_script("none", *runner);
    // The speed of 2 shows that the second "drift" was the one begun. "sink" has no speed, which
    // reads as empty text, and the unknown id "none" begins nothing.
    EXPECT_EQ(counts.begun_by, (std::vector<std::string>{"runner 2", "runner "}));
    EXPECT_EQ(lvl->num_active_movement_scripts(), 2);
    lvl->end_movement_script();
    EXPECT_EQ(counts.running, 1);
    // The level's end ends what still runs.
    lvl.reset();
    EXPECT_EQ(counts.running, 0);
    // Cleared only after the level is gone, because the runs that the level drops still count down
    // through this pointer.
    scripts = nullptr;
}

TEST_F(LevelCycleFiles, WithoutTheGameObjectsScriptsAreKeptAsWritten) {
    write("data/level/scripted.cfg", scripted_level);
    diagnostics::capture no_hud;
    const level_ptr lvl = load("scripted.cfg");
    const auto& kept = lvl->movement_scripts();
    ASSERT_EQ(kept.count("sink"), 1u);
    ASSERT_EQ(kept.count("drift"), 1u);
    // With no hook to build them, the scripts still give back their text, so saving such a level
    // does not lose them.
    EXPECT_EQ(ksn::output(kept.at("sink")->write()), "[script]\nid=\"sink\"\n[/script]\n\n");
    EXPECT_EQ(ksn::output(kept.at("drift")->write()),
              "[script]\nid=\"drift\"\nspeed=\"2\"\n[/script]\n\n");
    // Begun and ended all the same, changing nothing.
    const cycle_entity_ptr runner = make(0, 0);
    lvl->begin_movement_script("drift", *runner);
    EXPECT_EQ(lvl->num_active_movement_scripts(), 1);
    lvl->end_movement_script();
    // One more end than there were beginnings: on an empty stack it does nothing and the count
    // stays at 0.
    lvl->end_movement_script();
    EXPECT_EQ(lvl->num_active_movement_scripts(), 0);
}

// A dialog that finishes after its count of cycles and logs its steps and drawing.
class counted_dialog : public level_speech_dialog {
public:
    counted_dialog(const std::string& name, int cycles, std::vector<std::string>* log)
        : name_(name), left_(cycles), log_(log) {}
    // True means finished. A dialog made with 2 cycles returns false at 1 left and true at 0, so
    // it is still current after the first cycle.
    bool process() override {
        log_->push_back("process " + name_);
        return --left_ <= 0;
    }
    void draw() const override { log_->push_back("draw " + name_); }

private:
    std::string name_;
    int left_;
    std::vector<std::string>* log_;
};

TEST_F(LevelCycle, OnlyTheTopDialogRunsAndDrawsAndIsPoppedWhenFinished) {
    std::vector<std::string> log;
    const level_speech_dialog_ptr under = std::make_shared<counted_dialog>("under", 5, &log);
    const level_speech_dialog_ptr top = std::make_shared<counted_dialog>("top", 2, &log);
    EXPECT_FALSE(lvl_->current_speech_dialog());
    // Removing from an empty stack has to be accepted without effect.
    lvl_->remove_speech_dialog();
    lvl_->add_speech_dialog(under);
    lvl_->add_speech_dialog(top);
    lvl_->draw_status();
    lvl_->process();
    EXPECT_EQ(lvl_->current_speech_dialog(), top);
    // Finished in this cycle: popped at its end, the one under it current.
    lvl_->process();
    EXPECT_EQ(lvl_->current_speech_dialog(), under);
    lvl_->draw_status();
    // "under" is never processed while it is covered, so its five cycles are not used up. The
    // level has no player, which shows that dialogs advance without one.
    EXPECT_EQ(log,
              (std::vector<std::string>{"draw top", "process top", "process top", "draw under"}));
    lvl_->remove_speech_dialog();
    EXPECT_FALSE(lvl_->current_speech_dialog());
}

// The levels a level's "preloads" names are built ahead, one every 500 cycles from its start.
TEST_F(LevelCycleFiles, TheListedLevelsArePreloadedOneEveryFiveHundredCycles) {
    // The hook captures nothing and can be called from the threads that load levels, hence statics
    // behind a lock. They outlive the test, so the list is emptied first in case the test is
    // repeated.
    static std::mutex built_lock;
    static std::vector<std::string> built;
    built.clear();
    level_hooks hooks = get_level_hooks();
    hooks.record_load_time = [](const std::string& id, int) {
        std::lock_guard<std::mutex> hold(built_lock);
        built.push_back(id);
    };
    set_level_hooks(hooks);
    for (const char* name : {"a.cfg", "b.cfg", "c.cfg"})
        write(std::string("data/level/") + name, "[level]\ngui=\"none\"\n[/level]\n");
    // c.cfg exists as well but is not listed, so it must never appear among the levels built.
    write("data/level/hub.cfg", "[level]\npreloads=\"a.cfg,b.cfg\"\n[/level]\n");
    diagnostics::capture reports;
    const level_ptr hub = load("hub.cfg");
    const auto built_so_far = [] {
        // Waits for the loaders before reading, or a level still being built could be missed and
        // the comparison would depend on timing.
        wait_for_level_loaders();
        std::lock_guard<std::mutex> hold(built_lock);
        return built;
    };
    // Cycles 0, 500 and 1000 are the first, 501st and 1001st.
    const struct {
        int cycles;
        std::vector<std::string> built;
    } steps[] = {{1, {"hub.cfg", "a.cfg"}},
                 {499, {"hub.cfg", "a.cfg"}},
                 {1, {"hub.cfg", "a.cfg", "b.cfg"}},
                 {500, {"hub.cfg", "a.cfg", "b.cfg"}}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.cycles; ++i)
            hub->process();
        EXPECT_EQ(built_so_far(), step.built) << hub->cycle();
    }
    EXPECT_EQ(hub->cycle(), 1001);
}

}  // namespace
