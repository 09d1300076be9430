// String helpers shared by every reader of data, the reproducible random-number generator, and byte
// clamping.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace util {

enum { REMOVE_EMPTY = 1, STRIP_SPACES = 2 };

std::vector<std::string> split(const std::string& s, char sep = ',',
                               int flags = REMOVE_EMPTY | STRIP_SPACES);
void split_into(const std::string& s, std::vector<std::string>& out, char sep = ',',
                int flags = REMOVE_EMPTY | STRIP_SPACES);
std::string join(const std::vector<std::string>& v, char sep = ',');
std::string join_ints(const int* values, int count);

// Reads comma-separated integers into buf. count holds the capacity on entry and the number of
// integers found (which may exceed it) on return; the result points where reading stopped.
const char* split_into_ints(const char* s, int* buf, int& count);

void strip(std::string& s);
bool c_isnewline(char c);
bool portable_isspace(char c);
bool notspace(char c);
bool string_starts_with(const std::string& s, const std::string& prefix);
std::string substring_after(const std::string& s, const std::string& prefix);
std::vector<std::string> split_on_chars(const std::string& s, const std::string& delims);

// Whether n bytes at a and b are the same; texts of up to 8 bytes, the common constants, compare
// in two loads of each without a call.
inline bool same_text(const char* a, const char* b, size_t n) {
    if (n >= 4 && n <= 8) {
        uint32_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 4);
        std::memcpy(&b1, b, 4);
        std::memcpy(&a2, a + n - 4, 4);
        std::memcpy(&b2, b + n - 4, 4);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    if (n < 4) {
        for (size_t i = 0; i != n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

inline bool same_string(const std::string& a, const std::string& b) {
    return a.size() == b.size() && same_text(a.data(), b.data(), a.size());
}

}  // namespace util

namespace rng {

// The next number from 0 to 32767; the sequence after a seed is the same everywhere.
int generate();
unsigned int get_seed();
void set_seed(unsigned int seed);

}  // namespace rng

int clamp_to_byte(int v);
