// Writing surfaces as PNG files, and screenshots of the window.
#pragma once

#include <SDL.h>

#include <string>

namespace graphics {

// compression: 0 to 9 (0 also turns row filtering off), above 9 is 9, negative is zlib's
// default. 0 on success, -1 on failure. The file appears under its name only once it is whole:
// it is written under a temporary name in the same folder and renamed over the path.
int save_png(const std::string& path, SDL_Surface* surf, int compression);

// Writes the surface to the stream: 0, or -1 with SDL_SetError holding the reason (no reason for
// a null stream or surface).
int write_png(SDL_RWops* stream, SDL_Surface* surf, int compression);

// Reads the window (preferences::actual_screen_width x actual_screen_height) and saves it as a PNG
// file; when sending statistics is on and a statistics server is set, the file is then uploaded
// to it as "upload-screenshot". Returns the result of save_png. Main thread only.
int take_screenshot(const std::string& path, int compression);

}  // namespace graphics
