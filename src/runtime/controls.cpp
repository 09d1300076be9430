#include "runtime/controls.hpp"

#include "foundation/preferences.hpp"

namespace controls {

static_assert(NUM_CONTROLS == preferences::control_count,
              "the preferences store one key per control");

namespace {

struct key_bindings {
    key_bindings() {
        for (int i = 0; i < NUM_CONTROLS; ++i)
            keys[i] = preferences::default_keycode(i);
    }
    int keys[NUM_CONTROLS];
};

key_bindings& bindings() {
    static key_bindings b;
    return b;
}

bool is_control(int control) {
    return control >= 0 && control < NUM_CONTROLS;
}

}  // namespace

void set_keycode(int control, int key) {
    if (is_control(control)) bindings().keys[control] = key;
}

int get_keycode(int control) {
    return is_control(control) ? bindings().keys[control] : 0;
}

}  // namespace controls
