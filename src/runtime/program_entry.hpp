// The program: brings the system up in a fixed order, loads the shared data behind the loading
// screen, then runs a developer mode (the unit tests, benchmarks or a utility) or the game's level
// loop, and shuts the services down in a fixed order. Main thread; the hooks are installed
// before.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The command-line words, the program path first. 0 for every orderly end, -1 for a failure of
// start-up, the tests, a benchmark or a utility (the process status is then 255).
int run_program(const std::vector<std::string>& argv);

// Runs the loading of the shared data: a broken file that the parser lets through as a
// ksn::parse_error, or a formula of "data/functions.cfg" that does not compile, is printed with
// its message and gives false.
bool load_reporting_errors(const std::function<void()>& load);
