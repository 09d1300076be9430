/*
 * Maps level ids to files and lists or creates the package folders under the per-user folder,
 * checking names before they become part of a path.
 */
#include "level/package.hpp"

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "level/load_level.hpp"

namespace package {

std::string get_package_dir() {
    return std::string(preferences::user_data_path()) + "/packages";
}

std::vector<std::string> get_packages() {
    std::vector<std::string> dirs;
    sys::get_files_in_dir(get_package_dir(), nullptr, &dirs, true);
    diagnostics::out() << "PACKAGES: " << dirs.size() << "\n";
    return dirs;
}

std::vector<std::string> load_package(const std::string& pkg) {
    std::vector<std::string> files;
    // Comes before the name joins a path, so a name such as "../x" throws and no folder outside
    // the packages is listed.
    check_package_name(pkg);
    sys::get_files_in_dir(get_package_dir() + "/" + pkg + "/level", &files, nullptr, true);
    diagnostics::out() << "LOAD PACKAGE: " << pkg << "\n";
    for (std::string& f : files) {
        // The prefix turns a bare file name into the two-part id that get_level_filename takes.
        f = pkg + "/" + f;
        diagnostics::out() << "PACKAGE: " << pkg << " -> " << f << "\n";
    }
    return files;
}

std::string get_level_filename(const std::string& id) {
    check_level_name(id);
    const std::vector<std::string> parts = util::split(id, '/');
    // "a.cfg" goes to the compiled or plain level folder, "p/a.cfg" to packages/p/level/a.cfg.
    if (parts.size() == 1) {
        const std::string base =
            preferences::load_compiled() ? "data/compiled/level/" : preferences::level_path();
        return base + "/" + id;
    }
    FATAL_CHECK(parts.size() == 2, "Illegal level ID: " << id);
    return get_package_dir() + "/" + parts[0] + "/level/" + parts[1];
}

void create_package(const std::string& pkg) {
    check_package_name(pkg);
    const std::string dir = get_package_dir();
    // Parents come first, so each folder's parent has been seen to before it.
    sys::get_dir(dir);
    sys::get_dir(dir + "/" + pkg);
    sys::get_dir(dir + "/" + pkg + "/level");
    sys::get_dir(dir + "/" + pkg + "/objects");
}

}  // namespace package
