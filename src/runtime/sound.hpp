// Sound effects and music: the volume factors the player chose.
#pragma once

#include <string>

class entity;

namespace sound {

// Factors from 0 to 1 (values outside are clamped), 1 until set. The sound-effect factor scales
// each effect played afterwards; the music factor also goes to the mixer when it is running.
void set_sound_volume(float volume);
float get_sound_volume();
void set_music_volume(float volume);
// The factor that was set, not the mixer's coarser 1/128 steps, so that it keeps its value
// through every save and load of the preferences.
float get_music_volume();

// Plays "sounds/" + name once on behalf of the object, at the sound-effect volume. Nothing
// happens when sound is switched off, the mixer is not running or the file does not load.
void play(const std::string& name, const entity& object);

}  // namespace sound
