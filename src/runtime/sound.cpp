#include "runtime/sound.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <map>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"

namespace sound {

namespace {

const int mixer_channels = 16;
// Names made by formulas would otherwise load samples without end.
const size_t max_samples = 1024;
const int fade_ms = 500;

// What a channel last played; only the object is forgotten when it finishes.
struct channel_info {
    std::string name;
    const void* object = nullptr;
    // 0 once, -1 looping.
    int loops = 0;
    // The channel's count of finishes when this sound started: once it moves on, this ended.
    unsigned finishes_seen = 0;
};

// Main thread only.
struct sound_state {
    bool audio_ok = false;
    bool muted = false;
    float sound_volume = 1;
    float music_volume = 1;
    // Every channel from the start, so that nothing in it ever moves.
    channel_info channels[mixer_channels];
    // Only samples that loaded: a failed name is tried again at its next play.
    std::map<std::string, Mix_Chunk*> samples;
    std::string current_music;
    std::string next_music;
    Mix_Music* music = nullptr;
};

sound_state& state() {
    static sound_state s;
    return s;
}

// The mixer's audio thread counts and flags what finished; the main thread reads them in
// process(). (The mixer's own playing state can read as stopped between two rounds of a loop.)
std::atomic<unsigned> channel_finishes[mixer_channels];
std::atomic<bool> music_finished{false};

void on_channel_finished(int channel) {
    if (channel >= 0 && channel < mixer_channels) ++channel_finishes[channel];
}

void on_music_finished() {
    music_finished = true;
}

// A NaN becomes 0.
float clamp_volume(float volume) {
    if (!(volume > 0)) return 0;
    return volume > 1 ? 1 : volume;
}

int mixer_volume(float factor) {
    return static_cast<int>(factor * MIX_MAX_VOLUME);
}

// Names come from object and level files and formulas; they must stay inside their folder.
bool acceptable_name(const std::string& name, const char* kind, const char* folder) {
    if (sys::stays_below(name)) return true;
    diagnostics::out() << "ERROR: " << kind << " NAME LEADS OUTSIDE " << folder
                       << " (absolute or with '..'): '" << name << "'\n";
    return false;
}

// Null when the name is refused or the file does not load.
Mix_Chunk* sample(const std::string& name) {
    sound_state& s = state();
    auto it = s.samples.find(name);
    if (it != s.samples.end()) return it->second;
    if (!acceptable_name(name, "SOUND", "sounds/")) return nullptr;
    if (s.samples.size() >= max_samples) {
        diagnostics::out() << "ERROR: TOO MANY SOUNDS (at most " << max_samples
                           << " loaded), not played: '" << name << "'\n";
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV(("sounds/" + name).c_str());
    if (chunk) s.samples.emplace(name, chunk);
    return chunk;
}

int start_effect(const std::string& name, int loops, const void* object) {
    sound_state& s = state();
    if (!s.audio_ok) return -1;
    Mix_Chunk* chunk = sample(name);
    if (!chunk) return -1;
    // Held so that the new sound cannot finish before its channel's count is read.
    SDL_LockAudio();
    const int channel = Mix_PlayChannel(-1, chunk, loops);
    const unsigned finishes =
        channel >= 0 && channel < mixer_channels ? channel_finishes[channel].load() : 0;
    SDL_UnlockAudio();
    if (channel < 0) return -1;
    if (channel >= mixer_channels) {
        // Only the allocated channels exist; this keeps a table overrun impossible.
        Mix_HaltChannel(channel);
        return -1;
    }
    Mix_Volume(channel, mixer_volume(s.sound_volume));
    channel_info& info = s.channels[channel];
    info.name = name;
    info.object = object;
    info.loops = loops;
    info.finishes_seen = finishes;
    return channel;
}

void halt(int channel) {
    state().channels[channel].object = nullptr;
    Mix_HaltChannel(channel);
}

void release_music() {
    sound_state& s = state();
    if (!s.music) return;
    Mix_FreeMusic(s.music);
    s.music = nullptr;
}

// Looping with the fade-in, or once at once.
void start_track(const std::string& name, bool looping) {
    sound_state& s = state();
    s.music = Mix_LoadMUS(("music/" + name).c_str());
    if (!s.music) {
        diagnostics::out() << "Mix_LoadMUS ERROR loading " << name << ": " << SDL_GetError()
                           << "\n";
        return;
    }
    const int started = looping ? Mix_FadeInMusic(s.music, -1, fade_ms) : Mix_PlayMusic(s.music, 0);
    // Nothing plays, so no end would ever be told.
    if (started < 0) release_music();
}

bool music_off() {
    return preferences::no_sound() || preferences::no_music();
}

void switch_music(const std::string& name) {
    sound_state& s = state();
    if (music_off() || !s.audio_ok || name == s.current_music) return;
    if (!acceptable_name(name, "MUSIC", "music/")) return;
    if (s.music) {
        // The queued track starts when the fade has ended (see process()).
        s.next_music = name;
        Mix_FadeOutMusic(fade_ms);
        return;
    }
    if (name.empty()) return;
    // Nothing is fading, so a name still queued (by an interruption) is stale.
    s.next_music.clear();
    s.current_music = name;
    start_track(name, true);
}

// A track ended (faded out, or played once): the queued one starts. When none does, no track is
// current, so that the one that faded out can be started again.
void finish_music() {
    sound_state& s = state();
    release_music();
    const std::string next = s.next_music;
    s.next_music.clear();
    if (next.empty() || next == s.current_music) {
        s.current_music.clear();
    } else {
        switch_music(next);
    }
}

}  // namespace

manager::manager() {
    if (preferences::no_sound()) return;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        diagnostics::out() << "failed to init sound!\n";
        return;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        diagnostics::out() << "failed to open audio!\n";
        return;
    }
    Mix_AllocateChannels(mixer_channels);
    sound_state& s = state();
    s.audio_ok = true;
    music_finished = false;
    Mix_ChannelFinished(&on_channel_finished);
    Mix_HookMusicFinished(&on_music_finished);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    // A factor the preferences read before the device opened takes effect now.
    set_music_volume(s.music_volume);
}

manager::~manager() {
    sound_state& s = state();
    if (!s.audio_ok) return;
    Mix_HookMusicFinished(nullptr);
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    release_music();
    for (auto& loaded : s.samples)
        Mix_FreeChunk(loaded.second);
    s.samples.clear();
    for (channel_info& info : s.channels)
        info = channel_info();
    s.current_music.clear();
    s.next_music.clear();
    Mix_CloseAudio();
    s.audio_ok = false;
}

bool ok() {
    return state().audio_ok;
}

void process() {
    sound_state& s = state();
    if (!s.audio_ok) return;
    for (int channel = 0; channel < mixer_channels; ++channel) {
        channel_info& info = s.channels[channel];
        const unsigned finishes = channel_finishes[channel].load();
        if (finishes != info.finishes_seen) {
            info.object = nullptr;
            info.finishes_seen = finishes;
        }
    }
    // A halt may tell of an end too; only a track that no longer plays has ended.
    if (music_finished.exchange(false) && s.music && !Mix_PlayingMusic()) finish_music();
}

bool muted() {
    return state().muted;
}

void mute(bool on) {
    sound_state& s = state();
    s.muted = on;
    if (s.audio_ok) Mix_VolumeMusic(on ? 0 : mixer_volume(s.music_volume));
}

void set_sound_volume(float volume) {
    state().sound_volume = clamp_volume(volume);
}

float get_sound_volume() {
    return state().sound_volume;
}

void set_music_volume(float volume) {
    sound_state& s = state();
    s.music_volume = clamp_volume(volume);
    if (s.audio_ok) Mix_VolumeMusic(mixer_volume(s.music_volume));
}

float get_music_volume() {
    return state().music_volume;
}

void play(const std::string& name, const void* object) {
    if (preferences::no_sound() || state().muted) return;
    process();
    start_effect(name, 0, object);
}

int play_looped(const std::string& name, const void* object) {
    if (preferences::no_sound() || state().muted) return -1;
    process();
    const int channel = start_effect(name, -1, object);
    diagnostics::out() << "PLAY: " << object << " " << name << " -> " << channel << "\n";
    return channel;
}

void stop_sound(const std::string& name, const void* object) {
    process();
    sound_state& s = state();
    if (!s.audio_ok) return;
    for (int channel = 0; channel < mixer_channels; ++channel) {
        const channel_info& info = s.channels[channel];
        if (info.object == object && info.name == name) halt(channel);
    }
}

void stop_looped_sounds(const void* object) {
    process();
    sound_state& s = state();
    if (!s.audio_ok) return;
    for (int channel = 0; channel < mixer_channels; ++channel) {
        channel_info& info = s.channels[channel];
        if (object && info.object != object) continue;
        if (info.loops != 0) {
            halt(channel);
        } else if (object) {
            info.object = nullptr;
        }
    }
}

void change_volume(const void* object, int volume) {
    process();
    sound_state& s = state();
    if (!s.audio_ok) return;
    volume = volume < 0 ? 0 : volume > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : volume;
    const int scaled = static_cast<int>(volume * s.sound_volume);
    for (int channel = 0; channel < mixer_channels; ++channel) {
        if (s.channels[channel].object == object) Mix_Volume(channel, scaled);
    }
}

void halt_channel(int channel) {
    process();
    if (state().audio_ok && channel >= 0 && channel < mixer_channels) halt(channel);
}

void play_music(const std::string& name) {
    process();
    switch_music(name);
}

void play_music_interrupt(const std::string& name) {
    if (music_off()) return;
    if (!acceptable_name(name, "MUSIC", "music/")) return;
    process();
    sound_state& s = state();
    if (!s.next_music.empty()) {
        s.current_music = s.next_music;
        s.next_music.clear();
    }
    s.next_music = s.current_music;
    s.current_music = name;
    // Without a device only the names move, so that the track to resume is still known.
    if (!s.audio_ok) return;
    Mix_HaltMusic();
    release_music();
    if (!name.empty()) start_track(name, false);
}

const std::string& current_music() {
    process();
    return state().current_music;
}

}  // namespace sound
