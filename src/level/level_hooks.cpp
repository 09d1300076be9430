#include "level/level_hooks.hpp"

#include "graphics/graphics_hooks.hpp"
#include "gui/gui_hooks.hpp"
#include "level/compile_levels.hpp"

namespace {

bool levels_compiling() {
    return compiling_levels;
}

}  // namespace

void install_level_hooks() {
    // The tiles, which the level also builds on, serve no hooks yet and reach none above them.
    install_gui_hooks();
    graphics_hooks hooks = get_graphics_hooks();
    hooks.compiling_levels = &levels_compiling;
    set_graphics_hooks(hooks);
}
