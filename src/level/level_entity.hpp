// What the level holds of every character: the fields it reads and sets, and the operations it
// calls. The game objects' entity (objects/entity.hpp) implements it; the level never sees more
// of an object than this.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"
#include "graphics/frame.hpp"
#include "graphics/light.hpp"

class level;

// The ids of the built-in events that the level fires itself, as the game objects number them
// (objects/object_events.hpp checks at compile time that its table agrees).
const int level_event_start_level = 0;
const int level_event_draw = 29;

// The record of a player, as the level uses it.
class level_player_info {
public:
    virtual ~level_player_info() {}
    virtual void set_player_slot(int slot) = 0;
    virtual int player_slot() const = 0;
    // Records an object of that level as destroyed for good.
    virtual void object_destroyed(const std::string& level_id, int id) = 0;
    // Those of the level, sorted and without repeats; a level seen for the first time gets an
    // empty list, kept from then on.
    virtual const std::vector<int>& get_objects_destroyed(const std::string& level_id) = 0;
};

class level_entity;
typedef boost::intrusive_ptr<level_entity> level_entity_ptr;
typedef boost::intrusive_ptr<const level_entity> const_level_entity_ptr;

// Serializable, so that a stored value referring to a character writes a reference to it and the
// level writes the character in place.
class level_entity : public game_logic::ksn_serializable_formula_callable {
public:
    // The kinds of editable variables that moving an object in the editor shifts.
    enum EDITOR_VARIABLE_TYPE {
        EDITOR_VARIABLE_OTHER = 0,
        EDITOR_VARIABLE_X = 1,
        EDITOR_VARIABLE_Y = 2
    };
    struct editor_variable {
        std::string name;
        int type;
    };

    // Position in whole pixels.
    level_entity(int x, int y, bool face_right)
        : x_(x * 100), y_(y * 100), face_right_(face_right) {}

    // Whole pixels: the hundredths rounded toward minus infinity.
    int x() const { return floor_div_100(x_); }
    int y() const { return floor_div_100(y_); }
    // In 1/100 pixel; the level sets them directly when it moves an object.
    int centi_x() const { return x_; }
    int centi_y() const { return y_; }
    void set_centi_x(int x) { x_ = x; }
    void set_centi_y(int y) { y_ = y; }

    bool face_right() const { return face_right_; }
    // The game objects turn an object about its feet.
    virtual void set_face_right(bool face_right) { face_right_ = face_right; }
    // Empty: none.
    const std::string& label() const { return label_; }
    void set_label(const std::string& label) { label_ = label; }
    // -1: in no group.
    int group() const { return group_; }
    void set_group(int group) { group_ = group; }
    // -1: none.
    int get_id() const { return id_; }
    void set_id(int id) { id_ = id; }
    // An object that comes back: its destruction is not recorded.
    bool respawn() const { return respawn_; }
    void set_respawn(bool respawn) { respawn_ = respawn; }
    // The cached solid and platform shapes, owned by the frame or type; null when it has none.
    const solid_info* solid() const { return solid_; }
    const solid_info* platform() const { return platform_; }

    // The feet in level pixels.
    virtual int feet_x() const { return x(); }
    virtual int feet_y() const { return y(); }
    // The centre of the solid rectangle, else of the current frame's area at the position.
    virtual point midpoint() const = 0;
    // The current frame's collision area at the position.
    virtual rect body_rect() const = 0;
    // Recomputes the cached body, solid and platform areas after a move.
    virtual void calculate_solid_rect() {}
    // True when the current frame is transparent at the level point (mirrored by facing), also
    // outside its picture.
    virtual bool point_collides_pixel(int x, int y) const = 0;

    virtual void setup_drawing() {}
    virtual void draw() const {}
    virtual void draw_label_and_group() const {}
    // Non-null for a character a player controls.
    virtual const level_player_info* is_human() const { return nullptr; }
    virtual level_player_info* get_player_info() { return nullptr; }
    // A player's difficulty; 0 for characters no player controls.
    virtual int difficulty() const { return 0; }
    // The whole per-cycle update.
    virtual void process(level& lvl) { (void)lvl; }
    // Whole pixels; recomputes the collision data.
    virtual void shift_position(int dx, int dy);
    // The drawing and processing order keys.
    virtual int zorder() const { return 0; }
    virtual int zsub_order() const { return 0; }
    // {x, y} in thousandths (1000 moves with the level), or null.
    virtual const int* position_scale() const { return nullptr; }
    virtual const frame& current_frame() const = 0;
    virtual int vertical_look() const { return 0; }
    // Null for kinds that cannot be copied.
    virtual level_entity_ptr clone_character() const { return level_entity_ptr(); }
    // Replaces the objects that move with this one (read back with a saved level).
    virtual void set_attached_objects(const std::vector<level_entity_ptr>& objects) {
        (void)objects;
    }
    // A built-in event by id (its instance handler, then its type's), or any event by name.
    virtual void handle_event(int id, const game_logic::formula_callable* argument = nullptr) {
        (void)id;
        (void)argument;
    }
    virtual void handle_event(const std::string& name,
                              const game_logic::formula_callable* argument = nullptr) {
        (void)name;
        (void)argument;
    }
    // The lights the object carries, drawn in the lighting pass of dark levels.
    virtual const std::vector<light_ptr>& lights() const;
    // Whether difficulty lies within the object's range.
    virtual bool appears_at_difficulty(int difficulty) const {
        (void)difficulty;
        return true;
    }
    // Whether the object is processed this cycle.
    virtual bool is_active(const rect& screen_area) const {
        (void)screen_area;
        return true;
    }
    virtual bool dies_on_inactive() const { return false; }
    virtual void die_with_no_event() {}
    virtual bool destroyed() const { return false; }
    virtual int mass() const { return 0; }
    // Adds the push of the object's current generator to the target's velocity.
    virtual void generate_current(const level_entity& target, int* velocity_x,
                                  int* velocity_y) const {
        (void)target;
        (void)velocity_x;
        (void)velocity_y;
    }
    virtual bool boardable_vehicle() const { return false; }
    // Whether a level point lies on the object.
    virtual bool point_collides(int x, int y) const {
        return point_in_rect(point(x, y), body_rect());
    }
    // Whether the object has an "interact" handler.
    virtual bool can_interact_with() const { return false; }
    virtual bool wants_to_enter_portal() const { return false; }
    virtual std::string debug_description() const { return "entity"; }
    // The editable variables of the object's type; null when the type describes none.
    virtual const std::vector<editor_variable>* editor_variables() const { return nullptr; }
    // The object's "character" node.
    virtual ksn::node_ptr write() const;
    ksn::node_ptr serialize_to_ksn() const override { return write(); }

protected:
    void set_solid_areas(const solid_info* solid, const solid_info* platform) {
        solid_ = solid;
        platform_ = platform;
    }

private:
    static int floor_div_100(int v) { return v >= 0 ? v / 100 : -((-(v + 1)) / 100) - 1; }

    // In 1/100 pixel.
    int x_, y_;
    bool face_right_;
    std::string label_;
    int group_ = -1;
    int id_ = -1;
    bool respawn_ = true;
    const solid_info* solid_ = nullptr;
    const solid_info* platform_ = nullptr;
};
