#include "runtime/sound.hpp"

#include <SDL_mixer.h>

namespace sound {

namespace {

float sound_volume = 1;
float music_volume = 1;

// A NaN becomes 0.
float clamp_volume(float volume) {
    if (!(volume > 0)) return 0;
    return volume > 1 ? 1 : volume;
}

bool mixer_running() {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

}  // namespace

void set_sound_volume(float volume) {
    sound_volume = clamp_volume(volume);
}

float get_sound_volume() {
    return sound_volume;
}

void set_music_volume(float volume) {
    music_volume = clamp_volume(volume);
    if (mixer_running()) Mix_VolumeMusic(static_cast<int>(music_volume * MIX_MAX_VOLUME));
}

float get_music_volume() {
    return music_volume;
}

}  // namespace sound
