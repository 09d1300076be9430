/*
 * Checks the program's own small test framework from outside: registration, test runs, check
 * macros, benchmarks and utilities. Cases register small lambdas, run them by name or all
 * together, and compare the boolean result with the text collected by diagnostics::capture. Cases
 * that touch the global registries use the Registries fixture, which swaps the real entries out
 * for their duration. The benchmark loop is tested apart from the registries with a fake clock, so
 * its timings are exact.
 */
#include "foundation/unit_test.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"

namespace {

// Runs each case against empty registries and puts the program's own entries back afterwards.
class Registries : public testing::Test {
protected:
    // The members start empty, so each swap empties a global map and parks its entries in the
    // fixture.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        tests_.swap(test::get_test_map());
        benchmarks_.swap(test::get_benchmark_map());
        command_line_benchmarks_.swap(test::get_command_line_benchmark_map());
        utilities_.swap(test::get_utility_map());
    }
    // The same swaps undo SetUp. Entries made by the case, some holding references to its locals,
    // move into the members and are destroyed with the fixture instead of staying in the global
    // maps.
    void TearDown() override {
        tests_.swap(test::get_test_map());
        benchmarks_.swap(test::get_benchmark_map());
        command_line_benchmarks_.swap(test::get_command_line_benchmark_map());
        utilities_.swap(test::get_utility_map());
    }

private:
    test::test_map tests_;
    test::benchmark_map benchmarks_;
    test::command_line_benchmark_map command_line_benchmarks_;
    test::utility_map utilities_;
};

// A null names pointer runs all registered tests, otherwise the listed ones run in order. The
// result goes through a pointer because the return value carries the printed text.
std::string captured_run_tests(const std::vector<std::string>* names, bool* result) {
    diagnostics::capture printed;
    *result = test::run_tests(names);
    return printed.take();
}

TEST_F(Registries, RunTestsWithNothingRegisteredPassesZero) {
    bool ok = false;
    EXPECT_EQ(captured_run_tests(nullptr, &ok), "ALL 0 TESTS PASSED\n");
    EXPECT_TRUE(ok);
}

int failing_line = 0;

TEST_F(Registries, FailedCheckIsReportedCountedAndTheRunGoesOn) {
    test::register_test("a_passes", [] { CHECK_EQ(1 + 1, 2); });
    test::register_test("b_fails", [] {
        const int two = 2;
        // The check must stay on the line right after this one, since the expected report is built
        // from this number.
        failing_line = __LINE__ + 1;
        CHECK_EQ(two, 3);
    });
    test::register_test("c_passes", [] { CHECK_NE(1, 2); });

    bool ok = true;
    const std::string out = captured_run_tests(nullptr, &ok);
    EXPECT_EQ(out, "TEST a_passes PASSED\n" + std::string(__FILE__) + ":" +
                       std::to_string(failing_line) +
                       ": TEST CHECK FAILED: (two) == (3): two: 2; 3: 3\n"
                       "TEST b_fails FAILED!!\n"
                       "TEST c_passes PASSED\n"
                       "2 TESTS PASSED, 1 TESTS FAILED\n");
    EXPECT_FALSE(ok);
}

TEST_F(Registries, ChecksCompareByValueAndReportTheirOperator) {
    struct check_case {
        test::test_function body;
        std::string report;  // empty when the check holds
    };
    // The two -1 cases show that signs are respected: the built-in == would convert -1 to
    // 4294967295 and call the values equal. An unsigned size of 3 still equals the int 3, and a
    // string is compared with a literal by its text.
    const check_case cases[] = {
        {[] { CHECK_NE(std::string("x"), "x"); },
         ": TEST CHECK FAILED: (std::string(\"x\")) != (\"x\"): std::string(\"x\"): x; \"x\": x\n"},
        {[] { CHECK_EQ(-1, 0xffffffffu); }, ": TEST CHECK FAILED: (-1) == (0xffffffffu)"},
        {[] { CHECK_NE(-1, 0xffffffffu); }, ""},
        {[] { CHECK_EQ(std::vector<int>(3).size(), 3); }, ""},
    };
    for (const check_case& c : cases) {
        diagnostics::capture printed;
        bool threw = false;
        try {
            c.body();
        } catch (test::failure_exception&) {
            threw = true;
        }
        const std::string out = printed.take();
        // Whether a report is given also decides whether the body must throw failure_exception,
        // which is how a failed check leaves the test body.
        EXPECT_EQ(threw, !c.report.empty()) << c.report;
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
}

TEST_F(Registries, OtherExceptionsLeaveRunTests) {
    // A runtime_error is not a failed check, so it is not counted as a failure but passes through
    // run_tests to the caller.
    test::register_test("throws", [] { throw std::runtime_error("boom"); });
    const diagnostics::capture quiet;
    EXPECT_THROW(test::run_tests(), std::runtime_error);
}

TEST_F(Registries, UnregisteredTestIsReportedAsFailedAndLaterListingsSkipIt) {
    int runs = 0;
    test::register_test("real", [&] { ++runs; });
    const std::vector<std::string> names = {"ghost", "real"};
    bool ok = true;
    EXPECT_EQ(captured_run_tests(&names, &ok),
              "TEST ghost NOT FOUND\nTEST real PASSED\n1 TESTS PASSED, 1 TESTS FAILED\n");
    EXPECT_FALSE(ok);

    // The look-up left an empty "ghost" entry; a full run must not trip over it.
    EXPECT_EQ(captured_run_tests(nullptr, &ok), "TEST real PASSED\nALL 1 TESTS PASSED\n");
    EXPECT_TRUE(ok);
    // One run came from the list of names and one from the full run.
    EXPECT_EQ(runs, 2);
}

TEST_F(Registries, RegisteringAgainReplacesAndReturnsZero) {
    std::string ran;
    EXPECT_EQ(test::register_test("t", [&] { ran = "first"; }), 0);
    EXPECT_EQ(test::register_test("t", [&] { ran = "second"; }), 0);
    EXPECT_EQ(test::register_benchmark("b", [](int) {}), 0);
    EXPECT_EQ(test::register_command_line_benchmark("c", [](int, const std::string&) {}), 0);
    EXPECT_EQ(test::register_utility("u", [](const std::vector<std::string>&) {}), 0);
    bool ok = false;
    captured_run_tests(nullptr, &ok);
    EXPECT_EQ(ran, "second");
    // The second registration under "t" took over the entry, so one entry remains and the first
    // function never ran.
    EXPECT_EQ(test::get_test_map().size(), 1u);
}

// The value is divided by 1000, dropping the remainder, while it is above 10000 and a larger unit
// is left. So 10001000ns becomes 10001us and then 10ms, but 10000000ns stops at 10000us. Seconds
// are the last unit, which is why 20000s stays above the limit.
TEST(BenchmarkUnits, ValuesAboveTenThousandMoveUpAtMostThreeTimes) {
    const std::pair<long long, std::string> cases[] = {
        {0, "0ns"},
        {10000, "10000ns"},
        {10001, "10us"},
        {10000000, "10000us"},
        {10001000, "10ms"},
        {20000LL * 1000000000LL, "20000s"},
        {123456789012345LL, "123456s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::format_duration(c.first), c.second) << c.first;
}

// A clock that the benchmark body drives: each call of f(n) takes ms_per_call(n) milliseconds.
struct fake_clock {
    std::uint32_t now;
    std::vector<int> calls;
    std::function<std::uint32_t(int)> ms_per_call;

    // Time moves only inside the body, so a pass over n lasts exactly ms_per_call(n). The passes
    // are also appended to calls, which is not cleared between runs.
    std::string run(const std::string& name) {
        diagnostics::capture printed;
        test::run_benchmark(
            name,
            [this](int n) {
                calls.push_back(n);
                now += ms_per_call(n);
            },
            [this] { return now; });
        return printed.take();
    }
};

TEST(BenchmarkLoop, StopsAfterThePassThatTakesMoreThan4999Ms) {
    // The pass of one iteration does not end the loop even at 6000 ms; the pass of 10 does. 6000
    // ms over 10 iterations gives the 600ms.
    fake_clock slow{0, {}, [](int) { return 6000; }};
    EXPECT_EQ(slow.run("slow"),
              "RUNNING BENCHMARK slow...\n"
              "BENCH slow: 10 iterations, 600ms/iteration; total, 6000ms\n");
    EXPECT_EQ(slow.calls, (std::vector<int>{1, 10}));

    // A pass of exactly 4999 ms is not long enough; the counter wraps during the passes.
    fake_clock edge{0xffffffffu - 5100, {}, [](int n) { return n >= 1000 ? 5000 : 4999; }};
    EXPECT_EQ(edge.run("edge"),
              "RUNNING BENCHMARK edge...\n"
              "BENCH edge: 1000 iterations, 5000us/iteration; total, 5000ms\n");
    EXPECT_EQ(edge.calls, (std::vector<int>{1, 10, 100, 1000}));
}

TEST(BenchmarkLoop, GrowsTenfoldUpToOneBillionIterations) {
    // A pass of 1000000 takes 1000 ms and is too short; 10000000 takes 10000 ms and ends the loop,
    // which is 1000ns for each iteration.
    fake_clock proportional{0, {}, [](int n) { return n / 1000; }};
    EXPECT_EQ(proportional.run("mid"),
              "RUNNING BENCHMARK mid...\n"
              "BENCH mid: 10000000 iterations, 1000ns/iteration; total, 10000ms\n");

    // With no time passing, the iteration limit alone ends the loop. Another tenfold step would
    // not fit in a 32-bit int.
    fake_clock fast{0, {}, [](int) { return 0; }};
    EXPECT_EQ(fast.run("fast"),
              "RUNNING BENCHMARK fast...\n"
              "BENCH fast: 1000000000 iterations, 0ns/iteration; total, 0ns\n");
    EXPECT_EQ(fast.calls, (std::vector<int>{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                            100000000, 1000000000}));
}

TEST_F(Registries, RunBenchmarksPicksPlainAndCommandLineBenchmarks) {
    // The bodies record only the pass with n equal to 1, so a benchmark appears here once per run
    // although it is called for ten passes.
    std::vector<std::string> ran;
    // The bodies do no work, so the real clock never reaches 5 seconds.
    test::register_benchmark("plain", [&](int n) {
        if (n == 1) ran.push_back("plain");
    });
    test::register_command_line_benchmark("cl", [&](int n, const std::string& arg) {
        if (n == 1) ran.push_back("cl(" + arg + ")");
    });

    diagnostics::capture printed;
    EXPECT_TRUE(test::run_benchmarks());
    std::string out = printed.take();
    // A run without names leaves out the command-line benchmark, which needs an argument.
    EXPECT_EQ(ran, (std::vector<std::string>{"plain"}));
    EXPECT_NE(out.find("BENCH plain: 1000000000 iterations, 0ns/iteration"), std::string::npos)
        << out;

    ran.clear();
    // A name is split at its first colon into benchmark and argument, so "cl:a:b" passes "a:b" to
    // cl. For "gone:arg" the report names just the part before the colon.
    const std::vector<std::string> names = {"cl:x", "cl:a:b", "missing", "gone:arg", "plain"};
    // Two unknown names make the result false, yet "plain" after them still runs.
    EXPECT_FALSE(test::run_benchmarks(&names));
    out = printed.take();
    EXPECT_EQ(ran, (std::vector<std::string>{"cl(x)", "cl(a:b)", "plain"}));
    EXPECT_NE(out.find("BENCH cl: "), std::string::npos) << out;
    EXPECT_NE(out.find("BENCHMARK missing NOT FOUND\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BENCHMARK gone NOT FOUND\n"), std::string::npos) << out;

    // The look-ups of "missing" left empty entries, which a full run skips.
    EXPECT_TRUE(test::run_benchmarks());
}

TEST_F(Registries, UtilityRunsWithItsArgumentsOrNamesTheKnownOnes) {
    std::vector<std::string> got;
    test::register_utility("beta", [&](const std::vector<std::string>& args) { got = args; });
    test::register_utility("alpha", [](const std::vector<std::string>&) {});
    EXPECT_TRUE(test::run_utility("beta", {"x", "y z"}));
    EXPECT_EQ(got, (std::vector<std::string>{"x", "y z"}));

    // Indexing the map inserts an entry with an empty function. The message below leaves it out
    // and lists the others in name order, although beta was registered first.
    test::get_utility_map()["ghost"];  // an earlier look-up of an unregistered name
    EXPECT_DEATH(test::run_utility("nope", {}),
                 regex_literal(" ASSERTION FAILED: Unknown utility: 'nope'; known utilities: "
                               "alpha beta \n"));
}

TEST_F(Registries, AFailedUtilityIsReportedAndRunUtilityAnswersFalse) {
    test::register_utility("failing", [](const std::vector<std::string>&) {
        // Unlike the runtime_error in the test run above, this exception is caught by run_utility,
        // which prints its message and returns false.
        throw test::utility_error("could not write out.cfg");
    });
    diagnostics::capture printed;
    EXPECT_FALSE(test::run_utility("failing", {}));
    EXPECT_EQ(printed.take(), "UTILITY failing FAILED: could not write out.cfg\n");
}

}  // namespace
