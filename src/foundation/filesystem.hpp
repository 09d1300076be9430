// Whole-file reading and writing, and the folder helpers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sys {

// The whole file; empty when it cannot be opened.
std::string read_file(const std::string& name);
// Replaces the file with the data. The data goes to a temporary file in the same folder first,
// so an interrupted write never leaves a half-written file. False when it could not be written.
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

}  // namespace sys
