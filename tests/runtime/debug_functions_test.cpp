// The debug functions: debug's command and debug_fn's pass-through, in and out of debug mode, and
// the console over the frozen meadow, played by pushed keys: lines run on the object, their
// results and errors on the overlay, the history walked with Up and Down, Escape and the window's
// close request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/custom_object.hpp"
#include "objects/player_info.hpp"
#include "objects/type_test_support.hpp"
#include "dialog_test_support.hpp"
#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

std::vector<std::string>& overlay() {
    static std::vector<std::string> lines;
    return lines;
}

SDL_Event typed(SDLKey key, char c = 0) {
    SDL_Event e = key_event(SDL_KEYDOWN, key);
    e.key.keysym.unicode = Uint16(c);
    return e;
}

// The keys of a line and its Return.
void type_line(const std::string& text) {
    for (char c : text)
        push(typed(SDLKey(c), c));
    push(typed(SDLK_RETURN, '\r'));
}

class DebugFunctions : public meadow_with_host {
protected:
    void SetUp() override {
        meadow_with_host::SetUp();
        saved_ = get_object_functions_hooks();
        object_functions_hooks hooks = saved_;
        hooks.add_debug_message = [](const std::string& text) { overlay().push_back(text); };
        set_object_functions_hooks(hooks);
        overlay().clear();
        host_->set_value("x", variant(5));
    }
    void TearDown() override {
        preferences::parse_arg("--debug");
        set_object_functions_hooks(saved_);
        meadow_with_host::TearDown();
    }

    object_functions_hooks saved_;
};

TEST_F(DebugFunctions, DebugPrintsItsArgumentsWhenItsCommandRuns) {
    ASSERT_TRUE(preferences::parse_arg("--debug"));
    diagnostics::capture printed;
    const variant command = evaluate("debug('x =', x, [1, 'a'])");
    EXPECT_EQ(printed.take(), "") << "nothing before the command runs";
    host_->execute_command(command);
    EXPECT_EQ(printed.take(), "CONSOLE: 'x =' 5 [1, 'a']\n");
    EXPECT_EQ(overlay(), std::vector<std::string>{"'x =' 5 [1, 'a']"});

    // Out of debug mode the arguments are not evaluated: this one would add to x.
    ASSERT_TRUE(preferences::parse_arg("--no-debug"));
    EXPECT_TRUE(evaluate("debug(x / 0)").is_null());
    EXPECT_EQ(printed.take(), "");
}

TEST_F(DebugFunctions, DebugFnPassesItsValueThroughInBothModes) {
    for (const char* mode : {"--debug", "--no-debug"}) {
        ASSERT_TRUE(preferences::parse_arg(mode));
        overlay().clear();
        diagnostics::capture printed;
        EXPECT_EQ(evaluate("debug_fn('here', x + 1)"), variant(6)) << mode;
        const bool on = std::string(mode) == "--debug";
        EXPECT_EQ(printed.take(), on ? "CONSOLE: 'here'\n" : "") << mode;
        EXPECT_EQ(overlay().size(), on ? 1u : 0u) << mode;
    }
}

// The console runs each line on the host at once, its result or error on the overlay, and stays
// open until Escape is the last key of a frame.
TEST_F(DebugFunctions, TheConsoleRunsLinesOnTheObject) {
    frame_script script([&](int frame) {
        if (frame == 0) {
            type_line("set(x, 100)");
            type_line("debug_fn(1)");
            type_line("x +");
            push(typed(SDLK_ESCAPE));
            push(typed(SDLK_a, 'a'));
        } else if (frame == 1) {
            push(typed(SDLK_ESCAPE));
        }
    });
    host_->execute_command(evaluate("debug_console()"));
    // The frame of the pushes, the one of the second Escape, and the last, drawn as it closes.
    EXPECT_EQ(frame_script::frames(), 3);
    EXPECT_EQ(host_->x(), 100);
    ASSERT_EQ(overlay().size(), 3u);
    EXPECT_NE(overlay()[0], "error parsing formula") << "the command's own text";
    EXPECT_EQ(overlay()[1], "error parsing formula") << "the wrong number of arguments";
    EXPECT_EQ(overlay()[2], "error parsing formula") << "a line that does not parse";
}

// a, b, c; then Up, Up, Down brings c back, and Up, Up, Down, Down an empty entry. A second
// opening of the same command starts with no lines.
TEST_F(DebugFunctions, UpAndDownWalkTheLinesOfThisOpening) {
    const variant console = evaluate("debug_console()");
    const auto keys = [](std::initializer_list<SDLKey> list) {
        for (SDLKey k : list)
            push(typed(k));
    };
    frame_script script([&](int frame) {
        if (frame != 0) return;
        type_line("add(x, 1)");
        type_line("add(x, 10)");
        type_line("add(x, 100)");
        keys({SDLK_UP, SDLK_UP, SDLK_DOWN, SDLK_RETURN});
        keys({SDLK_UP, SDLK_UP, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    });
    host_->execute_command(console);
    EXPECT_EQ(host_->x(), 5 + 111 + 100);
    ASSERT_EQ(overlay().size(), 5u);
    EXPECT_EQ(overlay().back(), "(null)") << "the empty line";

    frame_script again([&](int frame) {
        if (frame == 0) keys({SDLK_UP, SDLK_RETURN, SDLK_ESCAPE});
    });
    host_->execute_command(console);
    EXPECT_EQ(host_->x(), 216) << "no line from the first opening";
}

// The window's close request closes the console and is put back for the play loop.
TEST_F(DebugFunctions, TheWindowsCloseRequestReachesThePlayLoop) {
    frame_script script([&](int frame) {
        if (frame == 0) push(quit_event());
    });
    host_->execute_command(evaluate("debug_console()"));
    EXPECT_EQ(frame_script::frames(), 2);
    // The window may have sent events of its own meanwhile.
    const std::vector<SDL_Event> left = take_queue();
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const SDL_Event& e) { return e.type == SDL_QUIT; }),
              1);
}

}  // namespace
