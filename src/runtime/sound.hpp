// Sound effects and music through the mixer: effects played for objects once or looping, with a
// record per channel of what plays for whom, and one music track at a time, faded over to the
// next or interrupted by a track played once.
#pragma once

#include <string>

namespace sound {

// Opens the audio device (44,100 Hz, 16-bit stereo, 16 channels) and closes it again; one at a
// time. With sound switched off no device opens and nothing is printed; when the device cannot
// open, a line says so and the game goes on silent.
class manager {
public:
    manager();
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;
};

// The audio device is open.
bool ok();

// The mixer tells of finished channels and tracks on its own thread, which only records them;
// this acts on them (forgets the objects of finished channels, starts the queued track). The
// play loop calls it once a cycle; every call below that reads that state calls it first.
void process();

// Muting silences the music and starts no effect (those playing play on); setting the music
// volume while muted makes it heard again, the flag staying set. Unmuting gives the music back
// its factor.
bool muted();
void mute(bool on);

// Factors from 0 to 1 (values outside are clamped), 1 until set. The effect factor scales each
// effect started afterwards; the music factor goes to the mixer once the device is open.
void set_sound_volume(float volume);
float get_sound_volume();
void set_music_volume(float volume);
// The factor that was set, also while muted and not in the mixer's coarser 1/128 steps, so that
// the preferences keep the player's choice through every save and load.
float get_music_volume();

// Effects are "sounds/" + name. An object is only an identity, compared by address and never
// followed; null plays for no object. Names that are absolute or hold a ".." part are refused
// with a report; at most 1024 samples stay loaded, and a further name is reported and not played.
// A file that does not load is tried again at its next play.
//
// Plays once; nothing while sound is off or muted.
void play(const std::string& name, const void* object = nullptr);
// Plays until stopped; the channel, or -1 when nothing plays.
int play_looped(const std::string& name, const void* object);
// Halts the channels playing that name for that object.
void stop_sound(const std::string& name, const void* object);
// Halts the object's looping sounds and forgets its others, which play out. Null halts every
// channel whose last sound was a looping one, whoever it played for.
void stop_looped_sounds(const void* object);
// Sets the volume of the object's channels: 0..128 (clamped) times the effect factor.
void change_volume(const void* object, int volume);
// Halts one channel and forgets its object.
void halt_channel(int channel);

// Tracks are "music/" + name, refused as effect names are. Switches to a track played looping:
// a playing one fades out over 500 ms first, and the newest request waits for the fade to end;
// the new one fades in over 500 ms. The current track's name does nothing; "" fades to silence.
void play_music(const std::string& name);
// Plays a track once at once, after which the interrupted track starts again from its beginning.
// "" stops the music at once.
void play_music_interrupt(const std::string& name);
// The track last started (also while it fades out for the next one); empty when none.
const std::string& current_music();

}  // namespace sound
