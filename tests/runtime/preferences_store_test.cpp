// The preferences with the game runtime's own key bindings, volumes and registry behind them.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "runtime/controls.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/sound.hpp"

namespace {

TEST(PreferencesStore, FileReachesTheRuntimeAndComesBackUnchanged) {
    // What it loads (keys, volumes, the registry, the home folder) stays for the process.
    RUN_IN_OWN_PROCESS();
    test_folder home;
    ::setenv("HOME", home.path().c_str(), 1);
    preferences::set_preferences_path("~/.velmorin");
    const std::string file =
        home.put(".velmorin/preferences.cfg",
                 "[preferences]\nuser_id=\"5\"\nmusic_volume=\"700\"\nsound_volume=\"251\"\n"
                 "key_up=\"119\"\nkey_jump=\"32\"\n"
                 "[registry]\ncoins=\"12\"\nlevel=\"'cave'\"\n[/registry]\n[/preferences]\n");
    // An open device holds the music volume only in 1/128 steps.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::optional<sound::manager> audio(std::in_place);
    ASSERT_TRUE(sound::ok());

    preferences::load_preferences();
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_UP), 119);
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_JUMP), 32);
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_DOWN), 274);
    EXPECT_EQ(sound::get_music_volume(), 0.7f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 89);
    EXPECT_EQ(sound::get_sound_volume(), 0.251f);
    EXPECT_EQ(game_registry::instance()->query_value("coins").as_int(), 12);

    preferences::save_preferences();
    const std::string first = sys::read_file(file);
    const ksn::const_node_ptr node = ksn::parse_ksn(first);
    EXPECT_EQ(node->attr("music_volume").str(), "700");
    EXPECT_EQ(node->attr("sound_volume").str(), "251");
    EXPECT_EQ(node->attr("key_up").str(), "119");
    ASSERT_TRUE(node->get_child("registry"));
    EXPECT_EQ(node->get_child("registry")->attr("level").str(), "'cave'");

    for (int round = 0; round < 3; ++round) {
        preferences::load_preferences();
        preferences::save_preferences();
    }
    EXPECT_EQ(first, sys::read_file(file));

    // Quitting muted keeps the volume the player chose.
    sound::mute(true);
    preferences::save_preferences();
    sound::mute(false);
    EXPECT_EQ(first, sys::read_file(file));

    audio.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
