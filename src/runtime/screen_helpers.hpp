// Two helpers of the play screen: switching between window and full screen, and writing the
// current level into the automatic save file.
#pragma once

// Flips the fullscreen setting and sets the video mode again at the drawn screen's size.
void toggle_fullscreen();
// The current level with the music playing now, into the automatic save file ("autosave.cfg" in
// the preferences folder), and "1" into that path followed by ".stat". A file that cannot be
// written is reported and keeps what it held.
void save_current_level();
