// Saving the current level into the automatic save file, with the music playing now.
#include "runtime/screen_helpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "runtime/sound.hpp"
#include "runtime_screen_support.hpp"

namespace {

// The alias lets the suite carry its own name while using the shared fixture unchanged.
typedef runtime_screen SaveCurrentLevel;

TEST_F(SaveCurrentLevel, WritesTheAutosaveFileAndItsMark) {
    const level_ptr meadow(new level("meadow.cfg", level::from_file()));
    make_current(*meadow);
    const std::string path = std::filesystem::current_path().string() + "/user/autosave.cfg";
    ASSERT_EQ(preferences::auto_save_file_path(), path);
    // With no track current, the first save has to keep the level's own music, which the check
    // below relies on.
    ASSERT_TRUE(sound::current_music().empty());
    save_current_level();
    const std::string text = sys::read_file(path);
    EXPECT_EQ(text, ksn::output(meadow->write()));
    EXPECT_EQ(ksn::parse_ksn(text)->attr("music").str(), meadow->music()) << "no music plays";
    EXPECT_EQ(sys::read_file(path + ".stat"), "1");

    // Without a device the track's name still becomes the current one.
    sound::play_music_interrupt("title.wav");
    save_current_level();
    // The current track outlives the case, so it is set back to the empty name that the check
    // above requires at the start.
    sound::play_music_interrupt("");
    EXPECT_EQ(ksn::parse_ksn(sys::read_file(path))->attr("music").str(), "title.wav");
}

TEST_F(SaveCurrentLevel, AFileThatCannotBeWrittenIsReportedAndNoMarkIsLeft) {
    const level_ptr meadow(new level("meadow.cfg", level::from_file()));
    make_current(*meadow);
    // The folder does not exist under the case's folder, so opening the save file fails.
    preferences::set_preferences_path("missing/folder");
    diagnostics::capture report;
    save_current_level();
    const std::string said = report.take();
    const std::string error = "ERROR: COULD NOT WRITE 'missing/folder/autosave.cfg'\n";
    // Guards the subtraction below, which would wrap round on shorter output. Only the tail is
    // compared: earlier messages are tolerated, but a further report after this one, such as for
    // the mark, fails the case.
    ASSERT_GE(said.size(), error.size());
    EXPECT_EQ(said.substr(said.size() - error.size()), error) << "the level only, once";
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

}  // namespace

namespace {

typedef runtime_screen ToggleFullscreen;

TEST_F(ToggleFullscreen, FlipsTheSettingAndSetsTheModeAgainAtTheSameSize) {
    const bool was = preferences::fullscreen();
    // Two toggles, so a setting that starts false is expected true, then false, and ends as it
    // began.
    for (bool full : {!was, was}) {
        toggle_fullscreen();
        EXPECT_EQ(preferences::fullscreen(), full);
        // Fetched anew on each pass, since setting the mode can replace the surface.
        const SDL_Surface* screen = SDL_GetVideoSurface();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->w, 800);
        EXPECT_EQ(screen->h, 600);
        EXPECT_EQ((screen->flags & SDL_FULLSCREEN) != 0, full);
    }
}

}  // namespace
