#include "objects/objects_hooks.hpp"

#include "formula/formula_hooks.hpp"
#include "gui/gui_hooks.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/object_events.hpp"

namespace {

const std::string& profiled_type_id(const custom_object_type* type) {
    return type->id();
}

}  // namespace

void install_objects_hooks() {
    // The level, which the objects build on, is not built yet; it builds on the GUI.
    install_gui_hooks();
    formula_hooks hooks = get_formula_hooks();
    hooks.object_type_id = &profiled_type_id;
    hooks.object_event_name = &get_object_event_str;
    set_formula_hooks(hooks);
}
