#include "foundation/preprocessor.hpp"

#include <iostream>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/string_utils.hpp"

namespace {

const std::string directive = "@include";

// Directives come from level and save files, which may come from anyone: an included file must
// lie inside the working folder tree, also after following symbolic links.
bool inside_working_tree(const std::string& name) {
    if (name.find('\0') != std::string::npos || !sys::stays_below(name)) return false;
    const std::string file = sys::resolved_path(name);
    if (file.empty()) return true;  // reads as missing
    const std::string root = sys::resolved_path(".");
    return root == "/" || file.compare(0, root.size() + 1, root + "/") == 0;
}

std::string preprocess_nested(const std::string& text, std::vector<std::string>& open_files);

std::string include_file(const std::string& name, std::vector<std::string>& open_files) {
    if (name.empty()) return std::string();
    if (!inside_working_tree(name)) {
        std::cerr << "ERROR: @include \"" << name
                  << "\" refused: included files must lie inside the working folder" << std::endl;
        return std::string();
    }
    const std::string id = sys::file_identity(name);
    for (const std::string& open : open_files) {
        if (open == id) {
            std::cerr << "ERROR: @include \"" << name << "\" refused: the file includes itself"
                      << std::endl;
            return std::string();
        }
    }
    open_files.push_back(id);
    std::string result = preprocess_nested(sys::read_file(name), open_files);
    open_files.pop_back();
    return result;
}

std::string preprocess_nested(const std::string& text, std::vector<std::string>& open_files) {
    std::string result;
    result.reserve(text.size());

    std::string::size_type i = 0;
    while (i < text.size()) {
        const std::string::size_type at = text.find('@', i);
        if (at == std::string::npos) {
            result.append(text, i, std::string::npos);
            break;
        }
        result.append(text, i, at - i);
        i = at;
        if (text.compare(i, directive.size(), directive) != 0 ||
            i + directive.size() >= text.size()) {
            result += text[i++];
            continue;
        }

        const std::string::size_type after = i + directive.size();
        const std::string::size_type open = text.find('"', after);
        if (open == std::string::npos) {
            // No file name can be formed: keep the rest as it is, for the parser to point at.
            std::cerr << "we didn't find a opening quote. Syntax error." << std::endl;
            result.append(text, i, std::string::npos);
            break;
        }
        for (std::string::size_type j = after; j < open; ++j) {
            if (!util::portable_isspace(text[j])) {
                std::cerr << "# of whitespaces != number of intervening chars." << std::endl;
                break;
            }
        }

        const std::string::size_type close = text.find('"', open + 1);
        if (close == std::string::npos) {
            std::cerr << "we didn't find a closing quote. Syntax error." << std::endl;
            result += include_file(text.substr(open + 1), open_files);
            break;
        }
        result += include_file(text.substr(open + 1, close - open - 1), open_files);
        // The character after the closing quote, normally the directive's line break, is dropped.
        i = close + 2;
    }
    return result;
}

}  // namespace

std::string preprocess(const std::string& text, const std::string& file) {
    std::vector<std::string> open_files;
    if (!file.empty()) open_files.push_back(sys::file_identity(file));
    return preprocess_nested(text, open_files);
}
