/*
 * Prints a decimal exactly from its integer count of thousandths, with no floating point;
 * to_string and the stream operator both go through append_to.
 */
#include "formula/decimal.hpp"

#include <cstdio>
#include <ostream>

void decimal::append_to(std::string& out) const {
    // The magnitude of the smallest value does not fit in 32 bits.
    const int64_t v = value_;
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    char buf[32];
    // The sign is printed apart because the integer part can be zero: -250 gives "-", 0 and 250.
    const int n = std::snprintf(buf, sizeof(buf), "%s%llu.%03llu", v < 0 ? "-" : "",
                                static_cast<unsigned long long>(magnitude / 1000),
                                static_cast<unsigned long long>(magnitude % 1000));
    out.append(buf, n);
}

std::string decimal::to_string() const {
    std::string s;
    append_to(s);
    return s;
}

std::ostream& operator<<(std::ostream& s, decimal d) {
    return s << d.to_string();
}
