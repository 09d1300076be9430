// The textual include step: every @include "file" in raw text is replaced by that file's contents,
// themselves processed the same way. File names are relative to the working folder.
#pragma once

#include <string>

// file names the text's own source, if any, so that a file including itself is caught at once.
// Never fails: complaints go to standard error, and a directive naming a file outside the working
// folder tree, or one already being included, is refused and contributes nothing.
std::string preprocess(const std::string& text, const std::string& file = std::string());
