// How the object functions meet the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <string>

// The sound and music the sound built-ins play, the game runtime's sound (runtime/sound.hpp). An
// object is known only by its address. Null: nothing plays, and no track is current.
struct object_functions_hooks {
    void (*play)(const std::string& name, const void* object) = nullptr;
    int (*play_looped)(const std::string& name, const void* object) = nullptr;
    void (*stop_sound)(const std::string& name, const void* object) = nullptr;
    void (*play_music)(const std::string& name) = nullptr;
    void (*play_music_interrupt)(const std::string& name) = nullptr;
    const std::string& (*current_music)() = nullptr;
};

void set_object_functions_hooks(const object_functions_hooks& hooks);
// The record as last set; all fields null until then.
const object_functions_hooks& get_object_functions_hooks();

// Hands the game objects and the HUD the object-functions table, after installing the hooks of
// the subsystems below the object functions.
void install_object_functions_hooks();
