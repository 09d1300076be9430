#include "foundation/unit_test.hpp"

#include <SDL.h>

#include <sstream>

#include "foundation/asserts.hpp"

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

bool run_tests(const std::vector<std::string>* names) {
    std::vector<std::string> all;
    if (!names) {
        for (const auto& entry : get_test_map()) all.push_back(entry.first);
        names = &all;
    }

    int passed = 0, failed = 0;
    for (const std::string& name : *names) {
        auto it = get_test_map().find(name);
        if (it == get_test_map().end() || !it->second) {
            std::cerr << "TEST " << name << " NOT FOUND\n";
            ++failed;
            continue;
        }
        try {
            it->second();
            std::cerr << "TEST " << name << " PASSED\n";
            ++passed;
        } catch (failure_exception&) {
            std::cerr << "TEST " << name << " FAILED!!\n";
            ++failed;
        }
    }

    if (failed) {
        std::cerr << passed << " TESTS PASSED, " << failed << " TESTS FAILED\n";
        return false;
    }
    std::cerr << "ALL " << passed << " TESTS PASSED\n";
    return true;
}

std::string format_duration(long long value) {
    static const char* const units[] = {"ns", "us", "ms", "s"};
    int unit = 0;
    while (value > 10000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    std::ostringstream s;
    s << value << units[unit];
    return s.str();
}

void run_benchmark(const std::string& name, benchmark_function f) {
    f(1);
    std::cerr << "RUNNING BENCHMARK " << name << "...\n";

    int iterations = 10;
    Uint32 elapsed = 0;
    for (;;) {
        const Uint32 start = SDL_GetTicks();
        f(iterations);
        elapsed = SDL_GetTicks() - start;
        if (elapsed > 4999 || iterations == 1000000000) break;
        iterations *= 10;
    }

    const long long total = static_cast<long long>(elapsed) * 1000000LL;
    const long long per_iteration = total / iterations;
    std::cerr << "BENCH " << name << ": " << iterations << " iterations, "
              << format_duration(per_iteration) << "/iteration; total, " << format_duration(total)
              << "\n";
}

bool run_command_line_benchmark(const std::string& name, const std::string& argument) {
    auto it = get_command_line_benchmark_map().find(name);
    if (it == get_command_line_benchmark_map().end() || !it->second) {
        std::cerr << "BENCHMARK " << name << " NOT FOUND\n";
        return false;
    }
    command_line_benchmark_function f = it->second;
    run_benchmark(name, [f, argument](int n) { f(n, argument); });
    return true;
}

bool run_benchmarks(const std::vector<std::string>* names) {
    std::vector<std::string> all;
    if (!names) {
        for (const auto& entry : get_benchmark_map()) all.push_back(entry.first);
        names = &all;
    }

    bool ok = true;
    for (const std::string& name : *names) {
        const std::string::size_type colon = name.find(':');
        if (colon != std::string::npos) {
            ok = run_command_line_benchmark(name.substr(0, colon), name.substr(colon + 1)) && ok;
            continue;
        }
        auto it = get_benchmark_map().find(name);
        if (it == get_benchmark_map().end() || !it->second) {
            std::cerr << "BENCHMARK " << name << " NOT FOUND\n";
            ok = false;
            continue;
        }
        run_benchmark(name, it->second);
    }
    return ok;
}

void run_utility(const std::string& name, const std::vector<std::string>& arguments) {
    auto it = get_utility_map().find(name);
    if (it != get_utility_map().end() && it->second) {
        it->second(arguments);
        return;
    }
    std::ostringstream known;
    for (const auto& entry : get_utility_map()) {
        if (entry.second) known << entry.first << " ";
    }
    FATAL_ERROR("Unknown utility: '" << name << "'; known utilities: " << known.str());
}

}  // namespace test
