/*
 * Checks the fatal check macros: what they print, when they evaluate their message, how they
 * compare operands and how the final stop can be replaced. Failing checks normally abort, so they
 * run in death tests, while passing ones run directly in the test process. The stop handler is
 * global state, and the test that sets it also clears it.
 */
#include "foundation/asserts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"

namespace {

// The threadsafe style runs each death check in a freshly started copy of the test program.
class FatalChecks : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each failing check aborts with "file:line<kind>message".
TEST_F(FatalChecks, FailuresReportPlaceKindAndMessage) {
    const int one = 1, two = 2;
    const std::vector<int> v(3);
    // Equal to the size of v, so it is the smallest index that is out of range.
    const int index = 3;
    struct fatal_case {
        std::function<void()> check;
        std::string report;
    };
    // The names in the reports are the source text of the operands, so renaming one and two or
    // index changes the expected text.
    const fatal_case cases[] = {
        {[&] { FATAL_CHECK(one == two, "one is " << one); }, " ASSERTION FAILED: one is 1"},
        {[&] { FATAL_ERROR("broken " << two << " times"); }, " ASSERTION FAILED: broken 2 times"},
        {[&] { FATAL_CHECK_EQ(one, two); }, " ASSERT EQ FAILED: one == two: 1 vs 2"},
        {[&] { FATAL_CHECK_NE(one, one); }, " ASSERT NE FAILED: one != one: 1 vs 1"},
        {[&] { FATAL_CHECK_LT(two, one); }, " ASSERT LT FAILED: two < one: 2 vs 1"},
        {[&] { FATAL_CHECK_LE(two, one); }, " ASSERT LE FAILED: two <= one: 2 vs 1"},
        {[&] { FATAL_CHECK_GT(one, two); }, " ASSERT GT FAILED: one > two: 1 vs 2"},
        {[&] { FATAL_CHECK_GE(one, two); }, " ASSERT GE FAILED: one >= two: 1 vs 2"},
        {[&] { FATAL_CHECK_INDEX(index, v); },
         " ASSERT INDEX INTO VECTOR FAILED: index = 3, v.size() = 3"},
        {[&] { FATAL_CHECK_INDEX(-1, v); },
         " ASSERT INDEX INTO VECTOR FAILED: -1 = -1, v.size() = 3"},
    };
    for (const fatal_case& c : cases) {
        // The line number is matched loosely so that edits above do not break the test, while the
        // anchor requires the report to come first in the output.
        EXPECT_DEATH(c.check(),
                     "^tests/foundation/asserts_test\\.cpp:[0-9]+" + regex_literal(c.report) + "\n")
            << c.report;
    }
}

TEST_F(FatalChecks, PassingChecksDoNotBuildTheirMessage) {
    int built = 0;
    // Counts its own calls, so any evaluation of the message by a passing check shows in built.
    const auto message = [&] { return ++built; };
    FATAL_CHECK(true, message());
    FATAL_CHECK_EQ(2, 2);
    // Index 2 is the last valid one for three elements; the vector may be a temporary.
    FATAL_CHECK_INDEX(2u, std::vector<int>(3));
    EXPECT_EQ(built, 0);
}

// Signed and unsigned operands compare by value, not after -1 turned into a huge unsigned number.
TEST_F(FatalChecks, MixedSignednessComparesByValue) {
    const std::vector<int> v(2);
    // With the usual C++ conversion -1 would become the largest size_t, and -1 < 2 would be false.
    FATAL_CHECK_LT(-1, v.size());
    // Converted to unsigned, -1 would equal 0xffffffff and this check would fail.
    FATAL_CHECK_NE(-1, 0xffffffffu);
    FATAL_CHECK_GE(v.size(), -5);
    EXPECT_DEATH(FATAL_CHECK_GE(-1, v.size()), "ASSERT GE FAILED: -1 >= v\\.size\\(\\): -1 vs 2");
    EXPECT_DEATH(FATAL_CHECK_EQ(-1, 0xffffffffu), "ASSERT EQ FAILED");
}

// A type of its own, so that EXPECT_THROW cannot be satisfied by an unrelated exception.
struct stopped {};
[[noreturn]] void throw_stopped() {
    throw stopped();
}

// A harness that must outlive fatal reports turns the stop into an exception; without the handler
// the program aborts again.
TEST_F(FatalChecks, StopHandlerReplacesTheAbort) {
    fatal::set_stop_handler(throw_stopped);
    // Collects the report, which is printed before the handler takes over.
    diagnostics::capture printed;
    EXPECT_THROW(FATAL_ERROR("recoverable"), stopped);
    EXPECT_NE(printed.take().find(" ASSERTION FAILED: recoverable\n"), std::string::npos);
    // The handler is global; left in place it would turn later aborts into exceptions.
    fatal::set_stop_handler(nullptr);
    // The empty pattern accepts any output, so only the end of the process is checked.
    EXPECT_DEATH(fatal::stop(), "");
}

}  // namespace
