#include "formula/formula_expression.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/expression_nodes.hpp"
#include "formula_test_support.hpp"
#include "foundation/diagnostics.hpp"

namespace {

using namespace game_logic;

// Records the call stack when it runs, then throws when told to.
class probe_expression : public formula_expression {
public:
    explicit probe_expression(bool fail) : formula_expression("_probe"), fail_(fail) {}

    mutable std::vector<std::string> stack;

    variant execute(const formula_callable&) const override {
        stack.assign(variant_call_stack::entries.begin(), variant_call_stack::entries.end());
        if (fail_) throw formula_error("failed");
        return variant(1);
    }

private:
    bool fail_;
};

TEST(FormulaExpression, DefaultsOfTheBase) {
    probe_expression node(false);
    std::string id = "unchanged";
    variant v(5);
    EXPECT_FALSE(node.is_identifier(&id));
    EXPECT_FALSE(node.is_identifier(nullptr));
    EXPECT_EQ(id, "unchanged");
    EXPECT_TRUE(node.literal_string().is_null());
    EXPECT_FALSE(node.optimize());
    EXPECT_FALSE(node.can_reduce_to_variant(v));
    EXPECT_EQ(v.as_int(), 5);
    EXPECT_EQ(node.get_type_definition(), nullptr);
    const map_formula_callable_ptr m = vars();
    EXPECT_THROW(node.evaluate_with_member(*m, id), formula_error);
    EXPECT_TRUE(variant_call_stack::entries.empty());
}

TEST(FormulaExpression, EvaluatePushesTheTextAndPopsOnThrow) {
    const map_formula_callable_ptr m = vars();
    probe_expression node(false);
    node.set_str("probe text");
    EXPECT_EQ(node.evaluate(*m).as_int(), 1);
    EXPECT_EQ(node.stack, std::vector<std::string>{"probe text"});
    EXPECT_EQ(node.execute_with_call_stack(*m).as_int(), 1);
    EXPECT_EQ(node.stack, std::vector<std::string>{"probe text"});
    EXPECT_TRUE(variant_call_stack::entries.empty());

    const boost::shared_ptr<probe_expression> failing(new probe_expression(true));
    failing->set_str("inner");
    list_expression outer({expression_ptr(failing)});
    outer.set_str("[inner]");
    EXPECT_THROW(outer.evaluate(*m), formula_error);
    EXPECT_EQ(failing->stack, (std::vector<std::string>{"[inner]", "inner"}));
    EXPECT_TRUE(variant_call_stack::entries.empty());
    // The list's own form of the virtual call leaves its own text out.
    EXPECT_THROW(outer.execute_with_call_stack(*m), formula_error);
    EXPECT_EQ(failing->stack, std::vector<std::string>{"inner"});
    EXPECT_TRUE(variant_call_stack::entries.empty());
}

TEST(FunctionCallDepth, CountsLevelsAndRefusesTooMany) {
    probe_expression call(false);
    call.set_str("f(x)");
    {
        std::vector<std::unique_ptr<function_call_depth>> levels;
        for (int i = 0; i != max_function_call_depth; ++i) {
            levels.emplace_back(new function_call_depth(call));
        }
        EXPECT_EQ(function_call_depth::depth(), max_function_call_depth);
        diagnostics::capture printed;
        EXPECT_THROW(function_call_depth extra(call), formula_error);
        EXPECT_EQ(printed.take(),
                  "ERROR: formula function calls nested more than 1000 deep: 'f(x)'\n");
        EXPECT_EQ(function_call_depth::depth(), max_function_call_depth);
    }
    EXPECT_EQ(function_call_depth::depth(), 0);
}

}  // namespace
