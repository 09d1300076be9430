// The KSN text parser: elements, attributes, comments, base elements, templates and imports.
#pragma once

#include <string>

#include "foundation/ksn_node.hpp"

namespace ksn {

class schema;

struct parse_error {
    explicit parse_error(const std::string& m, const char* position = nullptr)
        : message(m), pos(position) {}
    std::string message;
    // The character of the parsed text at which the error was found; null when none.
    const char* pos;
};

// Throws parse_error. The document's file name is "".
node_ptr parse_ksn(const std::string& text, bool must_have_root = true,
                   const schema* root_schema = nullptr);

// Runs the include step first. Never returns after an error: it reports the error and stops
// the program.
node_ptr parse_ksn_from_file(const std::string& filename, const schema* root_schema = nullptr,
                             bool must_have_root = true);

}  // namespace ksn
