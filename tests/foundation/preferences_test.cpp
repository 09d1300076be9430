/*
 * Checks how options, setters and a preferences file change the program's settings, and how those
 * settings are saved again. The settings belong to the process, so what one test changes the next
 * one sees; tests therefore set the values they depend on, and the defaults are checked in a child
 * process. A recording store, installed through the foundation hooks, takes the place of the game
 * runtime: it logs what loading hands over and supplies values for saving. Tests that read or
 * write the preferences file use a fixture that redirects HOME to a temporary folder.
 */
#include "foundation/preferences.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/foundation_hooks.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/test_support.hpp"

namespace {

// Lets a table pair an option's text with the function that reads its flag.
typedef bool (*flag_getter)();

// What the preferences hand the game runtime, in the order they hand it.
class recording_store : public preferences::runtime_store {
public:
    // Calls are kept as text in one list, so a single comparison checks both the values and their
    // order.
    std::vector<std::string> calls;

    // A control outside the range is still logged, so it shows up in the comparison, but it is not
    // stored, as that would write past keys_.
    void set_keycode(int control, int key) override {
        record("key " + std::to_string(control) + " " + std::to_string(key));
        if (control >= 0 && control < preferences::control_count) keys_[control] = key;
    }
    // Indexes directly: control must lie between 0 and control_count - 1.
    int get_keycode(int control) const override { return keys_[control]; }
    void set_sound_volume(float v) override {
        record("sound " + number(v));
        sound_ = v;
    }
    float get_sound_volume() const override { return sound_; }
    void set_music_volume(float v) override {
        record("music " + number(v));
        music_ = v;
    }
    float get_music_volume() const override { return music_; }
    void set_registry_contents(ksn::const_node_ptr node) override {
        // The score is enough to tell which registry element was handed over.
        record("registry score=" + node->attr("score").str());
    }
    void write_registry_contents(ksn::node_ptr node) const override {
        // A fixed value that a test can look for in the saved file to see that the registry came
        // from this store.
        node->set_attr("score", std::string("9"));
    }

private:
    void record(const std::string& call) { calls.push_back(call); }
    // Stream formatting drops trailing zeros, giving "0.75" and "1", where std::to_string would
    // give "0.750000" and "1.000000".
    static std::string number(float v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // Zeroed, because a test may save before any key has been set.
    int keys_[preferences::control_count] = {};
    float sound_ = 1;
    float music_ = 1;
};

void use_store(preferences::runtime_store* store) {
    // Starts from the current hooks and changes one member, so the others survive. A null store
    // means there is none.
    foundation_hooks hooks = get_foundation_hooks();
    hooks.runtime_store = store;
    set_foundation_hooks(hooks);
}

// HOME points at a fresh folder, so the user's own preferences are never read or written.
class PreferencesTest : public testing::Test {
protected:
    void SetUp() override {
        // In this style the child process of a death test runs the program anew and comes through
        // SetUp again, with a temporary folder of its own.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* home = std::getenv("HOME");
        // An unset HOME and an empty one are different states, so presence is kept apart from the
        // text. The text is copied because setenv may invalidate the pointer from getenv.
        had_home_ = home != nullptr;
        if (home) old_home_ = home;
        ::setenv("HOME", home_.path().c_str(), 1);
        // Saving into a missing folder fails without a message, so the folder has to exist before
        // a test saves.
        std::filesystem::create_directories(home_ / ".velmorin");
        // An earlier test may have left another folder set. The tilde is resolved against the HOME
        // set above.
        preferences::set_preferences_path("~/.velmorin/");
        use_store(&store_);
    }
    void TearDown() override {
        // The store is a member of the fixture and goes away with it; the hooks must not keep
        // pointing to it.
        use_store(nullptr);
        if (had_home_) {
            ::setenv("HOME", old_home_.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

    std::string default_file() const { return home_ / ".velmorin/preferences.cfg"; }
    void write_preferences(const std::string& text) const {
        home_.put(".velmorin/preferences.cfg", text);
    }
    // The attributes of the file save_preferences wrote to the default folder.
    ksn::const_node_ptr saved() const {
        // Saves and then parses the file from disk, so the checks see what was really written.
        preferences::save_preferences();
        return ksn::parse_ksn(sys::read_file(default_file()));
    }

    test_folder home_;
    recording_store store_;

private:
    bool had_home_ = false;
    std::string old_home_;
};

// Brings back 800x600 on 800x600 together with the double flag, which is set when the actual width
// is not below the virtual one. The flag is worked out when a width is set, so the setters are
// needed, not just the numbers.
void reset_screen() {
    preferences::set_virtual_screen_width(800);
    preferences::set_virtual_screen_height(600);
    preferences::set_actual_screen_width(800);
    preferences::set_actual_screen_height(600);
}

// Puts the four sizes and the flag into one string, so a case needs a single literal.
std::string screen() {
    std::ostringstream s;
    s << preferences::virtual_screen_width() << "x" << preferences::virtual_screen_height()
      << " on " << preferences::actual_screen_width() << "x" << preferences::actual_screen_height()
      << (preferences::double_scale() ? " double" : " single");
    return s.str();
}

// Runs in a process of its own, where nothing has changed the settings yet: the first mismatch,
// or empty.
std::string mismatch_with_defaults() {
    using namespace preferences;
    // The getters run while the table is built, before the loop at the end changes any flag.
    const struct {
        const char* name;
        bool actual;
        bool expected;
    } flags[] = {
        {"double_scale", double_scale(), true},
        {"debug", debug(), true},
        {"use_joystick", use_joystick(), true},
        {"send_stats", send_stats(), true},
        {"no_sound", no_sound(), false},
        {"no_music", no_music(), false},
        {"show_debug_hitboxes", show_debug_hitboxes(), false},
        {"show_controls", show_controls(), false},
        {"use_pretty_scaling", use_pretty_scaling(), false},
        {"fullscreen", fullscreen(), false},
        {"resizable", resizable(), false},
        {"reverse_ab", reverse_ab(), false},
        {"load_compiled", load_compiled(), false},
        {"force_no_npot_textures", force_no_npot_textures(), false},
        {"screen_rotated", screen_rotated(), false},
        {"show_fps", show_fps(), false},
        {"use_16bpp_textures", use_16bpp_textures(), false},
        {"sim_iphone", sim_iphone(), false},
        {"relay_through_server", relay_through_server(), false},
    };
    // Returns a name instead of using EXPECT, because a gtest failure inside the child process
    // would not count in the parent.
    for (const auto& f : flags) {
        if (f.actual != f.expected) return f.name;
    }
    const struct {
        const char* name;
        std::string actual;
        std::string expected;
    } values[] = {
        {"screen", screen(), "800x600 on 800x600 double"},
        {"frame time", std::to_string(frame_time_millis()), "20"},
        {"level path", level_path(), "data/level/"},
        {"folder", user_data_path(), "~/.velmorin/"},
        {"save file", save_file_path(), "~/.velmorin/save.cfg"},
        {"auto-save file", auto_save_file_path(), "~/.velmorin/autosave.cfg"},
        {"control scheme", control_scheme(), "iphone_2d"},
        {"statistics server", stats_server(), ""},
        {"version", version(), "1.1.1"},
    };
    for (const auto& v : values) {
        if (v.actual != v.expected) return std::string(v.name) + " is " + v.actual;
    }
    // Options that only ever set their flag one way.
    const struct {
        const char* arg;
        flag_getter get;
        bool value;
    } one_way[] = {
        {"--show-hitboxes", show_debug_hitboxes, true}, {"--show-controls", show_controls, true},
        {"--scale", use_pretty_scaling, true},          {"--potonly", force_no_npot_textures, true},
        {"--no-send-stats", send_stats, false},         {"--relay", relay_through_server, true},
    };
    // The flags start out opposite to the values listed here, as the first table has checked, so
    // agreement shows that the option acted. The changes end with the child process.
    for (const auto& o : one_way) {
        if (!parse_arg(o.arg) || o.get() != o.value) return std::string(o.arg) + " had no effect";
    }
    return std::string();
}

TEST(Preferences, DefaultsBeforeAnythingRuns) {
    // The fast style would fork this process with whatever earlier tests had changed; this one
    // starts the program again and runs just this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both conditions count: exit code 0 and nothing on standard error. On failure the printed
    // name tells which default differs.
    EXPECT_EXIT(
        {
            const std::string mismatch = mismatch_with_defaults();
            std::cerr << mismatch;
            std::exit(mismatch.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(Preferences, SwitchOptionsSetTheirFlagBothWays) {
    const struct {
        const char* to_true;
        const char* to_false;
        flag_getter get;
    } pairs[] = {
        {"--no-sound", "--sound", preferences::no_sound},
        {"--no-music", "--music", preferences::no_music},
        {"--fullscreen", "--windowed", preferences::fullscreen},
        {"--resizable", "--no-resizable", preferences::resizable},
        {"--textures16", "--textures32", preferences::use_16bpp_textures},
        {"--debug", "--no-debug", preferences::debug},
        {"--fps", "--no-fps", preferences::show_fps},
        {"--joystick", "--no-joystick", preferences::use_joystick},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.to_true);
        // Starting from false makes both changes visible whatever an earlier test left. The last
        // step leaves the flags false, so debug and joystick, which are on by default, stay off
        // for later tests in this process.
        ASSERT_TRUE(preferences::parse_arg(p.to_false));
        EXPECT_FALSE(p.get());
        ASSERT_TRUE(preferences::parse_arg(p.to_true));
        EXPECT_TRUE(p.get());
        ASSERT_TRUE(preferences::parse_arg(p.to_false));
        EXPECT_FALSE(p.get());
    }
}

TEST(Preferences, RefusesWhatIsNotAnOption) {
    const int frame_time = preferences::frame_time_millis();
    // Switches take no value and the other options need one, empty being refused except for the
    // level path, which is tested further down. A frame rate must be a whole number from 1 to 1000
    // with nothing before or after it but a plus sign. The last number has 20 digits and does not
    // fit 64 bits, so it must be refused and not wrapped into the range.
    const char* const refused[] = {
        "",
        "--bogus",
        "fullscreen",
        "--fullscreen=1",
        "--fps=3",
        "--level-path",
        "--set-fps",
        "--set-fps=",
        "--set-fps=0",
        "--set-fps=-5",
        "--set-fps=abc",
        "--set-fps= 60",
        "--set-fps=60x",
        "--set-fps=1.5",
        "--set-fps=+",
        "--set-fps=1001",
        "--set-fps=99999999999999999999",
        "--config-path",
        "--config-path=",
    };
    for (const char* arg : refused) {
        EXPECT_FALSE(preferences::parse_arg(arg)) << arg;
    }
    EXPECT_FALSE(preferences::parse_arg(nullptr));
    // None of the refused rates may leave a trace.
    EXPECT_EQ(frame_time, preferences::frame_time_millis());
}

TEST(Preferences, SetFpsGivesTheFrameTimeAndSaysSo) {
    // The frame time is 1000 divided by the rate, rounded down: 1000 / 60 = 16 and 1000 / 7 = 142.
    // The limit of 1000 keeps it at 1 or more, as 1000 / 1001 would give 0. The report repeats the
    // rate as typed, plus sign included.
    const struct {
        const char* arg;
        int frame_time;
        const char* report;
    } cases[] = {
        {"--set-fps=60", 16, "FPS: 60 = 16ms/frame\n"},
        {"--set-fps=+7", 142, "FPS: +7 = 142ms/frame\n"},
        {"--set-fps=1000", 1, "FPS: 1000 = 1ms/frame\n"},
    };
    for (const auto& c : cases) {
        diagnostics::capture printed;
        EXPECT_TRUE(preferences::parse_arg(c.arg));
        EXPECT_EQ(c.report, printed.take());
        EXPECT_EQ(c.frame_time, preferences::frame_time_millis());
    }
}

TEST(Preferences, ScreenOptions) {
    const struct {
        const char* arg;
        const char* screen;
    } cases[] = {
        {"--widescreen", "1066x600 on 1066x600 double"},
        {"--simiphone", "960x640 on 480x320 single"},
        {"--simipad", "1024x768 on 1024x768 double"},
        {"--wvga", "800x480 on 800x480 double"},
        {"--bigscreen", "800x600 on 800x600 double"},
    };
    for (const auto& c : cases) {
        // Options build on the sizes they find: --bigscreen gives 800x600 here because the reset
        // did. Without the reset a case would depend on the one before.
        reset_screen();
        ASSERT_TRUE(preferences::parse_arg(c.arg));
        EXPECT_EQ(c.screen, screen()) << c.arg;
    }
    // --simipad set this scheme, and the two options after it left it alone. The sim_iphone flag
    // has likewise stayed on since --simiphone.
    EXPECT_EQ(preferences::control_scheme(), "ipad_2d");
    EXPECT_TRUE(preferences::sim_iphone());
    preferences::set_control_scheme("iphone_2d");

    reset_screen();
    // Turns the flag off first, so that the check shows --simiphone turning it on.
    ASSERT_TRUE(preferences::parse_arg("--textures32"));
    ASSERT_TRUE(preferences::parse_arg("--simiphone"));
    EXPECT_TRUE(preferences::use_16bpp_textures());

    // Only the widths decide the flag, and the big screen leaves it as it was.
    reset_screen();
    preferences::set_actual_screen_width(640);
    EXPECT_EQ(screen(), "800x600 on 640x600 single");
    ASSERT_TRUE(preferences::parse_arg("--bigscreen"));
    EXPECT_EQ(screen(), "640x600 on 640x600 single");
    // Both widths are now 640, which would give double if the flag were worked out again. It stays
    // single, so setting a height does not touch it.
    preferences::set_virtual_screen_height(100);
    preferences::set_actual_screen_height(50);
    EXPECT_EQ(screen(), "640x100 on 640x50 single");
    // The actual 640 is no longer below the virtual width, now 600, so the flag turns to double.
    preferences::set_virtual_screen_width(600);
    EXPECT_EQ(screen(), "600x100 on 640x50 double");
}

TEST(Preferences, EditorScopeFollowsTheWindowAndRestores) {
    reset_screen();
    {
        // While a scope is alive, setting the actual size sets the virtual size too.
        preferences::editor_screen_size_scope outer;
        preferences::set_actual_screen_width(1280);
        preferences::set_actual_screen_height(720);
        EXPECT_EQ(screen(), "1280x720 on 1280x720 double");
        {
            preferences::editor_screen_size_scope inner;
            preferences::set_actual_screen_width(640);
            EXPECT_EQ(screen(), "640x720 on 640x720 double");
        }
        // The inner scope gave back the virtual 1280x720 it found. The actual size stays as last
        // set, and so does the flag, though 640 is below 1280.
        EXPECT_EQ(screen(), "1280x720 on 640x720 double");
        // The outer scope still counts.
        preferences::set_actual_screen_width(1000);
        EXPECT_EQ(screen(), "1000x720 on 1000x720 double");
        // Narrower than the 800 that returns when the outer scope ends, so the next check can tell
        // a kept flag from a recomputed one.
        preferences::set_actual_screen_width(640);
    }
    // The flag stays as the scope left it although the window is now narrower.
    EXPECT_EQ(screen(), "800x600 on 640x720 double");
    // Setting a width outside a scope works the flag out again: 700 is below 800, so it is single.
    preferences::set_actual_screen_width(700);
    EXPECT_EQ(screen(), "800x600 on 700x720 single");
}

TEST(Preferences, LevelAndConfigPaths) {
    // The level path gets a slash whatever it ends in, so "levels/" becomes "levels//" and an
    // empty path "/".
    const struct {
        const char* arg;
        const char* level_path;
    } levels[] = {
        {"--level-path=levels", "levels/"},
        {"--level-path=levels/", "levels//"},
        {"--level-path=", "/"},
    };
    for (const auto& c : levels) {
        ASSERT_TRUE(preferences::parse_arg(c.arg));
        EXPECT_EQ(c.level_path, preferences::level_path());
    }

    // Unlike the level path, the folder gets a slash only if it lacks one at the end. Both save
    // file paths must follow the folder.
    const struct {
        const char* folder;
        const char* stored;
    } folders[] = {{"/tmp/p", "/tmp/p/"}, {"/tmp/p/", "/tmp/p/"}, {"", "/"}};
    for (const auto& c : folders) {
        preferences::set_preferences_path(c.folder);
        EXPECT_EQ(c.stored, std::string(preferences::user_data_path()));
        EXPECT_EQ(std::string(c.stored) + "save.cfg", preferences::save_file_path());
        EXPECT_EQ(std::string(c.stored) + "autosave.cfg", preferences::auto_save_file_path());
    }
    ASSERT_TRUE(preferences::parse_arg("--config-path=/tmp/q"));
    // This getter returns a C string; EXPECT_EQ on two of those would compare addresses, not text.
    EXPECT_STREQ("/tmp/q/autosave.cfg", preferences::auto_save_file_path());
}

TEST_F(PreferencesTest, ExpandsALeadingTilde) {
    const std::string home = home_.path();
    const struct {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"~/.velmorin/", home + "/.velmorin/"},
        {"~", home},
        {"", ""},
        {"/abs/~", "/abs/~"},
        {"rel/x", "rel/x"},
    };
    // Expansion works in place and replaces a tilde only at the very start; "/abs/~" stays as it
    // is.
    for (const auto& c : cases) {
        std::string path = c.text;
        preferences::expand_path(path);
        EXPECT_EQ(c.expanded, path) << c.text;
    }

    ASSERT_TRUE(preferences::parse_arg("--level-path=~/levels"));
    preferences::set_preferences_path("~/cfg");
    // The setters store the tilde as given. This call expands the level path, the folder and both
    // save file paths together.
    preferences::expand_data_paths();
    EXPECT_EQ(home + "/levels/", preferences::level_path());
    EXPECT_EQ(home + "/cfg/", preferences::user_data_path());
    EXPECT_EQ(home + "/cfg/save.cfg", preferences::save_file_path());
    EXPECT_EQ(home + "/cfg/autosave.cfg", preferences::auto_save_file_path());

    // Without HOME the user's entry in the password database gives the home folder.
    const passwd* entry = ::getpwuid(::getuid());
    // A user id without an entry makes getpwuid return null, and pw_dir below could not be read.
    ASSERT_TRUE(entry);
    // Unset and empty must lead to the same fallback. TearDown restores HOME afterwards.
    for (bool unset : {true, false}) {
        if (unset) {
            ::unsetenv("HOME");
        } else {
            ::setenv("HOME", "", 1);
        }
        std::string path = "~/x";
        preferences::expand_path(path);
        EXPECT_EQ(std::string(entry->pw_dir) + "/x", path);
    }
}

TEST_F(PreferencesTest, SetupCreatesTheFolder) {
    preferences::set_preferences_path(home_ / "prefs");
    EXPECT_TRUE(preferences::setup_preferences_dir());
    EXPECT_TRUE(std::filesystem::is_directory(home_ / "prefs"));
    // A folder that already exists counts as success.
    EXPECT_TRUE(preferences::setup_preferences_dir());

    // Only the last folder of the path is created; missing parents make the call fail.
    preferences::set_preferences_path(home_ / "no/such/prefs");
    // Keeps anything the failing call prints out of the test output.
    const diagnostics::capture quiet;
    EXPECT_FALSE(preferences::setup_preferences_dir());
}

TEST_F(PreferencesTest, LoadReadsSettingsAndHandsTheRestToTheRuntime) {
    write_preferences(
        "[preferences]\n"
        "user_id=\"12abc\"\n"
        "no_sound=\"yes\"\n"
        "no_music=\"TRUE\"\n"
        "reverse_ab=\"true\"\n"
        "joystick=\"no\"\n"
        "music_volume=\"750\"\n"
        "sound_volume=\"x\"\n"
        "key_up=\"1\"\n"
        "key_down=\"2\"\n"
        "key_left=\"\"\n"
        "key_right=\"4\"\n"
        "key_attack=\"5\"\n"
        "key_tongue=\"-7\"\n"
        "unknown=\"ignored\"\n"
        "[registry]\nscore=\"3\"\n[/registry]\n"
        "[registry]\nscore=\"4\"\n[/registry]\n"
        "[/preferences]\n");
    // Flags are first set against what the file should give, so a skipped attribute would show.
    // --no-music turns no_music on, and "TRUE" in capitals is not taken as true, so loading must
    // turn it off.
    ASSERT_TRUE(preferences::parse_arg("--sound"));
    ASSERT_TRUE(preferences::parse_arg("--no-music"));
    ASSERT_TRUE(preferences::parse_arg("--joystick"));
    preferences::set_reverse_ab(false);

    preferences::load_preferences();
    EXPECT_EQ(preferences::get_unique_user_id(), 12);
    EXPECT_TRUE(preferences::no_sound());
    EXPECT_FALSE(preferences::no_music());
    EXPECT_TRUE(preferences::reverse_ab());
    EXPECT_FALSE(preferences::use_joystick());
    // Volumes are stored in thousandths: 750 becomes 0.75, and "x" reads as 0. Of the two
    // registries the first is handed over. The empty key_left and the absent key_jump become the
    // defaults 276 and 97, while -7 passes unchanged.
    const std::vector<std::string> expected = {
        "music 0.75", "sound 0", "registry score=3", "key 0 1",  "key 1 2",
        "key 2 276",  "key 3 4", "key 4 5",          "key 5 97", "key 6 -7",
    };
    EXPECT_EQ(expected, store_.calls);
}

TEST_F(PreferencesTest, AbsentOrEmptyAttributesKeepSettingsAndTakeDefaults) {
    // The root element may have another name than preferences.
    write_preferences("[prefs]\nno_sound=\"\"\nuser_id=\"\"\n[/prefs]\n");
    // Both settings differ from their defaults, so the checks below can tell a kept value from a
    // reset one: no_sound is empty in the file, and joystick is absent.
    ASSERT_TRUE(preferences::parse_arg("--no-sound"));
    ASSERT_TRUE(preferences::parse_arg("--no-joystick"));
    preferences::load_preferences();
    EXPECT_TRUE(preferences::no_sound());
    EXPECT_FALSE(preferences::use_joystick());
    // The runtime still receives full volumes and the default keys, but no registry, as the file
    // has none.
    const std::vector<std::string> expected = {
        "music 1",   "sound 1",   "key 0 273", "key 1 274", "key 2 276",
        "key 3 275", "key 4 100", "key 5 97",  "key 6 115",
    };
    EXPECT_EQ(expected, store_.calls);

    // No id in the file: one is drawn on first use, kept, and saved.
    const int id = preferences::get_unique_user_id();
    EXPECT_NE(id, 0);
    EXPECT_EQ(id, preferences::get_unique_user_id());
    EXPECT_EQ(std::to_string(id), saved()->attr("user_id").str());
}

TEST_F(PreferencesTest, MissingFileChangesNothing) {
    ASSERT_TRUE(preferences::parse_arg("--no-sound"));
    preferences::load_preferences();
    EXPECT_TRUE(preferences::no_sound());
    // No file means no calls to the runtime, not even with defaults, unlike a file that lacks the
    // attributes.
    EXPECT_TRUE(store_.calls.empty());
}

TEST_F(PreferencesTest, BrokenFileStopsTheProgram) {
    // An element that is not closed, an empty file, and an attribute outside any element.
    for (const char* text : {"[preferences]\nno_sound=\"yes\"\n", "", "no_sound=\"yes\"\n"}) {
        write_preferences(text);
        // A death test runs in a new process with a folder of its own: match the name's end.
        EXPECT_DEATH(preferences::load_preferences(), "/\\.velmorin/preferences\\.cfg") << text;
    }
}

// A FIFO would hang the start, a link to a device fill the memory: both are refused at once.
TEST_F(PreferencesTest, FileThatIsNoRegularFileStopsTheProgram) {
    ASSERT_EQ(::mkfifo(default_file().c_str(), 0600), 0);
    EXPECT_DEATH(preferences::load_preferences(),
                 "Could not read file: .*/\\.velmorin/preferences\\.cfg is not a regular file");
    // Creating the link would fail while the FIFO still has that name.
    std::filesystem::remove(default_file());
    std::filesystem::create_symlink("/dev/zero", default_file());
    EXPECT_DEATH(preferences::load_preferences(),
                 "Could not read file: .*/\\.velmorin/preferences\\.cfg is not a regular file");
}

// The file is read from the folder it is written to, not from the default one.
TEST_F(PreferencesTest, LoadsAndSavesInTheChosenFolder) {
    write_preferences("[preferences]\nno_sound=\"yes\"\n[/preferences]\n");
    // The two files disagree, and the flag is on before loading, so it can end up off only if the
    // chosen file was read.
    home_.put("chosen/preferences.cfg", "[preferences]\nno_sound=\"no\"\n[/preferences]\n");
    ASSERT_TRUE(preferences::parse_arg(("--config-path=" + (home_ / "chosen")).c_str()));
    ASSERT_TRUE(preferences::parse_arg("--no-sound"));
    preferences::load_preferences();
    EXPECT_FALSE(preferences::no_sound());

    // Set after loading and absent from both files, so finding it in the chosen file shows where
    // saving wrote.
    ASSERT_TRUE(preferences::parse_arg("--no-music"));
    preferences::save_preferences();
    const ksn::const_node_ptr written =
        ksn::parse_ksn(sys::read_file(home_ / "chosen/preferences.cfg"));
    EXPECT_EQ(written->attr("no_music").str(), "true");
}

TEST_F(PreferencesTest, SavedFileReadsBackToTheSameSettings) {
    // Without the runtime's store, what was read is still written back.
    use_store(nullptr);
    write_preferences(
        "[preferences]\nuser_id=\"77\"\nno_sound=\"yes\"\nmusic_volume=\"700\"\n"
        "sound_volume=\"251\"\nkey_jump=\"32\"\nstats_server=\"127.0.0.1:8080\"\n"
        "[registry]\nlevel=\"'cave'\"\ncoins=\"12\"\n[/registry]\n[/preferences]\n");
    // The file says nothing about these three settings; the values given here must appear in the
    // saved text beside those that were read.
    ASSERT_TRUE(preferences::parse_arg("--music"));
    ASSERT_TRUE(preferences::parse_arg("--no-joystick"));
    preferences::set_reverse_ab(true);
    preferences::load_preferences();
    preferences::save_preferences();
    const std::string first = sys::read_file(default_file());

    const ksn::const_node_ptr node = ksn::parse_ksn(first);
    EXPECT_EQ(node->name(), "preferences");
    const struct {
        const char* key;
        const char* text;
    } attributes[] = {
        {"user_id", "77"},       {"no_sound", "true"},  {"no_music", "false"},
        {"reverse_ab", "true"},  {"joystick", "false"}, {"music_volume", "700"},
        {"sound_volume", "251"}, {"key_up", "273"},     {"key_jump", "32"},
        {"key_tongue", "115"},   {"stats_server", "127.0.0.1:8080"},
    };
    // Saving fills in and normalizes: "yes" comes back as "true", and the keys that the file left
    // out appear with their defaults, such as 273 for key_up.
    for (const auto& a : attributes) {
        EXPECT_EQ(a.text, node->attr(a.key).str()) << a.key;
    }
    const ksn::const_node_ptr registry = node->get_child("registry");
    ASSERT_TRUE(registry);
    // The inner quotes belong to the value and must survive, as they separate the text 'cave' from
    // a bare word.
    EXPECT_EQ(registry->attr("level").str(), "'cave'");
    EXPECT_EQ(registry->attr("coins").str(), "12");

    // The first save differs from the handwritten file, but a second round must give the same
    // bytes, or the file would change from run to run.
    preferences::load_preferences();
    preferences::save_preferences();
    EXPECT_EQ(first, sys::read_file(default_file()));
}

// Truncating the thousandths would lose one on some values (251 reads as 250.99998).
TEST_F(PreferencesTest, VolumesKeepTheirThousandths) {
    // Covers both ends of the range and values between them. On its way through the store, 251
    // becomes the float 0.251 and has to come back as 251.
    for (int n : {0, 1, 251, 253, 502, 511, 700, 999, 1000}) {
        const std::string text = std::to_string(n);
        write_preferences("[p]\nmusic_volume=\"" + text + "\"\nsound_volume=\"" + text +
                          "\"\n[/p]\n");
        preferences::load_preferences();
        const ksn::const_node_ptr node = saved();
        EXPECT_EQ(text, node->attr("music_volume").str());
        EXPECT_EQ(text, node->attr("sound_volume").str());
    }
}

TEST_F(PreferencesTest, SaveWritesTheRuntimeValuesAndIsSilentOnFailure) {
    // The highest control number is saved as key_tongue, so this also shows that saving reaches
    // the last key.
    store_.set_keycode(preferences::control_count - 1, 9);
    const ksn::const_node_ptr node = saved();
    EXPECT_EQ(node->attr("key_tongue").str(), "9");
    ASSERT_TRUE(node->get_child("registry"));
    // No file was loaded, so the 9 can only come from the store's write_registry_contents.
    EXPECT_EQ(node->get_child("registry")->attr("score").str(), "9");

    preferences::set_preferences_path(home_ / "no/such/folder");
    diagnostics::capture printed;
    // The parent folders are missing. The call must return normally, print nothing and not create
    // them to make room for the file.
    preferences::save_preferences();
    EXPECT_EQ(printed.take(), "");
    EXPECT_FALSE(std::filesystem::exists(home_ / "no/such/folder/preferences.cfg"));
}

}  // namespace
