/*
 * Evaluates short formula texts that call the built-in functions and compares the results in their
 * stored text form. Tables of text and value pairs go through one helper, which runs each text
 * against an optional callable that supplies the names. Other tests build expression nodes
 * directly, or keep a parsed formula and execute it repeatedly, to see what is decided at parse
 * time and what at evaluation. Type errors and oversized results end the process, so those cases
 * run as death tests in a child process. The last test drives the registered checks and a
 * benchmark by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "formula/builtins_common.hpp"
#include "formula/expression_nodes.hpp"
#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"
#include "formula_test_support.hpp"
#include "foundation/test_support.hpp"
#include "registered_test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::expression_ptr;
using game_logic::formula;
using game_logic::formula_callable;
using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

// The shown value of the text run against vars.
std::string shown_value_of(const std::string& text, const formula_callable* vars = nullptr) {
    return shown(run(text, vars));
}

// The returned pointer owns the object. Callers hand its raw pointer to run or wrap it in a
// variant, so either the pointer or such a variant has to stay alive while a formula reads from
// it.
map_formula_callable_ptr object_with(const std::map<std::string, variant>& values) {
    return map_formula_callable_ptr(new map_formula_callable(values));
}

// A game object: answers "self" with itself, unlike a map callable.
class test_object : public formula_callable {
public:
    explicit test_object(const std::map<std::string, variant>& values) : values_(values) {}
    // An unknown key answers null instead of failing, which is why query(obj, 'zz') can expect
    // null() below.
    variant get_value(const std::string& key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? variant() : it->second;
    }
    // The inputs come out in the key order of std::map, not in the order of construction: an
    // object built from b and then a lists as ['a','b'] under dir.
    void get_inputs(std::vector<game_logic::formula_input>* inputs) const override {
        for (const auto& entry : values_)
            inputs->push_back(game_logic::formula_input(entry.first));
    }

private:
    std::map<std::string, variant> values_;
};

// A mismatch is reported with its formula text and the loop goes on, so one wrong row does not
// hide the rows after it. A row that ends the process would take the whole table with it; such
// formulas belong in the death tests.
void expect_values(const std::vector<text_case>& cases, const formula_callable* vars = nullptr) {
    for (const text_case& c : cases)
        EXPECT_EQ(shown_value_of(c.text, vars), c.value) << c.text;
}

TEST(BuiltinTable, HoldsTheFortyNamesInByteOrder) {
    // A new built-in has to be added here at its sorted place, and the counts 40 and 41 in the
    // symbol table test below move with it.
    const std::vector<std::string> expected = {
        "abs",   "acos",        "angle",      "asin",     "atan2",  "choose",  "color_transition",
        "cos",   "deserialize", "dir",        "filter",   "find",   "flatten", "head",
        "if",    "keys",        "map",        "mapping",  "max",    "min",     "null",
        "orbit", "query",       "range",      "refcount", "rgb",    "sin",     "size",
        "slice", "sort",        "sqrt",       "str",      "strstr", "sum",     "switch",
        "tan",   "transform",   "transition", "values",   "wave"};
    EXPECT_EQ(game_logic::builtin_function_names(), expected);
    // A name without a creator would still pass the comparison of names, so the table's entries
    // are tested on their own.
    for (const auto& entry : game_logic::get_builtin_function_table())
        EXPECT_TRUE(entry.second) << entry.first;
    // Names match exactly.
    const game_logic::function_expression::args_list one(
        1, expression_ptr(new game_logic::integer_expression(1)));
    // With no symbol table given, the lookup can only be answered by the built-in table. A failed
    // lookup returns an empty pointer rather than throwing.
    EXPECT_TRUE(game_logic::create_function("abs", one, nullptr, nullptr));
    EXPECT_FALSE(game_logic::create_function("Abs", one, nullptr, nullptr));
    EXPECT_FALSE(game_logic::create_function("absx", one, nullptr, nullptr));
    // A built-in call is never the target of an assignment.
    std::string id;
    const map_formula_callable_ptr vars(new map_formula_callable);
    EXPECT_THROW(
        game_logic::create_function("abs", one, nullptr, nullptr)->evaluate_with_member(*vars, id),
        game_logic::formula_error);
}

TEST(BuiltinTable, ArgumentCountsAreCheckedAtParseTime) {
    // The bounds are printed as [least,most], with -1 standing for no upper limit: min takes one
    // argument or more, hence [1,-1]. The first three rows fix the full message; the others look
    // only for the part that differs.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"min()",
         "ERROR: incorrect number of arguments to function 'min': expected [1,-1], found 0\n"},
        {"null(1)",
         "ERROR: incorrect number of arguments to function 'null': expected [0,0], found 1\n"},
        {"if(1)",
         "ERROR: incorrect number of arguments to function 'if': expected [2,3], found 1\n"},
        {"if(1, 2, 3, 4)", "expected [2,3], found 4\n"},
        {"switch(1, 2)", "'switch': expected [3,-1], found 2\n"},
        {"angle(1, 2, 3)", "'angle': expected [4,4], found 3\n"},
        {"color_transition(1, 2, 3, 4)", "'color_transition': expected [5,-1], found 4\n"},
        {"slice([1], 0)", "'slice': expected [3,3], found 2\n"},
        {"map([1])", "'map': expected [2,3], found 1\n"},
        {"transform([1], v, 1)", "'transform': expected [2,2], found 3\n"},
    };
    for (const auto& c : cases)
        EXPECT_NE(parse_error_output(c.text).find(c.message), std::string::npos) << c.text;
    // mapping has no bounds, and null takes none.
    EXPECT_EQ(shown_value_of("null()"), "null()");
    EXPECT_EQ(run("size(dir(mapping()))").as_int(), 0);
    // This is parsed but not executed. Running it would end the program, because mapping requires
    // string keys and the first key here is an int.
    EXPECT_NO_THROW(formula(ksn::value("mapping(1, 2, 3, 4, 5, 6, 7)")));
}

TEST(BuiltinTable, SymbolTablesComeFirstAndTheFunctionsKeywordListsBoth) {
    game_logic::function_symbol_table symbols;
    // The definition is stored in symbols while the text is parsed, and the call after it already
    // uses it: -5 + 100 is 95, where the built-in would give 5.
    EXPECT_EQ(run("def abs(x) x + 100; abs(-5)", nullptr, &symbols).as_int(), 95);
    // The same table still holds the definition, so a later text sees it without defining it
    // again. Without the table, the next line is back at the built-in.
    EXPECT_EQ(run("abs(-5)", nullptr, &symbols).as_int(), 95);
    EXPECT_EQ(run("abs(-5)").as_int(), 5);

    const variant names = run("functions", nullptr, &symbols);
    // Forty built-ins plus the one definition. The built-ins fill places 0 to 39 and the table's
    // own names follow from 40, so abs appears twice: a redefinition does not remove the name it
    // hides. The count is asserted because the lines below index up to 40.
    ASSERT_EQ(names.num_elements(), 41u);
    EXPECT_EQ(names[0].as_string(), "abs");
    EXPECT_EQ(names[39].as_string(), "wave");
    EXPECT_EQ(names[40].as_string(), "abs");
}

// The arguments are a position, then a start position with its value and an end position with its
// value. Position 5 between 0 and 10 lies halfway from 100 to 200 and gives 150; outside the two
// ends the answer is 0. Division drops the fraction towards zero, so -10 / 3 is -3. Equal ends
// give the first value. In the last row the span is 2147483648, which does not fit 32 bits either.
TEST(LinearInterpolation, EndsAndLineThroughTransition) {
    expect_values({
        {"transition(5, 0, 100, 10, 200)", "150"},
        {"transition(0, 0, 100, 10, 200)", "100"},
        {"transition(10, 0, 100, 10, 200)", "200"},
        {"transition(11, 0, 100, 10, 200)", "0"},
        {"transition(-1, 0, 100, 10, 200)", "0"},
        {"transition(1, 0, 0, 3, -10)", "-3"},
        {"transition(4, 4, 7, 4, 9)", "7"},
        {"transition(5, 10, 1, 0, 2)", "0"},
        // Products past 32 bits still interpolate.
        {"transition(1, 0, 2000000000, 2, -2000000000)", "0"},
        {"transition(1073741823, -1073741824, 0, 1073741824, 2147483647)", "2147483646"},
    });
}

// head(nothing) acts as a tripwire: the unknown name is null, and taking its head ends the
// process, so a row that returns shows the tripwire was not evaluated. A switch takes the value,
// then pairs, then an optional default: five arguments leave no default and give null(), six end
// in one. With a score, choose returns the element itself, not the score: sizes 1, 2 and 1 select
// [5,5].
TEST(ControlBuiltins, ChooseTheirBranchAndEvaluateNothingElse) {
    expect_values({
        {"if(0, 1)", "null()"},
        {"if(1, 2)", "2"},
        {"if(0, 1, 2)", "2"},
        // The branch not chosen would stop the program.
        {"if(1, 2, head(nothing))", "2"},
        {"if(0, head(nothing), 3)", "3"},
        {"switch(3, 1, 'a', 3, 'b')", "'b'"},
        {"switch(5, 1, 'a', 3, 'b')", "null()"},
        {"switch(5, 1, 'a', 3, 'b', 'c')", "'c'"},
        {"switch(2, 2.0, 'x')", "'x'"},
        {"switch(1, 1, 'a', head(nothing), 'b')", "'a'"},
        {"choose([])", "null()"},
        {"choose([3, 1, 2], self)", "3"},
        {"choose([1, 5, 5], -self)", "1"},
        {"choose([[1], [5, 5], [7]], size(self))", "[5,5]"},
    });
}

TEST(ControlBuiltins, ChooseByScoreFindsTheFirstBest) {
    // b and c tie at 9 so that the expected 'b' shows the earlier element winning. Under -n the
    // scores are -5, -9 and -9, which makes a the best.
    const map_formula_callable_ptr a = object_with({{"n", variant(5)}, {"tag", variant("a")}});
    const map_formula_callable_ptr b = object_with({{"n", variant(9)}, {"tag", variant("b")}});
    const map_formula_callable_ptr c = object_with({{"n", variant(9)}, {"tag", variant("c")}});
    std::vector<variant> list = {variant(a.get()), variant(b.get()), variant(c.get())};
    const map_formula_callable_ptr vars =
        object_with({{"items", variant(&list)}, {"k", variant(1)}});
    EXPECT_EQ(shown_value_of("choose(items, n).tag", vars.get()), "'b'");
    EXPECT_EQ(shown_value_of("choose(items, -n).tag", vars.get()), "'a'");
    // A name the element answers with null is the enclosing callable's.
    EXPECT_EQ(shown_value_of("choose(items, n * k).tag", vars.get()), "'b'");
}

TEST(ControlBuiltins, RandomChoiceIsMadeAtEveryEvaluation) {
    const formula f{ksn::value("choose([1, 2, 3, 4, 5, 6, 7, 8])")};
    variant v;
    // The list is constant, but the call must not count as constant. If it reduced to a value at
    // parse time, one pick would be repeated by each execution.
    EXPECT_FALSE(f.expression()->can_reduce_to_variant(v));
    std::vector<int> seen;
    // The bounds are asserted so that a bad pick stops the loop at once. 200 draws make it
    // practically impossible that a working choice among eight values shows just one of them.
    for (int i = 0; i < 200; ++i) {
        const int n = f.execute().as_int();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 8);
        seen.push_back(n);
    }
    // std::unique drops only neighbouring duplicates, so the picks must be sorted before the
    // distinct ones are counted.
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1);
}

TEST(ControlBuiltins, IfWithAConstantConditionLeavesItsBranch) {
    const expression_ptr x(new game_logic::identifier_expression("x", nullptr));
    const expression_ptr y(new game_logic::identifier_expression("y", nullptr));
    // Builds the call from nodes and optimizes it directly, without the parser. The comparisons
    // below are of pointers: the result has to be the very branch node passed in, not a copy of
    // it.
    const auto if_of = [&](const variant& condition, bool with_else) {
        game_logic::function_expression::args_list args = {
            expression_ptr(new game_logic::variant_expression(condition)), x};
        if (with_else) args.push_back(y);
        return game_logic::create_function("if", args, nullptr, nullptr)->optimize();
    };
    EXPECT_EQ(if_of(variant(1), true), x);
    EXPECT_EQ(if_of(variant(0), true), y);
    // Without an else there is no node to hand back, yet the result must not be an empty pointer,
    // since that means nothing could be simplified. A node that reduces to null takes its place.
    const expression_ptr null_node = if_of(variant(0), false);
    ASSERT_TRUE(null_node);
    // Starting from 5 shows that the call really wrote null into v; a default variant would be
    // null already.
    variant v(5);
    EXPECT_TRUE(null_node->can_reduce_to_variant(v));
    EXPECT_TRUE(v.is_null());

    const expression_ptr reads(game_logic::create_function(
        "if", {x, expression_ptr(new game_logic::integer_expression(1))}, nullptr, nullptr));
    // The condition reads x, whose value is known only at evaluation, so optimize answers with an
    // empty pointer and the call stays as it is.
    EXPECT_FALSE(reads->optimize());
    // Through the parser: the chosen branch is what runs.
    const map_formula_callable_ptr vars = object_with({{"x", variant(4)}});
    EXPECT_EQ(run("if(2 > 1, x, y)", vars.get()).as_int(), 4);
    std::string id;
    // The parsed tree has shrunk to the bare identifier. is_identifier also writes the name, which
    // tells the x branch from the y branch.
    EXPECT_TRUE(formula(ksn::value("if(1, x, y)")).expression()->is_identifier(&id));
    EXPECT_EQ(id, "x");
}

// Keys are compared in written order and the first match wins, so with n = 2 the computed key 1 +
// 1 is taken before the constant 2, and of two equal 'gem' keys the first counts. An int compared
// with a string key is simply unequal: n passes over 'gem' and reaches 'two'.
TEST(ControlBuiltins, ChainedIfsAndSwitchOnStrings) {
    const map_formula_callable_ptr vars = object_with({{"kind", str("gem")}, {"n", variant(2)}});
    expect_values(
        {
            {"if(kind = 'coin', 10, if(kind = 'gem', 50, if(kind = 'key', 100, 0)))", "50"},
            {"if(kind = 'coin', 10, if(kind = 'key', 100))", "null()"},
            {"if(kind != 'coin', if(kind = 'gem', n + 1, 0), 10)", "3"},
            {"switch(kind, 'coin', 10, 'gem', n * 25, 0)", "50"},
            {"switch(kind, 'coin', 10, 'key', 100)", "null()"},
            {"switch(kind, 'coin', 10, 'key', 100, n)", "2"},
            {"switch(n, 'gem', 1, 2, 'two', 3)", "'two'"},
            {"switch(n, 1 + 1, 'computed', 2, 'constant')", "'computed'"},
            {"switch(kind, 'gem', 'first', 'gem', 'second')", "'first'"},
        },
        vars.get());
}

TEST(ControlBuiltins, ObjectHelpers) {
    // The object is a test_object because query(obj, 'self') has to return the object itself; its
    // keys are given out of order to show that dir sorts them.
    const boost::intrusive_ptr<test_object> obj(
        new test_object({{"b", variant(2)}, {"a", variant(1)}}));
    const map_formula_callable_ptr vars = object_with({{"obj", variant(obj.get())}});
    EXPECT_EQ(shown_value_of("query(obj, 'a')", vars.get()), "1");
    EXPECT_EQ(shown_value_of("query(obj, 'zz')", vars.get()), "null()");
    EXPECT_EQ(run("query(obj, 'self')", vars.get()).as_callable(), obj.get());
    EXPECT_EQ(shown_value_of("dir(obj)", vars.get()), "['a','b']");

    // The count includes the reference of the evaluated value itself.
    expect_values({{"refcount(5)", "-1"}, {"refcount(null())", "-1"}, {"refcount(1.5)", "-1"}});
    // The formula holds one more reference while it counts than remains when obj is asked
    // afterwards. Numbers and null have no count and answer -1, as the rows above show.
    EXPECT_EQ(run("refcount(obj)", vars.get()).as_int(), obj->refcount() + 1);
    EXPECT_GE(run("refcount('abc')").as_int(), 1);
    EXPECT_GE(run("refcount([1])").as_int(), 1);
    EXPECT_GE(run("refcount({1 -> 2})").as_int(), 1);

    // The text is read as hexadecimal, with leading spaces, a minus sign and 0x allowed. Reading
    // stops at the first character that is no hex digit: '12g4' yields hex 12, which is 18, and
    // 'zz' yields 0.
    const struct {
        const char* text;
        int64_t id;
    } ids[] = {{"deserialize('1f')", 31},
               {"deserialize('0x1f')", 31},
               {"deserialize('  -A')", -10},
               {"deserialize('zz')", 0},
               {"deserialize('12g4')", 18}};
    for (const auto& c : ids) {
        const variant v = run(c.text);
        // The result is a loading value that carries the number, not an object. The kind is
        // asserted first because the next line reads the number through the accessor for that
        // kind.
        ASSERT_TRUE(v.is_callable_loading()) << c.text;
        EXPECT_EQ(v.as_callable_loading(), c.id) << c.text;
    }
}

// Decimals are cut towards zero, so abs(-2.7) is 2. The lowest int has no positive counterpart in
// 32 bits and stays as it is. min and max look inside list arguments, where decimals are cut and
// null counts as 0; a decimal, string, map or null given directly is passed over. So max(2.5) has
// nothing to compare and gives 0, while max([2.5]) gives 2. wave is 1000 times a sine with a
// period of 1000: 125 is an eighth of a turn, 707.
TEST(NumberBuiltins, IntegersOfTheirArguments) {
    expect_values({
        {"abs(-2.7)", "2"},
        {"abs(5)", "5"},
        {"abs(null())", "0"},
        {"abs(-2147483647 - 1)", "-2147483648"},
        {"sqrt(10)", "3"},
        {"sqrt(16)", "4"},
        {"sqrt(16.9)", "4"},
        {"sqrt(-4)", "0"},
        {"min(3, [1, 7], 2.5)", "1"},
        {"max(3, [1, 7], 2.5)", "7"},
        {"max(2.5)", "0"},
        {"max([2.5])", "2"},
        {"max([-2.5], -3)", "-2"},
        {"min('a', null(), {1 -> 2}, [], 4)", "4"},
        {"max(4, 5, [2, 18, 7])", "18"},
        {"min([null()], 3)", "0"},
        {"wave(0)", "0"},
        {"wave(125)", "707"},
        {"wave(250)", "1000"},
        {"wave(500)", "0"},
        {"wave(750)", "-1000"},
        {"wave(1250)", "1000"},
        {"wave(-250)", "-1000"},
        {"wave(null())", "0"},
        {"wave(250.9)", "1000"},
    });
}

// Results are cut to thousandths, not rounded: the sine of 30.5 is 0.50754 and shows as 0.507.
// That is also why values a hair below a round number appear as 0.999 or 0.499.
TEST(NumberBuiltins, AnglesInDegrees) {
    // atan2 takes its arguments in the opposite order to the C function: atan2(1, 0) is 0 and
    // atan2(0, 1) is 90. The angle rows run from -270 to below 90, so the point (0, 10) gives
    // -270, and (-1, 10) gives -84.289 - 180 = -264.289. orbit adds the radius times cosine and
    // sine to the centre: 100 + 20 and 50 + 0 in its first row.
    expect_values({
        {"sin(30)", "0.500"},
        {"sin(90)", "0.999"},
        {"sin(-30)", "-0.500"},
        {"cos(0)", "1.000"},
        {"cos(60)", "0.499"},
        {"cos(180)", "-0.999"},
        {"tan(45)", "0.999"},
        {"tan(60)", "1.732"},
        {"sin(null())", "0.000"},
        {"cos(null())", "1.000"},
        {"tan(null())", "0.000"},
        {"sin(30.5)", "0.507"},
        {"asin(0.5)", "30.000"},
        {"asin(1)", "90.000"},
        {"acos(1)", "0.000"},
        {"acos(-1)", "180.000"},
        {"acos(null())", "90.000"},
        {"atan2(1, 0)", "0.000"},
        {"atan2(0, 1)", "90.000"},
        {"atan2(-1, 0)", "180.000"},
        {"atan2(0, -1)", "-90.000"},
        {"atan2(1, 1)", "45.000"},
        {"atan2(0, 0)", "0.000"},
        {"atan2(null(), 2)", "90.000"},
        {"angle(0, 0, 10, 0)", "0.000"},
        {"angle(0, 0, 0, -10)", "-90.000"},
        {"angle(0, 0, -10, 0)", "-180.000"},
        {"angle(0, 0, 0, 10)", "-270.000"},
        {"angle(0, 0, 10, 10)", "45.000"},
        {"angle(0, 0, 1, 10)", "84.289"},
        {"angle(0, 0, -1, 10)", "-264.289"},
        {"angle(0, 0, 0, 0)", "-90.000"},
        {"angle(5.9, 0, 15.2, 0)", "0.000"},
        {"orbit(100, 50, 0, 20)", "[120.000,50.000]"},
        {"orbit(0, 0, 90, 10)", "[0.000,10.000]"},
        {"orbit(0, 0, 45, 10)", "[7.071,7.071]"},
        {"orbit(0, 0, 180, 10)", "[-10.000,0.000]"},
        {"orbit(null(), null(), null(), 3)", "[3.000,0.000]"},
    });
}

// The limits are the 32-bit extremes divided by 1000, 2147483.647 and -2147483.648. Each part of
// an orbit is limited by itself: in the last row the second part would be -4000000 and stops at
// the minimum. The first part is -0.150 because the cosine computed for 90 degrees is about
// 0.000000075 rather than 0, and the radius of -2000000 magnifies it.
TEST(NumberBuiltins, ResultsBeyondTheRangeSaturate) {
    // Not finite or too large for 32 bits of thousandths: the nearest value that fits, 0 for NaN.
    expect_values({
        {"asin(2)", "0.000"},
        {"acos(-1.5)", "0.000"},
        {"tan(90)", "2147483.647"},
        {"orbit(2000000, 0, 0, 100000)", "[2100000.000,0.000]"},
        {"orbit(2000000, 0, 0, 2000000)", "[2147483.647,0.000]"},
        {"orbit(0, -2000000, 90, -2000000)", "[-0.150,-2147483.648]"},
    });
}

// A colour is three components of 0 to 99 packed as two decimal digits each, so 100, -5, 50 are
// limited to 99, 0, 50 and become 990050. Blending works on each component: halfway from 0 to 99,
// 50, 20 is 49, 25, 10, or 492510, whereas halving the packed number would give 497510. After the
// position, the arguments alternate between positions and colours, and a position outside them
// gives 0.
TEST(ColourBuiltins, PackAndBlendComponents) {
    expect_values({
        {"rgb(100, -5, 50)", "990050"},
        {"rgb(99, 0, 50)", "990050"},
        {"rgb(1, 2, 3)", "10203"},
        {"rgb(1.9, 0, 0)", "10000"},
        {"color_transition(5, 0, 0, 10, rgb(99, 50, 20))", "492510"},
        {"color_transition(10, 0, 0, 10, rgb(99, 50, 20))", "995020"},
        {"color_transition(0, 0, rgb(10, 20, 30), 10, 0)", "102030"},
        {"color_transition(11, 0, 0, 10, rgb(99, 50, 20))", "0"},
        {"color_transition(-1, 0, 0, 10, rgb(99, 50, 20))", "0"},
        {"color_transition(15, 0, 0, 10, 100, 20, 300)", "200"},
        // The last position without a colour serves as its own: 20 is blue 20.
        {"color_transition(15, 0, 0, 10, 0, 20)", "10"},
        // Colours of segments not chosen are never evaluated.
        {"color_transition(5, 0, 0, 10, 9900, 20, head(nothing))", "4900"},
        {"color_transition(15, 0, head(nothing), 10, 100, 20, 300)", "200"},
    });
}

// Ints and decimals are ordered by value and keep their kind. 3000000 is beyond the largest
// decimal, 2147483.647, so those rows would go wrong if the int were first turned into a decimal.
TEST(ListBuiltins, Sort) {
    expect_values({
        {"sort([3, 1, 2])", "[1,2,3]"},
        {"sort([3, 1, 2], a > b)", "[3,2,1]"},
        {"sort([])", "[]"},
        {"sort(null())", "[]"},
        {"sort(['b', 'a', 'c'])", "['a','b','c']"},
        {"sort([2.5, 1, 2])", "[1,2,2.500]"},
        {"sort([3000000, 1.5, 2])", "[1.500,2,3000000]"},
        {"sort([-3000000, 1.5, -2])", "[-3000000,-2,1.500]"},
    });
    // Longer than one insertion run, in both forms, and the sort of objects by a member.
    const variant numbers = run("map(range(500), (self * 7919) % 503)");
    // The 500 numbers are distinct, because 503 is prime and does not divide 7919. The temporary
    // callable lasts until the end of the full expression, which covers the whole run.
    const variant sorted = run("sort(numbers)", object_with({{"numbers", numbers}}).get());
    const variant down = run("sort(numbers, a > b)", object_with({{"numbers", numbers}}).get());
    ASSERT_EQ(sorted.num_elements(), 500u);
    ASSERT_EQ(down.num_elements(), 500u);
    // The reference order comes from std::sort on plain ints, so the built-in is not measured
    // against itself.
    std::vector<int> expected;
    for (size_t i = 0; i < 500; ++i)
        expected.push_back(numbers[i].as_int());
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(sorted[i].as_int(), expected[i]);
        // The descending result must be the exact mirror, so place 0 is compared with
        // expected[499].
        EXPECT_EQ(down[i].as_int(), expected[499 - i]);
    }

    // The pointer from object_with is gone at the end of each statement; from then on the
    // reference held by the variant keeps the object alive.
    std::vector<variant> objects;
    for (int x : {3, 1, 2})
        objects.push_back(variant(object_with({{"x", variant(x)}}).get()));
    const map_formula_callable_ptr vars = object_with({{"objects", variant(&objects)}});
    EXPECT_EQ(shown_value_of("map(sort(objects, a.x < b.x), 'o', o.x)", vars.get()), "[1,2,3]");
}

TEST(ListBuiltins, SortStaysInTheListWhateverTheComparisonAnswers) {
    // No strict order: always true, true for equals, at random. Each must end with a permutation.
    const char* const comparisons[] = {"1", "a <= b", "1d2 = 1", "a >= b or 1d3 = 1", "0"};
    // The remainders are 0 to 10 spread over 300 elements, so there are long runs of equal values.
    // Those are what a comparison that is true for equals can mislead: std::sort requires a strict
    // order and may run out of its range without one.
    const variant numbers = run("map(range(300), (self * 37) % 11)");
    const map_formula_callable_ptr vars = object_with({{"numbers", numbers}});
    // Both sides are sorted before they are compared, because these comparisons promise no
    // particular order. Only lost, doubled or foreign elements make a difference.
    std::vector<int> expected;
    for (size_t i = 0; i < 300; ++i)
        expected.push_back(numbers[i].as_int());
    std::sort(expected.begin(), expected.end());
    for (const char* comparison : comparisons) {
        const variant result = run(std::string("sort(numbers, ") + comparison + ")", vars.get());
        ASSERT_EQ(result.num_elements(), 300u) << comparison;
        std::vector<int> got;
        for (size_t i = 0; i < 300; ++i)
            got.push_back(result[i].as_int());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << comparison;
    }
    // One of these comparisons does have a usable answer: a <= b differs from a strict order only
    // on equals, whose order does not show, so the result must still ascend.
    const variant ascending = run("sort(numbers, a <= b)", vars.get());
    for (size_t i = 1; i < 300; ++i)
        EXPECT_LE(ascending[i - 1].as_int(), ascending[i].as_int());
}

// flatten opens lists at any depth but leaves a map whole, even one that holds a list: {1->[2]}
// stays. find returns the element or null, not its place. index counts from 0, so 5 and 6 become 5
// + 0 and 6 + 1.
TEST(ListBuiltins, FlattenFilterFindMap) {
    expect_values({
        {"flatten([1,[2,3]])", "[1,2,3]"},
        {"flatten([[[0,2,4],6,8],10,[12,14]])", "[0,2,4,6,8,10,12,14]"},
        {"flatten([])", "[]"},
        {"flatten([[], [[]], 1])", "[1]"},
        {"flatten([{1 -> [2]}, [3]])", "[{1->[2]},3]"},
        {"filter([1, 2, 3, 4], self > 2)", "[3,4]"},
        {"filter([1, 2, 3], 'n', n != 2)", "[1,3]"},
        {"filter([], self)", "[]"},
        {"find([1, 2, 3], self > 1)", "2"},
        {"find([1, 2, 3], self > 5)", "null()"},
        {"find([1, 2, 3], 'n', n = 3)", "3"},
        // Elements after the first match are not visited.
        {"find([1, 2, 3], 'n', n = 1 or head(nothing))", "1"},
        {"map([1, 2, 3], self * 2)", "[2,4,6]"},
        {"map([5, 6], 'n', n + index)", "[5,7]"},
        {"map([], 'n', n)", "[]"},
        {"map(null(), self)", "[]"},
    });
}

TEST(ListBuiltins, ResultsBeyondTheSizeLimitsAreTypeErrors) {
    // The threadsafe style starts the test binary anew for each death test instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const lists = " elements: a formula's lists may hold 16777216 at most";
    // The messages are regular expressions. Where the size is written as [0-9]+, the count reached
    // when the limit is noticed is left open; the range rows know theirs beforehand, and
    // 4000000000 shows that it is not held in a signed 32-bit int.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"range(2000000000)", std::string("list of 2000000000") + lists},
        {"range(-2000000000, 2000000000)", std::string("list of 4000000000") + lists},
        // Short to write, without end to walk.
        {"flatten([[[range(1000)] * 1000] * 1000] * 1000)", std::string("list of [0-9]+") + lists},
        {"str([[range(1000)] * 10000] * 10000)",
         "string of [0-9]+ bytes: a formula's strings may hold 67108864 at most"},
        {"'{[range(1000)] * 100000}'",
         "string of [0-9]+ bytes: a formula's strings may hold 67108864 at most"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(run(c.text), "ERROR: " + c.message) << c.text;
}

TEST(ListBuiltins, InnerScopesOfObjectElements) {
    std::vector<variant> objects;
    for (int x : {1, 3, 5})
        objects.push_back(variant(object_with({{"x", variant(x)}}).get()));
    // x exists both in the elements and here, with 100 standing out so that a result shows who
    // answered. map(objects, x + y) starts with 1 + 10 = 11, while the named form starts with 1 +
    // 100 + 10 = 111. In the named filter x is the element's again: 100 >= 3 would have kept all
    // three objects. The row on index shows that find offers no such name.
    const map_formula_callable_ptr vars =
        object_with({{"objects", variant(&objects)}, {"x", variant(100)}, {"y", variant(10)}});
    expect_values(
        {
            // Two arguments: the element's names, then (on null) the enclosing callable's.
            {"map(objects, x + y)", "[11,13,15]"},
            {"filter(objects, x > 2 and y = 10) = objects[1:3]", "1"},
            {"find(objects, x = 3) = objects[1]", "1"},
            // map by name: the element only through its name; context is the enclosing callable.
            {"map(objects, 'o', o.x + x + context.y)", "[111,113,115]"},
            {"map(objects, 'o', context.x)", "[100,100,100]"},
            // filter and find by name: the name, context, then the element's names.
            {"map(filter(objects, 'o', x >= 3), 'o', o.x)", "[3,5]"},
            {"find(objects, 'o', o.x = 3 and context.y = 10) = objects[1]", "1"},
            {"find(objects, 'o', index)", "null()"},
        },
        vars.get());
}

// The values -1, 100 and 0 are picked to upset a walk that read its position back from the entry
// named index: it would step out of the list or start again.
TEST(ListBuiltins, MapKeepsItsCounterApartFromTheElementName) {
    // An element named index (or context) shadows that entry; the walk still ends.
    expect_values({
        {"map([5, 6, 7], 'index', index * 10)", "[50,60,70]"},
        {"map([-1, 100, 0], 'index', index)", "[-1,100,0]"},
        {"map(['a', 'b'], 'context', context)", "['a','b']"},
        {"filter([1, 2, 3], 'context', context > 1)", "[2,3]"},
        {"map(range(3), 'n', index + n)", "[0,2,4]"},
    });
}

TEST(ListBuiltins, FunctionValuesKeepTheirOwnElement) {
    // A function made inside the inner formula keeps its scope, whose element must not change.
    EXPECT_EQ(shown_value_of("map(map([1, 2, 3], def() self), self())"), "[1,2,3]");
    // The inner map is finished before the outer one calls the functions, so each must have kept
    // its own n and index: 1 * 10 + 0, 2 * 10 + 1, 3 * 10 + 2. With one scope reused for the
    // elements, the three results would be alike.
    EXPECT_EQ(shown_value_of("map(map([1, 2, 3], 'n', def() n * 10 + index), self())"),
              "[10,21,32]");
}

// A function value made inside an inner formula outlives the callable the built-in ran against
// (here a def's argument scope); its scope keeps that callable alive for the names it reads.
TEST(ListBuiltins, FunctionValuesKeepTheEnclosingCallable) {
    // f has returned by the time fs is called, so x = 100 can come only from the scope that was
    // kept. In the first case the sums are 100 + 10 + 1 and 100 + 20 + 2.
    const char* cases[][2] = {
        {"def f(x) map([1, 2], 'e', def(y) x + y + e); [fs[0](10), fs[1](20)] where fs = f(100)",
         "[111,122]"},
        {"def f(x) map([1, 2], def(y) x + y + self); fs[1](10) where fs = f(100)", "112"},
        {"def f(x) transform([1], def(y) x + y + v); fs[0](10) where fs = f(100)", "111"},
    };
    for (const auto& c : cases) {
        // Each text defines its own f, so each gets a fresh table; a shared one would carry a
        // definition into the next case.
        game_logic::function_symbol_table table;
        EXPECT_EQ(shown(run(c[0], nullptr, &table)), c[1]) << c[0];
    }
}

TEST(ListBuiltins, TransformAndSortScopesPassOnSlots) {
    expect_values({
        {"transform([10, 20, 30], v + i)", "[10,21,32]"},
        {"transform([], v)", "[]"},
        {"transform([5, 6], self.i = i and self.v = v)", "[1,1]"},
    });
    // Names the enclosing definition knows are read by slot through both scopes.
    const std::vector<std::string> names = {"items", "k"};
    // The place of a name in this definition is its slot number, so the values must be added below
    // in the same order: items first, then k.
    const game_logic::formula_callable_definition_ptr def =
        game_logic::create_formula_callable_definition(names.begin(), names.end());
    const game_logic::slot_formula_callable_ptr vars(new game_logic::slot_formula_callable);
    // The names are passed by pointer, so the vector has to outlive the callable; it is declared
    // earlier and therefore destroyed later.
    vars->set_names(&names);
    const variant items = run("[4, 9, 6]");
    vars->add(items);
    vars->add(variant(5));
    // The same definition must be given to the parser as the callable was filled for, since a name
    // is turned into a slot number while parsing and the callable is then asked by number.
    const auto run_with_slots = [&](const char* text) {
        return shown(formula(ksn::value(text), nullptr, def.get()).execute(*vars));
    };
    // With k = 5 this is 4 * 5 + 0, 9 * 5 + 1 and 6 * 5 + 2.
    EXPECT_EQ(run_with_slots("transform(items, v * k + i)"), "[20,46,32]");
    // The remainders of 4, 9 and 6 by 5 are 4, 4 and 1, so 6 comes first and the tied 4 and 9 keep
    // their order.
    EXPECT_EQ(run_with_slots("sort(items, (a % k) < (b % k))"), "[6,4,9]");
    EXPECT_EQ(run_with_slots("sort(items, a > b and k = 5)"), "[9,6,4]");

    // In a comparison "self" is the enclosing callable's, which here holds a = 100.
    const boost::intrusive_ptr<test_object> outer(
        new test_object({{"a", variant(100)}, {"items", items}}));
    EXPECT_EQ(shown_value_of("sort(items, self.a = 100 and a < b)", outer.get()), "[4,6,9]");
}

// The second argument of sum is the start value, which lets it join lists or strings. range leaves
// its end out in both directions: from 4 to 1 gives 4, 3, 2, and range(-2) runs from 0 to -1. The
// slice rows agree with bounds taken modulo the length plus one: for four elements 5 becomes 0 and
// the slice is empty, for three -1 becomes 3 and takes them all. A start past the end gives null,
// and an empty list gives null without evaluating its bounds.
TEST(ListBuiltins, SumRangeHeadSizeSlice) {
    expect_values({
        {"sum([1, 2, 3])", "6"},
        {"sum([])", "0"},
        {"sum([1.5, 2])", "3.500"},
        {"sum([[1], [2, 3]], [])", "[1,2,3]"},
        {"sum(['a', 'b'], '')", "'ab'"},
        {"sum([1, 2], 10)", "13"},
        {"range(3)", "[0,1,2]"},
        {"range(1, 4)", "[1,2,3]"},
        {"range(4, 1)", "[4,3,2]"},
        {"range(2, 2)", "[]"},
        {"range(0)", "[]"},
        {"range(-2)", "[0,-1]"},
        {"range(2147483646, 2147483647)", "[2147483646]"},
        {"range(-2147483647 - 1, -2147483647)", "[-2147483648]"},
        {"range(1.9, 3.9)", "[1,2]"},
        {"head([7, 8])", "7"},
        {"size(null())", "0"},
        {"size({'a' -> 1})", "1"},
        {"size([1, [2, 3]])", "2"},
        {"slice([0, 2, 4, 6], 1, 3)", "[2,4]"},
        {"slice([0, 2, 4, 6], 0, 4)", "[0,2,4,6]"},
        {"slice([0, 2, 4, 6], 2, 2)", "[]"},
        {"slice([0, 2, 4, 6], 3, 1)", "null()"},
        {"slice([0, 2, 4, 6], 0, 5)", "[]"},
        {"slice([0, 2, 4], 2, 5)", "null()"},
        {"slice([0, 2, 4], 0, -1)", "[0,2,4]"},
        {"slice([], 0, 1)", "null()"},
        {"slice([], head(nothing), head(nothing))", "null()"},
    });
    const boost::intrusive_ptr<test_object> obj(new test_object({}));
    const map_formula_callable_ptr vars = object_with({{"obj", variant(obj.get())}});
    // An object that is not a list counts as a single element: its head is the object itself and
    // its size is 1.
    EXPECT_EQ(run("head(obj)", vars.get()).as_callable(), obj.get());
    EXPECT_EQ(run("size(obj)", vars.get()).as_int(), 1);
}

TEST(MapBuiltins, MappingKeysValues) {
    const variant m = run("mapping('a', 1, 'b', 2)");
    // mapping makes an object with members, not a map value, which is why values(mapping()) is
    // among the type errors below. A repeated key keeps the later value. keys and values share the
    // key order of the map, so {'b' -> 1, 'a' -> 2} lists a before b and 2 before 1.
    ASSERT_TRUE(m.is_callable());
    EXPECT_EQ(shown(m.as_callable()->query_value("a")), "1");
    EXPECT_EQ(shown(m.as_callable()->query_value("b")), "2");
    expect_values({
        {"mapping('a', 1, 'a', 2).a", "2"},
        {"dir(mapping('a', 1, 'b'))", "['a']"},
        {"dir(mapping())", "[]"},
        {"dir(mapping('x'))", "[]"},
        {"keys({'b' -> 1, 'a' -> 2})", "['a','b']"},
        {"values({'b' -> 1, 'a' -> 2})", "[2,1]"},
        {"keys({})", "[]"},
    });
    // The value is evaluated before its key, and a last key without a value never is.
    EXPECT_EQ(shown_value_of("dir(mapping('a', 1, head(nothing)))"), "['a']");
    // Every evaluation makes an object of its own.
    const formula f{ksn::value("mapping('a', 1)")};
    // Both results live until the end of the comparison, so equal addresses could not come from
    // memory freed by the first and used again by the second.
    EXPECT_NE(f.execute().as_callable(), f.execute().as_callable());
}

// str gives the stored form, and the table then shows that string in its own stored form. A result
// that contains quotes is therefore wrapped in tildes: ~'a'~ is a string of three characters.
// strstr answers yes or no rather than a place, since 'ell' and the empty string, found at
// different places, both give 1.
TEST(StringBuiltins, StrAndStrstr) {
    expect_values({
        {"str(5)", "'5'"},
        {"str('a')", "~'a'~"},
        {"str([1, 2])", "'[1,2]'"},
        {"str(null())", "'null()'"},
        {"str(1.5)", "'1.500'"},
        {"str({'a' -> [1]})", "~{'a'->[1]}~"},
        {"strstr('hello', 'ell')", "1"},
        {"strstr('hello', 'xyz')", "0"},
        {"strstr('hello', '')", "1"},
        {"strstr('', 'a')", "0"},
        {"strstr('ab', 'abc')", "0"},
    });
}

class BuiltinTypeErrors : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BuiltinTypeErrors, WrongKindsStopTheProgram) {
    // Each message is a pattern that may match anywhere in the error output, so a short part is
    // enough. It names the kind that was wanted and the kind that was found, which shows which
    // argument was refused. query(5, 6) has two wrong arguments and complains about the string, so
    // it fixes the order of the checks.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"head([])", "invalid index"},
        {"head(5)", "expected list but found int"},
        {"size('abc')", "expected a list or a map but found string"},
        {"size(5)", "expected a list or a map but found int"},
        {"keys([1])", "expected map but found list"},
        {"values(mapping())", "expected map but found object"},
        {"flatten({'a' -> 1})", "expected list but found map"},
        {"sort(5)", "expected a list or a map but found int"},
        {"map({1 -> 2}, self)", "expected list but found map"},
        {"filter([1], 5, 1)", "expected string but found int"},
        {"map([1], 5, 1)", "expected string but found int"},
        {"mapping(1, 2)", "expected string but found int"},
        {"strstr(1, 'a')", "expected string but found int"},
        {"strstr('a', [])", "expected string but found list"},
        // query checks its key before its object.
        {"query(5, 6)", "expected string but found int"},
        {"query(5, 'x')", "expected object but found int"},
        {"dir(5)", "expected object but found int"},
        {"deserialize(31)", "expected string but found int"},
        {"abs('a')", "expected int but found string"},
        {"sin([1])", "expected decimal but found list"},
        {"rgb(1, 2, 'x')", "expected int but found string"},
        {"min([1, 'x'])", "expected int but found string"},
        {"switch(1.5, 'a', 1)", "type error"},
        {"range('a')", "expected int but found string"},
    };
    for (const auto& c : cases) {
        // The formula is evaluated in the child process, which has to end there: a text that
        // merely returned a value would fail the row.
        EXPECT_DEATH(run(c.text), c.message) << c.text;
    }
}

// An if in the else branch of an if is evaluated in its loop; an error in its branch shows the same
// frames as nested calls would.
TEST_F(BuiltinTypeErrors, ChainedIfsKeepTheirFramesOnTheCallStack) {
    const map_formula_callable_ptr vars = object_with({{"kind", str("c")}});
    // With kind = 'c' both conditions are false, so the last else runs and subtracts a string from
    // an int. regex_literal is needed because the frames contain parentheses, which a pattern
    // would read as groups.
    EXPECT_DEATH(run("if(kind = 'a', 1, if(kind = 'b', 2, 1 - kind))", vars.get()),
                 regex_literal("  FRAME 0: if(kind = 'a', 1, if(kind = 'b', 2, 1 - kind))\n"
                               "  FRAME 1: if(kind = 'b', 2, 1 - kind)\n"
                               "  FRAME 2: 1 - kind\n"));
}

TEST(RegisteredBuiltinChecks, FlattenTestPassesAndMapBenchmarkRuns) {
    const registered_run run = run_registered_tests({"flatten_function"});
    EXPECT_TRUE(run.passed) << run.report;
    run_registered_benchmark("map_function", {2});

    // Only the number 7 is passed in, so the search starts at its colon and leaves out whatever
    // file name stands before it. [1,2] against [2,1] also shows that the order of elements
    // counts.
    EXPECT_NE(
        failed_check_report([] { game_logic::check_same_result(7, "flatten([1,[2]])", "[2,1]"); })
            .find(":7: TEST CHECK FAILED: result_of(\"flatten([1,[2]])\") == "
                  "result_of(\"[2,1]\"): test failed\n"),
        std::string::npos);
}

}  // namespace
