// The sound component heard for real: SDL's disk audio driver writes everything the mixer plays
// into a file of the test's folder, as fast as it can mix, and the tests read it back. The
// effects and tracks are tiny WAVs of constant levels, so that each one shows in the recording
// by its level, every fade as a ramp of 1024-frame steps.
#include "runtime/sound.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/frame.hpp"
#include "objects/test_entity.hpp"

namespace {

const int rate = 44100;
const int fade_frames = rate / 2;
// The mixer changes a fading volume once per buffer.
const int buffer_frames = 1024;

// Mono 16-bit at the mixer's rate; the mixer doubles it into both channels.
std::string wav(const std::vector<int16_t>& frames) {
    auto u32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t bytes = uint32_t(frames.size() * 2);
    std::string out = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                      u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(bytes);
    for (int16_t f : frames)
        out += u16(uint16_t(f));
    return out;
}

std::vector<int16_t> level(int frames, int16_t value) {
    return std::vector<int16_t>(size_t(frames), value);
}

std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct run {
    int value;
    long frames;
};

bool operator==(const run& a, const run& b) {
    return a.value == b.value && a.frames == b.frames;
}

std::ostream& operator<<(std::ostream& out, const run& r) {
    return out << r.value << " x" << r.frames;
}

std::vector<run> runs(const std::vector<int16_t>& frames) {
    std::vector<run> out;
    for (int16_t f : frames) {
        if (out.empty() || out.back().value != f) out.push_back({f, 0});
        ++out.back().frames;
    }
    return out;
}

// The stretches of one level at least this long, with where they start: the plateaus between
// the ramps of fades.
struct span {
    int value;
    long start, frames;
};

std::vector<span> plateaus(const std::vector<int16_t>& frames, long at_least) {
    std::vector<span> out;
    long start = 0;
    for (const run& r : runs(frames)) {
        if (r.frames >= at_least) out.push_back({r.value, start, r.frames});
        start += r.frames;
    }
    return out;
}

// Each case plays into its own recording, from within its own folder, with sound switched on,
// unmuted and at full volume.
class DiskAudio : public in_test_folder {
protected:
    void SetUp() override {
        in_test_folder::SetUp();
        recording_ = folder_ / "recording.raw";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        preferences::parse_arg("--sound");
        preferences::parse_arg("--music");
        sound::mute(false);
        sound::set_sound_volume(1);
        sound::set_music_volume(1);
    }
    void TearDown() override {
        audio_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        preferences::parse_arg("--sound");
        preferences::parse_arg("--music");
        in_test_folder::TearDown();
    }

    void open() {
        audio_.emplace();
        ASSERT_TRUE(sound::ok());
    }

    void put_sound(const std::string& name, const std::vector<int16_t>& frames) {
        folder_.put("sounds/" + name, wav(frames));
    }
    void put_music(const std::string& name, const std::vector<int16_t>& frames) {
        folder_.put("music/" + name, wav(frames));
    }

    long recorded_bytes() const {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(recording_, ignored);
        return ignored ? 0 : long(size);
    }

    // The mixer runs far faster than real time, so waits are bounded by what it has written
    // (about a minute of sound) as well as by time.
    bool wait_until(const std::function<bool()>& done) const {
        const Uint32 start = SDL_GetTicks();
        while (!done()) {
            if (SDL_GetTicks() - start > 5000 || recorded_bytes() > 10 * 1000 * 1000) return false;
            SDL_Delay(1);
        }
        return true;
    }

    // Lets the mixer write at least this much more sound. The file lags behind by what its
    // stream holds back, at most one stdio buffer.
    void let_play(int frames) const {
        const long until = recorded_bytes() + long(frames) * 4 + BUFSIZ;
        ASSERT_TRUE(wait_until([&] { return recorded_bytes() >= until; }));
    }

    // Closes the device and reads its recording back, one value a frame (both channels of a
    // mono sound are the same).
    std::vector<int16_t> recording() {
        audio_.reset();
        std::ifstream in(recording_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> frames;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const auto left = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
            const auto right = int16_t(uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8);
            EXPECT_EQ(left, right) << "at frame " << i / 4;
            frames.push_back(left);
        }
        return frames;
    }

    // The recording's runs from the first sound on: the mixer may write silence before it.
    std::vector<run> heard() {
        std::vector<run> out = runs(recording());
        if (!out.empty() && out.front().value == 0) out.erase(out.begin());
        return out;
    }

    std::string recording_;
    std::optional<sound::manager> audio_;
};

// Stand-ins for game objects: only their addresses count.
int hero, bat;

// The mixer mixes nothing while this is held, so that what a test starts together starts on
// the same frame.
struct mixer_held {
    mixer_held() { SDL_LockAudio(); }
    ~mixer_held() { SDL_UnlockAudio(); }
};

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
    sound::set_sound_volume(1);
    sound::set_music_volume(1);
}

TEST_F(DiskAudio, EffectPlaysOnceAndALoopedOneUntilItsObjectStopsIt) {
    put_sound("beep.wav", level(3000, 1000));
    put_sound("hum.wav", level(100, 3000));
    open();
    int looped;
    {
        const mixer_held held;
        sound::play("beep.wav", &hero);
        looped = sound::play_looped("hum.wav", &hero);
    }
    ASSERT_EQ(looped, 1);
    ASSERT_TRUE(wait_until([] { return !Mix_Playing(0); }));
    let_play(2000);
    sound::stop_looped_sounds(&hero);
    EXPECT_FALSE(Mix_Playing(looped));
    let_play(2000);

    const std::vector<run> sounds = heard();
    ASSERT_EQ(sounds.size(), 3u) << testing::PrintToString(sounds);
    // Both together for the whole effect, once; the loop on alone, then silence.
    EXPECT_EQ(sounds[0], (run{4000, 3000}));
    EXPECT_EQ(sounds[1].value, 3000);
    EXPECT_GE(sounds[1].frames, 2000);
    EXPECT_EQ(sounds[2].value, 0);
    EXPECT_GE(sounds[2].frames, 2000);
}

TEST_F(DiskAudio, StoppingLoopedSoundsOfAnObjectAndOfNone) {
    put_sound("beep.wav", level(3000, 1000));
    put_sound("hum.wav", level(100, 3000));
    put_sound("buzz.wav", level(100, 5000));
    put_sound("ping.wav", level(3000, 7000));
    open();
    {
        const mixer_held held;
        sound::play("beep.wav", &hero);
        const int hum = sound::play_looped("hum.wav", &hero);
        const int buzz = sound::play_looped("buzz.wav", &bat);
        sound::play("ping.wav", &bat);

        // The hero's loop stops; its one-shot plays on, no longer his.
        sound::stop_looped_sounds(&hero);
        EXPECT_FALSE(Mix_Playing(hum));
        EXPECT_TRUE(Mix_Playing(buzz));
        sound::stop_sound("beep.wav", &hero);
        EXPECT_TRUE(Mix_Playing(0));

        // Every looping channel stops, whoever it played for; one-shots keep their objects.
        sound::stop_looped_sounds(nullptr);
        EXPECT_FALSE(Mix_Playing(buzz));
        EXPECT_TRUE(Mix_Playing(3));
        sound::stop_sound("ping.wav", &bat);
        EXPECT_FALSE(Mix_Playing(3));
    }
    ASSERT_TRUE(wait_until([] { return !Mix_Playing(-1); }));
    let_play(1000);

    const std::vector<run> sounds = heard();
    ASSERT_EQ(sounds.size(), 2u) << testing::PrintToString(sounds);
    EXPECT_EQ(sounds[0], (run{1000, 3000}));
}

TEST_F(DiskAudio, ChangeVolumeClampsAndScalesTheObjectsChannels) {
    put_sound("beep.wav", level(3000, 1000));
    put_sound("hum.wav", level(100, 3000));
    sound::set_sound_volume(0.5f);
    open();
    int mine;
    {
        const mixer_held held;
        mine = sound::play_looped("hum.wav", &hero);
        const int other = sound::play_looped("hum.wav", &bat);
        EXPECT_EQ(Mix_Volume(mine, -1), 64);
        const struct {
            int volume;
            int mixer;
        } cases[] = {{200, 64}, {-5, 0}, {100, 50}, {128, 64}, {1, 0}};
        for (const auto& c : cases) {
            sound::change_volume(&hero, c.volume);
            EXPECT_EQ(Mix_Volume(mine, -1), c.mixer) << c.volume;
            EXPECT_EQ(Mix_Volume(other, -1), 64) << c.volume;
        }
        sound::stop_looped_sounds(nullptr);
        sound::play("beep.wav", &hero);
        sound::change_volume(&hero, 100);
    }
    ASSERT_TRUE(wait_until([] { return !Mix_Playing(-1); }));
    // The mixer told of the effect's end, so its channel is no longer the hero's.
    sound::change_volume(&hero, 128);
    EXPECT_EQ(Mix_Volume(mine, -1), 50);
    let_play(1000);

    // Heard at 1000 x 50/128.
    const std::vector<run> sounds = heard();
    ASSERT_EQ(sounds.size(), 2u) << testing::PrintToString(sounds);
    EXPECT_EQ(sounds[0], (run{390, 3000}));
}

TEST_F(DiskAudio, AMissingFileIsTriedAgainAtEachPlay) {
    open();
    EXPECT_EQ(sound::play_looped("late.wav", &hero), -1);
    EXPECT_EQ(sound::play_looped("late.wav", &hero), -1);
    put_sound("late.wav", level(100, 3000));
    EXPECT_EQ(sound::play_looped("late.wav", &hero), 0);
    // Loaded once, it stays.
    std::filesystem::remove("sounds/late.wav");
    EXPECT_EQ(sound::play_looped("late.wav", &hero), 1);
}

TEST_F(DiskAudio, MusicFadesOutIntoTheLatestQueuedTrack) {
    put_music("one.wav", level(rate * 2, 2000));
    put_music("two.wav", level(rate * 2, 5000));
    put_music("three.wav", level(rate * 2, 7000));
    open();
    sound::play_music("one.wav");
    EXPECT_EQ(sound::current_music(), "one.wav");
    ASSERT_TRUE(wait_until([] { return Mix_FadingMusic() == MIX_NO_FADING; }));
    let_play(2000);
    sound::play_music("two.wav");
    sound::play_music("three.wav");
    // The name of the track fading out changes nothing.
    sound::play_music("one.wav");
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    EXPECT_EQ(sound::current_music(), "one.wav");
    ASSERT_TRUE(wait_until([] { return sound::current_music() != "one.wav"; }));
    EXPECT_EQ(sound::current_music(), "three.wav");
    ASSERT_TRUE(wait_until([] { return Mix_FadingMusic() == MIX_NO_FADING; }));
    let_play(2000);

    // The first track up to its level, down to silence, the last track up to its level, on to
    // the end: a track between would break a ramp.
    const std::vector<run> levels = runs(recording());
    long one_end = 0, silence_start = 0, silence_end = 0, three_start = 0;
    enum { one_fading_in, one_fading_out, three_fading_in, three_playing } stage = one_fading_in;
    long at = 0;
    int before = 0;
    for (const run& r : levels) {
        switch (stage) {
            case one_fading_in:
                if (r.value == 2000 && r.frames > buffer_frames) {
                    stage = one_fading_out;
                    one_end = at + r.frames;
                } else {
                    EXPECT_TRUE(r.value >= 0 && r.value < 2000) << r;
                }
                break;
            case one_fading_out:
                EXPECT_LT(r.value, before) << r;
                if (r.value == 0) {
                    stage = three_fading_in;
                    silence_start = at;
                    silence_end = at + r.frames;
                }
                break;
            case three_fading_in:
                EXPECT_GT(r.value, before) << r;
                if (r.value == 7000) {
                    stage = three_playing;
                    three_start = at;
                }
                break;
            case three_playing:
                // Closing the device halts the music before the last buffers are written.
                if (r.value != 0 || &r != &levels.back()) {
                    ADD_FAILURE() << "after the last track has faded in: " << r;
                }
                break;
        }
        before = r.value;
        at += r.frames;
    }
    ASSERT_EQ(stage, three_playing) << testing::PrintToString(levels);
    // Each fade ramps over 500 ms, give or take the volume's steps of one buffer.
    for (long ramp : {silence_start - one_end, three_start - silence_end}) {
        EXPECT_GE(ramp, fade_frames - 2 * buffer_frames);
        EXPECT_LE(ramp, fade_frames + buffer_frames);
    }
}

TEST_F(DiskAudio, AnInterruptingTrackPlaysOnceAndTheEarlierOneStartsAgainFromItsStart) {
    // The loop's start is below zero, so that even faded in it shows.
    const int start_frames = 4410;
    put_music("loop.wav", level(start_frames, -2000) + level(rate * 2, 2000));
    put_music("jingle.wav", level(8820, 6000));
    open();
    sound::play_music("loop.wav");
    ASSERT_TRUE(wait_until([] { return Mix_FadingMusic() == MIX_NO_FADING; }));
    let_play(2000);
    sound::play_music_interrupt("jingle.wav");
    EXPECT_EQ(sound::current_music(), "jingle.wav");
    EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING);
    ASSERT_TRUE(wait_until([] { return sound::current_music() == "loop.wav"; }));
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);
    ASSERT_TRUE(wait_until([] { return Mix_FadingMusic() == MIX_NO_FADING; }));
    let_play(2000);

    const std::vector<int16_t> heard = recording();
    const std::vector<run> parts = runs(heard);
    auto jingle =
        std::find_if(parts.begin(), parts.end(), [](const run& r) { return r.value == 6000; });
    ASSERT_NE(jingle, parts.end());
    // Once, in full at once.
    EXPECT_EQ(jingle->frames, 8820);
    EXPECT_EQ(
        std::count_if(parts.begin(), parts.end(), [](const run& r) { return r.value == 6000; }), 1);
    long at = 0;
    for (auto r = parts.begin(); r != jingle + 1; ++r)
        at += r->frames;
    while (at < long(heard.size()) && heard[size_t(at)] == 0)
        ++at;
    long below = 0;
    while (at + below < long(heard.size()) && heard[size_t(at + below)] < 0)
        ++below;
    // The first volume step of the fade may round the track's first buffer to silence.
    EXPECT_GE(below, start_frames - buffer_frames);
    EXPECT_LE(below, start_frames);
    std::vector<span> steady = plateaus(heard, 2 * buffer_frames);
    // Closing the device halts the music before the last buffers are written.
    if (!steady.empty() && steady.back().value == 0) steady.pop_back();
    ASSERT_FALSE(steady.empty());
    EXPECT_EQ(steady.back().value, 2000);
}

// The music's way through requests, one case a device of its own.
TEST_F(DiskAudio, MusicRequests) {
    put_music("a.wav", level(rate, 2000));
    put_music("b.wav", level(rate, 3000));
    put_music("c.wav", level(4410, 4000));
    const auto fade_done = [this] {
        ASSERT_TRUE(wait_until([] { return Mix_FadingMusic() == MIX_NO_FADING; }));
    };
    const auto ended = [this] {
        ASSERT_TRUE(wait_until([] { return !Mix_PlayingMusic(); }));
        sound::process();
    };
    const struct {
        const char* what;
        std::function<void()> requests;
        const char* current;
        bool playing;
        Mix_Fading fading;
        const char* said;
    } cases[] = {
        {"silence, then the empty name", [] { sound::play_music(""); }, "", false, MIX_NO_FADING,
         ""},
        {"the playing track's own name",
         [&] {
             sound::play_music("a.wav");
             fade_done();
             sound::play_music("a.wav");
         },
         "a.wav", true, MIX_NO_FADING, ""},
        {"the empty name fades to silence, after which the same track starts again",
         [&] {
             sound::play_music("a.wav");
             sound::play_music("");
             EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
             ended();
             EXPECT_EQ(sound::current_music(), "");
             sound::play_music("a.wav");
         },
         "a.wav", true, MIX_FADING_IN, ""},
        {"a track that does not load, asked for again, then another",
         [&] {
             sound::play_music("none.wav");
             EXPECT_EQ(sound::current_music(), "none.wav");
             EXPECT_FALSE(Mix_PlayingMusic());
             sound::play_music("none.wav");
             sound::play_music("a.wav");
         },
         "a.wav", true, MIX_FADING_IN, "Mix_LoadMUS ERROR loading none.wav: "},
        {"interrupted by itself, nothing resumes",
         [&] {
             sound::play_music("a.wav");
             sound::play_music_interrupt("a.wav");
             EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING);
             ended();
         },
         "", false, MIX_NO_FADING, ""},
        {"interrupted by the empty name, silent at once; the next track starts at once",
         [&] {
             sound::play_music("a.wav");
             sound::play_music_interrupt("");
             EXPECT_FALSE(Mix_PlayingMusic());
             sound::play_music("b.wav");
         },
         "b.wav", true, MIX_FADING_IN, ""},
        {"a track started after the empty interruption is the one the next resumes",
         [&] {
             sound::play_music("a.wav");
             sound::play_music_interrupt("");
             sound::play_music("b.wav");
             sound::play_music_interrupt("c.wav");
             ended();
         },
         "b.wav", true, MIX_FADING_IN, ""},
        {"interrupting a fade resumes the queued track",
         [&] {
             sound::play_music("a.wav");
             fade_done();
             sound::play_music("b.wav");
             sound::play_music_interrupt("c.wav");
             EXPECT_EQ(sound::current_music(), "c.wav");
             ended();
         },
         "b.wav", true, MIX_FADING_IN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        diagnostics::capture said;
        open();
        c.requests();
        EXPECT_EQ(sound::current_music(), c.current);
        EXPECT_EQ(bool(Mix_PlayingMusic()), c.playing);
        EXPECT_EQ(Mix_FadingMusic(), c.fading);
        const std::string text = said.take();
        EXPECT_EQ(text.substr(0, std::string(c.said).size()), c.said) << text;
        EXPECT_EQ(text.find('\n'), text.empty() ? std::string::npos : text.size() - 1) << text;
        audio_.reset();
    }
}

TEST_F(DiskAudio, MusicVolumeGoesToTheOpenDeviceAndKeepsItsFactor) {
    open();
    sound::set_music_volume(0.7f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 89);
    // The factor, not the mixer's 89/128, so that it is stored as it was chosen.
    EXPECT_EQ(sound::get_music_volume(), 0.7f);
    sound::set_sound_volume(0.5f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 89);
}

TEST_F(DiskAudio, MutingSilencesTheMusicAndUnmutingGivesItsFactorBack) {
    put_sound("hum.wav", level(100, 3000));
    // Read from the preferences before the device opens.
    sound::set_music_volume(0.5f);
    open();
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    sound::mute(true);
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    // What the preferences store, so quitting muted keeps the player's choice.
    EXPECT_EQ(sound::get_music_volume(), 0.5f);
    EXPECT_EQ(sound::play_looped("hum.wav", &hero), -1);
    sound::mute(false);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    EXPECT_EQ(sound::play_looped("hum.wav", &hero), 0);
}

TEST_F(DiskAudio, WithSoundOffNoDeviceOpensAndNothingIsPrinted) {
    put_sound("hum.wav", level(100, 3000));
    put_music("a.wav", level(rate, 2000));
    preferences::parse_arg("--no-sound");
    diagnostics::capture said;
    {
        const sound::manager audio;
        EXPECT_FALSE(sound::ok());
        sound::play("hum.wav", &hero);
        EXPECT_EQ(sound::play_looped("hum.wav", &hero), -1);
        EXPECT_EQ(sound::play_looped("../hum.wav", &hero), -1);
        sound::change_volume(&hero, 10);
        sound::stop_sound("hum.wav", &hero);
        sound::stop_looped_sounds(nullptr);
        sound::play_music("a.wav");
        sound::play_music("/a.wav");
        sound::play_music_interrupt("a.wav");
        EXPECT_EQ(sound::current_music(), "");
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_FALSE(std::filesystem::exists(recording_));
    EXPECT_EQ(said.take(), "");
}

TEST_F(DiskAudio, AtMost1024SamplesStayLoaded) {
    const auto name = [](int i) { return "s" + std::to_string(i) + ".wav"; };
    for (int i = 0; i <= 1024; ++i)
        put_sound(name(i), level(10, 100));
    open();
    diagnostics::capture said;
    // A name that failed takes no place.
    EXPECT_EQ(sound::play_looped("missing.wav", nullptr), -1);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_GE(sound::play_looped(name(i), nullptr), 0) << i;
        sound::stop_sound(name(i), nullptr);
    }
    EXPECT_EQ(said.take().find("ERROR"), std::string::npos);
    EXPECT_EQ(sound::play_looped(name(1024), nullptr), -1);
    EXPECT_NE(said.take().find("ERROR: TOO MANY SOUNDS (at most 1024 loaded), not played: "
                               "'s1024.wav'\n"),
              std::string::npos);
    EXPECT_GE(sound::play_looped(name(0), nullptr), 0);
}

TEST_F(DiskAudio, NamesLeadingOutOfTheirFoldersAreRefused) {
    put_sound("sub/inside.wav", level(100, 3000));
    const std::string outside = folder_.put("outside.wav", wav(level(100, 3000)));
    open();
    for (const std::string& bad :
         {std::string("../outside.wav"), outside, std::string("sub/../../outside.wav")}) {
        SCOPED_TRACE(bad);
        diagnostics::capture said;
        EXPECT_EQ(sound::play_looped(bad, &hero), -1);
        EXPECT_NE(said.take().find("ERROR: SOUND NAME LEADS OUTSIDE sounds/ (absolute or with "
                                   "'..'): '" +
                                   bad + "'\n"),
                  std::string::npos);
        sound::play_music(bad);
        sound::play_music_interrupt(bad);
        EXPECT_EQ(said.take(),
                  "ERROR: MUSIC NAME LEADS OUTSIDE music/ (absolute or with '..'): '" + bad +
                      "'\n" + "ERROR: MUSIC NAME LEADS OUTSIDE music/ (absolute or with '..'): '" +
                      bad + "'\n");
        EXPECT_EQ(sound::current_music(), "");
        EXPECT_FALSE(Mix_PlayingMusic());
    }
    EXPECT_EQ(sound::play_looped("sub/inside.wav", &hero), 0);
}

// An animation frame's sound plays for its object.
TEST_F(DiskAudio, FrameSoundsPlayForTheirObject) {
    put_sound("chime.wav", level(100, 3000));
    open();
    graphics::texture::manager textures;
    ksn::node_ptr element(new ksn::node("animation"));
    element->set_attr("sound", ksn::value("chime.wav"));
    const frame f(element);
    const test_entity_ptr object(new test_entity(nullptr, 10, 20));
    const mixer_held held;
    f.play_sound(*object);
    EXPECT_TRUE(Mix_Playing(0));
    sound::stop_sound("chime.wav", object.get());
    EXPECT_FALSE(Mix_Playing(0));
}

}  // namespace
