// The pool of compiled cell expressions: every distinct cell text of the tile rules is compiled
// once, and rules, tile maps and the match memo share it through a small handle.
#pragma once

#include <boost/regex.hpp>
#include <cstdint>
#include <string>

// A compiled expression owned by the pool, with a negation mark in its lowest bit: a marked
// handle stands for "the id does not match". The same text always gives the same handle, and the
// expressions live until exit, so handles compare, sort and key maps by value.
class regex_handle {
public:
    regex_handle() : bits_(0) {}

    bool null() const { return bits_ == 0; }
    bool negated() const { return (bits_ & 1) != 0; }
    // The handle of the expression itself, mark cleared.
    regex_handle positive() const { return regex_handle(bits_ & ~std::uintptr_t(1)); }
    // The expression the handle addresses once the mark is cleared.
    const boost::regex& expression() const {
        return *reinterpret_cast<const boost::regex*>(bits_ & ~std::uintptr_t(1));
    }
    // A whole-text match, negated for a marked handle.
    bool matches(const char* begin, const char* end) const {
        return boost::regex_match(begin, end, expression()) != negated();
    }

    std::uintptr_t value() const { return bits_; }
    bool operator==(regex_handle o) const { return bits_ == o.bits_; }
    bool operator!=(regex_handle o) const { return bits_ != o.bits_; }
    bool operator<(regex_handle o) const { return bits_ < o.bits_; }

private:
    friend regex_handle get_regex_from_pool(const std::string& text);
    friend regex_handle empty_regex();
    explicit regex_handle(std::uintptr_t bits) : bits_(bits) {}

    std::uintptr_t bits_;
};

// The handle of a cell text: "" gives empty_regex(); a leading "!" gives the marked handle of the
// rest, a key of its own. An expression that does not compile throws boost::regex_error, and the
// text is compiled again on its next request.
regex_handle get_regex_from_pool(const std::string& text);
// The handle of "^$", which matches only the empty id.
regex_handle empty_regex();

// A cell expression of a tile rule that does not compile.
struct cell_expression_error {
    std::string cell;
    std::string reason;
};

// get_regex_from_pool for a cell of a rule: an expression that does not compile throws
// cell_expression_error instead.
regex_handle get_cell_regex(const std::string& text);
// Prints the error of a rule of a pattern file, which the file's loading leaves out.
void report_cell_expression_error(const std::string& file, const cell_expression_error& e);
