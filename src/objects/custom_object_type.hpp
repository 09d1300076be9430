// The type of a scripted game object: what every object of one kind shares, read once from its
// type file under the object folder and merged with the prototypes it names. Types are found by
// id through a process-wide cache; an id "a.b" names the type nested as "b" inside the type "a".
// A type builds and caches variation types of itself, edited by its [object_variation] scripts.
// Types are looked up and built on the main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "formula/formula_fwd.hpp"
#include "formula/ksn_modifier.hpp"
#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"
#include "graphics/particle_system.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/editor_entity_info.hpp"
#include "objects/solid_map.hpp"

class custom_object_type;
typedef std::shared_ptr<const custom_object_type> const_custom_object_type_ptr;

class custom_object_type {
public:
    // Limits on what a type file can make the engine keep: the copies of one frame that
    // "duplicates" files, the variation lists a type caches, and the prototypes one chain merges.
    static const int max_duplicates = 1000;
    static const int max_cached_variations = 256;
    static const int max_prototype_depth = 32;

    // The type of that id, built from its file on first use and cached. Null only for a nested id
    // whose enclosing type has no nested type of that name; a plain id without a file ends the
    // program.
    static const_custom_object_type_ptr get(const std::string& id);
    // The same, but null also for an id whose top-level type has no file.
    static const_custom_object_type_ptr get_if_exists(const std::string& id);
    // Every type of the object folder, in file-name order, loading those not loaded yet. With
    // unfit given, a type not loaded yet whose frames do not fit its image is left out, its id
    // added there, instead of ending the program.
    static std::vector<const_custom_object_type_ptr> get_all(
        std::vector<std::string>* unfit = nullptr);
    // Whether every animation of a type element (its prototypes merged in) can be cut from its
    // image; each one that cannot is reported. Loading the type ends the program on such an
    // animation, and the object editor leaves a new type so until its frames are picked.
    static bool animations_fit(const ksn::const_node_ptr& merged);
    // The path of an object file by its name with ".cfg", null when there is none.
    static const std::string* get_object_path(const std::string& file);
    // The next look-up scans the folders and reads every type from its file again.
    static void invalidate_all_objects();
    static void invalidate_object(const std::string& id);
    // A new type read from its file, past the cache; for get and the benchmarks.
    static const_custom_object_type_ptr create(const std::string& id);

    // Builds the type from a type element, merged with its prototypes already when it comes from
    // a file. base_type is the type a variation is applied to, null otherwise.
    custom_object_type(ksn::const_node_ptr node, const custom_object_type* base_type = nullptr);
    ~custom_object_type();
    custom_object_type(const custom_object_type&) = delete;
    custom_object_type& operator=(const custom_object_type&) = delete;

    // One of the frames filed under the id, chosen with the C library's rand when there are
    // several; "normal" falls back to the default animation; any other unknown id ends the
    // program.
    const frame& get_frame(const std::string& key) const;
    const frame& default_frame() const { return *default_frame_; }
    bool has_frame(const std::string& key) const { return frames_.count(key) != 0; }
    // An id not filed ends the program.
    const_particle_system_factory_ptr get_particle_system_factory(const std::string& id) const;
    // Null when none is filed under that id.
    const_custom_object_type_ptr get_sub_object(const std::string& id) const;
    // Null beyond the list and for events without a handler.
    game_logic::const_formula_ptr event_handler(int event_id) const;
    // The type's own function table, else the object-functions table (null without one).
    game_logic::function_symbol_table* function_symbols() const;

    // The variation type for the list of variation ids, built on first request and cached per
    // list (order and repeats count). Asked of a type without variations, it ends the program.
    const_custom_object_type_ptr get_variation(const std::vector<std::string>& variations) const;
    // Builds the variation types of the single ids listed in "load_variations".
    void load_variations() const;

    const custom_object_callable& callable_definition() const { return callable_definition_; }
    const std::string& id() const { return id_; }
    int hitpoints() const { return hitpoints_; }
    int timer_frequency() const { return timer_frequency_; }
    typedef std::map<std::string, std::vector<std::shared_ptr<frame>>> frame_map;
    const frame_map& frames() const { return frames_; }
    const game_logic::const_formula_ptr& next_animation_formula() const {
        return next_animation_formula_;
    }
    const std::vector<game_logic::const_formula_ptr>& event_handlers() const {
        return event_handlers_;
    }
    int zorder() const { return zorder_; }
    bool is_human() const { return is_human_; }
    bool goes_inactive_only_when_standing() const { return goes_inactive_only_when_standing_; }
    bool dies_on_inactive() const { return dies_on_inactive_; }
    bool always_active() const { return always_active_; }
    bool body_harmful() const { return body_harmful_; }
    bool body_passthrough() const { return body_passthrough_; }
    bool ignore_collide() const { return ignore_collide_; }
    bool object_level_collisions() const { return object_level_collisions_; }
    int surface_friction() const { return surface_friction_; }
    int surface_traction() const { return surface_traction_; }
    int friction() const { return friction_; }
    int traction() const { return traction_; }
    int traction_in_air() const { return traction_in_air_; }
    int traction_in_water() const { return traction_in_water_; }
    int mass() const { return mass_; }
    bool respawns() const { return respawns_; }
    bool affected_by_currents() const { return affected_by_currents_; }
    const std::map<std::string, ksn::const_node_ptr>& children() const { return children_; }
    const ksn::const_node_ptr& node() const { return node_; }
    const std::map<std::string, const_particle_system_factory_ptr>& particle_factories() const {
        return particle_factories_;
    }
    bool is_vehicle() const { return is_vehicle_; }
    int passenger_x() const { return passenger_x_; }
    int passenger_y() const { return passenger_y_; }
    int feet_width() const { return feet_width_; }
    bool use_image_for_collisions() const { return use_image_for_collisions_; }
    bool has_feet() const { return has_feet_; }
    bool adjust_feet_on_animation_change() const { return adjust_feet_on_animation_change_; }
    const std::map<std::string, variant>& variables() const { return variables_; }
    const std::map<std::string, variant>& tmp_variables() const { return tmp_variables_; }
    const game_logic::const_map_formula_callable_ptr& consts() const { return consts_; }
    const std::map<std::string, variant>& tags() const { return tags_; }
    const std::map<std::string, game_logic::const_formula_ptr>& properties() const {
        return properties_;
    }
    int teleport_offset_x() const { return teleport_offset_x_; }
    int teleport_offset_y() const { return teleport_offset_y_; }
    bool no_move_to_standing() const { return no_move_to_standing_; }
    const const_solid_info_ptr& solid() const { return solid_; }
    const const_solid_info_ptr& platform() const { return platform_; }
    bool has_solid() const { return has_solid_; }
    unsigned int solid_dimensions() const { return solid_dimensions_; }
    unsigned int collide_dimensions() const { return collide_dimensions_; }
    unsigned int weak_solid_dimensions() const { return weak_solid_dimensions_; }
    unsigned int weak_collide_dimensions() const { return weak_collide_dimensions_; }
    int activation_border() const { return activation_border_; }
    const std::map<std::string, ksn::const_modifier_ptr>& variations() const {
        return variations_;
    }
    const const_editor_entity_info_ptr& editor_info() const { return editor_info_; }
    const std::map<std::string, const_custom_object_type_ptr>& sub_objects() const {
        return sub_objects_;
    }

private:
    void read_keys(const ksn::node& node);
    void read_solid_dimensions(const ksn::node& node);
    void read_animations(ksn::const_node_ptr node);
    void read_variables(ksn::const_node_ptr node);
    void read_properties(ksn::const_node_ptr node);
    void read_functions(ksn::const_node_ptr node, const custom_object_type* reused_base);
    void build_nested_types(ksn::const_node_ptr node);

    custom_object_callable callable_definition_;
    std::string id_;
    int hitpoints_;
    int timer_frequency_;
    frame_map frames_;
    std::shared_ptr<frame> default_frame_;
    game_logic::const_formula_ptr next_animation_formula_;
    std::vector<game_logic::const_formula_ptr> event_handlers_;
    std::shared_ptr<game_logic::function_symbol_table> object_functions_;
    int zorder_;
    bool is_human_, goes_inactive_only_when_standing_, dies_on_inactive_, always_active_;
    bool body_harmful_, body_passthrough_, ignore_collide_, object_level_collisions_;
    int surface_friction_, surface_traction_, friction_, traction_, traction_in_air_,
        traction_in_water_;
    int mass_;
    bool respawns_, affected_by_currents_;
    std::map<std::string, ksn::const_node_ptr> children_;
    ksn::const_node_ptr node_;
    std::map<std::string, const_particle_system_factory_ptr> particle_factories_;
    bool is_vehicle_;
    int passenger_x_, passenger_y_, feet_width_;
    bool use_image_for_collisions_, has_feet_, adjust_feet_on_animation_change_;
    std::map<std::string, variant> variables_, tmp_variables_;
    game_logic::const_map_formula_callable_ptr consts_;
    std::map<std::string, variant> tags_;
    std::map<std::string, game_logic::const_formula_ptr> properties_;
    int teleport_offset_x_, teleport_offset_y_;
    bool no_move_to_standing_;
    const_solid_info_ptr solid_, platform_;
    bool has_solid_;
    unsigned int solid_dimensions_, collide_dimensions_, weak_solid_dimensions_,
        weak_collide_dimensions_;
    int activation_border_;
    std::map<std::string, ksn::const_modifier_ptr> variations_;
    // Filled by the const get_variation; main thread only.
    mutable std::map<std::vector<std::string>, const_custom_object_type_ptr> variations_cache_;
    mutable bool reported_full_cache_ = false;
    const_editor_entity_info_ptr editor_info_;
    std::map<std::string, const_custom_object_type_ptr> sub_objects_;
};

// "data/compiled/objects/" when compiled data are selected, else "data/objects/"; decided at
// each call.
const std::string& object_file_directory();

// The node with the prototypes its "prototype" list names merged in, each from its file under
// "data/object_prototypes" and with its own prototypes merged first; the node itself when it
// names none. A prototype that names itself again, directly or through others, and a chain of
// more than custom_object_type::max_prototype_depth prototypes end the program, showing the
// chain.
ksn::node_ptr merge_prototype(ksn::node_ptr node);

// Compiles the node's "on_" attributes into the handlers, indexed by event id, with the table
// (null: the object-functions table) against the object property table; a handler whose text
// equals that of the base list's handler for the same id takes the base's compiled formula.
void load_event_handlers(ksn::const_node_ptr node,
                         std::vector<game_logic::const_formula_ptr>& handlers,
                         game_logic::function_symbol_table* symbols,
                         const std::vector<game_logic::const_formula_ptr>* base_handlers);
