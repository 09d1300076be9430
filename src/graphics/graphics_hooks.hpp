// How the graphics subsystem meets the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

struct graphics_hooks {
    // Whether levels are being compiled (the level subsystem's flag): texture uploads then keep
    // their surfaces, so that color_at keeps answering. Null: false.
    bool (*compiling_levels)() = nullptr;
    // Sends a body by HTTP POST to the statistics server under a command (the game runtime's
    // upload); true when it was sent. Null: nothing is sent and the answer is false.
    bool (*upload_stats)(const std::string& body, const std::string& command) = nullptr;
};

void set_graphics_hooks(const graphics_hooks& hooks);
// The record as last set; all fields null until then.
const graphics_hooks& get_graphics_hooks();

// Hands the formula language the drawn screen size.
void install_graphics_hooks();
