/*
 * Makes a custom object the player: each cycle it reads the controls, fires events for those that
 * changed, and then runs the ordinary object cycle, so that cycle already works with the new
 * controls. Formulas see controls and player settings as properties, and can force the controls
 * through a lock that this object holds and has to give back. The vehicle code at the end moves
 * the player's role between rider and vehicle by putting other objects into the level.
 */
#include "objects/playable_custom_object.hpp"

#include <SDL.h>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "objects/collision_utils.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// The events of each control's press ("ctrl_up") and release ("end_ctrl_up"), joined once.
// ORDER MATTERS: the bits of a control byte and the indices of entity's controls.
struct control_events {
    std::vector<std::string> press, release;
};

// Both lists share one index per control, 0 for up to 6 for tongue, so a control's number finds
// either of its event names.
const control_events& events() {
    static const control_events e = [] {
        control_events made;
        for (const char* name : {"up", "down", "left", "right", "attack", "jump", "tongue"}) {
            made.press.push_back(std::string("ctrl_") + name);
            made.release.push_back(std::string("end_ctrl_") + name);
        }
        return made;
    }();
    return e;
}

// The control of a "ctrl_" property name; -1 for none.
int control_of(const std::string& key) {
    // Only press names are searched: "ctrl_down" gives 1, while "end_ctrl_down" and other
    // properties such as "ctrl_tilt" give -1.
    const std::vector<std::string>& names = events().press;
    for (std::size_t i = 0; i != names.size(); ++i) {
        if (key == names[i]) return int(i);
    }
    return -1;
}

}  // namespace

playable_custom_object::playable_custom_object(ksn::const_node_ptr node)
    : custom_object(node),
      info_(*this, node),
      difficulty_(ksn::get_int(*node, "difficulty", 0)),
      underwater_controls_(ksn::get_bool(*node, "underwater_controls", false)) {}

// Turns a plain object into a player, as when a human boards a vehicle; the player record starts
// fresh, tied to the new object.
playable_custom_object::playable_custom_object(const custom_object& o)
    : custom_object(o), info_(*this) {}

// The player record is rebuilt around this object from the other's. The control lock is not taken
// over: with two holders, one lock would be handed back twice.
playable_custom_object::playable_custom_object(const playable_custom_object& o)
    : custom_object(o), info_(*this, o.info_), saved_game_(o.saved_game_) {}

playable_custom_object::~playable_custom_object() {
    // The forced controls go first, before anything the player holds.
    release_control_lock();
    saved_game_.reset();
}

void playable_custom_object::process(level& lvl) {
    if (info_.current_level() != lvl.id()) info_.set_current_level(lvl.id());
    // Runs down by one each cycle, so a handler has to keep setting it: a 2 reads as 1 in the next
    // cycle and 0 in the one after. A negative value is not counted down and still reaches the
    // hook below as true.
    if (can_interact_ > 0) --can_interact_;

    const objects_hooks& hooks = get_objects_hooks();
    if (hooks.touch_set_underwater_scheme) hooks.touch_set_underwater_scheme(underwater_controls_);
    if (hooks.touch_set_can_interact) hooks.touch_set_can_interact(can_interact_ != 0);
    if (hooks.touch_set_on_platform) {
        collision_info info;
        // The platform is looked at only once standing is established; is_standing fills info.
        hooks.touch_set_on_platform(is_standing(level::current(), &info) != 0 && info.platform);
    }
    if (hooks.touch_set_standing) hooks.touch_set_standing(is_standing(level::current()) != 0);

    float dir_x = 0, dir_y = 0;
    if (underwater_controls_ && hooks.touch_water_dir && hooks.touch_water_dir(&dir_x, &dir_y)) {
        // Kept in thousandths, cut toward zero: 0.5 becomes 500 and 0.0004 becomes 0. Without
        // underwater controls, or when the hook gives no direction, both values are cleared rather
        // than left from the cycle before.
        underwater_ctrl_x_ = int(dir_x * 1000.0f);
        underwater_ctrl_y_ = int(dir_y * 1000.0f);
    } else {
        underwater_ctrl_x_ = underwater_ctrl_y_ = 0;
    }
    reverse_ab_ = preferences::reverse_ab();

    bool before[num_controls];
    for (int i = 0; i != num_controls; ++i) {
        // The old state is saved before the control is cleared, so that a control read_controls
        // leaves alone counts as released.
        before[i] = control_state(i);
        set_control(i, false);
    }
    read_controls(lvl.cycle());
    // Starts after all controls are read, so the first handler already sees the complete new
    // state. Only a change fires: a control held for ten cycles gives one press event, and one
    // release event when it is let go.
    for (int i = 0; i != num_controls; ++i) {
        if (control_state(i) == before[i]) continue;
        handle_event(before[i] ? events().release[i] : events().press[i]);
    }

    custom_object::process(lvl);
}

bool playable_custom_object::is_active(const rect&) const {
    // The area is ignored, so the player stays active wherever it is.
    return true;
}

int playable_custom_object::up_down_control() const {
    // Control 1 is down and 0 is up: down alone gives 1, up alone -1, both or neither 0.
    return int(control_state(1)) - int(control_state(0));
}

entity_ptr playable_custom_object::clone() const {
    return entity_ptr(new playable_custom_object(*this));
}

entity_ptr playable_custom_object::backup() const {
    return entity_ptr(new playable_custom_object(*this));
}

void playable_custom_object::save_game() {
    saved_game_ = clone();
}

variant playable_custom_object::get_value(const std::string& key) const {
    if (key == "difficulty") return variant(difficulty_);
    if (key == "can_interact") return variant(can_interact_);
    if (key == "underwater_controls") return variant(underwater_controls_ ? 1 : 0);
    const objects_hooks& hooks = get_objects_hooks();
    if (key == "ctrl_mice") {
        int x = 0, y = 0;
        const Uint8 buttons = SDL_GetMouseState(&x, &y);
        if (hooks.touch_translate_mouse_coords) hooks.touch_translate_mouse_coords(&x, &y);
        // The result is a list holding one mouse, itself a list: at 120, 80 with the left button
        // down it is [[120, 80, 'left']]. With both buttons down, 'left' comes before 'right'.
        std::vector<variant> mouse = {variant(x), variant(y)};
        // SDL_BUTTON turns a button's number into its bit in the mask: the right button is number
        // 3, its bit 4.
        if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) mouse.push_back(variant("left"));
        if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) mouse.push_back(variant("right"));
        std::vector<variant> mice(1, variant(&mouse));
        return variant(&mice);
    }
    // The hook's sign is turned round; without a hook the tilt is 0.
    if (key == "ctrl_tilt") return variant(-(hooks.touch_tilt ? hooks.touch_tilt() : 0));
    if (key == "ctrl_x") return variant(underwater_ctrl_x_);
    if (key == "ctrl_y") return variant(underwater_ctrl_y_);
    if (key == "ctrl_reverse_ab") return variant(reverse_ab_ ? 1 : 0);
    if (key == "control_scheme") return variant(preferences::control_scheme());
    const int control = control_of(key);
    if (control >= 0) return variant(control_state(control) ? 1 : 0);
    if (key == "player") return variant(1);
    if (key == "vertical_look") return variant(vertical_look_);
    // Reached only by keys not answered above, so the player's properties hide those of the same
    // name in custom_object.
    return custom_object::get_value(key);
}

void playable_custom_object::set_value(const std::string& key, const variant& value) {
    if (key == "difficulty") {
        difficulty_ = value.as_int();
    } else if (key == "can_interact") {
        can_interact_ = value.as_int();
    } else if (key == "underwater_controls") {
        underwater_controls_ = value.as_bool();
    } else if (key == "vertical_look") {
        vertical_look_ = value.as_int();
    } else if (key == "control_lock") {
        set_control_lock(value);
    } else {
        // Control names such as "ctrl_up" end here too: this method does not press a control, and
        // forcing one goes through control_lock.
        custom_object::set_value(key, value);
    }
}

void playable_custom_object::set_control_lock(const variant& value) {
    // Null ends the lock. An empty list is different: it gives state 0, which locks the controls
    // with none pressed.
    if (value.is_null()) {
        release_control_lock();
        return;
    }
    FATAL_CHECK(value.is_list(),
                "BAD VALUE WHEN SETTING control_lock KEY. A LIST OR NULL IS "
                "REQUIRED: "
                    << value.to_debug_string());
    unsigned char state = 0;
    for (std::size_t i = 0; i != value.num_elements(); ++i) {
        const variant& item = value[i];
        FATAL_CHECK(item.is_string(), "MEMBER OF control_lock LIST NOT A STRING");
        const int control = control_of(item.as_string());
        FATAL_CHECK(control >= 0, "ILLEGAL STRING SET FOR control_lock: '"
                                      << item.as_string()
                                      << "' LEGAL KEYS ARE ctrl_(up|down|left|right|attack|jump)");
        // "ctrl_left" has index 2 and sets bit 4; "ctrl_up" with "ctrl_jump" gives 1 + 32 = 33. A
        // name listed twice changes nothing.
        state |= static_cast<unsigned char>(1 << control);
    }
    diagnostics::out() << "SET CONTROL STATE: " << int(state) << "\n";
    // The old lock has to go before the new one is taken, since control_lock_ has room for one,
    // and overwriting it would lose the handle needed to unlock.
    release_control_lock();
    const objects_hooks& hooks = get_objects_hooks();
    if (hooks.lock_local_controls) control_lock_ = hooks.lock_local_controls(state);
}

void playable_custom_object::release_control_lock() {
    // Makes repeated calls harmless: after a release the pointer is null, so the destructor does
    // not hand the same lock back again.
    if (!control_lock_) return;
    const objects_hooks& hooks = get_objects_hooks();
    if (hooks.unlock_local_controls) hooks.unlock_local_controls(control_lock_);
    control_lock_ = nullptr;
}

ksn::node_ptr playable_custom_object::write() const {
    const ksn::node_ptr node = custom_object::write();
    node->set_attr("is_human", ksn::value("true"));
    // 0 and false are what the node constructor assumes for missing attributes, so leaving them
    // out reads back the same.
    if (difficulty_ != 0) node->set_attr("difficulty", ksn::value(std::to_string(difficulty_)));
    if (underwater_controls_) node->set_attr("underwater_controls", ksn::value("true"));
    info_.write(node);
    return node;
}

// Vehicles are boarded and left by every custom object; a human rider makes the vehicle a
// player, so they live beside the player's object.

void custom_object::board_vehicle(level& lvl, const entity_ptr& player) {
    if (!player) return;
    player->boarded();
    player_info* rider = player->is_human();
    if (!rider) {
        // Set before the removal, so that the rider is still held once the level lets go of it.
        driver_ = player;
        lvl.remove_character(player);
        return;
    }
    // Held until the end: the level may hold the vehicle's last reference.
    const entity_ptr keep(refcount() > 0 ? this : nullptr);
    // An object cannot change its class, so a playable copy of the vehicle takes over as player,
    // with the rider as its driver.
    playable_custom_object* copy = new playable_custom_object(*this);
    const entity_ptr held(copy);
    static_cast<custom_object*>(copy)->driver_ = player;
    lvl.add_player(held);
    rider->swap_objects_destroyed(*copy->is_human());
    // Last, because this object's method is still running. With a refcount of 0 there is no keep:
    // a pointer made here would destroy the object on going out of scope.
    if (keep) lvl.remove_character(keep);
}

void custom_object::unboard_vehicle(level& lvl) {
    FATAL_CHECK(driver_, "driver_");
    // A hold of its own, so the driver outlives the reset of driver_ at the end.
    const entity_ptr driver = driver_;
    // Above 100 the driver faces left and below -100 right, against the movement; from -100 to 100
    // the facing stays.
    if (velocity_x() > 100) driver->set_face_right(false);
    if (velocity_x() < -100) driver->set_face_right(true);
    if (player_info* own = is_human()) {
        // The reverse of boarding: a plain copy of the vehicle, with no driver, stays in the level
        // as a character while the driver becomes the player.
        const custom_object_ptr vehicle(new custom_object(*this));
        vehicle->driver_.reset();
        lvl.add_character(vehicle);
        lvl.add_player(driver);
        driver->unboarded();
        if (player_info* rider = driver->is_human()) own->swap_objects_destroyed(*rider);
        return;
    }
    // A rider that is not human was taken out of the level on boarding, so it is put back here,
    // and the vehicle stays the same object.
    lvl.add_character(driver);
    driver->unboarded();
    driver_.reset();
}
