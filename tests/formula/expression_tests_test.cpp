/*
 * Runs the registered expression tests and two benchmarks by name, then turns to the check
 * functions those tests rely on. The names in one shared list select what runs and are looked up
 * again in the report. The remaining cases hand the checks wrong or unparsable formulas and
 * compare the failure text they produce.
 */
#include "formula/expression_tests.hpp"

#include <gtest/gtest.h>

#include "registered_test_support.hpp"

namespace {

const std::vector<std::string> registered = {
    "formula_slice",  "formula_in",    "formula_fn",      "array_index",
    "dot_precedence", "short_circuit", "formula_decimal",
};

TEST(ExpressionTests, RegisteredTestsPassAndBenchmarksAreThere) {
    const registered_run run = run_registered_tests(registered);
    EXPECT_TRUE(run.passed) << run.report;
    for (const std::string& name : registered)
        EXPECT_NE(run.report.find("TEST " + name + " PASSED\n"), std::string::npos) << name;
    // The 7 is the length of the list above, so adding a name there means changing this text too.
    EXPECT_NE(run.report.find("ALL 7 TESTS PASSED\n"), std::string::npos) << run.report;

    for (const char* name : {"formula_if", "formula_add"})
        run_registered_benchmark(name, {0, 3});
}

// Each check kind reports a wrong expectation in the check format and fails its test.
TEST(ExpressionTests, ChecksFailOnAWrongExpectation) {
    // Reports are compared whole: the source of both sides first, then their values, such as [1]
    // against [2].
    const struct {
        std::function<void()> check;
        std::string report;
    } cases[] = {
        {[] { expression_tests::check_same_results("f.cpp", 7, "[1,2][0:1]", "[2]"); },
         "f.cpp:7: TEST CHECK FAILED: (formula(\"[1,2][0:1]\").execute()) == "
         "(formula(\"[2]\").execute()): formula(\"[1,2][0:1]\").execute(): [1]; "
         "formula(\"[2]\").execute(): [2]\n"},
        {[] { expression_tests::check_result("f.cpp", 8, "5 in [4,5,6]", variant(0)); },
         "f.cpp:8: TEST CHECK FAILED: (formula(\"5 in [4,5,6]\").execute()) == "
         "(0): formula(\"5 in [4,5,6]\").execute(): 1; 0: 0\n"},
        {[] { expression_tests::check_text("f.cpp", 9, "0.0005", "0.001"); },
         "f.cpp:9: TEST CHECK FAILED: (formula(\"0.0005\").execute().string_cast()) == "
         "(\"0.001\"): formula(\"0.0005\").execute().string_cast(): 0.000; \"0.001\": 0.001\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failed_check_report(c.check), c.report);
}

TEST(ExpressionTests, FormulaThatDoesNotParseFailsTheCheck) {
    // The plus has no right operand, so the check must fail while parsing, before there is a value
    // to compare.
    const std::string out =
        failed_check_report([] { expression_tests::check_result("f.cpp", 1, "1 +", variant(1)); });
    EXPECT_NE(out.find("parse error\n"), std::string::npos) << out;
}

}  // namespace
