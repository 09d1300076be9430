#include "objects/entity.hpp"

namespace {

int floor_div_100(int v) {
    return v >= 0 ? v / 100 : -((-v + 99) / 100);
}

}  // namespace

entity::entity(int x, int y, bool face_right) : x_(x * 100), y_(y * 100), face_right_(face_right) {}

int entity::x() const {
    return floor_div_100(x_);
}

int entity::y() const {
    return floor_div_100(y_);
}

variant entity::get_value(const std::string& /*key*/) const {
    return variant();
}
