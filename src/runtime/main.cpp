// The program entry: the hooks between subsystems, message catalogue, "preferences.cfg", then the
// command line. Until the game itself is wired in, it runs the registries' programs: --tests,
// --benchmarks[=NAMES] and --utility=NAME [ARGS...].
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/formula_expression.hpp"
#include "formula/formula_profiler.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "level/load_level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/custom_object.hpp"
#include "tools/tools_hooks.hpp"

namespace {

enum class program { none, tests, benchmarks, utility };

struct command_line {
    program run = program::none;
    bool all_benchmarks = true;
    std::vector<std::string> benchmark_names;
    std::string utility;
    std::vector<std::string> utility_args;
    bool profile = false;
    // Empty: the report goes to the diagnostics stream.
    std::string profile_file;
};

bool is_utility(const std::string& arg) {
    return util::string_starts_with(arg, "--utility=");
}

// "preferences.cfg" is read from the folder it will be written to, so a "--config-path" is taken
// before the file is loaded; the rest of the command line still overrides the file.
void apply_config_path(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (is_utility(arg)) return;
        if (util::string_starts_with(arg, "--config-path=")) preferences::parse_arg(arg.c_str());
    }
}

// False after reporting the first option that neither the entry nor the preferences take.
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
        } else if (is_utility(arg)) {
            // Everything after the utility's name belongs to the utility.
            cmd->run = program::utility;
            cmd->utility = util::substring_after(arg, "--utility=");
            cmd->utility_args.assign(args.begin() + i + 1, args.end());
            return true;
        } else if (arg == "--profile") {
            cmd->profile = true;
            cmd->profile_file.clear();
        } else if (util::string_starts_with(arg, "--profile=")) {
            cmd->profile = true;
            cmd->profile_file = util::substring_after(arg, "--profile=");
        } else if (!preferences::parse_arg(arg.c_str())) {
            diagnostics::out() << "unrecognized arg: '" << arg << "'\n";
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
            return test::run_utility(cmd.utility, cmd.utility_args) ? 0 : -1;
        case program::none:
            break;
    }
    diagnostics::out()
        << "velmorin cannot play yet; it runs its registered programs:\n"
           "  --tests                  every unit test\n"
           "  --benchmarks[=NAME,...]  every benchmark, or the named ones (NAME:ARG for a\n"
           "                           command-line benchmark)\n"
           "  --utility=NAME [ARGS...] one utility\n";
    return -1;
}

// The shared data, in the order start-up reads it: the object functions come after the preload
// list and before the tile configuration. False after reporting a formula that does not compile.
bool load_shared_data() {
    try {
        init_custom_object_functions(ksn::parse_ksn_from_file("data/functions.cfg"));
    } catch (const game_logic::formula_error& e) {
        diagnostics::out() << "ERROR: data/functions.cfg: " << e.message << "\n";
        return false;
    }
    return true;
}

int start(const std::vector<std::string>& args) {
    // Every subsystem reaches the services of those above it through these hooks.
    install_tools_hooks();
    custom_object::init();
    i18n::init();

    apply_config_path(args);
    preferences::load_preferences();
    command_line cmd;
    if (!parse_command_line(args, &cmd)) return -1;
    preferences::expand_data_paths();
    if (!preferences::setup_preferences_dir()) {
        diagnostics::out() << "WARNING: could not open or create the preferences folder "
                           << preferences::user_data_path() << "\n";
    }

    if (!load_shared_data()) return -1;

    std::unique_ptr<formula_profiler::manager> profiler;
    if (cmd.profile) profiler.reset(new formula_profiler::manager(cmd.profile_file.c_str()));
    // Joins the level preload threads and deletes the levels nobody took, on every way out.
    const load_level_manager level_loaders;
    // The preferences are written back by the game loop at exit, not by the registry programs.
    return run(cmd);
}

}  // namespace

int main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        diagnostics::out() << "ERROR: could not initialise SDL: " << SDL_GetError() << "\n";
        return -1;
    }
    const int status = start(std::vector<std::string>(argv + 1, argv + argc));
    wait_for_level_ksn_loaders();
    SDL_Quit();
    return status;
}
