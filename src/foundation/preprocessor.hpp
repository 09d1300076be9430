// The textual include step: every @include "file" in raw text is replaced by that file's contents,
// themselves processed the same way. File names are relative to the working folder.
#pragma once

#include <cstddef>
#include <string>

// Limits of one preprocess call, so that files including each other several times cannot take
// the time or memory of a load: at most this many files are included, all included files
// together hold at most this many bytes. Further directives are refused.
const size_t max_included_files = 1000;
const size_t max_included_text = 64u << 20;

// file names the text's own source, if any, so that a file including itself is caught at once.
// Never fails: complaints go to the diagnostics stream, and a directive naming a file outside the
// folder tree, one already being included, one that is no regular file or one beyond the limits
// is refused and contributes nothing.
std::string preprocess(const std::string& text, const std::string& file = std::string());
