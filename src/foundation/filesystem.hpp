// Whole-file reading and writing, and the folder helpers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sys {

enum class read_status { ok, unreadable, not_regular, too_large };

// The whole of a regular file of at most max_size bytes. Anything else (a folder, a FIFO, a
// device) is refused without waiting on it, so that no file name can hang or flood a reader.
read_status read_regular_file(const std::string& name, std::string* data,
                              size_t max_size = static_cast<size_t>(-1));
// The words for a status other than ok, after the file's name: "is not a regular file".
std::string read_failure(read_status status, size_t max_size);
// The whole regular file; empty when it cannot be read.
std::string read_file(const std::string& name);
// Replaces the file with the data. The data goes to a temporary file in the same folder first,
// so an interrupted write never leaves a half-written file; the folder is synced after the
// rename. Temporary files that an earlier, interrupted write of the same file left behind are
// removed. False when it could not be written.
bool write_file(const std::string& path, const std::string& data);
bool file_readable(const std::string& path);
std::string find_file(const std::string& name);
bool file_exists(const std::string& name);
// The folder, created (mode 0770, not recursively) when missing; empty on failure.
std::string get_dir(const std::string& path);
void get_files_in_dir(const std::string& dir, std::vector<std::string>* files,
                      std::vector<std::string>* dirs = nullptr, bool names_only = true);
void get_unique_filenames_under_dir(const std::string& dir,
                                    std::map<std::string, std::string>* out);

// The path with symbolic links, "." and ".." resolved; empty when nothing exists there.
std::string resolved_path(const std::string& name);
// One name per file whatever way the path to it is written (the path itself when nothing exists
// there), so that a file that reads itself through another path is recognised.
std::string file_identity(const std::string& name);
// A relative path none of whose parts is "..": it names something below the folder it is taken
// from, unless a symbolic link leads out.
bool stays_below(const std::string& path);
// True when path, with its symbolic links followed, names something inside folder (or nothing at
// all, which reads as missing).
bool inside_folder(const std::string& path, const std::string& folder);

}  // namespace sys
