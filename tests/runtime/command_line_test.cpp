/*
 * Feeds argument lists to the command-line reader and checks the result it returns, the
 * preferences it sets, the fields it fills in entry_options and the line it prints on a refusal.
 * Arguments are taken from first to last, so the first one that ends the reading decides the
 * outcome. Preferences belong to the process and outlive a case, hence the fixture that sets them
 * again. The config path is read by a pass of its own, apply_config_path, which is checked through
 * the user data path.
 */
#include "runtime/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"

namespace {

// The preferences the options change, as they were before a case.
class CommandLineOptions : public testing::Test {
protected:
    // The frame rate and the sound are not set again here: the case that changes them does so at
    // its end.
    void TearDown() override {
        preferences::set_actual_screen_width(800);
        preferences::set_actual_screen_height(600);
        preferences::set_load_compiled(false);
    }
};

}  // namespace

TEST(CommandLine, UsageIsTheOptionTable) {
    EXPECT_EQ(usage_text("velmorin"), sys::read_file("tests/runtime/fixtures/usage.txt"));
    // The 35 characters are 7 of "Usage: ", 16 of the path, 10 of " [OPTIONS]" and two line ends,
    // so the program's name is printed as given, with its directory.
    EXPECT_EQ(usage_text("./build/velmorin").substr(0, 35), "Usage: ./build/velmorin [OPTIONS]\n\n");
}

TEST_F(CommandLineOptions, OptionsAreReadFromFirstToLast) {
    struct case_t {
        std::vector<std::string> args;
        command_line_result result;
        // Printed when refused.
        std::string refusal;
    };
    // A refusal quotes the option alone when its value is missing, and the option, a space and the
    // value when the value is bad. "--no-tests", "--help", "--bogus" gives help because reading
    // stops at "--help", before the unknown option. "--utility=x" ends the options, so what
    // follows it is neither refused nor obeyed.
    const case_t cases[] = {
        {{"--help"}, command_line_result::help, ""},
        {{"-h"}, command_line_result::help, ""},
        {{"--no-tests", "--help", "--bogus"}, command_line_result::help, ""},
        {{"--bogus", "--help"}, command_line_result::refused, "--bogus"},
        // Without a value the preferences decide, and they take no bare --width.
        {{"--width"}, command_line_result::refused, "--width"},
        {{"--level"}, command_line_result::refused, "--level"},
        {{"--width", "abc"}, command_line_result::refused, "--width abc"},
        {{"--height", "0"}, command_line_result::refused, "--height 0"},
        {{"--width", "-5"}, command_line_result::refused, "--width -5"},
        {{"--width", "40000"}, command_line_result::refused, "--width 40000"},
        {{"--level=foo"}, command_line_result::refused, "--level=foo"},
        {{"--utility"}, command_line_result::refused, "--utility"},
        {{"--windowed", "--set-fps=25", "--no-sound"}, command_line_result::play, ""},
        {{"--utility=x", "--bogus", "--help"}, command_line_result::play, ""},
    };
    for (const case_t& c : cases) {
        entry_options options;
        diagnostics::capture captured;
        EXPECT_EQ(parse_command_line(c.args, &options), c.result) << c.args.front();
        const std::string printed = captured.take();
        // An accepted case may print something else, so only the word of a refusal is looked for;
        // a refused one must print exactly its one line.
        if (c.refusal.empty()) {
            EXPECT_EQ(printed.find("unrecognized"), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "unrecognized arg: '" + c.refusal + "'\n");
        }
    }
    // The case with "--set-fps=25" and "--no-sound" was accepted, so both settings have changed
    // for the tests that run after this one.
    preferences::parse_arg("--set-fps=50");
    preferences::parse_arg("--sound");
}

TEST_F(CommandLineOptions, EntryOptionsFillTheirFields) {
    entry_options o;
    // The benchmark list is split at the commas, blanks round a name are cut and empty names
    // dropped: " a, ,b " leaves "a" and "b".
    ASSERT_EQ(parse_command_line({"--width", "1024", "--height", "768", "--level", "meadow.cfg",
                                  "--host", "games.example", "--compiled", "--profile=out.txt",
                                  "--benchmarks= a, ,b ", "--no-tests"},
                                 &o),
              command_line_result::play);
    EXPECT_EQ(preferences::actual_screen_width(), 1024);
    EXPECT_EQ(preferences::actual_screen_height(), 768);
    EXPECT_EQ(o.level_override, "meadow.cfg");
    EXPECT_EQ(o.server_host, "games.example");
    EXPECT_TRUE(preferences::load_compiled());
    EXPECT_TRUE(o.profile);
    EXPECT_EQ(o.profile_file, "out.txt");
    EXPECT_TRUE(o.run_benchmarks);
    EXPECT_EQ(o.benchmark_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(o.skip_tests);
    EXPECT_FALSE(o.tests_only);

    // The same options without values: the profile is on with no file name, so the flag and the
    // name have to be read separately.
    entry_options bare;
    ASSERT_EQ(parse_command_line({"--profile", "--benchmarks=", "--tests"}, &bare),
              command_line_result::play);
    EXPECT_TRUE(bare.profile);
    EXPECT_EQ(bare.profile_file, "");
    // An empty list runs every benchmark.
    EXPECT_TRUE(bare.run_benchmarks);
    EXPECT_TRUE(bare.benchmark_names.empty());
    EXPECT_TRUE(bare.tests_only);
    EXPECT_EQ(bare.server_host, multiplayer::default_server_host);
}

TEST_F(CommandLineOptions, EverythingAfterTheUtilityBelongsToIt) {
    entry_options o;
    // "--width", "x" would be refused as an option; behind the utility it is handed on in order
    // and unchecked.
    ASSERT_EQ(parse_command_line({"--benchmarks", "--utility=compile_levels", "--no-tests",
                                  "--width", "x"},
                                 &o),
              command_line_result::play);
    EXPECT_EQ(o.utility, "compile_levels");
    EXPECT_EQ(o.utility_args, (std::vector<std::string>{"--no-tests", "--width", "x"}));
    // The tests still run first; the benchmarks, asked for too, are what runs.
    EXPECT_FALSE(o.skip_tests);
    EXPECT_TRUE(o.run_benchmarks);
}

TEST(CommandLine, TheConfigPathIsTakenAheadOfTheRest) {
    const std::string before = preferences::user_data_path();
    // This pass has to know which options take the next argument as their value, or it would read
    // that value as an option.
    apply_config_path({"--level", "--config-path=/tmp/as-a-level-name", "--bogus"});
    EXPECT_EQ(preferences::user_data_path(), before) << "the value of --level is no option";
    apply_config_path({"--utility=x", "--config-path=/tmp/for-the-utility"});
    EXPECT_EQ(preferences::user_data_path(), before) << "utility arguments are no options";
    // An unknown option does not stop this pass, and the path gets a slash at its end.
    apply_config_path({"--bogus", "--config-path=/tmp/velmorin-config"});
    EXPECT_EQ(std::string(preferences::user_data_path()), "/tmp/velmorin-config/");
    preferences::set_preferences_path(before);
}
