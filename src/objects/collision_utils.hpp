// Collision and placement tests of objects: an object's solid against the level's solidity (by
// the edge points of its areas) and against other objects' solids (pixel by pixel), standing,
// named frame areas against each other, moving an object out of solid, the named solid
// dimensions, and the per-cycle "collide_object" events. Positions are level pixels; an object
// facing left is mirrored within its frame. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/frame.hpp"
#include "objects/entity.hpp"
#include "objects/solid_map.hpp"

class level;

// Solid dimensions: names get ids 0, 1, 2, ... in the order first seen, and the mask bit
// 1 << (id mod 32). Names live for the whole run and formulas can make new ones, so a run may
// use this many; one more raises the formula type error.
const int max_solid_dimensions = 1024;
int get_solid_dimension_id(const std::string& name);
// Fatal for an id never handed out.
const std::string& get_solid_dimension_key(int id);
int num_solid_dimensions();
// The masks of a dimension list as type files and character nodes write it: a name sets its bit
// in strong, "~" and a name its bit in weak, "level_only" nothing, and "#" with a bit number
// from 0 to 31 (or "~#" with one) that bit, for bits no named dimension gives. Every strong bit
// is weak too.
void read_solid_dimension_list(const std::string& text, std::uint32_t* strong, std::uint32_t* weak);
// The list that reads back as the two masks: each bit by the name of the dimension of its
// number, or by its number when no dimension has one yet; "level_only" for none.
std::string solid_dimension_list(std::uint32_t strong, std::uint32_t weak);

// What a test hit; zeroed before it, meaningful only when it answered true.
struct collision_info {
    int friction = 0;
    int traction = 0;
    int damage = 0;
    // On an object's platform: the tested y minus the platform's top.
    int adjust_y = 0;
    // Standable level pixels that are not solid, or an object's platform.
    bool platform = false;
    // The area of the tested object's own solid that was hit.
    const solid_map* area_hit = nullptr;
    entity_ptr collide_with;
    const solid_map* collide_with_area = nullptr;
};

// Whether a and b meet in the solidity tests: either one's solid mask meets the other's
// collide mask.
inline bool dimensions_meet(const entity& a, const entity& b) {
    return (a.solid_dimensions() & b.collide_dimensions()) ||
           (a.collide_dimensions() & b.solid_dimensions());
}
// The same with the weak masks, for user collisions.
inline bool weak_dimensions_meet(const entity& a, const entity& b) {
    return (a.weak_solid_dimensions() & b.weak_collide_dimensions()) ||
           (a.weak_collide_dimensions() & b.weak_solid_dimensions());
}

// The level and then every solid object but e; direction matters only to the level test.
bool entity_collides(const level& lvl, const entity& e, MOVE_DIRECTION d,
                     collision_info* info = nullptr);
// The edge points facing d (in the level: left and right exchange for an object facing left).
bool entity_collides_with_level(const level& lvl, const entity& e, MOVE_DIRECTION d,
                                collision_info* info = nullptr);
// Solid pixels of both, where the dimensions meet; a destroyed b is never hit.
bool entity_collides_with_entity(const entity& a, const entity& b, collision_info* info = nullptr);
// Every opaque pixel of the current frame against the level's solidity.
bool collides_with_level_pixels(const level& lvl, const entity& obj);
// The level first (standable pixels too with allow_platforms), then the solid objects other
// than self that meet it, their platforms with allow_platforms.
bool point_standable(const level& lvl, const entity& self, int x, int y,
                     collision_info* info = nullptr, bool allow_platforms = true);
// No solidity cell touches r and no other object's solid rect meets it, whatever its dimensions.
bool rect_is_clear(const level& lvl, const entity& self, const rect& r);
// Opaque pixels of the two named areas of the current frames overlap.
bool entity_areas_collide(const entity& a, const std::string& area_a, const entity& b,
                          const std::string& area_b);

// An area of a's current frame and one of b's; left unset when made, for arrays of them.
struct collision_pair {
    const frame::collision_area* first;
    const frame::collision_area* second;
};
// The count of colliding area pairs, the first max of them stored in order of a's areas, then
// b's; the count may exceed max.
int entity_user_collision(const entity& a, const entity& b, collision_pair* pairs, int max);
// The edge points facing d (not exchanged for facing) that lie in level solidity.
int count_level_collision_points(const level& lvl, const entity& e, MOVE_DIRECTION d);

// Moves e out of solid one pixel at a time: up, else down, left, right, whichever direction is
// free to start with; false when none frees it (e stays where the search stopped).
bool place_entity_in_level(level& lvl, entity& e);
// The same, then from points 4 to 128 pixels away on each side of where it stopped.
bool place_entity_in_level_with_large_displacement(level& lvl, entity& e);

// Fires "collide_object" and "collide_object_" + area on the pairs of last cycle's active
// characters whose collision areas overlap, at most 16 area pairs per object pair, in the order
// of the list.
void detect_user_collisions(level& lvl);
