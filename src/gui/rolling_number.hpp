// Odometer counters of the HUD: a number in hundredths shown with a fixed count of digits cut
// from "statusbar.png", the hundredths rolling each digit about to change up out of its cell
// while the next one rises in from below.
#pragma once

#include "graphics/raster.hpp"
#include "graphics/texture.hpp"

// The most digits a counter shows: the printed values must fit their 128-character buffers.
const int max_rolling_places = 127;

// Sets the queue's texture to the status-bar sheet and appends the digits' quads, 18 pixels
// apart, without emptying the queue first. False, changing nothing, when places lies outside
// 0..max_rolling_places.
bool draw_rolling_number(graphics::blit_queue& q, int number, int places, int x, int y);
// One glyph 18 pixels wide; offset in -1..1 moves it by up to one 14-pixel cell, cut to the cell.
void queue_rolling_digit(graphics::blit_queue& q, char digit, int x, int y, double offset);

// The same display drawn at once, glyphs 16 pixels wide. False, drawing nothing, for places
// outside 0..max_rolling_places.
bool blit_rolling_number(int number, int places, int x, int y);
void blit_rolling_digit(const graphics::texture& t, char digit, int x, int y, double offset);
