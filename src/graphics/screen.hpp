// The size of the drawn screen: the virtual screen times the drawing layer's zoom.
#pragma once

namespace graphics {

// In pixels; the zoom is 1 until the drawing layer sets another.
int screen_width();
int screen_height();

}  // namespace graphics
