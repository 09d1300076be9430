// The shipped content is written by scripts under scripts/; a test runs them into an empty
// folder and finds every file they write committed with the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/test_support.hpp"

inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs each script (relative to the repository, where tests start) with Debian's python3 into
// one fresh folder and compares what it wrote with the committed files; returns how many files
// were written.
inline int expect_scripts_rewrite_committed_files(const std::vector<std::string>& scripts) {
    test_folder out;
    for (const std::string& script : scripts) {
        const std::string command = "/usr/bin/python3 " + script + " '" + out.path() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    int files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(out.path())) {
        if (!f.is_regular_file()) continue;
        const std::filesystem::path relative = std::filesystem::relative(f.path(), out.path());
        ++files;
        EXPECT_TRUE(std::filesystem::exists(relative)) << relative << " is not committed";
        EXPECT_TRUE(file_bytes(f.path()) == file_bytes(relative))
            << relative << " differs from what its script writes";
    }
    return files;
}
