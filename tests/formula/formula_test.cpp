/*
 * Tests formulas from their text to their value, the exact diagnostics of texts that fail,
 * function values, and values read back from their stored form. Errors thrown as formula_error are
 * checked in the test process with a diagnostics capture; those that end the process are checked
 * in child processes, mostly through the FormulaDeath fixture. The source name and line travel in
 * the ksn::value and come back in the reports, with UNKNOWN:-1 in parse reports when they are
 * absent. Two pieces of state outlast a single call: the current formula, which error reports
 * print, and the verbatim string mode, which has to be set back after use.
 */
#include "formula/formula.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "formula_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::formula;
using game_logic::formula_ptr;
using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

class FormulaDeath : public testing::Test {
protected:
    // Googletest restores its flags after each test, so the style is set for each one anew.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// ksn::value is given the address of this string, so it lives at namespace scope and outlasts the
// formulas here.
const std::string source_file = "data/objects/frog.cfg";

TEST(Formula, KeepsItsTextAndRunsAgainstVariables) {
    const formula f(ksn::value("x * 2 + y", &source_file, 12));
    EXPECT_EQ(f.str(), "x * 2 + y");
    const map_formula_callable_ptr vars(new map_formula_callable);
    vars->add("x", variant(4)).add("y", variant(1));
    EXPECT_EQ(f.execute(*vars).as_int(), 9);
    // With no variables given, x and y count as 0 in the arithmetic, so this is a value and not an
    // error.
    EXPECT_EQ(f.execute().as_int(), 0);
}

TEST(Formula, OnlyBlanksAndCommentsGiveNull) {
    for (const char* text : {"", "   \n\t", "# nothing here #", " #a# #b# "})
        EXPECT_TRUE(run(text).is_null()) << text;
}

TEST(Formula, LexicalErrorsAreFormulaErrorsWithoutFurtherReport) {
    // The message quotes the text from the bad character to the end. Neither error is followed by
    // the ERROR WHILE PARSING lines that syntax errors get.
    EXPECT_EQ(parse_error_output("a $ b"), "Unrecognized token: '$ b'\n");
    EXPECT_EQ(parse_error_output("'open"), "Unterminated string or comment\n");
}

TEST(Formula, SyntaxErrorsNameTheSourceAndText) {
    EXPECT_EQ(parse_error_output("1 +"),
              "empty expression\nERROR WHILE PARSING AT UNKNOWN:-1::\n1 +\n");
    // Captured by hand, because parse_error_output builds its text without a source name and line.
    diagnostics::capture printed;
    EXPECT_THROW(formula(ksn::value("a b", &source_file, 7)), game_logic::formula_error);
    EXPECT_EQ(printed.take(),
              "could not parse expression: 'a b'\n"
              "ERROR WHILE PARSING AT data/objects/frog.cfg:7::\na b\n");
}

// The body of a def is a formula of its own: its error is reported for it, then for the whole.
TEST(Formula, ErrorInADefBodyIsReportedTwice) {
    game_logic::function_symbol_table symbols;
    diagnostics::capture printed;
    EXPECT_THROW(formula(ksn::value("def f(x) x +; f(1)", &source_file, 3), &symbols),
                 game_logic::formula_error);
    EXPECT_EQ(printed.take(),
              "empty expression\n"
              "ERROR WHILE PARSING AT UNKNOWN:-1::\nx +\n"
              "ERROR WHILE PARSING AT data/objects/frog.cfg:3::\ndef f(x) x +; f(1)\n");
}

// The line is that of the text's first line; a negative one means the text is given without a
// source.
struct bracket_case {
    const char* text;
    int line;
    const char* report;
};

// The line before the offending token, the report, the whole line, and a caret under the token.
TEST_F(FormulaDeath, UnbalancedBracketsStopWithACaret) {
    const bracket_case cases[] = {
        {"(a]", -1,
         "\nsrc/formula:1637 ASSERTION FAILED: ERROR WHILE PARSING FORMULA AT UNKNOWN:-1 "
         "UNMATCHED BRACKET: (\n(a]\n^\n\n"},
        {"a)", -1,
         "a\nsrc/formula:1637 ASSERTION FAILED: ERROR WHILE PARSING FORMULA AT UNKNOWN:-1 "
         "UNEXPECTED TOKEN: )\na)\n ^\n\n"},
        {"[1,\n   2 + (3,\n 4]", 20,
         "2 + \nsrc/formula:1637 ASSERTION FAILED: ERROR WHILE PARSING FORMULA AT "
         "data/objects/frog.cfg:21 UNMATCHED BRACKET: (\n2 + (3,\n    ^\n\n"},
        {"f(x, [y)", 5,
         "f(x, \nsrc/formula:1637 ASSERTION FAILED: ERROR WHILE PARSING FORMULA AT "
         "data/objects/frog.cfg:5 UNMATCHED BRACKET: [\nf(x, [y)\n     ^\n\n"},
    };
    for (const bracket_case& c : cases) {
        const ksn::value text =
            c.line < 0 ? ksn::value(c.text) : ksn::value(c.text, &source_file, c.line);
        // The braces matter: formula(text) as a statement would declare a variable named text and
        // parse nothing. The anchors make the whole error output count, so extra lines fail the
        // test.
        EXPECT_DEATH(formula{text}, "^" + regex_literal(c.report) + "$") << c.text;
    }
}

TEST_F(FormulaDeath, TypeErrorReportEndsWithTheCurrentFormula) {
    const map_formula_callable_ptr vars(new map_formula_callable);
    vars->add("name", str("abc"));
    const formula f(ksn::value("1 - name", &source_file, 42));
    // The stack frames depend on the build, so they are matched by a pattern that asks for at
    // least one. The formula line must follow them directly.
    EXPECT_DEATH(f.execute(*vars),
                 regex_literal("ERROR: type error:  expected int but found string ('abc')\n") +
                     "(  FRAME [0-9]+: .*\n)+" +
                     regex_literal("FORMULA: data/objects/frog.cfg 42: 1 - name\n"));
}

TEST(Formula, CurrentFormulaIsForgottenWithItsFormula) {
    {
        const formula f(ksn::value("1"));
        f.execute();
        diagnostics::capture printed;
        game_logic::print_current_formula();
        EXPECT_EQ(printed.take(), "FORMULA: 1\n");
    }
    // f has been destroyed here, so printing must write nothing instead of reaching for a formula
    // that is gone.
    diagnostics::capture printed;
    game_logic::print_current_formula();
    EXPECT_EQ(printed.take(), "");
}

TEST(Formula, StringFormulaInterpolatesWithoutText) {
    // The formula is made from a template and not from a ksn::value, and its str() stays empty.
    const formula_ptr f = formula::create_string_formula("x = {x}, y = {y}");
    const map_formula_callable_ptr vars(new map_formula_callable);
    vars->add("x", variant(1)).add("y", variant(2));
    EXPECT_EQ(f->execute(*vars).as_string(), "x = 1, y = 2");
    EXPECT_EQ(f->str(), "");
    diagnostics::capture printed;
    f->output_debug_info();
    EXPECT_EQ(printed.take(), "FORMULA: \n");
}

TEST_F(FormulaDeath, OptionalFormula) {
    EXPECT_FALSE(formula::create_optional_formula(ksn::value("")));
    EXPECT_EQ(formula::create_optional_formula(ksn::value("2 + 3"))->execute().as_int(), 5);
    // Unlike the constructor, which throws formula_error, this function ends the process when the
    // text does not parse.
    EXPECT_DEATH(formula::create_optional_formula(ksn::value("a b", &source_file, 9)),
                 regex_literal("data/objects/frog.cfg 9: ERROR parsing optional formula: 'a b'\n"));
    // Without a source the place is left out; the newline in the pattern checks that the message
    // starts its line.
    EXPECT_DEATH(formula::create_optional_formula(ksn::value("a b")),
                 "\n" + regex_literal("ERROR parsing optional formula: 'a b'\n"));
}

// Arguments bind to the names pairwise; surplus arguments are dropped and a name without one
// reads the closure.
TEST(FunctionValues, CallBindsArgumentsOverTheClosure) {
    const map_formula_callable_ptr closure(new map_formula_callable);
    closure->add("b", variant(100));
    const variant fn = formula(ksn::value("def(a, b) a * 10 + b")).execute(*closure);
    ASSERT_TRUE(fn.is_function());
    EXPECT_EQ(fn({variant(1), variant(2)}).as_int(), 12);
    EXPECT_EQ(fn({variant(1), variant(2), variant(3)}).as_int(), 12);
    // a is 3 and b comes from the closure: 3 * 10 + 100 = 130. With no arguments a is found
    // nowhere and counts as 0, which leaves 100.
    EXPECT_EQ(fn({variant(3)}).as_int(), 130);
    EXPECT_EQ(fn({}).as_int(), 100);
}

TEST_F(FormulaDeath, CallingANonFunctionIsATypeError) {
    EXPECT_DEATH(variant(3)({}), "ERROR: type error:  expected function but found int \\(3\\)");
}

variant read_stored(const std::string& text) {
    variant v;
    v.serialize_from_string(text);
    return v;
}

// A stored text that is no formula is that text, also when its brackets do not balance.
TEST(StoredFormReading, TextThatIsNoFormulaStaysText) {
    for (const char* text : {"a (b", "a]", "[1, 2", "'open", "1 +", "{x", "a $ b"}) {
        // Hides what the failed attempt to parse may print. The unbalanced texts would end the
        // process if given to a formula directly, but here they must come back as strings.
        const diagnostics::capture quiet;
        const variant v = read_stored(text);
        ASSERT_TRUE(v.is_string()) << text;
        EXPECT_EQ(v.as_string(), text);
    }
}

// What the writer makes reads exactly as written, whatever mode the string literals of formulas
// are in; a hand-written ~text~ without an apostrophe stays a translatable text.
TEST(StoredFormReading, LiteralsAreExactInEveryMode) {
    for (bool verbatim : {false, true}) {
        game_logic::set_verbatim_strings(verbatim);
        // The text holds braces, a backslash followed by n, and a real tab; all of them must
        // survive, with no interpolation and no escape.
        EXPECT_EQ(read_stored("'a{b}\\n\tc'").as_string(), "a{b}\\n\tc");
        // Each kind of quote holds the other's delimiter. The debug text puts apostrophes around
        // both, so the second element shows as three of them.
        EXPECT_EQ(read_stored("['~', ~'~]").to_debug_string(), "['~', ''']");
        // A string with both delimiters fits in neither kind of quote, so it is stored as a sum of
        // two literals.
        EXPECT_EQ(read_stored("(~it's~+'~x~')").as_string(), "it's~x~");
        EXPECT_EQ(read_stored("~Hello~").as_string(), verbatim ? "~Hello~" : "Hello");
        for (const char* text : {"~x~", "it's", "a'b~c", "~'~", "{x}\\n\t"}) {
            std::string stored;
            variant(std::string(text)).serialize_to_string(stored);
            EXPECT_EQ(read_stored(stored).as_string(), text) << stored;
        }
    }
    // The mode outlives this test, so it is set back for the others. The last check shows the
    // normal mode: {1} is replaced by its value and the tab is dropped.
    game_logic::set_verbatim_strings(false);
    EXPECT_EQ(run("'a{1}\tb'").as_string(), "a1b");
}

}  // namespace
