// The argument conventions of the object functions: what each kind of value gives, and the
// values refused with the type error that stops the program.
#include "object_functions/function_arguments.hpp"

#include <gtest/gtest.h>

#include "formula/formula_callable.hpp"
#include "objects/test_entity.hpp"

namespace {

TEST(FunctionArguments, IntegersStringsObjectsAndLevels) {
    EXPECT_EQ(integer_argument(variant()), 0);
    EXPECT_EQ(integer_argument(variant(-7)), -7);
    EXPECT_EQ(integer_argument(variant(decimal::from_raw_value(2900))), 2);
    EXPECT_EQ(integer_argument(variant(decimal::from_raw_value(-2900))), -2);
    EXPECT_EQ(string_argument(variant("abc")), "abc");

    const entity_ptr e(new test_entity);
    EXPECT_EQ(entity_argument(variant(e.get())), e);
    const level_ptr lvl(new level("arguments"));
    EXPECT_EQ(level_argument(variant(lvl.get())), lvl);
}

TEST(FunctionArgumentsDeathTest, OtherKindsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const entity_ptr e(new test_entity);
    const level_ptr lvl(new level("arguments"));
    const game_logic::map_formula_callable_ptr map(new game_logic::map_formula_callable);
    EXPECT_DEATH(integer_argument(variant("3")), "expected int but found string");
    EXPECT_DEATH(string_argument(variant(3)), "expected string but found int");
    EXPECT_DEATH(entity_argument(variant(3)), "expected object but found int");
    // A null object and an object of another class cannot be converted.
    EXPECT_DEATH(entity_argument(variant()), "could not convert type");
    EXPECT_DEATH(entity_argument(variant(lvl.get())), "could not convert type");
    EXPECT_DEATH(entity_argument(variant(map.get())), "could not convert type");
    EXPECT_DEATH(level_argument(variant(e.get())), "could not convert type");
}

}  // namespace
