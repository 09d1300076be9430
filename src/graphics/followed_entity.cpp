/*
 * Passes each question about an entity to the matching callback in graphics_hooks and, where none
 * is set, answers with a default: a default-built point, facing right, a width of 0, or
 * entity_position's answer for the midpoint.
 */
#include "graphics/followed_entity.hpp"

#include "graphics/graphics_hooks.hpp"

namespace graphics {

point entity_position(const entity& e) {
    const graphics_hooks& hooks = get_graphics_hooks();
    return hooks.entity_position ? hooks.entity_position(e) : point();
}

bool entity_face_right(const entity& e) {
    const graphics_hooks& hooks = get_graphics_hooks();
    return hooks.entity_face_right ? hooks.entity_face_right(e) : true;
}

int entity_frame_width(const entity& e) {
    const graphics_hooks& hooks = get_graphics_hooks();
    return hooks.entity_frame_width ? hooks.entity_frame_width(e) : 0;
}

point entity_midpoint(const entity& e) {
    const graphics_hooks& hooks = get_graphics_hooks();
    return hooks.entity_midpoint ? hooks.entity_midpoint(e) : entity_position(e);
}

}  // namespace graphics
