// The base of everything placed in a level: a position in 1/100 pixel, facing and orientation, a
// label and group, the controls of a player, scheduled commands, attached objects, a current
// generator, solid dimension masks and the cache of its frame, solid and platform rects. Its
// virtual operations are what the level, the play loop, the editor and the object functions ask
// of any object.
#pragma once

#include <array>
#include <boost/intrusive_ptr.hpp>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_fwd.hpp"
#include "level/level_entity.hpp"
#include "objects/current_generator.hpp"
#include "objects/player_info.hpp"

namespace game_logic {
class formula_variable_storage;
}
// Defined with the object types.
class editor_entity_info;
typedef std::shared_ptr<const editor_entity_info> const_editor_entity_info_ptr;
class powerup;
typedef std::shared_ptr<const powerup> const_powerup_ptr;

class entity;
typedef boost::intrusive_ptr<entity> entity_ptr;
typedef boost::intrusive_ptr<const entity> const_entity_ptr;

class entity : public level_entity {
public:
    // A pixel position whose hundredths do not fit 32 bits; the message names where it came from.
    class position_error : public std::runtime_error {
    public:
        explicit position_error(const std::string& message) : std::runtime_error(message) {}
    };
    // Pixel coordinates lie within plus or minus this, so that their hundredths fit 32 bits.
    static const int max_pixel_coordinate = INT_MAX / 100;
    // The hundredths of a pixel coordinate; throws position_error naming what otherwise.
    static int centipixels(long long pixels, const std::string& what);
    // The same for a value a formula writes to key; raises the formula type error otherwise.
    static int formula_centipixels(long long pixels, const std::string& key);

    // The seven controls of a player, in the order of controls::CONTROL_ITEM.
    static const int num_controls = 7;

    // In whole pixels; throws position_error when they are too far out.
    entity(int x, int y, bool face_right);
    // A "character" node: "x", "y", "face_right", "upside_down", "group", "respawn",
    // "platform_motion_x"; throws position_error for a position too far out.
    explicit entity(ksn::const_node_ptr node);
    ~entity() override;

    // The object of a "character" node: a player's for a node with a non-empty "is_human", a
    // custom object's otherwise. Throws what their node constructors throw.
    static entity_ptr build_from_ksn(ksn::const_node_ptr node);

    // Every character a level holds is an entity: the game objects build them all.
    static entity& of(level_entity& e) { return static_cast<entity&>(e); }
    static const entity& of(const level_entity& e) { return static_cast<const entity&>(e); }

    // Position and geometry, in level pixels.
    int feet_x() const override;
    int feet_y() const override;
    rect body_rect() const override;
    rect attack_rect() const;
    point midpoint() const override;
    point point_of_frame(const std::string& name) const;
    // Whether the current frame is transparent at the level point.
    bool is_alpha(int x, int y) const;
    bool point_collides_pixel(int x, int y) const final { return is_alpha(x, y); }
    const rect& solid_rect() const { return solid_rect_; }
    const rect& frame_rect() const { return frame_rect_; }
    const rect& platform_rect() const { return platform_rect_; }
    // 0 before the first process.
    int velocity_since_last_cycle_x() const;
    int velocity_since_last_cycle_y() const;
    bool upside_down() const { return upside_down_; }

    // Adds 1/100 pixels, stopping at the edge of the coordinate range; false (and no
    // recalculation) when the pixel position stays.
    bool move_centipixels(int dx, int dy);
    // Recomputes the frame, solid and platform rects and the shapes behind them. Called after
    // every change of position, frame or facing.
    void calculate_solid_rect() override;
    // Whole pixels; the previous feet move along, so the velocity since the last cycle stays.
    void shift_position(int dx, int dy) override;
    // Turns about the feet: they stay where they are.
    void set_face_right(bool face_right) final;
    void set_upside_down(bool upside_down) { upside_down_ = upside_down; }

    // "_" and rand() in lowercase hexadecimal: labels the editor does not show.
    void generate_label();

    // Solid dimensions (bit n = dimension n): solid in, collides with, and each with the weak
    // ("~") dimensions of the type added.
    std::uint32_t solid_dimensions() const { return solid_dimensions_; }
    std::uint32_t collide_dimensions() const { return collide_dimensions_; }
    std::uint32_t weak_solid_dimensions() const { return weak_solid_dimensions_; }
    std::uint32_t weak_collide_dimensions() const { return weak_collide_dimensions_; }
    void set_solid_dimensions(std::uint32_t solid, std::uint32_t weak_solid);
    void set_collide_dimensions(std::uint32_t collide, std::uint32_t weak_collide);

    int platform_motion_x() const { return platform_motion_x_; }
    void set_platform_motion_x(int motion) { platform_motion_x_ = motion; }

    // Null removes it.
    void set_current_generator(current_generator* g) { current_generator_ = g; }
    const current_generator_ptr& get_current_generator() const { return current_generator_; }

    // Commands of one cycle run in the order they were scheduled, on every run and every peer.
    void add_scheduled_command(int cycle, const variant& cmd);
    // The first command due at or before the cycle, removed; null when none is due.
    variant get_scheduled_command(int cycle);

    // "up", "down", "left", "right", "attack", "jump", "tongue"; other names change nothing.
    void set_control_state(const std::string& name, bool value);
    // By controls::CONTROL_ITEM.
    bool control_state(int control) const { return controls_[control]; }
    void set_control(int control, bool value) { controls_[control] = value; }
    // A player's controls of the level cycle, through its record; others read none.
    void read_controls(int cycle);

    const std::vector<entity_ptr>& attached_objects() const { return attached_objects_; }
    void set_attached_objects(const std::vector<entity_ptr>& v);
    void set_attached_objects(const std::vector<level_entity_ptr>& v) override;

    // Outlines the solid, attack area and feet when hit boxes are shown.
    void draw_debug_solid() const;

    // Counts changes of any object's rects, frame or masks, and the count at this object's last
    // change: a collision pass tells by it which objects its handlers moved.
    static unsigned collision_changes() { return collision_changes_; }
    unsigned last_collision_change() const { return last_collision_change_; }

    // The contract of every object. Pure operations are the subclass's business.
    ksn::node_ptr write() const override = 0;
    void setup_drawing() override {}
    void draw() const override = 0;
    void draw_label_and_group() const override = 0;
    virtual player_info* is_human() { return nullptr; }
    const player_info* is_human() const override { return nullptr; }
    level_player_info* get_player_info() final { return is_human(); }
    // Remembers where the feet were before the object moves this cycle.
    void process(level& lvl) override;
    virtual bool execute_command(const variant& cmd) = 0;
    virtual void set_zsub_order(int z) = 0;
    int zorder() const override { return 0; }
    int zsub_order() const override { return 0; }
    const int* position_scale() const override { return nullptr; }
    virtual int velocity_x() const { return 0; }
    virtual int velocity_y() const { return 0; }
    virtual bool is_standable(int x, int y, int* friction = nullptr, int* traction = nullptr,
                              int* adjust_y = nullptr) const;
    bool destroyed() const override = 0;
    virtual int surface_friction() const { return 0; }
    virtual int surface_traction() const { return 0; }
    bool point_collides(int x, int y) const override = 0;
    virtual bool rect_collides(const rect& r) const = 0;
    virtual const frame& default_frame() const = 0;
    const frame& current_frame() const override = 0;
    virtual rect draw_rect() const = 0;
    virtual bool has_feet() const { return solid() != nullptr; }
    virtual bool body_harmful() const { return true; }
    virtual int time_in_frame() const = 0;
    virtual int teleport_offset_x() const { return 0; }
    virtual int teleport_offset_y() const { return 0; }
    virtual bool no_move_to_standing() const { return false; }
    void die_with_no_event() override = 0;
    bool is_active(const rect& screen_area) const override = 0;
    bool dies_on_inactive() const override { return false; }
    virtual bool always_active() const { return false; }
    virtual game_logic::formula_variable_storage* vars() { return nullptr; }
    virtual const game_logic::formula_variable_storage* vars() const { return nullptr; }
    virtual bool body_passthrough() const { return false; }
    int vertical_look() const override { return 0; }
    bool boardable_vehicle() const override { return false; }
    virtual void board_vehicle(level& lvl, const entity_ptr& player);
    virtual void unboard_vehicle(level& lvl);
    // Called on the boarding player first thing in board_vehicle, and on the driver by
    // unboard_vehicle.
    virtual void boarded() {}
    virtual void unboarded() {}
    virtual void set_sound_volume(int volume) = 0;
    int mass() const override = 0;
    virtual const_editor_entity_info_ptr editor_info() const { return nullptr; }
    // Those of editor_info, which the object's type keeps.
    const std::vector<editor_variable>* editor_variables() const override;
    // Null for kinds that cannot be copied.
    virtual entity_ptr clone() const { return nullptr; }
    level_entity_ptr clone_character() const final { return clone(); }
    virtual entity_ptr backup() const = 0;
    // Adds the push of this object's current generator, between the centres of the two bodies.
    void generate_current(const level_entity& target, int* velocity_x, int* velocity_y) const final;
    virtual game_logic::const_formula_ptr get_event_handler(int event_id) const;
    virtual void set_event_handler(int event_id, game_logic::const_formula_ptr handler);
    bool can_interact_with() const override { return false; }
    std::string debug_description() const override = 0;
    virtual void remap_entities(const std::map<entity_ptr, entity_ptr>& mapping);
    virtual void save_game() {}
    virtual void move_to_standing(level& lvl);
    virtual int hitpoints() const { return 1; }
    // No object holds powerups: adding does nothing, removing removes none.
    virtual void add_powerup(const_powerup_ptr p);
    virtual int remove_powerup(const_powerup_ptr p);
    virtual const std::vector<const_powerup_ptr>& applied_powerups() const;
    virtual const std::vector<const_powerup_ptr>& powerups() const;
    bool wants_to_enter_portal() const override { return false; }
    virtual void set_in_transition(bool in_transition);
    virtual void leave_game_hook() {}
    virtual entity_ptr saved_game() const { return nullptr; }
    virtual void player_died_hook() {}
    virtual int current_animation_id() const { return 0; }
    virtual bool use_image_for_collisions() const { return false; }
    const std::vector<light_ptr>& lights() const override = 0;
    virtual void swap_lights(std::vector<light_ptr>& lights) = 0;
    bool appears_at_difficulty(int difficulty) const override = 0;
    // The shapes of the current frame or type, owned by them; null for none.
    virtual const solid_info* calculate_solid() const = 0;
    virtual const solid_info* calculate_platform() const = 0;

private:
    void note_collision_change() { last_collision_change_ = ++collision_changes_; }

    // Side by side: the collision tests read them of every object in turn.
    std::uint32_t solid_dimensions_ = 0, collide_dimensions_ = 0;
    std::uint32_t weak_solid_dimensions_ = 0, weak_collide_dimensions_ = 0;
    rect solid_rect_, frame_rect_, platform_rect_;
    unsigned last_collision_change_ = 0;
    // In level pixels; INT_MIN before the first process.
    int prev_feet_x_ = INT_MIN, prev_feet_y_ = INT_MIN;
    bool upside_down_ = false;
    int platform_motion_x_ = 0;
    current_generator_ptr current_generator_;
    // In the order of their cycles, and of scheduling within a cycle.
    std::deque<std::pair<int, variant>> scheduled_commands_;
    std::array<bool, num_controls> controls_{};
    std::vector<entity_ptr> attached_objects_;

    static inline unsigned collision_changes_ = 0;
};
