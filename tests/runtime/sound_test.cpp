#include "runtime/sound.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/test_support.hpp"
#include "graphics/frame.hpp"
#include "objects/test_entity.hpp"

namespace {

TEST(Sound, VolumesAreClampedFactors) {
    const struct {
        float set;
        float stored;
    } cases[] = {{0.25f, 0.25f}, {0, 0}, {1, 1}, {-0.5f, 0}, {3, 1}, {NAN, 0}};
    for (const auto& c : cases) {
        sound::set_sound_volume(c.set);
        sound::set_music_volume(c.set);
        EXPECT_EQ(sound::get_sound_volume(), c.stored) << c.set;
        EXPECT_EQ(sound::get_music_volume(), c.stored) << c.set;
    }
}

// Runs with the dummy audio driver.
TEST(Sound, MusicVolumeGoesToARunningMixerAndKeepsItsFactor) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    sound::set_music_volume(0.7f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 89);
    // The factor, not the mixer's 89/128, so that it is stored as it was chosen.
    EXPECT_EQ(sound::get_music_volume(), 0.7f);
    sound::set_sound_volume(0.5f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 89);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    sound::set_music_volume(0.25f);
    EXPECT_EQ(sound::get_music_volume(), 0.25f);
}

}  // namespace

// A frame plays one of its sounds through the runtime's sound effects.
TEST(Sound, FrameSoundsPlayOnBehalfOfTheObject) {
    test_folder folder;
    const std::string wav = folder.put(
        "sounds/chime.wav",
        std::string("RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x22\x56\x00\x00"
                    "\x44\xac\x00\x00\x02\x00\x10\x00"
                    "data\x08\x00\x00\x00\x00\x10\x00\x20\x00\x10\x00\x00",
                    52));
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    {
        graphics::texture::manager textures;
        ksn::node_ptr element(new ksn::node("animation"));
        element->set_attr("sound", ksn::value("chime.wav"));
        const frame f(element);
        const test_entity_ptr object(new test_entity(nullptr, 10, 20));
        EXPECT_EQ(Mix_Playing(-1), 0);
        f.play_sound(*object);
        EXPECT_EQ(Mix_Playing(-1), 1);
    }
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ASSERT_EQ(::chdir(cwd), 0);
}
