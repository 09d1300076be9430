// The main of a benchmark that sets its code beside a floor: the two run in random interleaved
// rounds by default, so that a busy machine slows both alike; options given on the command line
// come later and win. A reporter given shows the results in place of the console's.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

inline int run_interleaved(int argc, char** argv,
                           benchmark::BenchmarkReporter* reporter = nullptr) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char rounds[] = "--benchmark_repetitions=10";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {interleave, rounds, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}
