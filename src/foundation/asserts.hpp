// Fatal checks: a broken internal invariant or broken data prints its place and message, then aborts.
#pragma once

#include <sstream>
#include <string>
#include <type_traits>

namespace fatal {

// Writes "file:line<kind>message" to standard error and aborts.
[[noreturn]] void report(const char* file, int line, const char* kind, const std::string& message);

template <typename A, typename B>
[[noreturn]] void report_compare(const char* file, int line, const char* kind, const char* a_text,
                                 const char* op, const char* b_text, const A& a, const B& b) {
    std::ostringstream s;
    s << a_text << " " << op << " " << b_text << ": " << a << " vs " << b;
    report(file, line, kind, s.str());
}

template <typename I>
bool index_outside(I index, size_t size) {
    if constexpr (std::is_signed_v<I>) {
        if (index < 0) return true;
    }
    return static_cast<size_t>(index) >= size;
}

}  // namespace fatal

#define FATAL_ERROR(message)                                                               \
    do {                                                                                   \
        std::ostringstream fatal_message_;                                                 \
        fatal_message_ << message;                                                         \
        ::fatal::report(__FILE__, __LINE__, " ASSERTION FAILED: ", fatal_message_.str()); \
    } while (0)

#define FATAL_CHECK(cond, message) \
    do {                           \
        if (!(cond)) {             \
            FATAL_ERROR(message);  \
        }                          \
    } while (0)

#define FATAL_CHECK_OP_(kind, op, a, b)                                                        \
    do {                                                                                       \
        const auto& fatal_a_ = (a);                                                            \
        const auto& fatal_b_ = (b);                                                            \
        if (!(fatal_a_ op fatal_b_)) {                                                         \
            ::fatal::report_compare(__FILE__, __LINE__, kind, #a, #op, #b, fatal_a_, fatal_b_); \
        }                                                                                      \
    } while (0)

#define FATAL_CHECK_EQ(a, b) FATAL_CHECK_OP_(" ASSERT EQ FAILED: ", ==, a, b)
#define FATAL_CHECK_NE(a, b) FATAL_CHECK_OP_(" ASSERT NE FAILED: ", !=, a, b)
#define FATAL_CHECK_LT(a, b) FATAL_CHECK_OP_(" ASSERT LT FAILED: ", <, a, b)
#define FATAL_CHECK_LE(a, b) FATAL_CHECK_OP_(" ASSERT LE FAILED: ", <=, a, b)
#define FATAL_CHECK_GT(a, b) FATAL_CHECK_OP_(" ASSERT GT FAILED: ", >, a, b)
#define FATAL_CHECK_GE(a, b) FATAL_CHECK_OP_(" ASSERT GE FAILED: ", >=, a, b)

// An index must lie inside a vector (or any container with size()).
#define FATAL_CHECK_INDEX(index, vec)                                                    \
    do {                                                                                 \
        const auto fatal_index_ = (index);                                               \
        const auto fatal_size_ = (vec).size();                                           \
        if (::fatal::index_outside(fatal_index_, fatal_size_)) {                         \
            std::ostringstream fatal_message_;                                           \
            fatal_message_ << #index << " = " << fatal_index_ << ", " << #vec            \
                           << ".size() = " << fatal_size_;                               \
            ::fatal::report(__FILE__, __LINE__, " ASSERT INDEX INTO VECTOR FAILED: ",   \
                            fatal_message_.str());                                       \
        }                                                                                \
    } while (0)
