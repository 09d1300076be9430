/*
 * Checks what the formula operators compute and which expression nodes the parser picks for them.
 * Most value tests pass rows of formula text and expected result to expect_values, which runs them
 * over the variables set up by operands(). Names stand for values where the work must happen at
 * run time, and literals where folding or a specialised node is wanted. The specialised nodes for
 * integers, string comparisons and string joins are held to the same answers as the general node.
 * Errors that end the process are checked as death tests on the text printed.
 */
#include "formula/formula_operators.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "formula/expression_nodes.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula_test_support.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using namespace game_logic;

// Names read at run time, so that the general and integer nodes run instead of being folded.
map_formula_callable_ptr operands() {
    // Names that are not added here, such as "nothing" in the cases below, read as null.
    map_formula_callable_ptr m = vars();
    m->add("one", variant(1));
    m->add("seven", variant(7));
    m->add("neg", variant(-7));
    m->add("zero", variant(0));
    m->add("minus_one", variant(-1));
    m->add("smallest", variant(INT_MIN));
    m->add("largest", variant(INT_MAX));
    // dec counts in thousandths, so 500 is 0.500 and 7000 is 7.000.
    m->add("half", dec(500));
    m->add("seven_dec", dec(7000));
    m->add("zero_dec", dec(0));
    m->add("s", variant("a"));
    m->add("lst", list({variant(4), variant(5), variant(6)}));
    m->add("empty_list", list({}));
    m->add("m", map_of({{variant(5), variant(1)}}));
    return m;
}

// Runs all cases over one set of operands, so a formula that changed a variable would disturb the
// cases after it. Results are compared in their shown form, which keeps 0 and null() apart and
// puts quotes around strings.
void expect_values(std::initializer_list<text_case> cases) {
    const map_formula_callable_ptr m = operands();
    for (const text_case& c : cases)
        EXPECT_EQ(shown(run(c.text, m.get())), c.value) << c.text;
}

TEST(OperatorExpression, MembershipAndComparison) {
    // Only a list on the right is searched. With a map, a string or null there the answer is null,
    // not 0, even though 5 is a key of m. An integer and a decimal of the same value are equal.
    expect_values({
        {"5 in [4,5,6]", "1"},
        {"1 in [4,5,6]", "0"},
        {"seven - 2 in lst", "1"},
        {"seven in lst", "0"},
        {"5 in m", "null()"},
        {"'a' in s", "null()"},
        {"5 in nothing", "null()"},
        {"seven != neg", "1"},
        {"seven <= neg", "0"},
        {"seven >= seven", "1"},
        {"neg < seven", "1"},
        {"seven = seven_dec", "1"},
        {"seven > seven", "0"},
        {"s = 'a'", "1"},
    });
}

TEST(OperatorExpression, Arithmetic) {
    // Integers wrap at 32 bits, so one below the smallest is the largest. The smallest divided by
    // -1 has no 32-bit result and gives itself back, with remainder 0. A remainder takes the sign
    // of the dividend. A string on the left turns + into joining, whatever is on the right.
    expect_values({
        {"seven + neg", "0"},
        {"s + seven", "'a7'"},
        {"'a' + one", "'a1'"},
        {"seven - one", "6"},
        {"seven * neg", "-49"},
        {"seven % 3", "1"},
        {"neg % 3", "-1"},
        {"2 ^ seven", "128"},
        {"half + one", "1.500"},
        {"smallest - one", "2147483647"},
        {"largest + one", "-2147483648"},
        {"smallest / minus_one", "-2147483648"},
        {"smallest % minus_one", "0"},
    });
}

// A chain of + builds its text in place, never in a text that another value holds.
TEST(OperatorExpression, JoiningTextsLeavesSharedTextsAlone) {
    const map_formula_callable_ptr m = operands();
    // In the third row t is 'a!' and is used before, inside and after a longer join. Had the join
    // grown the text of t itself, the first and last elements would read 'a!x1' as well.
    static const text_case cases[] = {
        {"s + seven + s + lst", "'a7a[4,5,6]'"},
        {"s + s + s", "'aaa'"},
        {"[t, t + 'x' + one, t] where t = s + '!'", "['a!','a!x1','a!']"},
        {"'<' + s + '>' + ('<' + s + '>')", "'<a><a>'"},
        {"s + m + one", "'a{5->1}1'"},
    };
    // Parsed once and run in both rounds. Were the constant 'x' extended in place, the second
    // round would give 'xa7a7'.
    const formula_ptr again = parse("'x' + s + seven");
    for (int round = 0; round != 2; ++round) {
        for (const text_case& c : cases)
            EXPECT_EQ(shown(run(c.text, m.get())), c.value) << c.text;
        EXPECT_EQ(shown(again->execute(*m)), "'xa7'");
    }
    // After all those joins the variable itself must still hold its first text.
    EXPECT_EQ(shown(run("s", m.get())), "'a'");
}

// A zero divisor (null, 0 or 0.000) saturates toward the sign of the dividend's integer value.
TEST(OperatorExpression, DivisionByZero) {
    // Only a dividend whose integer value is above 0 gives the largest integer. That of 0.500 is
    // 0, so half / zero gives the smallest, just as zero / zero does. The divisor is not cut to an
    // integer in this way: 0.5 counts as a real divisor and 1/0.5 is 2.000.
    expect_values({
        {"seven / zero", "2147483647"},
        {"neg / zero", "-2147483648"},
        {"zero / zero", "-2147483648"},
        {"seven / zero_dec", "2147483647"},
        {"seven / nothing", "2147483647"},
        {"half / zero", "-2147483648"},
        {"seven_dec / zero", "2147483647"},
        {"7/0", "2147483647"},
        {"(-7)/0", "-2147483648"},
        {"0/0", "-2147483648"},
        {"7/0.0", "2147483647"},
        {"seven / 0", "2147483647"},
        {"neg / 0", "-2147483648"},
        {"1/0.5", "2.000"},
        {"one / half", "2.000"},
    });
}

TEST(OperatorExpression, Dice) {
    // A count or a number of sides that is not positive gives 0. A die with one side can only roll
    // 1, so the sum equals the count and can be compared exactly.
    expect_values({
        {"3 d 0", "0"},
        {"0 d 6", "0"},
        {"2 d 1", "2"},
        {"seven d 1", "7"},
        {"neg d 6", "0"},
        {"seven d minus_one", "0"},
    });
    const map_formula_callable_ptr m = operands();
    // A fixed seed makes the rolls below the same on every run, so the checks for the lowest and
    // highest face cannot fail by chance.
    rng::set_seed(7);
    // Both start outside the range of a die, so the first roll replaces them.
    int low = 100, high = 0;
    for (int i = 0; i != 200; ++i) {
        const int roll = run("1 d 6", m.get()).as_int();
        low = std::min(low, roll);
        high = std::max(high, roll);
        const int sum = run("3 d 6", m.get()).as_int();
        EXPECT_GE(sum, 3);
        EXPECT_LE(sum, 18);
    }
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 6);
    // The same seed rolls the same numbers.
    rng::set_seed(7);
    // Seven dice with 100 sides make it unlikely that two different sequences give the same sum.
    const int first = run("seven d 100", m.get()).as_int();
    rng::set_seed(7);
    EXPECT_EQ(run("seven d 100", m.get()).as_int(), first);
}

// Small formulas that would ask for gigabytes, folded while parsed or made while run, stop at the
// size limits with a type error instead of exhausting memory.
TEST(OperatorExpressionDeath, ResultsBeyondTheSizeLimitsAreTypeErrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limits are 2^24 elements and 2^26 bytes. These texts become part of a regular expression
    // below, so they must stay free of its special characters.
    const std::string lists = "a formula's lists may hold 16777216 at most";
    const std::string strings = "a formula's strings may hold 67108864 at most";
    // The two recursions double their argument and stop at the first step past the limit, well
    // before n reaches 0: [1] is refused at 2^25 elements, and the two bytes of 'ab' at 2^27,
    // since 2^26 is still allowed. A negative count is taken by its size, so two elements times
    // -9000000 make 18000000. In the last row each list is within its limit, and only its text is
    // too long.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"[1] * 999999999", "list of 999999999 elements: " + lists},
        {"[1, 2] * (-9000000)", "list of 18000000 elements: " + lists},
        {"f([1], 30) where f = def(l, n) if(n = 0, size(l), recurse(l + l, n - 1))",
         "list of 33554432 elements: " + lists},
        {"f('ab', 30) where f = def(s, n) if(n = 0, size(s), recurse(s + s, n - 1))",
         "string of 134217728 bytes: " + strings},
        {"'x' + [[range(1000)] * 10000] * 10000", "string of [0-9]+ bytes: " + strings},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(run(c.text), "ERROR: " + c.message) << c.text;
    // At the limits themselves nothing is refused.
    EXPECT_EQ(run("size([1] * 16777216)").as_int(), 16777216);
}

TEST(UnaryOperatorExpression, NotAndMinus) {
    // Null, 0, an empty list and an empty string count as false, and "not" turns them into 1.
    // Minus reads null as 0. The smallest integer has no positive counterpart in 32 bits, so its
    // negation wraps back to itself.
    expect_values({
        {"not empty_list", "1"},
        {"not zero", "1"},
        {"not nothing", "1"},
        {"not ''", "1"},
        {"not seven", "0"},
        {"not lst", "0"},
        {"-seven", "-7"},
        {"-nothing", "0"},
        {"-half", "-0.500"},
        {"-smallest", "-2147483648"},
    });
}

// The operand that decides is the result itself, and the right side runs only when it must: here
// it would stop the program with a type error.
TEST(ShortCircuitOperators, ResultAndEvaluation) {
    // The result is an operand and not a plain 0 or 1: "nothing and" gives null, and "zero or
    // empty_list" gives the list although it counts as false too.
    expect_values({
        {"zero and (s * s)", "0"},
        {"nothing and (s * s)", "null()"},
        {"one and 5", "5"},
        {"one and (5 / one)", "5"},
        {"seven or (s * s)", "7"},
        {"zero or 3", "3"},
        {"'' or s", "'a'"},
        {"zero or empty_list", "[]"},
    });
}

// Precedence and literals as the language defines them: "*" binds more weakly than "/", unary
// minus takes in everything after it, a leading 0 is octal, decimals keep three digits.
TEST(OperatorExpression, PrecedenceAndLiterals) {
    // Worked out: seven * 3 / 2 is 7 * (3 / 2) = 7, and seven / 2 * 3 is (7 / 2) * 3 = 9. Minus
    // takes in the stronger operators but stops at a +: -seven * 2 + 1 is -(7 * 2) + 1 = -13, not
    // -15.
    expect_values({
        {"seven * 3 / 2", "7"},
        {"seven / 2 * 3", "9"},
        {"2 * 3 / 2", "2"},
        {"seven - 2 - 1", "4"},
        {"-1 + 3", "2"},
        {"-seven * 2 + 1", "-13"},
        {"-seven d 1", "-7"},
        {"2 * 3 d 1", "6"},
        {"010", "8"},
        {"08", "0"},
        {"0x1F", "31"},
        {"1.5", "1.500"},
        {"0.05", "0.050"},
        {"1.08", "1.080"},
        {"2.0005", "2.000"},
    });
}

// A comparison with a constant string answers as the general operator does with the same text read
// from a name, for values of every kind, read by name and by slot, as a value and as a condition.
TEST(StringComparisonNodes, AnswerAsTheGeneralOperator) {
    // The lengths run from 0 to 12, and the values below hold an equal text for each one. Others
    // differ only in the last character, are one character longer, or are no strings at all, so a
    // comparison that stops early or looks at the length alone is caught.
    const std::vector<std::string> constants = {"coin",  "",         "c",           "abc",
                                                "heart", "abcdefgh", "abcdefghijkl"};
    const std::vector<variant> values = {str("coin"),
                                         str("coil"),
                                         str("coins"),
                                         str(""),
                                         str("c"),
                                         str("C"),
                                         str("abc"),
                                         str("abd"),
                                         str("heart"),
                                         str("hearT"),
                                         str("abcdefgh"),
                                         str("abcdefgH"),
                                         str("abcdefghijkl"),
                                         str("abcdefghijkL"),
                                         variant(0),
                                         variant(),
                                         list({str("coin")}),
                                         map_of({{str("coin"), variant(1)}})};
    // The position in this list is the slot: x is 0 and k is 1.
    const std::vector<std::string> names = {"x", "k"};
    const formula_callable_definition_ptr def =
        create_formula_callable_definition(names.begin(), names.end());
    for (const std::string& k : constants) {
        for (const variant& v : values) {
            const map_formula_callable_ptr m = vars();
            m->add("x", v);
            m->add("k", str(k));
            // Values must be added in the order of names, as add takes no name. The list is passed
            // by address and outlives each slots object, being declared outside the loops.
            slot_formula_callable_ptr slots(new slot_formula_callable);
            slots->set_names(&names);
            slots->add(v);
            slots->add(str(k));
            // The constant is pasted into the formula between quotes, so the list above must not
            // hold texts with a quote or with braces, which would no longer be plain constants.
            const std::string q = "'" + k + "'";
            const std::string label = v.to_debug_string() + " against " + q;
            for (const std::string op : {" = ", " != "}) {
                // With names on both sides no constant is visible to the parser, so this run goes
                // through the general operator and sets the answer for the forms below.
                const int expected = run("x" + op + "k", m.get()).as_int();
                // The constant stands on the right, on the left, and inside the condition of an
                // if.
                std::vector<std::string> texts = {"x" + op + q, q + op + "x",
                                                  "if(x" + op + q + ", 1, 0)"};
                // A null element is no element to name in a scope.
                if (!v.is_null()) texts.push_back("size(filter([x], 'e', e" + op + q + "))");
                for (const std::string& text : texts) {
                    EXPECT_EQ(expected, run(text, m.get()).as_int()) << text << ", " << label;
                    // Parsing with def ties x and k to slots, so this formula must be run on an
                    // object whose slots follow the same order.
                    EXPECT_EQ(expected, parse(text, nullptr, def.get())->execute(*slots).as_int())
                        << text << " by slot, " << label;
                }
            }
            // A switch on the same constant has to take the branch that the if takes: 1 when
            // equal, 2 otherwise.
            const int chosen = run("if(x = k, 1, 2)", m.get()).as_int();
            EXPECT_EQ(chosen, run("switch(x, " + q + ", 1, 2)", m.get()).as_int()) << label;
        }
    }
}

// A chain of + from a constant string joins as the general nodes do, whatever follows the text.
TEST(StringConcatenationNodes, JoinAsTheGeneralOperator) {
    const std::vector<variant> values = {variant(7),
                                         str("b"),
                                         str(""),
                                         variant(),
                                         list({variant(1), str("c")}),
                                         map_of({{str("k"), variant(1)}})};
    for (const variant& v : values) {
        const map_formula_callable_ptr m = vars();
        m->add("v", v);
        m->add("s", str("a"));
        // The last two tails differ in grouping: with v = 7, "+ v + v" joins to 'a77', while "+ (v
        // + v)" adds first and joins to 'a14'.
        for (const char* tail : {" + v", " + v + '_' + v", " + v + v", " + (v + v)"}) {
            // Starting from the name s, which holds the same 'a', keeps this run on the general
            // nodes.
            const std::string general = shown(run(std::string("s") + tail, m.get()));
            const std::string text = std::string("'a'") + tail;
            // Makes sure that the joining node is really in use; without it the check below could
            // compare the general operator with itself.
            EXPECT_STREQ(parse(text)->expression()->name(), "_concat") << text;
            EXPECT_EQ(shown(run(text, m.get())), general) << text << ", " << v.to_debug_string();
        }
    }
}

// An error in an operand shows the frames of every + around it, as nested nodes would.
TEST(StringConcatenationNodesDeath, AnErrorShowsTheInnerNodesFrames) {
    // The subtraction 1 - s fails, and the frames run from the whole formula inward to it.
    // EXPECT_DEATH takes a regular expression, in which + and brackets have a meaning, so the
    // plain text goes through regex_literal.
    EXPECT_DEATH(run("'a' + seven + (1 - s) + 'b'", operands().get()),
                 regex_literal("  FRAME 0: 'a' + seven + (1 - s) + 'b'\n"
                               "  FRAME 1: 'a' + seven + (1 - s)\n"
                               "  FRAME 2: (1 - s)\n"));
    EXPECT_DEATH(run("'a' + half", operands().get()), "type error");
    // The text joined before the decimal is the one the error shows.
    EXPECT_DEATH(run("'a' + seven + nothing + half + s", operands().get()),
                 regex_literal("found string ('a7')\n"
                               "  FRAME 0: 'a' + seven + nothing + half + s\n"
                               "  FRAME 1: 'a' + seven + nothing + half\n"));
}

// An integer, null, list or map compared with a string gives an answer, but a decimal ends the
// program, whichever side the constant is on and also inside a condition.
TEST(StringComparisonNodesDeath, DecimalsAgainstStringsStayTypeErrors) {
    for (const char* text : {"half = 'a'", "'a' = half", "if(half != 'a', 1, 0)"})
        EXPECT_DEATH(run(text, operands().get()), "type error") << text;
}

TEST(OperatorExpression, OptimizedNodes) {
    // An integer constant on the right gets its own node for the four basic operations and the
    // comparisons; on the left this holds only for + and *, where order does not matter. Division
    // by a constant 0 stays with the general node, which handles zero divisors. 'a{y}' depends on
    // y and so is no constant string. The formulas are only parsed, so x and y need no values.
    static const struct {
        const char* text;
        const char* node;
    } cases[] = {
        {"x and y", "_and"},       {"x or y", "_or"},         {"x + 1", "_add"},
        {"1 + x", "_add"},         {"x - 1", "_sub"},         {"1 - x", "_op"},
        {"x * 2", "_mul"},         {"2 * x", "_mul"},         {"x / 2", "_div"},
        {"x / 0", "_op"},          {"2 / x", "_op"},          {"x = 1", "_eq"},
        {"x != 1", "_ne"},         {"x < 1", "_lt"},          {"x > 1", "_gt"},
        {"x <= 1", "_le"},         {"x >= 1", "_ge"},         {"1 < x", "_op"},
        {"x % 2", "_op"},          {"x ^ 2", "_op"},          {"x d 2", "_op"},
        {"x in [1]", "_op"},       {"x + 1.5", "_op"},        {"x + y", "_op"},
        {"x + 'a'", "_op"},        {"-x", "_unary"},          {"not x", "_unary"},
        {"x = 'a'", "_eq_string"}, {"'a' = x", "_eq_string"}, {"x != 'a'", "_ne_string"},
        {"x < 'a'", "_op"},        {"x = 'a{y}'", "_op"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(parse(c.text)->expression()->name(), c.node) << c.text;
    }
}

// The integer nodes compute in plain integers for ints and null, and through the variant
// operators for decimals.
TEST(IntegerOperatorNodes, IntNullAndDecimalOperands) {
    // Null counts as 0, so nothing - 1 is -1. Integer division drops the fraction toward zero,
    // making neg / 2 equal to -3, while 7.000 / 2 keeps it as 3.500. largest * 2 is 2^32 - 2,
    // which wraps to -2.
    expect_values({
        {"seven + 1", "8"},
        {"1 + seven", "8"},
        {"nothing + 1", "1"},
        {"seven - 10", "-3"},
        {"nothing - 1", "-1"},
        {"seven * 3", "21"},
        {"3 * seven", "21"},
        {"seven / 2", "3"},
        {"neg / 2", "-3"},
        {"seven_dec / 2", "3.500"},
        {"half + 1", "1.500"},
        {"half - 1", "-0.500"},
        {"half * 3", "1.500"},
        {"seven = 7", "1"},
        {"seven_dec = 7", "1"},
        {"nothing = 0", "1"},
        {"seven != 7", "0"},
        {"half != 0", "1"},
        {"seven < 8", "1"},
        {"half < 1", "1"},
        {"seven > 7", "0"},
        {"half > 0", "1"},
        {"seven <= 7", "1"},
        {"half <= 0", "0"},
        {"seven >= 8", "0"},
        {"half >= 0", "1"},
        {"largest + 1", "-2147483648"},
        {"smallest - 1", "2147483647"},
        {"largest * 2", "-2"},
        {"smallest / (-1)", "-2147483648"},
        {"smallest * (-1)", "-2147483648"},
        {"seven / (-1)", "-7"},
    });
}

TEST(IntegerOperatorNodesDeath, OtherKindsAreTypeErrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const map_formula_callable_ptr m = operands();
    // The message names the kind that was found, for arithmetic and comparisons alike.
    EXPECT_DEATH(run("s + 1", m.get()), "expected int but found string");
    EXPECT_DEATH(run("lst * 2", m.get()), "expected int but found list");
    EXPECT_DEATH(run("m < 2", m.get()), "expected int but found map");
    // Unlike a division, which saturates, a remainder by zero ends the program.
    EXPECT_DEATH(run("seven % zero", m.get()), "divide by zero");
    EXPECT_DEATH(run("-s", m.get()), "type error");
}

// With the nodes built by hand, "and" and "or" in the general node apply to both values.
TEST(OperatorExpression, UnoptimizedAndOr) {
    // Parsed text would give "and" and "or" their own nodes, so operator_expression is created
    // directly. Each operator is tried with its operands in both orders, since the deciding one
    // may stand on either side.
    const map_formula_callable_ptr m = operands();
    const expression_ptr zero(new variant_expression(variant(0)));
    const expression_ptr five(new variant_expression(variant(5)));
    EXPECT_EQ(shown(operator_expression(OP_AND, zero, five).evaluate(*m)), "0");
    EXPECT_EQ(shown(operator_expression(OP_AND, five, zero).evaluate(*m)), "0");
    EXPECT_EQ(shown(operator_expression(OP_OR, zero, five).evaluate(*m)), "5");
    EXPECT_EQ(shown(operator_expression(OP_OR, five, zero).evaluate(*m)), "5");
    // Codes above "^" are all the dice operator.
    const expression_ptr one(new variant_expression(variant(1)));
    // 'n' comes after '^' in ASCII, so this rolls five dice of one side each, which can only add
    // up to 5.
    EXPECT_EQ(shown(operator_expression('n', five, one).evaluate(*m)), "5");
}

}  // namespace
