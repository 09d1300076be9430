// KSN templates: elements with parameters, defined once and instantiated by calls that give the
// arguments. Used by the parser only.
#pragma once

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

// A call from its tag text (which holds a "(").
node_ptr call_template(const std::string& text);

// Unchanged parts of the element are shared, not copied.
node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values);
// Throws template_error when text inserted for a parameter would match that parameter's pattern
// again.
bool substitute_attr(const std::string& text, const std::vector<std::string>& arg_names,
                     const std::vector<std::string>& arg_values, std::string& result);

}  // namespace ksn
