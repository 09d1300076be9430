// Helpers shared by the foundation tests: private temporary folders and literal death-test texts.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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
