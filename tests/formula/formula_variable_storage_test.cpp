/*
 * Exercises a store of named variants that also gives each name a numbered slot. Writes made by
 * name, by slot or by merging another storage are read back through the other route, so both views
 * must agree on the same value. Comparison, writing to a node and the fatal check on bad slots are
 * covered separately.
 */
#include "formula/formula_variable_storage.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::formula_variable_storage;
using game_logic::formula_variable_storage_ptr;

TEST(FormulaVariableStorage, SlotsAreGivenInTheOrderNamesArrive) {
    const formula_variable_storage_ptr vars(
        new formula_variable_storage({{"y", variant(2)}, {"x", variant(1)}}));
    // The initial values get their slots in name order, so x takes slot 0 although y is listed
    // first.
    EXPECT_EQ(vars->get_value_by_slot(0).as_int(), 1);
    EXPECT_EQ(vars->get_value_by_slot(1).as_int(), 2);

    vars->add("z", variant(3));
    EXPECT_EQ(vars->get_value_by_slot(2).as_int(), 3);
    // Adding a name that exists replaces the value in its slot and uses up no new one, which is
    // why "a" lands in slot 3 below.
    vars->add("x", variant(10));
    EXPECT_EQ(vars->get_value_by_slot(0).as_int(), 10);

    vars->set_value_by_slot(1, variant(20));
    EXPECT_EQ(vars->query_value("y").as_int(), 20);
    EXPECT_TRUE(vars->query_value("w").is_null());
    EXPECT_EQ(vars->query_value("self").as_callable(), vars.get());

    // A formula creates a variable by assigning it; inputs list every name in name order.
    vars->set_value("a", variant(0));
    std::vector<game_logic::formula_input> inputs;
    vars->get_inputs(&inputs);
    std::vector<std::string> names;
    for (const auto& input : inputs) {
        EXPECT_EQ(input.access, game_logic::FORMULA_READ_WRITE);
        names.push_back(input.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "x", "y", "z"}));
    EXPECT_EQ(vars->get_value_by_slot(3).as_int(), 0);
}

TEST(FormulaVariableStorage, AddingAnotherStorage) {
    const formula_variable_storage_ptr vars(new formula_variable_storage({{"b", variant(1)}}));
    const formula_variable_storage_ptr other(
        new formula_variable_storage({{"a", variant(5)}, {"b", variant(6)}}));
    vars->add(*other);
    EXPECT_TRUE(vars->equal_to({{"a", variant(5)}, {"b", variant(6)}}));
    // b keeps slot 0 with its new value 6, so a takes the next free slot although it sorts first.
    EXPECT_EQ(vars->get_value_by_slot(1).as_int(), 5);
}

TEST(FormulaVariableStorage, EqualToComparesNamesAndValuesWhateverTheSlots) {
    formula_variable_storage vars;
    vars.add("y", variant(2));
    vars.add("x", str("a"));
    EXPECT_TRUE(vars.equal_to({{"x", str("a")}, {"y", variant(2)}}));
    // dec counts thousandths, so dec(2000) is 2.000 and equals the integer 2.
    EXPECT_TRUE(vars.equal_to({{"x", str("a")}, {"y", dec(2000)}}));
    EXPECT_FALSE(vars.equal_to({{"x", str("a")}, {"y", variant(3)}}));
    EXPECT_FALSE(vars.equal_to({{"x", str("a")}, {"z", variant(2)}}));
    // A name the storage lacks makes the two unequal even when its expected value is null.
    EXPECT_FALSE(vars.equal_to({{"x", str("a")}, {"y", variant(2)}, {"z", variant()}}));
    EXPECT_FALSE(vars.equal_to({{"x", str("a")}}));
}

TEST(FormulaVariableStorage, WritesEachVariableAsItsStoredForm) {
    formula_variable_storage vars;
    vars.add("x", dec(1500));
    vars.add("s", str("it's"));
    vars.add("l", list({variant(), str("a")}));
    ksn::node_ptr node(new ksn::node("vars"));
    vars.write(node);
    EXPECT_EQ(node->attr("x").str(), "1.500");
    // The text holds an apostrophe, so it is delimited by ~ instead.
    EXPECT_EQ(node->attr("s").str(), "~it's~");
    EXPECT_EQ(node->attr("l").str(), "[null(),'a']");
}

TEST(FormulaVariableStorageDeath, SlotsNeverGivenOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    formula_variable_storage vars;
    vars.add("x", variant(1));
    EXPECT_DEATH(vars.get_value_by_slot(1), "ASSERT INDEX INTO VECTOR FAILED: slot = 1");
    EXPECT_DEATH(vars.set_value_by_slot(-1, variant()),
                 "ASSERT INDEX INTO VECTOR FAILED: slot = -1");
}

}  // namespace
