/*
 * Drives a level_runner one cycle at a time on a clock the tests control, and checks pacing,
 * pausing, dialogs, debug keys and level changes. A test queues input events or sets the player's
 * on_process, runs cycles, then reads clock.swaps for the frames drawn and clock.delays for the
 * waits. Time passes as work when a hook adds to clock.now. The runner works on the fixture's lvl,
 * level_cfg and original_level_cfg themselves, so a change of level or restart point shows up in
 * them.
 */
#include "runtime/level_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "gui/message_box.hpp"
#include "level/load_level.hpp"
#include "runner_test_support.hpp"
#include "runtime/runtime_hooks.hpp"
#include "runtime/sound.hpp"
#include "runtime/stats.hpp"

namespace {

using input_test_support::push;

int total(const std::vector<int>& v) {
    return std::accumulate(v.begin(), v.end(), 0);
}

// The kinds of the records buffered for the level, but for the movement samples taken at random.
std::vector<std::string> records_of(const std::string& level_id) {
    std::vector<std::string> kinds;
    // Taking the records empties the buffer, so each call sees just what was recorded since the
    // last one. The checks for a single "quit" further down rely on that.
    stats::batch buffered = stats::take_buffered();
    for (const stats::const_record_ptr& r : buffered[level_id]) {
        if (std::string(r->id()) != "move") kinds.push_back(r->id());
    }
    return kinds;
}

class LevelRunner : public runner_test {
protected:
    void SetUp() override {
        runner_test::SetUp();
        player = new runner_player;
        lvl = make_level("start.cfg", player);
    }

    runner_player_ptr player;
    level_ptr lvl;
};

}  // namespace

TEST_F(LevelRunner, CyclesOfThirtyMillisecondsDrawOneFrameInFour) {
    for (const int players : {1, 2}) {
        SCOPED_TRACE(players);
        // The second argument is the number of players. With 2 the game counts as networked, and
        // its schedule may not be shifted to forgive lateness.
        controls::new_level(0, players, 0);
        clock.swaps = 0;
        clock.delays.clear();
        // Each cycle costs 30 ms where the schedule allows 20, so 40 cycles take 1200 ms instead
        // of 800 and end 400 ms behind. The hook is set on each pass because the pass before
        // cleared it.
        player->on_process = [this](runner_player&, level&) { clock.now += 30; };
        level_runner runner(lvl, level_cfg, original_level_cfg);
        const int offset = runner.schedule_offset();
        EXPECT_EQ(run_cycles(runner, 40), 40);
        EXPECT_EQ(clock.swaps, 10);
        EXPECT_TRUE(clock.delays.empty()) << "a late cycle never sleeps";
        if (players == 1) {
            // The schedule starts again from the late cycles: cheap cycles wait at once.
            EXPECT_GT(runner.schedule_offset(), offset);
            player->on_process = nullptr;
            run_cycles(runner, 1);
            ASSERT_EQ(clock.delays.size(), 1u);
            EXPECT_GT(clock.delays[0], 1);
            EXPECT_LE(clock.delays[0], 20);
        } else {
            // A networked game keeps its schedule: 400 ms late, it catches up over 20 cheap
            // cycles, still drawing one in four and never sleeping, then waits again.
            EXPECT_EQ(runner.schedule_offset(), offset);
            player->on_process = nullptr;
            run_cycles(runner, 20);
            EXPECT_TRUE(clock.delays.empty());
            // The 10 frames drawn while late, plus 20 / 4 = 5 during the catch-up. Each free cycle
            // wins back 20 ms, so 20 of them use up the 400 ms.
            EXPECT_EQ(clock.swaps, 15);
            run_cycles(runner, 1);
            EXPECT_EQ(clock.delays, std::vector<int>{20});
        }
    }
}

TEST_F(LevelRunner, PausingMovesTheScheduleAlong) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 5);
    push_key(SDLK_p, KMOD_LCTRL);
    run_cycles(runner, 1);
    ASSERT_TRUE(runner.paused());
    // A paused cycle does not advance the cycle count, so these values are what the runner must
    // still show after the pause.
    const int cycle = runner.cycle(), processed = player->processed, swaps = clock.swaps;
    clock.delays.clear();
    // Five seconds paused: nothing is processed, frames still draw, each cycle waits its time.
    run_cycles(runner, 250);
    EXPECT_EQ(runner.cycle(), cycle);
    EXPECT_EQ(player->processed, processed);
    EXPECT_EQ(clock.swaps, swaps + 250);
    EXPECT_EQ(total(clock.delays), 250 * 20);
    push_key(SDLK_p, KMOD_RCTRL);
    clock.delays.clear();
    run_cycles(runner, 10);
    EXPECT_FALSE(runner.paused());
    // Had the schedule stayed put, the game would be 5000 ms behind here and these ten cycles
    // would run without any wait.
    EXPECT_EQ(clock.delays, std::vector<int>(10, 20)) << "no race to catch up";
}

TEST_F(LevelRunner, EscapeOpensThePauseDialogOncePerCycle) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    // Queues an Escape from inside the dialog's own loop, which closes it. Without an answer the
    // modal dialog would keep play_cycle from returning, so this object has to outlive that call.
    const dialog_frames answered([] { push(input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE)); });
    push_key(SDLK_ESCAPE);
    push_key(SDLK_ESCAPE);
    EXPECT_TRUE(runner.play_cycle());
    // Each modal run leaves its listener reset behind in the queue.
    const std::vector<SDL_Event> left = input_test_support::take_queue();
    // Two Escapes were queued but one reset is left, so the second key did not open another
    // dialog.
    EXPECT_EQ(std::count_if(left.begin(), left.end(), input::is_listener_reset), 1);
    EXPECT_GT(answered.frames, 0);
    EXPECT_FALSE(runner.done());
}

TEST_F(LevelRunner, ThePauseDialogAndTheWindowEndTheLevel) {
    struct case_t {
        const char* name;
        SDL_Event answer;
        bool done, quit;
        const char* restart;
    };
    const case_t cases[] = {
        {"Escape resumes", input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE), false, false,
         "start.cfg"},
        {"Return exits", input_test_support::key_event(SDL_KEYDOWN, SDLK_RETURN), true, true,
         "start.cfg"},
        {"closing the window exits", input_test_support::quit_event(), true, true, "start.cfg"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner may rewrite this string, so each case starts from the same restart level.
        original_level_cfg = "start.cfg";
        level_runner runner(lvl, level_cfg, original_level_cfg);
        const SDL_Event answer = c.answer;
        const dialog_frames answered([answer] { push(answer); });
        push_key(SDLK_ESCAPE);
        EXPECT_EQ(runner.play_cycle(), !c.quit);
        // Clears what the dialog left in the queue, which the next case's runner would otherwise
        // handle as its own input.
        input_test_support::drain_queue();
        EXPECT_EQ(runner.done(), c.done);
        EXPECT_EQ(runner.quit(), c.quit);
        EXPECT_EQ(original_level_cfg, c.restart);
        // Leaving through the dialog or the window buffers one "quit" record for the level, and
        // resuming buffers none.
        EXPECT_EQ(records_of("start.cfg"), c.quit ? std::vector<std::string>{"quit"}
                                                  : std::vector<std::string>{});
    }

    level_runner runner(lvl, level_cfg, original_level_cfg);
    // Going to the title screen ends the level without quitting the game: done() is set, quit() is
    // not, and the restart level is replaced.
    runner.handle_pause_game_result(PAUSE_GAME_GO_TO_TITLESCREEN);
    EXPECT_TRUE(runner.done());
    EXPECT_FALSE(runner.quit());
    EXPECT_EQ(original_level_cfg, "titlescreen.cfg");

    // The events after the window closed are still handled.
    level_runner closed(lvl, level_cfg, original_level_cfg);
    push(input_test_support::quit_event());
    push_key(SDLK_p, KMOD_LCTRL);
    EXPECT_FALSE(closed.play_cycle());
    EXPECT_TRUE(closed.quit());
    EXPECT_TRUE(closed.paused());
    EXPECT_EQ(records_of("start.cfg"), std::vector<std::string>{"quit"});

    // A dialog sequence closed with the window interrupts the level's cycle.
    level_runner interrupted(lvl, level_cfg, original_level_cfg);
    player->on_process = [](runner_player&, level&) {
        // Thrown from the middle of processing, the exception does not leave play_cycle. It comes
        // out as a false result and the same "quit" record as an exit from the pause dialog.
        throw interrupt_game_exception(PAUSE_GAME_QUIT);
    };
    EXPECT_FALSE(interrupted.play_cycle());
    EXPECT_TRUE(interrupted.done());
    EXPECT_EQ(records_of("start.cfg"), std::vector<std::string>{"quit"});
}

TEST_F(LevelRunner, AMessageBoxRunsInPlaceOfTheLevel) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 1);
    const int offset = runner.schedule_offset(), processed = player->processed;
    message_box::show("A sign by the road.");
    push_key(SDLK_p, KMOD_LCTRL);
    run_cycles(runner, 3);
    EXPECT_EQ(player->processed, processed);
    // The offset moves on by 20 ms for each cycle the box takes. Unlike a pause, these cycles are
    // counted: 1 before the box and 3 with it give the 4 checked below.
    EXPECT_EQ(runner.schedule_offset(), offset + 3 * 20);
    EXPECT_FALSE(runner.paused()) << "the box takes the keys";
    EXPECT_EQ(runner.cycle(), 4);
    message_box::close();
    run_cycles(runner, 1);
    EXPECT_EQ(player->processed, processed + 1);
}

TEST_F(LevelRunner, TheSavedGameLoadsBackIntoTheSameLevel) {
    // The level has to exist as a file here, since it is loaded by name rather than built in
    // memory.
    write_level("start.cfg");
    lvl = level_ptr(load_level("start.cfg"));
    lvl->add_player(player);
    level_runner runner(lvl, level_cfg, original_level_cfg);
    const diagnostics::capture captured;
    // Ctrl wins over Alt: a save and no screenshot.
    push_key(SDLK_s, SDLMod(KMOD_LCTRL | KMOD_LALT));
    run_cycles(runner, 1);
    const std::string save = std::string(preferences::user_data_path()) + "save.cfg";
    ASSERT_TRUE(sys::file_exists(save));
    EXPECT_FALSE(sys::file_exists(std::string(preferences::user_data_path()) + "screenshot.png"));
    const level_ptr saved(load_level("save.cfg"));
    // The save is read from save.cfg but keeps the id of the level it was made in, so a loaded
    // game still knows where it belongs.
    EXPECT_EQ(saved->id(), "start.cfg");
    EXPECT_EQ(saved->title(), "start.cfg");
    EXPECT_EQ(saved->boundaries(), lvl->boundaries());

    push_key(SDLK_s, KMOD_RALT);
    run_cycles(runner, 1);
    EXPECT_TRUE(sys::file_exists(std::string(preferences::user_data_path()) + "screenshot.png"));
}

TEST_F(LevelRunner, CtrlWGoesToTheNextKnownLevel) {
    struct case_t {
        std::vector<std::string> files;
        const char* from;
        const char* to;
    };
    // The files are taken in name order and the last wraps to the first, so c.cfg leads to a.cfg.
    // A level that is not among them goes to the second file, or to the only one there is.
    const case_t cases[] = {
        {{"a.cfg", "b.cfg", "c.cfg"}, "a.cfg", "b.cfg"},
        {{"a.cfg", "b.cfg", "c.cfg"}, "c.cfg", "a.cfg"},
        {{"a.cfg", "b.cfg", "c.cfg"}, "start.cfg", "b.cfg"},
        {{"a.cfg"}, "start.cfg", "a.cfg"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.from);
        // Empties the directory, so that the known levels are exactly the files of this case.
        std::filesystem::remove_all("data/level");
        std::filesystem::create_directories("data/level");
        for (const std::string& f : c.files)
            write_level(f);
        lvl = make_level(c.from, player);
        level_runner runner(lvl, level_cfg, original_level_cfg);
        push_key(SDLK_w, KMOD_LCTRL);
        run_cycles(runner, 1);
        EXPECT_EQ(lvl->id(), c.to);
        EXPECT_EQ(level::current().id(), c.to);
        // Jumping with the debug key leaves level_cfg alone, while lvl and the current level both
        // change.
        EXPECT_EQ(level_cfg, "start.cfg");
    }
}

TEST_F(LevelRunner, DebugKeysFlipTheirSettings) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    const bool muted = sound::muted(), scaling = preferences::use_pretty_scaling(),
               fullscreen = preferences::fullscreen();
    // A chord handled after its keys went up still has its modifiers: those of its key event.
    input_test_support::devices().mod = KMOD_NONE;
    push_key(SDLK_m, KMOD_LCTRL);
    push_key(SDLK_l, KMOD_RCTRL);
    // Alt+P flips the same scaling setting as the Ctrl+L before it, so the two cancel out and the
    // setting ends as it began.
    push_key(SDLK_p, KMOD_LALT);
    // F alone and Alt+F do nothing.
    push_key(SDLK_f);
    push_key(SDLK_f, KMOD_LALT);
    run_cycles(runner, 1);
    EXPECT_NE(sound::muted(), muted);
    EXPECT_EQ(preferences::use_pretty_scaling(), scaling) << "flipped twice";
    EXPECT_FALSE(runner.paused()) << "Alt+P is no pause";
    EXPECT_EQ(preferences::fullscreen(), fullscreen);
    // Muting is global state that outlasts the runner, so it is put back for the tests that
    // follow.
    sound::mute(muted);
}

TEST_F(LevelRunner, TheConsoleRunsAFormulaAgainstThePlayerOutOfTheSchedule) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 1);
    // Types a text as key presses and ends it with Return. The character goes into the unicode
    // field as well as the key symbol.
    const auto type = [](const std::string& text) {
        for (char ch : text) {
            SDL_Event e = input_test_support::key_event(SDL_KEYDOWN, SDLKey(ch));
            e.key.keysym.unicode = Uint16(ch);
            push(e);
        }
        push(input_test_support::key_event(SDL_KEYDOWN, SDLK_RETURN));
    };
    push_key(SDLK_d, KMOD_LCTRL);
    // The player's x is 100, so this gives the command 101. The second formula lacks its closing
    // parenthesis: it is reported as an error and adds no command. Escape then closes the console,
    // all within one play_cycle.
    type("x + 1");
    type("(1 +");
    push(input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    // The console's frame takes five seconds.
    clock.on_swap = [this] { clock.now += 5000; };
    const int offset = runner.schedule_offset();
    diagnostics::capture captured;
    runner.play_cycle();
    clock.on_swap = nullptr;
    EXPECT_NE(captured.take().find("ERROR IN CONSOLE FORMULA"), std::string::npos);
    ASSERT_EQ(player->commands.size(), 1u);
    EXPECT_EQ(player->commands[0], variant(101));
    // The time spent in the console is added to the schedule, so the level does not race through
    // five seconds of cycles afterwards.
    EXPECT_GE(runner.schedule_offset(), offset + 5000);
    clock.delays.clear();
    run_cycles(runner, 1);
    // The console's five seconds do not count: the cycle that opened it and this one wait out
    // their frames.
    EXPECT_EQ(clock.delays, std::vector<int>{40});
}

TEST_F(LevelRunner, TheEditorHandsBackTheLevelItEdited) {
    write_level("edited.cfg");
    runtime_hooks hooks = get_runtime_hooks();
    // The hook's lambda captures nothing, so it reaches the fixture's clock through this static
    // pointer.
    static test_clock* editing_clock;
    editing_clock = &clock;
    hooks.edit_level = [](const std::string& id, int x, int y) {
        EXPECT_EQ(id, "start.cfg");
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, -2);
        editing_clock->now += 3000;
        return std::string("edited.cfg");
    };
    set_runtime_hooks(hooks);
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 1);
    // The editor gets the camera position divided by 100 and cut toward zero: 399 becomes 3 and
    // -250 becomes -2, not -3.
    last_draw_position().x = 399;
    last_draw_position().y = -250;
    const int offset = runner.schedule_offset();
    push_key(SDLK_e, KMOD_LCTRL);
    run_cycles(runner, 1);
    // The hooks are global, so the editor hook is removed before its pointer to this fixture's
    // clock goes stale.
    hooks.edit_level = nullptr;
    set_runtime_hooks(hooks);
    EXPECT_EQ(lvl->id(), "edited.cfg");
    EXPECT_EQ(&level::current(), lvl.get());
    EXPECT_EQ(level_cfg, "start.cfg");
    EXPECT_EQ(runner.schedule_offset(), offset + 3000);
}

TEST(LevelRunnerWindow, AResizeKeepsTheAspect) {
    struct case_t {
        int w0, h0, w, h, width, height;
    };
    // The side that changed sets the other by the old ratio: 1000 * 600 / 800 = 750, and 700 * 600
    // / 800 = 525. A width of 1 would give a height of 0.75, which is 0 in whole pixels, so 4 by 3
    // comes out instead. When an old side is 0, the side worked out from it becomes 32767.
    const case_t cases[] = {
        {800, 600, 1000, 600, 1000, 750},
        {800, 600, 700, 600, 700, 525},
        {800, 600, 800, 600, 800, 600},
        {800, 600, 640, 480, 640, 480},
        // Neither side falls to 0, nothing divides by 0.
        {800, 600, 1, 600, 4, 3},
        {800, 600, 1, 1, 4, 3},
        {0, 600, 800, 600, 800, 32767},
        {800, 0, 800, 600, 32767, 600},
    };
    for (const case_t& c : cases) {
        int width = 0, height = 0;
        level_runner::fit_window_size(c.w0, c.h0, c.w, c.h, &width, &height);
        EXPECT_EQ(width, c.width) << c.w0 << "x" << c.h0 << " to " << c.w << "x" << c.h;
        EXPECT_EQ(height, c.height) << c.w0 << "x" << c.h0 << " to " << c.w << "x" << c.h;
    }
}

TEST_F(LevelRunner, ASecondOfCyclesIsCounted) {
    // Starting on a whole second puts the next one exactly 50 cycles of 20 ms away. The 51st cycle
    // is the first to see it.
    clock.now = 100000;
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 60);
    // The cycle that sees the second change still counts in the one before.
    EXPECT_EQ(runner.last_second().cycles_per_second, 51);
    EXPECT_EQ(runner.last_second().fps, 51);
    // The idle time covers 50 waits, not 51, because the cycle that sees the change has not yet
    // waited when the totals are taken.
    EXPECT_EQ(runner.last_second().idle, 50 * 20);
}

TEST_F(LevelRunner, ASkippedDialogSequenceNeitherDrawsNorWaits) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    run_cycles(runner, 1);
    const int swaps = clock.swaps, offset = runner.schedule_offset();
    clock.delays.clear();
    start_skipping_game();
    run_cycles(runner, 10);
    stop_skipping_game();
    EXPECT_EQ(clock.swaps, swaps);
    EXPECT_TRUE(clock.delays.empty());
    // The ten cycles are counted although no time passed, so the offset goes back 20 ms for each.
    // The next cycle is then due when it would have been without the skipping.
    EXPECT_EQ(runner.schedule_offset(), offset - 10 * 20);
    EXPECT_EQ(runner.cycle(), 11);
}

// The camera is game state (characters off the screen wait), so it must follow the player
// whether or not a late frame is drawn: a slow machine plays the same game as a fast one.
TEST_F(LevelRunner, TheCameraFollowsThePlayerInFramesNotDrawn) {
    std::vector<std::vector<int>> cameras;
    for (const int cost : {0, 30}) {
        SCOPED_TRACE(cost);
        runner_player_ptr walker(new runner_player(100, 300));
        level_ptr wide = make_level("start.cfg", walker);
        // The level must be much wider than the screen, or the camera would have no room to
        // scroll.
        wide->set_boundaries(rect(0, 0, 4000, 600));
        // The draw position is shared by all runners. Without this reset the second walk would
        // start from where the first one left the camera.
        last_draw_position() = screen_position();
        walker->on_process = [this, cost](runner_player& p, level&) {
            // The step depends on the cycle and not on the clock, so both walks put the player in
            // the same place at each cycle.
            p.set_centi_x(p.centi_x() + 700);
            clock.now += Uint32(cost);
        };
        clock.swaps = 0;
        level_runner runner(wide, level_cfg, original_level_cfg);
        std::vector<int> xs;
        // The position is taken after each cycle, drawn or not. With a cost of 30 ms only 10 of
        // the 40 cycles draw, so most entries come from frames that were skipped.
        for (int i = 0; i < 40 && runner.play_cycle(); ++i)
            xs.push_back(last_draw_position().x);
        EXPECT_EQ(clock.swaps, cost == 0 ? 40 : 10);
        cameras.push_back(xs);
    }
    // Two cameras that stood still would also compare equal, so movement is checked first.
    EXPECT_GT(cameras[0].back(), cameras[0].front()) << "the camera never moved";
    EXPECT_EQ(cameras[0], cameras[1]);
}
