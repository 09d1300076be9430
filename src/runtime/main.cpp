// The program entry. Until the game itself is wired in, it runs the registries' programs:
// --tests, --benchmarks[=NAMES] and --utility=NAME [ARGS...].
#include <SDL.h>

#include <iostream>
#include <string>
#include <vector>

#include "foundation/i18n.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"

namespace {

enum class program { none, tests, benchmarks, utility };

struct command_line {
    program run = program::none;
    bool all_benchmarks = true;
    std::vector<std::string> benchmark_names;
    std::string utility;
    std::vector<std::string> utility_args;
};

// False after reporting the first option that is not understood.
bool parse_command_line(const std::vector<std::string>& args, command_line* cmd) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--tests") {
            cmd->run = program::tests;
        } else if (arg == "--benchmarks") {
            cmd->run = program::benchmarks;
            cmd->all_benchmarks = true;
        } else if (util::string_starts_with(arg, "--benchmarks=")) {
            cmd->run = program::benchmarks;
            cmd->all_benchmarks = false;
            cmd->benchmark_names = util::split(util::substring_after(arg, "--benchmarks="));
        } else if (util::string_starts_with(arg, "--utility=")) {
            // Everything after the utility's name belongs to the utility.
            cmd->run = program::utility;
            cmd->utility = util::substring_after(arg, "--utility=");
            cmd->utility_args.assign(args.begin() + i + 1, args.end());
            return true;
        } else {
            std::cerr << "unrecognized arg: '" << arg << "'\n";
            return false;
        }
    }
    return true;
}

int run(const command_line& cmd) {
    switch (cmd.run) {
        case program::tests:
            return test::run_tests() ? 0 : -1;
        case program::benchmarks:
            return test::run_benchmarks(cmd.all_benchmarks ? nullptr : &cmd.benchmark_names) ? 0
                                                                                             : -1;
        case program::utility:
            test::run_utility(cmd.utility, cmd.utility_args);
            return 0;
        case program::none:
            break;
    }
    std::cerr << "velmorin cannot play yet; it runs its registered programs:\n"
                 "  --tests                  every unit test\n"
                 "  --benchmarks[=NAME,...]  every benchmark, or the named ones (NAME:ARG for a\n"
                 "                           command-line benchmark)\n"
                 "  --utility=NAME [ARGS...] one utility\n";
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        std::cerr << "ERROR: could not initialise SDL: " << SDL_GetError() << "\n";
        return -1;
    }
    i18n::init();

    command_line cmd;
    const int status =
        parse_command_line(std::vector<std::string>(argv + 1, argv + argc), &cmd) ? run(cmd) : -1;
    SDL_Quit();
    return status;
}
