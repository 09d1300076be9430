/*
 * Keeps an object's position in hundredths of a pixel and derives its feet, body, solid and
 * platform geometry from the current frame and facing. Changes of position or facing end in
 * calculate_solid_rect, which refreshes the cached rects and stamps the object as changed for
 * collision passes. process records the feet before the cycle's movement; the velocities, and
 * through them the height of a rising platform's rect, are measured from that record. Commands
 * wait in a queue sorted by cycle, and many virtual operations get neutral defaults here.
 */
#include "objects/entity.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/asserts.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"
#include "graphics/raster.hpp"
#include "objects/editor_entity_info.hpp"
#include "objects/solid_map.hpp"

namespace {

// The leading decimal number of a node's position as strtol reads it, in whole pixels.
int centipixels_of_attr(const ksn::node& node, const char* key) {
    const std::string& text = node.attr(key).str();
    // Parsing stops at the first character that is no digit: "12.7" gives 12 and "abc" gives 0. A
    // number too long for the type saturates, so the range check that follows still rejects it.
    const long long pixels = text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
    return entity::centipixels(pixels, "the character's \"" + std::string(key) + "\"");
}

// The limit is 21474836, whose hundredths, 2147483600, still fit an int. Callers test the wide
// value before they multiply, so the product cannot overflow.
bool pixels_fit(long long pixels) {
    return pixels >= -entity::max_pixel_coordinate && pixels <= entity::max_pixel_coordinate;
}

std::string out_of_range(long long pixels, const std::string& what) {
    return what + " of " + std::to_string(pixels) +
           " pixels is out of range: positions lie within " +
           std::to_string(-entity::max_pixel_coordinate) + " and " +
           std::to_string(entity::max_pixel_coordinate);
}

// A move stops at the edge of the range whose hundredths fit 32 bits.
int clamped_centipixels(long long v) {
    const long long limit = static_cast<long long>(entity::max_pixel_coordinate) * 100;
    return static_cast<int>(std::max(-limit, std::min(limit, v)));
}

// The index here is the index into controls_, so the order must agree with the numbers that
// control_state and set_control take.
const char* const control_names[entity::num_controls] = {"up",     "down", "left",  "right",
                                                         "attack", "jump", "tongue"};

}  // namespace

int entity::centipixels(long long pixels, const std::string& what) {
    if (!pixels_fit(pixels)) throw position_error(out_of_range(pixels, what));
    return int(pixels * 100);
}

int entity::formula_centipixels(long long pixels, const std::string& key) {
    if (!pixels_fit(pixels)) raise_type_error(out_of_range(pixels, "setting '" + key + "'"));
    return int(pixels * 100);
}

// The base starts at 0, 0 and the position is set only after its range check, so a bad coordinate
// throws before it is stored.
entity::entity(int x, int y, bool face_right) : level_entity(0, 0, face_right) {
    set_centi_x(centipixels(x, "the position x"));
    set_centi_y(centipixels(y, "the position y"));
}

entity::entity(ksn::const_node_ptr node) : level_entity(0, 0, false) {
    FATAL_CHECK(node, "entity built from a null node");
    const ksn::node& n = *node;
    set_centi_x(centipixels_of_attr(n, "x"));
    set_centi_y(centipixels_of_attr(n, "y"));
    // The base version is named on purpose: the override asks for the feet and the solid, which
    // need pure virtual functions that cannot be called during construction. For the same reason
    // no rects are computed here.
    level_entity::set_face_right(ksn::get_bool(n, "face_right", false));
    upside_down_ = ksn::get_bool(n, "upside_down", false);
    set_group(ksn::get_int(n, "group", -1));
    set_respawn(ksn::get_bool(n, "respawn", true));
    platform_motion_x_ = ksn::get_int(n, "platform_motion_x", 0);
}

entity::~entity() {}

// The feet are the middle of the solid's width, mirrored within the frame when facing left. With x
// 100, frame width 40 and an area at 10 of width 12, they are at 116 facing right and at 124
// facing left.
int entity::feet_x() const {
    if (const solid_info* s = solid()) {
        const rect& a = s->area();
        return face_right() ? x() + a.x() + a.w() / 2
                            : x() + current_frame().width() - a.x() - a.w() / 2;
    }
    // Without a solid the frame's own foot point serves. It is multiplied by the scale before it
    // is mirrored against the frame width, which is used as it comes.
    const frame& f = current_frame();
    const int feet = f.feet_x() * f.scale();
    return face_right() ? x() + feet : x() + f.width() - feet;
}

int entity::feet_y() const {
    if (const solid_info* s = solid()) return y() + s->area().y() + s->area().h();
    const frame& f = current_frame();
    return y() + f.feet_y() * f.scale();
}

// The frame's collide rect is scaled, then mirrored when facing left and flipped when upside down.
// With x 100, width 40, scale 2 and a rect at 2 of width 10, the left edge is 104 facing right and
// 116 facing left.
rect entity::body_rect() const {
    const frame& f = current_frame();
    const rect& c = f.collide_rect();
    const int s = f.scale();
    const int left = face_right() ? x() + c.x() * s : x() + f.width() - c.w() * s - c.x() * s;
    const int top = upside_down_ ? y() + f.height() - c.y() * s - c.h() * s : y() + c.y() * s;
    return rect(left, top, c.w() * s, c.h() * s);
}

// The first area named "attack" counts; a frame without one gives an empty rect.
rect entity::attack_rect() const {
    const frame& f = current_frame();
    for (const frame::collision_area& a : f.collision_areas()) {
        if (a.name != "attack") continue;
        const int left =
            face_right() ? x() + a.area.x() : x() + f.width() - a.area.x() - a.area.w();
        return rect(left, y() + a.area.y(), a.area.w(), a.area.h());
    }
    return rect();
}

// With a solid this reads the cached solid_rect_, so it is as fresh as the last
// calculate_solid_rect, while the feet are worked out anew on each call.
point entity::midpoint() const {
    if (solid()) {
        return point(solid_rect_.x() + solid_rect_.w() / 2, solid_rect_.y() + solid_rect_.h() / 2);
    }
    const frame& f = current_frame();
    return point(x() + f.width() / 2, y() + f.height() / 2);
}

point entity::point_of_frame(const std::string& name) const {
    if (name.empty()) return midpoint();
    const point p = current_frame().pivot(name, time_in_frame());
    return face_right() ? point(x() + p.x, y() + p.y)
                        : point(x() + current_frame().width() - p.x, y() + p.y);
}

// The point is made relative to the frame's top left corner but not mirrored; the facing is passed
// along for that.
bool entity::is_alpha(int px, int py) const {
    return current_frame().is_alpha(px - x(), py - y(), time_in_frame(), face_right());
}

int entity::velocity_since_last_cycle_x() const {
    // INT_MIN marks that process has not run yet; subtracting it would give a huge false velocity.
    return prev_feet_x_ == INT_MIN ? 0 : feet_x() - prev_feet_x_;
}

int entity::velocity_since_last_cycle_y() const {
    return prev_feet_y_ == INT_MIN ? 0 : feet_y() - prev_feet_y_;
}

// Fractions add up even when the result is false: from 1030, a move of 40 gives 1070, still pixel
// 10, and the next 40 gives 1110, pixel 11, which refreshes the rects. The sums are made in 64
// bits so that they cannot overflow before they are clamped.
bool entity::move_centipixels(int dx, int dy) {
    const int old_x = x(), old_y = y();
    set_centi_x(clamped_centipixels(static_cast<long long>(centi_x()) + dx));
    set_centi_y(clamped_centipixels(static_cast<long long>(centi_y()) + dy));
    if (x() == old_x && y() == old_y) return false;
    calculate_solid_rect();
    return true;
}

void entity::calculate_solid_rect() {
    const frame& f = current_frame();
    const int w = f.width();
    frame_rect_ = rect(x(), y(), w, f.height());

    const solid_info* solid = calculate_solid();
    if (solid) {
        const rect& a = solid->area();
        const int left = face_right() ? x() + a.x() : x() + w - a.x() - a.w();
        solid_rect_ = rect(left, y() + a.y(), a.w(), a.h());
    } else {
        solid_rect_ = rect();
    }

    const solid_info* platform = calculate_platform();
    // The shapes are handed on even when null, so those of an earlier frame do not linger.
    set_solid_areas(solid, platform);
    platform_rect_ = rect();
    if (platform && platform->area().w() && platform->area().h()) {
        const rect& p = platform->area();
        // A rising platform still covers the objects it carried up.
        const int rise = velocity_since_last_cycle_y();
        // The rect grows downwards by the distance risen: with a rise of -3 and a height of 8 it
        // is 11 high, so its bottom stays where it was before the move.
        platform_rect_ = rect(x() + p.x(), y() + p.y(), p.w(), rise < 0 ? p.h() - rise : p.h());
    }
    note_collision_change();
}

void entity::shift_position(int dx, int dy) {
    set_centi_x(centi_x() + dx * 100);
    set_centi_y(centi_y() + dy * 100);
    // The INT_MIN marker must stay untouched, or it would pass for a real position.
    if (prev_feet_x_ != INT_MIN) prev_feet_x_ += dx;
    if (prev_feet_y_ != INT_MIN) prev_feet_y_ += dy;
    calculate_solid_rect();
}

// Turning mirrors the feet within the frame, so the position is moved back by the same distance.
// If they jump from 116 to 124, x goes from 100 to 92 and the feet are at 116 again. The feet must
// be measured before the base flips the facing.
void entity::set_face_right(bool face_right) {
    if (face_right == this->face_right()) return;
    const int start_x = feet_x();
    level_entity::set_face_right(face_right);
    // A whole number of pixels: the fraction of a pixel stays.
    set_centi_x(centi_x() - (feet_x() - start_x) * 100);
    FATAL_CHECK(feet_x() == start_x, "feet_x() == start_x");
    calculate_solid_rect();
}

void entity::generate_label() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%x", unsigned(std::rand()));
    set_label(buf);
}

void entity::set_solid_dimensions(std::uint32_t solid, std::uint32_t weak_solid) {
    solid_dimensions_ = solid;
    weak_solid_dimensions_ = weak_solid;
    // No rect moves, but the masks decide which objects meet, so this counts as a collision change
    // too.
    note_collision_change();
}

void entity::set_collide_dimensions(std::uint32_t collide, std::uint32_t weak_collide) {
    collide_dimensions_ = collide;
    weak_collide_dimensions_ = weak_collide;
    note_collision_change();
}

void entity::add_scheduled_command(int cycle, const variant& cmd) {
    // After every command of the same cycle: the order of scheduling, not of values or
    // addresses, which differ between runs and peers.
    const auto at = std::upper_bound(
        scheduled_commands_.begin(), scheduled_commands_.end(), cycle,
        [](int c, const std::pair<int, variant>& entry) { return c < entry.first; });
    // With commands at cycles 5, 5 and 8, a new one for 5 goes in third. The search relies on the
    // queue being sorted, which this insertion preserves.
    scheduled_commands_.insert(at, std::make_pair(cycle, cmd));
}

// Hands out one command per call, so a caller repeats it until it gets null. Checking the front is
// enough because it has the lowest cycle, and overdue commands still come out.
variant entity::get_scheduled_command(int cycle) {
    if (scheduled_commands_.empty() || scheduled_commands_.front().first > cycle) return variant();
    const variant cmd = scheduled_commands_.front().second;
    scheduled_commands_.pop_front();
    return cmd;
}

void entity::set_control_state(const std::string& name, bool value) {
    for (int n = 0; n != num_controls; ++n) {
        if (name == control_names[n]) controls_[n] = value;
    }
}

void entity::read_controls(int cycle) {
    if (player_info* p = is_human()) p->read_controls(cycle);
}

void entity::set_attached_objects(const std::vector<entity_ptr>& v) {
    if (v != attached_objects_) attached_objects_ = v;
}

// Entries must not be null, since each is dereferenced for the downcast. A new pointer can be made
// from the plain object because the reference count lives in the object itself.
void entity::set_attached_objects(const std::vector<level_entity_ptr>& v) {
    std::vector<entity_ptr> objects;
    objects.reserve(v.size());
    for (const level_entity_ptr& e : v)
        objects.push_back(&of(*e));
    set_attached_objects(objects);
}

void entity::draw_debug_solid() const {
    if (!preferences::show_debug_hitboxes()) return;
    if (solid_rect_.w() > 0 && solid_rect_.h() > 0) {
        graphics::draw_rect(solid_rect_.sdl_rect(), graphics::color_black(), 170);
    }
    const rect attack = attack_rect();
    if (attack.w() > 0 && attack.h() > 0) {
        graphics::draw_rect(attack.sdl_rect(), graphics::color_red(), 170);
    }
    // A square of 3 by 3 pixels centred on the foot point.
    graphics::draw_rect(rect(feet_x() - 1, feet_y() - 1, 3, 3).sdl_rect(), graphics::color_white(),
                        255);
}

// An override that moves the object should call this first; otherwise the velocities miss the part
// of the movement made before it.
void entity::process(level&) {
    prev_feet_x_ = feet_x();
    prev_feet_y_ = feet_y();
}

bool entity::is_standable(int, int, int*, int*, int*) const {
    return false;
}

void entity::board_vehicle(level&, const entity_ptr&) {}

void entity::unboard_vehicle(level&) {}

// Without a generator the velocities stay as the caller set them. Otherwise the push is worked out
// from the two body centres and the target's mass.
void entity::generate_current(const level_entity& target, int* velocity_x, int* velocity_y) const {
    if (!current_generator_) return;
    const rect own = body_rect(), other = target.body_rect();
    current_generator_->generate((own.x() + own.x2()) / 2, (own.y() + own.y2()) / 2,
                                 (other.x() + other.x2()) / 2, (other.y() + other.y2()) / 2,
                                 target.mass(), velocity_x, velocity_y);
}

game_logic::const_formula_ptr entity::get_event_handler(int) const {
    return game_logic::const_formula_ptr();
}

void entity::set_event_handler(int, game_logic::const_formula_ptr) {}

void entity::remap_entities(const std::map<entity_ptr, entity_ptr>&) {}

void entity::move_to_standing(level&) {}

void entity::add_powerup(const_powerup_ptr) {}

int entity::remove_powerup(const_powerup_ptr) {
    return 0;
}

const std::vector<const_powerup_ptr>& entity::applied_powerups() const {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<const_powerup_ptr> none;
    return none;
}

const std::vector<const_powerup_ptr>& entity::powerups() const {
    // Goes through the virtual call, so a subclass that overrides only applied_powerups changes
    // both lists.
    return applied_powerups();
}

void entity::set_in_transition(bool) {}

// The pointer outlives the local shared pointer, so an override of editor_info must return
// something that is also owned elsewhere, not an object made for the call.
const std::vector<level_entity::editor_variable>* entity::editor_variables() const {
    const const_editor_entity_info_ptr info = editor_info();
    return info ? &info->level_variables() : nullptr;
}
