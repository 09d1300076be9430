// TrueType text: a UTF-8 text rendered in "FreeMono.ttf" at a point size into a texture, with a
// cache of the last four results, and the font's character cell at a size. Main thread only.
#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "graphics/texture.hpp"

namespace font {

// Brackets the use of the TrueType library: made once at start-up, after the video mode.
class manager {
public:
    // A library that does not start ends the program with a non-zero status.
    manager();
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;
};

// A line of a text of several lines that could not be rendered; what() is the report printed
// before.
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lines split at newlines are stacked top to bottom; blank lines are dropped. A font file that
// cannot be opened ends the program with a non-zero status.
graphics::texture render_text(const std::string& text, const SDL_Color& color, int size);

// The height of "A" and the average width of a character at the size, measured once per size.
int char_height(int size);
int char_width(int size);

}  // namespace font
