// Registries of the unit tests, benchmarks and utilities carried by the executable, and their
// runners.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"

namespace test {

// Thrown by a failed test check; caught by run_tests.
struct failure_exception {};

// Thrown by a utility that could not do its job (a file it had to write was not written); caught
// by run_utility, which reports the message.
class utility_error : public std::runtime_error {
public:
    explicit utility_error(const std::string& message) : std::runtime_error(message) {}
};

typedef std::function<void()> test_function;
typedef std::function<void(int)> benchmark_function;
typedef std::function<void(int, const std::string&)> command_line_benchmark_function;
typedef std::function<void(const std::vector<std::string>&)> utility_function;

typedef std::map<std::string, test_function> test_map;
typedef std::map<std::string, benchmark_function> benchmark_map;
typedef std::map<std::string, command_line_benchmark_function> command_line_benchmark_map;
typedef std::map<std::string, utility_function> utility_map;

// Each registry is made on first use, so static initialisers may register in any order. A runner's
// look-up of an unregistered name leaves an empty entry behind; listings skip empty entries.
test_map& get_test_map();
benchmark_map& get_benchmark_map();
command_line_benchmark_map& get_command_line_benchmark_map();
utility_map& get_utility_map();

// Each returns 0 so that a file can register by initialising a file-scope int.
int register_test(const std::string& name, test_function f);
int register_benchmark(const std::string& name, benchmark_function f);
int register_command_line_benchmark(const std::string& name, command_line_benchmark_function f);
int register_utility(const std::string& name, utility_function f);

// A null list runs every registered test. A name that is not registered is reported and counted
// as failed. True when no test failed.
bool run_tests(const std::vector<std::string>* names = nullptr);
// A null list runs every plain benchmark; "NAME:ARG" runs the command-line benchmark NAME with
// ARG. False when a name was not registered (the others still run).
bool run_benchmarks(const std::vector<std::string>* names = nullptr);
// Times f with 10, 100, 1000, ... iterations until a pass takes more than 4999 ms or reaches
// 1,000,000,000 iterations, then prints the "BENCH" line of the last pass.
void run_benchmark(const std::string& name, benchmark_function f);
// The same loop, reading the millisecond counter from ticks, which may wrap at 32 bits.
void run_benchmark(const std::string& name, benchmark_function f,
                   const std::function<std::uint32_t()>& ticks);
// False when no command-line benchmark of that name is registered.
bool run_command_line_benchmark(const std::string& name, const std::string& argument);
// Fatal when no utility of that name is registered. False when the utility failed.
bool run_utility(const std::string& name, const std::vector<std::string>& arguments);

// The "N unit" text of the benchmark report, dividing by 1000 at most three times.
std::string format_duration(long long nanoseconds);

template <typename A, typename B>
void check_failed(const char* file, int line, const char* a_text, const char* op,
                  const char* b_text, const A& a, const B& b) {
    diagnostics::out() << file << ":" << line << ": TEST CHECK FAILED: (" << a_text << ") " << op
                       << " (" << b_text << "): " << a_text << ": " << a << "; " << b_text << ": "
                       << b << "\n";
    throw failure_exception();
}

}  // namespace test

#define TEST_CHECK_OP_(cmp, op, a, b)                                                  \
    do {                                                                               \
        const auto& check_a_ = (a);                                                    \
        const auto& check_b_ = (b);                                                    \
        if (!::fatal::holds<::fatal::comparison::cmp>(check_a_, check_b_)) {           \
            ::test::check_failed(__FILE__, __LINE__, #a, #op, #b, check_a_, check_b_); \
        }                                                                              \
    } while (0)

#define CHECK_EQ(a, b) TEST_CHECK_OP_(eq, ==, a, b)
#define CHECK_NE(a, b) TEST_CHECK_OP_(ne, !=, a, b)

// UNIT_TEST(name) { body }: registers a test named by the identifier.
#define UNIT_TEST(name)                                                            \
    static void test_##name();                                                     \
    static int test_registered_##name = ::test::register_test(#name, test_##name); \
    static void test_##name()

// BENCHMARK(name) { body using benchmark_iterations }: registers a benchmark.
#define BENCHMARK(name)                                                                           \
    static void benchmark_##name(int benchmark_iterations);                                       \
    static int benchmark_registered_##name = ::test::register_benchmark(#name, benchmark_##name); \
    static void benchmark_##name(int benchmark_iterations)

#define BENCHMARK_LOOP while (benchmark_iterations--)

// BENCHMARK_ARG(name, const std::string& arg) { body using benchmark_iterations and arg }:
// registers a command-line benchmark; the second parameter declares its argument.
#define BENCHMARK_ARG(name, arg)                                          \
    static void benchmark_##name(int benchmark_iterations, arg);          \
    static int benchmark_registered_##name =                              \
        ::test::register_command_line_benchmark(#name, benchmark_##name); \
    static void benchmark_##name(int benchmark_iterations, arg)

// UTILITY(name) { body using args }: registers a utility program.
#define UTILITY(name)                                                                       \
    static void utility_##name(const std::vector<std::string>& args);                       \
    static int utility_registered_##name = ::test::register_utility(#name, utility_##name); \
    static void utility_##name(const std::vector<std::string>& args)
