// The program entry. Until the game itself is wired in, it runs the registries' programs:
// --tests, --benchmarks[=NAMES] and --utility=NAME [ARGS...].
#include <SDL.h>

#include <iostream>
#include <string>
#include <vector>

#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"

namespace {

void print_usage() {
    std::cerr << "usage: velmorin --tests | --benchmarks[=NAME,...] | --utility=NAME [ARGS...]\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        std::cerr << "ERROR: could not initialise SDL: " << SDL_GetError() << "\n";
        return -1;
    }

    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 0;
    bool handled = false;
    for (size_t i = 0; i < args.size() && !handled; ++i) {
        const std::string& arg = args[i];
        if (arg == "--tests") {
            status = test::run_tests() ? 0 : -1;
            handled = true;
        } else if (arg == "--benchmarks") {
            status = test::run_benchmarks() ? 0 : -1;
            handled = true;
        } else if (util::string_starts_with(arg, "--benchmarks=")) {
            const std::vector<std::string> names =
                util::split(util::substring_after(arg, "--benchmarks="));
            status = test::run_benchmarks(&names) ? 0 : -1;
            handled = true;
        } else if (util::string_starts_with(arg, "--utility=")) {
            const std::vector<std::string> rest(args.begin() + i + 1, args.end());
            test::run_utility(util::substring_after(arg, "--utility="), rest);
            handled = true;
        } else {
            std::cerr << "unrecognized arg: '" << arg << "'\n";
            SDL_Quit();
            return -1;
        }
    }

    if (!handled) {
        print_usage();
        status = -1;
    }
    SDL_Quit();
    return status;
}
