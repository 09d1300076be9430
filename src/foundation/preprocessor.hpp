// The textual include step: every @include "file" in raw text is replaced by that file's contents.
#pragma once

#include <string>

// file names the text's own source, if any, so that a file including itself is caught at once.
// Never fails: complaints go to standard error and a refused directive contributes nothing.
std::string preprocess(const std::string& text, const std::string& file = std::string());
