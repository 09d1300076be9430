// The program entry: every subsystem is wired to the ones above it, then the program runs.
#include <string>
#include <vector>

#include "runtime/program_entry.hpp"
#include "tools/tools_hooks.hpp"

int main(int argc, char** argv) {
    install_tools_hooks();
    return run_program(std::vector<std::string>(argv, argv + argc));
}
