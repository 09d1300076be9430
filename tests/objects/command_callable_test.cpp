// Running command values on an object: lists in order with nested lists, the swallow mark, custom
// object commands only on custom objects, everything else ignored; commands unchanged by running.
#include "objects/command_callable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"

namespace {

// Shared by the command classes below, which have no other way to report since execute returns
// nothing and is const. SetUp empties it for each test.
std::vector<std::string> ran;

class note_command : public entity_command_callable {
public:
    explicit note_command(const std::string& text) : text_(text) {}
    void execute(level& lvl, entity& ob) const override {
        // Notes the level, the text and the object's x, so one string shows which level and which
        // object the command was given.
        ran.push_back(lvl.id() + ":" + text_ + "@" + std::to_string(ob.x()));
    }

private:
    std::string text_;
};

class custom_note_command : public custom_object_command_callable {
public:
    void execute(level&, custom_object&) const override { ran.push_back("custom"); }
};

variant note(const std::string& text) {
    return variant(new note_command(text));
}

// Takes the items by value because the variant is built from a pointer to a vector, which here is
// this function's own copy.
variant list(std::vector<variant> items) {
    return variant(&items);
}

class CommandCallable : public testing::Test {
protected:
    void SetUp() override {
        ran.clear();
        // execute_command_value is given an object but no level; the commands receive the current
        // one, which is why the expected strings start with "commands:".
        lvl_->set_as_current_level();
    }

    // The current level holds it too.
    level_ptr lvl_{new level("commands")};
    entity_ptr ob_{new test_entity(nullptr, 7, 0)};
};

TEST_F(CommandCallable, ListsRunInOrderAndASwallowAnywhereMakesTheResultFalse) {
    const variant swallow(new swallow_object_command_callable);
    // [a, [b, swallow], 5, 'text', c]: every command runs, the swallow too, in order.
    EXPECT_FALSE(execute_command_value(
        list({note("a"), list({note("b"), swallow}), variant(5), variant("text"), note("c")}), *ob_,
        nullptr));
    EXPECT_EQ(ran, (std::vector<std::string>{"commands:a@7", "commands:b@7", "commands:c@7"}));

    ran.clear();
    // Null, an empty list, a plain number and a list holding an empty list do nothing and leave
    // the result true.
    for (const variant& v : {variant(), list({}), variant(5), list({list({})})})
        EXPECT_TRUE(execute_command_value(v, *ob_, nullptr)) << v.to_debug_string();
    EXPECT_TRUE(ran.empty());
}

TEST_F(CommandCallable, OneCommandRunsAsOftenAsItIsListedAndOnAnyObject) {
    const variant cmd = note("walk");
    // At x -3, so its line in the record cannot be mistaken for one of ob_, which stands at 7.
    const entity_ptr other(new test_entity(nullptr, -3, 0));
    EXPECT_TRUE(execute_command_value(list({cmd, cmd}), *ob_, nullptr));
    EXPECT_TRUE(execute_command_value(cmd, *other, nullptr));
    EXPECT_EQ(ran, (std::vector<std::string>{"commands:walk@7", "commands:walk@7",
                                             "commands:walk@-3"}));
}

TEST_F(CommandCallable, ACustomObjectCommandIsIgnoredByAnObjectOfNoType) {
    // Skipping the custom command neither ends the list nor turns the result false.
    EXPECT_TRUE(execute_command_value(list({variant(new custom_note_command), note("after")}),
                                      *ob_, nullptr));
    EXPECT_EQ(ran, std::vector<std::string>{"commands:after@7"});
}

TEST_F(CommandCallable, FormulasSeeNoKeysOnACommand) {
    const boost::intrusive_ptr<note_command> cmd(new note_command("x"));
    EXPECT_TRUE(cmd->query_value("text").is_null());
    // The key "self" is the exception: it is answered for the command itself, while its text stays
    // hidden from formulas.
    EXPECT_EQ(cmd->query_value("self").as_callable(), cmd.get());
    std::vector<game_logic::formula_input> inputs;
    cmd->get_inputs(&inputs);
    EXPECT_TRUE(inputs.empty());
}

TEST_F(CommandCallable, ListsNestedTooDeepAreRefusedNotRecursedInto) {
    variant v = note("deep");
    // Wraps the note in 1000 lists; the list in the call below adds one more and passes the limit.
    // Only the part nested too deep is dropped: the command before it has run, and the result
    // stays true.
    for (int i = 0; i != max_command_nesting; ++i)
        v = list({v});
    diagnostics::capture printed;
    EXPECT_TRUE(execute_command_value(list({note("first"), v}), *ob_, nullptr));
    EXPECT_EQ(printed.take(), "ERROR: COMMANDS NESTED MORE THAN 1000 LISTS DEEP ARE NOT RUN\n");
    EXPECT_EQ(ran, std::vector<std::string>{"commands:first@7"});

    ran.clear();
    v = note("deep");
    // Starting at 1 gives 999 lists, which is within the limit, so the innermost note runs.
    for (int i = 1; i != max_command_nesting; ++i)
        v = list({v});
    EXPECT_TRUE(execute_command_value(v, *ob_, nullptr));
    EXPECT_EQ(ran, std::vector<std::string>{"commands:deep@7"});
}

}  // namespace
