// Fixed-point numbers of the formula language: a signed 32-bit count of thousandths.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class decimal {
public:
    constexpr decimal() : value_(0) {}

    static constexpr decimal from_raw_value(int thousandths) { return decimal(thousandths); }
    // n x 1000, wrapping in 32 bits.
    static constexpr decimal from_int(int n) {
        return decimal(static_cast<int>(static_cast<uint32_t>(n) * 1000u));
    }

    constexpr int value() const { return value_; }

    // "-" for negatives, the magnitude's integer part, "." and exactly three digits: -0.250.
    std::string to_string() const;
    void append_to(std::string& out) const;

private:
    explicit constexpr decimal(int thousandths) : value_(thousandths) {}

    int value_;
};

inline bool operator==(decimal a, decimal b) {
    return a.value() == b.value();
}
inline bool operator!=(decimal a, decimal b) {
    return a.value() != b.value();
}
std::ostream& operator<<(std::ostream& s, decimal d);
