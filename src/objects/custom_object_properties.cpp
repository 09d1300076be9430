// The object's properties as formulas read and write them, by slot and by name.
#include <algorithm>
#include <climits>

#include "formula/formula.hpp"
#include "formula/formula_profiler.hpp"
#include "formula/rect_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/surface_formula.hpp"
#include "level/ground_search.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

namespace {

variant truth(bool b) {
    return variant(b ? 1 : 0);
}

variant list_of_strings(const std::vector<std::string>& items) {
    std::vector<variant> v;
    v.reserve(items.size());
    for (const std::string& s : items)
        v.emplace_back(s);
    return variant(&v);
}

template <typename Ptr>
variant list_of_objects(const std::vector<Ptr>& items) {
    std::vector<variant> v;
    v.reserve(items.size());
    for (const Ptr& p : items)
        v.emplace_back(p.get());
    return variant(&v);
}

variant list_of_ints(std::initializer_list<int> items) {
    std::vector<variant> v(items.begin(), items.end());
    return variant(&v);
}

std::vector<std::string> strings_of_list(const variant& value) {
    std::vector<std::string> out;
    const std::size_t n = value.num_elements();
    out.reserve(n);
    for (std::size_t i = 0; i != n; ++i)
        out.push_back(value[i].as_string());
    return out;
}

// Names that lead outside the shader folder are reported and left out.
std::vector<std::string> shader_names(const variant& value) {
    std::vector<std::string> names = strings_of_list(value);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) {
                                   return !graphics::acceptable_shader_name(n);
                               }),
                names.end());
    return names;
}

// A schedule element: an int as it is (the units of rotations when scaled), a decimal truncated.
std::vector<int> schedule_of_list(const variant& value, bool rotation) {
    std::vector<int> out;
    const std::size_t n = value.num_elements();
    out.reserve(n);
    for (std::size_t i = 0; i != n; ++i) {
        const variant& e = value[i];
        if (rotation) {
            // A null, an int and a decimal pass as they are; must_be() is there for the rest. The
            // raw value of the decimal is stored, which follow_schedule() hands to
            // decimal::from_raw_value().
            if (!e.is_null() && !e.is_int() && !e.is_decimal()) e.must_be(variant::TYPE_DECIMAL);
            out.push_back(e.as_decimal().value());
        } else {
            if (!e.is_null() && !e.is_int() && !e.is_decimal()) e.must_be(variant::TYPE_INT);
            out.push_back(e.as_int());
        }
    }
    return out;
}

// The process-wide variables every object reads as "globals".
game_logic::formula_variable_storage& global_variables() {
    // Built on the first read and shared by all objects until the program ends; callers get the
    // storage itself, not a copy.
    static const game_logic::formula_variable_storage_ptr globals(
        new game_logic::formula_variable_storage);
    return *globals;
}

// The mask of a list of dimension names, and the weak ("~") names beside it.
void dimension_masks(const variant& value, std::uint32_t* mask, std::uint32_t* weak) {
    *mask = *weak = 0;
    const std::size_t n = value.num_elements();
    for (std::size_t i = 0; i != n; ++i) {
        const std::string& name = value[i].as_string();
        // The name without its "~" gives the id, and the id modulo 32 gives the bit, which keeps
        // the shift inside the mask: id 3 sets 8, and id 35 sets the same 8.
        if (!name.empty() && name[0] == '~') {
            *weak |= 1u << (get_solid_dimension_id(name.substr(1)) % 32);
        } else {
            *mask |= 1u << (get_solid_dimension_id(name) % 32);
        }
    }
}

}  // namespace

// Some slots hand out a field; others are worked out at each read against level::current(), so two
// reads in one handler may differ once the object has moved.
variant custom_object::get_value_by_slot(int slot) const {
    switch (slot) {
        case CUSTOM_OBJECT_CONSTS:
            return variant(type_->consts().get());
        case CUSTOM_OBJECT_TYPE:
            return variant(type_->id());
        case CUSTOM_OBJECT_ACTIVE:
            // At level cycle 100 an object last processed in cycle 98 still counts as active, and
            // one from cycle 97 does not. long long keeps the subtraction from overflowing.
            return truth(static_cast<long long>(last_cycle_active_) >=
                         static_cast<long long>(level::current().cycle()) - 2);
        case CUSTOM_OBJECT_TIME_IN_ANIMATION:
            return variant(time_in_frame_);
        case CUSTOM_OBJECT_TIME_IN_ANIMATION_DELTA:
            return variant(time_in_frame_delta_);
        case CUSTOM_OBJECT_LEVEL:
            return variant(&level::current());
        case CUSTOM_OBJECT_ANIMATION:
            return frame_->variant_id();
        case CUSTOM_OBJECT_HITPOINTS:
            return variant(hitpoints_);
        case CUSTOM_OBJECT_MAX_HITPOINTS:
            return variant(max_hitpoints_);
        case CUSTOM_OBJECT_MASS:
            return variant(type_->mass());
        case CUSTOM_OBJECT_LABEL:
            return variant(label());
        case CUSTOM_OBJECT_X:
            return variant(x());
        case CUSTOM_OBJECT_Y:
            return variant(y());
        case CUSTOM_OBJECT_Z:
        case CUSTOM_OBJECT_ZORDER:
            return variant(zorder_);
        case CUSTOM_OBJECT_RELATIVE_X:
            // Counts from parent_position(), the same point that writing the slot adds back, so a
            // value read can be written unchanged.
            return variant(x() - parent_position().x);
        case CUSTOM_OBJECT_RELATIVE_Y:
            return variant(y() - parent_position().y);
        case CUSTOM_OBJECT_PARENT:
            return variant(parent_.get());
        case CUSTOM_OBJECT_PIVOT:
            return variant(parent_pivot_);
        case CUSTOM_OBJECT_PREVIOUS_Y:
            return variant(previous_y_);
        case CUSTOM_OBJECT_X1:
            // X1 to H describe the solid rect, which may differ from the frame; the frame's size
            // is under IMG_W and IMG_H.
            return variant(solid_rect().x());
        case CUSTOM_OBJECT_X2:
            return variant(solid_rect().x2());
        case CUSTOM_OBJECT_Y1:
            return variant(solid_rect().y());
        case CUSTOM_OBJECT_Y2:
            return variant(solid_rect().y2());
        case CUSTOM_OBJECT_W:
            return variant(solid_rect().w());
        case CUSTOM_OBJECT_H:
            return variant(solid_rect().h());
        case CUSTOM_OBJECT_MIDPOINT_X:
            // Half the width is rounded down: x 100 with a frame 21 wide gives 110. Writing the
            // slot subtracts the same half.
            return variant(x() + frame_->width() / 2);
        case CUSTOM_OBJECT_MIDPOINT_Y:
            return variant(y() + frame_->height() / 2);
        case CUSTOM_OBJECT_SOLID_RECT:
            return variant(solid_rect().callable());
        case CUSTOM_OBJECT_IMG_W:
            return variant(frame_->width());
        case CUSTOM_OBJECT_IMG_H:
            return variant(frame_->height());
        case CUSTOM_OBJECT_FRONT:
            return variant(face_right() ? body_rect().x2() : body_rect().x());
        case CUSTOM_OBJECT_BACK:
            return variant(face_right() ? body_rect().x() : body_rect().x2());
        case CUSTOM_OBJECT_CYCLE:
            return variant(cycle_);
        case CUSTOM_OBJECT_FACING:
            return variant(face_right() ? 1 : -1);
        case CUSTOM_OBJECT_UPSIDE_DOWN:
        case CUSTOM_OBJECT_UP:
            return variant(upside_down() ? 1 : -1);
        case CUSTOM_OBJECT_DOWN:
            return variant(upside_down() ? -1 : 1);
        case CUSTOM_OBJECT_VELOCITY_X:
            return variant(velocity_x_);
        case CUSTOM_OBJECT_VELOCITY_Y:
            return variant(velocity_y_);
        case CUSTOM_OBJECT_ACCEL_X:
            return variant(accel_x_);
        case CUSTOM_OBJECT_ACCEL_Y:
            return variant(accel_y_);
        case CUSTOM_OBJECT_GRAVITY_SHIFT:
            return variant(gravity_shift_);
        case CUSTOM_OBJECT_PLATFORM_MOTION_X:
            return variant(platform_motion_x());
        case CUSTOM_OBJECT_REGISTRY: {
            const objects_hooks& hooks = get_objects_hooks();
            return variant(hooks.registry ? hooks.registry() : nullptr);
        }
        case CUSTOM_OBJECT_GLOBALS:
            return variant(&global_variables());
        case CUSTOM_OBJECT_VARS:
            return variant(vars_.get());
        case CUSTOM_OBJECT_TMP:
            return variant(tmp_vars_.get());
        case CUSTOM_OBJECT_GROUP:
            return variant(group());
        case CUSTOM_OBJECT_ROTATE:
            return variant(rotate_);
        case CUSTOM_OBJECT_ME:
        case CUSTOM_OBJECT_SELF:
            return variant(this);
        case CUSTOM_OBJECT_RED:
            return variant(static_cast<int>(draw_color().r()));
        case CUSTOM_OBJECT_GREEN:
            return variant(static_cast<int>(draw_color().g()));
        case CUSTOM_OBJECT_BLUE:
            return variant(static_cast<int>(draw_color().b()));
        case CUSTOM_OBJECT_ALPHA:
            return variant(static_cast<int>(draw_color().a()));
        case CUSTOM_OBJECT_TEXT_ALPHA:
            // Text that does not exist reads as fully opaque; writing the slot creates it.
            return variant(text_ ? text_->alpha : 255);
        case CUSTOM_OBJECT_DAMAGE:
            return variant(frame_->damage());
        case CUSTOM_OBJECT_HIT_BY:
            return variant(last_hit_by_.get());
        case CUSTOM_OBJECT_DISTORTION:
            return variant(distortion_.get());
        case CUSTOM_OBJECT_IS_STANDING:
            // A known standing_on_ answers at once; only without one is the level searched.
            return truth(standing_on_ || is_standing(level::current()));
        case CUSTOM_OBJECT_NEAR_CLIFF_EDGE: {
            const level& lvl = level::current();
            // The look-ahead is 15 pixels in the facing direction. is_standing() comes first, so
            // an object in the air is near no edge.
            return truth(is_standing(lvl) &&
                         cliff_edge_within(lvl, feet_x(), feet_y(), face_right() ? 15 : -15));
        }
        case CUSTOM_OBJECT_DISTANCE_TO_CLIFF:
            return variant(
                distance_to_cliff(level::current(), feet_x(), feet_y(), face_right() ? 1 : -1));
        case CUSTOM_OBJECT_SLOPE_STANDING_ON:
            // The facing flips the sign, so one and the same slope reads with opposite signs when
            // the object turns round.
            return variant(-slope_standing_on(6) * (face_right() ? 1 : -1));
        case CUSTOM_OBJECT_UNDERWATER: {
            // An object that is not solid is tested by its whole frame box. process() sends its
            // enter event to solid objects only, so this can be 1 with no such event sent.
            const rect area =
                solid() ? solid_rect() : rect(x(), y(), frame_->width(), frame_->height());
            return truth(level::current().is_underwater(area));
        }
        case CUSTOM_OBJECT_WATER_BOUNDS: {
            rect bounds;
            // The list holds two corners, x, y, x2 and y2, not a size. Out of the water the result
            // is null.
            if (!level::current().is_underwater(solid_rect(), &bounds)) return variant();
            return list_of_ints({bounds.x(), bounds.y(), bounds.x2(), bounds.y2()});
        }
        case CUSTOM_OBJECT_WATER_OBJECT: {
            variant obj;
            // The return value is not needed: obj starts out null and stays so unless the level
            // fills it in.
            level::current().is_underwater(solid_rect(), nullptr, &obj);
            return obj;
        }
        case CUSTOM_OBJECT_DRIVER:
            // An object that carries no driver is its own driver, so formulas get an entity either
            // way. The cast gives both arms of the conditional one type.
            return variant(driver_ ? driver_.get() : static_cast<const entity*>(this));
        case CUSTOM_OBJECT_IS_HUMAN:
            return truth(is_human() != nullptr);
        case CUSTOM_OBJECT_INVINCIBLE:
            return variant(invincible_);
        case CUSTOM_OBJECT_SOUND_VOLUME:
            return variant(sound_volume_);
        case CUSTOM_OBJECT_DESTROYED:
            return truth(destroyed());
        case CUSTOM_OBJECT_IS_STANDING_ON_PLATFORM: {
            // The stored entity is asked first. If it is missing or no platform, is_standing()
            // looks under the feet and its findings in info decide.
            if (standing_on_ && standing_on_->platform()) return variant(1);
            collision_info info;
            is_standing(level::current(), &info);
            return truth(info.platform);
        }
        case CUSTOM_OBJECT_STANDING_ON: {
            if (standing_on_) return variant(standing_on_.get());
            collision_info info;
            is_standing(level::current(), &info);
            return variant(info.collide_with.get());
        }
        case CUSTOM_OBJECT_FRAGMENT_SHADERS:
            return list_of_strings(fragment_shaders_);
        case CUSTOM_OBJECT_VERTEX_SHADERS:
            return list_of_strings(vertex_shaders_);
        case CUSTOM_OBJECT_SHADER:
            // Made on the first read, though the method is const, so that a formula does not get
            // null here.
            if (!shader_) shader_.reset(new game_logic::map_formula_callable);
            return variant(shader_.get());
        case CUSTOM_OBJECT_VARIATIONS:
            return list_of_strings(current_variation_);
        case CUSTOM_OBJECT_ATTACHED_OBJECTS:
            return list_of_objects(attached_objects());
        case CUSTOM_OBJECT_CALL_STACK: {
            std::vector<variant> names;
            const formula_profiler::event_stack& stack = formula_profiler::event_call_stack;
            names.reserve(stack.size());
            for (int i = 0; i != stack.size(); ++i)
                names.emplace_back(get_object_event_str(stack[i].event_id));
            return variant(&names);
        }
        case CUSTOM_OBJECT_LIGHTS:
            return list_of_objects(lights_);
        case CUSTOM_OBJECT_SOLID_DIMENSIONS_IN:
            // The strong mask comes first, the weak one second. As ints, a mask with bit 31 set
            // reads as negative.
            return list_of_ints({static_cast<int>(solid_dimensions()),
                                 static_cast<int>(weak_solid_dimensions())});
        case CUSTOM_OBJECT_TAGS:
            return variant(tags_.get());
        case CUSTOM_OBJECT_ACTIVATION_AREA:
            if (!activation_area_) return variant();
            // The order is x, y, width and height, as the write expects it, so a value read here
            // can be written back.
            return list_of_ints({activation_area_->x(), activation_area_->y(),
                                 activation_area_->w(), activation_area_->h()});
        case CUSTOM_OBJECT_ALWAYS_ACTIVE:
            return truth(always_active_);
        case CUSTOM_OBJECT_HAS_FEET:
            return truth(has_feet_);
        case CUSTOM_OBJECT_CTRL_UP:
        case CUSTOM_OBJECT_CTRL_DOWN:
        case CUSTOM_OBJECT_CTRL_LEFT:
        case CUSTOM_OBJECT_CTRL_RIGHT:
        case CUSTOM_OBJECT_CTRL_ATTACK:
        case CUSTOM_OBJECT_CTRL_JUMP:
        case CUSTOM_OBJECT_CTRL_TONGUE:
            // Rests on the CTRL slots standing next to each other in the enum, in the order
            // control_state() numbers its controls; a slot put between them would shift the rest.
            return truth(control_state(slot - CUSTOM_OBJECT_CTRL_UP));
        default:
            // Write-only and unknown slots: reported, and read as nothing.
            NONFATAL_ERROR(" ASSERTION FAILED: ", "UNKNOWN SLOT QUERIED FROM OBJECT: " << slot);
            return variant();
    }
}

variant custom_object::get_value(const std::string& key) const {
    // Names are searched in a fixed order: slots, formulas of the type, temporary variables,
    // variables, declared defaults, particle systems, and last the argument of the running event.
    // The first hit wins, so a variable of the object hides an event argument of the same name.
    const int slot = custom_object_callable::get_key_slot(key);
    if (slot >= 0 && slot < NUM_CUSTOM_OBJECT_PROPERTIES) return get_value_by_slot(slot);

    const auto property = type_->properties().find(key);
    // A property may be listed without a formula to read it; the search then goes on to the
    // variables.
    if (property != type_->properties().end() && property->second) {
        return property->second->execute(*this);
    }
    const variant tmp = tmp_vars_->query_value(key);
    // Null counts as not found, so a temporary variable set to null lets the variable of that name
    // show through.
    if (!tmp.is_null()) return tmp;
    const variant var = vars_->query_value(key);
    if (!var.is_null()) return var;
    const auto declared = type_->variables().find(key);
    // Reached when the object's own copy is null or missing: the type's declared value is then
    // given instead, even if it is null itself.
    if (declared != type_->variables().end()) return declared->second;
    const auto particles = particle_systems_.find(key);
    if (particles != particle_systems_.end()) return variant(particles->second.get());

    // Only the innermost event's argument is seen. "arg" names the argument as a whole; other
    // names are asked of it, such as previous_animation in a change-failure handler.
    if (event_arg_stack_.empty() || !event_arg_stack_.back()) return variant();
    if (key == "arg") return variant(event_arg_stack_.back());
    return event_arg_stack_.back()->query_value(key);
}

void custom_object::get_inputs(std::vector<game_logic::formula_input>* inputs) const {
    inputs->push_back(game_logic::formula_input("time_in_animation", game_logic::FORMULA_READ_WRITE));
    inputs->push_back(game_logic::formula_input("level", game_logic::FORMULA_READ_ONLY));
    inputs->push_back(game_logic::formula_input("animation", game_logic::FORMULA_READ_ONLY));
    inputs->push_back(game_logic::formula_input("hitpoints", game_logic::FORMULA_READ_WRITE));
}

void custom_object::set_value(const std::string& key, const variant& value) {
    const int slot = custom_object_callable::get_key_slot(key);
    // No upper bound is tested, unlike in get_value(): set_value_by_slot() does nothing for a slot
    // it does not know.
    if (slot >= 0) {
        set_value_by_slot(slot, value);
        return;
    }
    if (key == "xscale" || key == "yscale") {
        // 1000 means no scaling, the unit is_active() divides by as well. Both axes start there,
        // so writing one leaves the other unscaled.
        if (!position_scale_) position_scale_.reset(new std::array<int, 2>{{1000, 1000}});
        const bool horizontal = key == "xscale";
        int& scale = (*position_scale_)[horizontal ? 0 : 1];
        const long long v = value.as_int();
        const long long pixels = ((horizontal ? x() : y()) * static_cast<long long>(scale) / 1000) *
                                 v / 1000;
        if (horizontal) {
            set_centi_x(formula_centipixels(pixels, key));
        } else {
            set_centi_y(formula_centipixels(pixels, key));
        }
        calculate_solid_rect();
        scale = static_cast<int>(v);
        return;
    }
    // A value stored here is hidden on reading if the type has a formula property, or the object a
    // temporary variable, of the same name.
    vars_->add(key, value);
}

void custom_object::set_pixel_x(long long px, const char* key) {
    // Kept in hundredths, so that a refused move restores the position exactly, fraction included.
    const int old = centi_x();
    set_centi_x(formula_centipixels(px, key));
    calculate_solid_rect();
    // A position inside something solid is refused without an error or event: a formula finds out
    // by reading the slot again.
    if (overlaps_solid_in_current_level()) {
        set_centi_x(old);
        calculate_solid_rect();
    }
}

void custom_object::set_pixel_y(long long py, const char* key) {
    const int old = centi_y();
    set_centi_y(formula_centipixels(py, key));
    calculate_solid_rect();
    if (overlaps_solid_in_current_level()) {
        set_centi_y(old);
        calculate_solid_rect();
    }
}

void custom_object::set_draw_color_component(int component, int value) {
    make_draw_color();
    int c[4] = {draw_color_->r(), draw_color_->g(), draw_color_->b(), draw_color_->a()};
    c[component] = value;
    draw_color_.reset(new graphics::color_transform(c[0], c[1], c[2], c[3]));
}

void custom_object::set_type(const std::string& id) {
    // An id without a file would end the program in the cache's look-up.
    const const_custom_object_type_ptr type = custom_object_type::get_if_exists(id);
    // An unknown id leaves the object as it is, animation included.
    if (!type) return;
    // The old type owns the frame shown until the new animation is taken.
    const const_custom_object_type_ptr old_type = type_;
    type_ = type;
    has_feet_ = type_->has_feet();
    const game_logic::formula_variable_storage_ptr vars(
        new game_logic::formula_variable_storage(type_->variables()));
    // The new type's declared values go in first and the object's present ones are added over
    // them, so state carries across the change and only names new to the object start at their
    // defaults.
    vars->add(*vars_);
    vars_ = vars;
    const game_logic::formula_variable_storage_ptr tmp(
        new game_logic::formula_variable_storage(type_->tmp_variables()));
    tmp->add(*tmp_vars_);
    tmp_vars_ = tmp;
    // Comes last, when type_ and the variables are the new ones. The old frame is still read in
    // there, for the feet and the leave event.
    set_frame(type_->default_frame().id());
}

void custom_object::set_variations(const variant& value) {
    // Sent while the old variation is still in place, so a handler can undo what that variation
    // set up; "set_variations" follows once the new type is ready.
    handle_event("reset_variations");
    if (value.is_list()) {
        current_variation_ = strings_of_list(value);
    } else if (value.is_string()) {
        // A single string counts as a list of one; a value that is neither string nor list, such
        // as null, clears the variations.
        current_variation_.assign(1, value.as_string());
    } else {
        current_variation_.clear();
    }
    // Taken after the reset event, whose handler may have changed the type.
    const const_custom_object_type_ptr old_type = type_;
    // A type without variations has nothing to apply: it stays itself.
    if (current_variation_.empty() || base_type_->variations().empty()) {
        type_ = base_type_;
    } else {
        type_ = base_type_->get_variation(current_variation_);
    }
    // The shown animation must be the new type's: the old type may go with the change.
    if (type_ != old_type) {
        // An animation the new type also has goes on under its name, at the time it had reached;
        // otherwise the default one takes over. set_frame() is not used, so no leave or enter
        // events are sent.
        frame_ = type_->has_frame(frame_name_) ? &type_->get_frame(frame_name_)
                                               : &type_->default_frame();
        if (!type_->has_frame(frame_name_)) frame_name_ = frame_->id();
    }
    calculate_solid_rect();
    handle_event("set_variations");
}

void custom_object::set_dimensions(int slot, const variant& value) {
    std::uint32_t mask, weak;
    dimension_masks(value, &mask, &weak);
    if (slot == CUSTOM_OBJECT_SOLID_DIMENSIONS_NOT_IN ||
        slot == CUSTOM_OBJECT_COLLIDE_DIMENSIONS_NOT_IN) {
        // The list names what is left out: with bit 0 alone listed, mask becomes 0xFFFFFFFE.
        mask = ~mask;
        weak = ~weak;
    }
    if (slot == CUSTOM_OBJECT_COLLIDE_DIMENSIONS_IN ||
        slot == CUSTOM_OBJECT_COLLIDE_DIMENSIONS_NOT_IN) {
        // Collide dimensions are set without the overlap test that follows for the solid ones. The
        // second argument holds the strong bits as well as the weak.
        set_collide_dimensions(mask, mask | weak);
        return;
    }
    const std::uint32_t old_solid = solid_dimensions(), old_weak = weak_solid_dimensions();
    set_solid_dimensions(mask, mask | weak);
    collision_info info;
    // Without an overlap the new dimensions stay. Otherwise info names what is in the way, and the
    // old ones are put back below.
    if (!overlaps_solid_in_current_level(&info)) return;
    set_solid_dimensions(old_solid, old_solid | old_weak);
    // Called without info, which must keep what blocked the new dimensions for the event argument.
    if (overlaps_solid_in_current_level()) {
        // It overlapped before the change too: reported, and left as it was.
        set_solid_dimensions(old_solid, old_weak);
        NONFATAL_ERROR(" ASSERT EQ FAILED: ",
                       "entity_collides(level::current(), *this, MOVE_NONE) != false: 1 != 0");
        return;
    }
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable(this));
    arg->add("collide_with", variant(info.collide_with.get()));
    // The handler runs with the old dimensions back in force, so it can move away from
    // collide_with and try the change again.
    handle_event(OBJECT_EVENT_CHANGE_SOLID_DIMENSIONS_FAIL, arg.get());
}

void custom_object::set_value_by_slot(int slot, const variant& value) {
    switch (slot) {
        case CUSTOM_OBJECT_TYPE:
            set_type(value.as_string());
            break;
        case CUSTOM_OBJECT_TIME_IN_ANIMATION: {
            // A frame that lasts no time has only its start.
            const long long duration = frame_->duration();
            // The time wraps: with a duration of 5, 12 gives 2 and 5 gives 0.
            time_in_frame_ = duration == 0 ? 0 : static_cast<int>(value.as_int() % duration);
            break;
        }
        case CUSTOM_OBJECT_TIME_IN_ANIMATION_DELTA:
            time_in_frame_delta_ = value.as_int();
            break;
        case CUSTOM_OBJECT_ANIMATION:
            // The name already shown is not ignored: set_frame() then runs in full, except for the
            // leave event.
            set_frame(value.as_string());
            break;
        case CUSTOM_OBJECT_HITPOINTS: {
            const int old = hitpoints_;
            hitpoints_ = value.as_int();
            // die() is called only on the step from above 0 to 0 or less, so lowering a dead
            // object's hitpoints further does not kill it twice.
            if (old > 0 && hitpoints_ <= 0) die();
            break;
        }
        case CUSTOM_OBJECT_MAX_HITPOINTS:
            max_hitpoints_ = value.as_int();
            // A lower maximum pulls the hitpoints down with it; a higher one does not heal.
            hitpoints_ = std::min(hitpoints_, max_hitpoints_);
            break;
        case CUSTOM_OBJECT_X:
            set_pixel_x(value.as_int(), "x");
            break;
        case CUSTOM_OBJECT_Y:
            set_pixel_y(value.as_int(), "y");
            break;
        case CUSTOM_OBJECT_Z:
        case CUSTOM_OBJECT_ZORDER:
            zorder_ = value.as_int();
            break;
        case CUSTOM_OBJECT_RELATIVE_X:
            set_pixel_x(static_cast<long long>(value.as_int()) + parent_position().x, "relative_x");
            break;
        case CUSTOM_OBJECT_RELATIVE_Y:
            set_pixel_y(static_cast<long long>(value.as_int()) + parent_position().y, "relative_y");
            break;
        case CUSTOM_OBJECT_PARENT: {
            // A value that is no entity converts to null, so null is passed on as the parent; the
            // pivot stays.
            entity* e = value.try_convert<entity>();
            set_parent(entity_ptr(e), parent_pivot_);
            break;
        }
        case CUSTOM_OBJECT_PIVOT:
            set_parent(parent_, value.as_string());
            break;
        case CUSTOM_OBJECT_MIDPOINT_X: {
            const int old = centi_x();
            set_centi_x(formula_centipixels(
                static_cast<long long>(value.as_int()) - frame_->width() / 2, "midpoint_x"));
            // Cuts y to whole pixels too: a centi y of 12345 becomes 12300.
            set_centi_y(y() * 100);
            calculate_solid_rect();
            if (overlaps_solid_in_current_level()) {
                set_centi_x(old);
                calculate_solid_rect();
            }
            break;
        }
        case CUSTOM_OBJECT_MIDPOINT_Y: {
            const int old = centi_y();
            set_centi_y(formula_centipixels(
                static_cast<long long>(value.as_int()) - frame_->height() / 2, "midpoint_y"));
            set_centi_x(x() * 100);
            calculate_solid_rect();
            if (overlaps_solid_in_current_level()) {
                set_centi_y(old);
                calculate_solid_rect();
            }
            break;
        }
        case CUSTOM_OBJECT_CYCLE:
            // The count drives more than age: position schedules, the timer and the create events
            // go by it, so a write moves or repeats them.
            cycle_ = value.as_int();
            break;
        case CUSTOM_OBJECT_FACING:
            // 0 and negative numbers face left, which fits the 1 and -1 that reading gives.
            set_face_right(value.as_int() > 0);
            break;
        case CUSTOM_OBJECT_UPSIDE_DOWN:
            set_upside_down(value.as_int() != 0);
            break;
        case CUSTOM_OBJECT_VELOCITY_X:
            velocity_x_ = value.as_int();
            break;
        case CUSTOM_OBJECT_VELOCITY_Y:
            velocity_y_ = value.as_int();
            break;
        case CUSTOM_OBJECT_ACCEL_X:
            accel_x_ = value.as_int();
            break;
        case CUSTOM_OBJECT_ACCEL_Y:
            accel_y_ = value.as_int();
            break;
        case CUSTOM_OBJECT_GRAVITY_SHIFT:
            gravity_shift_ = value.as_int();
            break;
        case CUSTOM_OBJECT_PLATFORM_MOTION_X:
            set_platform_motion_x(value.as_int());
            break;
        case CUSTOM_OBJECT_ROTATE:
            if (!value.is_null() && !value.is_int() && !value.is_decimal()) {
                value.must_be(variant::TYPE_DECIMAL);
            }
            rotate_ = value.as_decimal();
            break;
        case CUSTOM_OBJECT_RED:
        case CUSTOM_OBJECT_GREEN:
        case CUSTOM_OBJECT_BLUE:
        case CUSTOM_OBJECT_ALPHA:
            // Needs RED, GREEN, BLUE and ALPHA to follow one another in the enum, since the
            // difference is the index of the component, 0 to 3.
            set_draw_color_component(slot - CUSTOM_OBJECT_RED, clamp_to_byte(value.as_int()));
            break;
        case CUSTOM_OBJECT_TEXT_ALPHA:
            if (!text_) set_text("", "default", 10, false);
            text_->alpha = value.as_int();
            break;
        case CUSTOM_OBJECT_DISTORTION:
            // A value of another kind converts to null and so removes the distortion.
            distortion_.reset(value.try_convert<graphics::raster_distortion>());
            break;
        case CUSTOM_OBJECT_INVINCIBLE:
            // Counted in cycles: process() takes off one each time, so 50 is used up after fifty.
            invincible_ = value.as_int();
            break;
        case CUSTOM_OBJECT_FRAGMENT_SHADERS:
            fragment_shaders_ = shader_names(value);
            // Set to 0 with either list, since a program kept from the earlier names would not
            // match the new ones.
            shader_program_ = 0;
            break;
        case CUSTOM_OBJECT_VERTEX_SHADERS:
            vertex_shaders_ = shader_names(value);
            shader_program_ = 0;
            break;
        case CUSTOM_OBJECT_VARIATIONS:
            set_variations(value);
            break;
        case CUSTOM_OBJECT_ATTACHED_OBJECTS: {
            std::vector<entity_ptr> objects;
            const std::size_t n = value.num_elements();
            for (std::size_t i = 0; i != n; ++i) {
                // Elements that do not convert to an entity are skipped without a report.
                if (entity* e = value[i].try_convert<entity>()) objects.emplace_back(e);
            }
            set_attached_objects(objects);
            break;
        }
        case CUSTOM_OBJECT_LIGHTS: {
            std::vector<light_ptr> lights;
            const std::size_t n = value.num_elements();
            for (std::size_t i = 0; i != n; ++i) {
                if (light* l = value[i].try_convert<light>()) lights.emplace_back(l);
            }
            lights_.swap(lights);
            break;
        }
        case CUSTOM_OBJECT_SOLID_DIMENSIONS_IN:
        case CUSTOM_OBJECT_SOLID_DIMENSIONS_NOT_IN:
        case CUSTOM_OBJECT_COLLIDE_DIMENSIONS_IN:
        case CUSTOM_OBJECT_COLLIDE_DIMENSIONS_NOT_IN:
            set_dimensions(slot, value);
            break;
        case CUSTOM_OBJECT_BRIGHTNESS: {
            make_draw_color();
            const int v = value.as_int();
            // One number serves all three colours, not clamped here as the single components are;
            // alpha keeps its value.
            draw_color_.reset(new graphics::color_transform(v, v, v, draw_color_->a()));
            break;
        }
        case CUSTOM_OBJECT_CURRENT_GENERATOR:
            set_current_generator(value.try_convert<current_generator>());
            break;
        case CUSTOM_OBJECT_TAGS: {
            // Anything but a list leaves the tags as they are. A list replaces them all, each tag
            // a key with the value 1, so a doubled name counts once.
            if (!value.is_list()) break;
            const game_logic::map_formula_callable_ptr tags(new game_logic::map_formula_callable);
            const std::size_t n = value.num_elements();
            for (std::size_t i = 0; i != n; ++i)
                tags->add(value[i].as_string(), variant(1));
            tags_ = tags;
            break;
        }
        case CUSTOM_OBJECT_DRAW_AREA:
            // A list of exactly four sets the area; anything else, null included, removes it.
            if (value.is_list() && value.num_elements() == 4) {
                draw_area_ = std::make_shared<rect>(value[0].as_int(), value[1].as_int(),
                                                    value[2].as_int(), value[3].as_int());
            } else {
                draw_area_.reset();
            }
            break;
        case CUSTOM_OBJECT_ACTIVATION_AREA:
            if (value.is_list() && value.num_elements() == 4) {
                activation_area_ = std::make_shared<rect>(value[0].as_int(), value[1].as_int(),
                                                          value[2].as_int(), value[3].as_int());
            } else if (value.is_null()) {
                // Only null removes the area here. A malformed value is reported and the earlier
                // area stays.
                activation_area_.reset();
            } else {
                NONFATAL_ERROR(" ASSERTION FAILED: ",
                               "BAD ACTIVATION AREA: " << value.to_debug_string());
            }
            break;
        case CUSTOM_OBJECT_ALWAYS_ACTIVE:
            always_active_ = value.as_bool();
            break;
        case CUSTOM_OBJECT_FALL_THROUGH_PLATFORMS:
            fall_through_platforms_ = value.as_int();
            break;
        case CUSTOM_OBJECT_HAS_FEET:
            has_feet_ = value.as_bool();
            break;
        case CUSTOM_OBJECT_X_SCHEDULE:
        case CUSTOM_OBJECT_Y_SCHEDULE:
        case CUSTOM_OBJECT_ROTATION_SCHEDULE: {
            // The list is read in full before the old entries are touched. An empty list switches
            // this part off, as follow_schedule() skips empty ones.
            std::vector<int> entries =
                schedule_of_list(value, slot == CUSTOM_OBJECT_ROTATION_SCHEDULE);
            if (!position_schedule_) position_schedule_.reset(new position_schedule);
            std::vector<int>& target = slot == CUSTOM_OBJECT_X_SCHEDULE
                                           ? position_schedule_->x_schedule
                                       : slot == CUSTOM_OBJECT_Y_SCHEDULE
                                           ? position_schedule_->y_schedule
                                           : position_schedule_->rotation_schedule;
            target.swap(entries);
            break;
        }
        case CUSTOM_OBJECT_SCHEDULE_SPEED:
            // The result is dropped: a refused speed is reported there and the earlier one stays.
            set_schedule_speed(value.as_int());
            break;
        case CUSTOM_OBJECT_PLATFORM_AREA: {
            const std::size_t n = value.num_elements();
            // Three or four elements pass; with any other number the platform area stays as it
            // was.
            if (n < 3) {
                NONFATAL_ERROR(" ASSERT GE FAILED: ",
                               "value.num_elements() < 3: " << n << " < 3");
            } else if (n > 4) {
                NONFATAL_ERROR(" ASSERT LE FAILED: ",
                               "value.num_elements() > 4: " << n << " > 4");
            } else {
                // A platform is one pixel high: a fourth element is not read.
                set_platform_area(rect(value[0].as_int(), value[1].as_int(), value[2].as_int(), 1));
                calculate_solid_rect();
            }
            break;
        }
        default:
            // Read-only and unknown slots: nothing changes.
            break;
    }
}
