/*
 * Keeps one program-wide hook record, replaced whole by the setter and read by reference.
 */
#include "gui/gui_hooks.hpp"

#include "graphics/graphics_hooks.hpp"

namespace {

gui_hooks installed;

}  // namespace

void set_gui_hooks(const gui_hooks& hooks) {
    installed = hooks;
}

const gui_hooks& get_gui_hooks() {
    return installed;
}

void install_gui_hooks() {
    install_graphics_hooks();
}
