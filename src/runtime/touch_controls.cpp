/*
 * Stubs that keep no state: queries return constants and setters drop their argument, so calls may
 * come in any order.
 */
#include "runtime/touch_controls.hpp"

namespace touch_controls {

void read_controls() {}

bool up() {
    return false;
}

bool down() {
    return false;
}

bool left() {
    return false;
}

bool right() {
    return false;
}

bool attack() {
    return false;
}

bool jump() {
    return false;
}

bool tongue() {
    return false;
}

void draw() {}

void set_underwater_scheme(bool) {}
void set_can_interact(bool) {}
void set_on_platform(bool) {}
void set_standing(bool) {}

// Neither pointer is written through, so callers must test the result or preset both values.
bool water_dir(float*, float*) {
    return false;
}

int tilt() {
    return 0;
}

void translate_mouse_coords(int*, int*) {}

}  // namespace touch_controls
