/*
 * Answers a constant's name from the built-in ones first and then from the top of a per-thread
 * stack of sets. A constants_loader parses a node's attributes into a set, compares it with the
 * current top and pushes it; its destructor pops whatever set is then on top. Loaders must
 * therefore end in reverse order of their creation, on the thread that made them.
 */
#include "formula/formula_constants.hpp"

#include <vector>

#include "formula/formula_hooks.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"
#include "foundation/preferences.hpp"

namespace game_logic {

namespace {

// Ordered by name, which same_set relies on.
typedef std::map<std::string, variant> constants_map;

// The sets of the live loaders of the calling thread, innermost last: an object type built on the
// main thread pushes its constants while level loader threads compile formulas of their own.
thread_local std::vector<constants_map> constants_stack;

// Tests only a to z, so digits and underscores pass: MAX_2 counts as a constant, Max_2 does not.
bool has_lower_case(const std::string& s) {
    for (const char c : s) {
        if (c >= 'a' && c <= 'z') return true;
    }
    return false;
}

variant control_key(int control) {
    const formula_hooks& hooks = get_formula_hooks();
    return variant(hooks.control_key_name ? hooks.control_key_name(control) : "");
}

// Only the top set counts: an object type sees its own constants, not those of the types
// around it.
variant user_constant(const std::string& id) {
    // An empty stack and an unknown name both give null, so the caller cannot tell either from a
    // constant whose value is null.
    if (constants_stack.empty()) return variant();
    const constants_map& top = constants_stack.back();
    const constants_map::const_iterator i = top.find(id);
    return i == top.end() ? variant() : i->second;
}

// Null is let through so that a null beside a decimal is still decided by the language's own
// equality.
bool is_number(const variant& v) {
    return v.is_null() || v.is_int() || v.is_decimal();
}

// The language's equality, except that values it cannot compare (a decimal and a text, at any
// depth) are different: two object types may give one constant values of different kinds, and
// comparing their sets must not stop the program.
bool same_value(const variant& a, const variant& b) {
    // The kinds are tested before == runs, so a decimal beside a text yields false without that
    // comparison being tried.
    if (a.is_decimal() || b.is_decimal()) return is_number(a) && is_number(b) && a == b;
    // Keys and values are compared as two lists, which brings values nested in maps back through
    // this function.
    if (a.is_map() && b.is_map()) {
        return same_value(a.get_keys(), b.get_keys()) && same_value(a.get_values(), b.get_values());
    }
    if (!a.is_list() || !b.is_list()) return a == b;
    // Equal lengths keep b[i] in range below.
    if (a.num_elements() != b.num_elements()) return false;
    for (size_t i = 0; i != a.num_elements(); ++i) {
        if (!same_value(a[i], b[i])) return false;
    }
    return true;
}

// Both maps iterate in name order, so one walk in step is enough. The size test ensures that other
// cannot pass the end.
bool same_set(const constants_map& m, const constants_map& top) {
    if (m.size() != top.size()) return false;
    constants_map::const_iterator other = top.begin();
    for (const auto& entry : m) {
        if (entry.first != other->first || !same_value(entry.second, other->second)) return false;
        ++other;
    }
    return true;
}

void report_differences(const constants_map& m, const constants_map& top) {
    diagnostics::out() << "CONSTANTS ARE DIFFERENT: ";
    // This pass covers names in the new set, the next one names found only in the old top. For a
    // new set A=1, B=2 over A=3, C=4 the line reads DIFF A, NOT FOUND B, INSERTED C.
    for (const auto& entry : m) {
        const constants_map::const_iterator i = top.find(entry.first);
        if (i == top.end()) {
            diagnostics::out() << "NOT FOUND " << entry.first << " ";
        } else if (!same_value(entry.second, i->second)) {
            diagnostics::out() << "DIFF " << entry.first << " ";
        }
    }
    for (const auto& entry : top) {
        if (!m.count(entry.first)) diagnostics::out() << "INSERTED " << entry.first << " ";
    }
    diagnostics::out() << "\n";
}

}  // namespace

variant get_constant(const std::string& id) {
    const formula_hooks& hooks = get_formula_hooks();
    if (id == "DOUBLE_SCALE") return variant(preferences::double_scale() ? 1 : 0);
    if (id == "SCREEN_WIDTH") {
        return variant(hooks.screen_width ? hooks.screen_width()
                                          : preferences::virtual_screen_width());
    }
    if (id == "SCREEN_HEIGHT") {
        return variant(hooks.screen_height ? hooks.screen_height()
                                           : preferences::virtual_screen_height());
    }
    if (id == "LOW_END_SYSTEM") return variant(0);
    if (id == "IPHONE_SYSTEM") return variant(preferences::sim_iphone() ? 1 : 0);
    if (id == "HIGH_END_SYSTEM") return variant(1);
    // The position is the control number given to the hook, so LEFT_KEY asks for 2. The order must
    // follow the hook's numbering, and the loop bound must match the length.
    static const char* const control_names[] = {"UP_KEY",     "DOWN_KEY", "LEFT_KEY",  "RIGHT_KEY",
                                                "ATTACK_KEY", "JUMP_KEY", "TONGUE_KEY"};
    for (int control = 0; control != 7; ++control) {
        if (id == control_names[control]) return control_key(control);
    }
    if (id == "LOCALE") return variant(i18n::get_locale());
    return user_constant(id);
}

// A set is pushed even when it is empty: it hides the constants of the loader around it and gives
// the destructor something to pop.
constants_loader::constants_loader(ksn::const_node_ptr node) : same_as_top(false) {
    constants_map m;
    if (node) {
        for (ksn::node::const_attr_iterator i = node->begin_attr(); i != node->end_attr(); ++i) {
            if (has_lower_case(i->first)) continue;
            variant value;
            value.serialize_from_string(i->second.str());
            m[i->first] = value;
        }
    }

    // The comparison has to come before the push, while the top is still the previous set. For the
    // first loader on a thread there is none, and same_as_top stays false.
    if (!constants_stack.empty()) {
        const constants_map& top = constants_stack.back();
        if (same_set(m, top)) {
            same_as_top = true;
        } else {
            report_differences(m, top);
        }
    }

    for (const auto& entry : m)
        diagnostics::out() << entry.first << " ";
    diagnostics::out() << "\n";

    // Pushing comes last: should parsing a value throw, the stack is unchanged, as it must be,
    // since no destructor runs for a half-built loader.
    constants_stack.push_back(m);
}

constants_loader::~constants_loader() {
    if (constants_stack.empty()) {
        fatal::report_compare("src/formula_constants", 121,
                              " ASSERT EQ FAILED: ", "constants_stack.empty()", "==", "false", true,
                              false);
    }
    constants_stack.pop_back();
}

}  // namespace game_logic
