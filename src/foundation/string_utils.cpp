/*
 * Cuts, joins, trims and parses text, steps a random-number generator and clamps integers to a
 * byte. split wraps split_into, which finds the separators and hands each range to add_piece,
 * where the flags decide on trimming and dropping. portable_isspace is the shared white-space
 * test, which strip uses through notspace. The generator's state is one process-wide seed that
 * generate advances and set_seed replaces.
 */
#include "foundation/string_utils.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

namespace util {

namespace {

// Appends s[begin, end) as one piece, without copying what stripping drops.
void add_piece(const std::string& s, std::string::size_type begin, std::string::size_type end,
               std::vector<std::string>& out, int flags) {
    // Trimming comes before the emptiness test so that, with both flags, a piece holding just a
    // tab, as in "a,\t,b", shrinks to nothing and is dropped.
    if (flags & STRIP_SPACES) {
        while (begin < end && portable_isspace(s[begin]))
            ++begin;
        while (end > begin && portable_isspace(s[end - 1]))
            --end;
    }
    if ((flags & REMOVE_EMPTY) && begin == end) return;
    out.emplace_back(s, begin, end - begin);
}

}  // namespace

// Appends to out without clearing it, so several strings can be gathered into one list.
void split_into(const std::string& s, std::vector<std::string>& out, char sep, int flags) {
    std::string::size_type begin = 0;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        if (s[i] != sep) continue;
        add_piece(s, begin, i, out, flags);
        // Matters when sep is itself a space: in "a  b" the second space is passed over, so the
        // run cuts once and leaves no empty piece between "a" and "b".
        if (flags & STRIP_SPACES) {
            while (i + 1 < s.size() && s[i + 1] == ' ')
                ++i;
        }
        begin = i + 1;
    }
    // The last piece has no separator after it. Without REMOVE_EMPTY, "a," therefore gives "a" and
    // "", and an empty s gives one empty piece.
    add_piece(s, begin, s.size(), out, flags);
}

std::vector<std::string> split(const std::string& s, char sep, int flags) {
    std::vector<std::string> result;
    split_into(s, result, sep, flags);
    return result;
}

std::string join(const std::vector<std::string>& v, char sep) {
    std::string result;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) result += sep;
        result += v[i];
    }
    return result;
}

std::string join_ints(const int* values, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        if (i) result += ',';
        result += std::to_string(values[i]);
    }
    return result;
}

const char* split_into_ints(const char* s, int* buf, int& count) {
    // count is both input and output, so the capacity is saved before the counting starts.
    const int capacity = count;
    count = 0;
    for (;;) {
        char* end = nullptr;
        const long value = std::strtol(s, &end, 10);
        // strtol leaves end at s when it finds no number. For "4," this stops after one integer
        // with the result just past the comma.
        if (end == s) break;
        // Integers beyond the capacity are still counted but not stored, so the caller can learn
        // the size it needs.
        if (count < capacity) buf[count] = static_cast<int>(value);
        ++count;
        s = end;
        if (*s != ',') break;
        ++s;
    }
    return s;
}

bool c_isnewline(char c) {
    return c == '\n' || c == '\r';
}

// The C locale's white space, whatever locale the process runs in.
bool portable_isspace(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            return false;
    }
}

bool notspace(char c) {
    return !portable_isspace(c);
}

void strip(std::string& s) {
    const auto first = std::find_if(s.begin(), s.end(), notspace);
    s.erase(s.begin(), first);
    // Searched after the first erase, which invalidates iterators. base() is one past the last
    // character kept; a string of blanks is already empty here.
    const auto last = std::find_if(s.rbegin(), s.rend(), notspace).base();
    s.erase(last, s.end());
}

bool string_starts_with(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string substring_after(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return std::string();
    return s.substr(prefix.size());
}

std::vector<std::string> split_on_chars(const std::string& s, const std::string& delims) {
    std::vector<std::string> result;
    std::string::size_type begin = 0, i = 0;
    while (i < s.size()) {
        if (delims.find(s[i]) == std::string::npos) {
            ++i;
            continue;
        }
        // A leading delimiter gives an empty first piece, but a run counts once and a trailing one
        // adds nothing: ",a,,b," on "," gives "", "a", "b".
        result.push_back(s.substr(begin, i - begin));
        while (i < s.size() && delims.find(s[i]) != std::string::npos)
            ++i;
        begin = i;
    }
    if (begin < s.size()) result.push_back(s.substr(begin));
    return result;
}

}  // namespace util

namespace rng {

namespace {
unsigned int seed = 1;
}

int generate() {
    // Unsigned arithmetic wraps at 32 bits by definition, which keeps the sequence repeatable. The
    // result takes bits 16 to 30, as the low bits of such a generator repeat quickly; seed 1 gives
    // 16838 first.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7fff);
}

unsigned int get_seed() {
    return seed;
}

void set_seed(unsigned int new_seed) {
    diagnostics::out() << "RANDOM SEED: " << new_seed << "\n";
    seed = new_seed;
}

}  // namespace rng

int clamp_to_byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

UNIT_TEST(test_split_into_ints) {
    const char* text = "4,18,7,245";
    int buf[6];
    int count = 6;
    const char* end = util::split_into_ints(text, buf, count);
    CHECK_EQ(count, 4);
    CHECK_EQ(end, text + 10);
    CHECK_EQ(buf[0], 4);
    CHECK_EQ(buf[1], 18);
    CHECK_EQ(buf[2], 7);
    CHECK_EQ(buf[3], 245);

    // Clears the second slot so that the pass with capacity 1 can show it stays unwritten.
    buf[1] = 0;
    count = 1;
    end = util::split_into_ints(text, buf, count);
    CHECK_EQ(count, 4);
    CHECK_EQ(end, text + 10);
    CHECK_EQ(buf[0], 4);
    CHECK_EQ(buf[1], 0);
}
