// One cycle's movement of an object: velocity from acceleration, traction, friction and currents,
// then the move one pixel at a time with slides, climbs and platforms, the collision events, and
// the object it stands on afterwards.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "foundation/geometry.hpp"
#include "level/ground_search.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "objects/object_events.hpp"

namespace {

// Velocities keep their direction when a product outgrows 32 bits.
int saturate(long long v) {
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

long long magnitude(long long v) {
    return v < 0 ? -v : v;
}

// The argument of a collision event: the areas hit and the object met.
game_logic::map_formula_callable_ptr collision_argument(const collision_info& info) {
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
    if (info.area_hit) arg->add("area", variant(info.area_hit->id()));
    if (info.collide_with) {
        arg->add("collide_with", variant(info.collide_with.get()));
        if (info.collide_with_area) {
            arg->add("collide_with_area", variant(info.collide_with_area->id()));
        }
    }
    return arg;
}

game_logic::map_formula_callable_ptr damage_argument(int damage) {
    const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable);
    arg->add("surface_damage", variant(damage));
    return arg;
}

// Hundredths of a pixel that an object at r may move along one axis without any test: while it
// stays wholly outside the area around the level, nothing there can stop it. along_y picks the
// axis, dir the way (+1 right or down).
long long untested_distance(const rect& r, const rect& area, bool along_y, int dir,
                            long long wanted) {
    if (rects_intersect(r, area)) return 0;
    const int lo = along_y ? r.y() : r.x(), hi = along_y ? r.y2() : r.x2();
    const int area_lo = along_y ? area.y() : area.x(), area_hi = along_y ? area.y2() : area.x2();
    const bool beside_other_axis = along_y ? (r.x2() <= area.x() || r.x() >= area.x2())
                                           : (r.y2() <= area.y() || r.y() >= area.y2());
    if (beside_other_axis) return wanted;
    if (dir > 0) {
        if (lo >= area_hi) return wanted;
        return std::min<long long>(wanted, static_cast<long long>(area_lo - hi) * 100);
    }
    if (hi <= area_lo) return wanted;
    return std::min<long long>(wanted, static_cast<long long>(lo - area_hi) * 100);
}

MOVE_DIRECTION vertical_direction(int dir) {
    return dir > 0 ? MOVE_DOWN : MOVE_UP;
}

}  // namespace

struct custom_object::movement {
    explicit movement(cycle_start& s) : start(s) {}
    cycle_start& start;
    long long dx = 0, dy = 0;
    // The area around the level beyond which the object moves untested.
    rect far_area;
    collision_info info, info2;
    bool landed = false, head_hit = false;
    bool side_hit = false, landed_sideways = false;
};

void custom_object::up_one_pixel() {
    set_centi_y((y() - 1) * 100);
    calculate_solid_rect();
}

void custom_object::down_one_pixel() {
    set_centi_y((y() + 1) * 100);
    calculate_solid_rect();
}

int custom_object::is_standing(const level& lvl, collision_info* info) const {
    if (!has_feet()) return 0;
    const bool platforms = fall_through_platforms_ <= 0;
    const int w = type_->feet_width();
    if (w <= 0) return point_standable(lvl, *this, feet_x(), feet_y(), info, platforms) ? 2 : 0;
    const int ahead = face_right() ? w : -w;
    if (point_standable(lvl, *this, feet_x() + ahead, feet_y(), info, platforms)) return 2;
    if (point_standable(lvl, *this, feet_x() - ahead, feet_y(), info, platforms)) return 1;
    return 0;
}

custom_object::cycle_start custom_object::standing_at_cycle_start(const level& lvl) const {
    cycle_start start;
    start.started_standing = is_standing(lvl, &start.stand_info) != 0;
    if (!start.started_standing && standing_on_) {
        start.stand_info.traction = standing_on_->surface_traction();
        start.stand_info.friction = standing_on_->surface_friction();
    }
    return start;
}

void custom_object::move_one_cycle(level& lvl, cycle_start& start) {
    const custom_object_type& t = *type_;
    const collision_info& stand = start.stand_info;
    const int facing = face_right() ? 1 : -1;

    // Velocity: products in 64 bits, so that large values keep their direction.
    const long long traction = stand.traction != 0
                                   ? static_cast<long long>(stand.traction) * t.traction() / 1000
                                   : (start.underwater ? t.traction_in_water() : t.traction_in_air());
    velocity_x_ = saturate(velocity_x_ + accel_x_ * traction * facing / 1000);
    if (!((start.started_standing || standing_on_) && accel_y_ >= 0)) {
        const long long factor =
            static_cast<long long>(gravity_shift_) + (start.underwater ? t.traction_in_water() : 1000);
        velocity_y_ = saturate(velocity_y_ + accel_y_ * factor / 1000);
    }
    if (t.friction() != 0) {
        const long long f = t.friction();
        const long long resistance = start.underwater ? lvl.water_resistance() : lvl.air_resistance();
        long long v = f * resistance / 1000;
        if (velocity_y_ > 0 && !start.underwater) v /= 2;
        velocity_x_ = saturate(velocity_x_ * (1000 - f * (resistance + stand.friction) / 1000) / 1000);
        velocity_y_ = saturate((1000 - v) * velocity_y_ / 1000);
    }
    if (t.affected_by_currents()) lvl.get_current(*this, &velocity_x_, &velocity_y_);

    movement m(start);
    m.dx = velocity_x_;
    m.dy = velocity_y_;
    if (standing_on_) {
        if (m.dy > 0) m.dy = 0;
        if (standing_on_prev_x_ != INT_MIN) {
            m.dx += static_cast<long long>(standing_on_->feet_x() - standing_on_prev_x_) * 100 +
                    standing_on_->platform_motion_x();
            m.dy += static_cast<long long>(standing_on_->feet_y() - standing_on_prev_y_) * 100;
        }
    } else if (start.started_standing && m.dy > 0) {
        m.dy = 0;
    }
    if (stand.collide_with != standing_on_ && stand.adjust_y != 0) {
        m.dy -= static_cast<long long>(stand.adjust_y) * 100;
    }
    m.dx = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, m.dx));
    m.dy = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, m.dy));

    if (m.dx != 0 || m.dy != 0) {
        const rect& b = lvl.boundaries();
        m.far_area = rect(b.x() - far_outside_margin, b.y() - far_outside_margin,
                          b.w() + 2 * far_outside_margin, b.h() + 2 * far_outside_margin);
        bool stepwise = true;
        if (!solid() && !t.object_level_collisions()) {
            move_centipixels(static_cast<int>(m.dx), static_cast<int>(m.dy));
            stepwise = false;
        } else if (!has_feet() && solid()) {
            // Free flight usually meets nothing: one move, undone only when it does.
            const int start_x = centi_x(), start_y = centi_y();
            move_centipixels(static_cast<int>(m.dx), static_cast<int>(m.dy));
            bool clear = !lvl.may_be_solid_in_rect(solid_rect());
            if (clear) {
                for (const level_entity_ptr& c : lvl.get_solid_chars()) {
                    const entity& other = entity::of(*c);
                    if (&other != this && rects_intersect(solid_rect(), other.solid_rect())) {
                        clear = false;
                        break;
                    }
                }
            }
            if (clear) {
                stepwise = false;
            } else {
                set_centi_x(start_x);
                set_centi_y(start_y);
                calculate_solid_rect();
            }
        }
        if (stepwise) {
            move_vertically(lvl, m);
            move_horizontally(lvl, m);
        }
    }
    update_standing(lvl, start, m.dy);
}

void custom_object::move_vertically(level& lvl, movement& m) {
    const custom_object_type& t = *type_;
    if (t.ignore_collide() || m.dy == 0) return;
    const int dir = m.dy > 0 ? 1 : -1;
    long long n = magnitude(m.dy);
    while (n > 0) {
        const long long free = untested_distance(frame_rect(), m.far_area, true, dir, n);
        if (free > 0) {
            move_centipixels(0, static_cast<int>(free * dir));
            n -= free;
            continue;
        }
        const int step = static_cast<int>(std::min<long long>(n, 100)) * dir;
        if (!move_centipixels(0, step)) break;
        if (t.object_level_collisions() && collides_with_level_pixels(lvl, *this)) {
            handle_event(OBJECT_EVENT_COLLIDE_LEVEL);
        }
        if (dir > 0 && entity_collides(lvl, *this, MOVE_DOWN, &m.info)) {
            // Slide a pixel off a point the body came down on, when a side is free.
            const int x0 = x();
            set_centi_x((x0 + 1) * 100);
            calculate_solid_rect();
            bool slid = !entity_collides(lvl, *this, MOVE_DOWN) &&
                        !entity_collides(lvl, *this, MOVE_RIGHT);
            if (!slid) {
                set_centi_x((x0 - 1) * 100);
                calculate_solid_rect();
                slid = !entity_collides(lvl, *this, MOVE_DOWN) &&
                       !entity_collides(lvl, *this, MOVE_LEFT);
            }
            if (!slid) {
                set_centi_x(x0 * 100);
                calculate_solid_rect();
                move_centipixels(0, -step);
                handle_event(OBJECT_EVENT_STUCK);
                m.landed = true;
                break;
            }
        } else if (dir < 0 && entity_collides(lvl, *this, MOVE_UP, &m.info)) {
            move_centipixels(0, -step);
            m.head_hit = true;
            break;
        }
        if (dir > 0 && is_standing(lvl, &m.info2)) {
            if (m.info2.collide_with && m.info2.collide_with == standing_on_) break;
            m.info = m.info2;
            m.landed = true;
            break;
        }
        n -= 100;
    }

    if (m.landed && !m.start.started_standing) {
        handle_event(OBJECT_EVENT_COLLIDE_FEET, collision_argument(m.info).get());
    }
    if (m.head_hit) handle_event(OBJECT_EVENT_COLLIDE_HEAD, collision_argument(m.info).get());
    if ((m.landed || m.head_hit) && (m.info.damage || m.info2.damage)) {
        handle_event(OBJECT_EVENT_COLLIDE_DAMAGE,
                     damage_argument(std::max(m.info.damage, m.info2.damage)).get());
    }
}

void custom_object::move_horizontally(level& lvl, movement& m) {
    const custom_object_type& t = *type_;
    if (m.dx == 0 || t.ignore_collide()) return;
    const int dir = m.dx > 0 ? 1 : -1;
    const MOVE_DIRECTION side = dir > 0 ? MOVE_RIGHT : MOVE_LEFT;
    const int pass_start_x = centi_x(), pass_start_y = centi_y();

    for (int pass = 0; pass != 2 && !m.side_hit; ++pass) {
        const bool tested = pass == 1;
        m.landed_sideways = false;
        long long n = magnitude(m.dx);
        while (n > 0) {
            const long long free = untested_distance(frame_rect(), m.far_area, false, dir, n);
            if (free > 0) {
                move_centipixels(static_cast<int>(free * dir), 0);
                n -= free;
                continue;
            }
            if (t.object_level_collisions() && collides_with_level_pixels(lvl, *this)) {
                handle_event(OBJECT_EVENT_COLLIDE_LEVEL);
            }
            const int s0 = is_standing(lvl);
            const int y_before = centi_y(), row_before = y();
            const int step = static_cast<int>(std::min<long long>(n, 100)) * dir;
            if (!move_centipixels(step, 0)) break;
            const int s1 = is_standing(lvl);

            if (s1 < s0) {
                // Lost footing: look for it again a pixel or two down (first when the player
                // presses down) or up.
                const int first = up_down_control() > 0 ? 1 : -1;
                bool found = false;
                for (int d : {first, -first}) {
                    for (int i = 0; i != 2 && !found; ++i) {
                        if (d > 0) {
                            down_one_pixel();
                        } else {
                            up_one_pixel();
                        }
                        if (tested && entity_collides(lvl, *this, vertical_direction(d))) break;
                        found = is_standing(lvl) >= s0;
                    }
                    if (found) break;
                    set_centi_y(y_before);
                    calculate_solid_rect();
                }
            } else if (s1 > 0) {
                if (!m.landed && !m.start.started_standing && !standing_on_) {
                    m.landed_sideways = true;
                }
                // Climb steps of up to two pixels, and onto platforms.
                for (int attempt = 0; attempt != 4; ++attempt) {
                    collision_info on;
                    if (is_standing(lvl, &on) == 0) {
                        down_one_pixel();
                        break;
                    }
                    if (!on.platform || up_down_control() < 0) {
                        up_one_pixel();
                        if (tested && entity_collides(lvl, *this, MOVE_UP)) {
                            set_centi_y(y_before);
                            calculate_solid_rect();
                            break;
                        }
                        if (attempt == 3) {
                            set_centi_y(y_before);
                            calculate_solid_rect();
                            break;
                        }
                        continue;
                    }
                    if (attempt == 0) {
                        up_one_pixel();
                        if (tested && entity_collides(lvl, *this, MOVE_UP)) {
                            set_centi_y(y_before);
                            calculate_solid_rect();
                            break;
                        }
                    }
                    down_one_pixel();
                    break;
                }
                collision_info on;
                if (up_down_control() > 0 && is_standing(lvl, &on) && on.platform) {
                    // Down through the platform when the player presses down.
                    down_one_pixel();
                    if (!is_standing(lvl)) {
                        up_one_pixel();
                    } else if (tested && entity_collides(lvl, *this, MOVE_DOWN)) {
                        up_one_pixel();
                    }
                }
            }

            if (tested) {
                const MOVE_DIRECTION d = y() == row_before ? side : MOVE_NONE;
                if (entity_collides(lvl, *this, d, &m.info)) {
                    move_centipixels(-step, 0);
                    set_centi_y(y_before);
                    calculate_solid_rect();
                    m.side_hit = true;
                    break;
                }
            }
            n -= 100;
        }
        if (tested || !entity_collides(lvl, *this, MOVE_NONE)) break;
        set_centi_x(pass_start_x);
        set_centi_y(pass_start_y);
        calculate_solid_rect();
    }

    if (m.side_hit) {
        handle_event(OBJECT_EVENT_COLLIDE_SIDE, collision_argument(m.info).get());
    } else if (m.landed_sideways) {
        handle_event(OBJECT_EVENT_COLLIDE_FEET, collision_argument(m.info).get());
    }
    if ((m.side_hit || m.landed_sideways) && m.info.damage) {
        handle_event(OBJECT_EVENT_COLLIDE_DAMAGE, damage_argument(m.info.damage).get());
    }
}

void custom_object::update_standing(level& lvl, cycle_start& start, long long dy) {
    collision_info& stand = start.stand_info;
    stand = collision_info();
    if (velocity_y_ >= 0) is_standing(lvl, &stand);
    entity_ptr support = stand.collide_with;
    if (support && support != standing_on_ && dy < support->velocity_y()) support.reset();

    if (standing_on_ && standing_on_ != support) {
        velocity_x_ = saturate(static_cast<long long>(velocity_x_) +
                               standing_on_->velocity_since_last_cycle_x() * 100LL +
                               standing_on_->platform_motion_x());
        velocity_y_ = saturate(static_cast<long long>(velocity_y_) +
                               standing_on_->velocity_since_last_cycle_y() * 100LL);
    }
    if (support && support != standing_on_) {
        velocity_x_ = saturate(static_cast<long long>(velocity_x_) -
                               support->velocity_since_last_cycle_x() * 100LL -
                               support->platform_motion_x());
        velocity_y_ = 0;
        const game_logic::map_formula_callable_ptr arg(new game_logic::map_formula_callable(this));
        arg->add("jumped_on_by", variant(this));
        support->handle_event(OBJECT_EVENT_JUMPED_ON, arg.get());
    }
    standing_on_ = support;
    if (standing_on_) {
        standing_on_prev_x_ = standing_on_->feet_x();
        standing_on_prev_y_ = standing_on_->feet_y();
    }
}

void custom_object::move_to_standing(level& lvl) {
    // Rising out of the top of the level starts the search once more from below, at most this
    // often: a standable column taller than the search would otherwise send it round for ever.
    for (int rerun = 0; rerun != 2; ++rerun) {
        const int start_y = y();
        int moved = 0;
        for (; moved != 10000 && !is_standing(lvl); ++moved) {
            set_centi_x(x() * 100);
            down_one_pixel();
        }
        if (moved == 10000 && !is_standing(lvl)) {
            set_centi_x(x() * 100);
            set_centi_y(start_y * 100);
            calculate_solid_rect();
            return;
        }
        if (moved > 0) return;

        for (int rise = 0; rise != 10000; ++rise) {
            set_centi_x(x() * 100);
            up_one_pixel();
            if (!is_standing(lvl)) break;
            if (rise == 9999) return;
        }
        down_one_pixel();
        if (y() >= lvl.boundaries().y()) return;
        for (int i = 0; i != 10000 && is_standing(lvl); ++i)
            down_one_pixel();
    }
}

int custom_object::slope_standing_on(int range) const {
    const level& lvl = level::current();
    if (!is_standing(lvl)) return 0;
    const int b = feet_x();
    int i = feet_y();
    for (int tries = 0; tries != 9 && !lvl.standable(b, i); ++tries)
        ++i;
    const int d = face_right() ? 1 : -1;
    if (range == 1) {
        if (lvl.standable(b + d, i - 1) && !lvl.standable(b - d, i)) return 45;
        if (!lvl.standable(b + d, i) && lvl.standable(b - d, i - 1)) return -45;
        return 0;
    }
    int front = find_ground_level(lvl, b + d * range, i, range + 1);
    int back = find_ground_level(lvl, b - d * range, i, range + 1);
    while ((front == INT_MIN || back == INT_MIN) && range > 0) {
        --range;
        front = find_ground_level(lvl, b + d * range, i, range + 1);
        back = find_ground_level(lvl, b - d * range, i, range + 1);
    }
    if (range <= 0) return 0;
    return static_cast<int>(static_cast<long long>(back - front) * 45 / (2 * range));
}
