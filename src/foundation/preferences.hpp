// The process-wide settings: built-in defaults, then "preferences.cfg" in the preferences folder,
// then the command-line options; written back to "preferences.cfg" at exit together with the key
// bindings, the sound volumes and the game registry, which belong to the game runtime.
#pragma once

#include <string>

#include "foundation/ksn_node.hpp"

class game_registry;

namespace preferences {

// The values of the game runtime that are stored with the preferences, reached through
// foundation_hooks::runtime_store (foundation/foundation_hooks.hpp).
class runtime_store {
public:
    virtual ~runtime_store() {}
    virtual void set_keycode(int control, int key) = 0;
    virtual int get_keycode(int control) const = 0;
    // Volume factors from 0 to 1.
    virtual void set_sound_volume(float volume) = 0;
    virtual float get_sound_volume() const = 0;
    virtual void set_music_volume(float volume) = 0;
    virtual float get_music_volume() const = 0;
    virtual void set_registry_contents(ksn::const_node_ptr node) = 0;
    virtual void write_registry_contents(ksn::node_ptr node) const = 0;
};

// The controls up, down, left, right, attack, jump and tongue, in that order.
constexpr int control_count = 7;
// The SDL key code a control gets when "preferences.cfg" binds none; 0 for any other index.
int default_keycode(int control);

int virtual_screen_width();
int virtual_screen_height();
int actual_screen_width();
int actual_screen_height();
// Whether the window is at least as wide as the virtual screen.
bool double_scale();
// Blit positions are ANDed with it: -1 while the virtual screen is no wider than the window, -2
// while it is wider, so that a shrunk screen only gets even positions.
extern int draw_position_mask;

void set_virtual_screen_width(int width);
void set_virtual_screen_height(int height);
void set_actual_screen_width(int width);
void set_actual_screen_height(int height);
// Both widths become 16/9 of their heights.
void set_widescreen();

bool no_sound();
bool no_music();
bool show_debug_hitboxes();
bool show_controls();
bool use_pretty_scaling();
bool fullscreen();
bool resizable();
bool reverse_ab();
bool load_compiled();
bool force_no_npot_textures();
bool screen_rotated();
bool debug();
bool show_fps();
bool use_joystick();
bool use_16bpp_textures();
bool sim_iphone();
bool send_stats();
bool relay_through_server();
int frame_time_millis();

void set_use_pretty_scaling(bool value);
void set_fullscreen(bool value);
void set_reverse_ab(bool value);
void set_load_compiled(bool value);
void set_relay_through_server(bool value);

const std::string& level_path();
const std::string& control_scheme();
// The statistics server, "host" or "host:port" ("stats_server" in "preferences.cfg"); empty, the
// default, sends nothing anywhere.
const std::string& stats_server();
void set_stats_server(const std::string& server);
void set_control_scheme(const std::string& name);

// The paths hold their text as set: a leading "~" stays until expand_data_paths.
const char* save_file_path();
const char* auto_save_file_path();
// The preferences folder.
const char* user_data_path();
// The folder gets a trailing "/"; the save files are "save.cfg" and "autosave.cfg" in it.
void set_preferences_path(const std::string& path);

// A leading "~" becomes the home folder (HOME, or the user's entry in the password database
// when HOME is unset or empty); without either the text stays as it is.
void expand_path(std::string& path);
void expand_data_paths();
// Opens or creates the preferences folder; false when it can be neither.
bool setup_preferences_dir();

// Drawn on first use from the time and rand() and kept in memory until the next save.
int get_unique_user_id();
const std::string& version();
// The game registry; defined by the game runtime's library (runtime/game_registry.cpp).
game_registry* registry();

// False when the argument is not a preferences option.
bool parse_arg(const char* arg);

// Both use "preferences.cfg" in the preferences folder as it is set when they run. A missing file
// changes nothing; a file that does not parse stops the program.
void load_preferences();
// Silent when the file cannot be written.
void save_preferences();

// While one is alive the virtual screen follows the actual one; scopes nest.
class editor_screen_size_scope {
public:
    editor_screen_size_scope();
    ~editor_screen_size_scope();
    editor_screen_size_scope(const editor_screen_size_scope&) = delete;
    editor_screen_size_scope& operator=(const editor_screen_size_scope&) = delete;

private:
    int width_;
    int height_;
};

}  // namespace preferences
