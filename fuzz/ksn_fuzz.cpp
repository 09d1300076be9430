// Fuzz target of the KSN parser. Every input that parses must be written as text that parses
// again; from there on, parse and write must agree: the tree read back from the written text is
// the same tree, and writing it gives the same text. Parse errors and the system's own fatal
// reports (an @import of a file that cannot be read, say) are ordinary outcomes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/asserts.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_tree_compare.hpp"
#include "foundation/ksn_writer.hpp"

namespace {

struct fatal_reported {};

// The tag syntax has no form for an element name holding "(": it reads as a template call.
// Template calls share unchanged bodies, so a small text can stand for a tree too large to write
// in the time an input has; such trees are skipped once budget elements were seen.
bool worth_writing(const ksn::node& n, int& budget) {
    if (--budget < 0 || n.name().find('(') != std::string::npos) return false;
    for (auto it = n.begin_children(); it != n.end_children(); ++it) {
        if (!worth_writing(**it, budget)) return false;
    }
    for (const auto& base : n.base_elements()) {
        if (!worth_writing(*base.second, budget)) return false;
    }
    return true;
}

[[noreturn]] void finding(const std::string& what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "KSN ROUND TRIP FAILED: %s\n--- first\n%s\n--- second\n%s\n", what.c_str(),
                 a.c_str(), b.c_str());
    std::abort();
}

ksn::node_ptr reparse(const std::string& text) {
    try {
        return ksn::parse_ksn(text);
    } catch (const ksn::parse_error& e) {
        finding("written text does not parse: " + e.message, text, "");
    }
}

[[noreturn]] void stop_input() {
    throw fatal_reported();
}

}  // namespace

// A fatal check ends only the current input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fatal::set_stop_handler(stop_input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ksn::node_ptr first;
    try {
        first = ksn::parse_ksn(text, false);
    } catch (const ksn::parse_error&) {
        return 0;
    } catch (const fatal_reported&) {
        return 0;
    }
    int budget = 100000;
    if (!first || !worth_writing(*first, budget)) return 0;

    // One write settles what the text cannot express (several base elements of one name in one
    // parent, trailing blanks in comments); after that the round trip must be exact.
    const ksn::node_ptr settled = reparse(ksn::output(first));
    const std::string written = ksn::output(settled);
    const ksn::node_ptr again = reparse(written);
    const std::string difference = ksn_compare::difference(*settled, *again);
    if (!difference.empty()) finding("trees differ: " + difference, written, ksn::output(again));
    const std::string rewritten = ksn::output(again);
    if (rewritten != written) finding("texts differ", written, rewritten);
    return 0;
}
