/*
 * Reads, writes and lists files through POSIX calls, turning a failed call into a status, false or
 * an empty result. A write fills a temporary file beside its target, flushes it and renames it
 * over the target, so that a reader opening the target finds the old content or the new, not a
 * part. Reading checks kind and size on the opened descriptor before it takes content. The path
 * functions at the end compare names either after resolving links or purely as text.
 */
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
#include <csignal>
#include <cstdlib>

#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"

namespace sys {

std::string find_file(const std::string& name) {
    return name;
}

// Plain reads: no exception for a folder or a read error.
read_status read_regular_file(const std::string& name, std::string* data, size_t max_size) {
    data->clear();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(find_file(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return read_status::unreadable;
    struct stat st;
    // Asked of the descriptor, not the name, so the file checked is the one read even if the name
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return read_status::not_regular;
    }
    if (static_cast<unsigned long long>(st.st_size) > max_size) {
        ::close(fd);
        return read_status::too_large;
    }
    // Only a hint: files such as those under /proc report size 0 yet have content, so the loop
    // reads until read returns 0.
    data->reserve(st.st_size);
    read_status status = read_status::ok;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // The file may grow while it is read.
            if (data->size() + n > max_size) {
                status = read_status::too_large;
                break;
            }
            data->append(buf, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // EINTR matches no branch, so an interrupted read is simply tried again.
            status = read_status::unreadable;
            break;
        }
    }
    ::close(fd);
    // A partial text is dropped, so read_file, which ignores the status, returns an empty string
    // on failure.
    if (status != read_status::ok) data->clear();
    return status;
}

// Words to put after a file's name in a message, empty for ok. Pass the limit the read was given:
// 1024 yields "is larger than 1024 bytes".
std::string read_failure(read_status status, size_t max_size) {
    switch (status) {
        case read_status::ok:
            break;
        case read_status::unreadable:
            return "cannot be read";
        case read_status::not_regular:
            return "is not a regular file";
        case read_status::too_large:
            return "is larger than " + std::to_string(max_size) + " bytes";
    }
    return std::string();
}

std::string read_file(const std::string& name) {
    std::string data;
    read_regular_file(name, &data);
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
        // write may take less than asked: if 4 of 10 bytes go out, the next round starts at the
        // fifth with 6 left.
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
    // Atomic, so threads writing the same target at once get different names.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // O_EXCL fails on a name that exists instead of opening it, so another writer's temporary
        // is not overwritten. Only that failure is worth a new number.
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A name "target.tmp.PID.N" whose process has ended is left from a write that was interrupted
// between creating it and the rename. Those of this process belong to writes still running.
bool stale_temporary(const std::string& name, const std::string& prefix) {
    // With prefix "a.cfg.tmp.", the name "a.cfg.tmp.123.4" passes the parsing with process 123 and
    // count 4, while "a.cfg.tmp.123.x" is left alone.
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const char* p = name.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(p, &end, 10);
    // Zero and negative numbers must not reach kill, where they mean process groups.
    if (end == p || *end != '.' || errno != 0 || pid <= 0 || pid > INT_MAX) return false;
    const char* count = end + 1;
    if (*count == '\0') return false;
    for (const char* c = count; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    if (pid == ::getpid()) return false;
    // Signal 0 delivers nothing and only tests for the process. EPERM means it lives under another
    // user, so ESRCH alone counts as ended.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string folder_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void remove_stale_temporaries(const std::string& target) {
    const std::string folder = folder_of(target);
    const std::string::size_type slash = target.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* entry = ::readdir(d)) {
        if (stale_temporary(entry->d_name, prefix)) {
            ::unlink((folder + "/" + entry->d_name).c_str());
        }
    }
    ::closedir(d);
}

// The rename is durable only once the folder holding it is on disk.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// On false the target keeps its old content, since nothing before the rename touches it.
bool write_file(const std::string& path, const std::string& data) {
    const std::string target = write_target(path);
    remove_stale_temporaries(target);
    std::string temp;
    const int fd = create_temporary(target, &temp);
    if (fd < 0) return false;

    struct stat existing;
    // The rename would otherwise give an existing file the permissions of the temporary. The mask
    // drops the file type bits from st_mode.
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);

    // Flushed before the rename; otherwise a crash could leave the target's name on data that
    // never reached the disk.
    const bool written = write_all(fd, data) && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released even after a failed write, and the
    // rename runs only if all before it succeeded.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder(folder_of(target));
    return true;
}

// Opening without O_NONBLOCK would wait on a FIFO.
bool file_readable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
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

// Returns the path itself if the folder exists or could be made, else an empty string. Only the
// last component is created; its parent must exist.
std::string get_dir(const std::string& path) {
    if (opens_as_dir(path)) return path;
    if (::mkdir(path.c_str(), 0770) != 0) {
        diagnostics::out() << "could not open or create directory: " << path << "\n";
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
        // stat follows links: a link to a file is listed as a file, and a dangling one is skipped.
        if (::stat(full.c_str(), &st) != 0) continue;

        // Stays null for other kinds, such as a FIFO, and for a kind whose list the caller passed
        // as null.
        std::vector<std::string>* list = nullptr;
        if (S_ISREG(st.st_mode)) {
            list = files;
        } else if (S_ISDIR(st.st_mode)) {
            list = dirs;
        }
        if (list) list->push_back(names_only ? name : full);
    }
    ::closedir(d);

    // readdir promises no order. Entries the caller already had in the vectors are sorted in with
    // the new ones.
    if (files) std::sort(files->begin(), files->end());
    if (dirs) std::sort(dirs->begin(), dirs->end());
}

// Where a name occurs twice the later visit wins: files of a folder come before its subfolders, so
// "d/x/a" replaces "d/a" under the key "a".
void get_unique_filenames_under_dir(const std::string& dir,
                                    std::map<std::string, std::string>* out) {
    // Ends the recursion when a linked folder leads back to one of its parents, as the path grows
    // with every level.
    if (dir.size() > 1024) return;

    std::vector<std::string> files, dirs;
    get_files_in_dir(dir, &files, &dirs, true);
    for (const std::string& name : files)
        (*out)[name] = dir + "/" + name;
    for (const std::string& sub : dirs)
        get_unique_filenames_under_dir(dir + "/" + sub, out);
}

// realpath needs every component to exist; otherwise the result is empty.
std::string resolved_path(const std::string& name) {
    char buf[PATH_MAX];
    return ::realpath(name.c_str(), buf) ? std::string(buf) : std::string();
}

std::string file_identity(const std::string& name) {
    const std::string resolved = resolved_path(name);
    return resolved.empty() ? name : resolved;
}

bool inside_folder(const std::string& path, const std::string& folder) {
    // c_str() would end at the null byte, so a shorter path than the one given would be resolved.
    if (path.find('\0') != std::string::npos) return false;
    const std::string file = resolved_path(path);
    if (file.empty()) return true;
    const std::string root = resolved_path(folder);
    if (root.empty()) return false;
    // The added slash keeps "/data2/x" out of "/data". The root is treated apart because it would
    // become "//", which no resolved path starts with.
    return root == "/" || file.compare(0, root.size() + 1, root + "/") == 0;
}

// Judges the text alone, without looking at the disk or at links: "a/../b" is refused although it
// leads to "b".
bool stays_below(const std::string& path) {
    if (!path.empty() && path[0] == '/') return false;
    for (const std::string& part : util::split(path, '/', 0)) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace sys
