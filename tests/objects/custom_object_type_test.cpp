#include "objects/custom_object_type.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "formula/formula_profiler.hpp"
#include "objects/object_events.hpp"

namespace {

// The objects' install step names the profiler's samples.
TEST(CustomObjectTypeDeathTest, NamesTheProfilersSamples) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPROF);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            const custom_object_type frog("frog");
            formula_profiler::init_profiling("");
            formula_profiler::event_call_stack.push({&frog, OBJECT_EVENT_DIE, true});
            formula_profiler::sigprof_handler(SIGPROF);
            formula_profiler::event_call_stack.pop();
            formula_profiler::end_profiling();
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("SAMPLES EMPTY: 0\nfrog:die:CMD\n"));
}

}  // namespace
