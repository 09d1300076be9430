/*
 * Keeps one settings object for the whole process, which setters, command-line arguments and
 * "preferences.cfg" can change. Those settings are reached through state(), while key bindings,
 * volumes and the registry go through store(), which picks the installed runtime store or an
 * in-memory one. Loading spreads the parsed tree over both places; saving builds a new tree from
 * both and writes it out. The width setters also refresh draw_position_mask, a plain global that
 * is read without a call. Paths may begin with "~" until expand_data_paths runs, and setting a new
 * folder afterwards brings back unexpanded text.
 */
#include "foundation/preferences.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/foundation_hooks.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"

namespace preferences {

// Starts at -1, which fits the default widths of 800 and 800; update_draw_position_mask recomputes
// it from the widths later.
int draw_position_mask = -1;

namespace {

const char default_preferences_path[] = "~/.velmorin/";

struct settings {
    settings() { set_folder(default_preferences_path); }

    // Rebuilds all three paths together, so the save files cannot stay behind in an earlier
    // folder. "/tmp/v" gives the folder "/tmp/v/" and the save file "/tmp/v/save.cfg".
    void set_folder(const std::string& path) {
        folder = path;
        // The empty test comes first because back() on an empty string is undefined; an empty path
        // becomes "/".
        if (folder.empty() || folder.back() != '/') folder += '/';
        save_file = folder + "save.cfg";
        auto_save_file = folder + "autosave.cfg";
    }

    int virtual_width = 800;
    int virtual_height = 600;
    int actual_width = 800;
    int actual_height = 600;
    // Must stay declared below the widths it reads, since members are initialised in declaration
    // order. With 800 and 800 it starts true.
    bool double_scale = actual_width >= virtual_width;

    bool no_sound = false;
    bool no_music = false;
    bool show_debug_hitboxes = false;
    bool show_controls = false;
    bool use_pretty_scaling = false;
    bool fullscreen = false;
    bool resizable = false;
    bool reverse_ab = false;
    bool load_compiled = false;
    bool force_no_npot_textures = false;
    bool debug = true;
    bool show_fps = false;
    bool use_joystick = true;
    bool use_16bpp_textures = false;
    bool sim_iphone = false;
    bool send_stats = true;
    bool relay_through_server = false;
    int frame_time_millis = 20;

    std::string level_path = "data/level/";
    std::string control_scheme = "iphone_2d";
    std::string stats_server;
    std::string folder;
    std::string save_file;
    std::string auto_save_file;

    // 0 until drawn.
    int user_id = 0;
    // Counts the live editor_screen_size_scope objects. Above 0, the setters of the actual size
    // copy their value to the virtual size too.
    int editor_scopes = 0;
};

// Made on first use, so that code running at static initialisation may read the settings.
settings& state() {
    static settings s;
    return s;
}

// Called after every change of either screen width.
void update_draw_position_mask(const settings& s) {
    // -2 has all bits set but the lowest, so ANDing takes 101 to 100 and leaves 100 alone; -1
    // changes nothing. Equal widths give -1.
    draw_position_mask = s.virtual_width > s.actual_width ? -2 : -1;
}

// The attributes of "preferences.cfg" that hold the key bindings, and their defaults.
const char* const key_names[control_count] = {"key_up",     "key_down", "key_left",  "key_right",
                                              "key_attack", "key_jump", "key_tongue"};
// Paired with key_names by index, so both lists must keep the same control order.
const int default_keycodes[control_count] = {273, 274, 276, 275, 100, 97, 115};

// Keeps what it is given, so that a program without the game runtime still writes back what it
// read.
class memory_store : public runtime_store {
public:
    // Starting from the defaults means that a save without an earlier load still writes usable
    // bindings.
    memory_store() {
        for (int i = 0; i < control_count; ++i)
            keys_[i] = default_keycodes[i];
    }

    void set_keycode(int control, int key) override {
        if (control >= 0 && control < control_count) keys_[control] = key;
    }
    int get_keycode(int control) const override {
        return control >= 0 && control < control_count ? keys_[control] : 0;
    }
    void set_sound_volume(float volume) override { sound_ = volume; }
    float get_sound_volume() const override { return sound_; }
    void set_music_volume(float volume) override { music_ = volume; }
    float get_music_volume() const override { return music_; }
    void set_registry_contents(ksn::const_node_ptr node) override { registry_ = node; }
    void write_registry_contents(ksn::node_ptr node) const override {
        // Until a registry has been handed over there is nothing to copy, and the caller's node
        // stays as it was.
        if (!registry_) return;
        for (auto it = registry_->begin_attr(); it != registry_->end_attr(); ++it)
            node->set_attr(it->first, it->second.str());
    }

private:
    int keys_[control_count];
    float sound_ = 1;
    float music_ = 1;
    ksn::const_node_ptr registry_;
};

runtime_store& store() {
    static memory_store fallback;
    // Looked up on each call, so a store installed later takes over at once. Nothing moves across
    // from the fallback, so values loaded before the installation are not seen afterwards.
    runtime_store* installed = get_foundation_hooks().runtime_store;
    return installed ? *installed : fallback;
}

// Both loading and saving use the folder as it is set now; expanding a copy lets them run before
// expand_data_paths.
std::string preferences_file() {
    std::string path = state().folder;
    expand_path(path);
    return path + "preferences.cfg";
}

// The leading decimal integer of the attribute (0 without digits), or def when it is absent.
int read_int(const ksn::node& node, const char* key, int def) {
    if (!node.has_attr(key)) return def;
    return static_cast<int>(std::strtol(node.attr(key).str().c_str(), nullptr, 10));
}

void read_bool(const ksn::node& node, const char* key, bool* setting) {
    // An absent attribute leaves the setting at its current value, while a present one with text
    // other than "yes" or "true", such as "1", turns it off.
    if (!node.has_attr(key)) return;
    const std::string& text = node.attr(key).str();
    *setting = text == "yes" || text == "true";
}

// Volumes are stored in thousandths. Rounding, not truncating, so that every stored number reads
// back as itself: 0.251f * 1000 is a hair below 251.
int volume_thousandths(float volume) {
    return static_cast<int>(std::lround(volume * 1000.0f));
}

// A decimal integer with an optional sign and nothing around it.
bool parse_whole_int(const std::string& text, long* out) {
    const char* p = text.c_str();
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // strtol would skip leading spaces and return 0 for text without digits, so the first
    // character after the sign is checked here. " 5", "+" and "" all fail.
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    *out = std::strtol(p, &end, 10);
    // Text left over after the digits, as in "50x", is refused. By then *out has been written, so
    // callers may use it only when the result is true.
    return errno == 0 && *end == '\0';
}

// A frame takes at least a millisecond: the play loop divides by the frame time.
bool set_fps(const std::string& value) {
    long fps = 0;
    if (!parse_whole_int(value, &fps) || fps <= 0 || fps > 1000) return false;
    settings& s = state();
    // Integer division rounds down: 50 gives 20 ms, 60 gives 16 ms and the upper limit of 1000
    // gives 1 ms.
    s.frame_time_millis = static_cast<int>(1000 / fps);
    diagnostics::out() << "FPS: " << value << " = " << s.frame_time_millis << "ms/frame\n";
    return true;
}

// Sets the whole geometry in one step. double_scale is taken from the caller, not worked out from
// the widths, so each call has to pass a value that suits its sizes.
void set_screen(int virtual_width, int virtual_height, int actual_width, int actual_height,
                bool double_scale) {
    settings& s = state();
    s.virtual_width = virtual_width;
    s.virtual_height = virtual_height;
    s.actual_width = actual_width;
    s.actual_height = actual_height;
    s.double_scale = double_scale;
    update_draw_position_mask(s);
}

// One row of the flag table: when an argument equals arg, parse_arg stores value in the member
// that setting points to. A new plain switch needs only a new row.
struct flag_option {
    const char* arg;
    bool settings::*setting;
    bool value;
};

// Opposite switches share one member and differ only in value, so the last one parsed wins:
// "--no-sound" followed by "--sound" leaves the sound on.
const flag_option flag_options[] = {
    {"--show-hitboxes", &settings::show_debug_hitboxes, true},
    {"--show-controls", &settings::show_controls, true},
    {"--scale", &settings::use_pretty_scaling, true},
    {"--no-sound", &settings::no_sound, true},
    {"--no-music", &settings::no_music, true},
    {"--sound", &settings::no_sound, false},
    {"--music", &settings::no_music, false},
    {"--fullscreen", &settings::fullscreen, true},
    {"--windowed", &settings::fullscreen, false},
    {"--resizable", &settings::resizable, true},
    {"--no-resizable", &settings::resizable, false},
    {"--potonly", &settings::force_no_npot_textures, true},
    {"--textures16", &settings::use_16bpp_textures, true},
    {"--textures32", &settings::use_16bpp_textures, false},
    {"--debug", &settings::debug, true},
    {"--no-debug", &settings::debug, false},
    {"--fps", &settings::show_fps, true},
    {"--no-fps", &settings::show_fps, false},
    {"--no-send-stats", &settings::send_stats, false},
    {"--joystick", &settings::use_joystick, true},
    {"--no-joystick", &settings::use_joystick, false},
    {"--relay", &settings::relay_through_server, true},
};

// Options that do more than set one flag; each compares the whole argument.
bool parse_screen_option(const std::string& arg) {
    settings& s = state();
    if (arg == "--widescreen") {
        set_widescreen();
    } else if (arg == "--bigscreen") {
        s.virtual_width = s.actual_width;
        s.virtual_height = s.actual_height;
    } else if (arg == "--simiphone") {
        s.sim_iphone = true;
        s.use_16bpp_textures = true;
        // The virtual screen is twice as wide as the actual one, 960 against 480, so the draw
        // position mask becomes -2.
        set_screen(960, 640, 480, 320, false);
    } else if (arg == "--simipad") {
        s.sim_iphone = true;
        s.control_scheme = "ipad_2d";
        set_screen(1024, 768, 1024, 768, true);
    } else if (arg == "--wvga") {
        set_screen(800, 480, 800, 480, true);
    } else {
        // Reached when no option matched; parse_arg passes this answer on to its own caller.
        return false;
    }
    return true;
}

}  // namespace

int default_keycode(int control) {
    return control >= 0 && control < control_count ? default_keycodes[control] : 0;
}

int virtual_screen_width() {
    return state().virtual_width;
}
int virtual_screen_height() {
    return state().virtual_height;
}
int actual_screen_width() {
    return state().actual_width;
}
int actual_screen_height() {
    return state().actual_height;
}
bool double_scale() {
    return state().double_scale;
}

void set_virtual_screen_width(int width) {
    settings& s = state();
    s.virtual_width = width;
    // Compares with the new width: an actual width of 800 gives true for a virtual width of 640
    // and false for 960.
    s.double_scale = s.actual_width >= width;
    update_draw_position_mask(s);
}

void set_virtual_screen_height(int height) {
    state().virtual_height = height;
}

void set_actual_screen_width(int width) {
    settings& s = state();
    s.actual_width = width;
    // In an editor scope the virtual width follows, so both are equal and the mask ends at -1.
    // Outside one the virtual width stays: an actual width of 640 under a virtual one of 800
    // clears double_scale and gives -2.
    if (s.editor_scopes > 0) {
        s.virtual_width = width;
        s.double_scale = true;
    } else {
        s.double_scale = width >= s.virtual_width;
    }
    update_draw_position_mask(s);
}

void set_actual_screen_height(int height) {
    settings& s = state();
    s.actual_height = height;
    if (s.editor_scopes > 0) s.virtual_height = height;
}

void set_widescreen() {
    settings& s = state();
    // Multiplying before dividing keeps the precision: a height of 600 gives 9600 / 9 = 1066,
    // whereas 600 / 9 * 16 would give 1056.
    s.virtual_width = s.virtual_height * 16 / 9;
    s.actual_width = s.actual_height * 16 / 9;
    s.double_scale = s.actual_width >= s.virtual_width;
    update_draw_position_mask(s);
}

bool no_sound() {
    return state().no_sound;
}
bool no_music() {
    return state().no_music;
}
bool show_debug_hitboxes() {
    return state().show_debug_hitboxes;
}
bool show_controls() {
    return state().show_controls;
}
bool use_pretty_scaling() {
    return state().use_pretty_scaling;
}
bool fullscreen() {
    return state().fullscreen;
}
bool resizable() {
    return state().resizable;
}
bool reverse_ab() {
    return state().reverse_ab;
}
bool load_compiled() {
    return state().load_compiled;
}
bool force_no_npot_textures() {
    return state().force_no_npot_textures;
}
// A fixed answer with no setting behind it, so no option or file changes it.
bool screen_rotated() {
    return false;
}
bool debug() {
    return state().debug;
}
bool show_fps() {
    return state().show_fps;
}
bool use_joystick() {
    return state().use_joystick;
}
bool use_16bpp_textures() {
    return state().use_16bpp_textures;
}
bool sim_iphone() {
    return state().sim_iphone;
}
bool send_stats() {
    return state().send_stats;
}
bool relay_through_server() {
    return state().relay_through_server;
}
int frame_time_millis() {
    return state().frame_time_millis;
}

void set_use_pretty_scaling(bool value) {
    state().use_pretty_scaling = value;
}
void set_fullscreen(bool value) {
    state().fullscreen = value;
}
void set_reverse_ab(bool value) {
    state().reverse_ab = value;
}
void set_load_compiled(bool value) {
    state().load_compiled = value;
}
void set_relay_through_server(bool value) {
    state().relay_through_server = value;
}

const std::string& stats_server() {
    return state().stats_server;
}

void set_stats_server(const std::string& server) {
    state().stats_server = server;
}

const std::string& level_path() {
    return state().level_path;
}
const std::string& control_scheme() {
    return state().control_scheme;
}
void set_control_scheme(const std::string& name) {
    state().control_scheme = name;
}

// The pointer leads into the stored string. It must not be kept across set_preferences_path or
// expand_data_paths, which may replace that text.
const char* save_file_path() {
    return state().save_file.c_str();
}
const char* auto_save_file_path() {
    return state().auto_save_file.c_str();
}
const char* user_data_path() {
    return state().folder.c_str();
}
void set_preferences_path(const std::string& path) {
    state().set_folder(path);
}

void expand_path(std::string& path) {
    if (path.empty() || path[0] != '~') return;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // getpwuid returns null when the user has no entry, hence the test before pw_dir is read;
        // the check below then leaves the path untouched.
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !*home) return;
    // Only the "~" itself is replaced: with the home folder "/home/u", "~/.velmorin/" becomes
    // "/home/u/.velmorin/".
    path = home + path.substr(1);
}

void expand_data_paths() {
    // The save file paths were built from the unexpanded folder and hold their own "~", so
    // expanding the folder alone would not reach them. A second call finds no leading "~" and
    // changes nothing.
    settings& s = state();
    expand_path(s.level_path);
    expand_path(s.save_file);
    expand_path(s.auto_save_file);
    expand_path(s.folder);
}

bool setup_preferences_dir() {
    // Passes the folder text as it stands, so expand_data_paths belongs before this call.
    return !sys::get_dir(state().folder).empty();
}

int get_unique_user_id() {
    settings& s = state();
    // 0 stands for no id yet, which is also what load_preferences stores when the file has none.
    // An id loaded from the file is therefore kept, and a new one is drawn only without it.
    if (s.user_id == 0) {
        const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
        s.user_id = static_cast<int>(now ^ static_cast<std::uint32_t>(std::rand()));
    }
    return s.user_id;
}

const std::string& version() {
    // The string is never deleted, so the returned reference stays good even while static objects
    // are being destroyed at exit.
    static const std::string* text = new std::string("1.1.1");
    return *text;
}

bool parse_arg(const char* arg_text) {
    if (!arg_text) return false;
    const std::string arg(arg_text);
    std::string name, value;
    // Splits at the first "=", so a value may contain more of them: "--config-path=/tmp/a=b" gives
    // "/tmp/a=b". Without "=" the name stays empty and the named options below cannot match.
    const std::string::size_type equals = arg.find('=');
    if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
    }

    settings& s = state();
    if (name == "--level-path") {
        s.level_path = value + "/";
        return true;
    }
    if (name == "--set-fps") return !value.empty() && set_fps(value);
    if (name == "--config-path") {
        if (value.empty()) return false;
        set_preferences_path(value);
        return true;
    }
    // Compares the whole argument, not the name, so a switch given with a value, such as
    // "--no-sound=1", is not accepted.
    for (const flag_option& option : flag_options) {
        if (arg == option.arg) {
            s.*option.setting = option.value;
            return true;
        }
    }
    return parse_screen_option(arg);
}

void load_preferences() {
    const std::string file = preferences_file();
    if (!sys::file_exists(file)) return;
    const ksn::const_node_ptr root = ksn::parse_ksn_from_file(file);

    settings& s = state();
    // Replaces whatever id is in memory, including one already drawn in this run, so loading has
    // to come before the first use of the id.
    s.user_id = read_int(*root, "user_id", 0);
    read_bool(*root, "joystick", &s.use_joystick);
    read_bool(*root, "no_sound", &s.no_sound);
    read_bool(*root, "no_music", &s.no_music);
    read_bool(*root, "reverse_ab", &s.reverse_ab);
    s.stats_server = root->attr("stats_server").str();

    // A stored 251 becomes 0.251, and a missing attribute counts as 1000, full volume. Unlike the
    // switches above, an absent volume does not keep the store's current value.
    store().set_music_volume(read_int(*root, "music_volume", 1000) / 1000.0f);
    store().set_sound_volume(read_int(*root, "sound_volume", 1000) / 1000.0f);

    // Without a registry child the store is left alone and keeps the contents it had.
    if (const ksn::const_node_ptr registry = root->get_child("registry"))
        store().set_registry_contents(registry);

    for (int i = 0; i < control_count; ++i)
        store().set_keycode(i, read_int(*root, key_names[i], default_keycodes[i]));
}

void save_preferences() {
    const settings& s = state();
    const ksn::node_ptr node = std::make_shared<ksn::node>("preferences");
    // Draws the id if nothing has asked for it yet, so a written file carries one and later runs
    // can load the same id.
    node->set_attr("user_id", std::to_string(get_unique_user_id()));
    node->set_attr("no_sound", s.no_sound ? "true" : "false");
    node->set_attr("no_music", s.no_music ? "true" : "false");
    node->set_attr("reverse_ab", s.reverse_ab ? "true" : "false");
    node->set_attr("joystick", s.use_joystick ? "true" : "false");
    node->set_attr("stats_server", s.stats_server);
    // Volumes and bindings are fetched from the store at this moment, so the runtime store must
    // still be installed and alive when saving runs.
    node->set_attr("sound_volume", std::to_string(volume_thousandths(store().get_sound_volume())));
    node->set_attr("music_volume", std::to_string(volume_thousandths(store().get_music_volume())));

    for (int i = 0; i < control_count; ++i)
        node->set_attr(key_names[i], std::to_string(store().get_keycode(i)));

    // The store fills a fresh node, which is added even if nothing was written to it. The tree is
    // complete before it is turned into text and written.
    const ksn::node_ptr registry = std::make_shared<ksn::node>("registry");
    store().write_registry_contents(registry);
    node->add_child(registry);

    sys::write_file(preferences_file(), ksn::output(node));
}

// The initialisers run before the body, so the old virtual size is saved before it is overwritten.
// With 800 virtual and 1024 actual, 800 is kept and the virtual width becomes 1024.
editor_screen_size_scope::editor_screen_size_scope()
    : width_(virtual_screen_width()), height_(virtual_screen_height()) {
    settings& s = state();
    ++s.editor_scopes;
    s.virtual_width = s.actual_width;
    s.virtual_height = s.actual_height;
    update_draw_position_mask(s);
}

// Puts back the size saved at construction, dropping any virtual size set meanwhile. Nested scopes
// must end in reverse order, as local variables do; otherwise an inner scope's saved size could be
// restored last.
editor_screen_size_scope::~editor_screen_size_scope() {
    settings& s = state();
    s.virtual_width = width_;
    s.virtual_height = height_;
    --s.editor_scopes;
    update_draw_position_mask(s);
}

}  // namespace preferences
