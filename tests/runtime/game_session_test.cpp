// velmorin played as a person plays it: started on an X server of the case's own, driven by real
// X input (xdotool), and read back from what it prints and from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "program_test_support.hpp"
#include "stats_test_server.hpp"

namespace {

using program_test_support::in_order;
using program_test_support::screen;

// Where the title screen shows its daylight sky (the dialog's point just below "press jump", inside
// the dialog), and the middle of the pause dialog's "Resume" and "Exit Game" on the
// 800 x 600 window (the one-column layout).
const int sky_x = 100, sky_y = 200, dialog_x = 330, dialog_y = 242;
const int resume_x = 400, resume_y = 272, exit_x = 400, exit_y = 482;

bool sky(const screen& s, int x, int y) {
    return s.blue(x, y) > 200 && s.green(x, y) > 160 && s.red(x, y) > 120;
}

// The dialog darkens the middle of the screen; the scene beside it stays.
bool pause_dialog(const screen& s) {
    const int x = dialog_x, y = dialog_y;
    return s.red(x, y) + s.green(x, y) + s.blue(x, y) < 200 && sky(s, sky_x, sky_y);
}

class GameSession : public program_session {
protected:
    // Starts the game in the folder (the repository by default) and waits for its window and
    // the sky of its first level drawn in it.
    void start(const std::vector<std::string>& options = {}, const std::string& folder = "") {
        ASSERT_NO_FATAL_FAILURE(launch(options, folder));
        ASSERT_TRUE(wait_for([](const screen& s) { return sky(s, sky_x, sky_y); }))
            << "the title screen never showed";
        // Keys go to the window under the pointer.
        ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300"}).status, 0);
    }
    bool wait_for_file(const std::string& path) {
        for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::filesystem::exists(path);
    }
    // Escape, and the pause dialog over the scene.
    void pause() {
        ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300", "key", "Escape"}).status, 0);
        ASSERT_TRUE(wait_for(pause_dialog)) << "no pause dialog";
    }
    // "Exit Game" of the pause dialog, and the game's end with status 0.
    void exit_game() {
        ASSERT_NO_FATAL_FAILURE(click(exit_x, exit_y));
        ASSERT_TRUE(game_->wait(20000)) << "Exit Game did not end the game";
        EXPECT_EQ(game_->status(), 0);
    }
    // As a window manager asks a window to close.
    void close_window() {
        ASSERT_TRUE(program_test_support::ask_window_to_close(server_->display(),
                                                              std::stoul(window_)));
    }
};

}  // namespace

TEST_F(GameSession, TheTitleScreenPausesResumesAndExits) {
    ASSERT_NO_FATAL_FAILURE(start());
    last_.save("title", 800, 600);
    EXPECT_NE(tool("xprop", {"-id", window_, "WM_HINTS"}).out.find("bitmap id # to use for icon"),
              std::string::npos)
        << "no window icon";

    // The game's own screenshot, and a saved game.
    ASSERT_EQ(tool("xdotool", {"key", "alt+s"}).status, 0);
    ASSERT_TRUE(wait_for_file("user/screenshot.png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::copy_file("user/screenshot.png",
                               gl_test_support::frames_dir() +
                                   "/GameSession.TheTitleScreenPausesResumesAndExits-play.png",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(tool("xdotool", {"key", "ctrl+s"}).status, 0);
    EXPECT_TRUE(wait_for_file("user/save.cfg"));

    ASSERT_EQ(tool("xdotool", {"key", "Escape"}).status, 0);
    ASSERT_TRUE(wait_for(pause_dialog)) << "no pause dialog";
    last_.save("pause", 800, 600);
    ASSERT_EQ(tool("xdotool", {"mousemove", std::to_string(resume_x), std::to_string(resume_y),
                               "click", "1"})
                  .status,
              0);
    EXPECT_TRUE(wait_for([](const screen& s) { return sky(s, dialog_x, dialog_y); }))
        << "Resume left the dialog open";
    EXPECT_TRUE(game_->running());

    ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300", "key", "Escape"}).status, 0);
    ASSERT_TRUE(wait_for(pause_dialog));
    ASSERT_EQ(tool("xdotool", {"mousemove", std::to_string(exit_x), std::to_string(exit_y),
                               "click", "1"})
                  .status,
              0);
    ASSERT_TRUE(game_->wait(20000)) << "Exit Game did not end the game";
    EXPECT_EQ(game_->status(), 0);
    EXPECT_TRUE(std::filesystem::exists("user/preferences.cfg"));
    const std::string err = sys::read_file("game.err");
    EXPECT_TRUE(in_order(err, {"Velmorin engine version 1.1.1\n", "Preferences dir: ",
                               "OpenGL vendor: ", "JOYSTICKS: ", "initialized 0 joysticks\n",
                               "SAVED SCREENSHOT TO", "SAVING...\n"}));
    EXPECT_TRUE(std::filesystem::is_empty("home"));
}

namespace {

// What the game prints as it starts loading each level, the preloaded ones too.
const char* const level_load = "START LOAD LEVEL\n";

// The gold of the game's name over the title screen.
bool title_shows(const screen& s) {
    int gold = 0;
    for (int y = 120; y < 190; y += 2) {
        for (int x = 180; x < 620; x += 2)
            gold += s.red(x, y) > 200 && s.green(x, y) > 140 && s.blue(x, y) < 110;
    }
    return gold > 200;
}

}  // namespace

// Jump pressed on the title screen, as a player presses it, leads into the meadow.
TEST_F(GameSession, PressingJumpOnTheTitleScreenLeadsIntoTheMeadow) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(title_shows(last_)) << "no title over the title screen";
    ASSERT_EQ(count_output(level_load), 1);
    last_.save("title", 800, 600);
    ASSERT_EQ(tool("xdotool", {"keydown", "a", "sleep", "0.3", "keyup", "a"}).status, 0);
    ASSERT_TRUE(wait_for_output(level_load, 2)) << "jump loaded no level";
    ASSERT_TRUE(wait_for([](const screen& s) { return !title_shows(s) && sky(s, sky_x, sky_y); }))
        << "the meadow does not show";
    last_.save("meadow", 800, 600);
    ASSERT_NO_FATAL_FAILURE(pause());
    ASSERT_NO_FATAL_FAILURE(exit_game());
    EXPECT_EQ(count_output(level_load), 2);
    EXPECT_NE(sys::read_file("user/stats/meadow.cfg").find("[load"), std::string::npos)
        << "the meadow kept no load record";
    EXPECT_EQ(sys::read_file("game.err").find("ERROR"), std::string::npos);
}

// The title screen's right edge leads into the meadow too: the hero walks off it, jumping up
// its hill, as a player plays it, right held and jump pressed in the window. As a jump there
// leads on by itself, the case plays a copy whose prompt leads nowhere.
TEST_F(GameSession, TheHeroWalksFromTheTitleScreenIntoTheMeadow) {
    const std::string game = here_ + "/game";
    program_test_support::copy_content(root_, game, {"data"});
    const std::string file = game + "/data/level/titlescreen.cfg";
    std::string title = sys::read_file(file);
    const std::string leads = "destination=\"'meadow.cfg'\"\n";
    ASSERT_NE(title.find(leads), std::string::npos);
    title.erase(title.find(leads), leads.size());
    ASSERT_TRUE(sys::write_file(file, title));

    ASSERT_NO_FATAL_FAILURE(start({}, game));
    ASSERT_TRUE(title_shows(last_)) << "no title over the title screen";
    ASSERT_EQ(count_output(level_load), 1);
    ASSERT_EQ(tool("xdotool", {"keydown", "Right"}).status, 0);
    // Jumps until the meadow is loaded, at most 20 s.
    bool arrived = false;
    for (int i = 0; i < 20 && !arrived; ++i) {
        ASSERT_EQ(tool("xdotool", {"keydown", "a", "sleep", "0.5", "keyup", "a", "sleep", "0.4"})
                      .status,
                  0);
        arrived = count_output(level_load) == 2;
        // The first jump, far from the edge, only jumps.
        if (i == 0) {
            ASSERT_FALSE(arrived) << "a jump led on by itself";
        }
    }
    ASSERT_EQ(tool("xdotool", {"keyup", "Right"}).status, 0);
    ASSERT_TRUE(arrived) << "the hero did not reach the meadow";
    ASSERT_TRUE(wait_for([](const screen& s) { return !title_shows(s) && sky(s, sky_x, sky_y); }))
        << "the meadow does not show";
    ASSERT_NO_FATAL_FAILURE(key("alt+s"));
    ASSERT_TRUE(wait_for_file("user/screenshot.png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::copy_file(
        "user/screenshot.png",
        gl_test_support::frames_dir() +
            "/GameSession.TheHeroWalksFromTheTitleScreenIntoTheMeadow-meadow.png",
        std::filesystem::copy_options::overwrite_existing);

    ASSERT_NO_FATAL_FAILURE(pause());
    last_.save("pause", 800, 600);
    ASSERT_NO_FATAL_FAILURE(exit_game());
    // The meadow's load record, kept at the exit.
    EXPECT_NE(sys::read_file("user/stats/meadow.cfg").find("[load"), std::string::npos);
}

TEST_F(GameSession, ClosingTheWindowEndsTheGame) {
    ASSERT_NO_FATAL_FAILURE(start());
    close_window();
    ASSERT_TRUE(game_->wait(20000)) << "closing the window did not end the game";
    EXPECT_EQ(game_->status(), 0);
    EXPECT_TRUE(std::filesystem::exists("user/preferences.cfg"));
}

namespace {

// The key-binding dialog stands at (200, 60) of the 800 x 600 window, wider than the pause
// dialog: its frame shows where the pause dialog leaves the scene.
const int controls_x = 250, controls_y = 320;
const int controls_button_y = 342, jump_key_x = 320, jump_key_y = 369, back_x = 400, back_y = 449;

bool controls_dialog(const screen& s) {
    const int x = controls_x - 30, y = controls_y;
    return s.red(x, y) + s.green(x, y) + s.blue(x, y) < 200 && sky(s, sky_x, sky_y);
}

}  // namespace

// The meadow played for a few seconds with the statistics going to a server of the case's own:
// the game's screenshot is uploaded, "Controls..." of the pause dialog binds jump to k for the
// next start, and at the exit the level's records reach the statistics folder and the server.
TEST_F(GameSession, TheMeadowPlaysBindsAKeyAndSendsItsRecords) {
    stats_test_server stats;
    std::filesystem::create_directories("user");
    std::ofstream("user/preferences.cfg")
        << "[preferences]\nstats_server=\"" << stats.address() << "\"\n[/preferences]\n";
    ASSERT_NO_FATAL_FAILURE(start({"--level", "meadow.cfg"}));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(game_->running());
    ASSERT_NO_FATAL_FAILURE(key("alt+s"));
    ASSERT_TRUE(wait_for_file("user/screenshot.png"));
    ASSERT_TRUE(stats.wait_for_requests(1, 10000)) << "no screenshot upload";
    EXPECT_EQ(stats.requests()[0].rfind("POST /cgi-bin/upload-screenshot", 0), 0u);
    std::filesystem::copy_file(
        "user/screenshot.png",
        gl_test_support::frames_dir() + "/GameSession.TheMeadowPlaysBindsAKeyAndSendsItsRecords-play.png",
        std::filesystem::copy_options::overwrite_existing);

    ASSERT_NO_FATAL_FAILURE(pause());
    ASSERT_NO_FATAL_FAILURE(click(resume_x, controls_button_y));
    ASSERT_TRUE(wait_for(controls_dialog)) << "Controls... opened no key-binding dialog";
    last_.save("controls", 800, 600);
    ASSERT_NO_FATAL_FAILURE(click(jump_key_x, jump_key_y));
    ASSERT_NO_FATAL_FAILURE(key("k"));
    ASSERT_NO_FATAL_FAILURE(click(back_x, back_y));
    ASSERT_TRUE(wait_for([](const screen& s) { return pause_dialog(s) && !controls_dialog(s); }))
        << "Back did not return to the pause dialog";
    ASSERT_NO_FATAL_FAILURE(exit_game());

    const ksn::const_node_ptr prefs = ksn::parse_ksn(sys::read_file("user/preferences.cfg"));
    EXPECT_EQ(prefs->attr("key_jump").str(), "107");
    EXPECT_EQ(prefs->attr("stats_server").str(), stats.address());
    EXPECT_NE(sys::read_file("user/stats/meadow.cfg").find("[load"), std::string::npos)
        << "no load record in the statistics folder";
    ASSERT_TRUE(stats.wait_for_requests(2, 1000)) << "the records were not uploaded at the exit";
    const std::string upload = stats.requests()[1];
    EXPECT_EQ(upload.rfind("POST /cgi-bin/upload-velmorin", 0), 0u);
    EXPECT_NE(upload.find("id=\"meadow.cfg\""), std::string::npos);
    EXPECT_TRUE(in_order(sys::read_file("game.err"), {"SAVED SCREENSHOT TO", "UPLOADED SCREENSHOT"}));
}

// A copy of the content compiled by the program (its objects and GUI into sheets, its levels),
// played with and without --compiled: the title screen and the pause dialog over it, drawn from
// the compiled sheets, are the same pixels as from the sources.
TEST_F(GameSession, CompiledContentPlaysAsTheSource) {
    const std::string game = here_ + "/game";
    program_test_support::copy_content(root_, game, {"data", "images"});
    for (const char* utility : {"--utility=object_compiler", "--utility=compile_levels"}) {
        const program_test_support::result compiled = program_test_support::run(
            VELMORIN_EXECUTABLE, {"--config-path=" + here_ + "/user", utility}, environment(),
            game, 120, "velmorin");
        ASSERT_EQ(compiled.status, 0) << utility << "\n" << compiled.err;
    }
    ASSERT_TRUE(std::filesystem::exists(game + "/images/compiled-0.png"));
    ASSERT_TRUE(std::filesystem::exists(game + "/data/compiled/gui.cfg"));

    // The clouds drift and the title's prompt blinks: rows where the source's scene moves by
    // itself while it plays are left out of the comparison.
    std::vector<screen> shown;
    std::vector<bool> still(600, true);
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled" : "source");
        // Drawn from the sheets alone.
        if (compiled) std::filesystem::remove_all(game + "/images/gui");
        ASSERT_NO_FATAL_FAILURE(start(compiled ? std::vector<std::string>{"--compiled"}
                                               : std::vector<std::string>{},
                                      game));
        // Screens taken one after the other for 2.5 s, and a dozen at least, see every picture
        // of the idle hero (a quarter of a second each) and "press jump" both shown and hidden
        // (0.4 s of each second), so their rows are left out whatever moment either pause
        // catches; both runs are watched, as a loaded machine takes fewer screens.
        {
            const screen before = last_;
            const auto watched = std::chrono::steady_clock::now();
            for (int taken = 0; taken < 12 || std::chrono::steady_clock::now() - watched <
                                                  std::chrono::milliseconds(2500);
                 ++taken) {
                const screen after = capture();
                for (int y = 0; y < 600; ++y) {
                    for (int x = 0; x < 800; ++x)
                        still[size_t(y)] = still[size_t(y)] && before.at(x, y) == after.at(x, y);
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(pause());
        // The scene behind the dialog stands still while it is open.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(wait_for(pause_dialog));
        shown.push_back(last_);
        last_.save(compiled ? "compiled" : "source", 800, 600);
        ASSERT_NO_FATAL_FAILURE(exit_game());
        const std::string err = sys::read_file("game.err");
        EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    }
    // A cloud's soft edge may not move in the sample while the frames come slowly: the rows
    // beside moving ones are left out too.
    std::vector<bool> kept = still;
    for (int y = 0; y < 600; ++y) {
        for (int d = -2; d <= 2; ++d)
            if (y + d >= 0 && y + d < 600 && !still[size_t(y + d)]) kept[size_t(y)] = false;
    }
    int compared = 0, differing = 0;
    std::string where;
    for (int y = 0; y < 600; ++y) {
        if (!kept[size_t(y)]) continue;
        ++compared;
        for (int x = 0; x < 800; ++x) {
            if (shown[0].at(x, y) == shown[1].at(x, y)) continue;
            if (++differing <= 8) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    // All but the clouds', the prompt's and the idle hero's rows, about a hundred, and more on
    // a loaded machine, which sees the clouds drift further while it watches.
    EXPECT_GT(compared, 400) << "rows that stay still";
    EXPECT_EQ(differing, 0) << "first at" << where;
}

namespace {

// A sage of the case's own stands beside the hero in a copy of the meadow and talks once the
// level has run a little: a greeting, the hero's question, then a choice whose "Yes" saves the
// game; after it a last page, which stays until answered.
const char* const sage_type =
    "[object_type]\nid=\"sage\"\nzorder=\"10\"\n[vars]\nsaid=\"0\"\n[/vars]\n"
    "on_process=\"if(vars.said = 0 and cycle > 40, [set(vars.said, 1), speech_dialog(self, "
    "['Welcome, traveller.'], level.player, ['Who are you?'], self, ['Shall I keep your game?', "
    "'Yes', [save_game(), set(vars.said, 2)], 'No', [set(vars.said, 2)]])], "
    "if(vars.said = 2, [set(vars.said, 3), speech_dialog(self, ['Farewell, then.'])]))\"\n"
    "[animation]\nid=\"stand\"\nimage=\"characters/velmorin.png\"\nrect=\"3,3,42,38\"\n"
    "frames=\"4\"\nframes_per_row=\"4\"\npad=\"3\"\nduration=\"12\"\n[/animation]\n"
    "[/object_type]\n";

// The speech window's plum inside along the bottom of the screen, left and right.
bool speech_window(const screen& s) {
    for (const int x : {100, 700}) {
        if (std::abs(s.red(x, 560) - 85) > 12 || std::abs(s.green(x, 560) - 53) > 12 ||
            std::abs(s.blue(x, 560) - 53) > 12)
            return false;
    }
    return true;
}

// The pixels of the speech window, below the speakers, whose pictures move while they talk.
std::vector<std::uint32_t> speech_window_pixels(const screen& s) {
    std::vector<std::uint32_t> part;
    for (int y = 500; y < 600; ++y)
        part.insert(part.end(), s.words.begin() + size_t(y) * s.w,
                    s.words.begin() + size_t(y) * s.w + 800);
    return part;
}

}  // namespace

// Talk played through the program: the sage's pages turn with the space key, Return takes the
// marked answer, whose command saves the game, and closing the window while the last page waits
// ends the game as the player's quit.
TEST_F(GameSession, TheSageTalksAndItsAnswerSavesTheGame) {
    const std::string game = here_ + "/game";
    program_test_support::copy_content(root_, game, {"data"});
    std::string level = sys::read_file(game + "/data/level/meadow.cfg");
    for (size_t at; (at = level.find("[character]")) != std::string::npos;)
        level.erase(at, level.find("[/character]", at) + 13 - at);
    const std::string id = "id=\"meadow.cfg\"";
    level.replace(level.find(id), id.size(), "id=\"talk.cfg\"");
    level.insert(level.rfind("[/level]"),
                 "[character]\ntype=\"velmorin_playable\"\nx=\"64\"\ny=\"408\"\nface_right=\"yes\"\n"
                 "is_human=\"yes\"\n[/character]\n[character]\ntype=\"sage\"\nx=\"240\"\n"
                 "y=\"408\"\nface_right=\"no\"\n[/character]\n");
    ASSERT_TRUE(sys::write_file(game + "/data/level/talk.cfg", level));
    ASSERT_TRUE(sys::write_file(game + "/data/objects/sage.cfg", sage_type));

    ASSERT_NO_FATAL_FAILURE(start({"--level", "talk.cfg"}, game));
    std::vector<std::vector<std::uint32_t>> pages;
    // Waits for the window to show a page it did not show before, whole: twice alike a moment
    // apart once its text has been revealed.
    const auto next_page = [&](const std::string& label) {
        std::vector<std::uint32_t> settled;
        for (int i = 0; i < 40; ++i) {
            if (!wait_for(speech_window)) return false;
            const std::vector<std::uint32_t> now = speech_window_pixels(last_);
            const bool seen = !pages.empty() && now == pages.back();
            if (!seen && now == settled) {
                pages.push_back(now);
                last_.save(label, 800, 600);
                return true;
            }
            settled = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    };
    ASSERT_TRUE(next_page("greeting")) << "the sage never spoke";
    ASSERT_NO_FATAL_FAILURE(key("space"));
    ASSERT_TRUE(next_page("question")) << "space did not turn to the hero's page";
    ASSERT_NO_FATAL_FAILURE(key("space"));
    ASSERT_TRUE(next_page("choice")) << "no page with the answers";
    EXPECT_FALSE(std::filesystem::exists("user/save.cfg"));
    ASSERT_NO_FATAL_FAILURE(key("Return"));
    ASSERT_TRUE(wait_for_file("user/save.cfg")) << "the answer did not save the game";
    ASSERT_TRUE(next_page("farewell")) << "no last page";

    close_window();
    ASSERT_TRUE(game_->wait(20000)) << "closing the window during the dialog did not end the game";
    EXPECT_EQ(game_->status(), 0);
    EXPECT_TRUE(std::filesystem::exists("user/preferences.cfg"));
    const std::string saved = sys::read_file("user/save.cfg");
    EXPECT_NE(saved.find("type=\"sage\""), std::string::npos) << saved;
    const std::string err = sys::read_file("game.err");
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
}
