// The object management built-ins run as handlers in a level of the tests: spawns placed at their
// midpoint, with their events, removed again when their commands leave them in solid, or dropped
// when they cannot be placed; objects made and added, twice or into solid; the level's cap on
// the characters formulas add; the event, group, facing, teleport and schedule commands; and the
// values of get_object, group_size and time.
#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "object_functions_support.hpp"
#include "objects/collision_utils.hpp"
#include "objects/test_entity.hpp"

namespace {

// Runs the object-management built-ins as formulas of one "parent" object and checks what they
// leave in the level and in the objects' own variables. The test types carry handlers that write
// each event they hear into vars, so a test fires a command on the parent and then reads those
// vars to learn who was told, how often and with what argument. A formula is either fired as a
// handler, or evaluated first to a command value that the test executes itself, which separates
// what happens at evaluation from what happens at execution. Membership in the level is checked
// apart from the events, because a spawn can hear its events and still be removed.
class ObjectManagement : public object_functions_fixture {
protected:
    void SetUp() override {
        // The base fixture installs the object-functions table, so it runs before any type whose
        // handlers use those functions is written.
        object_functions_fixture::SetUp();
        // A failed add records what was collided with, then kills the object only if the test has
        // set die_on_failure on it. Both outcomes thus come from one type.
        const std::string handlers =
            "solid_dimensions=body\n[vars]\nspawned=0\n[/vars]\n"
            "on_spawned=\"set(vars.spawned, vars.spawned + 1)\"\n"
            "on_add_object_fail=\"[set(vars.failed, arg.collide_with), "
            "if(vars.die_on_failure, die())]\"\n"
            "on_x=\"set(vars.x_heard, vars.x_heard + 1)\"\n"
            "on_y=\"set(vars.y_arg, arg)\"\n";
        // The body of the tests' objects, and a frame 40 x 20 at scale 1.
        put_object("box", handlers);
        // The rect's ends are inclusive, so 0,0,39,19 is 40 pixels wide and 20 high. The expected
        // spawn corners in the tests are derived from that size.
        put_object("wide", handlers + "[animation]\nid=stand\nrect=0,0,39,19\nscale=1\n[/animation]\n",
                   false);
        // The spawning side: it counts its children and keeps the last child and the spawner named
        // in the event. The whole argument of a failed add goes to told, so a null there means the
        // parent was not informed.
        put_object("parent",
                   "[vars]\nchildren=0\nx_heard=0\n[/vars]\n"
                   "on_child_spawned=\"[set(vars.children, vars.children + 1), "
                   "set(vars.last_child, arg.child), set(vars.spawner, arg.spawner)]\"\n"
                   "on_add_object_fail=\"set(vars.told, arg)\"\n"
                   "on_x=\"set(vars.x_heard, vars.x_heard + 1)\"\n"
                   "on_y=\"set(vars.y_arg, arg)\"\n");
        ob_ = place("parent", 500, 100);
    }
    // A variable that was never set reads as null, which the tests use to show that a command has
    // not run yet or ran on another object.
    variant var(const custom_object& o, const std::string& name) const {
        return o.vars()->query_value(name);
    }
    // Compares by identity, so an object the test still points to counts as absent once the level
    // has let go of it.
    bool in_level(const entity* e) const {
        for (const level_entity_ptr& c : lvl_->get_chars()) {
            if (c.get() == e) return true;
        }
        return false;
    }
    // Null until the parent has heard on_child_spawned, and replaced by each later spawn. A test
    // that needs an earlier child must fetch it before spawning again.
    custom_object* last_child() const { return var(*ob_, "last_child").try_convert<custom_object>(); }

    custom_object_ptr ob_;
};

TEST_F(ObjectManagement, ASpawnIsCentredOnItsMidpointAndHearsOfItself) {
    run(*ob_, "spawn('wide', 100, 300, 1)");
    custom_object* child = last_child();
    ASSERT_TRUE(child);
    // The midpoint (100, 300) less half of 40 x 20 gives the upper left corner: 100 - 20 = 80 and
    // 300 - 10 = 290.
    EXPECT_EQ(child->x(), 80);
    EXPECT_EQ(child->y(), 290);
    EXPECT_TRUE(child->face_right());
    EXPECT_TRUE(in_level(child));
    EXPECT_EQ(var(*child, "spawned").as_int(), 1);
    EXPECT_EQ(var(*ob_, "children").as_int(), 1);
    EXPECT_EQ(var(*ob_, "spawner").try_convert<custom_object>(), ob_.get());

    // Every run makes a new object; facing 0 is left.
    const variant cmd = value(*ob_, "spawn('box', 200, 300, 0)");
    // The formula is evaluated once and its command executed twice, so two children must come from
    // the executions, not from the evaluation.
    ob_->execute_command(cmd);
    custom_object* first = last_child();
    ob_->execute_command(cmd);
    EXPECT_NE(last_child(), first);
    EXPECT_FALSE(last_child()->face_right());
    // One child from the first spawn and two from the repeated command.
    EXPECT_EQ(var(*ob_, "children").as_int(), 3);
}

TEST_F(ObjectManagement, ASpawnedPlayerIsTheLevelsPlayer) {
    run(*ob_, "spawn_player('wide', 100, 300, 1)");
    custom_object* child = last_child();
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->is_human());
    // Adding the child is not enough: the level must also take it as its player, and it still
    // hears on_spawned like a plain spawn.
    EXPECT_EQ(lvl_->player().get(), child);
    EXPECT_EQ(child->x(), 80);
    EXPECT_EQ(var(*child, "spawned").as_int(), 1);
}

TEST_F(ObjectManagement, ASpawnItsCommandsLeaveInSolidIsRemovedAfterItsEvents) {
    // The commands make the level solid where the child stands.
    run(*ob_, "spawn('box', 100, 300, 1, set_solid(0, 0, 1023, 639, 1))");
    // The parent knows the child although it is no longer in the level, because the events are
    // sent before the check that removes it.
    custom_object* child = last_child();
    ASSERT_TRUE(child);
    EXPECT_EQ(var(*child, "spawned").as_int(), 1);
    EXPECT_EQ(var(*ob_, "children").as_int(), 1);
    EXPECT_FALSE(in_level(child));

    // Nowhere free within reach: nothing is added and nobody hears of it.
    const std::size_t before = lvl_->get_chars().size();
    // The solid area made above is still there and surrounds (300, 300) widely. The children count
    // therefore stays at 1, where a spawn that was placed and then removed would have raised it to
    // 2.
    run(*ob_, "spawn('box', 300, 300, 1)");
    EXPECT_EQ(lvl_->get_chars().size(), before);
    EXPECT_EQ(var(*ob_, "children").as_int(), 1);
}

TEST_F(ObjectManagement, ObjectsAreMadeOutsideTheLevelAndAddedOnce) {
    // The map at the end sets properties on the new object, here hitpoints and alpha, before
    // anything else sees it.
    const variant made =
        value(*ob_, "object('wide', 100, 300, 1, {'hitpoints' -> 5, 'alpha' -> 128})");
    custom_object* box = made.try_convert<custom_object>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x(), 80);
    EXPECT_EQ(box->hitpoints(), 5);
    EXPECT_EQ(box->draw_color().a(), 128);
    EXPECT_FALSE(in_level(box));

    // The scope adds the name box to what the parent already offers, so a formula can refer to an
    // object that exists only in the test.
    const game_logic::map_formula_callable_ptr scope(new game_logic::map_formula_callable(ob_.get()));
    scope->add("box", made);
    const variant add = compile("add_object(box)")->execute(*scope);
    ob_->execute_command(add);
    EXPECT_TRUE(in_level(box));
    // Already there, a second add changes nothing.
    const std::size_t count = lvl_->get_chars().size();
    ob_->execute_command(add);
    EXPECT_EQ(lvl_->get_chars().size(), count);
    ob_->execute_command(compile("remove_object(box)")->execute(*scope));
    EXPECT_FALSE(in_level(box));

    // Not an object: no command.
    diagnostics::capture printed;
    // The report comes when the formula is evaluated, and no command results. A null object, tried
    // next, gives no command either but is passed over silently.
    EXPECT_TRUE(value(*ob_, "add_object(5)").is_null());
    EXPECT_EQ(printed.take(), "OBJECT NOT VALID!\n");
    EXPECT_TRUE(value(*ob_, "remove_object(null())").is_null());
    EXPECT_EQ(printed.take(), "");

    // A midpoint out of the coordinate range makes no object, and the game goes on.
    EXPECT_TRUE(value(*ob_, "object('wide', 2147483647, 0, 1)").is_null());
    // Only the start of the report is compared; the reason that follows the colon is left open.
    EXPECT_EQ(printed.take().find("ERROR: object('wide', 2147483647, 0): "), 0u);
    run(*ob_, "spawn('wide', -2147483647, 0, 1)");
    EXPECT_EQ(printed.take().find("ERROR: spawn('wide', -2147483647, 0): "), 0u);
}

// The caller hears of the failure only when the object outlives its own handler.
TEST_F(ObjectManagement, AnAddIntoSolidFailsOnBothUnlessTheObjectDied) {
    // Covers the place where the box is added below, so that each add in the loop fails.
    lvl_->add_solid_rect(0, 0, 1024, 640, 100, 100, 0);
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies);
        // object() does not look at solidity: the box is made inside the solid area, and only
        // add_object refuses it.
        const variant made = value(*ob_, "object('box', 100, 300, 1)");
        custom_object* box = made.try_convert<custom_object>();
        box->vars()->set_value("die_on_failure", variant(dies ? 1 : 0));
        // Cleared for each pass, or the second would still see what the parent was told in the
        // first.
        ob_->vars()->set_value("told", variant());
        const game_logic::map_formula_callable_ptr scope(
            new game_logic::map_formula_callable(ob_.get()));
        scope->add("box", made);
        ob_->execute_command(compile("add_object(box)")->execute(*scope));
        EXPECT_FALSE(in_level(box));
        EXPECT_TRUE(box->vars()->query_value("failed").is_null());  // level solidity only
        EXPECT_EQ(box->destroyed(), dies);
        const variant told = var(*ob_, "told");
        if (dies) {
            EXPECT_TRUE(told.is_null());
        } else {
            ASSERT_TRUE(told.is_callable());
            // The parent's argument names the object that failed, while the object's own handler
            // gets what it collided with.
            EXPECT_EQ(told.query_value("object").try_convert<custom_object>(), box);
        }
    }
}

// Formulas add no characters beyond 100,000 in a level: a spawn is dropped with a report, an add
// fails as one into solid does.
TEST_F(ObjectManagement, FormulasAddNoCharactersBeyondTheLevelsCap) {
    // The parent already counts, so the loop fills up to the cap instead of adding 100,000. The
    // fillers stand far from (100, 300), which leaves the cap as the reason for the refusal.
    while (lvl_->get_chars().size() < 100000)
        lvl_->add_character(entity_ptr(new test_entity(nullptr, -5000, -5000)));
    diagnostics::capture printed;
    run(*ob_, "spawn('box', 100, 300, 1)");
    EXPECT_EQ(lvl_->get_chars().size(), 100000u);
    EXPECT_EQ(var(*ob_, "children").as_int(), 0);
    EXPECT_EQ(printed.take(),
              "ERROR: spawn('box') IN LEVEL objects, WHICH HOLDS 100000 CHARACTERS, THE MOST "
              "FORMULAS MAY ADD (100000); IT IS NOT ADDED\n");

    const variant made = value(*ob_, "object('box', 100, 300, 1)");
    const game_logic::map_formula_callable_ptr scope(new game_logic::map_formula_callable(ob_.get()));
    scope->add("box", made);
    ob_->execute_command(compile("add_object(box)")->execute(*scope));
    EXPECT_EQ(lvl_->get_chars().size(), 100000u);
    // Unlike the dropped spawn, which raised no event, the refused add reaches the parent's
    // on_add_object_fail.
    EXPECT_TRUE(var(*ob_, "told").is_callable());
    EXPECT_NE(printed.take().find("ERROR: add_object('box') IN LEVEL objects"), std::string::npos);
}

TEST_F(ObjectManagement, FireEventForms) {
    const custom_object_ptr other = place("box", 100, 300);
    const game_logic::map_formula_callable_ptr scope(new game_logic::map_formula_callable(ob_.get()));
    scope->add("other", variant(other.get()));
    scope->add("mine", variant(ob_.get()));
    const struct {
        const char* text;
        int self_x, other_x;
        const char* y_arg;  // who received y, with the executing object as the argument
    } cases[] = {
        {"fire_event('x')", 1, 0, ""},
        {"fire_event(other, 'x')", 0, 1, ""},
        {"fire_event('y', mine)", 0, 0, "self"},
        {"fire_event(other, 'y', mine)", 0, 0, "other"},
        {"fire_event(null(), 'x')", 0, 0, ""},
        {"fire_event(null(), 'x', mine)", 0, 0, ""},
        {"fire_event(null(), 'x', 5)", 0, 0, ""},
    };
    // A lone event name goes to the executing object, and a leading object redirects it. A null
    // target gives no command whatever follows: even the 5 passes, though fire_event('x', 5) stops
    // the program.
    for (const auto& c : cases) {
        for (custom_object* o : {ob_.get(), other.get()}) {
            o->vars()->set_value("x_heard", variant(0));
            o->vars()->set_value("y_arg", variant());
        }
        const variant cmd = compile(c.text)->execute(*scope);
        // Nobody is expected to hear these forms, so they must already evaluate to null. Executing
        // that null below must then do nothing.
        if (c.self_x + c.other_x == 0 && !*c.y_arg) {
            EXPECT_TRUE(cmd.is_null()) << c.text;
        }
        ob_->execute_command(cmd);
        EXPECT_EQ(var(*ob_, "x_heard").as_int(), c.self_x) << c.text;
        EXPECT_EQ(var(*other, "x_heard").as_int(), c.other_x) << c.text;
        const std::string y = c.y_arg;
        EXPECT_EQ(var(*ob_, "y_arg").try_convert<custom_object>(), y == "self" ? ob_.get() : nullptr)
            << c.text;
        EXPECT_EQ(var(*other, "y_arg").try_convert<custom_object>(),
                  y == "other" ? ob_.get() : nullptr)
            << c.text;
    }
}

TEST_F(ObjectManagement, GroupsFacingAndTheSimpleCommands) {
    // No argument, or a negative one, makes a new group only for an object in none.
    run(*ob_, "set_group()");
    // The parent was in no group and gets the first new one, 0. The -3 that follows leaves it
    // there, while the same call on the other object, still in none, makes group 1.
    EXPECT_EQ(ob_->group(), 0);
    run(*ob_, "set_group(-3)");
    EXPECT_EQ(ob_->group(), 0);
    const custom_object_ptr other = place("parent", 100, 100);
    run(*other, "set_group(-3)");
    EXPECT_EQ(other->group(), 1);
    run(*other, "set_group(0)");
    EXPECT_EQ(other->group(), 0);
    diagnostics::capture printed;
    // Group 1 is empty by now but still counts, hence the 2 groups in the report. An index past
    // them changes nothing.
    run(*other, "set_group(5)");
    EXPECT_EQ(other->group(), 0);
    EXPECT_EQ(printed.take(),
              "ERROR: set_group(5) IN LEVEL objects, WHICH HAS 2 GROUPS; THE OBJECT STAYS IN ITS "
              "GROUP\n");
    // No level cycle has run to choose the active characters, so they are set by hand before the
    // groups are counted.
    lvl_->set_active_chars(lvl_->get_chars());
    EXPECT_EQ(value(*ob_, "group_size(level, 0)").as_int(), 2);
    EXPECT_EQ(value(*ob_, "group_size(level, 99)").as_int(), 0);

    // Anything above zero faces right, zero and below left. The expected values alternate, so from
    // the second call on, a call without effect would be noticed.
    for (const auto& c : {std::make_pair("facing(2)", true), std::make_pair("facing(0)", false),
                          std::make_pair("facing(1)", true), std::make_pair("facing(-1)", false)}) {
        run(*ob_, c.first);
        EXPECT_EQ(ob_->face_right(), c.second) << c.first;
    }

    run(*ob_, "set_var('n', [1, 2])");
    EXPECT_EQ(var(*ob_, "n").num_elements(), 2u);
    const custom_object_ptr boss = make("parent", 700, 100);
    boss->set_label("boss");
    lvl_->add_character(boss);
    // execute() runs the command on the object it is given: m must appear on the boss and stay
    // unset on the caller.
    run(*ob_, "execute(get_object(level, 'boss'), set_var('m', 4))");
    EXPECT_EQ(var(*boss, "m").as_int(), 4);
    EXPECT_TRUE(var(*ob_, "m").is_null());
    EXPECT_TRUE(value(*ob_, "get_object(level, 'nobody')").is_null());
    // Something that is not a level gives null here, whereas group_size stops the program for the
    // same mistake.
    EXPECT_TRUE(value(*ob_, "get_object(me, 'boss')").is_null());
    EXPECT_TRUE(value(*ob_, "get_object(null(), 'boss')").is_null());

    run(*ob_, "die()");
    EXPECT_TRUE(ob_->destroyed());
}

TEST_F(ObjectManagement, TeleportTakesThePortalOnTheNextCycle) {
    // A null destination is accepted and becomes an empty level name, with the starting position
    // as the place to arrive.
    run(*ob_, "teleport(null())");
    const level::portal* p = lvl_->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->level_dest, "");
    EXPECT_EQ(p->dest_label, "");
    EXPECT_TRUE(p->dest_starting_pos && p->automatic);

    run(*ob_, "teleport('cave.cfg', 'door', 'fade')");
    p = lvl_->get_active_portal();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->level_dest, "cave.cfg");
    EXPECT_EQ(p->dest_label, "door");
    EXPECT_EQ(p->transition, "fade");

    // Refused as the level loader refuses it.
    diagnostics::capture printed;
    run(*ob_, "teleport('../../etc/passwd')");
    // The portal to cave.cfg read just above must not be handed back either after the refusal.
    EXPECT_FALSE(lvl_->get_active_portal());
    EXPECT_EQ(printed.take().find("ERROR: teleport('../../etc/passwd') NAMES THE LEVEL "
                                  "'../../etc/passwd', WHICH IS REFUSED: "),
              0u);
}

TEST_F(ObjectManagement, ScheduledCommandsRunWhenTheObjectIsProcessed) {
    run(*ob_, "[schedule(0, set_var('now', 1)), schedule(2, set_var('later', 1))]");
    // Even a delay of 0 waits for the scheduled commands to be run; it does not take effect inside
    // the handler.
    EXPECT_TRUE(var(*ob_, "now").is_null());
    ob_->run_scheduled_commands(lvl_->cycle());
    EXPECT_EQ(var(*ob_, "now").as_int(), 1);
    EXPECT_TRUE(var(*ob_, "later").is_null());
    // The level's own cycle does not advance here. Passing a cycle two higher is enough to make
    // the second command due.
    ob_->run_scheduled_commands(lvl_->cycle() + 2);
    EXPECT_EQ(var(*ob_, "later").as_int(), 1);
}

// Each call draws a number before it reads the clock, so neither is folded into a constant.
TEST_F(ObjectManagement, TimeIsNeverFolded) {
    const game_logic::const_formula_ptr f = compile("[time(), time()]");
    // Seeded after compiling, so that only numbers drawn during the execution count.
    rng::set_seed(34);
    const int before = int(std::time(nullptr));
    const variant times = f->execute(*ob_);
    const unsigned seed_after = rng::get_seed();
    // Replays the same seed with exactly two draws. The states match only if each of the two
    // time() calls drew one number while the formula ran.
    rng::set_seed(34);
    rng::generate();
    rng::generate();
    EXPECT_EQ(seed_after, rng::get_seed());
    EXPECT_GE(times[0].as_int(), before);
    // The clock may tick between the two calls, so the second may be later but not earlier.
    EXPECT_GE(times[1].as_int(), times[0].as_int());
}

// The alias shares the fixture under a name ending in DeathTest, which GoogleTest runs ahead of
// the other suites.
typedef ObjectManagement ObjectManagementDeathTest;

TEST_F(ObjectManagementDeathTest, WrongKindsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char *text, *message;
    } cases[] = {
        {"fire_event('x', 5)", "expected object but found int"},
        {"fire_event(me, 'x', null())", "expected object but found null"},
        {"group_size(me, 0)", "could not convert type"},
        {"execute(null(), die())", "could not convert type"},
        {"teleport(5)", "expected string but found int"},
    };
    // The formulas are only evaluated, never executed, so the wrong kinds must be caught while the
    // command is being made.
    for (const auto& c : cases)
        EXPECT_DEATH(value(*ob_, c.text), c.message) << c.text;
}

}  // namespace
