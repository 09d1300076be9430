// The update of one cycle of a custom object, the animation change with its events, whether an
// object is active, shifting it, and the particle systems, driver and schedule it carries.
#include <algorithm>
#include <climits>

#include "formula/formula.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// Change-failure handlers running one inside another, over every object.
int animation_failure_nesting = 0;
// A failure handler may itself change the animation and fail again. With five of them already
// open, a sixth failing change runs no handler and is only reported, which bounds the recursion.
const int max_animation_failure_nesting = 5;

// The destructor lowers the counter on each way out of the block, a thrown exception included.
// Copying is deleted because a copy would lower it a second time for one raise.
class failure_nesting_scope {
public:
    failure_nesting_scope() { ++animation_failure_nesting; }
    ~failure_nesting_scope() { --animation_failure_nesting; }
    failure_nesting_scope(const failure_nesting_scope&) = delete;
    failure_nesting_scope& operator=(const failure_nesting_scope&) = delete;
};

// Rounds toward minus infinity, so that cycles before 0 step back through the list.
long long floor_div(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The remainder takes the sign of index: -1 % 3 is -1, and adding n makes it 2, the last place. n
// must not be 0.
std::size_t wrapped(long long index, std::size_t n) {
    const long long m = index % static_cast<long long>(n);
    return static_cast<std::size_t>(m < 0 ? m + static_cast<long long>(n) : m);
}

int clamped(long long v) {
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// A pixel coordinate as hundredths, kept within the range they fit.
int centipixels_in_range(long long pixels) {
    const long long limit = entity::max_pixel_coordinate;
    return static_cast<int>(std::max(-limit, std::min(limit, pixels)) * 100);
}

// The entry for cycle q, r cycles on toward the next one: no interpolation past the last.
long long schedule_value(const std::vector<int>& list, long long q, long long r, long long s) {
    const std::size_t n = list.size();
    long long v = list[wrapped(q, n)];
    // With s 4, entries 10 and 30 and r 1, the value is (10 * 3 + 30 * 1) / 4 = 15, a quarter of
    // the way on.
    if (r != 0 && q + 1 != static_cast<long long>(n)) {
        v = (v * (s - r) + static_cast<long long>(list[wrapped(q + 1, n)]) * r) / s;
    }
    return v;
}

int saturated_add(int a, int b) {
    return clamped(static_cast<long long>(a) + b);
}

}  // namespace

// reported_faults_ holds one bit per fault, so a fault is reported once per object. Callers put
// this call last in their conditions: it sets the bit, and must not do so before the fault is
// certain.
bool custom_object::first_report(reported_fault fault) const {
    if (reported_faults_ & fault) return false;
    reported_faults_ |= fault;
    return true;
}

void custom_object::process(level& lvl) {
    if (type_->use_image_for_collisions()) return;

    if (solid() && entity_collides(lvl, *this, MOVE_NONE) &&
        first_report(FAULT_COLLIDES_AT_START)) {
        NONFATAL_ERROR(" ASSERTION FAILED: ",
                       "ENTITY " << type_->id() << " COLLIDES AT START OF PROCESS");
    }

    if (parent_) follow_parent();

    // Tested before last_cycle_active_ is overwritten. An object last run in cycle 100 gets the
    // event in cycle 106 or later, as 100 < 106 - 5, but not in 105.
    if (last_cycle_active_ < lvl.cycle() - 5) handle_event(OBJECT_EVENT_BECOME_ACTIVE);
    last_cycle_active_ = lvl.cycle();

    entity::process(lvl);

    cycle_start start = standing_at_cycle_start(lvl);

    if (lvl.boundaries().y2() < y()) --hitpoints_;

    previous_y_ = y();
    // Speed gathered against the ground is dropped; a negative speed, which is upward, is kept, so
    // that an object can still leave the ground.
    if (start.started_standing && velocity_y_ > 0) velocity_y_ = 0;
    const int start_x = x(), start_y = y();

    ++cycle_;
    if (invincible_) --invincible_;

    if (!loaded_) {
        handle_event(OBJECT_EVENT_LOAD);
        loaded_ = true;
    }
    // cycle_ can be written by formulas; setting it to 0 makes the create events run again, while
    // the load event goes by loaded_ instead.
    if (cycle_ == 1) {
        handle_event(OBJECT_EVENT_CREATE);
        handle_event(OBJECT_EVENT_DONE_CREATE);
    }

    run_scheduled_commands(lvl.cycle());

    if (position_schedule_) follow_schedule();

    if (start.stand_info.damage) handle_event(OBJECT_EVENT_SURFACE_DAMAGE);

    advance_animation();

    // was_underwater_ turns the state into events on crossing only. An object that stops being
    // solid counts as out of the water and gets the exit event.
    if (solid() && lvl.is_underwater(solid_rect())) {
        if (!was_underwater_) {
            handle_event(OBJECT_EVENT_ENTER_WATER);
            was_underwater_ = true;
        }
        start.underwater = true;
    } else if (was_underwater_) {
        handle_event(OBJECT_EVENT_EXIT_WATER);
        was_underwater_ = false;
    }

    move_one_cycle(lvl, start);

    if (!lvl.players().empty()) lvl.set_last_touched_player(lvl.players().front());

    // Lowered after the move, so a value of 1 still holds for this cycle's move.
    if (fall_through_platforms_ > 0) --fall_through_platforms_;

    handle_event(OBJECT_EVENT_PROCESS);
    handle_event(frame_->process_event_id());

    const int timer = type_->timer_frequency();
    if (timer > 0 && cycle_ % timer == 0) handle_event(OBJECT_EVENT_TIMER);

    for (auto i = particle_systems_.begin(); i != particle_systems_.end();) {
        // Held: nothing the system does may free it under its own call.
        const particle_system_ptr system = i->second;
        system->process(*this);
        if (system->is_destroyed()) {
            i = particle_systems_.erase(i);
        } else {
            ++i;
        }
    }

    if (driver_) update_driver_position();

    if (blur_) {
        blur_->next_frame(start_x, start_y, x(), y(), *frame_,
                          static_cast<float>(rotate_.value()) / 1000.0f, time_in_frame_,
                          face_right(), upside_down());
        if (blur_->destroyed()) blur_.reset();
    }

    for (const light_ptr& l : lights_)
        l->process();
}

void custom_object::follow_parent() {
    const point p = parent_position();
    // While the parent keeps its facing, only the change in the followed point is applied, which
    // preserves the object's own offset: from 100 to 103 it moves 300 hundredths.
    if (parent_->face_right() == parent_prev_facing_) {
        move_centipixels(clamped((static_cast<long long>(p.x) - parent_prev_x_) * 100),
                         clamped((static_cast<long long>(p.y) - parent_prev_y_) * 100));
    } else {
        // Mirrored about the followed point: the left edge goes where the right edge was.
        const long long w = static_cast<long long>(frame_->width());
        // The new x is 2 * p.x - x - w. With the point at 100, x 110 and w 20, dx is 200 * -20 =
        // -4000, so x becomes 70 and the right edge 90.
        const long long dx = 200 * (static_cast<long long>(p.x) - x() - w / 2);
        move_centipixels(clamped(dx), 0);
    }
    parent_prev_x_ = p.x;
    parent_prev_y_ = p.y;
    parent_prev_facing_ = parent_->face_right();
}

void custom_object::follow_schedule() {
    const position_schedule& ps = *position_schedule_;
    const long long s = ps.schedule_speed;
    // At speed 4, cycle 10 gives q 2 and r 2, half way from one entry to the next; cycle -1 gives
    // q -1 and r 3. r stays within 0 to s - 1.
    const long long q = floor_div(cycle_, s);
    const long long r = cycle_ - q * s;
    const bool has_x = !ps.x_schedule.empty(), has_y = !ps.y_schedule.empty();
    if (has_x) set_centi_x(centipixels_in_range(schedule_value(ps.x_schedule, q, r, s)));
    if (has_y) set_centi_y(centipixels_in_range(schedule_value(ps.y_schedule, q, r, s)));
    if (has_x || has_y) calculate_solid_rect();

    const std::vector<int>& rotation = ps.rotation_schedule;
    if (!rotation.empty()) {
        const std::size_t n = rotation.size();
        long long v = rotation[wrapped(q, n)];
        // Rotations run on from the last entry to the first: with 0 and 8000 at speed 4, q 1 and r
        // 1 give (3 * 8000 + 1 * 0) / 4 = 6000.
        if (r != 0) v = ((s - r) * v + r * static_cast<long long>(rotation[wrapped(q + 1, n)])) / s;
        rotate_ = decimal::from_raw_value(static_cast<int>(v));
    }
}

void custom_object::advance_animation() {
    const int duration = frame_->duration();
    time_in_frame_ = saturated_add(time_in_frame_, time_in_frame_delta_);
    if (time_in_frame_ < 0) time_in_frame_ = 0;
    if (time_in_frame_ > duration) time_in_frame_ = duration;
    // Stays true while the time is held at duration, so the end events repeat each cycle until a
    // handler or the next animation moves the object on.
    if (time_in_frame_ == duration) {
        handle_event(frame_->end_event_id());
        handle_event(OBJECT_EVENT_END_ANIM);
        if (next_animation_formula_) {
            const variant next = next_animation_formula_->execute(*this);
            set_frame(next.as_string());
        }
    }
    if (const std::string* event = frame_->get_event(time_in_frame_)) handle_event(*event);
}

bool custom_object::set_schedule_speed(int speed) {
    // A refused speed leaves the earlier one in force; follow_schedule() divides by it, so it must
    // not be 0.
    if (speed < 1) {
        diagnostics::out() << "ERROR: OBJECT " << type_->id() << ": A SCHEDULE SPEED OF " << speed
                           << " IS REFUSED: IT MUST BE AT LEAST 1\n";
        return false;
    }
    if (!position_schedule_) position_schedule_.reset(new position_schedule);
    position_schedule_->schedule_speed = speed;
    return true;
}

void custom_object::set_frame(const std::string& name) {
    const std::string previous_animation = frame_name_;
    // The leave event needs the old frame, so it goes out before frame_ is replaced, and only if
    // the name changes. The enter events at the end fire for the same name as well.
    if (frame_ && name != frame_name_) handle_event(frame_->leave_event_id());

    const int start_x = feet_x(), start_y = feet_y();
    frame_ = &type_->get_frame(name);
    calculate_solid_rect();
    ++current_animation_id_;
    // Puts the feet back where they were: if they stood at x 50 and the new frame puts them at 54,
    // the object moves by -400 hundredths.
    if (type_->adjust_feet_on_animation_change()) {
        const long long dx = static_cast<long long>(start_x - feet_x()) * 100;
        const long long dy = static_cast<long long>(start_y - feet_y()) * 100;
        move_centipixels(static_cast<int>(dx), static_cast<int>(dy));
    }
    set_frame_no_adjustments(name);
    frame_->play_sound(*this);

    if (overlaps_solid_in_current_level()) {
        if (animation_failure_nesting >= max_animation_failure_nesting) {
            if (first_report(FAULT_ANIMATION_FAILURES_NESTED)) {
                NONFATAL_ERROR(" ASSERTION FAILED: ", "OBJECT " << type_->id()
                                                                << " FAILS TO RESOLVE ANIMATION "
                                                                   "CHANGE FAILURES");
            }
        } else {
            const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
            arg->add("previous_animation", variant(previous_animation));
            // Stays open across both handlers, so an animation change made in either of them
            // counts as nested.
            const failure_nesting_scope nesting;
            handle_event(OBJECT_EVENT_CHANGE_ANIMATION_FAILURE, arg.get());
            handle_event("change_animation_failure_" + frame_name_, arg.get());
        }
        // Looks again, since the handlers may have moved or destroyed the object, or put another
        // animation in place.
        if (!destroyed() && overlaps_solid_in_current_level() &&
            first_report(FAULT_ANIMATION_CHANGE_UNRESOLVED)) {
            NONFATAL_ERROR(" ASSERTION FAILED: ",
                           "Object '" << type_->id()
                                      << "' has different solid areas when changing from frame "
                                      << previous_animation << " to " << name
                                      << " and doesn't handle it properly");
        }
    }

    handle_event(OBJECT_EVENT_ENTER_ANIM);
    handle_event(frame_->enter_event_id());
}

bool custom_object::is_active(const rect& screen_area) const {
    const objects_hooks& hooks = get_objects_hooks();
    if (hooks.num_players && hooks.num_players() > 1) return true;
    if (always_active()) return true;
    if (type_->goes_inactive_only_when_standing() && !is_standing(level::current())) return true;
    if (activation_area_) return rects_intersect(*activation_area_, screen_area);

    const rect& area = frame_rect();
    if (text_ && rects_intersect(rect(x(), y(), text_->dimensions.w(), text_->dimensions.h()),
                                 screen_area)) {
        return true;
    }
    if (position_scale_) {
        const long long sx = (*position_scale_)[0], sy = (*position_scale_)[1];
        // A scale of 1000 leaves the area where it is. At 500 and a screen x of 1000, left is 1000
        // - 1000 * -500 / 1000 = 1500.
        const long long left = screen_area.x() - screen_area.x() * (sx - 1000) / 1000;
        const long long top = screen_area.y() - screen_area.y() * (sy - 1000) / 1000;
        return rects_intersect(area, rect(static_cast<int>(left), static_cast<int>(top),
                                          screen_area.w(), screen_area.h()));
    }
    const int border = type_->activation_border();
    if (area.x() < screen_area.x2() + border && screen_area.x() - border < area.x2() &&
        area.y() < screen_area.y2() + border && screen_area.y() - border < area.y2()) {
        return true;
    }
    if (draw_area_) {
        return rects_intersect(rect(area.x(), area.y(), draw_area_->w() * 2, draw_area_->h() * 2),
                               screen_area);
    }
    return false;
}

void custom_object::shift_position(int dx, int dy) {
    entity::shift_position(dx, dy);
    // INT_MIN marks the absence of a previous position and must not be shifted into what looks
    // like a real one.
    if (standing_on_prev_x_ != INT_MIN) standing_on_prev_x_ = saturated_add(standing_on_prev_x_, dx);
    if (standing_on_prev_y_ != INT_MIN) standing_on_prev_y_ = saturated_add(standing_on_prev_y_, dy);
    // Schedules hold level coordinates, so without this the next follow_schedule() would put the
    // object back where it was before the shift.
    if (position_schedule_) {
        for (int& v : position_schedule_->x_schedule)
            v = saturated_add(v, dx);
        for (int& v : position_schedule_->y_schedule)
            v = saturated_add(v, dy);
    }
    if (activation_area_) {
        activation_area_ = std::make_shared<rect>(activation_area_->x() + dx,
                                                  activation_area_->y() + dy,
                                                  activation_area_->w(), activation_area_->h());
    }
}

void custom_object::add_particle_system(const std::string& key, const std::string& type) {
    if (type_->particle_factories().count(type) == 0) {
        NONFATAL_ERROR(" ASSERTION FAILED: ",
                       "Unknown particle system type in " << type_->id() << ": " << type);
        return;
    }
    particle_systems_[key] = type_->get_particle_system_factory(type)->create(*this);
}

void custom_object::update_driver_position() {
    entity& driver = *driver_;
    driver.set_face_right(face_right());
    const int passenger_x = type_->passenger_x();
    // Facing left, the seat is mirrored: with x 100, frame width 60, passenger_x 10 and a driver
    // 20 wide, px is 110 facing right and 130 facing left, 10 in from either edge.
    const long long px = face_right() ? static_cast<long long>(x()) + passenger_x
                                      : static_cast<long long>(x()) + frame_->width() - passenger_x -
                                            driver.current_frame().width();
    const long long py = static_cast<long long>(y()) + type_->passenger_y();
    driver.set_centi_x(centipixels_in_range(px));
    driver.set_centi_y(centipixels_in_range(py));
    driver.calculate_solid_rect();
}

void custom_object::set_sound_volume(int volume) {
    const objects_hooks& hooks = get_objects_hooks();
    // The hook may be unset; the volume is remembered either way.
    if (hooks.change_volume) hooks.change_volume(this, volume);
    sound_volume_ = volume;
}
