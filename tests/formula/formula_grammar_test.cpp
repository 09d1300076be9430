/*
 * Checks how formula text is read: the exact messages of syntax errors, the limit on nesting, how
 * operators group, how numbers are read, and how calls and definitions behave. Several tests keep
 * a table of formulas with expected results and pass each row to the helpers syntax_error, run or
 * parse. Variables come from a map_formula_callable given to the run. Named functions live in a
 * function_symbol_table that a test hands to several runs in a row, so later formulas there can
 * rely on earlier definitions.
 */
#include "formula/formula_grammar.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_function.hpp"
#include "formula_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::function_symbol_table;
using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

// The message is compared in full, so each row carries its final line break too.
struct error_case {
    const char* text;
    const char* message;
};

// Each text fails with exactly this message before the formula's own report.
TEST(GrammarErrors, EachSyntaxErrorHasItsMessage) {
    // A unary operator right after a binary one counts as an empty operand, which is why 'a and
    // not b' and 'a * -b' are refused. In '(a)(b)' the first and last brackets are taken off as if
    // they were a pair, so the message quotes 'a)(b'.
    const error_case cases[] = {
        {"()", "empty expression\n"},
        {"a and not b", "empty expression\n"},
        {"a * -b", "empty expression\n"},
        {"f(,a)", "empty expression\n"},
        {"f(a,,b)", "empty expression\n"},
        {"x[]", "empty expression\n"},
        {"def f x", "Invalid function definition\n"},
        {"def f(x 1) x", "Invalid function definition\n"},
        {"def f(x)", "Invalid function definition\n"},
        {"def f(x);", "Invalid function definition\n"},
        {"* 2", "illegal unary operator: '*'\n"},
        {"where x = 1", "illegal unary operator: 'where'\n"},
        {"{'a' -> 1 -> 2}", "Too many '->' operators\n"},
        {"f(x) y", "unexpected tokens after function call: 'y'\n"},
        {"a b", "could not parse expression: 'a b'\n"},
        {"f(x)(y)", "could not parse expression: 'x)(y'\n"},
        {"(a)(b)", "could not parse expression: 'a)(b'\n"},
        {"def", "could not parse expression: 'def'\n"},
        {"x where 1", "There is 'where <expression>'; 'where name=<expression> was needed.\n"},
        {"x where 1, y = 2",
         "There is 'where <expression>,; 'where name=<expression>,' was needed.\n"},
        {"x where = 1", "There is 'where =<expression'; 'where name=<expression>' was needed.\n"},
        {"x where 1 = 2",
         "There is 'where <expression>=<expression>'; 'where name=<expression>' was needed.\n"},
        {"x where a b = 1",
         "There is 'where name <expression>=<expression>'; 'where name=<expression>' was "
         "needed.\n"},
        {"x where a = b = 1",
         "There is 'where name=name=<expression>'; 'where name=<expression>' was needed.\n"},
    };
    for (const error_case& c : cases)
        EXPECT_EQ(syntax_error(c.text), c.message) << c.text;
}

// Forms that never survive the bracket check of a whole formula, reached on token ranges.
TEST(GrammarErrors, CallFormsOfUnbalancedRanges) {
    // With nothing after the bracket the call has no argument range at all; with 'x' after it, the
    // missing end is noticed instead, and the message quotes the whole range.
    const error_case cases[] = {
        {"f(", "MISSING PARENS IN FORMULA\n"},
        {"f(x", "no closing parenthesis to function call: 'f(x'\n"},
    };
    for (const error_case& c : cases) {
        const std::string text = c.text;
        std::vector<game_logic::token> tokens;
        // The loop has no increment of its own: get_token moves i past each token it returns.
        for (std::string::const_iterator i = text.begin(); i != text.end();)
            tokens.push_back(formula_tokenizer::get_token(i, text.end()));
        // Capturing starts after the text is cut into tokens, so only what the parser prints is
        // compared, and each case starts with an empty capture.
        diagnostics::capture printed;
        // The range is half open, from the first token to one past the last. Taking &tokens[0]
        // needs at least one token, so an empty text must not be added to the cases.
        EXPECT_THROW(game_logic::parse_expression(&tokens[0], &tokens[0] + tokens.size(), nullptr,
                                                  nullptr, nullptr),
                     game_logic::formula_error);
        EXPECT_EQ(printed.take(), c.message);
    }
}

// Only colons directly inside a slice's own brackets count toward its limit of one; those of an
// index nested in it belong to that inner slice.
TEST(GrammarErrors, SliceColonsAreReportedAndParsingGoesOn) {
    const map_formula_callable_ptr vars(new map_formula_callable);
    vars->add("x", list({variant(1), variant(2), variant(3)}));
    diagnostics::capture printed;
    // Worked from the inside: x[0:1] is [1], its element 0 is 1, and x[1:] is [2, 3].
    const game_logic::formula nested(ksn::value("x[x[0:1][0]:]"));
    EXPECT_EQ(printed.take(), "");
    EXPECT_EQ(nested.execute(*vars).to_debug_string(), "[2, 3]");

    // Two messages are expected because the first does not stop the parser: it goes on to read
    // '1:2' as an expression, and that fails in turn.
    EXPECT_EQ(syntax_error("x[1:2:3]"),
              "more than one colon inside a slice [:]: '[1:2:3]'\n"
              "could not parse expression: '1:2'\n");
}

TEST(GrammarErrors, NamedDefinitionsNeedATableAndKnownTypes) {
    EXPECT_EQ(syntax_error("def f(x) x; f(1)"),
              "Function definition 'f' where no function table is in force\n");
    function_symbol_table symbols;
    // The same text is accepted once a table is there to hold f.
    EXPECT_EQ(run("def f(x) x; f(1)", nullptr, &symbols).as_int(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unknown type ends the process instead of throwing, hence a death test. The pattern is
    // anchored at the front and contains the position as plain text, so a change to that prefix
    // fails the test too.
    EXPECT_DEATH(run("def f(no_such_type x) x", nullptr, &symbols),
                 "^src/formula:1238 ASSERTION FAILED: TYPE NOT FOUND: no_such_type\n");
}

// A point that answers differently by slot and by name, to show which way a read was compiled.
class slot_point : public game_logic::formula_callable {
public:
    variant get_value(const std::string& key) const override { return str("name " + key); }
    // Slot 1 gives 10 and slot 0 gives 0, so the value also tells which slot was read.
    variant get_value_by_slot(int slot) const override { return variant(slot * 10); }
};

// An argument typed by a registered definition reads its members by slot.
TEST(GrammarForms, TypedArgumentsReadMembersBySlot) {
    // The order here fixes the slots: x is 0 and y is 1.
    const std::vector<std::string> members = {"x", "y"};
    const game_logic::formula_callable_definition_ptr point_def =
        game_logic::create_formula_callable_definition(members.begin(), members.end());
    // The name is registered for this test only. The checks below are EXPECT, not ASSERT, so even
    // after a failure the last line is reached and the name is set back to null while point_def is
    // still alive.
    game_logic::register_formula_callable_definition("grammar_test_point", point_def.get());
    function_symbol_table symbols;
    const map_formula_callable_ptr vars(new map_formula_callable);
    vars->add("p", variant(new slot_point));
    EXPECT_EQ(run("def typed(grammar_test_point q) q.y; typed(p)", vars.get(), &symbols).as_int(),
              10);
    // Without a type on q the parser knows no slots for it, so the same member is looked up by
    // name.
    EXPECT_EQ(run("def plain(q) q.y; plain(p)", vars.get(), &symbols).as_string(), "name y");
    game_logic::register_formula_callable_definition("grammar_test_point", nullptr);
}

TEST(GrammarErrors, TooDeepNestingIsAFormulaError) {
    const int depth = game_logic::max_parse_depth;
    // The literal is a level of its own, so depth - 1 pairs of brackets around it reach the limit
    // exactly.
    EXPECT_EQ(run(std::string(depth - 1, '(') + "1" + std::string(depth - 1, ')')).as_int(), 1);
    const std::string deep = std::string(depth + 1, '(') + "1" + std::string(depth + 1, ')');
    EXPECT_EQ(syntax_error(deep),
              "formula nested too deeply: more than " + std::to_string(depth) + " levels\n");
    // Operators side by side nest as well: 1+1+1 is (1+1)+1, so each further +1 puts the first
    // operand one level deeper.
    std::string chain = "1";
    for (int n = 0; n != depth + 1; ++n)
        chain += "+1";
    EXPECT_NE(syntax_error(chain).find("formula nested too deeply"), std::string::npos);
}

// Returns piece n times over, and an empty text for 0. The loop ends only when i equals n, so n
// must not be negative.
std::string repeated(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i != n; ++i)
        out += piece;
    return out;
}

// Each shape takes exactly n levels. At the limit it parses; one level more is refused before the
// parser reads any of it, as the syntax error in front, which it would meet first, shows.
TEST(GrammarErrors, TooDeepNestingIsRefusedBeforeParsing) {
    // Each text function builds a formula n levels deep; for brackets, n = 3 gives ((1)), two
    // pairs and the literal. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    const struct {
        const char* name;
        std::string (*text)(int n);
    } shapes[] = {
        {"brackets", [](int n) { return repeated("(", n - 1) + "1" + repeated(")", n - 1); }},
        {"operators", [](int n) { return "1" + repeated(" + 1", n - 1); }},
        {"mixed operators", [](int n) { return "1" + repeated(" * 1 + 1", n - 2); }},
        {"indexes", [](int n) { return "l" + repeated("[0]", n - 1); }},
        {"members", [](int n) { return "a" + repeated(".b", n - 1); }},
        {"calls", [](int n) { return repeated("abs(", n - 1) + "1" + repeated(")", n - 1); }},
        {"member calls", [](int n) { return repeated("a.f(", n - 2) + "1" + repeated(")", n - 2); }},
        {"lists", [](int n) { return repeated("[1, ", n - 1) + "1" + repeated("]", n - 1); }},
        {"wheres",
         [](int n) {
             // One where takes two levels, so n = 5 gives two of them around the literal. The
             // halving rounds down and an even n comes out one level short; the depth + 2 asked
             // for below is over the limit either way.
             return repeated("(x where x = ", (n - 1) / 2) + "1" + repeated(")", (n - 1) / 2);
         }},
    };
    const int depth = game_logic::max_parse_depth;
    for (const auto& shape : shapes) {
        const std::string at_limit = shape.text(depth);
        diagnostics::capture printed;
        // Whether the formula is valid otherwise does not matter here: another formula error is
        // swallowed, and only the absence of the depth message is checked.
        try {
            parse(at_limit);
        } catch (const game_logic::formula_error&) {
        }
        EXPECT_EQ(printed.take().find("nested too deeply"), std::string::npos) << shape.name;
        // The comparison is with the whole output, so a complaint about 'a b' printed before or
        // after the depth message would fail it.
        EXPECT_EQ(syntax_error("(a b) + " + shape.text(depth + 2)),
                  "formula nested too deeply: more than " + std::to_string(depth) + " levels\n")
            << shape.name;
    }
    // Wide forms are no deeper: many clauses, elements and entries side by side.
    std::string clauses = "x0";
    std::string elements = "[0";
    // Builds "x0 where x1 = 1, x2 = 2" and so on, and "[0, 1, 2" and so on, each far longer than
    // the nesting limit.
    for (int i = 1; i != 3 * depth; ++i) {
        clauses += (i == 1 ? " where x" : ", x") + std::to_string(i) + " = " + std::to_string(i);
        elements += ", " + std::to_string(i);
    }
    // The name in front is defined by the very last clause, so a value of 7 shows that the list of
    // clauses was read to its end.
    EXPECT_EQ(run(clauses + ", x0 = 7").as_int(), 7);
    // The loop adds 3 * depth - 1 elements to the 0 that is already there.
    EXPECT_EQ(run("size(" + elements + "])").as_int(), 3 * depth);
}

// Precedence and grouping, shown by values that any other reading would change.
TEST(GrammarPrecedence, GroupingShowsInTheValue) {
    const map_formula_callable_ptr vars(new map_formula_callable);
    // The values are picked so that integer division tells groupings apart: 7 * (2 / 3) is 0,
    // while (7 * 2) / 3 would be 4.
    vars->add("a", variant(7)).add("b", variant(2)).add("c", variant(3)).add("z", variant(0));
    vars->add("l", list({variant(10), variant(20)})).add("m", map_of({{str("k"), variant(5)}}));
    // The last rows fix what is tolerated: a comma after the last clause, a where with nothing
    // after it, and a clause with no value. An empty list may be repeated any number of times, as
    // the result stays empty.
    const text_case cases[] = {
        {"2 * 3 / 2", "2"},    // 2 * (3 / 2): "*" binds more weakly than "/"
        {"a * b / c", "0"},    // 7 * (2 / 3)
        {"a / b * c", "9"},    // (7 / 2) * 3
        {"8 / b % c", "4"},    // 8 / (2 % 3)
        {"-b ^ 2", "-4"},      // -(2 ^ 2): unary minus takes in every stronger operator
        {"-a + b", "-5"},      // (-7) + 2: one level, so the binary operator splits
        {"not z or a", "0"},   // not (0 or 7)
        {"a - b - c", "2"},    // (7 - 2) - 3
        {"64 / b / b", "16"},  // (64 / 2) / 2
        {"2 ^ c ^ b", "64"},   // (2 ^ 3) ^ 2
        {"z = 7 or a", "7"},   // (0 = 7) or 7
        {"1 + 2 * c", "7"},    // 1 + (2 * 3)
        {"a + b where b = 10", "17"},
        {"x where x = a > 5 and b < 3", "1"},
        {"l[1] + m.k", "25"},
        {"[1, 2][0]", "1"},
        {"a in [1, 7]", "1"},
        {"{'a' -> {'b' -> 1}}", "{'a'->{'b'->1}}"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"l[1:]", "[20]"},
        {"l[:1]", "[10]"},
        {"l[:]", "[10, 20]"},
        {"[] * 2147483647", "[]"},
        {"x where x = 1, y = 2", "1"},
        {"x where x = 1,", "1"},
        {"a where", "7"},
        {"a where x =", "7"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(run(c.text, vars.get()).to_debug_string(), c.value) << c.text;
}

TEST(GrammarPrecedence, DiceBindsTighterThanArithmetic) {
    for (int n = 0; n != 50; ++n) {
        // 2 * (3d6) is even on every roll, whereas (2 * 3)d6 would soon give an odd sum within the
        // 50 rounds.
        const int doubled = run("2 * 3d6").as_int();
        EXPECT_TRUE(doubled % 2 == 0 && doubled >= 6 && doubled <= 36) << doubled;
        // (3d6) + 1 lies between 4 and 19; 3d(6 + 1) could reach 3 or 21.
        const int plus_one = run("3d6 + 1").as_int();
        EXPECT_TRUE(plus_one >= 4 && plus_one <= 19) << plus_one;
    }
}

// Integers read with C base detection, kept to 32 bits; decimals to three digits.
TEST(GrammarLiterals, NumbersReadAsTheLanguageDefines) {
    // A leading 0 means octal, and reading stops at the first digit that does not fit, so 08 is 0.
    // 4294967297 is 2^32 + 1 and keeps only the 1. With a decimal point the whole part is read in
    // base ten, so 010.5 is 10.500, and digits past the third are dropped, not rounded.
    const text_case cases[] = {
        {"010", "8"},        {"0x1F", "31"},      {"08", "0"},
        {"0x", "0"},         {"4294967297", "1"}, {"2147483648", "-2147483648"},
        {"1.5", "1.500"},    {"0.05", "0.050"},   {"1.08", "1.080"},
        {"2.0005", "2.000"}, {"1.", "1.000"},     {"010.5", "10.500"},
    };
    for (const text_case& c : cases)
        EXPECT_EQ(run(c.text).to_debug_string(), c.value) << c.text;
}

TEST(GrammarForms, CallsArgumentsAndDefinitions) {
    // One table serves the runs below: f(4,) calls the f that the first run defined, so the order
    // of these checks matters.
    function_symbol_table symbols;
    const map_formula_callable_ptr vars(new map_formula_callable);
    EXPECT_EQ(run("def f(x) x+1; f(2)", vars.get(), &symbols).as_int(), 3);
    EXPECT_EQ(run("def g(a, b) a - b; g(5, 3)", vars.get(), &symbols).as_int(), 2);
    // A trailing comma is allowed: one argument.
    EXPECT_EQ(run("f(4,)", vars.get(), &symbols).as_int(), 5);
    // Only definitions: the list of every known function name ends with the table's own.
    const variant names = run("def h(x) x", vars.get(), &symbols);
    ASSERT_TRUE(names.is_list());
    const size_t n = names.num_elements();
    // An ASSERT, because n is unsigned and n - 3 would wrap around to a huge index in a shorter
    // list.
    ASSERT_GE(n, 3u);
    EXPECT_EQ(names[n - 3].as_string(), "f");
    EXPECT_EQ(names[n - 1].as_string(), "h");

    // A def without a name needs no table, as it is simply a value. With "; 5" behind it the
    // result is still the function, not 5.
    EXPECT_TRUE(run("def(x) x+1").is_function());
    EXPECT_TRUE(run("def(x) x; 5").is_function());
    EXPECT_EQ(run("f(10) where f = def(x) x * 2").as_int(), 20);
    // The recursion ends at n = 1, where the "and" gives 0 and the "or" supplies 1.
    EXPECT_EQ(
        run("def fact(n) n > 1 and n * fact(n - 1) or 1; fact(5)", vars.get(), &symbols).as_int(),
        120);
    // A call of the function in its own body with constant arguments is not folded while the
    // body is still being built.
    EXPECT_EQ(run("def g(x) x > 0 and g(0) or 7; g(3)", vars.get(), &symbols).as_int(), 7);
}

// Calls of a name no table knows are calls of its value; their arguments are read once, so that
// nesting them costs linear time (twice per level would double the time with every level).
TEST(GrammarForms, NestedCallsOfAValueParseOnce) {
    // At two readings per level this depth would need 2^200 of them, so a return to that behaviour
    // shows up as a test that does not finish.
    const int depth = 200;
    std::string text = "1";
    for (int n = 0; n != depth; ++n)
        text = "f(" + text + ")";
    EXPECT_EQ(run(text + " where f = def(x) x + 1").as_int(), depth + 1);
    const map_formula_callable_ptr vars(new map_formula_callable);
    // The function may also come from a variable of the caller: f(3) is 6 and f(6) is 12.
    vars->add("f", run("def(x) x * 2"));
    EXPECT_EQ(run("f(f(3))", vars.get()).as_int(), 12);
}

TEST(GrammarForms, MemberCallsTheFunctionValue) {
    const map_formula_callable_ptr obj(new map_formula_callable);
    obj->add("f", run("def(x) x * 10"));
    const map_formula_callable_ptr vars(new map_formula_callable);
    // The variant is made from the raw pointer, while obj keeps its own reference until the test
    // ends.
    vars->add("obj", variant(obj.get()));
    EXPECT_EQ(run("obj.f(3)", vars.get()).as_int(), 30);
}

}  // namespace
