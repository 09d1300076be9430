// Level packages: folders of levels in the per-user folder, named "package/file" by level id.
#pragma once

#include <string>
#include <vector>

namespace package {

// The per-user folder followed by "/packages".
std::string get_package_dir();
// The package names, sorted.
std::vector<std::string> get_packages();
// The level ids "pkg/file" of the package's "level" folder, sorted.
std::vector<std::string> load_package(const std::string& pkg);
// The file a level id is saved to. An id that could lead outside the level folders throws
// level_name_error (level/load_level.hpp); a count of parts other than one or two is fatal.
std::string get_level_filename(const std::string& id);
// Creates the package's folders when missing.
void create_package(const std::string& pkg);

}  // namespace package
