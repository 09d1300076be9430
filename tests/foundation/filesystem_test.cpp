/*
 * Checks the file functions against a real temporary folder: reading, replacing files, comparing
 * paths and listing folders. The tests prepare entries with the standard library or system calls,
 * run one function and then look at the disk again, including for leftovers. Failures are expected
 * as return values such as false, an empty string or a status, not as exceptions. Permission
 * checks take the umask of the process into account, so they hold under any setting.
 */
#include "foundation/filesystem.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"

namespace {

typedef std::vector<std::string> names;

// Follows links and gives the permission bits, or 0 if the path cannot be examined.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

mode_t current_umask() {
    // The mask can only be read by setting another one, so it is 0 for the whole process until the
    // next line restores it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

names entries_of(const std::string& dir) {
    names all;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        all.push_back(e.path().filename());
    }
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(all.begin(), all.end());
    return all;
}

TEST(Files, ReadGivesTheBytesOrEmpty) {
    test_folder dir;
    // The length is given explicitly because the text contains a zero byte, at which a plain
    // literal would end.
    const std::string bytes("a\0b\r\n\xff", 6);
    dir.put("bin", bytes);
    dir.put("zero", "");
    EXPECT_EQ(sys::read_file(dir / "bin"), bytes);
    EXPECT_EQ(sys::read_file(dir / "zero"), "");
    EXPECT_EQ(sys::read_file(dir / "missing"), "");
    EXPECT_EQ(sys::read_file(dir.path()), "");

    EXPECT_TRUE(sys::file_readable(dir / "zero"));
    EXPECT_TRUE(sys::file_exists(dir / "bin"));
    EXPECT_FALSE(sys::file_exists(dir / "missing"));
    EXPECT_EQ(sys::find_file("data/x.cfg"), "data/x.cfg");
}

TEST(Files, WriteReplacesWholeAndLeavesNoTemporaryFile) {
    test_folder dir;
    // Longer than the new content, so a write that did not replace the whole file would leave a
    // tail of x.
    const std::string file = dir.put("prefs.cfg", std::string(1000, 'x'));
    ::chmod(file.c_str(), 0640);

    EXPECT_TRUE(sys::write_file(file, std::string("short\0!", 7)));
    EXPECT_EQ(sys::read_file(file), std::string("short\0!", 7));
    EXPECT_EQ(mode_of(file), 0640u);  // an existing file keeps its permissions

    EXPECT_TRUE(sys::write_file(dir / "new.cfg", ""));
    EXPECT_EQ(sys::read_file(dir / "new.cfg"), "");
    // A new file gets 0666 without the umask bits, for example 0644 under a umask of 022.
    EXPECT_EQ(mode_of(dir / "new.cfg"), 0666u & ~current_umask());

    EXPECT_EQ(entries_of(dir.path()), (names{"new.cfg", "prefs.cfg"}));
}

// Left by a save that was killed between creating its temporary file and the rename.
TEST(Files, WriteRemovesStaleTemporaryFilesOfTheSameFile) {
    test_folder dir;
    // A child that has ended and been waited for supplies the number of a process that is no
    // longer running.
    const pid_t ended = ::fork();
    // Leaves at once, without running the exit handlers copied from the test program.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string own = std::to_string(::getpid());
    // Only names made of the file, ".tmp.", a dead process and a number are stale. The one with
    // this process's own number may belong to a save in progress, and the others do not fit the
    // pattern or belong to another file.
    for (const std::string& name :
         {"prefs.cfg.tmp." + dead + ".0", "prefs.cfg.tmp." + dead + ".17",
          "prefs.cfg.tmp." + own + ".3", "prefs.cfg.tmp." + dead + ".x",
          std::string("prefs.cfg.tmp.1."), "other.cfg.tmp." + dead + ".0"}) {
        dir.put(name, "left");
    }
    EXPECT_TRUE(sys::write_file(dir / "prefs.cfg", "new"));
    names kept{"other.cfg.tmp." + dead + ".0", "prefs.cfg", "prefs.cfg.tmp.1.",
               "prefs.cfg.tmp." + dead + ".x", "prefs.cfg.tmp." + own + ".3"};
    // The process numbers vary, so the order of the names is not known beforehand.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entries_of(dir.path()), kept);
}

// Neither waits on a FIFO nor reads a device without end.
TEST(Files, OnlyRegularFilesAreRead) {
    test_folder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    const std::string big = dir.put("big", std::string(100, 'x'));
    // Old content shows that a failed read empties the string instead of leaving it as it was.
    std::string data = "old";
    EXPECT_EQ(sys::read_regular_file(dir / "fifo", &data), sys::read_status::not_regular);
    EXPECT_EQ(data, "");
    EXPECT_EQ(sys::read_regular_file(dir / "zero", &data), sys::read_status::not_regular);
    EXPECT_EQ(sys::read_regular_file(dir.path(), &data), sys::read_status::not_regular);
    EXPECT_EQ(sys::read_regular_file(dir / "missing", &data), sys::read_status::unreadable);
    // The limit is inclusive: 100 bytes are refused with a limit of 99 and accepted with 100.
    EXPECT_EQ(sys::read_regular_file(big, &data, 99), sys::read_status::too_large);
    EXPECT_EQ(sys::read_regular_file(big, &data, 100), sys::read_status::ok);
    EXPECT_EQ(data, std::string(100, 'x'));
    EXPECT_EQ(sys::read_file(dir / "fifo"), "");
    EXPECT_TRUE(sys::file_exists(dir / "fifo"));
}

TEST(Files, FailedWriteKeepsTheOldFileAndReportsFalse) {
    test_folder dir;
    // The parent folders are missing and are not created.
    EXPECT_FALSE(sys::write_file(dir / "no/such/folder.cfg", "x"));

    // A folder in the way: the rename fails and the temporary file is removed again.
    std::filesystem::create_directory(dir / "taken");
    dir.put("taken/inside", "kept");
    EXPECT_FALSE(sys::write_file(dir / "taken", "x"));
    EXPECT_EQ(sys::read_file(dir / "taken/inside"), "kept");
    EXPECT_EQ(entries_of(dir.path()), (names{"taken"}));
}

TEST(Files, WriteThroughASymbolicLinkKeepsTheLink) {
    test_folder dir;
    dir.put("real.cfg", "old");
    std::filesystem::create_symlink("real.cfg", dir / "link.cfg");
    // A rename onto the link itself would replace it with a plain file and leave real.cfg old.
    EXPECT_TRUE(sys::write_file(dir / "link.cfg", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cfg"));
    EXPECT_EQ(sys::read_file(dir / "real.cfg"), "new");
}

TEST(Paths, StayBelowAndOneIdentityPerFile) {
    // The check looks at the path text alone. A ".." that leads back to or above the start is
    // refused, so "a/.." fails, while dots inside a name such as "a..b" are fine.
    const std::pair<const char*, bool> below[] = {
        {"a/b.cfg", true}, {"", true},           {"./x", true}, {"a..b/c", true},
        {"/etc/x", false}, {"a/../../x", false}, {"..", false}, {"a/..", false},
    };
    for (const auto& c : below)
        EXPECT_EQ(sys::stays_below(c.first), c.second) << c.first;

    test_folder dir;
    const std::string file = dir.put("sub/f.cfg", "");
    std::filesystem::create_symlink("sub", dir / "link");
    // Different spellings, also through a link, give one identity. A path that does not exist
    // keeps its own text as identity, whereas resolved_path gives an empty string.
    EXPECT_EQ(sys::file_identity(dir / "link/../sub/./f.cfg"), sys::file_identity(file));
    EXPECT_EQ(sys::file_identity(dir / "link/f.cfg"), sys::resolved_path(file));
    EXPECT_EQ(sys::file_identity("no/such/file"), "no/such/file");
    EXPECT_EQ(sys::resolved_path("no/such/file"), "");
}

TEST(Folders, GetDirOpensOrCreatesOneLevel) {
    test_folder dir;
    EXPECT_EQ(sys::get_dir(dir.path()), dir.path());

    EXPECT_EQ(sys::get_dir(dir / "prefs"), dir / "prefs");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "prefs"));
    // The mode asked for is 0770, reduced by the umask: 0750 under 022.
    EXPECT_EQ(mode_of(dir / "prefs"), 0770u & ~current_umask());

    diagnostics::capture printed;
    // Folder a does not exist, and only the last level would be created.
    EXPECT_EQ(sys::get_dir(dir / "a/b"), "");
    EXPECT_EQ(printed.take(), "could not open or create directory: " + (dir / "a/b") + "\n");
}

// A link to a file is listed as a file, while a link to nothing and a FIFO appear in neither list.
TEST(Folders, ListingSkipsHiddenAndDanglingEntriesAndSorts) {
    test_folder dir;
    dir.put("b.cfg", "");
    dir.put("a.cfg", "");
    dir.put(".hidden", "");
    dir.put("x/inner", "");
    std::filesystem::create_symlink("nowhere", dir / "dangling");
    std::filesystem::create_symlink("a.cfg", dir / "c.cfg");
    ::mkfifo((dir / "fifo").c_str(), 0600);

    // Names already in the vector stay and are sorted together with the new ones.
    names files = {"zz", "0"}, dirs;
    sys::get_files_in_dir(dir.path(), &files, &dirs);
    EXPECT_EQ(files, (names{"0", "a.cfg", "b.cfg", "c.cfg", "zz"}));
    EXPECT_EQ(dirs, (names{"x"}));

    names full;
    // With false the full paths are given, and the trailing slash is not doubled. The folder list
    // may be null.
    sys::get_files_in_dir(dir.path() + "/", &full, nullptr, false);
    EXPECT_EQ(full, (names{dir / "a.cfg", dir / "b.cfg", dir / "c.cfg"}));

    // Deliberately unsorted, to show that an empty or missing folder leaves the vectors entirely
    // alone.
    names untouched = {"b", "a"};
    sys::get_files_in_dir("", &untouched, &untouched);
    sys::get_files_in_dir(dir / "missing", &untouched, nullptr);
    EXPECT_EQ(untouched, (names{"b", "a"}));
}

// For a.cfg the deeper file wins over the one above it; for b.cfg, at equal depth, the one in y
// replaces the one in w. Unrelated entries of the map stay.
TEST(Folders, UniqueNamesPreferTheDeepestLastVisitedPath) {
    test_folder dir;
    dir.put("objects/a.cfg", "");
    dir.put("objects/x/a.cfg", "");
    dir.put("objects/w/b.cfg", "");
    dir.put("objects/y/b.cfg", "");

    std::map<std::string, std::string> found = {{"other", "kept"}};
    sys::get_unique_filenames_under_dir(dir / "objects", &found);
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"a.cfg", dir / "objects/x/a.cfg"},
                                                         {"b.cfg", dir / "objects/y/b.cfg"},
                                                         {"other", "kept"}}));

    found.clear();
    sys::get_unique_filenames_under_dir(dir / "objects/", &found);
    // Here the trailing slash is kept, so the path has two slashes.
    EXPECT_EQ(found["a.cfg"], dir / "objects//x/a.cfg");
}

TEST(Folders, UniqueNamesStopBelowFolderPathsLongerThan1024) {
    test_folder dir;
    std::string folder = dir.path();
    std::map<std::string, std::string> expected;
    // Each level adds 201 characters, 1206 in total, so the deepest folder exceeds the limit
    // however short the temporary path is.
    for (int level = 1; level <= 6; ++level) {
        folder += "/" + std::string(200, 'n');
        const std::string name = "f" + std::to_string(level);
        dir.put(folder.substr(dir.path().size() + 1) + "/" + name, "");
        // The limit applies to the path of the folder, not to that of the file in it.
        if (folder.size() <= 1024) expected[name] = folder + "/" + name;
    }
    ASSERT_GT(folder.size(), 1024u);

    std::map<std::string, std::string> found;
    sys::get_unique_filenames_under_dir(dir.path(), &found);
    EXPECT_EQ(found, expected);
}

}  // namespace
