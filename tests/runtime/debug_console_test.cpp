// The debug message overlay: lines only in debug mode, cut when long, the newest eight drawn from
// y = 80 over the scene through the level's hook.
#include "runtime/debug_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/font.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "runtime_screen_support.hpp"

namespace {

class DebugConsole : public runtime_screen {
protected:
    // Debug mode is on by default.
    void TearDown() override {
        preferences::parse_arg("--debug");
        runtime_screen::TearDown();
    }

    static int rendered_width(const std::string& text) {
        return font::render_text(text, graphics::color_white(), 14).width();
    }
};

int darkness(std::uint32_t p) {
    return 255 * 3 - int(p & 0xff) - int((p >> 8) & 0xff) - int((p >> 16) & 0xff);
}

TEST_F(DebugConsole, MessagesAreAddedOnlyInDebugModeAndLongOnesCut) {
    ASSERT_TRUE(preferences::parse_arg("--no-debug"));
    const size_t before = debug_console::messages().size();
    debug_console::add_message("not shown");
    EXPECT_EQ(debug_console::messages().size(), before) << "debug mode is off";

    ASSERT_TRUE(preferences::parse_arg("--debug"));
    const struct {
        std::string text, shown;
    } cases[] = {
        {std::string(100, 'x'), std::string(100, 'x')},
        {std::string(101, 'y'), std::string(90, 'y') + "..."},
        {std::string(89, 'z') + "\xc3\xa9" + "tail of it that goes on and on",
         std::string(89, 'z') + "..."},
    };
    for (const auto& c : cases) {
        debug_console::add_message(c.text);
        ASSERT_FALSE(debug_console::messages().empty());
        EXPECT_EQ(debug_console::messages().back().width(), rendered_width(c.shown))
            << c.text.size() << " bytes";
    }
}

TEST_F(DebugConsole, TheNewestEightAreDrawnFromY80) {
    // The lines are the process's and stay until newer ones push them out: the plain scene must
    // draw none of an earlier case's.
    RUN_IN_OWN_PROCESS();
    ASSERT_TRUE(preferences::parse_arg("--debug"));
    const level_ptr meadow(new level("meadow.cfg", level::from_file()));
    const std::vector<std::uint32_t> plain = draw(*meadow, 0, 60, "plain");
    // Message n has n digits, so each line's width tells which it is.
    for (int n = 1; n <= 9; ++n)
        debug_console::add_message(std::string(size_t(n), char('0' + n)));
    ASSERT_EQ(debug_console::messages().size(), 8u);
    EXPECT_EQ(debug_console::messages().front().width(), rendered_width("22"));
    EXPECT_EQ(debug_console::messages().back().width(), rendered_width("999999999"));

    start_frame();
    // Over grey each line stands on a band of half the grey, 10 pixels wider than the line and
    // 5 taller, the bands meeting.
    gl_test_support::clear_to(128, 128, 128);
    debug_console::draw();
    const std::vector<std::uint32_t> frame = finish_frame("grey");
    const std::uint32_t grey = rgba_word(128, 128, 128), band = rgba_word(64, 64, 64);
    int y = 80;
    for (const graphics::texture& line : debug_console::messages()) {
        const int right = line.width() + 10, bottom = y + line.height() + 3;
        for (int row : {y - 2, bottom - 1}) {
            EXPECT_EQ(at(frame, 0, row), band) << row;
            EXPECT_EQ(at(frame, right - 1, row), band) << row;
            EXPECT_EQ(at(frame, right, row), grey) << row;
        }
        int bright = 0;
        for (int r = y; r < y + line.height(); ++r) {
            for (int x = 5; x < 5 + line.width(); ++x)
                bright += (at(frame, x, r) & 0xff) > 150;
        }
        EXPECT_GT(bright, 5) << "line at " << y;
        y += line.height() + 5;
    }
    EXPECT_EQ(at(frame, 0, 77), grey) << "nothing above the first band";
    EXPECT_EQ(at(frame, 0, y - 2), grey) << "nothing below the last";

    // The scene draws them through the level's hook, the status bar over the first band's top.
    const std::vector<std::uint32_t> scene = draw(*meadow, 0, 60, "meadow");
    for (int row = 80; row < y - 2; ++row)
        EXPECT_GT(darkness(at(scene, 0, row)), darkness(at(plain, 0, row))) << row;
    EXPECT_EQ(at(scene, 0, y - 2), at(plain, 0, y - 2));
}

}  // namespace
