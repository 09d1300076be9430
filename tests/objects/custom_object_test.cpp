// Custom objects: what a new object takes from its type, copies, its own platform and parent;
// events through the object's handler and then its type's, swallowing, the destroyed object,
// both stacks when a command throws, nesting without end, commands nested too deep, dying and
// scheduled commands.
#include "objects/custom_object.hpp"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_profiler.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/object_events.hpp"
#include "custom_object_support.hpp"

namespace {

using namespace custom_object_support;

game_logic::const_formula_ptr handler(const std::string& text) {
    return game_logic::const_formula_ptr(new game_logic::formula(
        ksn::value(text), test_commands(), &custom_object_callable::instance()));
}

variant nested(variant v, int lists) {
    for (int i = 0; i != lists; ++i) {
        std::vector<variant> wrap(1, v);
        v = variant(&wrap);
    }
    return v;
}

class CustomObject : public objects_fixture {};

TEST_F(CustomObject, ANewObjectTakesItsTypesValues) {
    put_object("crate", "hitpoints=5\nzorder=7\n[vars]\ncount=3\n[/vars]\n[tmp]\nt=1\n[/tmp]\n"
                        "tags=wood,heavy\nsolid_dimensions=crates\n");
    const custom_object_ptr o = make("crate", 10, 20, false);
    EXPECT_EQ(o->hitpoints(), 5);
    EXPECT_EQ(o->max_hitpoints(), 5);
    EXPECT_EQ(o->sound_volume(), 128);
    EXPECT_EQ(o->query_value("time_in_animation_delta").as_int(), 1);
    EXPECT_EQ(o->zorder(), 7);
    EXPECT_TRUE(boost::regex_match(o->label(), boost::regex("_[0-9a-f]+"))) << o->label();
    EXPECT_EQ(o->frame_name(), "normal");
    EXPECT_EQ(o->current_frame().id(), "stand");
    EXPECT_EQ(o->x(), 10);
    EXPECT_EQ(o->y(), 20);
    EXPECT_FALSE(o->face_right());
    EXPECT_EQ(o->vars()->query_value("count").as_int(), 3);
    EXPECT_EQ(o->tmp_vars().query_value("t").as_int(), 1);
    EXPECT_EQ(o->tags().query_value("heavy").as_int(), 1);
    // The solid rect stands where the frame is, mirrored facing left.
    EXPECT_EQ(o->solid_rect(), rect(10 + 32 - 12 - 20, 20, 20, 40));
    EXPECT_EQ(o->solid_dimensions(), 1u << (get_solid_dimension_id("crates") % 32));
    EXPECT_EQ(o->weak_solid_dimensions(), o->solid_dimensions());
}

TEST_F(CustomObject, CopiesShareWhatTheyMayAndOwnTheirVariables) {
    put_object("door");
    const custom_object_ptr o = make("door", 5, 6);
    o->set_label("door1");
    std::vector<variant> area = {variant(0), variant(0), variant(4), variant(4)};
    o->set_value("draw_area", variant(&area));
    area = {variant(0), variant(0), variant(100), variant(100)};
    o->set_value("activation_area", variant(&area));
    std::vector<variant> xs = {variant(1), variant(2)};
    o->set_value("x_schedule", variant(&xs));
    o->set_platform_area(rect(0, 4, 16, 1));
    o->set_text("", "default", 2, false);
    o->set_value("count", variant(1));

    o->calculate_solid_rect();
    const entity_ptr clone = o->clone();
    const entity_ptr backup = o->backup();
    EXPECT_NE(clone->label(), "door1");
    EXPECT_EQ(clone->label()[0], '_');
    EXPECT_EQ(backup->label(), "door1");

    custom_object& copy = static_cast<custom_object&>(*clone);
    EXPECT_EQ(copy.x(), 5);
    EXPECT_FALSE(copy.draw_area());
    EXPECT_FALSE(copy.activation_area());
    EXPECT_FALSE(copy.get_position_schedule());
    EXPECT_FALSE(copy.platform());
    EXPECT_TRUE(o->platform());
    EXPECT_EQ(copy.text(), o->text());
    copy.set_value("count", variant(2));
    EXPECT_EQ(o->query_value("count").as_int(), 1);
    EXPECT_EQ(copy.query_value("count").as_int(), 2);
}

TEST_F(CustomObject, AnEmptyPlatformAreaRemovesTheObjectsOwnPlatform) {
    put_object("lift");
    const custom_object_ptr o = make("lift");
    o->set_platform_area(rect(0, 0, 10, 1));
    o->calculate_solid_rect();
    EXPECT_EQ(o->platform_rect(), rect(0, 0, 20, 1));
    o->set_platform_area(rect(0, 0, 10, 0));
    o->calculate_solid_rect();
    EXPECT_FALSE(o->platform());
    EXPECT_EQ(o->platform_rect(), rect());
}

TEST_F(CustomObject, AChildFollowsThePointOfItsParentFromWhereItIs) {
    put_object("rider");
    const custom_object_ptr parent = make("rider", 100, 50), child = make("rider", 0, 0);
    child->set_parent(parent, "");
    EXPECT_EQ(child->parent_position(), parent->midpoint());
    EXPECT_EQ(child->query_value("relative_x").as_int(), -parent->midpoint().x);
    child->set_parent(nullptr, "");
    EXPECT_EQ(child->parent_position(), point(0, 0));
}

// The instance's handler runs first; a swallow anywhere in its value keeps the type's handler
// from running, while every command of the value still runs.
TEST_F(CustomObject, ASwallowInTheInstanceHandlerKeepsTheTypesFromRunning) {
    put_object("frog", "on_croak=\"note('type')\"\non_hop=\"note('type hop')\"\n");
    const custom_object_ptr o = place("frog", 0, 0);
    const struct {
        const char* instance;
        std::vector<std::string> notes;
    } cases[] = {
        {"note('instance')", {"frog:instance", "frog:type"}},
        {"[note('a'), swallow()]", {"frog:a"}},
        {"[note('a'), swallow(), note('b')]", {"frog:a", "frog:b"}},
        {"[[note('a'), [swallow()]], note('b')]", {"frog:a", "frog:b"}},
        {"[[note('1'), note('2')], note('3')]", {"frog:1", "frog:2", "frog:3", "frog:type"}},
        {"5 > 3", {"frog:type"}},
    };
    const int croak = get_object_event_id("croak");
    for (const auto& c : cases) {
        notes().clear();
        o->set_event_handler(croak, handler(c.instance));
        o->handle_event("croak");
        EXPECT_EQ(notes(), c.notes) << c.instance;
    }
    // The type's handler alone.
    notes().clear();
    o->handle_event("hop");
    EXPECT_EQ(notes(), std::vector<std::string>{"frog:type hop"});
}

TEST_F(CustomObject, ADestroyedObjectHearsOnlyDie) {
    put_object("moth", "hitpoints=3\non_process=\"note('process')\"\non_timer=\"note('timer')\"\n"
                       "on_collide_feet=\"note('feet')\"\non_die=\"note('die')\"\n");
    const custom_object_ptr o = place("moth", 0, 0);
    o->die_with_no_event();
    EXPECT_TRUE(o->destroyed());
    for (int id : {OBJECT_EVENT_PROCESS, OBJECT_EVENT_TIMER, OBJECT_EVENT_COLLIDE_FEET})
        o->handle_event(id);
    EXPECT_TRUE(notes().empty());
    o->handle_event(OBJECT_EVENT_DIE);
    EXPECT_EQ(notes(), std::vector<std::string>{"moth:die"});
    EXPECT_EQ(custom_object::events_handled, 1);
}

TEST_F(CustomObject, AnEventWithoutHandlersPushesAndCountsNothing) {
    put_object("stone", "on_look=\"[note('look'), note(str(size(call_stack))), fire('nothing'), "
                        "note(str(size(call_stack)))]\"\n");
    const custom_object_ptr o = place("stone", 0, 0);
    o->handle_event("nothing");
    EXPECT_EQ(custom_object::events_handled, 0);
    EXPECT_EQ(formula_profiler::event_call_stack.size(), 0);
    o->handle_event("look");
    EXPECT_EQ(custom_object::events_handled, 1);
    EXPECT_EQ(notes(), (std::vector<std::string>{"stone:look", "stone:1", "stone:1"}));
}

// A handler reads its event's argument as "arg", and names no property answers from it; the
// argument of an outer event comes back when an inner one ends.
TEST_F(CustomObject, HandlersReadTheirEventsArgument) {
    put_object("bell", "on_ring=\"[note(arg.who), fire('echo'), note(who)]\"\n"
                       "on_echo=\"note('echo ' + str(who))\"\n");
    const custom_object_ptr o = place("bell", 0, 0);
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
    arg->add("who", variant("ann"));
    o->handle_event("ring", arg.get());
    EXPECT_EQ(notes(), (std::vector<std::string>{"bell:ann", "bell:echo null()", "bell:ann"}));
    EXPECT_TRUE(o->query_value("who").is_null());
}

TEST_F(CustomObject, BothStacksArePoppedWhenACommandThrows) {
    put_object("trap", "on_spring=\"[note('before'), fire('inner')]\"\n"
                       "on_inner=\"[note('inner'), fail(), note('never')]\"\n");
    const custom_object_ptr o = place("trap", 0, 0);
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
    arg->add("mark", variant(1));
    EXPECT_THROW(o->handle_event("spring", arg.get()), std::runtime_error);
    EXPECT_EQ(notes(), (std::vector<std::string>{"trap:before", "trap:inner"}));
    EXPECT_EQ(formula_profiler::event_call_stack.size(), 0);
    // No argument is left on the object's own stack.
    EXPECT_TRUE(o->query_value("mark").is_null());
    EXPECT_TRUE(o->query_value("arg").is_null());
    // And the object goes on handling events.
    notes().clear();
    EXPECT_THROW(o->handle_event("spring"), std::runtime_error);
    EXPECT_EQ(notes().front(), "trap:before");
    EXPECT_EQ(formula_profiler::event_call_stack.size(), 0);
}

// The handlers collected when the event fired run, whatever the first does to the object.
TEST_F(CustomObject, TheTypesHandlerRunsAfterTheFirstChangesOrKillsTheObject) {
    put_object("newt", "on_change=\"note('newt handler')\"\non_die=\"note('dies')\"\n");
    put_object("eft");
    const custom_object_ptr o = place("newt", 0, 0);
    const int change = get_object_event_id("change");
    o->set_event_handler(change, handler("[put('hitpoints', 0), put('type', 'eft'), "
                                         "note('instance')]"));
    o->handle_event(change);
    EXPECT_EQ(notes(),
              (std::vector<std::string>{"newt:dies", "eft:instance", "eft:newt handler"}));
    EXPECT_EQ(o->type()->id(), "eft");
    EXPECT_TRUE(o->destroyed());
}

TEST_F(CustomObject, InstanceHandlersGrowWithTheirIds) {
    put_object("toad");
    const custom_object_ptr o = make("toad");
    for (int id : {0, 1, 2})
        o->set_event_handler(id, handler("note('x')"));
    o->set_event_handler(40, handler("note('forty')"));
    for (int id = 3; id != 40; ++id)
        EXPECT_FALSE(o->get_event_handler(id)) << id;
    EXPECT_TRUE(o->get_event_handler(40));
    EXPECT_FALSE(o->get_event_handler(41));
    EXPECT_FALSE(o->get_event_handler(100));
    o->set_event_handler(40, nullptr);
    EXPECT_FALSE(o->get_event_handler(40));
}

TEST_F(CustomObject, AnObjectWhoseDieHandlerHealsItLivesOn) {
    put_object("phoenix", "hitpoints=2\non_die=\"[note('die'), put('hitpoints', 4)]\"\n");
    const custom_object_ptr o = place("phoenix", 0, 0);
    o->die();
    EXPECT_FALSE(o->destroyed());
    EXPECT_EQ(o->hitpoints(), 4);
    EXPECT_EQ(notes(), std::vector<std::string>{"phoenix:die"});
}

TEST_F(CustomObject, CommandsDueByACycleAllRunThenInTheirOrder) {
    put_object("clock");
    const custom_object_ptr o = place("clock", 0, 0);
    o->add_scheduled_command(7, variant(new note_command("c")));
    o->add_scheduled_command(5, variant(new note_command("a")));
    o->add_scheduled_command(5, variant(new note_command("b")));
    o->add_scheduled_command(9, variant(new note_command("later")));
    o->run_scheduled_commands(4);
    EXPECT_TRUE(notes().empty());
    o->run_scheduled_commands(7);
    EXPECT_EQ(notes(), (std::vector<std::string>{"clock:a", "clock:b", "clock:c"}));
}

// A value wrapped in itself every time it runs nests its lists deeper each time: from 1000 lists
// on it is refused with an error instead of being run, and the game goes on.
TEST_F(CustomObject, CommandListsNestedTooDeepAreRefused) {
    put_object("onion", "on_peel=\"[put('wrap', [wrap]), wrap]\"\n[vars]\nwrap=\"[]\"\n[/vars]\n");
    const custom_object_ptr o = place("onion", 0, 0);
    const variant command(new note_command("core"));
    EXPECT_TRUE(o->execute_command(nested(command, 1000)));
    EXPECT_EQ(notes(), std::vector<std::string>{"onion:core"});
    notes().clear();
    diagnostics::capture captured;
    EXPECT_TRUE(o->execute_command(nested(command, 1001)));
    EXPECT_TRUE(notes().empty());
    EXPECT_NE(captured.take().find("ERROR: COMMANDS NESTED MORE THAN 1000 LISTS DEEP ARE NOT RUN"),
              std::string::npos);

    o->set_value("wrap", nested(command, 990));
    for (int i = 0; i != 20; ++i)
        o->handle_event("peel");
    // Runs while it is nested less deep than the limit (in the handler's own list), then never
    // again.
    EXPECT_EQ(notes().size(), 10u);
}

class CustomObjectDeathTest : public objects_fixture {};

// Runs f on a thread of its own with a stack of that many bytes.
template <typename F>
void on_a_stack_of(std::size_t bytes, F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    pthread_create(
        &thread, &attr, [](void* p) -> void* {
            (*static_cast<F*>(p))();
            return nullptr;
        },
        &f);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// An event whose handler fires it again, directly or through another or a property write that
// fires events of its own, stops at the event stack's depth with its message. The depth fits in
// a stack of 8 MB in release builds; checked builds take more of the stack per event, so the
// depth is shown on a larger one.
TEST_F(CustomObjectDeathTest, EventsNestedWithoutEndStopAtTheEventStacksDepth) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_object("echo", "on_ping=\"fire('pong')\"\non_pong=\"fire('ping')\"\n"
                       "on_call=\"[put('animation', 'stand'), note('called')]\"\n"
                       "on_enter_anim=\"fire('call')\"\n");
    for (const char* event : {"ping", "call"}) {
        EXPECT_DEATH(on_a_stack_of(64 << 20, [&] { place("echo", 0, 0)->handle_event(event); }),
                     "object events nested more than 4096 deep")
            << event;
    }
}

// On a stack too small for that depth the nesting stops before the stack's end.
TEST_F(CustomObjectDeathTest, EventsNestedWithoutEndNeverRunTheStackOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_object("echo", "on_ping=\"fire('ping')\"\n");
    EXPECT_DEATH(on_a_stack_of(1 << 20, [&] { place("echo", 0, 0)->handle_event("ping"); }),
                 "object events nested too deep for the machine stack: [0-9]+ deep");
}

}  // namespace
