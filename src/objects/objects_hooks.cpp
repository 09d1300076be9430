/*
 * Connects the objects with the formula, graphics, level and gui subsystems through records of
 * function pointers. Small adapters give object calls the signatures those records ask for, and
 * installing copies each record, fills in the object fields and sets it again. The record kept
 * here runs the other way: it holds the functions through which the objects reach the game
 * runtime. Where a node or an object type is unusable, the adapters report it and give a fallback
 * instead.
 */
#include "objects/objects_hooks.hpp"

#include "formula/formula_hooks.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/graphics_hooks.hpp"
#include "gui/gui_hooks.hpp"
#include "level/level_hooks.hpp"
#include "objects/collision_utils.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/entity.hpp"
#include "objects/movement_script.hpp"
#include "objects/object_events.hpp"
#include "objects/solid_map.hpp"

namespace {

// One record for the process. get_objects_hooks hands out a reference to it, so a later
// set_objects_hooks shows through references already held.
objects_hooks installed;

const std::string& profiled_type_id(const custom_object_type* type) {
    return type->id();
}

point entity_position(const entity& e) {
    return point(e.x(), e.y());
}

bool entity_face_right(const entity& e) {
    return e.face_right();
}

int entity_frame_width(const entity& e) {
    return e.current_frame().width();
}

point entity_midpoint(const entity& e) {
    return e.midpoint();
}

bool collides_with_level(const level& lvl, const level_entity& e) {
    // The level passes its own base type; entity::of gets from it the entity that the collision
    // code takes.
    return entity_collides_with_level(lvl, entity::of(e), MOVE_NONE);
}

bool place_in_level(level& lvl, level_entity& e) {
    return place_entity_in_level(lvl, entity::of(e));
}

// A node that cannot become an object is reported and left out; the level goes on without it.
level_entity_ptr build_character(ksn::const_node_ptr node) {
    // Just these two error types mean a character left out; other exceptions go on to the caller.
    // A caller has to expect the null pointer given after a report.
    try {
        return entity::build_from_ksn(node);
    } catch (const custom_object::node_error& e) {
        diagnostics::out() << "ERROR: A CHARACTER IS LEFT OUT: " << e.what() << "\n";
    } catch (const entity::position_error& e) {
        diagnostics::out() << "ERROR: A CHARACTER IS LEFT OUT: " << e.what() << "\n";
    }
    return level_entity_ptr();
}

// Unknown types and animations give none, where a look-up would end the program.
const frame* type_frame(const std::string& type, const std::string& anim) {
    const const_custom_object_type_ptr t = custom_object_type::get_if_exists(type);
    // The type is tested first, since t is null for an unknown one. "normal" goes to get_frame
    // whatever has_frame says; other names have to pass has_frame.
    return t && (t->has_frame(anim) || anim == "normal") ? &t->get_frame(anim) : nullptr;
}

// The HUD's scratch object, whose values its formulas keep from cycle to cycle.
const char* const hud_object_type = "dummy_gui_object";

game_logic::formula_callable_ptr create_hud_object() {
    if (custom_object_type::get_if_exists(hud_object_type)) {
        return game_logic::formula_callable_ptr(new custom_object(hud_object_type, 0, 0, true));
    }
    // Limits the report to one per run, while each call still makes a new map.
    static bool reported = false;
    if (!reported) {
        reported = true;
        diagnostics::out() << "ERROR: NO OBJECT TYPE '" << hud_object_type
                           << "': THE HUD KEEPS ITS VALUES IN A PLAIN MAP\n";
    }
    return game_logic::formula_callable_ptr(new game_logic::map_formula_callable);
}

// The property slots every object shares, which outlive any type the cache may drop.
const game_logic::formula_callable_definition* hud_object_definition() {
    return &custom_object_callable::instance();
}

void execute_hud_commands(game_logic::formula_callable& obj, const variant& commands) {
    // The plain map that stands in for a missing type is no custom_object: the cast gives null and
    // the commands are dropped.
    if (custom_object* o = dynamic_cast<custom_object*>(&obj)) o->execute_command(commands);
}

}  // namespace

void set_objects_hooks(const objects_hooks& hooks) {
    // Replaces the whole record, so a caller that wants to change one field starts from a copy of
    // the current one.
    installed = hooks;
}

const objects_hooks& get_objects_hooks() {
    return installed;
}

void install_objects_hooks() {
    // Runs before the records below are read, so that whatever it sets in them is carried over by
    // the copies.
    install_level_hooks();
    // Copied, changed and set again: starting from an empty record would wipe the fields that
    // others have filled.
    formula_hooks hooks = get_formula_hooks();
    hooks.object_type_id = &profiled_type_id;
    hooks.object_event_name = &get_object_event_str;
    set_formula_hooks(hooks);

    graphics_hooks graphics = get_graphics_hooks();
    graphics.object_event_id = &get_object_event_id;
    graphics.create_solid = &solid_info::create;
    graphics.solid_from_texture = &solid_info::create_from_texture;
    graphics.entity_position = &entity_position;
    graphics.entity_face_right = &entity_face_right;
    graphics.entity_frame_width = &entity_frame_width;
    graphics.entity_midpoint = &entity_midpoint;
    set_graphics_hooks(graphics);

    // The variable hides the type of the same name for the rest of this function.
    level_hooks level = get_level_hooks();
    level.entity_collides_with_level = &collides_with_level;
    level.place_entity = &place_in_level;
    level.build_character = &build_character;
    level.detect_user_collisions = &detect_user_collisions;
    level.build_movement_script = &build_movement_script;
    set_level_hooks(level);

    gui_hooks gui = get_gui_hooks();
    gui.object_type_frame = &type_frame;
    gui.create_hud_object = &create_hud_object;
    gui.hud_object_definition = &hud_object_definition;
    gui.execute_object_command = &execute_hud_commands;
    set_gui_hooks(gui);
}
