/*
 * Tests what every expression node inherits and the guards around evaluation: the call stack of
 * expression texts, the limit on nested function calls, and budgets on steps and on elements made.
 * All of them are state shared beyond a single node, changed on entry and restored on exit. The
 * tests therefore check after each throw that the stack is empty or the depth is back where it
 * was.
 */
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

    // Mutable because execute() is const and still has to record what it saw.
    mutable std::vector<std::string> stack;

    variant execute(const formula_callable&) const override {
        // Copied before the throw, since the entries are popped while the exception unwinds.
        stack.assign(variant_call_stack::entries.begin(), variant_call_stack::entries.end());
        if (fail_) throw formula_error("failed");
        return variant(1);
    }

private:
    bool fail_;
};

TEST(FormulaExpression, DefaultsOfTheBase) {
    probe_expression node(false);
    // The id and the 5 below are markers: a default that wrote to its output argument would change
    // them.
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
    // The inherited form pushes the node's own text too, so the record matches that of evaluate();
    // the list further down behaves differently.
    EXPECT_EQ(node.execute_with_call_stack(*m).as_int(), 1);
    EXPECT_EQ(node.stack, std::vector<std::string>{"probe text"});
    EXPECT_TRUE(variant_call_stack::entries.empty());

    // Kept under its own type as well as inside the list, so that its record can be read after the
    // list has thrown.
    const boost::shared_ptr<probe_expression> failing(new probe_expression(true));
    failing->set_str("inner");
    list_expression outer({expression_ptr(failing)});
    outer.set_str("[inner]");
    EXPECT_THROW(outer.evaluate(*m), formula_error);
    // The outermost text comes first.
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
        // A level counts for as long as its object lives, so the objects are held here and all
        // released together at the end of the block.
        std::vector<std::unique_ptr<function_call_depth>> levels;
        for (int i = 0; i != max_function_call_depth; ++i) {
            levels.emplace_back(new function_call_depth(call));
        }
        EXPECT_EQ(function_call_depth::depth(), max_function_call_depth);
        diagnostics::capture printed;
        // A constructor that throws gets no destructor call, so the refused level must not stay
        // counted; the depth is checked again below.
        EXPECT_THROW(function_call_depth extra(call), formula_error);
        EXPECT_EQ(printed.take(),
                  "ERROR: formula function calls nested more than 1000 deep: 'f(x)'\n");
        EXPECT_EQ(function_call_depth::depth(), max_function_call_depth);
    }
    EXPECT_EQ(function_call_depth::depth(), 0);
}

// What a budget refuses, whether the work is folded while parsing or done when run.
TEST(EvaluationBudget, BoundsStepsAndElementsMade) {
    // Each text goes past a limit of 100000 in its own way. One range is too long by itself;
    // ranges of 0 to 11999 elements add up to 71994000; nested searches take 1000 * 1000 steps;
    // f(40) calls itself twice per level though it is never deep; 8 characters doubled 24 times
    // make 134217728; and 200 ranges of 1000 elements make 200000 before they are sliced.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"sum(map(range(16000000), 'v', sum(range(v))))", "more than 100000 elements"},
        {"size(map(range(12000), 'v', range(v)))", "more than 100000 elements"},
        {"find(range(1000), find(range(1000), value > 2000) != null)", "more than 100000 steps"},
        {"def f(n) if(n < 1, 0, f(n - 1) + f(n - 1)); f(x)", "more than 100000 steps"},
        {"def grow(s, n) if(n = 0, size(s), grow(s + s, n - 1)); grow('abcdefgh', 24)",
         "more than 100000 elements"},
        {"size(map(range(200), 'v', range(1000)[0:v + 800]))", "more than 100000 elements"},
    };
    const game_logic::map_formula_callable_ptr x = vars();
    // A variable cannot be folded, so f(x) does its work when run and not while it is parsed.
    x->add("x", variant(40));
    for (const auto& c : cases) {
        game_logic::function_symbol_table symbols;
        const evaluation_budget budget(100000, 100000);
        try {
            run(c.text, x.get(), &symbols);
            // Reached only if the text finished within the budget.
            ADD_FAILURE() << c.text;
        } catch (const evaluation_budget_exceeded& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
        }
        // Once beyond, every step after it is refused too.
        EXPECT_THROW(run("1 + x", x.get()), evaluation_budget_exceeded) << c.text;
        EXPECT_EQ(function_call_depth::depth(), 0);
        EXPECT_TRUE(variant_call_stack::entries.empty());
    }
    // Within the budget, and with none in force, the same language as ever.
    {
        const evaluation_budget budget(100000, 100000);
        // The inner ranges hold 0 to 99 elements, 4950 in all, well inside the limit.
        EXPECT_EQ(run("size(map(range(100), 'v', range(v)))").as_int(), 100);
    }
    // These ranges make 499500 elements, more than the earlier limit, but no budget is alive here.
    EXPECT_EQ(run("size(map(range(1000), 'v', range(v)))").as_int(), 1000);
}

TEST(EvaluationBudget, InnerBudgetsDrawOnTheOuter) {
    const evaluation_budget outer(100000, 1000);
    {
        const evaluation_budget inner(100000, 100000);
        // These 600 elements are charged to the outer budget of 1000 as well, leaving at most 400.
        // The 300 made next leave at most 100.
        EXPECT_EQ(run("size(range(600))").as_int(), 600);
    }
    EXPECT_EQ(run("size(range(300))").as_int(), 300);
    {
        const evaluation_budget inner(100000, 100000);
        // The inner budget has room for 600 elements, but the outer one has not, and the tighter
        // of the two decides.
        EXPECT_THROW(run("size(range(600))"), evaluation_budget_exceeded);
    }
    // What ran out spent all it was given.
    EXPECT_THROW(run("[1]"), evaluation_budget_exceeded);
}

// A type error under a budget is the caller's to report: it is thrown, and the program goes on.
TEST(EvaluationBudget, TypeErrorsAreThrownNotTheEndOfTheProgram) {
    diagnostics::capture printed;
    {
        const evaluation_budget budget(1000, 1000);
        EXPECT_THROW(run("size(5)"), type_error);
        variant stored;
        // This text parses and fails only when evaluated, so the error is thrown; the unfinished
        // list below does not parse and is kept as a string.
        EXPECT_THROW(stored.serialize_from_string("size(5)"), type_error);
        stored.serialize_from_string("[1, 2");
        EXPECT_EQ(stored.as_string(), "[1, 2");
    }
    // The error is written to the diagnostics stream as well as thrown.
    EXPECT_NE(printed.take().find("ERROR: type error:"), std::string::npos);
    EXPECT_TRUE(variant_call_stack::entries.empty());
}

}  // namespace
