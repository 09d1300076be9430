#include "gui/gui_hooks.hpp"

#include "graphics/graphics_hooks.hpp"

void install_gui_hooks() {
    install_graphics_hooks();
}
