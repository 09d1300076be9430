// What the effects an object owns (particle systems, lights) read of that object, through the
// game objects' answers in graphics_hooks.
#pragma once

#include "foundation/geometry.hpp"

class entity;

namespace graphics {

// Whole pixels, rounded toward minus infinity.
point entity_position(const entity& e);
bool entity_face_right(const entity& e);
// The drawn width of the object's current frame.
int entity_frame_width(const entity& e);
// Level pixels.
point entity_midpoint(const entity& e);

}  // namespace graphics
