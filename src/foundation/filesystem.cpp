#include "foundation/filesystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "foundation/string_utils.hpp"

namespace sys {

std::string find_file(const std::string& name) {
    return name;
}

// Plain reads: no exception for a folder or a read error, which give the empty text.
std::string read_file(const std::string& name) {
    const int fd = ::open(find_file(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string data;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.reserve(st.st_size);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            data.clear();
            break;
        }
    }
    ::close(fd);
    return data;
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

// A symbolic link is written through, so that the link itself survives the rename.
std::string write_target(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    return file_identity(path);
}

// Creates a new file beside target (the rename then stays on one file system). Mode 0666 lets the
// umask give it the permissions a newly created file would have had.
int create_temporary(const std::string& target, std::string* temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool write_file(const std::string& path, const std::string& data) {
    const std::string target = write_target(path);
    std::string temp;
    const int fd = create_temporary(target, &temp);
    if (fd < 0) return false;

    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool file_readable(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    return static_cast<bool>(in);
}

bool file_exists(const std::string& name) {
    return file_readable(find_file(name));
}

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

void get_unique_filenames_under_dir(const std::string& dir,
                                    std::map<std::string, std::string>* out) {
    if (dir.size() > 1024) return;

    std::vector<std::string> files, dirs;
    get_files_in_dir(dir, &files, &dirs, true);
    for (const std::string& name : files)
        (*out)[name] = dir + "/" + name;
    for (const std::string& sub : dirs)
        get_unique_filenames_under_dir(dir + "/" + sub, out);
}

std::string resolved_path(const std::string& name) {
    char buf[PATH_MAX];
    return ::realpath(name.c_str(), buf) ? std::string(buf) : std::string();
}

std::string file_identity(const std::string& name) {
    const std::string resolved = resolved_path(name);
    return resolved.empty() ? name : resolved;
}

bool stays_below(const std::string& path) {
    if (!path.empty() && path[0] == '/') return false;
    for (const std::string& part : util::split(path, '/', 0)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace sys
