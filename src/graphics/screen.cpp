/*
 * Keeps one zoom factor that the zoom calls step or reset; both sizes are multiplied out at each
 * call, so 800 at zoom 3 gives 2400.
 */
#include "graphics/screen.hpp"

#include "foundation/preferences.hpp"

namespace graphics {

namespace {

const int max_zoom = 5;
int zoom = 1;

}  // namespace

int screen_width() {
    return preferences::virtual_screen_width() * zoom;
}

int screen_height() {
    return preferences::virtual_screen_height() * zoom;
}

void zoom_in() {
    if (zoom < max_zoom) ++zoom;
}

void zoom_out() {
    if (zoom > 1) --zoom;
}

void reset_zoom() {
    zoom = 1;
}

}  // namespace graphics
