/*
 * Decides whether objects touch the level or one another, moves an overlapping object to a free
 * place, and fires the events of named areas that meet. Tests between objects go from cheap to
 * costly: bit masks of solid dimensions, then rects, then pixels. The masks come from dimension
 * names, numbered as they are first met in a table shared by the whole run. The event pass
 * collects its candidates once, works through their pairs in a fixed order and takes in the
 * changes handlers make on the way.
 */
#include "objects/collision_utils.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"
#include "level/level.hpp"
#include "objects/object_events.hpp"

namespace {

// A name's position in this list is its id, and the map below leads back from name to id, so an
// entry must be added to both together.
std::vector<std::string>& solid_dimension_ids() {
    static std::vector<std::string> ids;
    return ids;
}

std::map<std::string, int>& solid_dimension_index() {
    static std::map<std::string, int> index;
    return index;
}

// The object pixel column of a level column, mirrored within the frame of width w facing left.
inline int object_x(const entity& e, int w, int x) {
    // With the object at x 100 and w 10, level column 102 is object column 2 facing right and 100
    // + 10 - 1 - 102 = 7 facing left.
    return e.face_right() ? x - e.x() : e.x() + w - 1 - x;
}

// A rect of object pixels (facing right) placed at the entity.
inline rect placed(const entity& e, int w, const rect& r) {
    // Facing left, r.x() counts from the frame's right edge: at x 100 with w 20, a rect at 3 of
    // width 5 lands on 100 + 20 - 3 - 5 = 112 instead of 103.
    return rect(e.face_right() ? e.x() + r.x() : e.x() + w - r.x() - r.w(), e.y() + r.y(), r.w(),
                r.h());
}

// Puts e at whole pixels there; false when the position is out of range.
bool put_at(entity& e, long long x, long long y) {
    // Tested before anything is changed, so a refused object stays where it was, and before the
    // product is narrowed to int. The wide parameters let callers add offsets without overflowing
    // first.
    if (std::max(std::llabs(x), std::llabs(y)) > entity::max_pixel_coordinate) return false;
    e.set_centi_x(int(x * 100));
    e.set_centi_y(int(y * 100));
    // The collision tests read the stored solid rect, which would otherwise still describe the old
    // place.
    e.calculate_solid_rect();
    return true;
}

int* friction_of(collision_info* info) {
    return info ? &info->friction : nullptr;
}
int* traction_of(collision_info* info) {
    return info ? &info->traction : nullptr;
}
int* damage_of(collision_info* info) {
    return info ? &info->damage : nullptr;
}

// The argument of the "collide_object" events: the other object and both areas' names.
class user_collision_callable : public game_logic::formula_callable {
public:
    user_collision_callable(const entity_ptr& receiver, const entity_ptr& collide_with,
                            const std::string& area, const std::string& collide_with_area)
        : receiver_(receiver),
          collide_with_(collide_with),
          area_(area),
          collide_with_area_(collide_with_area) {}

    variant get_value(const std::string& key) const override {
        if (key == "collide_with") return variant(collide_with_.get());
        if (key == "area") return variant(area_);
        if (key == "collide_with_area") return variant(collide_with_area_);
        return variant();
    }

private:
    entity_ptr receiver_, collide_with_;
    std::string area_, collide_with_area_;
};

// The id of "collide_object_" + the area's name, kept per name; most collisions in a row are
// of the same few areas.
int area_event_id(const std::string& area) {
    static std::unordered_map<std::string, int> ids;
    static std::string last_area;
    static int last_id = -1;
    // last_id is -1 until a name has been stored, which keeps the first call from matching. After
    // that a repeated name costs one string comparison. For "body" the event is
    // "collide_object_body".
    if (last_id >= 0 && area == last_area) return last_id;
    auto it = ids.find(area);
    if (it == ids.end())
        it = ids.emplace(area, get_object_event_id("collide_object_" + area)).first;
    last_area = area;
    last_id = it->second;
    return last_id;
}

// Up to 16 area pairs of a and b fire their events, a's and then b's for each pair.
void fire_user_collisions(const entity_ptr& a, const entity_ptr& b) {
    static const int collide_object = get_object_event_id("collide_object");
    const int max_pairs = 16;
    collision_pair pairs[max_pairs];
    const int n = std::min(entity_user_collision(*a, *b, pairs, max_pairs), max_pairs);
    if (n == 0) return;
    // Made first: handlers may change the animations the pairs' names belong to.
    struct arguments {
        user_collision_callable* of[max_pairs][2];
        int made = 0;
        // Drops the references also when a handler throws. made counts finished rows, so slots
        // that were never filled are not touched.
        ~arguments() {
            for (int i = 0; i != made; ++i) {
                of[i][0]->dec_ref();
                of[i][1]->dec_ref();
            }
        }
    } args;
    int ids[max_pairs][2];
    for (int i = 0; i != n; ++i) {
        const std::string& name_a = pairs[i].first->name;
        const std::string& name_b = pairs[i].second->name;
        args.of[i][0] = new user_collision_callable(a, b, name_a, name_b);
        args.of[i][0]->add_ref();
        args.of[i][1] = new user_collision_callable(b, a, name_b, name_a);
        args.of[i][1]->add_ref();
        args.made = i + 1;
        ids[i][0] = area_event_id(name_a);
        ids[i][1] = area_event_id(name_b);
    }
    // The pairs are not tested again: those found above fire even if an earlier handler has moved
    // or changed one of the objects.
    for (int i = 0; i != n; ++i) {
        a->handle_event(collide_object, args.of[i][0]);
        a->handle_event(ids[i][0], args.of[i][0]);
        b->handle_event(collide_object, args.of[i][1]);
        b->handle_event(ids[i][1], args.of[i][1]);
    }
}

// What the pass needs of a candidate to know whether it may meet another: its frame rect and
// weak masks as they were when last looked at.
struct candidate {
    entity_ptr e;
    rect r;
    std::uint32_t weak_solid, weak_collide;

    void refresh() {
        r = e->frame_rect();
        weak_solid = e->weak_solid_dimensions();
        weak_collide = e->weak_collide_dimensions();
    }
};

bool may_meet(const candidate& a, const candidate& b) {
    return a.e != b.e && ((a.weak_solid & b.weak_collide) || (a.weak_collide & b.weak_solid)) &&
           rects_intersect(a.r, b.r);
}

typedef std::uint64_t pair_key;

inline pair_key key_of(std::size_t i, std::size_t j) {
    // The smaller index goes to the upper half, so both orders give the same key, and comparing
    // keys compares the first index and then the second. Indices 5 and 2 give 2 * 2^32 + 5 =
    // 8589934597.
    return pair_key(std::min(i, j)) << 32 | pair_key(std::max(i, j));
}

// The pairs that may meet, as keys in the order of the list (the first index, then the
// second), found by sweeping the rects from left to right.
void pairs_that_may_meet(const std::vector<candidate>& c, std::vector<pair_key>& out) {
    struct item {
        int x, x2, y, y2;
        std::uint32_t weak_solid, weak_collide, index;
    };
    std::vector<item> sweep;
    sweep.reserve(c.size());
    for (std::size_t i = 0; i != c.size(); ++i) {
        const rect& r = c[i].r;
        // An empty rect meets nothing.
        if (r.w() == 0 || r.h() == 0) continue;
        sweep.push_back(item{r.x(), r.x2(), r.y(), r.y2(), c[i].weak_solid, c[i].weak_collide,
                             std::uint32_t(i)});
    }
    std::sort(sweep.begin(), sweep.end(), [](const item& a, const item& b) { return a.x < b.x; });
    for (std::size_t p = 0; p != sweep.size(); ++p) {
        const item& a = sweep[p];
        // The items are sorted by left edge, so the first that starts at or beyond a.x2 ends the
        // search. With a.x2 at 10, starts at 4 and 9 are tested and one at 10 stops the loop.
        for (std::size_t q = p + 1; q != sweep.size() && sweep[q].x < a.x2; ++q) {
            const item& b = sweep[q];
            if (b.y < a.y2 && a.y < b.y2 &&
                ((a.weak_solid & b.weak_collide) || (a.weak_collide & b.weak_solid)) &&
                c[a.index].e != c[b.index].e) {
                out.push_back(key_of(a.index, b.index));
            }
        }
    }
    // The sweep finds pairs from left to right, but events must follow the order of the list,
    // which is that of the keys.
    std::sort(out.begin(), out.end());
}

}  // namespace

// A known name keeps its number and a new one gets the next, starting at 0. Merely asking thus
// registers a name and may reach the limit; the error is raised before either table changes.
int get_solid_dimension_id(const std::string& name) {
    std::map<std::string, int>& index = solid_dimension_index();
    const auto it = index.find(name);
    if (it != index.end()) return it->second;
    std::vector<std::string>& ids = solid_dimension_ids();
    if (int(ids.size()) >= max_solid_dimensions) {
        raise_type_error("too many solid dimension names: at most " +
                         std::to_string(max_solid_dimensions) + " may be used in a run, and '" +
                         name + "' would be one more");
    }
    const int id = int(ids.size());
    ids.push_back(name);
    index.emplace(name, id);
    return id;
}

// The reference points into a list that grows, so a new name may invalidate it; copy the text to
// keep it longer.
const std::string& get_solid_dimension_key(int id) {
    const std::vector<std::string>& ids = solid_dimension_ids();
    FATAL_CHECK_INDEX(id, solid_dimension_ids());
    return ids[id];
}

int num_solid_dimensions() {
    return int(solid_dimension_index().size());
}

namespace {

const char unnamed_bit_mark = '#';

// The bit of "#n", n from 0 to 31; -1 for any other text.
int unnamed_bit(const std::string& item) {
    // Accepts one or two digits: "#7" and "#07" give 7 and "#31" gives 31, while "#32" and "#123"
    // give -1.
    if (item.size() < 2 || item.size() > 3 || item[0] != unnamed_bit_mark) return -1;
    int bit = 0;
    for (std::size_t i = 1; i != item.size(); ++i) {
        if (item[i] < '0' || item[i] > '9') return -1;
        bit = bit * 10 + (item[i] - '0');
    }
    return bit < 32 ? bit : -1;
}

std::uint32_t dimension_bit(const std::string& item) {
    const int bit = unnamed_bit(item);
    // The remainder keeps the shift below 32; an id of 33 would share bit 1 with id 1. Text that
    // is no "#n" is taken as a name and registered if new.
    return 1u << (bit >= 0 ? bit : get_solid_dimension_id(item) % 32);
}

}  // namespace

// Strong bits are also set in weak, so strong is a subset of weak afterwards. With a on bit 0 and
// b on bit 1, the items a and ~b give strong 1 and weak 3. The item level_only adds no bit.
void read_solid_dimension_list(const std::string& text, std::uint32_t* strong,
                               std::uint32_t* weak) {
    *strong = 0;
    *weak = 0;
    for (const std::string& item : util::split(text)) {
        if (item == "level_only") continue;
        if (item[0] == '~') {
            *weak |= dimension_bit(item.substr(1));
        } else {
            *strong |= dimension_bit(item);
        }
    }
    *weak |= *strong;
}

// Writes masks so that read_solid_dimension_list gets the same ones back, provided strong lies
// within weak. Strong 1 and weak 3 give a, ~a and ~b. Bits that have no name yet are written as
// "#n".
std::string solid_dimension_list(std::uint32_t strong, std::uint32_t weak) {
    std::vector<std::string> items;
    const int named = num_solid_dimensions();
    for (int bit = 0; bit != 32; ++bit) {
        const std::string name =
            bit < named ? get_solid_dimension_key(bit) : unnamed_bit_mark + std::to_string(bit);
        if (strong & (1u << bit)) items.push_back(name);
        if (weak & (1u << bit)) items.push_back("~" + name);
    }
    return items.empty() ? "level_only" : util::join(items);
}

bool entity_collides_with_level(const level& lvl, const entity& e, MOVE_DIRECTION d,
                                collision_info* info) {
    const solid_info* solid = e.solid();
    if (!solid) return false;
    // Edges facing right face left in the level when the object is mirrored.
    if (!e.face_right()) {
        if (d == MOVE_LEFT) {
            d = MOVE_RIGHT;
        } else if (d == MOVE_RIGHT) {
            d = MOVE_LEFT;
        }
    }
    if (!lvl.may_be_solid_in_rect(e.solid_rect())) return false;
    for (const const_solid_map_ptr& area : solid->areas()) {
        if (lvl.solid_at_points(e, area->dir(d), friction_of(info), traction_of(info),
                                damage_of(info))) {
            return true;
        }
    }
    return false;
}

namespace {

// The pixels of two objects whose solid rects meet; out of line, so that the quick rejections
// before it stay small where every solid object is tested in turn.
__attribute__((noinline)) bool solids_collide(const entity& a, const entity& b,
                                              collision_info* info) {
    if (b.destroyed()) return false;
    const solid_info* ours = a.solid();
    const solid_info* theirs = b.solid();
    // The caller has matched masks and rects but not looked at the solids, so an object that gets
    // this far without one is a fatal error.
    FATAL_CHECK(ours && theirs, "our_solid && other_solid");
    const int aw = a.current_frame().width(), bw = b.current_frame().width();
    const rect r = intersection_rect(a.solid_rect(), b.solid_rect());
    const solid_map** our_area = info ? &info->area_hit : nullptr;
    const solid_map** their_area = info ? &info->collide_with_area : nullptr;
    for (int y = r.y(); y <= r.y2(); ++y) {
        for (int x = r.x(); x < r.x2(); ++x) {
            if (ours->solid_at(object_x(a, aw, x), y - a.y(), our_area) &&
                theirs->solid_at(object_x(b, bw, x), y - b.y(), their_area)) {
                return true;
            }
        }
    }
    return false;
}

// Without a strong dimension of its own an object meets no other, so the objects of a crowded
// level need not be walked for it.
bool meets_objects(const entity& e) {
    return (e.solid_dimensions() | e.collide_dimensions()) != 0;
}

}  // namespace

bool entity_collides_with_entity(const entity& a, const entity& b, collision_info* info) {
    return dimensions_meet(a, b) && rects_intersect(a.solid_rect(), b.solid_rect()) &&
           solids_collide(a, b, info);
}

// Asks the level first, then the solid objects. d matters for the level alone: the test against
// objects compares whole solids and answers the same for any direction. collide_with is set when
// an object is hit and left as it was when the level is.
bool entity_collides(const level& lvl, const entity& e, MOVE_DIRECTION d, collision_info* info) {
    if (!e.solid()) return false;
    if (!e.use_image_for_collisions() && entity_collides_with_level(lvl, e, d, info)) return true;
    if (!meets_objects(e)) return false;
    for (const level_entity_ptr& c : lvl.get_solid_chars()) {
        FATAL_CHECK(c, "a solid character is null");
        if (c.get() == &e) continue;
        entity& other = entity::of(*c);
        if (entity_collides_with_entity(e, other, info)) {
            if (info) info->collide_with = &other;
            return true;
        }
    }
    return false;
}

bool collides_with_level_pixels(const level& lvl, const entity& obj) {
    const frame& f = obj.current_frame();
    const int w = f.width(), h = f.height();
    if (!lvl.may_be_solid_in_rect(rect(obj.x(), obj.y(), w, h))) return false;
    const int time = obj.time_in_frame();
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            // The column is mirrored here, so is_alpha is asked as if the object faced right;
            // passing the real facing as well would mirror it twice.
            const int column = obj.face_right() ? j : w - 1 - j;
            if (!f.is_alpha(column, i, time, true) && lvl.solid(obj.x() + j, obj.y() + i)) {
                return true;
            }
        }
    }
    return false;
}

// Asks the level first and then the solid objects, and reports the first that holds the point, be
// it by a platform, where allowed, or by a solid pixel.
bool point_standable(const level& lvl, const entity& self, int x, int y, collision_info* info,
                     bool allow_platforms) {
    const bool held =
        allow_platforms ? lvl.standable(x, y, friction_of(info), traction_of(info), damage_of(info))
                        : lvl.solid(x, y, friction_of(info), traction_of(info), damage_of(info));
    if (held) {
        // Held but not solid means that a platform of the level bears the point. This second query
        // passes no pointers, so the friction, traction and damage already found stay as they are.
        if (info && !lvl.solid(x, y)) info->platform = true;
        return true;
    }
    if (!meets_objects(self)) return false;
    const point p(x, y);
    for (const level_entity_ptr& c : lvl.get_solid_chars()) {
        FATAL_CHECK(c, "a solid character is null");
        if (c.get() == &self) continue;
        const entity& other = entity::of(*c);
        if (!dimensions_meet(self, other)) continue;
        if (allow_platforms && point_in_rect(p, other.platform_rect())) {
            if (info) {
                info->collide_with = const_cast<entity*>(&other);
                info->friction = other.surface_friction();
                info->traction = other.surface_traction();
                // How far the point lies below the platform's top: 5 for y 105 and a platform rect
                // at 100.
                info->adjust_y = y - other.platform_rect().y();
                info->platform = true;
            }
            return true;
        }
        if (!point_in_rect(p, other.solid_rect()) || !other.solid()) continue;
        const int ox = object_x(other, other.current_frame().width(), x);
        if (other.solid()->solid_at(ox, y - other.y(), info ? &info->collide_with_area : nullptr)) {
            if (info) {
                info->collide_with = const_cast<entity*>(&other);
                info->friction = other.surface_friction();
                info->traction = other.surface_traction();
            }
            return true;
        }
    }
    return false;
}

// Errs towards false: rects are compared without looking at pixels or solid dimensions, so a rect
// may be refused although nothing in it would be hit.
bool rect_is_clear(const level& lvl, const entity& self, const rect& r) {
    if (lvl.may_be_solid_in_rect(r)) return false;
    for (const level_entity_ptr& c : lvl.get_solid_chars()) {
        if (c.get() != &self && rects_intersect(entity::of(*c).solid_rect(), r)) return false;
    }
    return true;
}

bool entity_areas_collide(const entity& a, const std::string& area_a, const entity& b,
                          const std::string& area_b) {
    if (&a == &b) return false;
    const frame& fa = a.current_frame();
    const frame& fb = b.current_frame();
    if (fa.collision_areas().empty() || fb.collision_areas().empty()) return false;
    if (!rects_intersect(rect(a.x(), a.y(), fa.width(), fa.height()),
                         rect(b.x(), b.y(), fb.width(), fb.height()))) {
        return false;
    }
    const auto named = [](const frame& f, const std::string& name) -> const rect* {
        for (const frame::collision_area& area : f.collision_areas()) {
            if (area.name == name) return &area.area;
        }
        return nullptr;
    };
    // A name the current frame lacks gives false, so the answer can change with the animation.
    // Where a name occurs twice in a frame, the first area is taken.
    const rect* ra = named(fa, area_a);
    const rect* rb = named(fb, area_b);
    if (!ra || !rb) return false;
    const rect pa = placed(a, fa.width(), *ra), pb = placed(b, fb.width(), *rb);
    if (!rects_intersect(pa, pb)) return false;
    const rect r = intersection_rect(pa, pb);
    const int ta = a.time_in_frame(), tb = b.time_in_frame();
    for (int y = r.y(); y <= r.y2(); ++y) {
        for (int x = r.x(); x <= r.x2(); ++x) {
            if (!fa.is_alpha(x - a.x(), y - a.y(), ta, a.face_right()) &&
                !fb.is_alpha(x - b.x(), y - b.y(), tb, b.face_right())) {
                return true;
            }
        }
    }
    return false;
}

// Counts the colliding pairs of areas and stores the first max of them: with max 16 and 20 hits,
// 16 are written and 20 returned, so callers must clamp. The stored pointers lead into the frames'
// own area lists and last no longer than those.
int entity_user_collision(const entity& a, const entity& b, collision_pair* pairs, int max) {
    if (!rects_intersect(a.frame_rect(), b.frame_rect())) return 0;
    const frame& fa = a.current_frame();
    const frame& fb = b.current_frame();
    if (fa.collision_areas().empty() || fb.collision_areas().empty()) return 0;
    const int ta = a.time_in_frame(), tb = b.time_in_frame();
    int count = 0;
    for (const frame::collision_area& area_a : fa.collision_areas()) {
        const rect pa = placed(a, fa.width(), area_a.area);
        for (const frame::collision_area& area_b : fb.collision_areas()) {
            const rect pb = placed(b, fb.width(), area_b.area);
            if (!rects_intersect(pa, pb)) continue;
            const rect r = intersection_rect(pa, pb);
            bool hit = false;
            // Every second pixel: images are drawn at twice their size.
            for (int y = r.y(); y <= r.y2() && !hit; y += 2) {
                for (int x = r.x(); x <= r.x2(); x += 2) {
                    // An area marked solid counts over its whole rect; for others the image's
                    // pixel decides. One shared position settles the pair.
                    if ((area_a.solid || !fa.is_alpha(x - a.x(), y - a.y(), ta, a.face_right())) &&
                        (area_b.solid || !fb.is_alpha(x - b.x(), y - b.y(), tb, b.face_right()))) {
                        hit = true;
                        break;
                    }
                }
            }
            if (!hit) continue;
            if (count < max) pairs[count] = collision_pair{&area_a, &area_b};
            ++count;
        }
    }
    return count;
}

int count_level_collision_points(const level& lvl, const entity& e, MOVE_DIRECTION d) {
    const solid_info* solid = e.solid();
    if (!solid) return 0;
    const int w = e.current_frame().width();
    int count = 0;
    for (const const_solid_map_ptr& area : solid->areas()) {
        for (const point& p : area->dir(d)) {
            const int x = e.face_right() ? e.x() + p.x : e.x() + w - 1 - p.x;
            if (lvl.solid(x, e.y() + p.y)) ++count;
        }
    }
    return count;
}

// Takes the first direction in which the object is free and pushes it that way a pixel at a time
// until it no longer overlaps. Other directions are not tried after that, and on failure the
// object stays where the last step left it.
bool place_entity_in_level(level& lvl, entity& e) {
    if (!entity_collides(lvl, e, MOVE_NONE)) return true;
    static const struct {
        MOVE_DIRECTION d;
        int dx, dy;
    } steps[] = {{MOVE_UP, 0, -1}, {MOVE_DOWN, 0, 1}, {MOVE_LEFT, -1, 0}, {MOVE_RIGHT, 1, 0}};
    for (const auto& s : steps) {
        // An overlap with another object is refused here for all four directions, as that test
        // ignores the direction; the push works out of the level's solid parts.
        if (entity_collides(lvl, e, s.d)) continue;
        while (entity_collides(lvl, e, MOVE_NONE)) {
            if (!put_at(e, (long long)e.x() + s.dx, (long long)e.y() + s.dy)) return false;
            if (entity_collides(lvl, e, s.d)) return false;
        }
        return true;
    }
    return false;
}

bool place_entity_in_level_with_large_displacement(level& lvl, entity& e) {
    if (place_entity_in_level(lvl, e)) return true;
    const long long x = e.x(), y = e.y();
    // Six rounds, 4, 8, 16, 32, 64 and 128 pixels away, each to the left, right, above and below,
    // so the nearest distance that works wins. The points are absolute, so the drift of failed
    // attempts does not add up.
    for (int c = 4; c <= 128; c *= 2) {
        const long long points[4][2] = {{x - c, y}, {x + c, y}, {x, y - c}, {x, y + c}};
        for (const auto& p : points) {
            if (put_at(e, p[0], p[1]) && place_entity_in_level(lvl, e)) return true;
        }
    }
    return false;
}

void detect_user_collisions(level& lvl) {
    // References, so that handlers removing objects free none of them during the pass.
    std::vector<candidate> c;
    c.reserve(lvl.get_active_chars().size());
    // Collected once: an object that gains areas or a collide mask during the pass takes no part
    // in it. The keys hold positions in this list, so its order and size must not change later.
    for (const level_entity_ptr& p : lvl.get_active_chars()) {
        FATAL_CHECK(p, "an active character is null");
        entity& e = entity::of(*p);
        if (e.weak_collide_dimensions() == 0 || e.current_frame().collision_areas().empty()) {
            continue;
        }
        c.push_back(candidate{&e, rect(), 0, 0});
        c.back().refresh();
    }
    if (c.size() < 2) return;

    // The order is that of every pair of the list in turn, each against the later ones. Only
    // pairs whose rects meet can collide; when handlers move objects or change their masks,
    // the pairs those objects now make after the current one join the pairs to come.
    std::vector<pair_key> pending;
    pending.reserve(4 * c.size());
    pairs_that_may_meet(c, pending);
    std::vector<std::size_t> changed;
    unsigned seen = entity::collision_changes();
    for (std::size_t k = 0; k < pending.size(); ++k) {
        const std::size_t i = std::size_t(pending[k] >> 32),
                          j = std::size_t(pending[k] & 0xffffffffu);
        const entity_ptr& a = c[i].e;
        const entity_ptr& b = c[j].e;
        // Pairs found earlier stay in the list even when their objects have since moved apart, so
        // the masks are read afresh here and entity_user_collision compares the current rects.
        if (a != b && weak_dimensions_meet(*a, *b)) fire_user_collisions(a, b);
        const unsigned now = entity::collision_changes();
        if (now == seen) continue;

        changed.clear();
        for (std::size_t n = 0; n != c.size(); ++n) {
            // Unsigned distance from seen, which stays right when the counter wraps. With seen 10
            // and now 13, a stamp of 12 gives 2 and is taken; a stamp of 8 wraps to a huge number
            // and is left out.
            const unsigned since = c[n].e->last_collision_change() - seen;
            if (since != 0 && since <= now - seen) {
                c[n].refresh();
                changed.push_back(n);
            }
        }
        std::vector<pair_key> later(pending.begin() + k + 1, pending.end());
        for (std::size_t d : changed) {
            for (std::size_t n = 0; n != c.size(); ++n) {
                const pair_key key = key_of(d, n);
                // Keys up to the current one have had their turn; taking them in again would fire
                // events twice or out of order.
                if (key > pending[k] && may_meet(c[d], c[n])) later.push_back(key);
            }
        }
        std::sort(later.begin(), later.end());
        // A pair may be waiting already, or be found from both of its ends when both objects
        // changed, yet it must get one turn.
        later.erase(std::unique(later.begin(), later.end()), later.end());
        pending.swap(later);
        // Wraps to 0 with the loop's ++k, so the walk restarts at the front of the new list, which
        // holds just the pairs still to come.
        k = std::size_t(-1);
        seen = now;
    }
}
