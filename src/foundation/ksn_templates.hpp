// KSN templates: elements with parameters, defined once and instantiated by calls that give the
// arguments. Used by the parser only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"

namespace ksn {

struct ksn_template {
    node_ptr node;
    // "{" + parameter name + "}", in declaration order.
    std::vector<std::string> params;
};

typedef std::shared_ptr<ksn_template> ksn_template_ptr;

// What template calls and base element copies may still add to one document. Both make elements
// the text does not spell out, and calls share unchanged bodies, so that a small text could
// stand for a tree too large for memory or for the time of a load. Elements count once for
// each place they appear in, attribute texts with their size. No shipped or reasonable content
// comes near these.
const size_t max_expanded_elements = 1u << 20;
const size_t max_expanded_text = 64u << 20;

struct expansion_budget {
    size_t elements = max_expanded_elements;
    size_t text = max_expanded_text;
    // Levels a substitution's result may have, itself included; set for each call by the parser
    // from the nesting limit.
    size_t levels = static_cast<size_t>(-1);
};

// A failed definition or call. with_position: the parser adds its file-and-line prefix and the
// position just after the tag's "]".
struct template_error {
    std::string message;
    bool with_position;
};

// A definition from the tag text after "template:". It is entered in the registry by
// register_template once its closing tag is read, so that a call inside its own body cannot
// make the template contain itself.
ksn_template_ptr define_template(const std::string& text, std::string* template_name);
void register_template(const std::string& name, const ksn_template_ptr& t);

// Forgets every template; for tests and fuzzers, so that each case starts alike.
void reset_templates_for_tests();

// A call from its tag text (which holds a "("), taking what it makes from the budget.
node_ptr call_template(const std::string& text, expansion_budget& budget);

// Unchanged parts of the element are shared, not copied. Throws template_error when the result
// would exceed the budget, which it takes from.
node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values, expansion_budget& budget);
node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values);
// Throws template_error when text inserted for a parameter would match that parameter's pattern
// again, or when the result would be longer than max_size.
bool substitute_attr(const std::string& text, const std::vector<std::string>& arg_names,
                     const std::vector<std::string>& arg_values, std::string& result,
                     size_t max_size = max_expanded_text);

// Takes the whole tree, with each element counted where it appears, from the budget: for a copy
// of it. Stops at the first element beyond the budget with template_error.
void charge_copy(const node& tree, expansion_budget& budget);

}  // namespace ksn
