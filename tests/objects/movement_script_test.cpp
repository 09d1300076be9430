// Movement scripts read from "script" elements: the handlers their targets' objects receive while
// a script runs and get back when it ends, what a target may give, the attributes that are
// handlers, writing back, and texts that do not parse.
#include "objects/movement_script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"
#include "type_test_support.hpp"

namespace {

class MovementScript : public type_files {
protected:
    void SetUp() override {
        type_files::SetUp();
        put_type("toad", type_text("toad"));
        a_.reset(new custom_object("toad", 0, 0, true));
        b_.reset(new custom_object("toad", 50, 0, true));
        // a has a process handler of its own, b none.
        a_->set_event_handler(OBJECT_EVENT_PROCESS, own_);
        names_->add("a", variant(a_.get())).add("b", variant(b_.get()));
    }

    static movement_script read(const std::string& modifications) {
        return movement_script(
            ksn::parse_ksn("[script]\nid=walk\n" + modifications + "[/script]\n"));
    }
    static std::string handler_text(const custom_object& o, int event) {
        const game_logic::const_formula_ptr h = o.get_event_handler(event);
        return h ? h->str() : "none";
    }

    custom_object_ptr a_, b_;
    const game_logic::const_formula_ptr own_{
        new game_logic::formula(ksn::value(std::string("'own'")))};
    const boost::intrusive_ptr<game_logic::map_formula_callable> names_{
        new game_logic::map_formula_callable};
};

// What the target gives decides which objects take the handlers; each gets its own back.
TEST_F(MovementScript, TheObjectsTheTargetNamesTakeTheHandlersUntilItEnds) {
    const struct {
        const char* target;
        const char* a_during;
        const char* b_during;
    } cases[] = {
        {"[a, b]", "'walk'", "'walk'"},
        {"b", "'own'", "'walk'"},
        {"null", "'own'", "none"},
        {"{}", "'own'", "none"},
        {"[3, 'b', {}, names, a]", "'walk'", "none"},
        {"", "'own'", "none"},
    };
    names_->add("names", variant(names_.get()));
    for (const auto& c : cases) {
        const movement_script s = read(std::string("[modification]\ntarget=\"") + c.target +
                                       "\"\non_process=\"'walk'\"\n[/modification]\n");
        level_active_movement_script_ptr active = s.begin_execution(*names_);
        EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), c.a_during) << c.target;
        EXPECT_EQ(handler_text(*b_, OBJECT_EVENT_PROCESS), c.b_during) << c.target;
        active.reset();
        EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), "'own'") << c.target;
        EXPECT_EQ(handler_text(*b_, OBJECT_EVENT_PROCESS), "none") << c.target;
    }
    names_->add("names", variant());
}

// Named twice, in one list or by two modifications, an object still ends with its own handler:
// the newest replacement is undone first.
TEST_F(MovementScript, AnObjectNamedTwiceGetsItsOwnHandlerBack) {
    for (const char* modifications :
         {"[modification]\ntarget=\"[a, a]\"\non_process=\"'walk'\"\n[/modification]\n",
          "[modification]\ntarget=\"a\"\non_process=\"'walk'\"\n[/modification]\n"
          "[modification]\ntarget=\"a\"\non_process=\"'run'\"\n[/modification]\n"}) {
        level_active_movement_script_ptr active = read(modifications).begin_execution(*names_);
        EXPECT_NE(handler_text(*a_, OBJECT_EVENT_PROCESS), "'own'") << modifications;
        active.reset();
        EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), "'own'") << modifications;
    }
}

TEST_F(MovementScript, TheSameScriptBegunTwiceRestoresInTurn) {
    const movement_script s = read("[modification]\ntarget=\"a\"\non_process=\"'walk'\"\n"
                                   "[/modification]\n");
    level_active_movement_script_ptr first = s.begin_execution(*names_);
    level_active_movement_script_ptr second = s.begin_execution(*names_);
    second.reset();
    EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), "'walk'");
    first.reset();
    EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), "'own'");
}

// "on_" alone names no event; on_x names the event x, an id the events give out for it.
TEST_F(MovementScript, OnlyAttributesLongerThanOnNameHandlers) {
    const movement_script s = read("[modification]\ntarget=\"a\"\non_=\"'none'\"\non_x=\"'x'\"\n"
                                   "on_process=\"\"\n[/modification]\n");
    ASSERT_EQ(s.modifications().size(), 1u);
    const movement_script_handlers& h = s.modifications()[0].handlers;
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h.count(""), 0u);
    level_active_movement_script_ptr active = s.begin_execution(*names_);
    EXPECT_EQ(handler_text(*a_, get_object_event_id("x")), "'x'");
    EXPECT_EQ(handler_text(*a_, OBJECT_EVENT_PROCESS), "none") << "an empty text is no handler";
    active.reset();
    EXPECT_EQ(handler_text(*a_, get_object_event_id("x")), "none");
}

// Written back: the same id, targets and texts, handlers in event-name order, and a text that
// was refused as it stood.
TEST_F(MovementScript, AScriptIsWrittenBackAsItWasRead) {
    diagnostics::capture report;
    const movement_script s = read("[modification]\ntarget=\"[a, b]\"\non_process=\"'p'\"\n"
                                   "on_collide=\"'c'\"\n[/modification]\n"
                                   "[modification]\ntarget=\"a +\"\non_die=\"(\"\n"
                                   "[/modification]\n");
    const std::string reported = report.take();
    EXPECT_NE(reported.find("ERROR: MOVEMENT SCRIPT 'walk': TARGET DOES NOT PARSE"),
              std::string::npos)
        << reported;
    EXPECT_NE(reported.find("ERROR: MOVEMENT SCRIPT 'walk': HANDLER on_die DOES NOT PARSE"),
              std::string::npos)
        << reported;
    EXPECT_EQ(ksn::output(s.write()),
              ksn::output(ksn::parse_ksn("[script]\nid=walk\n"
                                         "[modification]\non_collide=\"'c'\"\non_process=\"'p'\"\n"
                                         "target=\"[a, b]\"\n[/modification]\n"
                                         "[modification]\non_die=\"(\"\ntarget=\"a +\"\n"
                                         "[/modification]\n[/script]\n")));
    // The refused target names nothing; the good one still works.
    level_active_movement_script_ptr active = s.begin_execution(*names_);
    EXPECT_EQ(handler_text(*b_, OBJECT_EVENT_PROCESS), "'p'");
}

typedef MovementScript MovementScriptDeathTest;

TEST_F(MovementScriptDeathTest, ATargetOfANumberTextOrMapIsATypeError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* target : {"3", "'a'", "{'k' -> 1}"}) {
        const movement_script s = read(std::string("[modification]\ntarget=\"") + target +
                                       "\"\non_process=\"'walk'\"\n[/modification]\n");
        EXPECT_DEATH(s.begin_execution(*names_), "type error") << target;
    }
}

}  // namespace
