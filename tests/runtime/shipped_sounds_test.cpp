// The shipped sound effects and music: scripts/make-sounds writes every committed file byte for
// byte, and each file loads through the mixer, lasts as long as planned, starts and ends in
// silence (so that nothing clicks, and a loop runs on from its end into its start) and never
// sits at full scale.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/content_script_support.hpp"

namespace {

TEST(ShippedSounds, ScriptRewritesEveryCommittedFileByteForByte) {
    EXPECT_EQ(expect_scripts_rewrite_committed_files({"scripts/make-sounds"}), 20);
}

struct planned_sound {
    const char* file;
    int rate;
    // Frames of the file: an effect's seconds at its rate, a loop's whole bars.
    long frames;
};

const int effect_rate = 44100, music_rate = 22050;

// Bars of four beats (or as many as given) at a tempo whose beat is a whole number of frames.
constexpr long bars(int count, int bpm, int beats = 4) {
    return long(count) * beats * (music_rate * 60 / bpm);
}

const planned_sound planned[] = {
    {"sounds/jump.wav", effect_rate, 10584},
    {"sounds/land.wav", effect_rate, 7938},
    {"sounds/coin.wav", effect_rate, 18522},
    {"sounds/gem.wav", effect_rate, 33075},
    {"sounds/stomp.wav", effect_rate, 11466},
    {"sounds/hurt.wav", effect_rate, 18522},
    {"sounds/die.wav", effect_rate, 59535},
    {"sounds/sword.wav", effect_rate, 13230},
    {"sounds/door.wav", effect_rate, 41895},
    {"sounds/powerup.wav", effect_rate, 44100},
    {"sounds/bat-flap.wav", effect_rate, 9702},
    {"sounds/splash.wav", effect_rate, 30870},
    {"sounds/sign.wav", effect_rate, 17640},
    {"sounds/achievement-attained.wav", effect_rate, 70560},
    {"music/title.wav", music_rate, bars(8, 90)},
    {"music/meadow.wav", music_rate, bars(16, 140)},
    {"music/cave.wav", music_rate, bars(8, 72)},
    {"music/waiting-room.wav", music_rate, bars(16, 120, 3)},
    {"music/multiplayer.wav", music_rate, bars(16, 150)},
    {"music/fanfare.wav", music_rate, bars(2, 120)},
};

struct wav_file {
    int rate = 0, channels = 0, bits = 0, format = 0;
    std::vector<std::int16_t> samples;
};

std::uint32_t le32(const std::string& b, size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

int le16(const std::string& b, size_t at) {
    return int(std::uint8_t(b[at])) | int(std::uint8_t(b[at + 1])) << 8;
}

// The format and samples of a RIFF file, walking its chunks; empty when it is not one.
wav_file read_wav(const std::string& path) {
    const std::string b = file_bytes(path);
    wav_file w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = le32(b, at + 4);
        if (at + 8 + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            w.format = le16(b, at + 8);
            w.channels = le16(b, at + 10);
            w.rate = int(le32(b, at + 12));
            w.bits = le16(b, at + 22);
        } else if (id == "data") {
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), b.data() + at + 8, w.samples.size() * 2);
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// The longest run of samples at full scale.
int longest_full_scale_run(const std::vector<std::int16_t>& samples) {
    int longest = 0, run = 0;
    for (std::int16_t s : samples) {
        run = (s >= 32767 || s <= -32767) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(ShippedSounds, EveryFileIsPlannedLoadsAndStartsAndEndsInSilence) {
    // Nothing ships that the plan does not know of.
    std::set<std::string> known;
    for (const planned_sound& p : planned)
        known.insert(p.file);
    for (const char* folder : {"sounds", "music"}) {
        for (const auto& f : std::filesystem::directory_iterator(folder))
            EXPECT_TRUE(known.count(std::string(folder) + "/" + f.path().filename().string()))
                << f.path() << " is not planned";
    }

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(effect_rate, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    for (const planned_sound& p : planned) {
        SCOPED_TRACE(p.file);
        const wav_file w = read_wav(p.file);
        EXPECT_EQ(w.format, 1);  // plain PCM, which the music stream reads too
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.rate, p.rate);
        ASSERT_EQ(long(w.samples.size()), p.frames);
        // A few steps of the 16-bit scale at either end.
        EXPECT_LE(std::abs(w.samples.front()), 4);
        EXPECT_LE(std::abs(w.samples.back()), 4);
        EXPECT_LE(longest_full_scale_run(w.samples), 2);

        if (p.rate == effect_rate) {
            Mix_Chunk* chunk = Mix_LoadWAV(p.file);
            ASSERT_NE(chunk, nullptr) << Mix_GetError();
            // Converted to the mixer's two channels of 16 bits at the same rate.
            EXPECT_EQ(long(chunk->alen), p.frames * 4);
            Mix_FreeChunk(chunk);
        } else {
            Mix_Music* music = Mix_LoadMUS(p.file);
            ASSERT_NE(music, nullptr) << Mix_GetError();
            Mix_FreeMusic(music);
        }
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// An environment variable set for the scope, given back as it was.
class scoped_env {
public:
    scoped_env(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~scoped_env() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// Each track played as the game plays music, through SDL's disk audio driver, comes out loud: the
// mixer reads it as music and what it mixes is no silence.
TEST(ShippedSounds, EveryTrackPlaysOutThroughTheMixer) {
    test_folder out;
    for (const planned_sound& p : planned) {
        if (p.rate != music_rate) continue;
        SCOPED_TRACE(p.file);
        const std::string raw = out / (std::filesystem::path(p.file).stem().string() + ".raw");
        const scoped_env driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw),
            delay("SDL_DISKAUDIODELAY", "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(effect_rate, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
        Mix_Music* music = Mix_LoadMUS(p.file);
        ASSERT_NE(music, nullptr) << Mix_GetError();
        const auto written = [&raw] {
            std::error_code missing;
            const std::uintmax_t size = std::filesystem::file_size(raw, missing);
            return missing ? 0 : size;
        };
        // The device mixes silence from the moment it opens, as fast as it can write, and on a
        // busy machine much of it can come between the start asked for and the first block the
        // track is mixed into: the second that counts begins where the sound does.
        const std::uintmax_t before = written() & ~std::uintmax_t(3);
        ASSERT_EQ(Mix_PlayMusic(music, 1), 0) << Mix_GetError();
        // Three seconds of sound, two channels of 16 bits, waited for ten seconds at most.
        const std::uintmax_t second = effect_rate * 4, wanted = 3 * second;
        const Uint32 start = SDL_GetTicks();
        while (written() < before + wanted && SDL_GetTicks() - start < 10000)
            SDL_Delay(5);
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);

        const std::string bytes = file_bytes(raw);
        ASSERT_GE(bytes.size(), before + wanted);
        const auto sample = [&bytes](size_t i) {
            return int(std::int16_t(std::uint16_t(std::uint8_t(bytes[i])) |
                                    std::uint16_t(std::uint8_t(bytes[i + 1])) << 8));
        };
        size_t onset = before;
        while (onset + second < bytes.size() && std::abs(sample(onset)) < 256) onset += 2;
        ASSERT_LE(onset + second, bytes.size()) << "the track never sounded";
        double sum = 0;
        int peak = 0;
        for (size_t i = onset; i + 1 < onset + second; i += 2) {
            const int v = sample(i);
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(std::sqrt(sum / (second / 2)), 1000.0);
        EXPECT_GT(peak, 4000);
    }
}

}  // namespace
