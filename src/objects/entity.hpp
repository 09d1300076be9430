// The base of everything placed in a level: position, facing, label, group and the operations
// the level calls (level/level_entity.hpp).
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "level/level_entity.hpp"

class entity : public level_entity {
public:
    // Position in whole pixels.
    entity(int x, int y, bool face_right);

    // The object's properties are not formula-visible yet: every key reads as null.
    variant get_value(const std::string& key) const override;

    // An object of no type has no frame: its area is its position.
    point midpoint() const override { return point(x(), y()); }
    rect body_rect() const override { return rect(x(), y(), 0, 0); }
    bool point_collides_pixel(int, int) const override { return true; }
    // Only objects of a type show a frame; asking one of no type is a fatal error.
    const frame& current_frame() const override;
};

typedef boost::intrusive_ptr<entity> entity_ptr;
typedef boost::intrusive_ptr<const entity> const_entity_ptr;
