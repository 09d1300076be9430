/*
 * Tests a callable that keeps its values in numbered slots, with a list of names laid over them
 * and an optional fallback for other names. Values are added in slot order, so the first one added
 * belongs to the first name.
 */
#include "formula/formula_callable_utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "variant_test_support.hpp"

namespace {

using game_logic::slot_formula_callable;

TEST(SlotFormulaCallable, SlotsNamesAndFallback) {
    const std::vector<std::string> names = {"a", "b", "a"};
    const boost::intrusive_ptr<probe_callable> fallback(new probe_callable());
    fallback->values.add("hp", variant(3));

    const game_logic::slot_formula_callable_ptr scope(new slot_formula_callable);
    scope->set_names(&names);
    scope->add(variant(1));
    scope->add(variant(2));
    scope->add(variant(3));
    scope->set_fallback(fallback.get());
    // One count is held by the test and one by the scope, which gives its own back in clear().
    EXPECT_EQ(fallback->refcount(), 2);

    EXPECT_EQ(scope->get_value_by_slot(2).as_int(), 3);
    // "a" names slots 0 and 2, and the first wins: 1, not 3.
    EXPECT_EQ(scope->query_value("a").as_int(), 1);
    EXPECT_EQ(scope->query_value("b").as_int(), 2);
    EXPECT_EQ(scope->query_value("hp").as_int(), 3);
    EXPECT_EQ(scope->query_value("self").as_callable(), scope.get());

    scope->clear();
    EXPECT_EQ(fallback->refcount(), 1);
    EXPECT_EQ(scope->query_value("self").as_callable(), scope.get());
}

TEST(SlotFormulaCallableDeath, UnknownNamesAndSlots) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> names = {"a"};
    const game_logic::slot_formula_callable_ptr scope(new slot_formula_callable);
    scope->set_names(&names);
    scope->add(variant(1));
    // No fallback is set here, so an unknown name ends the program instead of answering null.
    EXPECT_DEATH(scope->query_value("x"), "ASSERTION FAILED: GET VALUE x FROM SLOT CALLABLE");
    EXPECT_DEATH(scope->get_value_by_slot(1),
                 "ASSERT INDEX INTO VECTOR FAILED: slot = 1, values_.size\\(\\) = 1");
    EXPECT_DEATH(scope->get_value_by_slot(-1), "ASSERT INDEX INTO VECTOR FAILED: slot = -1");
}

}  // namespace
