#include "runtime/sound.hpp"

#include <SDL_mixer.h>

#include <map>

#include "foundation/preferences.hpp"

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

// Loaded on first play and kept to the end of the process; a file that did not load is
// remembered as null.
std::map<std::string, Mix_Chunk*>& chunks() {
    static std::map<std::string, Mix_Chunk*>& loaded = *new std::map<std::string, Mix_Chunk*>;
    return loaded;
}

}  // namespace

void play(const std::string& name, const entity& /*object*/) {
    if (preferences::no_sound() || !mixer_running()) return;
    auto it = chunks().find(name);
    if (it == chunks().end()) {
        it = chunks().emplace(name, Mix_LoadWAV(("sounds/" + name).c_str())).first;
    }
    if (!it->second) return;
    const int channel = Mix_PlayChannel(-1, it->second, 0);
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(sound_volume * MIX_MAX_VOLUME));
}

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
