/*
 * Gives every object property name a fixed slot number and holds a definition entry for each slot.
 * A name is turned into a slot through one shared map, and the slot then indexes the entries, so
 * the text is searched once and later accesses go by number. The shared table is built on first
 * use and stays unchanged; each instance copies its entries and can alter its own copy without
 * touching the others. Lookups by name or for an entry answer an unknown request with -1 or null,
 * while asking for the name of a bad slot is fatal.
 */
#include "objects/custom_object_callable.hpp"

#include <iterator>
#include <map>

#include "foundation/asserts.hpp"

namespace {

typedef game_logic::formula_callable_definition::entry entry;

// The names in slot order, the entries every instance copies and the slot of each name: built
// once, on first use, and only read afterwards.
struct property_table {
    std::vector<std::string> names;
    std::vector<entry> prototype;
    std::map<std::string, int> slots;
};

const property_table& table() {
    static const property_table t = [] {
        // The position in this list is the slot: "consts" is 0, "type" 1, "active" 2. Code that
        // uses slot numbers depends on this order, so a new name needs its slot constant at the
        // same position.
        static const char* const names[] = {
            "consts",
            "type",
            "active",
            "time_in_animation",
            "time_in_animation_delta",
            "level",
            "animation",
            "hitpoints",
            "max_hitpoints",
            "mass",
            "label",
            "x",
            "y",
            "z",
            "relative_x",
            "relative_y",
            "parent",
            "pivot",
            "zorder",
            "previous_y",
            "x1",
            "x2",
            "y1",
            "y2",
            "w",
            "h",
            "midpoint_x",
            "midpoint_y",
            "solid_rect",
            "img_w",
            "img_h",
            "front",
            "back",
            "cycle",
            "facing",
            "upside_down",
            "up",
            "down",
            "velocity_x",
            "velocity_y",
            "accel_x",
            "accel_y",
            "gravity_shift",
            "platform_motion_x",
            "registry",
            "globals",
            "vars",
            "tmp",
            "group",
            "rotate",
            "me",
            "self",
            "red",
            "green",
            "blue",
            "alpha",
            "text_alpha",
            "damage",
            "hit_by",
            "distortion",
            "is_standing",
            "near_cliff_edge",
            "distance_to_cliff",
            "slope_standing_on",
            "underwater",
            "water_bounds",
            "water_object",
            "driver",
            "is_human",
            "invincible",
            "sound_volume",
            "destroyed",
            "is_standing_on_platform",
            "standing_on",
            "fragment_shaders",
            "vertex_shaders",
            "shader",
            "variations",
            "attached_objects",
            "call_stack",
            "lights",
            "solid_dimensions_in",
            "solid_dimensions_not_in",
            "collide_dimensions_in",
            "collide_dimensions_not_in",
            "brightness",
            "current_generator",
            "tags",
            "draw_area",
            "activation_area",
            "always_active",
            "fall_through_platforms",
            "has_feet",
            "x_schedule",
            "y_schedule",
            "rotation_schedule",
            "schedule_speed",
            "platform_area",
            "ctrl_up",
            "ctrl_down",
            "ctrl_left",
            "ctrl_right",
            "ctrl_attack",
            "ctrl_jump",
            "ctrl_tongue",
        };
        // Compares only the counts: two swapped names would still compile, and each would then
        // answer for the other's slot.
        static_assert(std::size(names) == NUM_CUSTOM_OBJECT_PROPERTIES,
                      "one name for every object property slot");
        property_table t;
        for (int slot = 0; slot != NUM_CUSTOM_OBJECT_PROPERTIES; ++slot) {
            t.names.push_back(names[slot]);
            t.prototype.push_back(entry(names[slot]));
            // A name listed twice keeps its first slot.
            t.slots.emplace(names[slot], slot);
        }
        return t;
    }();
    return t;
}

bool in_range(int slot) {
    return slot >= 0 && slot < NUM_CUSTOM_OBJECT_PROPERTIES;
}

}  // namespace

// Copies the entries, so the shared prototype stays as built for instances made later.
custom_object_callable::custom_object_callable() : entries_(table().prototype) {}

// One unmodified definition for callers that need no changes of their own; being const, it gives
// no access to get_mutable_entry.
const custom_object_callable& custom_object_callable::instance() {
    static const custom_object_callable plain;
    return plain;
}

// Needs an exact match: "type" gives 1, "xxxx" gives -1. That -1 can go straight to get_entry,
// which returns null for it, but not to slot_name.
int custom_object_callable::get_key_slot(const std::string& key) {
    const std::map<std::string, int>& slots = table().slots;
    const auto found = slots.find(key);
    return found == slots.end() ? -1 : found->second;
}

const std::string& custom_object_callable::slot_name(int slot) {
    FATAL_CHECK_INDEX(slot, table().names);
    return table().names[slot];
}

// The pointer refers into this instance's own entries, so it must not outlive the instance.
const custom_object_callable::entry* custom_object_callable::get_entry(int slot) const {
    return in_range(slot) ? &entries_[slot] : nullptr;
}

// Changes made through the pointer affect this instance alone.
custom_object_callable::entry* custom_object_callable::get_mutable_entry(int slot) {
    return in_range(slot) ? &entries_[slot] : nullptr;
}
