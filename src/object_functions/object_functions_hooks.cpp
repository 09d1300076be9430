/*
 * Keeps the one record of hooks, copied in by its setter and handed out by reference, and gives
 * the object-functions symbol table to the two subsystems that look functions up in it.
 */
#include "object_functions/object_functions_hooks.hpp"

#include "gui/gui_hooks.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/objects_hooks.hpp"

namespace {

object_functions_hooks installed;

}  // namespace

void set_object_functions_hooks(const object_functions_hooks& hooks) {
    installed = hooks;
}

const object_functions_hooks& get_object_functions_hooks() {
    return installed;
}

void install_object_functions_hooks() {
    install_objects_hooks();
    // Copied, changed in one field and set again, so the other hooks keep their values.
    objects_hooks objects = get_objects_hooks();
    objects.object_functions = &get_custom_object_functions_symbol_table;
    set_objects_hooks(objects);

    gui_hooks gui = get_gui_hooks();
    gui.object_functions = &get_custom_object_functions_symbol_table;
    set_gui_hooks(gui);
}
