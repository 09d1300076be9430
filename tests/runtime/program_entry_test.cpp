/*
 * Runs the game as a child process and checks its exit status, its two output streams and the
 * files it leaves behind, for the help text, failing start-ups, the test run and the developer
 * modes. The fixture adds a preferences folder and a home inside the case's own folder to each
 * command line, then hands over to the shared run(), which returns status and output together. Two
 * cases call the entry code inside the test process instead: one needs a test registered here to
 * be seen, the other passes throwing functions directly.
 */
#include "runtime/program_entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formula/formula_expression.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/unit_test.hpp"
#include "objects/custom_object_type.hpp"
#include "program_test_support.hpp"

namespace {

using program_test_support::in_order;
using program_test_support::result;

// velmorin run from the repository root, as "velmorin", with a preferences folder and a home of
// the case's own.
class ProgramEntry : public program_test {
protected:
    result velmorin(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // Goes in front of the case's options, because what follows --utility belongs to the
        // utility and would swallow it.
        args.insert(args.begin(), "--config-path=" + here_ + "/user");
        env.push_back("HOME=" + here_ + "/home");
        env.push_back("SDL_AUDIODRIVER=dummy");
        // The child starts in the repository root, while run.out and run.err land in the case's
        // folder, the current one of this process.
        return program_test_support::run(VELMORIN_EXECUTABLE, args, env, root_, 120, "velmorin");
    }
    result without_display(const std::vector<std::string>& args) {
        return velmorin(args, {"SDL_VIDEODRIVER=dummy"});
    }
};

}  // namespace

TEST_F(ProgramEntry, HelpPrintsTheUsageAlone) {
    const std::string usage = sys::read_file(root_ + "/tests/runtime/fixtures/usage.txt");
    // In the last list -h comes before --bogus and still gives the usage; the next case has
    // --bogus first, and there it fails.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--no-tests", "-h", "--bogus"}}) {
        const result r = without_display(args);
        EXPECT_EQ(r.status, 0) << args.front();
        EXPECT_EQ(r.out, usage) << args.front();
        EXPECT_EQ(r.err, "Velmorin engine version 1.1.1\n") << args.front();
    }
    // A relative path works here because SetUp has moved into the case's folder and created home
    // there.
    EXPECT_TRUE(std::filesystem::is_empty("home"));
}

TEST_F(ProgramEntry, StartUpFailuresEndWithMinusOne) {
    struct case_t {
        std::vector<std::string> args;
        const char* message;
    };
    const case_t cases[] = {
        {{"--bogus"}, "unrecognized arg: '--bogus'\n"},
        {{"--bogus", "--help"}, "unrecognized arg: '--bogus'\n"},
        {{"--width", "abc"}, "unrecognized arg: '--width abc'\n"},
        {{"--height"}, "unrecognized arg: '--height'\n"},
        {{"--level", "nowhere.cfg"}, "ERROR: --level 'nowhere.cfg': no level file"},
        {{"--level", "../level/meadow.cfg"}, "ERROR: --level '../level/meadow.cfg': "},
        // SDL's dummy driver has no GL.
        {{}, "could not set video mode\n"},
        {{"--width", "640", "--height", "480"}, "could not set video mode\n"},
    };
    for (const case_t& c : cases) {
        const result r = without_display(c.args);
        // front() on an empty list is undefined, so the case without options gets a name of its
        // own.
        const std::string name = c.args.empty() ? "no options" : c.args.front();
        // An exit status keeps only the low eight bits, so -1 arrives as 255.
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << name << ":\n" << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
}

TEST_F(ProgramEntry, StartUpSpeaksInOrderBeforeTheTests) {
    const result r = velmorin({"--tests"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each text is searched for after the end of the one before, so the right lines in the wrong
    // order fail too.
    EXPECT_TRUE(in_order(r.err, {"Velmorin engine version 1.1.1\n",
                                 "Preferences dir: " + here_ + "/user/\n", "\nOpenGL vendor: ",
                                 "OpenGL version: ", "OpenGL extensions: ", "JOYSTICKS: 0\n",
                                 "initialized 0 joysticks\n", "TESTS PASSED"}));
    EXPECT_EQ(r.out, "");
    // A developer mode ends without writing the preferences.
    EXPECT_FALSE(std::filesystem::exists("user/preferences.cfg"));
    EXPECT_TRUE(std::filesystem::is_empty("home"));
}

TEST_F(ProgramEntry, DeveloperModesRunAfterTheTests) {
    // What follows the utility is the utility's, so the tests still run first.
    const result utility = velmorin({"--utility=document_object_functions", "--no-tests"});
    EXPECT_EQ(utility.status, 0) << utility.err;
    EXPECT_TRUE(in_order(utility.err, {"TESTS PASSED"}));

    // Benchmarks win over a utility: an unknown benchmark fails, the unknown utility never runs.
    const result benchmarks =
        velmorin({"--no-tests", "--benchmarks=no_such_benchmark", "--utility=no_such_utility"});
    EXPECT_EQ(benchmarks.status, 255) << benchmarks.err;
    // Here --no-tests stands before the other options, so it counts, unlike in the run above.
    EXPECT_EQ(benchmarks.err.find("TESTS PASSED"), std::string::npos);
    EXPECT_EQ(benchmarks.err.find("ASSERTION FAILED"), std::string::npos) << benchmarks.err;
}

TEST_F(ProgramEntry, AFailingRegisteredTestEndsWithMinusOne) {
    test::register_test("always_failing", [] { throw test::failure_exception(); });
    // In this process: the program's own registry is the test program's.
    const diagnostics::capture quiet;
    // No child process changes folder here, so the case moves to the root itself and goes back
    // afterwards.
    std::filesystem::current_path(root_);
    const int status =
        run_program({"velmorin", "--config-path=" + here_ + "/user", "--tests"});
    std::filesystem::current_path(here_);
    // The map outlives the case; left in it, the test would fail any later run of the registered
    // tests in this process.
    test::get_test_map().erase("always_failing");
    // The preload list cached the shipped types by their paths under the repository root.
    custom_object_type::invalidate_all_objects();
    // The returned value itself, not yet cut down to 255 by a process exit.
    EXPECT_EQ(status, -1);
}

// Needs no folder or process, hence a plain TEST; GoogleTest does not let it share a suite name
// with the TEST_F cases.
TEST(ProgramEntrySharedData, AParseErrorLetThroughEndsWithItsMessage) {
    diagnostics::capture captured;
    EXPECT_FALSE(load_reporting_errors([] { throw ksn::parse_error("unexpected end of element"); }));
    EXPECT_EQ(captured.take(), "ERROR: unexpected end of element\n");
    EXPECT_FALSE(load_reporting_errors([] { throw game_logic::formula_error("no such function"); }));
    // The whole text is compared, so take() must have emptied the capture of the first message.
    // The file name is not part of the thrown text.
    EXPECT_EQ(captured.take(), "ERROR: data/functions.cfg: no such function\n");
    EXPECT_TRUE(load_reporting_errors([] {}));
}
