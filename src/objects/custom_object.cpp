/*
 * Builds and copies a scripted object, runs its events, switches its frames and answers collision
 * questions about it. Construction takes the defaults from the type and then enters the first
 * frame, which supplies velocity, acceleration and solid. An event passes from handle_event to the
 * instance's handler and then the type's; the formula returns a value, and execute_command carries
 * it out on the object. Those commands may fire further events, so handling nests, and two stacks
 * record the nesting. Solid, platform and point tests read the current frame and the type, so they
 * depend on the frame set last.
 */
#include "objects/custom_object.hpp"

#include "formula/formula.hpp"
#include "formula/formula_profiler.hpp"
#include "foundation/asserts.hpp"
#include "foundation/ksn_node.hpp"
#include "foundation/threading.hpp"
#include "level/level.hpp"
#include "objects/command_callable.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// Both stacks of a handled event come off however its handlers end.
class argument_scope {
public:
    argument_scope(std::vector<const game_logic::formula_callable*>& stack,
                   const game_logic::formula_callable* arg)
        : stack_(stack) {
        // A null argument is pushed too, so that the pop in the destructor always takes off this
        // event's own entry.
        stack_.push_back(arg);
    }
    ~argument_scope() { stack_.pop_back(); }
    // A copy would pop the stack a second time.
    argument_scope(const argument_scope&) = delete;
    argument_scope& operator=(const argument_scope&) = delete;

private:
    std::vector<const game_logic::formula_callable*>& stack_;
};

class event_frame_scope {
public:
    event_frame_scope(const custom_object_type* type, int event_id) {
        formula_profiler::custom_object_event_frame frame;
        frame.type = type;
        frame.event_id = event_id;
        formula_profiler::event_call_stack.push(frame);
    }
    ~event_frame_scope() { formula_profiler::event_call_stack.pop(); }
    event_frame_scope(const event_frame_scope&) = delete;
    event_frame_scope& operator=(const event_frame_scope&) = delete;
};

// Room the machine stack keeps for the deepest handler's commands; its formula stops itself
// before the stack's end.
const std::size_t event_stack_reserve = 256 * 1024;

// Commands can fire events whose handlers fire more, each level lying deeper on the machine stack.
// The test is made before either event stack is pushed.
void check_machine_stack_for_event() {
    const std::size_t room = threading::stack_room();
    if (room < event_stack_reserve) {
        FATAL_ERROR("object events nested too deep for the machine stack: "
                    << formula_profiler::event_call_stack.size() << " deep");
    }
}

}  // namespace

const int custom_object::max_event_nesting = formula_profiler::event_stack::capacity;
// Counts handlers run, not events: an event handled by both the instance and the type adds two.
int custom_object::events_handled = 0;

void custom_object::init() {}

custom_object::custom_object(const std::string& type, int x, int y, bool face_right)
    : entity(x, y, face_right), previous_y_(y), type_(custom_object_type::get(type)) {
    FATAL_CHECK(type_, "px != 0");
    base_type_ = type_;
    frame_ = &type_->default_frame();
    frame_name_ = "normal";
    zorder_ = type_->zorder();
    hitpoints_ = max_hitpoints_ = type_->hitpoints();
    has_feet_ = type_->has_feet();
    vars_.reset(new game_logic::formula_variable_storage(type_->variables()));
    tmp_vars_.reset(new game_logic::formula_variable_storage(type_->tmp_variables()));
    tags_.reset(new game_logic::map_formula_callable(type_->tags()));
    // The weak mask takes in the strong one, so that strong bits count in user collisions too:
    // strong 1 with weak 2 is passed on as 1 and 3.
    set_solid_dimensions(type_->solid_dimensions(),
                         type_->weak_solid_dimensions() | type_->solid_dimensions());
    set_collide_dimensions(type_->collide_dimensions(),
                           type_->weak_collide_dimensions() | type_->collide_dimensions());
    generate_label();
    FATAL_CHECK(type_.get(), "type_.get()");
    // Enters the frame by name, which also takes over its velocity and acceleration. The entity
    // base has already set the facing, which gives the horizontal velocity its sign.
    set_frame_no_adjustments(frame_name_);
    next_animation_formula_ = type_->next_animation_formula();
}

// A member added to the class must be added to this list as well, or the copy starts with its
// default. The event argument stack is left out, so a copy made while an event runs does not carry
// that event's contexts. Type, handlers and text are shared with the source by pointer, while
// variables, tags and draw colour are duplicated.
custom_object::custom_object(const custom_object& o)
    : entity(o),
      previous_y_(o.previous_y_),
      custom_type_(o.custom_type_),
      type_(o.type_),
      base_type_(o.base_type_),
      current_variation_(o.current_variation_),
      frame_(o.frame_),
      frame_name_(o.frame_name_),
      time_in_frame_(o.time_in_frame_),
      time_in_frame_delta_(o.time_in_frame_delta_),
      velocity_x_(o.velocity_x_),
      velocity_y_(o.velocity_y_),
      accel_x_(o.accel_x_),
      accel_y_(o.accel_y_),
      gravity_shift_(o.gravity_shift_),
      rotate_(o.rotate_),
      zorder_(o.zorder_),
      zsub_order_(o.zsub_order_),
      hitpoints_(o.hitpoints_),
      max_hitpoints_(o.max_hitpoints_),
      was_underwater_(o.was_underwater_),
      has_feet_(o.has_feet_),
      invincible_(o.invincible_),
      sound_volume_(o.sound_volume_),
      next_animation_formula_(o.next_animation_formula_),
      // The copy's variables are its own; a storage copied whole keeps every slot where
      // compiled formulas look for it.
      vars_(new game_logic::formula_variable_storage(*o.vars_)),
      tmp_vars_(new game_logic::formula_variable_storage(*o.tmp_vars_)),
      tags_(new game_logic::map_formula_callable(*o.tags_)),
      last_hit_by_(o.last_hit_by_),
      current_animation_id_(o.current_animation_id_),
      cycle_(o.cycle_),
      loaded_(o.loaded_),
      event_handlers_(o.event_handlers_),
      standing_on_(o.standing_on_),
      standing_on_prev_x_(o.standing_on_prev_x_),
      standing_on_prev_y_(o.standing_on_prev_y_),
      distortion_(o.distortion_),
      draw_color_(o.draw_color_ ? new graphics::color_transform(*o.draw_color_) : nullptr),
      can_interact_with_(o.can_interact_with_),
      particle_systems_(o.particle_systems_),
      text_(o.text_),
      driver_(o.driver_),
      blur_(o.blur_),
      fall_through_platforms_(o.fall_through_platforms_),
      fragment_shaders_(o.fragment_shaders_),
      vertex_shaders_(o.vertex_shaders_),
      shader_program_(o.shader_program_),
      always_active_(o.always_active_),
      parent_(o.parent_),
      parent_pivot_(o.parent_pivot_),
      parent_prev_x_(o.parent_prev_x_),
      parent_prev_y_(o.parent_prev_y_),
      parent_prev_facing_(o.parent_prev_facing_),
      min_difficulty_(o.min_difficulty_),
      max_difficulty_(o.max_difficulty_) {
    // The copied rects and shapes were the source's: without its own platform area the copy's
    // platform is the type's, and a shape the source owns must not outlive it here.
    calculate_solid_rect();
}

custom_object::~custom_object() {
    // Done in the destructor's body, while the object's members still exist; an unset hook is
    // skipped.
    const objects_hooks& hooks = get_objects_hooks();
    if (hooks.stop_looped_sounds) hooks.stop_looped_sounds(this);
}

entity_ptr custom_object::clone() const {
    const entity_ptr copy(new custom_object(*this));
    // The one difference from backup: a clone gets a new label, while a backup stays as the copy
    // constructor made it.
    copy->generate_label();
    return copy;
}

entity_ptr custom_object::backup() const {
    return entity_ptr(new custom_object(*this));
}

const graphics::color_transform& custom_object::draw_color() const {
    // One colour serves all objects that have none of their own, which is why it is returned
    // const. An object must call make_draw_color before changing its colour; that starts from the
    // same values.
    static const graphics::color_transform_ptr plain(new graphics::color_transform(255, 255, 255,
                                                                                   255));
    return draw_color_ ? *draw_color_ : *plain;
}

void custom_object::make_draw_color() {
    if (!draw_color_) draw_color_.reset(new graphics::color_transform(255, 255, 255, 255));
}

void custom_object::set_platform_area(const rect& r) {
    // An empty rect removes the object's own platform, and calculate_platform falls back to the
    // type's. The rect and its solid are set and cleared together.
    if (r.w() <= 0 || r.h() <= 0) {
        platform_area_.reset();
        platform_solid_info_.reset();
        return;
    }
    platform_area_.reset(new rect(r));
    platform_solid_info_ = solid_info::create_platform(r);
}

void custom_object::set_parent(const entity_ptr& e, const std::string& pivot) {
    parent_ = e;
    parent_pivot_ = pivot;
    // Read after parent_ and parent_pivot_ are set, since it uses both. Starting the previous
    // position at the present one keeps a later difference from counting where the parent was
    // before. Without a parent the position is 0, 0 and the previous facing stays unchanged.
    const point p = parent_position();
    parent_prev_x_ = p.x;
    parent_prev_y_ = p.y;
    if (parent_) parent_prev_facing_ = parent_->face_right();
}

point custom_object::parent_position() const {
    return parent_ ? parent_->point_of_frame(parent_pivot_) : point(0, 0);
}

void custom_object::remove_particle_system(const std::string& key) {
    particle_systems_.erase(key);
}

void custom_object::handle_event(const std::string& event,
                                 const game_logic::formula_callable* context) {
    handle_event(get_object_event_id(event), context);
}

// Collects the handlers first, then runs each formula and its commands before the next formula is
// evaluated, so the type's handler sees what the instance's commands did. An object with no
// references yet is not held, since dropping the only reference would delete it.
void custom_object::handle_event(int event_id, const game_logic::formula_callable* context) {
    // die sets the hitpoints to 0 before it fires its event, so that event must pass. The test is
    // made once on entry: if the first handler kills the object, the second still runs.
    if (event_id != OBJECT_EVENT_DIE && hitpoints_ <= 0) return;

    // Held until they have run, whatever the first one's commands do to the handlers or type.
    game_logic::const_formula_ptr handlers[2];
    int count = 0;
    if (event_id >= 0 && static_cast<std::size_t>(event_id) < event_handlers_.size() &&
        event_handlers_[event_id]) {
        handlers[count++] = event_handlers_[event_id];
    }
    // The type's handler comes second, so that the instance's can swallow the event before it.
    if (game_logic::const_formula_ptr h = type_->event_handler(event_id)) handlers[count++] = h;
    if (count == 0) return;

    check_machine_stack_for_event();
    // Commands may remove the object from everything that holds it.
    const entity_ptr keep_alive(refcount() > 0 ? this : nullptr);
    // The profiler frame holds a bare pointer to the type. This reference keeps it valid if a
    // command gives the object another type, and both handlers are recorded under the same one.
    const const_custom_object_type_ptr type = type_;
    const argument_scope arg(event_arg_stack_, context);
    for (int i = 0; i != count; ++i) {
        // Made inside the loop, so the first handler's frame is popped before the second's is
        // pushed, on break as well.
        const event_frame_scope frame(type.get(), event_id);
        ++events_handled;
        const variant value = handlers[i]->execute(*this);
        formula_profiler::event_call_stack.set_executing_commands(true);
        // False means a swallow mark was found, and the handlers left are skipped.
        if (!execute_command(value)) break;
    }
}

// Answers for the instance's own handlers only; a null result does not mean that the type has
// none.
game_logic::const_formula_ptr custom_object::get_event_handler(int event_id) const {
    if (event_id < 0 || static_cast<std::size_t>(event_id) >= event_handlers_.size()) {
        return game_logic::const_formula_ptr();
    }
    return event_handlers_[event_id];
}

void custom_object::set_event_handler(int event_id, game_logic::const_formula_ptr handler) {
    if (event_id < 0) return;
    if (static_cast<std::size_t>(event_id) >= event_handlers_.size()) {
        // The gaps are filled with null, which handle_event takes as no handler: setting id 5 in
        // an empty table makes six entries. Setting null turns a handler off.
        event_handlers_.resize(event_id + 1);
    }
    event_handlers_[event_id] = handler;
}

bool custom_object::execute_command(const variant& cmd) {
    // Passes itself in both roles, so that entity commands and custom object commands both run.
    return execute_command_value(cmd, *this, this);
}

void custom_object::die() {
    // By now the object counts as dead, so other events that the handlers' commands fire on it are
    // dropped while its hitpoints stay at 0.
    hitpoints_ = 0;
    handle_event(OBJECT_EVENT_DIE);
}

void custom_object::die_with_no_event() {
    hitpoints_ = 0;
}

void custom_object::run_scheduled_commands(int cycle) {
    // Ends only when null comes back, so it relies on get_scheduled_command giving up each command
    // it returns.
    for (variant cmd = get_scheduled_command(cycle); !cmd.is_null();
         cmd = get_scheduled_command(cycle)) {
        execute_command(cmd);
    }
}

// Leaves the position alone, as nothing here keeps the feet in place or tests for solid. Entering
// the frame already shown starts it again from time 0.
void custom_object::set_frame_no_adjustments(const std::string& name) {
    frame_ = &type_->get_frame(name);
    frame_name_ = name;
    time_in_frame_ = 0;
    const frame& f = *frame_;
    // INT_MIN marks a value the frame does not set, and the old one stays. Frames give the
    // horizontal velocity for an object facing right: 300 becomes -300 when facing left. The
    // acceleration is stored as given.
    if (f.velocity_x() != INT_MIN) velocity_x_ = face_right() ? f.velocity_x() : -f.velocity_x();
    if (f.velocity_y() != INT_MIN) velocity_y_ = f.velocity_y();
    if (f.accel_x() != INT_MIN) accel_x_ = f.accel_x();
    if (f.accel_y() != INT_MIN) accel_y_ = f.accel_y();
    // Needed on each change of frame, since a frame can bring its own solid.
    calculate_solid_rect();
}

void custom_object::set_text(const std::string& text, const std::string& font, int size,
                             bool centered) {
    const const_graphical_font_ptr f = graphical_font::get(font);
    FATAL_CHECK(f, "UNKNOWN FONT: " << font);
    const std::shared_ptr<custom_object_text> t = std::make_shared<custom_object_text>();
    t->text = text;
    t->font = f;
    t->size = size;
    t->centered = centered;
    t->alpha = 255;
    t->dimensions = f->dimensions(text, size);
    // Replaced whole rather than edited, because copies of the object share the old text and must
    // keep it.
    text_ = t;
}

bool custom_object::overlaps_solid_in_current_level(collision_info* info) const {
    // Without a solid nothing overlaps: the search of the level's characters is skipped.
    return solid() && object_in_current_level(this) &&
           entity_collides(level::current(), *this, MOVE_NONE, info);
}

bool custom_object::appears_at_difficulty(int difficulty) const {
    // -1 leaves a bound open, and both bounds are inclusive: with minimum 1 and maximum -1,
    // difficulty 0 is out and 5 is in.
    if (min_difficulty_ != -1 && difficulty < min_difficulty_) return false;
    return max_difficulty_ == -1 || difficulty <= max_difficulty_;
}

const solid_info* custom_object::calculate_solid() const {
    // The type decides first: when it has no solid, a frame's own solid is not looked at. The
    // pointer returned belongs to the frame or the type, not to the caller.
    if (!type_->has_solid()) return nullptr;
    if (const solid_info* own = frame_->solid().get()) return own;
    return type_->solid().get();
}

const solid_info* custom_object::calculate_platform() const {
    if (platform_solid_info_) return platform_solid_info_.get();
    return type_->platform().get();
}

bool custom_object::point_collides(int px, int py) const {
    if (type_->use_image_for_collisions()) {
        // Level pixels become offsets from the object's top left corner; the time in the frame and
        // the facing go along because both bear on which pixel is shown there.
        return !frame_->is_alpha(px - x(), py - y(), time_in_frame_, face_right());
    }
    return point_in_rect(point(px, py), body_rect());
}

bool custom_object::rect_collides(const rect& r) const {
    if (!type_->use_image_for_collisions()) return rects_intersect(body_rect(), r);
    const rect area(x(), y(), frame_->width(), frame_->height());
    if (!rects_intersect(area, r)) return false;
    // Only the common part is scanned, and the scan stops at the first hit: an overlap of 10 by 20
    // pixels costs at most 200 point tests.
    const rect overlap = intersection_rect(area, r);
    for (int py = overlap.y(); py < overlap.y2(); ++py) {
        for (int px = overlap.x(); px < overlap.x2(); ++px) {
            if (point_collides(px, py)) return true;
        }
    }
    return false;
}

bool custom_object::is_standable(int px, int py, int* friction, int* traction,
                                 int* adjust_y) const {
    // The body is tried first; a harmful or passable one cannot be stood on, but the frame's
    // platform below still can.
    if (!body_passthrough() && !body_harmful() && point_collides(px, py)) {
        if (friction) *friction = type_->surface_friction();
        if (traction) *traction = type_->surface_traction();
        if (adjust_y) *adjust_y = py - body_rect().y();
        return true;
    }
    const rect& platform = frame_->platform_rect();
    if (platform.w() > 0) {
        const int scale = frame_->scale();
        const int top = platform.y() * scale;
        // Covers the rows the platform's top crossed since previous_y_, so that a fast platform
        // does not slip past a point between two tests. With previous_y_ 100, y 104, platform y 5
        // and scale 2, top is 10 and rows 110 to 114 count.
        const int low = std::min(previous_y_ + top, y() + top);
        const int high = std::max(previous_y_ + top, y() + top);
        // The rows include both ends, the columns leave out the right edge: x 50, platform x 3,
        // width 10 and scale 2 cover 56 to 75.
        if (py >= low && py <= high && px >= x() + platform.x() * scale &&
            px < x() + (platform.x() + platform.w()) * scale) {
            if (friction) *friction = type_->surface_friction();
            if (traction) *traction = type_->surface_traction();
            if (adjust_y) *adjust_y = y() - py + top;
            return true;
        }
    }
    return false;
}
