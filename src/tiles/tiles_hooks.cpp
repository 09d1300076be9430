/*
 * Passes the call straight on to the graphics layer's own installer.
 */
#include "tiles/tiles_hooks.hpp"

#include "graphics/graphics_hooks.hpp"

void install_tiles_hooks() {
    install_graphics_hooks();
}
