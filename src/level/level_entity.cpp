/*
 * Default behaviour of a character: moves by whole pixels, refreshing its collision areas, writes
 * a bare node and carries no lights.
 */
#include "level/level_entity.hpp"

void level_entity::shift_position(int dx, int dy) {
    x_ += dx * 100;
    y_ += dy * 100;
    calculate_solid_rect();
}

ksn::node_ptr level_entity::write() const {
    return ksn::node_ptr(new ksn::node("character"));
}

const std::vector<light_ptr>& level_entity::lights() const {
    static const std::vector<light_ptr> none;
    return none;
}
