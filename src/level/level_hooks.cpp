#include "level/level_hooks.hpp"

#include "gui/gui_hooks.hpp"
#include "level/draw_scene.hpp"
#include "level/level.hpp"
#include "level/load_level.hpp"
#include "tiles/tiles_hooks.hpp"

namespace {

level_hooks installed;

// Dialogs shown without a level (by a utility) are not in the editor.
bool current_level_in_editor() {
    return level::has_current() && level::current().in_editor();
}

// What a dialog darkens: the current level as last drawn; nothing under a utility's dialogs.
void draw_current_scene() {
    if (!level::has_current()) {
        return;
    }
    draw_scene(level::current(), last_draw_position());
}

const game_logic::formula_callable_definition* hud_level_definition() {
    return level_callable_definition();
}

// The current level holds it from here on.
const game_logic::formula_callable* load_current_level(const std::string& file) {
    level* lvl = load_level(file);
    lvl->set_as_current_level();
    return lvl;
}

}  // namespace

void set_level_hooks(const level_hooks& hooks) {
    installed = hooks;
}

const level_hooks& get_level_hooks() {
    return installed;
}

void install_level_hooks() {
    install_gui_hooks();
    install_tiles_hooks();
    gui_hooks gui = get_gui_hooks();
    gui.level_in_editor = &current_level_in_editor;
    gui.draw_current_scene = &draw_current_scene;
    gui.level_definition = &hud_level_definition;
    gui.load_benchmark_level = &load_current_level;
    set_gui_hooks(gui);
}
