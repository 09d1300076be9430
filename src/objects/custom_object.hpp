// The scripted game object: everything in a level but the tiles. Its type gives it animations,
// physics constants, variables and event handlers; its own state is the record below, which the
// per-cycle update, the property reads and writes, drawing and the object functions work on.
// Events run the object's own handler, then its type's, and carry out the commands their values
// hold. Main thread only.
#pragma once

#include <array>
#include <climits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/decimal.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_fwd.hpp"
#include "formula/formula_variable_storage.hpp"
#include "graphics/blur.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/graphical_font.hpp"
#include "graphics/light.hpp"
#include "graphics/particle_system.hpp"
#include "graphics/raster_distortion.hpp"
#include "objects/collision_utils.hpp"
#include "objects/custom_object_type.hpp"
#include "objects/entity.hpp"

class level;

// Text drawn with an object.
struct custom_object_text {
    std::string text;
    const_graphical_font_ptr font;
    // The font's integer scale.
    int size = 2;
    bool centered = false;
    // What the text covers drawn at (0, 0) at that size.
    rect dimensions;
    int alpha = 255;
};

class custom_object : public entity {
public:
    // Positions and rotations an object takes cycle by cycle.
    struct position_schedule {
        // Cycles per entry.
        int schedule_speed = 1;
        // Pixels, and rotations in thousandths of a degree.
        std::vector<int> x_schedule, y_schedule, rotation_schedule;
    };

    // What the standing test at the start of an update found, which that cycle's movement reads.
    struct cycle_start {
        // Of the object it stands on; when it stands on nothing but still rides standing_on,
        // that object's surface friction and traction.
        collision_info stand_info;
        bool started_standing = false;
        bool underwater = false;
    };

    // Events nested deeper than the event stack holds, or deeper than the machine stack can
    // carry, stop the program with a report instead of running the stack out.
    static const int max_event_nesting;
    // Handler runs; the play loop reads it once a second and sets it back to 0.
    static int events_handled;
    // Called once at start-up.
    static void init();

    // A character node that cannot become an object; the message says why.
    class node_error : public std::runtime_error {
    public:
        explicit node_error(const std::string& message) : std::runtime_error(message) {}
    };

    // An object of the type, in whole pixels; a type id without a type ends the program.
    custom_object(const std::string& type, int x, int y, bool face_right);
    // An object of a "character" node. Throws node_error for a node without a usable type and
    // entity::position_error for a position too far out; any other fault of the node is
    // reported and leaves out what it concerns.
    explicit custom_object(ksn::const_node_ptr node);
    custom_object(const custom_object& o);
    custom_object& operator=(const custom_object&) = delete;
    ~custom_object() override;

    // State.
    const const_custom_object_type_ptr& type() const { return type_; }
    const const_custom_object_type_ptr& base_type() const { return base_type_; }
    const std::string& frame_name() const { return frame_name_; }
    int cycle() const { return cycle_; }
    const entity_ptr& standing_on() const { return standing_on_; }
    const entity_ptr& parent() const { return parent_; }
    const std::string& parent_pivot() const { return parent_pivot_; }
    const custom_object_text* text() const { return text_.get(); }
    const rect* draw_area() const { return draw_area_.get(); }
    const rect* activation_area() const { return activation_area_.get(); }
    const position_schedule* get_position_schedule() const { return position_schedule_.get(); }
    const game_logic::formula_variable_storage& tmp_vars() const { return *tmp_vars_; }
    const game_logic::map_formula_callable& tags() const { return *tags_; }
    decimal rotation() const { return rotate_; }
    int fall_through_platforms() const { return fall_through_platforms_; }
    int invincible() const { return invincible_; }
    int max_hitpoints() const { return max_hitpoints_; }
    int sound_volume() const { return sound_volume_; }
    const std::vector<std::string>& fragment_shaders() const { return fragment_shaders_; }
    const std::vector<std::string>& vertex_shaders() const { return vertex_shaders_; }
    const std::map<std::string, particle_system_ptr>& particle_systems() const {
        return particle_systems_;
    }
    const entity_ptr& driver() const { return driver_; }
    bool has_draw_color() const { return draw_color_ != nullptr; }
    // The object's own transform, or (255, 255, 255, 255).
    const graphics::color_transform& draw_color() const;
    // Gives the object its own copy of the plain transform when it has none.
    void make_draw_color();

    // A new object copied from this one, with a label of its own; backup keeps the label.
    entity_ptr clone() const override;
    entity_ptr backup() const override;

    // The object's own platform area in frame pixels; one with no width or height removes it.
    // The callers recompute the rects.
    void set_platform_area(const rect& r);
    // The object follows the named point of e's frame ("" its midpoint), from where it is now.
    void set_parent(const entity_ptr& e, const std::string& pivot);
    // The followed point of the parent in level pixels; (0, 0) without one.
    point parent_position() const;
    void remove_particle_system(const std::string& key);
    // A system from the type's particle-system element of that id under the key, replacing the
    // one there; an id the type does not define is reported and adds nothing.
    void add_particle_system(const std::string& key, const std::string& type);
    // Places the riding driver on the vehicle.
    void update_driver_position();
    // Null removes the trail; an existing trail takes the settings and keeps its copies.
    void set_blur(const blur_info* b);
    // Cycles per schedule entry; a speed below 1 is reported and changes nothing (entries are
    // taken by dividing by it). False when refused.
    bool set_schedule_speed(int speed);

    // Events and commands.
    // The object's own handler of the event, then its type's, with the context as "arg"; a
    // destroyed object hears only "die".
    void handle_event(int event_id, const game_logic::formula_callable* context = nullptr) override;
    void handle_event(const std::string& event,
                      const game_logic::formula_callable* context = nullptr) override;
    // The object's own handler only; null beyond the list.
    game_logic::const_formula_ptr get_event_handler(int event_id) const override;
    void set_event_handler(int event_id, game_logic::const_formula_ptr handler) override;
    // Runs a handler's value; false when it swallowed the event.
    bool execute_command(const variant& cmd) override;
    // Hit points to 0 and "die"; the handler may bring the object back.
    void die();
    void die_with_no_event() override;
    // Runs every command due at or before the cycle, in the order they were scheduled, also
    // those that they schedule for it.
    void run_scheduled_commands(int cycle);

    // Properties as formulas read and write them.
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;
    void get_inputs(std::vector<game_logic::formula_input>* inputs) const override;
    void set_value(const std::string& key, const variant& value) override;
    void set_value_by_slot(int slot, const variant& value) override;

    // Animations and text.
    // Takes the type's animation with its events: leaving the old one, entering the new one,
    // and the change-failure handlers when the new one overlaps solid.
    void set_frame(const std::string& name);
    // Takes the animation, its velocities and accelerations, without events or feet adjustment.
    void set_frame_no_adjustments(const std::string& name);
    // A font the font list does not know ends the program.
    void set_text(const std::string& text, const std::string& font, int size, bool centered);

    // Movement.
    // 0 not standing, 1 on the back foot only, 2 on the front (or only) foot; fills info.
    int is_standing(const level& lvl, collision_info* info = nullptr) const;
    // The standing test of an update's start.
    cycle_start standing_at_cycle_start(const level& lvl) const;
    // One cycle's velocity change and movement with its collision events and the update of the
    // object stood on. Movement beyond the level's boundaries by more than
    // far_outside_margin pixels is done in one move, untested.
    void move_one_cycle(level& lvl, cycle_start& start);
    static const int far_outside_margin = 1024;
    void move_to_standing(level& lvl) override;
    // The slope under the feet in the current level, in degrees rising ahead.
    int slope_standing_on(int range) const;
    // -1 up, 1 down: a player's vertical control; 0 for others.
    virtual int up_down_control() const { return 0; }

    // The entity contract.
    // The update of one cycle: parent, lifecycle events, schedules, animation, water, movement,
    // the per-cycle events, particles, driver, blur and lights.
    void process(level& lvl) override;
    // Whole pixels, with the schedules, the activation area and the previous positions.
    void shift_position(int dx, int dy) override;
    // The object's "character" node, which reads back as the object.
    ksn::node_ptr write() const override;
    // Only the object that last hit this one follows the mapping.
    void remap_entities(const std::map<entity_ptr, entity_ptr>& mapping) override;
    // A human rider boards by becoming a player copy of the vehicle; others ride inside it.
    void board_vehicle(level& lvl, const entity_ptr& player) override;
    void unboard_vehicle(level& lvl) override;
    void setup_drawing() override;
    void draw() const override;
    void draw_label_and_group() const override;
    void set_zsub_order(int z) override { zsub_order_ = z; }
    int zorder() const override { return zorder_; }
    int zsub_order() const override { return zsub_order_; }
    const int* position_scale() const override {
        return position_scale_ ? position_scale_->data() : nullptr;
    }
    int velocity_x() const override { return velocity_x_; }
    int velocity_y() const override { return velocity_y_; }
    bool is_standable(int x, int y, int* friction = nullptr, int* traction = nullptr,
                      int* adjust_y = nullptr) const override;
    bool destroyed() const override { return hitpoints_ <= 0; }
    int surface_friction() const override { return type_->surface_friction(); }
    int surface_traction() const override { return type_->surface_traction(); }
    bool point_collides(int x, int y) const override;
    bool rect_collides(const rect& r) const override;
    const frame& default_frame() const override { return type_->default_frame(); }
    const frame& current_frame() const override { return *frame_; }
    rect draw_rect() const override;
    bool has_feet() const override { return has_feet_ && solid(); }
    bool body_harmful() const override { return type_->body_harmful(); }
    int time_in_frame() const override { return time_in_frame_; }
    int teleport_offset_x() const override { return type_->teleport_offset_x(); }
    int teleport_offset_y() const override { return type_->teleport_offset_y(); }
    bool no_move_to_standing() const override { return type_->no_move_to_standing(); }
    bool is_active(const rect& screen_area) const override;
    bool dies_on_inactive() const override { return type_->dies_on_inactive(); }
    bool always_active() const override { return always_active_ || type_->always_active(); }
    game_logic::formula_variable_storage* vars() override { return vars_.get(); }
    const game_logic::formula_variable_storage* vars() const override { return vars_.get(); }
    bool body_passthrough() const override { return type_->body_passthrough(); }
    bool boardable_vehicle() const override { return type_->is_vehicle() && !driver_; }
    void set_sound_volume(int volume) override;
    int mass() const override { return type_->mass(); }
    const_editor_entity_info_ptr editor_info() const override { return type_->editor_info(); }
    bool can_interact_with() const override { return can_interact_with_; }
    std::string debug_description() const override { return type_->id(); }
    int hitpoints() const override { return hitpoints_; }
    int current_animation_id() const override { return current_animation_id_; }
    bool use_image_for_collisions() const override { return type_->use_image_for_collisions(); }
    const std::vector<light_ptr>& lights() const override { return lights_; }
    void swap_lights(std::vector<light_ptr>& v) override { lights_.swap(v); }
    bool appears_at_difficulty(int difficulty) const override;
    // The difficulties the object appears from and up to; -1 is no limit.
    int min_difficulty() const { return min_difficulty_; }
    int max_difficulty() const { return max_difficulty_; }
    void set_min_difficulty(int d) { min_difficulty_ = d; }
    void set_max_difficulty(int d) { max_difficulty_ = d; }
    const solid_info* calculate_solid() const override;
    const solid_info* calculate_platform() const override;

protected:
    // The per-cycle update and the character nodes fill in the rest of the record.
    int previous_y_;
    ksn::const_node_ptr custom_type_;
    const_custom_object_type_ptr type_;
    const_custom_object_type_ptr base_type_;
    std::vector<std::string> current_variation_;
    const frame* frame_;
    std::string frame_name_;
    int time_in_frame_ = 0;
    int time_in_frame_delta_ = 1;
    int velocity_x_ = 0, velocity_y_ = 0;
    int accel_x_ = 0, accel_y_ = 0;
    int gravity_shift_ = 0;
    // Degrees.
    decimal rotate_;
    // x and y in thousandths; null: 1000 each.
    std::unique_ptr<std::array<int, 2>> position_scale_;
    int zorder_;
    int zsub_order_ = 0;
    int hitpoints_, max_hitpoints_;
    bool was_underwater_ = false;
    bool has_feet_;
    int invincible_ = 0;
    int sound_volume_ = 128;
    game_logic::const_formula_ptr next_animation_formula_;
    game_logic::formula_variable_storage_ptr vars_, tmp_vars_;
    game_logic::map_formula_callable_ptr tags_;
    entity_ptr last_hit_by_;
    int current_animation_id_ = 0;
    int cycle_ = 0;
    bool loaded_ = false;
    std::vector<game_logic::const_formula_ptr> event_handlers_;
    entity_ptr standing_on_;
    int standing_on_prev_x_ = INT_MIN, standing_on_prev_y_ = INT_MIN;
    graphics::raster_distortion_ptr distortion_;
    graphics::color_transform_ptr draw_color_;
    std::shared_ptr<rect> draw_area_;
    std::shared_ptr<rect> activation_area_;
    bool can_interact_with_ = false;
    std::map<std::string, particle_system_ptr> particle_systems_;
    std::shared_ptr<custom_object_text> text_;
    entity_ptr driver_;
    std::shared_ptr<blur_info> blur_;
    int fall_through_platforms_ = 0;
    std::vector<std::string> fragment_shaders_, vertex_shaders_;
    unsigned int shader_program_ = 0;
    // Made on the first read of "shader".
    mutable game_logic::map_formula_callable_ptr shader_;
    bool always_active_ = false;
    // Innermost on top.
    std::vector<const game_logic::formula_callable*> event_arg_stack_;
    int last_cycle_active_ = 0;
    std::unique_ptr<position_schedule> position_schedule_;
    std::vector<light_ptr> lights_;
    std::unique_ptr<rect> platform_area_;
    const_solid_info_ptr platform_solid_info_;
    entity_ptr parent_;
    std::string parent_pivot_;
    int parent_prev_x_ = 0, parent_prev_y_ = 0;
    bool parent_prev_facing_ = true;
    int min_difficulty_ = -1, max_difficulty_ = -1;

private:
    // The internal errors of the update, each reported once per object: the game goes on.
    enum reported_fault {
        FAULT_COLLIDES_AT_START = 1,
        FAULT_ANIMATION_FAILURES_NESTED = 2,
        FAULT_ANIMATION_CHANGE_UNRESOLVED = 4
    };
    // True the first time the fault is met.
    bool first_report(reported_fault fault) const;
    mutable unsigned reported_faults_ = 0;
    // The schedules' positions and rotation for the object's cycle (custom_object_process.cpp).
    void follow_schedule();
    void follow_parent();
    void advance_animation();

    // Property writes (custom_object_properties.cpp).
    void set_pixel_x(long long x, const char* key);
    void set_pixel_y(long long y, const char* key);
    void set_draw_color_component(int component, int value);
    void set_dimensions(int slot, const variant& value);
    void set_type(const std::string& id);
    void set_variations(const variant& value);
    // Whether the object overlaps solid while it is one of the current level's characters.
    bool overlaps_solid_in_current_level(collision_info* info = nullptr) const;

    // Movement steps (custom_object_movement.cpp).
    struct movement;
    void move_vertically(level& lvl, movement& m);
    void move_horizontally(level& lvl, movement& m);
    void update_standing(level& lvl, cycle_start& start, long long dy);
    void up_one_pixel();
    void down_one_pixel();
};

typedef boost::intrusive_ptr<custom_object> custom_object_ptr;
typedef boost::intrusive_ptr<const custom_object> const_custom_object_ptr;
