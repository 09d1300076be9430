/*
 * Keeps the one record of callbacks graphics calls, and adds the screen size functions to the
 * formula language's record.
 */
#include "graphics/graphics_hooks.hpp"

#include "formula/formula_hooks.hpp"
#include "graphics/screen.hpp"

namespace {

graphics_hooks installed;

}  // namespace

void set_graphics_hooks(const graphics_hooks& hooks) {
    installed = hooks;
}

const graphics_hooks& get_graphics_hooks() {
    return installed;
}

void install_graphics_hooks() {
    // Changing a copy of the current record preserves its other hooks.
    formula_hooks hooks = get_formula_hooks();
    hooks.screen_width = &graphics::screen_width;
    hooks.screen_height = &graphics::screen_height;
    set_formula_hooks(hooks);
}
