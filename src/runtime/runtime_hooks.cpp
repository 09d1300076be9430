/*
 * Connects the subsystems below to the runtime by filling their hook records with function
 * pointers, through which they reach sound, controls, networking and statistics.
 * install_runtime_hooks() lets the lower layers install theirs first, then takes each record, sets
 * the runtime's fields and puts it back. The small functions before it adapt calls whose form does
 * not suit a hook. The runtime's own record is also kept here, for others to set and read.
 */
#include "runtime/runtime_hooks.hpp"

#include "formula/formula_hooks.hpp"
#include "foundation/foundation_hooks.hpp"
#include "foundation/preferences.hpp"
#include "graphics/graphics_hooks.hpp"
#include "gui/gui_hooks.hpp"
#include "level/level_hooks.hpp"
#include "object_functions/object_functions_hooks.hpp"
#include "objects/objects_hooks.hpp"
#include "runtime/control_key_constants.hpp"
#include "runtime/achievements.hpp"
#include "runtime/controls.hpp"
#include "runtime/debug_console.hpp"
#include "runtime/game_registry.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/menu_button.hpp"
#include "runtime/multiplayer.hpp"
#include "runtime/pause_game_dialog.hpp"
#include "runtime/preferences_store.hpp"
#include "runtime/sound.hpp"
#include "runtime/speech_dialog.hpp"
#include "runtime/stats.hpp"
#include "runtime/touch_controls.hpp"

namespace {

runtime_hooks installed;

// The position of each counter is an agreement with whoever reads the array through the level
// hooks: reordering or adding one means changing both sides together.
void network_counters(int out[6]) {
    out[0] = controls::num_players();
    out[1] = controls::num_packets_received();
    out[2] = controls::num_errors();
    out[3] = controls::cycles_behind();
    out[4] = controls::remote_cycles();
    out[5] = controls::last_packet_size();
}

game_logic::formula_callable* game_registry_callable() {
    return preferences::registry();
}

speech_dialog_window_ptr make_speech_dialog() {
    return std::make_shared<speech_dialog>();
}

// The dialog sequences' own, beside the play loop's.
void reset_dialog_menu_button() {
    // Built at the first reset, not at program start, and then kept, so that later calls work on
    // the same button.
    static menu_button button;
    button.reset();
}

// The caller holds the lock without knowing its type. The shared pointer remembers how to destroy
// a local_controls_lock, so the lock ends properly when the last copy goes.
std::shared_ptr<void> lock_local_controls(unsigned char state) {
    return std::make_shared<controls::local_controls_lock>(state);
}

// Never returns: the exception unwinds the running cycle from whatever depth the quit was asked
// at, so callers must not count on code after it.
void quit_game() {
    throw interrupt_game_exception(PAUSE_GAME_QUIT);
}

void award(const std::string& id) {
    award_achievement(id);
}

}  // namespace

void set_runtime_hooks(const runtime_hooks& hooks) {
    installed = hooks;
}

// Gives a reference to the one record, so a later set_runtime_hooks() shows through references
// already held.
const runtime_hooks& get_runtime_hooks() {
    return installed;
}

void install_runtime_hooks() {
    // Has to come first. Run later, it could replace records that already carry the runtime's
    // functions.
    install_object_functions_hooks();

    // Works on the current record and not on a fresh one, so that fields filled in by other layers
    // survive; the blocks below follow the same pattern.
    object_functions_hooks object_functions = get_object_functions_hooks();
    object_functions.play = &sound::play;
    object_functions.play_looped = &sound::play_looped;
    object_functions.stop_sound = &sound::stop_sound;
    object_functions.play_music = &sound::play_music;
    object_functions.play_music_interrupt = &sound::play_music_interrupt;
    object_functions.current_music = &sound::current_music;
    object_functions.make_speech_dialog = &make_speech_dialog;
    object_functions.start_skipping_game = &start_skipping_game;
    object_functions.stop_skipping_game = &stop_skipping_game;
    object_functions.is_skipping_game = &is_skipping_game;
    object_functions.reset_menu_button = &reset_dialog_menu_button;
    object_functions.lock_local_controls = &lock_local_controls;
    object_functions.add_debug_message = &debug_console::add_message;
    object_functions.quit_game = &quit_game;
    object_functions.award_achievement = &award;
    set_object_functions_hooks(object_functions);

    objects_hooks objects = get_objects_hooks();
    objects.registry = &game_registry_callable;
    objects.stop_looped_sounds = &sound::stop_looped_sounds;
    objects.change_volume = &sound::change_volume;
    objects.num_players = &controls::num_players;
    objects.get_control_status = &controls::get_control_status;
    // Unlike the shared pointer given to the object functions, this is a bare pointer that the
    // caller owns: each one must go back through unlock_local_controls exactly once, or the lock
    // stays.
    objects.lock_local_controls = [](unsigned char state) -> void* {
        return new controls::local_controls_lock(state);
    };
    // The cast is needed because deleting through a void pointer is undefined and would not run
    // the lock's destructor.
    objects.unlock_local_controls = [](void* lock) {
        delete static_cast<controls::local_controls_lock*>(lock);
    };
    objects.touch_set_underwater_scheme = &touch_controls::set_underwater_scheme;
    objects.touch_set_can_interact = &touch_controls::set_can_interact;
    objects.touch_set_on_platform = &touch_controls::set_on_platform;
    objects.touch_set_standing = &touch_controls::set_standing;
    objects.touch_water_dir = &touch_controls::water_dir;
    objects.touch_tilt = &touch_controls::tilt;
    objects.touch_translate_mouse_coords = &touch_controls::translate_mouse_coords;
    set_objects_hooks(objects);

    foundation_hooks foundation = get_foundation_hooks();
    foundation.runtime_store = &preferences::game_runtime_store();
    set_foundation_hooks(foundation);

    formula_hooks formula = get_formula_hooks();
    formula.control_key_name = &controls::control_key_name;
    set_formula_hooks(formula);

    graphics_hooks graphics = get_graphics_hooks();
    graphics.upload_stats = &stats::upload;
    // An animation frame's sound plays for its object, known to the sound only by address.
    graphics.play_sound = [](const std::string& name, const entity& object) {
        // The sound module compares and prints this address but does not read through it, so a
        // sound may outlast its object.
        sound::play(name, &object);
    };
    set_graphics_hooks(graphics);

    gui_hooks gui = get_gui_hooks();
    // The same translation the objects received above, so GUI and objects agree on where the mouse
    // is.
    gui.translate_mouse_coords = &touch_controls::translate_mouse_coords;
    set_gui_hooks(gui);

    level_hooks level = get_level_hooks();
    level.multiplayer_slot = &multiplayer::slot;
    level.controls_new_level = &controls::new_level;
    level.read_local_controls = &controls::read_local_controls;
    level.send_and_receive = &multiplayer::send_and_receive;
    level.set_checksum = &controls::set_checksum;
    level.network_counters = &network_counters;
    level.record_load_time = &stats::record_load_time;
    level.draw_debug_console = &debug_console::draw;
    set_level_hooks(level);
}
