#include "runtime/loading_screen.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/texture.hpp"
#include "gui/gui_test_support.hpp"

namespace {

// The screen is the test window, 256 x 192: the bar lies at (78, 91) to (178, 101).
class LoadingScreen : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        std::filesystem::create_directories("images/backgrounds");
        // 64 x 48, a blue picture with a yellow top-left pixel.
        std::vector<std::uint32_t> words(64 * 48, rgba_word(30, 40, 120));
        words[0] = rgba_word(250, 220, 40);
        write_image("images/backgrounds/loading_screen.png", make_gl_surface(64, 48, words));
    }

    // The frame last swapped to the screen, which the software GL keeps in the back buffer.
    static std::uint32_t shown(int x, int y) { return pixel(x, y); }
    // The white part of the bar in pixels.
    static int bar_filled() {
        int w = 0;
        while (w < 100 && shown(78 + w, 96) == 0xffffffffu)
            ++w;
        return w;
    }
};

const std::uint32_t grey = 0xff606060;

}  // namespace

TEST_F(LoadingScreen, ThePictureAtTwiceItsSizeBehindTheBarAndTheMessage) {
    loading_screen screen(10);
    screen.increment_items();
    screen.draw("Loading tiles");
    EXPECT_EQ(shown(64, 48), rgba_word(250, 220, 40) | 0xff000000u);
    EXPECT_EQ(shown(65, 49), rgba_word(250, 220, 40) | 0xff000000u) << "two pixels an art pixel";
    EXPECT_EQ(shown(191, 143), rgba_word(30, 40, 120) | 0xff000000u);
    EXPECT_EQ(shown(63, 100), 0xff000000u);
    EXPECT_EQ(shown(192, 100), 0xff000000u);
    EXPECT_EQ(bar_filled(), 10);
    EXPECT_EQ(shown(88, 96), grey);
    EXPECT_EQ(shown(177, 100), grey);
    // The message's letters below the bar, centred.
    int lit = 0;
    for (int x = 64; x < 192; ++x) {
        for (int y = 102; y < 130; ++y)
            lit += shown(x, y) != (rgba_word(30, 40, 120) | 0xff000000u);
    }
    EXPECT_GT(lit, 50);
    gl_test_support::save_frame("ten-percent");
}

TEST_F(LoadingScreen, ThePreloadListCountsEveryEntryBeforeLoadingIt) {
    const ksn::const_node_ptr list = ksn::parse_ksn(
        "[preload_list]\n"
        "[preload]\ntype=\"texture\"\nname=\"backgrounds/loading_screen.png\"\n"
        "message=\"Loading pictures\"\n[/preload]\n"
        "[elsewhere]\ntype=\"texture\"\n[/elsewhere]\n"
        "[preload]\nmessage=\"Nothing to load\"\n[/preload]\n"
        "[preload]\ntype=\"object\"\nname=\"no_such_type\"\nmessage=\"Waking\"\n[/preload]\n"
        "[preload]\ntype=\"texture\"\nname=\"gui/widgets.png\"\nmessage=\"Last\"\n[/preload]\n"
        "[/preload_list]\n");
    // As start-up does: the list's entries and seven steps of its own.
    loading_screen screen(0);
    screen.set_number_of_items(3 + 7);
    diagnostics::capture log;
    screen.load(list);
    // A type the game lacks is reported and the rest loaded.
    EXPECT_NE(log.take().find("NAMES THE OBJECT TYPE 'no_such_type', WHICH HAS NO FILE"),
              std::string::npos);
    EXPECT_EQ(screen.items_done(), 4);
    // The frame of the last entry shows the three before it.
    EXPECT_EQ(bar_filled(), 30);
    screen.draw("Loading level");
    EXPECT_EQ(bar_filled(), 40);
    screen.set_number_of_items(3);
    screen.draw("Loading level");
    EXPECT_EQ(bar_filled(), 100);
}

TEST_F(LoadingScreen, WithoutItsPictureOnlyTheBarShows) {
    std::filesystem::remove("images/backgrounds/loading_screen.png");
    graphics::texture::clear_textures();
    loading_screen screen(0);
    // A total never set shows an empty bar.
    screen.draw("Loading level");
    EXPECT_EQ(bar_filled(), 0);
    EXPECT_EQ(shown(100, 96), grey);
    EXPECT_EQ(shown(64, 48), 0xff000000u);
}
