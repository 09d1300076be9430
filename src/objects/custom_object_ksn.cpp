// Character nodes: a custom object read from the "character" element of a level or a saved game,
// written back into one, and the factory that picks the object's class from the node.
#include <algorithm>
#include <climits>

#include "formula/formula.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/string_utils.hpp"
#include "graphics/surface_formula.hpp"
#include "objects/collision_utils.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"
#include "objects/playable_custom_object.hpp"

namespace {

std::string text_of(const ksn::node& n, const char* key) {
    return n.attr(key).str();
}

// An empty attribute counts as absent.
bool present(const ksn::node& n, const char* key) {
    return !n.attr(key).str().empty();
}

// Comma-separated integers up to the first piece that is no number.
std::vector<int> int_list(const std::string& text) {
    const int capacity = int(std::count(text.begin(), text.end(), ',')) + 1;
    std::vector<int> values(capacity);
    int count = capacity;
    util::split_into_ints(text.c_str(), values.data(), count);
    values.resize(std::min(count, capacity));
    return values;
}

// Shader files lie under "data/shaders/": a name leading out of it is reported and dropped.
std::vector<std::string> shader_names(const std::string& text) {
    std::vector<std::string> names = util::split(text);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   return !graphics::acceptable_shader_name(name);
                               }),
                names.end());
    return names;
}

std::string ints_text(const std::vector<int>& values) {
    return util::join_ints(values.data(), int(values.size()));
}

void put(ksn::node& n, const char* key, std::string text) {
    n.set_attr(key, ksn::value(std::move(text)));
}

void put_int(ksn::node& n, const char* key, int value) {
    put(n, key, std::to_string(value));
}

const char* yes_no(bool b) {
    return b ? "yes" : "no";
}

std::string address_id(const entity& e) {
    return ksn_formula_callable_serialization_scope::address_id(
        static_cast<const game_logic::ksn_serializable_formula_callable*>(&e));
}

void report(const custom_object& o, const std::string& what) {
    diagnostics::out() << "ERROR: CHARACTER OF TYPE '" << o.type()->id() << "': " << what << "\n";
}

// What of a value cannot be written: a command or another object that has no stored form, a
// function, an object that no level write can refer to, a reference still being read. Empty when
// all of it can be.
std::string unwritable_part(const variant& v) {
    switch (v.type()) {
        case variant::TYPE_OBJECT: {
            const auto* obj =
                dynamic_cast<const game_logic::ksn_serializable_formula_callable*>(v.as_callable());
            if (!obj) return "an object that cannot be saved, such as a command";
            if (!ksn_formula_callable_serialization_scope::is_active()) {
                return "an object, which only the write of a whole level can refer to";
            }
            return std::string();
        }
        case variant::TYPE_OBJECT_LOADING:
            return "an object that is still being loaded";
        case variant::TYPE_FUNCTION:
            return "a function";
        case variant::TYPE_LIST:
            for (std::size_t i = 0; i != v.num_elements(); ++i) {
                const std::string part = unwritable_part(v[i]);
                if (!part.empty()) return part;
            }
            return std::string();
        case variant::TYPE_MAP: {
            const variant keys = v.get_keys();
            for (std::size_t i = 0; i != keys.num_elements(); ++i) {
                std::string part = unwritable_part(keys[i]);
                if (part.empty()) part = unwritable_part(v[keys[i]]);
                if (!part.empty()) return part;
            }
            return std::string();
        }
        default:
            return std::string();
    }
}

// Each value's stored form under its name; a value holding what cannot be written is written as
// null with a report, so that saving never stops the game.
void write_values(const custom_object& o, const char* what,
                  const std::vector<std::pair<std::string, variant>>& values, ksn::node& out) {
    for (const auto& entry : values) {
        const std::string part = unwritable_part(entry.second);
        std::string text;
        if (part.empty()) {
            entry.second.serialize_to_string(text);
        } else {
            report(o, std::string("ITS ") + what + " '" + entry.first + "' HOLDS " + part +
                          ": IT IS WRITTEN AS NULL");
            variant().serialize_to_string(text);
        }
        out.set_attr(entry.first, ksn::value(std::move(text)));
    }
}

std::vector<std::pair<std::string, variant>> values_of(const game_logic::formula_callable& c) {
    std::vector<game_logic::formula_input> inputs;
    c.get_inputs(&inputs);
    std::vector<std::pair<std::string, variant>> values;
    values.reserve(inputs.size());
    for (const game_logic::formula_input& in : inputs)
        values.emplace_back(in.name, c.query_value(in.name));
    return values;
}

bool tags_equal(const game_logic::map_formula_callable& tags,
                const std::map<std::string, variant>& type_tags) {
    auto t = type_tags.begin();
    for (auto mine = tags.begin(); mine != tags.end(); ++mine, ++t) {
        if (t == type_tags.end() || mine->first != t->first || !(mine->second == t->second)) {
            return false;
        }
    }
    return t == type_tags.end();
}

}  // namespace

entity_ptr entity::build_from_ksn(ksn::const_node_ptr node) {
    FATAL_CHECK(node, "a character built from a null node");
    if (present(*node, "is_human")) return entity_ptr(new playable_custom_object(node));
    return entity_ptr(new custom_object(node));
}

custom_object::custom_object(ksn::const_node_ptr node) : entity(node), previous_y_(y()) {
    const ksn::node& n = *node;
    if (const ksn::const_node_ptr own = n.get_child("type")) {
        // The one fault of a definition that would end the program before the type exists.
        if (!own->get_child("animation")) {
            throw node_error("the character's own [type] has no [animation]: a type needs one");
        }
        custom_type_ = own;
        type_.reset(new custom_object_type(own));
    } else {
        const std::string& id = text_of(n, "type");
        if (!id.empty()) type_ = custom_object_type::get_if_exists(id);
        if (!type_) throw node_error("the character's \"type\" '" + id + "' names no object type");
    }
    base_type_ = type_;
    frame_ = &type_->default_frame();

    frame_name_ = present(n, "current_frame") ? text_of(n, "current_frame") : "normal";
    time_in_frame_ = ksn::get_int(n, "time_in_frame", 0);
    time_in_frame_delta_ = ksn::get_int(n, "time_in_frame_delta", 1);
    velocity_x_ = ksn::get_int(n, "velocity_x", 0);
    velocity_y_ = ksn::get_int(n, "velocity_y", 0);
    accel_x_ = ksn::get_int(n, "accel_x", 0);
    accel_y_ = ksn::get_int(n, "accel_y", 0);
    gravity_shift_ = ksn::get_int(n, "gravity_shift", 0);

    zorder_ = ksn::get_int(n, "zorder", type_->zorder());
    zsub_order_ = ksn::get_int(n, "zsub_order", 0);
    hitpoints_ = ksn::get_int(n, "hitpoints", type_->hitpoints());
    max_hitpoints_ = ksn::get_int(n, "max_hitpoints", type_->hitpoints());
    has_feet_ = ksn::get_bool(n, "has_feet", type_->has_feet());

    vars_.reset(new game_logic::formula_variable_storage(type_->variables()));
    tmp_vars_.reset(new game_logic::formula_variable_storage(type_->tmp_variables()));

    cycle_ = ksn::get_int(n, "cycle", 0);
    fragment_shaders_ = shader_names(text_of(n, "fragment_shaders"));
    vertex_shaders_ = shader_names(text_of(n, "vertex_shaders"));
    always_active_ = ksn::get_bool(n, "always_active", false);
    parent_pivot_ = text_of(n, "pivot");
    min_difficulty_ = ksn::get_int(n, "min_difficulty", -1);
    max_difficulty_ = ksn::get_int(n, "max_difficulty", -1);

    if (present(n, "platform_area")) set_platform_area(rect(text_of(n, "platform_area")));
    struct schedule_key {
        const char* key;
        std::vector<int> position_schedule::*list;
    };
    static const schedule_key schedule_keys[] = {
        {"x_schedule", &position_schedule::x_schedule},
        {"y_schedule", &position_schedule::y_schedule},
        {"rotation_schedule", &position_schedule::rotation_schedule}};
    for (const schedule_key& k : schedule_keys) {
        if (!present(n, k.key)) continue;
        if (!position_schedule_) position_schedule_.reset(new position_schedule);
        (*position_schedule_).*k.list = int_list(text_of(n, k.key));
    }
    // A speed below 1 is refused with a report and the schedule keeps 1.
    if (position_schedule_ && present(n, "schedule_speed")) {
        set_schedule_speed(ksn::get_int(n, "schedule_speed", 1));
    }
    if (present(n, "draw_area")) draw_area_.reset(new rect(text_of(n, "draw_area")));
    if (present(n, "activation_area")) {
        activation_area_.reset(new rect(text_of(n, "activation_area")));
    }

    if (present(n, "variations")) {
        current_variation_ = util::split(text_of(n, "variations"));
        // A type without variations has nothing to apply: it stays itself.
        if (!current_variation_.empty() && !base_type_->variations().empty()) {
            type_ = base_type_->get_variation(current_variation_);
        }
    }

    if (present(n, "position_scale_x")) {
        position_scale_.reset(new std::array<int, 2>{
            {ksn::get_int(n, "position_scale_x", 0), ksn::get_int(n, "position_scale_y", 0)}});
    }

    if (const ksn::const_node_ptr vars = n.get_child("vars")) vars_->read(vars);

    if (present(n, "solid_dim")) {
        std::uint32_t strong, weak;
        read_solid_dimension_list(text_of(n, "solid_dim"), &strong, &weak);
        set_solid_dimensions(strong, weak);
    } else {
        set_solid_dimensions(type_->solid_dimensions(),
                             type_->weak_solid_dimensions() | type_->solid_dimensions());
    }
    if (present(n, "collide_dim")) {
        std::uint32_t strong, weak;
        read_solid_dimension_list(text_of(n, "collide_dim"), &strong, &weak);
        set_collide_dimensions(strong, weak);
    } else {
        set_collide_dimensions(type_->collide_dimensions(),
                               type_->weak_collide_dimensions() | type_->collide_dimensions());
    }

    if (const ksn::const_node_ptr tags = n.get_child("tags")) {
        tags_.reset(new game_logic::map_formula_callable(tags));
    } else {
        tags_.reset(new game_logic::map_formula_callable(type_->tags()));
    }

    if (present(n, "draw_color")) {
        draw_color_.reset(new graphics::color_transform(text_of(n, "draw_color")));
    }
    if (present(n, "label")) {
        set_label(text_of(n, "label"));
    } else {
        generate_label();
    }
    if (!type_->respawns()) set_respawn(false);

    if (!type_->has_frame(frame_name_) && frame_name_ != "normal") {
        report(*this, "ITS \"current_frame\" '" + frame_name_ +
                          "' IS NO ANIMATION OF THE TYPE: IT SHOWS 'normal'");
        frame_name_ = "normal";
    }
    set_frame_no_adjustments(frame_name_);
    next_animation_formula_ = type_->next_animation_formula();

    const objects_hooks& hooks = get_objects_hooks();
    game_logic::function_symbol_table* const symbols =
        hooks.object_functions ? hooks.object_functions() : nullptr;
    for (auto a = n.begin_attr(); a != n.end_attr(); ++a) {
        const std::string& name = a->first;
        if (name.size() <= 3 || name.compare(0, 3, "on_") != 0) continue;
        game_logic::const_formula_ptr handler;
        try {
            handler = game_logic::formula::create_checked_formula(
                a->second, symbols, &custom_object_callable::instance());
        } catch (const game_logic::formula_error& e) {
            report(*this,
                   "ITS HANDLER " + name + " DOES NOT PARSE (" + e.message + "): IT IS LEFT OUT");
            continue;
        }
        if (handler) set_event_handler(get_object_event_id(name.substr(3)), handler);
    }
    can_interact_with_ = get_event_handler(OBJECT_EVENT_INTERACT) != nullptr;

    if (const ksn::const_node_ptr t = n.get_child("text")) {
        const std::string& font = text_of(*t, "font");
        if (graphical_font::get(font)) {
            set_text(text_of(*t, "text"), font, ksn::get_int(*t, "size", 2),
                     ksn::get_bool(*t, "centered", false));
        } else {
            report(*this, "ITS TEXT NAMES THE FONT '" + font + "', WHICH IS NONE: IT IS LEFT OUT");
        }
    }

    for (const std::string& name : util::split(text_of(n, "particles")))
        add_particle_system(name, name);

    for (auto c = n.begin_child("light"); c != n.end_child("light"); ++c) {
        if (const light_ptr l = light::create_light(*this, c->second)) lights_.push_back(l);
    }
}

void custom_object::remap_entities(const std::map<entity_ptr, entity_ptr>& mapping) {
    if (!last_hit_by_) return;
    const auto found = mapping.find(last_hit_by_);
    if (found != mapping.end()) last_hit_by_ = found->second;
}

ksn::node_ptr custom_object::write() const {
    const ksn::node_ptr node(new ksn::node("character"));
    ksn::node& n = *node;
    if (position_scale_) {
        put_int(n, "position_scale_x", (*position_scale_)[0]);
        put_int(n, "position_scale_y", (*position_scale_)[1]);
    }
    if (platform_area_) put(n, "platform_area", platform_area_->to_string());
    if (always_active_) put(n, "always_active", "yes");
    if (position_schedule_) {
        put_int(n, "schedule_speed", position_schedule_->schedule_speed);
        if (!position_schedule_->x_schedule.empty()) {
            put(n, "x_schedule", ints_text(position_schedule_->x_schedule));
        }
        if (!position_schedule_->y_schedule.empty()) {
            put(n, "y_schedule", ints_text(position_schedule_->y_schedule));
        }
        if (!position_schedule_->rotation_schedule.empty()) {
            put(n, "rotation_schedule", ints_text(position_schedule_->rotation_schedule));
        }
    }
    if (!attached_objects().empty()) {
        std::vector<std::string> ids;
        for (const entity_ptr& e : attached_objects())
            ids.push_back(address_id(*e));
        put(n, "attached_objects", util::join(ids));
    }
    if (!current_variation_.empty()) put(n, "variations", util::join(current_variation_));
    if (draw_color_) put(n, "draw_color", draw_color_->to_string());
    if (!label().empty()) put(n, "label", label());
    if (cycle_ > 1) put_int(n, "cycle", cycle_);
    if (frame_name_ != "default") put(n, "current_frame", frame_name_);
    put(n, "custom", "yes");
    // A variation's type may carry an id no file has; the variations are written beside the
    // type they apply to.
    put(n, "type", current_variation_.empty() ? type_->id() : base_type_->id());
    put_int(n, "x", x());
    put_int(n, "y", y());
    put_int(n, "velocity_x", velocity_x_);
    put_int(n, "velocity_y", velocity_y_);
    if (platform_motion_x() != 0) put_int(n, "platform_motion_x", platform_motion_x());

    const std::uint32_t type_solid = type_->solid_dimensions();
    const std::uint32_t type_weak_solid = type_->weak_solid_dimensions() | type_solid;
    if (solid_dimensions() != type_solid || weak_solid_dimensions() != type_weak_solid) {
        put(n, "solid_dim", solid_dimension_list(solid_dimensions(), weak_solid_dimensions()));
    }
    const std::uint32_t type_collide = type_->collide_dimensions();
    const std::uint32_t type_weak_collide = type_->weak_collide_dimensions() | type_collide;
    if (collide_dimensions() != type_collide || weak_collide_dimensions() != type_weak_collide) {
        put(n, "collide_dim",
            solid_dimension_list(collide_dimensions(), weak_collide_dimensions()));
    }
    if (hitpoints_ != type_->hitpoints() || max_hitpoints_ != hitpoints_) {
        put_int(n, "hitpoints", hitpoints_);
        put_int(n, "max_hitpoints", max_hitpoints_);
    }
    if (!vertex_shaders_.empty()) put(n, "vertex_shaders", util::join(vertex_shaders_));
    if (!fragment_shaders_.empty()) put(n, "fragment_shaders", util::join(fragment_shaders_));
    if (zorder_ != type_->zorder()) put_int(n, "zorder", zorder_);
    if (zsub_order_ != 0) put_int(n, "zsub_order", zsub_order_);
    put(n, "face_right", yes_no(face_right()));
    if (upside_down()) put(n, "upside_down", "yes");
    put_int(n, "time_in_frame", time_in_frame_);
    if (time_in_frame_delta_ != 1) put_int(n, "time_in_frame_delta", time_in_frame_delta_);
    if (has_feet_ != type_->has_feet()) put(n, "has_feet", yes_no(has_feet_));
    if (group() >= 0) put_int(n, "group", group());
    for (std::size_t id = 0; id != event_handlers_.size(); ++id) {
        if (!event_handlers_[id]) continue;
        n.set_attr("on_" + get_object_event_str(int(id)), ksn::value(event_handlers_[id]->str()));
    }

    if (!vars_->equal_to(type_->variables())) {
        const ksn::node_ptr vars(new ksn::node("vars"));
        write_values(*this, "VARIABLE", values_of(*vars_), *vars);
        node->add_child(vars);
    }
    if (!tags_equal(*tags_, type_->tags())) {
        const ksn::node_ptr tags(new ksn::node("tags"));
        write_values(*this, "TAG",
                     std::vector<std::pair<std::string, variant>>(tags_->begin(), tags_->end()),
                     *tags);
        node->add_child(tags);
    }
    if (custom_type_) node->add_child(ksn::deep_copy(custom_type_));
    if (text_) {
        const ksn::node_ptr t(new ksn::node("text"));
        put(*t, "text", text_->text);
        if (text_->font) put(*t, "font", text_->font->id());
        put_int(*t, "size", text_->size);
        node->add_child(t);
    }
    if (draw_area_) put(n, "draw_area", draw_area_->to_string());
    if (activation_area_) put(n, "activation_area", activation_area_->to_string());
    std::vector<std::string> particles;
    for (const auto& p : particle_systems_) {
        if (p.second->should_save()) particles.push_back(p.first);
    }
    if (!particles.empty()) put(n, "particles", util::join(particles));
    for (const light_ptr& l : lights_)
        node->add_child(l->write());
    if (parent_) put(n, "parent", address_id(*parent_));
    if (!parent_pivot_.empty()) put(n, "pivot", parent_pivot_);
    if (min_difficulty_ != -1) put_int(n, "min_difficulty", min_difficulty_);
    if (max_difficulty_ != -1) put_int(n, "max_difficulty", max_difficulty_);
    return node;
}
