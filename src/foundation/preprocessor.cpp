/*
 * Expands @include directives by recursion: preprocess_nested copies plain text and hands each
 * file name to include_file, which checks it, reads the file and passes the contents back to
 * preprocess_nested. One include_state travels through the whole recursion, so the limits hold for
 * the call as a whole and not for each file. A refused directive yields an empty string and the
 * surrounding text is still processed.
 */
#include "foundation/preprocessor.hpp"

#include <iostream>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/string_utils.hpp"

namespace {

const std::string directive = "@include";

// Directives come from level and save files, which may come from anyone: an included file must
// lie inside the working folder tree, also after following symbolic links.
bool inside_working_tree(const std::string& name) {
    return sys::stays_below(name) && sys::inside_folder(name, ".");
}

// What one preprocess call has read so far, for its limits.
struct include_state {
    // The identities of the files now being expanded, outermost first. It is a stack and not a
    // history, so a file may be included twice in a row but not from within itself.
    std::vector<std::string> open_files;
    size_t files = 0;
    size_t text = 0;
};

std::string preprocess_nested(const std::string& text, include_state& state);

void refuse(const std::string& name, const std::string& reason) {
    diagnostics::out() << "ERROR: @include \"" << name << "\" refused: " << reason << std::endl;
}

std::string include_file(const std::string& name, include_state& state) {
    // An empty name, as in @include "", ends here without a message.
    if (name.empty()) return std::string();
    if (!inside_working_tree(name)) {
        refuse(name, "included files must lie inside the working folder");
        return std::string();
    }
    const std::string id = sys::file_identity(name);
    for (const std::string& open : state.open_files) {
        if (open == id) {
            refuse(name, "the file includes itself");
            return std::string();
        }
    }
    // Files that could not be read count as well, since the counter below also goes up for them.
    // The text's own source file does not count.
    if (state.files == max_included_files) {
        refuse(name, "the text already includes " + std::to_string(max_included_files) + " files");
        return std::string();
    }
    // Cannot wrap below zero as long as each read stays within the room it was given, because text
    // then never exceeds the maximum.
    const size_t room = max_included_text - state.text;
    std::string contents;
    const sys::read_status status = sys::read_regular_file(name, &contents, room);
    // A missing file includes nothing, without complaint.
    if (status != sys::read_status::ok && status != sys::read_status::unreadable) {
        refuse(name, status == sys::read_status::too_large
                         ? "the included files together may hold at most " +
                               std::to_string(max_included_text) + " bytes"
                         : "the file " + sys::read_failure(status, room));
        return std::string();
    }
    ++state.files;
    state.text += contents.size();
    // Must be pushed before the recursion and popped after it: if a.cfg includes b.cfg, an
    // @include of a.cfg inside b.cfg is found here and refused.
    state.open_files.push_back(id);
    std::string result = preprocess_nested(contents, state);
    state.open_files.pop_back();
    return result;
}

std::string preprocess_nested(const std::string& text, include_state& state) {
    std::string result;
    result.reserve(text.size());

    std::string::size_type i = 0;
    // A directive that ends the text moves i one past the end, so the condition has to be "less
    // than" and not "not equal".
    while (i < text.size()) {
        const std::string::size_type at = text.find('@', i);
        if (at == std::string::npos) {
            result.append(text, i, std::string::npos);
            break;
        }
        result.append(text, i, at - i);
        i = at;
        // Another "@", or a directive with nothing after it, is ordinary text. One character is
        // copied so that the search moves on.
        if (text.compare(i, directive.size(), directive) != 0 ||
            i + directive.size() >= text.size()) {
            result += text[i++];
            continue;
        }

        const std::string::size_type after = i + directive.size();
        const std::string::size_type open = text.find('"', after);
        if (open == std::string::npos) {
            // No file name can be formed: keep the rest as it is, for the parser to point at.
            diagnostics::out() << "we didn't find a opening quote. Syntax error." << std::endl;
            result.append(text, i, std::string::npos);
            break;
        }
        // Only reports the stray characters; the file is still included, and the text between
        // directive and quote is dropped.
        for (std::string::size_type j = after; j < open; ++j) {
            if (!util::portable_isspace(text[j])) {
                diagnostics::out()
                    << "# of whitespaces != number of intervening chars." << std::endl;
                break;
            }
        }

        const std::string::size_type close = text.find('"', open + 1);
        if (close == std::string::npos) {
            diagnostics::out() << "we didn't find a closing quote. Syntax error." << std::endl;
            // Without a closing quote all the remaining text is taken as the file name, so nothing
            // is left to scan.
            result += include_file(text.substr(open + 1), state);
            break;
        }
        // For a @include "b.cfg" followed by a line break and c, the quotes are at 11 and 17, the
        // name is the 5 characters between them, and scanning goes on at 19, the c.
        result += include_file(text.substr(open + 1, close - open - 1), state);
        // The character after the closing quote, normally the directive's line break, is dropped.
        i = close + 2;
    }
    return result;
}

}  // namespace

std::string preprocess(const std::string& text, const std::string& file) {
    include_state state;
    // Without a source name the stack starts empty, and a file that includes itself is noticed one
    // level deeper.
    if (!file.empty()) state.open_files.push_back(sys::file_identity(file));
    return preprocess_nested(text, state);
}
