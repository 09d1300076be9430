#include "objects/objects_hooks.hpp"

#include "formula/formula_hooks.hpp"
#include "graphics/graphics_hooks.hpp"
#include "level/level_hooks.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/entity.hpp"
#include "objects/object_events.hpp"
#include "objects/solid_map.hpp"

namespace {

const std::string& profiled_type_id(const custom_object_type* type) {
    return type->id();
}

point entity_position(const entity& e) {
    return point(e.x(), e.y());
}

bool entity_face_right(const entity& e) {
    return e.face_right();
}

int entity_frame_width(const entity& e) {
    return e.current_frame().width();
}

point entity_midpoint(const entity& e) {
    return e.midpoint();
}

}  // namespace

void install_objects_hooks() {
    install_level_hooks();
    formula_hooks hooks = get_formula_hooks();
    hooks.object_type_id = &profiled_type_id;
    hooks.object_event_name = &get_object_event_str;
    set_formula_hooks(hooks);

    graphics_hooks graphics = get_graphics_hooks();
    graphics.object_event_id = &get_object_event_id;
    graphics.create_solid = &solid_info::create;
    graphics.solid_from_texture = &solid_info::create_from_texture;
    graphics.entity_position = &entity_position;
    graphics.entity_face_right = &entity_face_right;
    graphics.entity_frame_width = &entity_frame_width;
    graphics.entity_midpoint = &entity_midpoint;
    set_graphics_hooks(graphics);
}
