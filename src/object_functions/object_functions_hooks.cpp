#include "object_functions/object_functions_hooks.hpp"

#include "gui/gui_hooks.hpp"
#include "object_functions/custom_object_functions.hpp"
#include "objects/objects_hooks.hpp"

void install_object_functions_hooks() {
    install_objects_hooks();
    objects_hooks objects = get_objects_hooks();
    objects.object_functions = &get_custom_object_functions_symbol_table;
    set_objects_hooks(objects);

    gui_hooks gui = get_gui_hooks();
    gui.object_functions = &get_custom_object_functions_symbol_table;
    set_gui_hooks(gui);
}
