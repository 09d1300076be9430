// Running the formula language's registered tests, benchmarks and test checks from a test, with
// the report they write on the diagnostics stream.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

struct registered_run {
    bool passed;
    std::string report;
};

// Runs the registered tests of those names.
inline registered_run run_registered_tests(const std::vector<std::string>& names) {
    diagnostics::capture printed;
    const bool passed = test::run_tests(&names);
    return {passed, printed.take()};
}

// Runs the registered benchmark once with each iteration count; a name that is not registered
// fails the test.
inline void run_registered_benchmark(const std::string& name, std::initializer_list<int> counts) {
    const auto found = test::get_benchmark_map().find(name);
    ASSERT_TRUE(found != test::get_benchmark_map().end() && found->second) << name;
    for (int count : counts)
        found->second(count);
}

// What a check that must fail wrote; a check that passes, or ends otherwise than with
// test::failure_exception, fails the test.
inline std::string failed_check_report(const std::function<void()>& check) {
    diagnostics::capture printed;
    EXPECT_THROW(check(), test::failure_exception);
    return printed.take();
}
