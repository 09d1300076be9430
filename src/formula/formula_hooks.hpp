// The services the formula language needs of subsystems built above it (the pattern is described
// in foundation/foundation_hooks.hpp).
#pragma once

#include <string>

// Defined by the game objects; the profiler only holds pointers to it.
class custom_object_type;

struct formula_hooks {
    // The drawn screen's size in pixels, read by SCREEN_WIDTH and SCREEN_HEIGHT. Null: the
    // virtual screen size.
    int (*screen_width)() = nullptr;
    int (*screen_height)() = nullptr;
    // The display name of the key bound to a control (0 up ... 6 tongue), read by UP_KEY ...
    // TONGUE_KEY. Null: "".
    std::string (*control_key_name)(int control) = nullptr;
    // The names the profiler reports for an object type and an event id. Null: reporting a
    // sample stops the program with a fatal check, as samples only come from game objects.
    const std::string& (*object_type_id)(const custom_object_type* type) = nullptr;
    const std::string& (*object_event_name)(int event_id) = nullptr;
};

void set_formula_hooks(const formula_hooks& hooks);
// The record as last set; all fields null until then.
const formula_hooks& get_formula_hooks();
