// Fuzz target of the KSN parser. Each input starts with no templates defined. Every input that
// parses must be written as text that parses again; from there on, parse and write must agree: the
// tree read back from the written text is the same tree, and writing it gives the same text. Parse
// errors and the system's own fatal reports (an @import of a file that cannot be read, say) are
// ordinary outcomes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_templates.hpp"
#include "foundation/ksn_tree_compare.hpp"
#include "foundation/ksn_writer.hpp"

namespace {

struct fatal_reported {};

// The tag syntax has no form for an element name holding "(": it reads as a template call. The
// parser's own limits keep every tree small enough to write in the time an input has.
bool writable(const ksn::node& n) {
    std::vector<const ksn::node*> pending{&n};
    while (!pending.empty()) {
        const ksn::node& e = *pending.back();
        pending.pop_back();
        if (e.name().find('(') != std::string::npos) return false;
        for (auto it = e.begin_children(); it != e.end_children(); ++it)
            pending.push_back(it->get());
        for (const auto& base : e.base_elements())
            pending.push_back(base.second.get());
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
    // Templates an earlier input defined would make this one's outcome depend on the order.
    ksn::reset_templates_for_tests();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ksn::node_ptr first;
    try {
        first = ksn::parse_ksn(text, false);
    } catch (const ksn::parse_error&) {
        return 0;
    } catch (const fatal_reported&) {
        return 0;
    }
    if (!first || !writable(*first)) return 0;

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
