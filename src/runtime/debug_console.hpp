// The debug message overlay: short lines that object formulas print over the game while debug
// mode is on, the newest eight kept, drawn with the scene. Main thread only.
#pragma once

#include <deque>
#include <string>

#include "graphics/texture.hpp"

namespace debug_console {

// At most this many lines are shown; a newer one pushes out the oldest.
const int max_messages = 8;
// A longer text is cut to its first 90 characters and "...".
const int max_message_length = 100;

// Nothing outside debug mode.
void add_message(const std::string& text);
// Oldest first, from y = 80 down, each on a translucent black band.
void draw();
// The lines shown, oldest first.
const std::deque<graphics::texture>& messages();

}  // namespace debug_console
