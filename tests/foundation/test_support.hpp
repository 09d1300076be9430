// Helpers shared by every test program: private temporary folders, literal death-test texts, the
// message an exception carries, and a case run again in a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// A fresh folder under the test run's temporary folder, removed with all it holds at the end, so
// that tests running in parallel never share files.
class test_folder {
public:
    test_folder() {
        std::string name = testing::TempDir() + "velmorin-test-XXXXXX";
        if (!::mkdtemp(&name[0])) ADD_FAILURE() << "cannot create a folder from " << name;
        path_ = name;
    }
    ~test_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    test_folder(const test_folder&) = delete;
    test_folder& operator=(const test_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file below the folder, making the folders on its way.
    std::string put(const std::string& name, const std::string& contents) const {
        const std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

private:
    std::string path_;
};

// Runs each case inside a fresh folder of its own, for code that names files relative to the
// working folder; the previous working folder is restored afterwards.
class in_test_folder : public testing::Test {
protected:
    void SetUp() override {
        char buf[PATH_MAX];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        previous_ = buf;
        ASSERT_EQ(::chdir(folder_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

    test_folder folder_;

private:
    std::string previous_;
};

// A regular expression matching exactly the given text, for death tests.
inline std::string regex_literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The what() of the E that f throws; "(nothing thrown)" when f returns.
template <typename E, typename F>
std::string thrown_message(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

namespace own_process {

// The folder the test program started in, which the new process starts in too.
inline const std::string start_folder = std::filesystem::current_path().string();
inline const char variable[] = "VELMORIN_TEST_OWN_PROCESS";

inline std::string current_case() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Whether the current case has this process to itself: it runs alone (as CTest runs it, or
// under a filter), or in the process made for it.
inline bool runs_here() {
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1) {
        return true;
    }
    const char* own = ::getenv(variable);
    return own && current_case() == own;
}

// Unless it runs here, runs the current case once more, alone, in a new process of this test
// program, and fails it when it fails there (its report is printed with the rest). True in the
// calling process, which leaves the body to the new one.
inline bool run_elsewhere() {
    if (runs_here()) return false;
    const std::string name = current_case();

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + name;
    std::vector<std::string> env_text = {std::string(variable) + "=" + name};
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind(std::string(variable) + "=", 0) != 0) env_text.push_back(*e);
    }
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(&e[0]);
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};

    char here[PATH_MAX];
    EXPECT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(::chdir(start_folder.c_str()), 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data());
    EXPECT_EQ(::chdir(here), 0);
    EXPECT_EQ(spawned, 0) << "cannot start " << exe;
    if (spawned != 0) return true;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << " failed in a process of its own (status " << status << ")";
    return true;
}

}  // namespace own_process

// For a case that needs what a process sets once and never resets (the power-of-two decision,
// the first batch of GL names, palette ids, the level folder, the compile tables): the body runs
// in a new process of its own, also when the whole program runs.
#define RUN_IN_OWN_PROCESS()                      \
    do {                                          \
        if (own_process::run_elsewhere()) return; \
    } while (0)
