// Runs the velmorin program itself from a test, in the test's working folder.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Runs the program in the working folder with its output in the file; its exit status (-1 when
// it did not end by itself).
inline int run_program(const std::vector<std::string>& args, const std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::fopen(output.c_str(), "w");
        if (out) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        // At exit the program unloads the GL library it opened, so that a leak checker of an
        // instrumented build meets the driver's own allocations without a library name to
        // suppress them by; only the program's exit status is asked for here.
        setenv(
            "LSAN_OPTIONS",
            (std::string(getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "") + ":detect_leaks=0")
                .c_str(),
            1);
        // A preferences folder made under the home folder shows up in the scratch folder.
        setenv("HOME", (std::filesystem::current_path() / "home").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
