/*
 * Tests the formula test suite itself: its registered test and benchmarks run, its check runner
 * reports failures in the right words, and its mock callables give the values that the checks
 * count on. A check is a row of data with a line, a formula, a callable and an expected result,
 * and run_checks words its failure as if the comparison had been written out in C++. Cases that
 * must fail run inside failed_check_report, which hands back the text for comparison.
 */
#include "formula/formula_test.hpp"

#include <gtest/gtest.h>

#include "registered_test_support.hpp"

namespace {

using namespace formula_test;

TEST(FormulaTestSuite, RegisteredTestPassesAndBenchmarksAreThere) {
    const registered_run run = run_registered_tests({"formula"});
    EXPECT_TRUE(run.passed) << run.report;
    EXPECT_EQ(run.report, "TEST formula PASSED\nALL 1 TESTS PASSED\n");

    for (const char* name :
         {"construct_int_variant", "formula integer", "formula where", "formula add",
          "formula arithmetic", "formula read_input", "formula read_input_sub", "formula array",
          "formula array_str", "formula string", "formula null_function", "formula if_function"})
        run_registered_benchmark(name, {0, 2});
}

TEST(FormulaTestSuite, WrongExpectationWritesTheCheckReportAndFails) {
    // Each row is off in its expected value: strength is 15 and not 16, 4^2 is 16 and not 17, and
    // 'a' = 'a' is true, printed as 1. The string row takes its expected value from the sixth
    // field instead of the fifth, and its last field selects create_string_formula.
    const struct {
        check c;
        std::string report;  // after "file:line: "
    } cases[] = {
        {{10, "strength", CHARACTER, AS_INT, 16, nullptr, false},
         "TEST CHECK FAILED: (formula(\"strength\").execute(c).as_int()) == "
         "(16): formula(\"strength\").execute(c).as_int(): 15; 16: 16\n"},
        {{11, "4^2", NO_CALLABLE, AS_INT, 17, nullptr, false},
         "TEST CHECK FAILED: (formula(\"4^2\").execute().as_int()) == (17): "
         "formula(\"4^2\").execute().as_int(): 16; 17: 17\n"},
        {{12, "'a' = 'a'", PARTY, AS_BOOL, 0, nullptr, false},
         "TEST CHECK FAILED: (formula(\"'a' = 'a'\").execute(p).as_bool()) == "
         "(false): formula(\"'a' = 'a'\").execute(p).as_bool(): 1; false: 0\n"},
        {{13, "is {strength}", CHARACTER, AS_STRING, 0, "is 16", true},
         "TEST CHECK FAILED: (formula::create_string_formula(\"is {strength}\")->execute(c)"
         ".as_string()) == (\"is 16\"): formula::create_string_formula(\"is {strength}\")"
         "->execute(c).as_string(): is 15; \"is 16\": is 16\n"},
    };
    for (const auto& c : cases) {
        // A passing check before the failing one, and one after that must not run.
        const std::string out = failed_check_report([&] {
            // The third check does not parse, so if the run went on after the failure, "parse
            // error" would turn up in the output.
            run_checks({{1, "17", CHARACTER, AS_INT, 17, nullptr, false},
                        c.c,
                        {2, "1 +", CHARACTER, AS_INT, 1, nullptr, false}});
        });
        // The reported line is the one stored in the row, 10 to 13, not the place of this call.
        const std::string place = ":" + std::to_string(c.c.line) + ": ";
        EXPECT_NE(out.find(place + c.report), std::string::npos) << out;
        EXPECT_EQ(out.find("parse error"), std::string::npos) << out;
    }
}

TEST(FormulaTestSuite, FormulaThatDoesNotParseFailsTheTest) {
    const std::string out = failed_check_report([] {
        run_checks({{1, "strength +", CHARACTER, AS_INT, 15, nullptr, false}});
    });
    // "parse error" and its newline are 12 characters, so the output must end there. With shorter
    // output substr throws, which fails the test as well.
    EXPECT_EQ(out.substr(out.size() - 12), "parse error\n") << out;
}

TEST(FormulaTestSuite, MocksAnswerLikeGameObjects) {
    const mock_char c;
    EXPECT_EQ(c.query_value("strength").as_int(), 15);
    EXPECT_EQ(c.query_value("agility").as_int(), 12);
    // A name without a value of its own gives 10 here, while the party below gives 0.
    EXPECT_EQ(c.query_value("anything").as_int(), 10);

    const mock_party p;
    EXPECT_EQ(p.query_value("anything").as_int(), 0);
    EXPECT_EQ(p.query_value("char").query_value("strength").as_int(), 15);
    // Looked up twice to show that the party hands out the same three objects each time, not new
    // copies.
    const variant first = p.query_value("members");
    const variant second = p.query_value("members");
    // Stops the test here on a wrong size, before the loop indexes the elements.
    ASSERT_EQ(second.num_elements(), 3u);
    const int strengths[] = {12, 16, 14};
    for (size_t n = 0; n != 3; ++n) {
        EXPECT_EQ(first[n].as_callable(), second[n].as_callable());
        EXPECT_EQ(second[n].query_value("strength").as_int(), strengths[n]);
    }
}

// Values that outlive their lookup must not take the party's callables with them.
TEST(FormulaTestSuite, ReleasedValuesLeaveThePartyIntact) {
    const mock_party p;
    for (int n = 0; n != 3; ++n) {
        // The results are dropped at once, and each gives up its reference. If the party held none
        // of its own, its objects would be freed here and the lookups after the loop would reach
        // dead ones.
        p.query_value("char");
        p.query_value("members");
    }
    EXPECT_EQ(p.query_value("char").query_value("strength").as_int(), 15);
    EXPECT_EQ(p.query_value("members")[2].query_value("strength").as_int(), 14);
}

}  // namespace
