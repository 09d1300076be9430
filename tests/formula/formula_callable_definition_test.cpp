/*
 * Checks that a definition built from a range of names numbers its slots in the order of that
 * range, and that definitions can be registered under a type name and fetched back as the same
 * pointers. The registry outlives a single call, so the order of lookups and registrations in the
 * second test matters.
 */
#include "formula/formula_callable_definition.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game_logic::formula_callable_definition_ptr;

TEST(FormulaCallableDefinition, SlotsFollowTheNames) {
    // The repeated "a" keeps a slot of its own: there are three slots, but a lookup by name stops
    // at the first match, so slot 2 is reached by number alone.
    const std::vector<std::string> names = {"a", "b", "a"};
    const formula_callable_definition_ptr def =
        game_logic::create_formula_callable_definition(names.begin(), names.end());
    EXPECT_EQ(def->get_slot("a"), 0);
    EXPECT_EQ(def->get_slot("b"), 1);
    EXPECT_EQ(def->get_slot("A"), -1);
    EXPECT_EQ(def->num_slots(), 3);
    EXPECT_EQ(def->get_entry(2)->id, "a");
    EXPECT_EQ(def->get_entry(2)->type_definition, nullptr);
    EXPECT_EQ(def->get_entry(3), nullptr);
    EXPECT_EQ(def->get_entry(-1), nullptr);
    EXPECT_EQ(def->get_mutable_entry(3), nullptr);

    const formula_callable_definition_ptr empty =
        game_logic::create_formula_callable_definition(names.begin(), names.begin());
    EXPECT_EQ(empty->get_slot("a"), -1);
    EXPECT_EQ(empty->num_slots(), 0);

    // A typed parameter gets its type's definition through the mutable entry.
    def->get_mutable_entry(1)->type_definition = empty.get();
    EXPECT_EQ(def->get_entry(1)->type_definition, empty.get());
}

TEST(FormulaCallableDefinition, RegistryKeepsTheLastRegistration) {
    const std::string names[] = {"x"};
    const formula_callable_definition_ptr first =
        game_logic::create_formula_callable_definition(names, names + 1);
    const formula_callable_definition_ptr second =
        game_logic::create_formula_callable_definition(names, names + 1);
    // Must run before the registrations below, since it shows that an unknown type name gives
    // null.
    EXPECT_EQ(game_logic::get_formula_callable_definition("definition_test_type"), nullptr);
    game_logic::register_formula_callable_definition("definition_test_type", first.get());
    game_logic::register_formula_callable_definition("definition_test_type", second.get());
    EXPECT_EQ(game_logic::get_formula_callable_definition("definition_test_type"), second.get());
}

}  // namespace
