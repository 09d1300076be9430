#include "foundation/filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>

namespace sys {

std::string find_file(const std::string& name) { return name; }

std::string read_file(const std::string& name) {
    std::ifstream in(find_file(name), std::ios::in | std::ios::binary);
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

bool write_all(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool write_file(const std::string& path, const std::string& data) {
    // The temporary name lives in the target's folder so that the rename stays on one file system.
    std::string temp = path + ".tmp.XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return false;

    // Keep the permissions a newly created file would have had.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat existing;
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~mask);
    ::fchmod(fd, mode);

    const bool ok = write_all(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool file_readable(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    return static_cast<bool>(in);
}

bool file_exists(const std::string& name) { return file_readable(find_file(name)); }

namespace {

bool opens_as_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

}  // namespace

std::string get_dir(const std::string& path) {
    if (opens_as_dir(path)) return path;
    if (::mkdir(path.c_str(), 0770) != 0) {
        std::cerr << "could not open or create directory: " << path << "\n";
        return std::string();
    }
    return opens_as_dir(path) ? path : std::string();
}

void get_files_in_dir(const std::string& dir, std::vector<std::string>* files,
                      std::vector<std::string>* dirs, bool names_only) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;

    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;

        std::string full = dir;
        if (!full.empty() && full.back() != '/') full += '/';
        full += name;

        struct stat st;
        if (::stat(full.c_str(), &st) != 0) continue;

        std::vector<std::string>* list = nullptr;
        if (S_ISREG(st.st_mode)) {
            list = files;
        } else if (S_ISDIR(st.st_mode)) {
            list = dirs;
        }
        if (list) list->push_back(names_only ? name : full);
    }
    ::closedir(d);

    if (files) std::sort(files->begin(), files->end());
    if (dirs) std::sort(dirs->begin(), dirs->end());
}

void get_unique_filenames_under_dir(const std::string& dir, std::map<std::string, std::string>* out) {
    if (dir.size() > 1024) return;

    std::vector<std::string> files, dirs;
    get_files_in_dir(dir, &files, &dirs, true);
    for (const std::string& name : files) (*out)[name] = dir + "/" + name;
    for (const std::string& sub : dirs) get_unique_filenames_under_dir(dir + "/" + sub, out);
}

}  // namespace sys
