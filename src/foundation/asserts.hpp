// Fatal checks: a broken internal invariant or broken data prints its place and message, then
// aborts.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <type_traits>

namespace fatal {

// Writes "file:line<kind>message" to the diagnostics stream and stops.
[[noreturn]] void report(const char* file, int line, const char* kind, const std::string& message);

// The same report for an error the program survives: written, and the caller goes on.
void report_only(const char* file, int line, const char* kind, const std::string& message);

// Ends the program after a fatal report has been written: aborts, unless a stop handler is set.
[[noreturn]] void stop();
// A handler must not return; it leaves by throwing. Only a harness that has to outlive the
// system's own fatal reports (a fuzzer) sets one; null restores aborting.
typedef void (*stop_handler)();
void set_stop_handler(stop_handler handler);

template <typename A, typename B>
[[noreturn]] __attribute__((noinline, cold)) void report_compare(const char* file, int line,
                                                                 const char* kind,
                                                                 const char* a_text, const char* op,
                                                                 const char* b_text, const A& a,
                                                                 const B& b) {
    std::ostringstream s;
    s << a_text << " " << op << " " << b_text << ": " << a << " vs " << b;
    report(file, line, kind, s.str());
}

enum class comparison { eq, ne, lt, le, gt, ge };

template <typename T>
constexpr bool plain_integer_v = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Integers of different signedness compare by value: -1 < size() holds, unlike with the built-in
// conversion to unsigned.
template <typename A, typename B>
constexpr bool mixed_less(A a, B b) {
    if constexpr (std::is_signed_v<A>) {
        if (a < 0) return true;
    }
    if constexpr (std::is_signed_v<B>) {
        if (b < 0) return false;
    }
    return static_cast<unsigned long long>(a) < static_cast<unsigned long long>(b);
}

template <typename A, typename B>
constexpr bool mixed_equal(A a, B b) {
    return !mixed_less(a, b) && !mixed_less(b, a);
}

template <comparison C, typename A, typename B>
constexpr bool holds(const A& a, const B& b) {
    if constexpr (plain_integer_v<A> && plain_integer_v<B> &&
                  std::is_signed_v<A> != std::is_signed_v<B>) {
        switch (C) {
            case comparison::eq:
                return mixed_equal(a, b);
            case comparison::ne:
                return !mixed_equal(a, b);
            case comparison::lt:
                return mixed_less(a, b);
            case comparison::le:
                return !mixed_less(b, a);
            case comparison::gt:
                return mixed_less(b, a);
            case comparison::ge:
                return !mixed_less(a, b);
        }
        return false;
    } else if constexpr (C == comparison::eq) {
        return a == b;
    } else if constexpr (C == comparison::ne) {
        return a != b;
    } else if constexpr (C == comparison::lt) {
        return a < b;
    } else if constexpr (C == comparison::le) {
        return a <= b;
    } else if constexpr (C == comparison::gt) {
        return a > b;
    } else {
        return a >= b;
    }
}

template <typename I>
bool index_outside(I index, std::size_t size) {
    if constexpr (std::is_signed_v<I>) {
        if (index < 0) return true;
    }
    return !holds<comparison::lt>(index, size);
}

}  // namespace fatal

// The report is built out of line, so that a check costs its caller no more than the test.
#define FATAL_ERROR(message)                                                                  \
    do {                                                                                      \
        [&]() __attribute__((noinline, cold)) {                                               \
            std::ostringstream fatal_message_;                                                \
            fatal_message_ << message;                                                        \
            ::fatal::report(__FILE__, __LINE__, " ASSERTION FAILED: ", fatal_message_.str()); \
        }                                                                                     \
        ();                                                                                   \
        __builtin_unreachable();                                                              \
    } while (0)

// The report of a failed check (kind such as " ASSERTION FAILED: ") without stopping.
#define NONFATAL_ERROR(kind, message)                                             \
    do {                                                                          \
        [&]() __attribute__((noinline, cold)) {                                   \
            std::ostringstream fatal_message_;                                    \
            fatal_message_ << message;                                            \
            ::fatal::report_only(__FILE__, __LINE__, kind, fatal_message_.str()); \
        }                                                                         \
        ();                                                                       \
    } while (0)

#define FATAL_CHECK(cond, message) \
    do {                           \
        if (!(cond)) {             \
            FATAL_ERROR(message);  \
        }                          \
    } while (0)

#define FATAL_CHECK_OP_(kind, cmp, op, a, b)                                                    \
    do {                                                                                        \
        const auto& fatal_a_ = (a);                                                             \
        const auto& fatal_b_ = (b);                                                             \
        if (!::fatal::holds<::fatal::comparison::cmp>(fatal_a_, fatal_b_)) {                    \
            ::fatal::report_compare(__FILE__, __LINE__, kind, #a, #op, #b, fatal_a_, fatal_b_); \
        }                                                                                       \
    } while (0)

#define FATAL_CHECK_EQ(a, b) FATAL_CHECK_OP_(" ASSERT EQ FAILED: ", eq, ==, a, b)
#define FATAL_CHECK_NE(a, b) FATAL_CHECK_OP_(" ASSERT NE FAILED: ", ne, !=, a, b)
#define FATAL_CHECK_LT(a, b) FATAL_CHECK_OP_(" ASSERT LT FAILED: ", lt, <, a, b)
#define FATAL_CHECK_LE(a, b) FATAL_CHECK_OP_(" ASSERT LE FAILED: ", le, <=, a, b)
#define FATAL_CHECK_GT(a, b) FATAL_CHECK_OP_(" ASSERT GT FAILED: ", gt, >, a, b)
#define FATAL_CHECK_GE(a, b) FATAL_CHECK_OP_(" ASSERT GE FAILED: ", ge, >=, a, b)

// An index must lie inside a vector (or any container with size()).
#define FATAL_CHECK_INDEX(index, vec)                                                        \
    do {                                                                                     \
        const auto fatal_index_ = (index);                                                   \
        const auto fatal_size_ = (vec).size();                                               \
        if (::fatal::index_outside(fatal_index_, fatal_size_)) {                             \
            [&]() __attribute__((noinline, cold)) {                                          \
                std::ostringstream fatal_message_;                                           \
                fatal_message_ << #index << " = " << fatal_index_ << ", " << #vec            \
                               << ".size() = " << fatal_size_;                               \
                ::fatal::report(__FILE__, __LINE__,                                          \
                                " ASSERT INDEX INTO VECTOR FAILED: ", fatal_message_.str()); \
            }                                                                                \
            ();                                                                              \
            __builtin_unreachable();                                                         \
        }                                                                                    \
    } while (0)
