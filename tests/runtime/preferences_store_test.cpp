// The preferences with the game runtime's own key bindings, volumes and registry behind them.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "runtime/controls.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/sound.hpp"

namespace {

TEST(PreferencesStore, FileReachesTheRuntimeAndComesBackUnchanged) {
    test_folder home;
    ::setenv("HOME", home.path().c_str(), 1);
    preferences::set_preferences_path("~/.velmorin");
    const std::string file =
        home.put(".velmorin/preferences.cfg",
                 "[preferences]\nuser_id=\"5\"\nmusic_volume=\"700\"\nsound_volume=\"251\"\n"
                 "key_up=\"119\"\nkey_jump=\"32\"\n"
                 "[registry]\ncoins=\"12\"\nlevel=\"'cave'\"\n[/registry]\n[/preferences]\n");
    // A running mixer holds the music volume only in 1/128 steps.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    ASSERT_EQ(0, Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024)) << Mix_GetError();

    preferences::load_preferences();
    EXPECT_EQ(119, controls::get_keycode(controls::CONTROL_UP));
    EXPECT_EQ(32, controls::get_keycode(controls::CONTROL_JUMP));
    EXPECT_EQ(274, controls::get_keycode(controls::CONTROL_DOWN));
    EXPECT_EQ(0.7f, sound::get_music_volume());
    EXPECT_EQ(89, Mix_VolumeMusic(-1));
    EXPECT_EQ(0.251f, sound::get_sound_volume());
    EXPECT_EQ(12, game_registry::instance()->query_value("coins").as_int());

    preferences::save_preferences();
    const std::string first = sys::read_file(file);
    const ksn::const_node_ptr node = ksn::parse_ksn(first);
    EXPECT_EQ("700", node->attr("music_volume").str());
    EXPECT_EQ("251", node->attr("sound_volume").str());
    EXPECT_EQ("119", node->attr("key_up").str());
    ASSERT_TRUE(node->get_child("registry"));
    EXPECT_EQ("'cave'", node->get_child("registry")->attr("level").str());

    for (int round = 0; round < 3; ++round) {
        preferences::load_preferences();
        preferences::save_preferences();
    }
    EXPECT_EQ(first, sys::read_file(file));

    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
