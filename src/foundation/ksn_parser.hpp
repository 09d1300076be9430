// The KSN text parser: elements, attributes, comments, base elements, templates and imports.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/ksn_node.hpp"

namespace ksn {

class schema;

// Limits of one document, with all it imports, so that no text can exhaust the stack, the memory
// or the time of a load; template calls and base elements have theirs in ksn_templates.hpp. No
// shipped or reasonable content comes near them.
// Elements open at once, counted through imports.
const size_t max_nesting_depth = 1000;
// Files read by @import and @include.
const size_t max_imported_files = 1000;
// Bytes of text parsed from files, after the include step.
const size_t max_document_text = 64u << 20;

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
