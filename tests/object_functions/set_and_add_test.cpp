// The assignments set and add on custom objects: the slot a key resolves to when compiled, the one
// command refilled while nobody holds it, the member, general and three-argument forms, and
// adding to numbers, lists and strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/ksn_parser.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/type_test_support.hpp"

namespace {

class SetAndAdd : public type_files {
protected:
    void SetUp() override {
        type_files::SetUp();
        static const bool loaded = [] {
            // A body with no parameter x, and one whose second parameter is x.
            init_custom_object_functions(ksn::parse_ksn(R"ksn([functions]
[function]
name="move_to"
args="spot"
formula="set(x, spot)"
[/function]
[function]
name="second_named_x"
args="a, x"
formula="set(x, a)"
[/function]
[/functions]
)ksn"));
            return true;
        }();
        (void)loaded;
        put_type("newt", type_text("newt", "[vars]\ncount=0\nitems=\"['z']\"\nname=\"'ab'\"\n[/vars]\n"));
        put_type("eft", type_text("eft"));
        lvl_->set_boundaries(rect(0, 0, 1000, 1000));
        lvl_->set_as_current_level();
        ob_.reset(new custom_object("newt", 10, 20, true));
        other_.reset(new custom_object("newt", 300, 300, true));
        lvl_->add_character(ob_);
        lvl_->add_character(other_);
    }
    void TearDown() override {
        ob_.reset();
        other_.reset();
        lvl_.reset();
        type_files::TearDown();
    }

    // Compiled as object handlers are, against the property table; without it when asked.
    static game_logic::const_formula_ptr compile(const std::string& text, bool with_table = true) {
        return game_logic::const_formula_ptr(new game_logic::formula(
            ksn::value(text), get_custom_object_functions_symbol_table(),
            with_table ? &custom_object_callable::instance() : nullptr));
    }
    // Evaluates against the object and runs the value on it.
    variant run(const std::string& text, bool with_table = true) {
        const variant v = compile(text, with_table)->execute(*ob_);
        ob_->execute_command(v);
        return v;
    }

    level_ptr lvl_{new level("assignments")};
    custom_object_ptr ob_, other_;
};

// One evaluation's command is refilled by the next while nobody else holds it; while a schedule
// holds it, each evaluation makes a new one that keeps its own value.
TEST_F(SetAndAdd, APropertyKeyBecomesOneRefilledCommand) {
    const game_logic::const_formula_ptr f = compile("set(x, x + 5)");
    const game_logic::formula_callable* first = nullptr;
    for (int i = 0; i != 3; ++i) {
        const variant cmd = f->execute(*ob_);
        if (!first) first = cmd.as_callable();
        EXPECT_EQ(cmd.as_callable(), first) << i;
        ob_->execute_command(cmd);
    }
    EXPECT_EQ(ob_->x(), 25);

    std::vector<variant> held;
    for (int i = 0; i != 3; ++i) {
        held.push_back(f->execute(*ob_));
        ob_->add_scheduled_command(7, held.back());
        ob_->set_value("x", variant(ob_->x() + 100));
    }
    EXPECT_NE(held[0].as_callable(), held[1].as_callable());
    EXPECT_NE(held[1].as_callable(), held[2].as_callable());
    ob_->run_scheduled_commands(7);
    // The last one scheduled ran last: x + 5 as it was when it was made.
    EXPECT_EQ(ob_->x(), 225 + 5);
    held.clear();
    // The other holders are gone: refilled again.
    const game_logic::formula_callable* kept = f->execute(*ob_).as_callable();
    EXPECT_EQ(f->execute(*ob_).as_callable(), kept);
}

TEST_F(SetAndAdd, AddBySlotAddsToTheCurrentValue) {
    run("add(x, 7)");
    EXPECT_EQ(ob_->x(), 17);
    run("[add(y, -5), add(hitpoints, 2)]");
    EXPECT_EQ(ob_->y(), 15);
    EXPECT_EQ(ob_->hitpoints(), 3);
    run("add(variations, [])");
    EXPECT_EQ(ob_->query_value("variations").to_debug_string(), "[]");
}

// Where the key comes from: a name or a text known when compiled, a member, a computed text, or
// three arguments naming the object.
TEST_F(SetAndAdd, TheFormsOfTheKey) {
    other_->set_value("label_key", variant("x"));
    const struct {
        const char* text;
        int ob_x, other_x;
    } cases[] = {
        {"set('x', 40)", 40, 300},
        {"set(me.x, 41)", 41, 300},
        {"set('{k}', 42) where k = 'x'", 42, 300},
        {"set(other, 'x', 43)", 42, 43},
        {"set(5, 'x', 44)", 44, 43},
        {"set(other, key, 45) where key = 'x'", 44, 45},
        {"set(other.x, 46)", 44, 46},
        {"add(other, 'x', 4)", 44, 50},
    };
    for (const auto& c : cases) {
        const game_logic::map_formula_callable_ptr scope(
            new game_logic::map_formula_callable(ob_.get()));
        scope->add("other", variant(other_.get()));
        const game_logic::formula f(ksn::value(c.text), get_custom_object_functions_symbol_table());
        ob_->execute_command(f.execute(*scope));
        EXPECT_EQ(ob_->x(), c.ob_x) << c.text;
        EXPECT_EQ(other_->x(), c.other_x) << c.text;
    }
}

// Compiled without the object's table (the consoles, the expressions of map and its kin), a
// name is a key written by name on the object that runs the command.
TEST_F(SetAndAdd, WithoutTheTableTheKeyIsWrittenByName) {
    run("set(x, 60)", false);
    EXPECT_EQ(ob_->x(), 60);
    const variant both = run("map([1, 2], 'n', set(x, n))");
    ASSERT_EQ(both.num_elements(), 2u);
    EXPECT_NE(both[0].as_callable(), both[1].as_callable());
    EXPECT_EQ(ob_->x(), 2);
    // In a formula function the table is that of its parameters.
    run("move_to(70)");
    EXPECT_EQ(ob_->x(), 70);
    // A parameter named x is slot 1 there, which is the type of the object running it.
    run("second_named_x('eft', 0)");
    EXPECT_EQ(ob_->type()->id(), "eft");
}

TEST_F(SetAndAdd, VariablesAreSetAndAddedTo) {
    run("set(vars.count, 3)");
    EXPECT_EQ(ob_->vars()->query_value("count").as_int(), 3);
    run("add(vars.count, 1)");
    EXPECT_EQ(ob_->vars()->query_value("count").as_int(), 4);
    run("add(vars.missing, 1)");
    EXPECT_EQ(ob_->vars()->query_value("missing").as_int(), 1);
    run("add(vars.items, ['a'])");
    EXPECT_EQ(ob_->vars()->query_value("items").to_debug_string(), "['z', 'a']");
    run("add(vars.name, 5)");
    EXPECT_EQ(ob_->vars()->query_value("name").as_string(), "ab5");
    run("add(vars.name, 'c')");
    EXPECT_EQ(ob_->vars()->query_value("name").as_string(), "ab5c");
    // A name that is no property is a variable of the object.
    run("[set(score, 10), add(score, 5)]");
    EXPECT_EQ(ob_->query_value("score").as_int(), 15);
    run("add(score, null)");
    EXPECT_EQ(ob_->query_value("score").as_int(), 15);
}

TEST_F(SetAndAdd, OneArgumentOrFourAreRefusedWhenCompiled) {
    for (const char* text : {"set(x)", "set(a, b, c, d)", "add(x)", "add(a, b, c, d)"})
        EXPECT_THROW(compile(text), game_logic::formula_error) << text;
}

}  // namespace
