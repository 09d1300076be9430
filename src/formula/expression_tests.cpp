/*
 * Runs formula texts through the parser and evaluator and compares what comes out with expected
 * values, expected texts or the value of a second formula. The check functions go through run,
 * which turns a formula error into a failed test, and report a difference through
 * test::check_failed. The tests below cover slices, membership, function values, indexing,
 * precedence, short-circuiting and decimals. The two benchmarks parse once and then time repeated
 * execution against a shared callable.
 */
#include "formula/expression_tests.hpp"

#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

namespace expression_tests {

namespace {

// Rebuilds the call for the failure report, so a failed check reads like formula("1 in
// [4,5,6]").execute(). The callable is only tested for null and never read.
std::string call_text(const std::string& text, const game_logic::formula_callable* callable) {
    return "formula(\"" + text + "\").execute(" + (callable ? "callable" : "") + ")";
}

}  // namespace

// A check that cannot run has not passed, and a formula error must not leave the test runner.
void fail_on_parse_error(const std::function<void()>& f) {
    // Only formula_error is turned into a test failure; another kind of exception passes through
    // unchanged.
    try {
        f();
    } catch (game_logic::formula_error&) {
        diagnostics::out() << "parse error\n";
        throw test::failure_exception();
    }
}

void require_equal(const char* file, int line, const std::string& actual_text,
                   const std::string& expected_text, const variant& actual,
                   const variant& expected) {
    if (actual == expected) return;
    test::check_failed(file, line, actual_text.c_str(), "==", expected_text.c_str(),
                       actual.to_debug_string(), expected.to_debug_string());
}

variant run(const std::string& text, const game_logic::formula_callable* callable,
            game_logic::function_symbol_table* symbols) {
    variant result;
    // Parsing and execution both happen inside the guard, so a formula error from either fails the
    // test. The result is assigned through the captured reference and outlives the formula, which
    // is destroyed when the lambda ends.
    fail_on_parse_error([&] {
        const game_logic::formula f(ksn::value(text), symbols);
        result = callable ? f.execute(*callable) : f.execute();
    });
    return result;
}

void check_same_results(const char* file, int line, const std::string& text,
                        const std::string& expected_text) {
    // The expected side is evaluated as a formula too, so a mistake in its text fails the check
    // just as one in the tested text does.
    require_equal(file, line, call_text(text, nullptr), call_text(expected_text, nullptr),
                  run(text), run(expected_text));
}

void check_result(const char* file, int line, const std::string& text, const variant& expected,
                  const game_logic::formula_callable* callable,
                  game_logic::function_symbol_table* symbols) {
    require_equal(file, line, call_text(text, callable), expected.to_debug_string(),
                  run(text, callable, symbols), expected);
}

void check_text(const char* file, int line, const std::string& text, const std::string& expected) {
    // The comparison is made on the text and not on the value, because a number can be right while
    // its printed digits are not.
    const std::string actual = run(text).string_cast();
    if (actual == expected) return;
    test::check_failed(file, line, (call_text(text, nullptr) + ".string_cast()").c_str(),
                       "==", ("\"" + expected + "\"").c_str(), actual, expected);
}

}  // namespace expression_tests

namespace {

using expression_tests::check_result;
using expression_tests::check_same_results;
using expression_tests::check_text;
using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

// The start index is included and the end index is not: [2:4] of 1 to 6 takes the elements at 2
// and 3, which are 3 and 4.
UNIT_TEST(formula_slice) {
    check_same_results(__FILE__, __LINE__, "myList[2:4] where myList = [1,2,3,4,5,6]", "[3,4]");
    check_same_results(__FILE__, __LINE__, "myList[0:2] where myList = [1,2,3,4,5,6]", "[1,2]");
    check_same_results(__FILE__, __LINE__, "myList[1:4] where myList = [0,2,4,6,8,10,12,14]",
                       "[2,4,6]");
}

UNIT_TEST(formula_in) {
    check_result(__FILE__, __LINE__, "1 in [4,5,6]", variant(0));
    check_result(__FILE__, __LINE__, "5 in [4,5,6]", variant(1));
}

// The lambda is passed as g, so g(5) binds n to 5 and gives 25, and adding 1 makes 26.
UNIT_TEST(formula_fn) {
    game_logic::function_symbol_table symbols;
    check_result(__FILE__, __LINE__, "def f(g) g(5) + 1; f(def(n) n*n)", variant(26), nullptr,
                 &symbols);
}

UNIT_TEST(array_index) {
    // The where clause covers the whole comparison, so elements is visible on both sides of it.
    // Reading indices 0 to 5 one by one must rebuild the same list, and the equality then gives 1.
    check_result(__FILE__, __LINE__,
                 "map(range(6), 'n', elements[n]) = elements where elements = [5, 6, 7, 8, 9, 10]",
                 variant(1));
}

UNIT_TEST(dot_precedence) {
    std::vector<variant> items;
    // Each item holds its own index as its value, so the result shows which element was picked.
    for (int i = 0; i != 10; ++i) {
        map_formula_callable* item = new map_formula_callable;
        item->add("value", variant(i));
        items.push_back(variant(item));
    }
    const map_formula_callable_ptr inner(new map_formula_callable);
    inner->add("item", variant(&items));
    const map_formula_callable_ptr outer(new map_formula_callable);
    outer->add("obj", variant(inner.get()));

    // The text must group as ((obj.item)[n]).value; with n = 2 it reads the third item and gives
    // 2.
    const std::string text = "obj.item[n].value where n = 2";
    const variant result = expression_tests::run(text, outer.get());
    // This line is written before the check, because a failing require_equal throws and nothing
    // after it would run.
    if (!(result == variant(2)))
        diagnostics::out() << "test failed: " << result.to_debug_string() << "\n";
    expression_tests::require_equal(__FILE__, __LINE__, "formula(\"" + text + "\").execute(obj)",
                                    "2", result, variant(2));
}

// 5/x is never evaluated: x is false, so "and" gives x itself.
UNIT_TEST(short_circuit) {
    const map_formula_callable_ptr callable(new map_formula_callable);
    callable->add("x", variant(0));
    check_result(__FILE__, __LINE__, "x and (5/x)", variant(0), callable.get());
}

UNIT_TEST(formula_decimal) {
    // Three decimal places are kept and the fourth digit is lost, so 0.0005 does not become 0.001.
    check_text(__FILE__, __LINE__, "0.0005", "0.000");
    check_text(__FILE__, __LINE__, "0.005", "0.005");
    check_text(__FILE__, __LINE__, "0.05", "0.050");
    check_text(__FILE__, __LINE__, "0.5", "0.500");
    check_text(__FILE__, __LINE__, "8.5 + 0.5", "9.000");
    check_text(__FILE__, __LINE__, "4 * (-1.1)", "-4.400");
}

// The set-up is made once for the whole process, however often the benchmark runs.
struct formula_bench {
    explicit formula_bench(const char* text)
        : callable(new map_formula_callable), f(ksn::value(text)) {}

    void run(int iterations) {
        // x is set to 1, so the if formula takes its first branch and x+1 gives 2. The loop then
        // executes exactly the given number of times, which must not be negative.
        callable->add("x", variant(1));
        while (iterations--)
            f.execute(*callable);
    }

    const map_formula_callable_ptr callable;
    const game_logic::formula f;
};

BENCHMARK(formula_if) {
    // The static object is built on the first call, so later calls reuse the parsed formula and
    // measure execution alone.
    static formula_bench bench("if(x, 1, 0)");
    bench.run(benchmark_iterations);
}

BENCHMARK(formula_add) {
    static formula_bench bench("x+1");
    bench.run(benchmark_iterations);
}

}  // namespace
