/*
 * Turns the arguments after the program path into an entry_options, settings in the preferences,
 * or a verdict of help or refused. apply_config_path is a light first pass that looks for the
 * config folder alone; parse_command_line then walks the same list from the front and hands
 * preferences::parse_arg what it does not take itself. Both passes have to agree on which options
 * swallow the next argument. usage_text formats a fixed table that the parser never consults, so a
 * new option has to be added in both places.
 */
#include "runtime/command_line.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"

namespace {

// Options whose value is the next argument.
bool takes_next_argument(const std::string& arg) {
    // apply_config_path steps over values with this list, so it has to name the same options that
    // read the next argument in parse_command_line. Without --level here, the value in "--level
    // --config-path=x" would be taken for a config path.
    return arg == "--width" || arg == "--height" || arg == "--level" || arg == "--host";
}

// A window side: a whole number that SDL and the GL vertex shorts can take.
bool parse_screen_side(const std::string& text, int* out) {
    // The length is checked before atoi, whose behaviour is undefined for a number that does not
    // fit an int; five digits reach 99999 at most. Leading zeros count, so "00080" gives 80 and
    // "000080" is refused.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        // atoi alone would accept a sign or leading blanks and would read "80x" as 80.
        if (c < '0' || c > '9') return false;
    }
    const int n = std::atoi(text.c_str());
    // On failure *out keeps its old value.
    if (n < 1 || n > 32767) return false;
    *out = n;
    return true;
}

void refuse(const std::string& arg) {
    diagnostics::out() << "unrecognized arg: '" << arg << "'\n";
}

// The first of the lines shares its row with the option; the others get rows of their own.
struct usage_entry {
    const char* option;
    std::vector<const char*> lines;
};

struct usage_section {
    const char* title;
    std::vector<usage_entry> entries;
};

const std::vector<usage_section>& usage_sections() {
    // Built on the first call and kept, so the returned reference stays valid. Sections and
    // entries are printed in the order they have here.
    static const std::vector<usage_section> sections = {
        {"User options:",
         {
             {"--config-path=PATH", {"sets the path to the user config dir"}},
             {"--fullscreen", {"starts in fullscreen mode"}},
             {"--height NUM", {"sets the game window height to which contents", "are scaled"}},
             {"--host", {"set the game server host address"}},
             {"--[no-]joystick", {"enables/disables joystick support"}},
             {"--level LEVEL_FILE",
              {"starts the game using the specified level file,", "relative to the level path"}},
             {"--level-path=PATH", {"sets the path to the game level files"}},
             {"--[no-]music", {"enables/disables game music"}},
             {"--relay",
              {"use the server as a relay in multiplayer rather",
               "than trying to initiate direct connections"}},
             {"--[no-]resizable", {"allows/disallows to resize the game window"}},
             {"--scale",
              {"enables an experimental pixel art interpolation",
               "algorithm for scaling the game graphics (some",
               "issues with this still have to be solved)"}},
             {"--no-send-stats", {"disables sending game statistics over the", "network"}},
             {"--[no-]sound", {"enables/disables sound and music support"}},
             {"--widescreen",
              {"sets widescreen mode, increasing the game view",
               "area for wide screen displays"}},
             {"--width NUM",
              {"sets the game window width to which contents are", "scaled"}},
             {"--windowed", {"starts in windowed mode"}},
             {"--wvga", {"sets the display size to 800x480"}},
         }},
        {"Diagnostic options:",
         {
             {"--[no-]debug", {"enables/disables debug mode"}},
             {"--[no-]fps", {"enables/disables framerate display"}},
             {"--set-fps=FPS", {"sets the framerate to FPS"}},
             {"--potonly", {"use power of two-sized textures only"}},
             {"--textures16", {"use 16 bpp textures only (default on phone)"}},
             {"--textures32", {"use 32 bpp textures (default on PC/Mac)"}},
         }},
        {"Developer options:",
         {
             {"--benchmarks",
              {"runs all the engine's benchmarks (intended to",
               "measure the speed of certain low-level",
               "functions), only useful if you're actually",
               "hacking on the engine to optimize the speed", "of these"}},
             {"--benchmarks=NAME", {"runs a single named benchmark code"}},
             {"--[no-]compiled", {"enable or disable precompiled game data"}},
             {"--show-hitboxes", {"turns on the display of object hitboxes"}},
             {"--show-controls", {"turns on the display of phone control hitboxes"}},
             {"--simipad", {"changes various options to emulate a tablet", "environment"}},
             {"--simiphone", {"changes various options to emulate a phone", "environment"}},
             {"--tests", {"runs the game's unit tests and exits"}},
             {"--no-tests", {"skips the execution of unit tests on startup"}},
             {"--utility=NAME",
              {"runs the specified UTILITY( NAME ) code block,",
               "such as compile_levels or object_compiler,", "with the specified arguments"}},
         }},
    };
    return sections;
}

}  // namespace

// Each option takes effect as it is met, so whatever stood before a refused option or --help has
// already reached out or the preferences. A second --level or --host replaces the first.
command_line_result parse_command_line(const std::vector<std::string>& args, entry_options* out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::string::size_type equals = arg.find('=');
        // Only the first '=' splits: "--utility=a=b" gives the name "--utility" and the value
        // "a=b". Without a '=' both strings stay empty, so the branches that test name cannot
        // match.
        const std::string name = equals == std::string::npos ? "" : arg.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
        // False for the last argument: a trailing --width, --level or --host then misses its
        // branch and ends up in preferences::parse_arg.
        const bool has_next = i + 1 < args.size();

        if (arg == "--profile" || name == "--profile") {
            out->profile = true;
            out->profile_file = value;
        } else if (name == "--utility") {
            out->utility = value;
            // The rest of the line goes to the utility unparsed: "--utility=x --tests 3" passes on
            // "--tests" and "3" and leaves tests_only false.
            out->utility_args.assign(args.begin() + i + 1, args.end());
            return command_line_result::play;
        } else if (arg == "--benchmarks") {
            out->run_benchmarks = true;
        } else if (name == "--benchmarks") {
            out->benchmark_names = util::split(value, ',', util::REMOVE_EMPTY | util::STRIP_SPACES);
            out->run_benchmarks = true;
        } else if (arg == "--tests") {
            out->tests_only = true;
        } else if (arg == "--no-tests") {
            out->skip_tests = true;
        } else if ((arg == "--width" || arg == "--height") && has_next) {
            int side = 0;
            if (!parse_screen_side(args[i + 1], &side)) {
                // The message names the option and its value together, as in '--width 0'.
                refuse(arg + " " + args[i + 1]);
                return command_line_result::refused;
            }
            if (arg == "--width") {
                preferences::set_actual_screen_width(side);
            } else {
                preferences::set_actual_screen_height(side);
            }
            // Steps over the value, which the next round would otherwise read as an option.
            ++i;
        } else if (arg == "--level" && has_next) {
            // The next argument is taken whatever it looks like: "--level --tests" names a level
            // "--tests".
            out->level_override = args[++i];
        } else if (arg == "--host" && has_next) {
            out->server_host = args[++i];
        } else if (arg == "--compiled") {
            preferences::set_load_compiled(true);
        } else if (arg == "--no-compiled") {
            preferences::set_load_compiled(false);
        } else if (arg == "--help" || arg == "-h") {
            return command_line_result::help;
        } else if (!preferences::parse_arg(arg.c_str())) {
            refuse(arg);
            return command_line_result::refused;
        }
    }
    return command_line_result::play;
}

// Picks out the config path and nothing else; parse_command_line later passes the same argument to
// the preferences again. When there are several, they are applied in turn.
void apply_config_path(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Whatever follows belongs to the utility.
        if (util::string_starts_with(arg, "--utility=")) return;
        if (takes_next_argument(arg)) {
            ++i;
        } else if (util::string_starts_with(arg, "--config-path=")) {
            preferences::parse_arg(arg.c_str());
        }
    }
}

std::string usage_text(const std::string& program) {
    std::string out = "Usage: " + program + " [OPTIONS]\n";
    for (const usage_section& section : usage_sections()) {
        out += "\n";
        out += section.title;
        out += "\n";
        for (const usage_entry& entry : section.entries) {
            std::string option = entry.option;
            // The max keeps resize from cutting off an option longer than the 25 columns.
            option.resize(std::max<size_t>(option.size(), 25), ' ');
            for (size_t i = 0; i < entry.lines.size(); ++i) {
                // The first text starts after 6 + 25 = 31 columns; continuation rows start after
                // 33, two deeper.
                out += i == 0 ? "      " + option : std::string(33, ' ');
                out += entry.lines[i];
                out += "\n";
            }
        }
    }
    return out;
}
