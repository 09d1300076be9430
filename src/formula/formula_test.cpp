/*
 * Checks formulas against mock game objects with known values, and times a second set of formulas
 * as benchmarks. run_checks makes one character and one party and sends its checks in turn through
 * run_check, which executes the formula, reads the result as the wanted type and passes it to
 * require; the first mismatch ends the run. Random and list results do not fit that table and are
 * tested directly in the unit test. The benchmarks share one party and are registered during
 * static initialisation.
 */
#include "formula/formula_test.hpp"

#include <iostream>

#include "formula/expression_tests.hpp"
#include "formula/formula.hpp"
#include "foundation/unit_test.hpp"

namespace formula_test {

// Each mock holds a count of its own from the start, so values that refer to it never delete it:
// the test's mocks live on the stack and the party's callables inside the party.
mock_char::mock_char() {
    add_ref();
}

mock_char::~mock_char() {}

variant mock_char::get_value(const std::string& key) const {
    if (key == "strength") return variant(15);
    if (key == "agility") return variant(12);
    return variant(10);
}

mock_party::mock_party() {
    add_ref();
    for (const game_logic::map_formula_callable& member : i_)
        member.add_ref();
}

mock_party::~mock_party() {}

variant mock_party::get_value(const std::string& key) const {
    if (key == "char") return variant(&c_);
    if (key == "members") {
        // The strengths are written into the party's own callables, which is why i_ is mutable in
        // this const method. Values from an earlier lookup refer to the same three objects.
        const int strengths[] = {12, 16, 14};
        std::vector<variant> members;
        for (int n = 0; n != 3; ++n) {
            i_[n].add("strength", variant(strengths[n]));
            members.push_back(variant(&i_[n]));
        }
        return variant(&members);
    }
    // An unknown key gives a number and no error, so a misspelt name in a check shows up as a
    // wrong result, not as a failed lookup.
    return variant(0);
}

namespace {

// Both arrays are indexed by the enums subject and reading, so their order must follow the
// declarations. The empty name makes the report read "execute()" for NO_CALLABLE.
const char* const subject_names[] = {"c", "p", ""};
const char* const reading_names[] = {"as_int", "as_bool", "as_string"};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The check as it would be written by hand, for the report.
std::string check_text(const check& c) {
    // The check of "4^2" without a callable is reported as formula("4^2").execute().as_int().
    const std::string made = c.string_formula
                                 ? "formula::create_string_formula(" + quoted(c.formula) + ")->"
                                 : "formula(" + quoted(c.formula) + ").";
    return made + "execute(" + subject_names[c.against] + ")." + reading_names[c.as] + "()";
}

variant execute(const check& c, const mock_char& character, const mock_party& party) {
    // The formula is made afresh for every check. The plain branch is wrapped in a formula_ptr by
    // hand because both arms of the conditional need a common type.
    const game_logic::formula_ptr f =
        c.string_formula ? game_logic::formula::create_string_formula(c.formula)
                         : game_logic::formula_ptr(new game_logic::formula(ksn::value(c.formula)));
    switch (c.against) {
        case CHARACTER:
            return f->execute(character);
        case PARTY:
            return f->execute(party);
        case NO_CALLABLE:
            // NO_CALLABLE leaves the switch for the execute() without arguments below.
            break;
    }
    return f->execute();
}

// Actual and expected share one T, so callers must convert both to the same type first. A failure
// is reported at c.line, the row of the table, because the line of this helper would be the same
// for every check.
template <typename T>
void require(const check& c, const std::string& expected_text, const T& actual, const T& expected) {
    if (actual == expected) return;
    test::check_failed(__FILE__, c.line, check_text(c).c_str(), "==", expected_text.c_str(), actual,
                       expected);
}

void run_check(const check& c, const mock_char& character, const mock_party& party) {
    const variant result = execute(c, character, party);
    // The reading decides which expected field counts. An AS_BOOL check takes any nonzero number
    // as true. Only AS_STRING reads text, so the other checks may leave it null, but a string
    // check must not.
    switch (c.as) {
        case AS_INT:
            require(c, std::to_string(c.number), result.as_int(), c.number);
            break;
        case AS_BOOL:
            require(c, c.number ? "true" : "false", result.as_bool(), c.number != 0);
            break;
        case AS_STRING:
            require(c, quoted(c.text), result.as_string(), std::string(c.text));
            break;
    }
}

}  // namespace

void run_checks(const std::vector<check>& checks) {
    expression_tests::fail_on_parse_error([&] {
        // Declared outside the loop, so both mocks are shared by all the checks and outlive every
        // result.
        const mock_char character;
        const mock_party party;
        for (const check& c : checks)
            run_check(c, character, party);
    });
}

}  // namespace formula_test

namespace {

using namespace formula_test;

// Executes without a callable, so the text has to supply every name it uses.
int formula_int(const std::string& text) {
    return game_logic::formula(ksn::value(text)).execute().as_int();
}

UNIT_TEST(formula) {
    // Division is in integers: strength/2 + agility is 7 + 12 = 19, and (15 + 12)/2 is 13. The
    // results 29 for 2+3^3 and 56 for 2*3^3+2 hold only if ^ binds tighter than * and +. "2 or 0"
    // gives the operand 2, not 1, and choose picks the member with the highest strength, 16.
    run_checks({
        {__LINE__, "strength", CHARACTER, AS_INT, 15, nullptr, false},
        {__LINE__, "17", CHARACTER, AS_INT, 17, nullptr, false},
        {__LINE__, "strength/2 + agility", CHARACTER, AS_INT, 19, nullptr, false},
        {__LINE__, "(strength+agility)/2", CHARACTER, AS_INT, 13, nullptr, false},
        {__LINE__, "strength > 12", CHARACTER, AS_INT, 1, nullptr, false},
        {__LINE__, "strength > 18", CHARACTER, AS_INT, 0, nullptr, false},
        {__LINE__, "if(strength > 12, 7, 2)", CHARACTER, AS_INT, 7, nullptr, false},
        {__LINE__, "if(strength > 18, 7, 2)", CHARACTER, AS_INT, 2, nullptr, false},
        {__LINE__, "2 and 1", CHARACTER, AS_INT, 1, nullptr, false},
        {__LINE__, "2 and 0", CHARACTER, AS_INT, 0, nullptr, false},
        {__LINE__, "2 or 0", CHARACTER, AS_INT, 2, nullptr, false},
        {__LINE__, "-5", CHARACTER, AS_INT, -5, nullptr, false},
        {__LINE__, "not 5", CHARACTER, AS_INT, 0, nullptr, false},
        {__LINE__, "not 0", CHARACTER, AS_INT, 1, nullptr, false},
        {__LINE__, "abs(5)", CHARACTER, AS_INT, 5, nullptr, false},
        {__LINE__, "abs(-5)", CHARACTER, AS_INT, 5, nullptr, false},
        {__LINE__, "min(3,5)", CHARACTER, AS_INT, 3, nullptr, false},
        {__LINE__, "min(5,2)", CHARACTER, AS_INT, 2, nullptr, false},
        {__LINE__, "max(3,5)", CHARACTER, AS_INT, 5, nullptr, false},
        {__LINE__, "max(5,2)", CHARACTER, AS_INT, 5, nullptr, false},
        {__LINE__, "max(4,5,[2,18,7])", CHARACTER, AS_INT, 18, nullptr, false},
        {__LINE__, "char.strength", PARTY, AS_INT, 15, nullptr, false},
        {__LINE__, "choose(members,strength).strength", PARTY, AS_INT, 16, nullptr, false},
        {__LINE__, "4^2", NO_CALLABLE, AS_INT, 16, nullptr, false},
        {__LINE__, "2+3^3", NO_CALLABLE, AS_INT, 29, nullptr, false},
        {__LINE__, "2*3^3+2", NO_CALLABLE, AS_INT, 56, nullptr, false},
        {__LINE__, "9^3", NO_CALLABLE, AS_INT, 729, nullptr, false},
        {__LINE__, "x*5 where x=1", NO_CALLABLE, AS_INT, 5, nullptr, false},
        {__LINE__, "x*(a*b where a=2,b=1) where x=5", NO_CALLABLE, AS_INT, 10, nullptr, false},
        {__LINE__, "char.strength * ability where ability=3", PARTY, AS_INT, 45, nullptr, false},
        {__LINE__, "'abcd' = 'abcd'", PARTY, AS_BOOL, 1, nullptr, false},
        {__LINE__, "'abcd' = 'acd'", PARTY, AS_BOOL, 0, nullptr, false},
        {__LINE__, "'strength, agility: {strength}, {agility}'", CHARACTER, AS_STRING, 0,
         "strength, agility: 15, 12", false},
    });

    expression_tests::fail_on_parse_error([] {
        const char* const roll_text = "formula(\"3d6\").execute().as_int()";
        // A roll has no single expected value, so each of the 128 only has to lie between 3 (three
        // ones) and 18 (three sixes), both included.
        for (int n = 0; n != 128; ++n) {
            const int roll = formula_int("3d6");
            if (roll < 3) test::check_failed(__FILE__, __LINE__, roll_text, ">=", "3", roll, 3);
            if (roll > 18) test::check_failed(__FILE__, __LINE__, roll_text, "<=", "18", roll, 18);
        }
    });

    // The text carries no quotes of its own: create_string_formula takes all of it as the string
    // and still evaluates the part in braces.
    run_checks({{__LINE__, "Your strength is {strength}", CHARACTER, AS_STRING, 0,
                 "Your strength is 15", true}});

    expression_tests::fail_on_parse_error([] {
        // Tested by hand because a check can only expect a number, a truth value or a string.
        const variant list = game_logic::formula(ksn::value("[1,2,3]")).execute();
        CHECK_EQ(list.num_elements(), 3);
        CHECK_EQ(list[0].as_int(), 1);
        CHECK_EQ(list[1].as_int(), 2);
        CHECK_EQ(list[2].as_int(), 3);
    });
}

// Timed only by what calling a benchmark body costs.
BENCHMARK(construct_int_variant) {
    (void)benchmark_iterations;
}

// Shared by the formula benchmarks from first use to the end of the process.
const mock_party& bench_party() {
    // A function-local static is built by the first benchmark that asks for it, so a program that
    // runs no formula benchmark never makes it.
    static const mock_party party;
    return party;
}

// Each run parses its formula once and executes it as often as asked.
const struct {
    const char* name;
    const char* formula;
} formula_benchmarks[] = {
    {"formula integer", "0"},
    {"formula where", "x where x = 5"},
    {"formula add", "5 + 4"},
    {"formula arithmetic", "(5 + 4)*17 + 12*9 - 5/2"},
    {"formula read_input", "char"},
    {"formula read_input_sub", "char.strength"},
    {"formula array", "[4, 5, 8, 12, 17, 0, 19]"},
    {"formula array_str", "['stand', 'walk', 'run', 'jump']"},
    {"formula string", "'blah'"},
    {"formula null_function", "null()"},
    {"formula if_function", "if(4 > 5, 7, 8)"},
};

int register_formula_benchmarks() {
    for (const auto& bench : formula_benchmarks) {
        const std::string text = bench.formula;
        // The closure keeps its own copy of the text and parses it at each call of the body,
        // before the loop, so the parse is not repeated per iteration.
        test::register_benchmark(bench.name, [text](int iterations) {
            const game_logic::formula f{ksn::value(text)};
            const mock_party& party = bench_party();
            // The count is tested before it is lowered: 3 gives three executions and 0 none. It
            // must not be negative, since the loop stops only at zero.
            while (iterations--)
                f.execute(party);
        });
    }
    return 0;
}

// The variable exists for its initialiser, which registers the benchmarks at program start. The
// table it reads holds only literals and is already filled by then.
const int formula_benchmarks_registered = register_formula_benchmarks();

}  // namespace
