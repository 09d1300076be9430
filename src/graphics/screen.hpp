// The size of the drawn screen: the virtual screen times the drawing layer's zoom.
#pragma once

namespace graphics {

// In pixels.
int screen_width();
int screen_height();

// The zoom level runs from 1 (at start-up) to 5; a step beyond either end changes nothing.
void zoom_in();
void zoom_out();
void reset_zoom();

}  // namespace graphics
