#include "formula/user_function.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_callable_utils.hpp"
#include "formula_test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using namespace game_logic;

TEST(UserFunction, BindsArgumentsByPosition) {
    function_symbol_table symbols;
    EXPECT_EQ(shown(run("def f(a, b) a * 10 + b; f(1, 2)", nullptr, &symbols)), "12");
    EXPECT_EQ(shown(run("f(3, 4)", nullptr, &symbols)), "34");
    // Names that are no parameters are unknown to a scope without a starred argument; the
    // parameters still answer by name when the body is compiled without slots.
    EXPECT_EQ(shown(run("g(5) where g = def(a) a + 1")), "6");
}

// Every level binds its own scope: the values read after the inner call returns are the outer
// level's own.
TEST(UserFunction, RecursionKeepsEachLevelsArguments) {
    function_symbol_table symbols;
    EXPECT_EQ(shown(run("def f(n) if(n <= 0, [], [n] + f(n - 1) + [n]); f(3)", nullptr, &symbols)),
              "[3,2,1,1,2,3]");
    EXPECT_EQ(shown(run("def fact(n) if(n <= 1, 1, n * fact(n - 1)); fact(5)", nullptr, &symbols)),
              "120");
    // The same call nodes run again with their scopes reused.
    EXPECT_EQ(shown(run("fact(6) + f(1)[0]", nullptr, &symbols)), "721");
    EXPECT_EQ(shown(run("f(4) where f = def(n) if(n <= 0, 0, n + recurse(n - 1))")), "10");
}

// Calls and where clauses over ints give what the same formulas give over any values, also when
// the kinds of the inputs change from one evaluation to the next.
TEST(UserFunction, IntArgumentsGiveWhatAnyValuesGive) {
    const std::vector<std::string> names = {"x", "y"};
    const formula_callable_definition_ptr def =
        create_formula_callable_definition(names.begin(), names.end());
    function_symbol_table symbols;
    static const char* const texts[] = {
        "def f(n) if(n <= 0, 'done', f(n - 1)); f(x)",
        "def g(a, b) if(a < b and (not a = 3), (-a) * b, a - b); g(x, y)",
        "def h(a) a * 65536 * 65536 + a; h(x)",
        "def k(a) a + 1; k(y)",
        "p + q where p = x * 2, q = if(y, y, 7)",
        "def fib(n) if(n < 2, n, fib(n - 1) + fib(n - 2)); fib(x)",
    };
    struct inputs {
        variant x, y;
        const char* values[6];
    };
    const inputs rounds[] = {
        {variant(5), variant(7), {"'done'", "-35", "5", "8", "17", "5"}},
        {variant(3), variant(), {"'done'", "3", "3", "1", "13", "2"}},
        {dec(1500), variant(2), {"'done'", "-3.000", "1.500", "3", "5.000", "1.500"}},
        {variant(6), variant(1), {"'done'", "5", "6", "2", "13", "8"}},
    };
    std::vector<formula_ptr> parsed;
    for (const char* text : texts)
        parsed.push_back(parse(text, &symbols, def.get()));
    for (const inputs& in : rounds) {
        const slot_formula_callable_ptr scope(new slot_formula_callable);
        scope->set_names(&names);
        scope->add(in.x);
        scope->add(in.y);
        for (size_t i = 0; i != parsed.size(); ++i) {
            EXPECT_EQ(shown(parsed[i]->execute(*scope)), in.values[i]) << texts[i];
        }
    }
}

TEST(UserFunction, StarredArgumentAnswersOtherNames) {
    function_symbol_table symbols;
    const map_formula_callable_ptr obj = vars();
    obj->add("hp", variant(4));
    const map_formula_callable_ptr m = vars();
    m->add("o", variant(obj.get()));
    EXPECT_EQ(shown(run("def f(k, target*, more*) hp + k; f(2, o, 3)", m.get(), &symbols)), "6");
    EXPECT_EQ(run("def g(target*) target; g(o)", m.get(), &symbols).as_callable(), obj.get());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(run("f(2, 5, 3)", m.get(), &symbols), "expected object but found int");
}

// A value made during a call that keeps the call's scope still reads the arguments afterwards,
// also when the call node and its formula are gone.
TEST(UserFunction, ScopesHeldByValuesStayIntact) {
    variant adder;
    {
        function_symbol_table symbols;
        EXPECT_EQ(shown(run("def f(x) def(y) x + y; g(2) where g = f(1)", nullptr, &symbols)), "3");
        EXPECT_EQ(shown(run("[a(0), b(0), a(10)] where a = f(1), b = f(5)", nullptr, &symbols)),
                  "[1,5,11]");
        EXPECT_EQ(shown(run("def me(x) self; me(3).x", nullptr, &symbols)), "3");
        adder = run("f(100)", nullptr, &symbols);
    }
    EXPECT_EQ(shown(adder(std::vector<variant>{variant(1)})), "101");

    // A value made in the function's body that calls the function again keeps that body alive.
    variant countdown;
    {
        function_symbol_table symbols;
        countdown = run("def f(n) def(x) if(x <= 0, n, g(x - 1) where g = f(x - 1)); f(7)", nullptr,
                        &symbols);
    }
    EXPECT_EQ(shown(countdown(std::vector<variant>{variant(3)})), "0");
    EXPECT_EQ(shown(countdown(std::vector<variant>{variant(0)})), "7");
}

TEST(UserFunction, RedefinitionLeavesEarlierCallsAlone) {
    function_symbol_table symbols;
    run("def f() 1", nullptr, &symbols);
    const formula_ptr before = parse("f()", &symbols);
    run("def f() 2", nullptr, &symbols);
    const formula_ptr after = parse("f()", &symbols);
    EXPECT_EQ(shown(before->execute()), "1");
    EXPECT_EQ(shown(after->execute()), "2");
}

TEST(UserFunction, CallsNestedTooDeepAreFormulaErrors) {
    function_symbol_table symbols;
    const map_formula_callable_ptr m = vars();
    static const char* const endless[] = {
        "def f(n) f(n + 1); f(0)",
        "def f(n) [n] + f(n + 1); f(0)",
        "h(h) where h = def(g) g(g)",
        "r(0) where r = def(n) recurse(n + 1)",
    };
    for (const char* text : endless) {
        const std::string out = formula_error_output(text, m.get(), &symbols);
        EXPECT_NE(out.find("ERROR: formula function calls nested more than 1000 deep: '"),
                  std::string::npos)
            << text << "\n"
            << out;
        EXPECT_TRUE(variant_call_stack::entries.empty()) << text;
        EXPECT_EQ(function_call_depth::depth(), 0) << text;
    }
    // Deep bodies reach the stack budget before the count.
    std::string body = "f(n + 1)";
    for (int i = 0; i != 150; ++i)
        body = "1 + (" + body + ")";
    const std::string out = formula_error_output("def f(n) " + body + "; f(0)", m.get(), &symbols);
    EXPECT_NE(out.find("ERROR: formula function calls nested too deep for the machine stack: '"),
              std::string::npos)
        << out.substr(0, 300);
    EXPECT_TRUE(variant_call_stack::entries.empty());
    EXPECT_EQ(function_call_depth::depth(), 0);

    // Exactly the limit is still allowed, and the next evaluation starts afresh.
    EXPECT_EQ(shown(run("def down(n) if(n <= 1, n, down(n - 1)); down(1000)", m.get(), &symbols)),
              "1");
    EXPECT_EQ(shown(run("down(5)", m.get(), &symbols)), "1");
}

}  // namespace
