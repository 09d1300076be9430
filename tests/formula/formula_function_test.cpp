/*
 * Tests how a call in formula text becomes an expression node: the argument count is checked when
 * the node is made, and the name is looked up in the given symbol table, then its backup, then the
 * built-ins. A table for a function still being defined records calls to that function and gives
 * them their body later. The last test covers which functions have their arguments compiled to
 * slot reads.
 */
#include "formula/formula_function.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/expression_nodes.hpp"
#include "formula/user_function.hpp"
#include "formula_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "variant_test_support.hpp"

namespace {

using namespace game_logic;

// Returns the number of its arguments without evaluating them, which shows that a call reached
// this class and with how many arguments.
class counted_function : public function_expression {
public:
    // The base constructor checks the count, so making the node is enough to provoke the error.
    counted_function(const args_list& args, int min_args, int max_args)
        : function_expression("counted", args, min_args, max_args) {}
    variant execute(const formula_callable&) const override {
        return variant(static_cast<int>(args().size()));
    }
};

// What making the node wrote on the diagnostics stream; empty when the count was accepted.
std::string count_error(int min_args, int max_args, int n) {
    // All n entries share one node, because only their number matters here.
    const function_expression::args_list args(n, expression_ptr(new null_expression));
    diagnostics::capture printed;
    try {
        counted_function f(args, min_args, max_args);
    } catch (const formula_error&) {
        return printed.take();
    }
    // The text is returned here too, so a message written without a throw would not go unnoticed.
    return printed.take();
}

TEST(FunctionExpression, ArgumentCountBounds) {
    // Both bounds are inclusive: [2,3] takes 2 and 3 arguments and refuses 1 and 4. A bound of -1
    // is no limit on that side, yet it is printed as it stands in the message.
    static const struct {
        int min_args, max_args, n;
        const char* error;
    } cases[] = {
        {1, -1, 0,
         "ERROR: incorrect number of arguments to function 'counted': expected [1,-1], "
         "found 0\n"},
        {0, 0, 1,
         "ERROR: incorrect number of arguments to function 'counted': expected [0,0], "
         "found 1\n"},
        {2, 3, 4,
         "ERROR: incorrect number of arguments to function 'counted': expected [2,3], "
         "found 4\n"},
        {2, 3, 1,
         "ERROR: incorrect number of arguments to function 'counted': expected [2,3], "
         "found 1\n"},
        {2, 3, 2, ""},
        {2, 3, 3, ""},
        {-1, -1, 0, ""},
        {-1, -1, 9, ""},
        {-1, 1, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_error(c.min_args, c.max_args, c.n), c.error)
            << c.min_args << " " << c.max_args << " " << c.n;
    }
    const function_expression::args_list none;
    EXPECT_STREQ(counted_function(none, 0, 0).name(), "counted");
}

// A subsystem's table: its own names first, every other name through the base.
class twice_table : public function_symbol_table {
public:
    expression_ptr create_function(const std::string& name,
                                   const function_expression::args_list& args,
                                   const formula_callable_definition* def) const override {
        if (name == "twice") return expression_ptr(new counted_function(args, 0, -1));
        // Without this call, functions defined in formula text and the backup would not be found
        // through this table.
        return function_symbol_table::create_function(name, args, def);
    }
};

TEST(CreateFunction, TablesBeforeBuiltinsThroughBackups) {
    const function_expression::args_list one_arg(1, expression_ptr(new null_expression));
    // An unknown name gives a null pointer, not an exception, so the caller has to test the
    // result.
    EXPECT_FALSE(create_function("no_such_function", one_arg, nullptr, nullptr));
    EXPECT_TRUE(create_function("abs", one_arg, nullptr, nullptr));

    twice_table subsystem;
    function_symbol_table own;
    own.set_backup(&subsystem);
    // The definitions are stored in the table passed in, so later formulas see them only when
    // given the same table.
    run("def abs(x) 99; def b() 1; def a() 2", nullptr, &own);

    // The table is asked before the built-ins, so 99 hides the real result; the next two lines,
    // without that table, get 1.
    EXPECT_EQ(shown(run("abs(-1)", nullptr, &own)), "99");
    EXPECT_EQ(shown(run("abs(-1)")), "1");
    EXPECT_EQ(shown(run("abs(-1)", nullptr, &subsystem)), "1");
    // "twice" is not in own and is found through its backup.
    EXPECT_EQ(shown(run("twice(1, 2, 3)", nullptr, &own)), "3");
    EXPECT_FALSE(create_function("no_such_function", one_arg, &own, nullptr));

    // Sorted by name, not in order of definition, which was abs, b, a.
    EXPECT_EQ(own.get_function_names(), (std::vector<std::string>{"a", "abs", "b"}));
    EXPECT_TRUE(subsystem.get_function_names().empty());
}

TEST(CreateFunction, BuiltinArgumentCountsAtParseTime) {
    static const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"min()", "function 'min': expected [1,-1], found 0\n"},
        {"null(1)", "function 'null': expected [0,0], found 1\n"},
        {"if(1)", "function 'if': expected [2,3], found 1\n"},
    };
    const map_formula_callable_ptr m = vars();
    for (const auto& c : cases) {
        diagnostics::capture printed;
        // Parsing alone throws; the formula never has to run.
        EXPECT_THROW(parse(c.text), formula_error) << c.text;
        const std::string out = printed.take();
        EXPECT_NE(out.find(std::string("ERROR: incorrect number of arguments to ") + c.error),
                  std::string::npos)
            << out;
    }
    // mapping sets no limit that refuses 0 or 4 arguments at this stage.
    EXPECT_NO_THROW(parse("mapping()"));
    EXPECT_NO_THROW(parse("mapping(1, 2, 3, 4)"));
}

TEST(RecursiveFunctionSymbolTable, RecordsCallsAndResolvesThem) {
    function_symbol_table outer;
    run("def g() 5", nullptr, &outer);
    // Stands for the state while the body of f(a, b) is being parsed: f has no body yet, and other
    // names go to outer.
    recursive_function_symbol_table table("f", {"a", "b"}, &outer);

    const function_expression::args_list two(2, expression_ptr(new variant_expression(variant(3))));
    // The call is made before f has a body. It is recorded in the table and cannot be evaluated
    // until resolve_recursive_calls has run.
    const expression_ptr call = table.create_function("f", two, nullptr);
    ASSERT_TRUE(call);
    // g comes from the backup table, while h is known nowhere and gives null.
    EXPECT_TRUE(table.create_function("g", {}, nullptr));
    EXPECT_FALSE(table.create_function("h", {}, nullptr));
    EXPECT_TRUE(table.get_function_names().empty());

    // Whoever runs the body holds it; the recorded calls do not.
    const formula_ptr body = parse("a * 10 + b");
    table.resolve_recursive_calls(body);
    const map_formula_callable_ptr m = vars();
    // Both arguments are 3, so the body gives 3 * 10 + 3 = 33.
    EXPECT_EQ(shown(call->evaluate(*m)), "33");

    diagnostics::capture printed;
    // The count is checked against the two parameter names given to the table, even though the
    // function has been resolved by now.
    EXPECT_THROW(table.create_function("f", {call}, nullptr), formula_error);
    EXPECT_EQ(printed.take(),
              "ERROR: incorrect number of arguments to function 'f': expected [2,2], found 1\n");
    // The same check while a def body is parsed.
    function_symbol_table symbols;
    EXPECT_THROW(parse("def f(a, b) f(1); 0", &symbols), formula_error);
    EXPECT_NE(printed.take().find("expected [2,2], found 1\n"), std::string::npos);
}

// Reads x by name as 1 and by slot as 2, to tell how an argument was compiled.
class name_or_slot : public formula_callable {
public:
    variant get_value(const std::string&) const override { return variant(1); }
    variant get_value_by_slot(int) const override { return variant(2); }
};

TEST(OptimizeFunctionArguments, OwnScopeFunctionsByNameAlone) {
    // False means that arguments are compiled without slots, for functions that evaluate them in a
    // scope of their own. Names must match exactly: "Map" and the empty name get the ordinary
    // treatment.
    static const struct {
        const char* name;
        bool optimize;
    } cases[] = {
        {"choose", false},   {"filter", false}, {"find", false}, {"map", false}, {"sort", true},
        {"transform", true}, {"mapping", true}, {"maps", true},  {"Map", true},  {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optimize_function_arguments(c.name), c.optimize) << c.name;

    const std::vector<std::string> names = {"x"};
    // Gives x slot 0, which allows a read of x to be compiled as a slot read.
    const formula_callable_definition_ptr def =
        create_formula_callable_definition(names.begin(), names.end());
    function_symbol_table symbols;
    run("def filter(a) a; def other(a) a", nullptr, &symbols);
    const boost::intrusive_ptr<name_or_slot> scope(new name_or_slot);
    // This filter is the user's own and not the built-in, but the name alone decides, so x is
    // still read by name and gives 1. other(x) is compiled to a slot read and gives 2.
    EXPECT_EQ(shown(parse("filter(x)", &symbols, def.get())->execute(*scope)), "1");
    EXPECT_EQ(shown(parse("other(x)", &symbols, def.get())->execute(*scope)), "2");
}

}  // namespace
