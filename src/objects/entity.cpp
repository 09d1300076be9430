#include "objects/entity.hpp"

#include "foundation/asserts.hpp"

entity::entity(int x, int y, bool face_right) : level_entity(x, y, face_right) {}

variant entity::get_value(const std::string& /*key*/) const {
    return variant();
}

const frame& entity::current_frame() const {
    FATAL_ERROR("AN OBJECT OF NO TYPE SHOWS NO FRAME: " << debug_description());
}
