// How the object functions meet the others (see foundation/foundation_hooks.hpp).
#pragma once

#include <memory>
#include <string>

#include "object_functions/speech_dialog_functions.hpp"

struct object_functions_hooks {
    // The sound and music the sound built-ins play, the game runtime's sound (runtime/sound.hpp).
    // An object is known only by its address. Null: nothing plays, and no track is current.
    void (*play)(const std::string& name, const void* object) = nullptr;
    int (*play_looped)(const std::string& name, const void* object) = nullptr;
    void (*stop_sound)(const std::string& name, const void* object) = nullptr;
    void (*play_music)(const std::string& name) = nullptr;
    void (*play_music_interrupt)(const std::string& name) = nullptr;
    const std::string& (*current_music)() = nullptr;
    // A new speech window (the game runtime's speech_dialog). Null: no window, and the speech
    // dialog commands do nothing.
    speech_dialog_window_ptr (*make_speech_dialog)() = nullptr;
    // Start and end the fast-forwarding of a dialog sequence (the game runtime's
    // start_skipping_game and stop_skipping_game). Null: nothing is skipped.
    void (*start_skipping_game)() = nullptr;
    void (*stop_skipping_game)() = nullptr;
    // Whether a dialog sequence is being fast-forwarded (the game runtime's is_skipping_game).
    // Null: never.
    bool (*is_skipping_game)() = nullptr;
    // Clears the dialog sequences' on-screen menu button (menu_button::reset on the game
    // runtime's instance). Null: nothing.
    void (*reset_menu_button)() = nullptr;
    // The local player's controls read as the state (one bit per control) for as long as the
    // value returned lives (the game runtime's controls::local_controls_lock). Null: nothing is
    // held.
    std::shared_ptr<void> (*lock_local_controls)(unsigned char state) = nullptr;
    // A line on the debug message overlay (the game runtime's debug_console::add_message). Null:
    // the line goes to the diagnostics stream only.
    void (*add_debug_message)(const std::string& text) = nullptr;
    // Ends the level's cycle with the player's quit (throws the game runtime's
    // interrupt_game_exception with PAUSE_GAME_QUIT). Null, or when it returns: the window's
    // close request goes back on SDL's queue for the next reader.
    void (*quit_game)() = nullptr;
    // Records the achievement as attained and, the first time for a defined one, plays its sound
    // and shows its banner (the game runtime's award_achievement). Null: nothing is recorded.
    void (*award_achievement)(const std::string& id) = nullptr;
};

void set_object_functions_hooks(const object_functions_hooks& hooks);
// The record as last set; all fields null until then.
const object_functions_hooks& get_object_functions_hooks();

// Hands the game objects and the HUD the object-functions table, after installing the hooks of
// the subsystems below the object functions.
void install_object_functions_hooks();
