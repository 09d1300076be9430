#include "runtime/sound.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Sound, VolumesAreClampedFactors) {
    const struct {
        float set;
        float stored;
    } cases[] = {{0.25f, 0.25f}, {0, 0}, {1, 1}, {-0.5f, 0}, {3, 1}, {NAN, 0}};
    for (const auto& c : cases) {
        sound::set_sound_volume(c.set);
        sound::set_music_volume(c.set);
        EXPECT_EQ(c.stored, sound::get_sound_volume()) << c.set;
        EXPECT_EQ(c.stored, sound::get_music_volume()) << c.set;
    }
}

// Runs with the dummy audio driver.
TEST(Sound, MusicVolumeGoesToARunningMixerAndKeepsItsFactor) {
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    ASSERT_EQ(0, Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024)) << Mix_GetError();
    sound::set_music_volume(0.7f);
    EXPECT_EQ(89, Mix_VolumeMusic(-1));
    // The factor, not the mixer's 89/128, so that it is stored as it was chosen.
    EXPECT_EQ(0.7f, sound::get_music_volume());
    sound::set_sound_volume(0.5f);
    EXPECT_EQ(89, Mix_VolumeMusic(-1));
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    sound::set_music_volume(0.25f);
    EXPECT_EQ(0.25f, sound::get_music_volume());
}

}  // namespace
