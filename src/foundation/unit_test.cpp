/*
 * Holds four registries that map names to functions, and runs their entries as tests, benchmarks
 * or utilities. The runners look names up with operator[] and take an empty function to mean that
 * the name is unknown. Tests signal failure by exception, which run_tests turns into counts, while
 * both kinds of benchmark end in the same timing loop. Results are written to diagnostics::out.
 */
#include "foundation/unit_test.hpp"

#include <SDL.h>

#include <sstream>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"

namespace test {

test_map& get_test_map() {
    static test_map map;
    return map;
}

benchmark_map& get_benchmark_map() {
    static benchmark_map map;
    return map;
}

command_line_benchmark_map& get_command_line_benchmark_map() {
    static command_line_benchmark_map map;
    return map;
}

utility_map& get_utility_map() {
    static utility_map map;
    return map;
}

int register_test(const std::string& name, test_function f) {
    // Registering a name again replaces the earlier function; the other registries behave the same
    // way.
    get_test_map()[name] = f;
    return 0;
}

int register_benchmark(const std::string& name, benchmark_function f) {
    get_benchmark_map()[name] = f;
    return 0;
}

int register_command_line_benchmark(const std::string& name, command_line_benchmark_function f) {
    get_command_line_benchmark_map()[name] = f;
    return 0;
}

int register_utility(const std::string& name, utility_function f) {
    get_utility_map()[name] = f;
    return 0;
}

namespace {

// Names of the entries that hold a function, in name order.
template <typename Map>
std::vector<std::string> registered_names(const Map& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) {
        if (entry.second) names.push_back(entry.first);
    }
    return names;
}

}  // namespace

bool run_tests(const std::vector<std::string>* names) {
    // Declared outside the if because names may point at it for the whole loop. It is also a
    // snapshot: tests registered during the run are not added to it.
    std::vector<std::string> all;
    if (!names) {
        all = registered_names(get_test_map());
        names = &all;
    }

    int passed = 0, failed = 0;
    // A name listed twice runs and counts twice; an empty list runs nothing and succeeds.
    for (const std::string& name : *names) {
        // A copy: a test may register under its own name while it runs.
        const test_function f = get_test_map()[name];
        if (!f) {
            diagnostics::out() << "TEST " << name << " NOT FOUND\n";
            ++failed;
            continue;
        }
        try {
            f();
            diagnostics::out() << "TEST " << name << " PASSED\n";
            ++passed;
        } catch (failure_exception&) {
            // Reached for a failed check alone. Another type of exception leaves run_tests, and
            // the names after it do not run.
            diagnostics::out() << "TEST " << name << " FAILED!!\n";
            ++failed;
        }
    }

    if (failed) {
        diagnostics::out() << passed << " TESTS PASSED, " << failed << " TESTS FAILED\n";
        return false;
    }
    diagnostics::out() << "ALL " << passed << " TESTS PASSED\n";
    return true;
}

std::string format_duration(long long value) {
    static const char* const units[] = {"ns", "us", "ms", "s"};
    int unit = 0;
    // The limit is 10000 rather than 1000, so a scaled value keeps at least two digits. 12345678
    // becomes 12345 us, then 12 ms, while 10000 stays in ns. Division drops the remainder.
    while (value > 10000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    std::ostringstream s;
    s << value << units[unit];
    return s.str();
}

void run_benchmark(const std::string& name, benchmark_function f) {
    run_benchmark(name, std::move(f), [] { return static_cast<std::uint32_t>(SDL_GetTicks()); });
}

void run_benchmark(const std::string& name, benchmark_function f,
                   const std::function<std::uint32_t()>& ticks) {
    // One untimed call first, so that the cost of first use stays out of the measured passes.
    f(1);
    diagnostics::out() << "RUNNING BENCHMARK " << name << "...\n";

    int iterations = 10;
    std::uint32_t elapsed = 0;
    for (;;) {
        const std::uint32_t start = ticks();
        f(iterations);
        // Unsigned subtraction gives the right difference across one wrap of the counter: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        elapsed = ticks() - start;
        // Tested before the multiplication, since ten times 1,000,000,000 would overflow an int.
        // Starting at 10, the count lands on that limit exactly.
        if (elapsed > 4999 || iterations == 1000000000) break;
        iterations *= 10;
    }

    // Milliseconds to nanoseconds, in 64 bits because 5000 ms is already 5,000,000,000 ns. With
    // 6000 ms for 1000 iterations the report reads 6000us per iteration and 6000ms in total.
    const long long total = static_cast<long long>(elapsed) * 1000000LL;
    const long long per_iteration = total / iterations;
    diagnostics::out() << "BENCH " << name << ": " << iterations << " iterations, "
                       << format_duration(per_iteration) << "/iteration; total, "
                       << format_duration(total) << "\n";
}

bool run_command_line_benchmark(const std::string& name, const std::string& argument) {
    const command_line_benchmark_function f = get_command_line_benchmark_map()[name];
    if (!f) {
        diagnostics::out() << "BENCHMARK " << name << " NOT FOUND\n";
        return false;
    }
    // Binds the argument, by copy, so that the function takes an iteration count alone and fits
    // the common timing loop.
    run_benchmark(name, [f, argument](int n) { f(n, argument); });
    return true;
}

bool run_benchmarks(const std::vector<std::string>* names) {
    std::vector<std::string> all;
    if (!names) {
        all = registered_names(get_benchmark_map());
        names = &all;
    }

    bool ok = true;
    for (const std::string& name : *names) {
        // Only the first colon divides, so the argument may contain more: "load:a:b" runs "load"
        // with "a:b".
        const std::string::size_type colon = name.find(':');
        if (colon != std::string::npos) {
            // The call stands left of && so that it still runs after an earlier name has failed.
            ok = run_command_line_benchmark(name.substr(0, colon), name.substr(colon + 1)) && ok;
            continue;
        }
        const benchmark_function f = get_benchmark_map()[name];
        if (!f) {
            diagnostics::out() << "BENCHMARK " << name << " NOT FOUND\n";
            ok = false;
            continue;
        }
        run_benchmark(name, f);
    }
    return ok;
}

bool run_utility(const std::string& name, const std::vector<std::string>& arguments) {
    const utility_function f = get_utility_map()[name];
    if (f) {
        try {
            f(arguments);
        } catch (const utility_error& e) {
            diagnostics::out() << "UTILITY " << name << " FAILED: " << e.what() << "\n";
            return false;
        }
        return true;
    }
    std::ostringstream known;
    // The failed look-up above has just added an empty entry under this name; registered_names
    // leaves it out of the list.
    for (const std::string& registered : registered_names(get_utility_map())) {
        known << registered << " ";
    }
    // No return value follows, so this must not come back to the caller.
    FATAL_ERROR("Unknown utility: '" << name << "'; known utilities: " << known.str());
}

}  // namespace test
