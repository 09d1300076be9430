// The program entry's command line: the options the entry takes itself, the rest handed to the
// preferences, and the usage text of --help.
#pragma once

#include <string>
#include <vector>

#include "runtime/multiplayer.hpp"

struct entry_options {
    // Empty: the level the game starts with stays the title screen.
    std::string level_override;
    std::string server_host = multiplayer::default_server_host;
    bool profile = false;
    // Empty: the profiler's report goes to the diagnostics stream.
    std::string profile_file;
    // Empty: no utility runs.
    std::string utility;
    std::vector<std::string> utility_args;
    bool run_benchmarks = false;
    // Empty: every benchmark.
    std::vector<std::string> benchmark_names;
    bool tests_only = false;
    bool skip_tests = false;
};

enum class command_line_result { play, help, refused };

// Reads the arguments after the program path from first to last; each option the entry does not
// take goes whole to preferences::parse_arg. help: --help or -h came before any refused option.
// refused: "unrecognized arg: '...'" was printed for the first option nobody takes (a --width or
// --height whose value is no whole number from 1 to 32767 among them).
command_line_result parse_command_line(const std::vector<std::string>& args, entry_options* out);

// "preferences.cfg" is read from the folder it is written to, so a "--config-path=" among the
// arguments is taken before the file is loaded; the rest of the command line still overrides the
// file.
void apply_config_path(const std::vector<std::string>& args);

// What --help prints, naming the program as it was invoked.
std::string usage_text(const std::string& program);
