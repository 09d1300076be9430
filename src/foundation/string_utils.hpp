// String helpers shared by every reader of data, the reproducible random-number generator, and byte
// clamping.
#pragma once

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

}  // namespace util

namespace rng {

// The next number from 0 to 32767; the sequence after a seed is the same everywhere.
int generate();
unsigned int get_seed();
void set_seed(unsigned int seed);

}  // namespace rng

int clamp_to_byte(int v);
