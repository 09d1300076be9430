/*
 * Checks where objects hit the level, one another and platforms, how blocked objects are moved to
 * a free place, and how named solid dimensions turn into mask bits. The Collisions fixture loads
 * the shipped meadow and confirms its landmarks, then its tests put small made-up characters at
 * exact pixels and ask the collision functions what they meet. UserCollisions builds on it with a
 * player and one log shared by its colliders, so the order of events across objects can be
 * compared as plain strings. Dimension ids come from a registry that lasts as long as the process,
 * so the registry tests count from the first id they are given.
 */
#include "objects/collision_utils.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/test_support.hpp"
#include "level/shipped_content_support.hpp"
#include "objects/test_entity.hpp"

namespace {

// 32 x 48 pixels, the solid at object columns 12..31 and rows 0..39: a body of 29 rows over an
// 11-row funnel of legs.
const char* const standing = "id=stand\nrect=0,0,15,23\nsolid_area=6,0,15,19";

// Asking for the id registers a name not seen before, so a test can make up dimensions on the
// spot. Names whose ids lie 32 apart give the same bit: ids 3 and 35 both give 1u << 3.
std::uint32_t bit(const std::string& dimension) {
    return 1u << (get_solid_dimension_id(dimension) % 32);
}

// An object that notes each place its rects were worked out at.
class tracked : public test_entity {
public:
    using test_entity::test_entity;
    // The base class works first, then the place is noted in whole pixels. Code that moves the
    // object without calling this leaves no entry, so the list shows the recalculations and not
    // each change of position.
    void calculate_solid_rect() override {
        test_entity::calculate_solid_rect();
        at.push_back(point(x(), y()));
    }
    std::vector<point> at;
};

// Objects in the shipped meadow: flat ground from y 480 at the left, the floating island
// (x 1088..1279, its bottom row at island_bottom), the wall left of x 0.
class Collisions : public shipped_frames {
protected:
    void SetUp() override {
        shipped_frames::SetUp();
        // The base SetUp has to run before this load, and TearDown mirrors the order by dropping
        // the level before the base fixture is taken down.
        lvl.reset(load_level("meadow.cfg"));
        island_bottom = 224;
        // Walks down column 1100 from row 224 while the next row is still solid, which leaves
        // island_bottom at the last solid row above free space.
        while (lvl->solid(1100, island_bottom + 1))
            ++island_bottom;
        // The expected hits below rest on these exact columns: 1088 and 1279 are the island's
        // outermost ones, and 1087 and 1280 are already free. A fatal failure in SetUp keeps the
        // test body from running, so a changed meadow is reported here and not as puzzling
        // collision results.
        for (int x : {1088, 1279}) {
            ASSERT_TRUE(lvl->solid(x, island_bottom) && !lvl->solid(x, island_bottom + 1));
        }
        for (int x : {1087, 1280})
            ASSERT_FALSE(lvl->solid(x, island_bottom));
        ASSERT_TRUE(lvl->solid(100, 480) && lvl->solid(300, 480) && !lvl->solid(100, 479));
        ASSERT_TRUE(lvl->solid(-1, 300) && !lvl->solid(18, 300));
    }
    void TearDown() override {
        lvl.reset();
        shipped_frames::TearDown();
    }

    // A character of the standing frame, solid in and colliding with "body".
    test_entity_ptr character(bool face_right = true, const char* frame = standing) {
        test_entity_ptr e(new test_entity(test_entity::make_frame(frame), 0, 0, face_right));
        // The first mask is the strong one, used for physical collisions, and the second the weak
        // one, used for collision events. The object is not added to the level here; a test that
        // wants others to find it calls add_character itself.
        e->set_solid_dimensions(bit("body"), bit("body"));
        e->set_collide_dimensions(bit("body"), bit("body"));
        return e;
    }
    // Puts the top-left of e's solid rect at (x, y).
    static void put_solid_at(entity& e, int x, int y) {
        // The solid's offset within the frame depends on the facing. For the standing frame facing
        // right the solid starts at column 12, so the object goes to x - 12. Facing left, columns
        // 12..31 of the 32 mirror to 0..19 and the offset is 32 - 32 = 0. Positions are kept in
        // hundredths of a pixel, hence the factor 100.
        e.set_centi_x((x - e.solid()->area().x() * (e.face_right() ? 1 : 0) -
                       (e.face_right() ? 0 : e.current_frame().width() - e.solid()->area().x2())) *
                      100);
        e.set_centi_y((y - e.solid()->area().y()) * 100);
        // Setting the position does not replace this call: the solid rect has to be worked out
        // again before it is read. The two checks after it prove the mirrored arithmetic, but a
        // failure there leaves only this helper, and the calling test goes on.
        e.calculate_solid_rect();
        ASSERT_EQ(e.solid_rect().x(), x);
        ASSERT_EQ(e.solid_rect().y(), y);
    }

    level_ptr lvl;
    int island_bottom;
};

// The directions hit, "LRUDN" with "-" for a free one.
std::string hits(const level& lvl, const entity& e) {
    std::string s;
    // Indexed by the direction's value, so the letters must stay in the order of the enumerators
    // from MOVE_LEFT to MOVE_NONE.
    const char names[] = "LRUDN";
    for (int d = MOVE_LEFT; d <= MOVE_NONE; ++d)
        s += entity_collides_with_level(lvl, e, MOVE_DIRECTION(d)) ? names[d] : '-';
    return s;
}

TEST_F(Collisions, TheLevelTestTakesTheEdgesFacingEachWayInTheLevel) {
    // The solid is 20 columns wide. At x 1087 it covers 1087..1106, so its left column is free
    // beside the island while the right one is under it. At 1261 it covers 1261..1280 and the
    // sides swap. At x -1 only the leftmost column is in the wall, yet down is hit too: the lowest
    // pixel of that column counts as an edge facing down, although the funnel goes on below it
    // further in.
    const struct {
        const char* where;
        int x, y;
        const char* hit;
    } cases[] = {
        {"under the island, a column left of it", 1087, island_bottom, "-RU-N"},
        {"under the island, a column right of it", 1261, island_bottom, "L-U-N"},
        {"feet a pixel into the ground", 200, 442, "LR-DN"},
        {"in the air", 200, 300, "-----"},
        {"a column into the wall", -1, 300, "L-UDN"},
    };
    // The funnel is symmetric, so once put_solid_at has evened out the offset both facings must
    // give the same hits.
    for (bool right : {true, false}) {
        const test_entity_ptr e = character(right);
        for (const auto& c : cases) {
            put_solid_at(*e, c.x, c.y);
            EXPECT_EQ(hits(*lvl, *e), c.hit) << c.where << (right ? ", facing right" : ", left");
        }
    }
    // The two middle pixels of the funnel's last row stand in the ground.
    const test_entity_ptr e = character(false);
    // The funnel loses a pixel on each side per row, so row 38 is the last with solid pixels, two
    // of them, and row 39 has none. With the top at 442 row 38 lies at y 480, the ground's first
    // row, which gives the count of 2.
    put_solid_at(*e, 200, 442);
    EXPECT_EQ(count_level_collision_points(*lvl, *e, MOVE_DOWN), 2);
    EXPECT_EQ(count_level_collision_points(*lvl, *e, MOVE_UP), 0);
    collision_info info;
    EXPECT_TRUE(entity_collides(*lvl, *e, MOVE_DOWN, &info));
    // A hit on the level itself names no object, which is how a caller can tell it from a hit on
    // another object.
    EXPECT_EQ(info.collide_with, nullptr);
    EXPECT_FALSE(entity_collides_with_level(*lvl, *test_entity_ptr(new test_entity), MOVE_NONE));
}

TEST_F(Collisions, ObjectsMeetOnlyWhereTheirDimensionsDo) {
    const test_entity_ptr a = character(), b = character();
    a->set_label("a");
    b->set_label("b");
    a->set_solid_dimensions(bit("dim_a"), bit("dim_a"));
    a->set_collide_dimensions(bit("dim_a"), bit("dim_a"));
    b->set_solid_dimensions(bit("dim_b"), bit("dim_b"));
    b->set_collide_dimensions(bit("dim_b"), bit("dim_b"));
    // a covers (400..419, 300..339) and b (410..429, 320..359), so the solids overlap all along
    // and only the masks decide the results that follow.
    put_solid_at(*a, 400, 300);
    put_solid_at(*b, 410, 320);
    lvl->add_character(a);
    lvl->add_character(b);
    for (const auto& pair : {std::make_pair(a, b), std::make_pair(b, a)}) {
        EXPECT_FALSE(entity_collides_with_entity(*pair.first, *pair.second));
        EXPECT_FALSE(entity_collides(*lvl, *pair.first, MOVE_NONE));
    }
    // Only a's collide mask is widened, yet both orders of the pair now hit: it is enough that one
    // object collides with a dimension in which the other is solid.
    a->set_collide_dimensions(bit("dim_a") | bit("dim_b"), bit("dim_a") | bit("dim_b"));
    for (const auto& pair : {std::make_pair(a, b), std::make_pair(b, a)}) {
        collision_info info;
        // For a the other object lies to the right, its columns starting at 410, and MOVE_LEFT
        // still finds it. The direction picks edges against the level but does not keep a from
        // meeting b here.
        EXPECT_TRUE(entity_collides(*lvl, *pair.first, MOVE_LEFT, &info)) << pair.first->label();
        EXPECT_EQ(info.collide_with, pair.second);
        ASSERT_NE(info.area_hit, nullptr);
        ASSERT_NE(info.collide_with_area, nullptr);
        EXPECT_EQ(info.area_hit->id(), "body");
        EXPECT_TRUE(entity_collides_with_entity(*pair.first, *pair.second));
    }
    // Rects that touch do not meet.
    put_solid_at(*b, 420, 340);
    EXPECT_FALSE(entity_collides_with_entity(*a, *b));
    put_solid_at(*b, 419, 328);
    EXPECT_TRUE(entity_collides_with_entity(*a, *b));
    // A destroyed object is never hit, though it still hits others.
    b->is_destroyed = true;
    EXPECT_FALSE(entity_collides_with_entity(*a, *b));
    EXPECT_FALSE(entity_collides(*lvl, *a, MOVE_NONE));
    EXPECT_TRUE(entity_collides_with_entity(*b, *a));
}

// The legs narrow row by row: of two objects whose rects meet only at a funnel's corner, neither
// is hit; facing left mirrors the object pixels, not only the rect.
TEST_F(Collisions, ObjectsMeetPixelByPixelMirroredFacingLeft) {
    const test_entity_ptr a = character(false), b = character();
    put_solid_at(*a, 400, 300);
    // Here b covers columns 382..401 from row 338 on. The rects share columns 400 and 401, but in
    // row 338 the funnel of a has only columns 409 and 410, so no pixel is shared.
    put_solid_at(*b, 400 - 18, 300 + 38);
    collision_info info;
    EXPECT_FALSE(entity_collides_with_entity(*a, *b));
    // Eight columns further right b reaches column 409 and meets the funnel's left pixel in row
    // 338. The areas are reported from the first object's side: legs belong to a and body to b.
    put_solid_at(*b, 400 - 10, 300 + 38);
    ASSERT_TRUE(entity_collides_with_entity(*a, *b, &info));
    ASSERT_TRUE(info.area_hit && info.collide_with_area);
    EXPECT_EQ(info.area_hit->id(), "legs");
    EXPECT_EQ(info.collide_with_area->id(), "body");
    // A box hiding a's solid from its left edge: mirrored, that is the solid side of the frame.
    const test_entity_ptr box =
        character(true, "id=box\nrect=0,0,2,2\nsolid_area=0,0,2,2\nhas_feet=no");
    put_solid_at(*box, 400, 300);
    // The box covers (400..405, 300..305). Unmirrored, a's solid would start at frame column 12,
    // so a test that mirrored only the rect would read clear pixels here.
    EXPECT_TRUE(entity_collides_with_entity(*a, *box));
}

TEST_F(Collisions, StandingOnTheLevelObjectsAndTheirPlatforms) {
    const test_entity_ptr self = character(), block = character(), lift = character();
    // self is put far from the points tested and is never added to the level. It is passed for its
    // dimension masks, as the end of the test shows by changing them.
    put_solid_at(*self, 300, 100);
    put_solid_at(*block, 500, 300);
    block->friction = 20;
    block->traction = 700;
    lift->set_frame(test_entity::make_frame("id=lift\nrect=0,0,31,7"));
    // The lift's frame names no solid area, so the platform is what can carry here. It is one row
    // high at y 300, and x 710 is ten pixels in from the lift's left edge at 700.
    lift->set_platform(rect(0, 0, 32, 1));
    lift->set_centi_x(70000);
    lift->set_centi_y(30000);
    lift->calculate_solid_rect();
    lvl->add_character(block);
    lvl->add_character(lift);

    collision_info info;
    EXPECT_TRUE(point_standable(*lvl, *self, 100, 480, &info));
    EXPECT_FALSE(info.platform);
    EXPECT_FALSE(point_standable(*lvl, *self, 100, 479, &info));

    // Started afresh so that nothing left from the previous query can satisfy the checks that
    // follow.
    info = collision_info();
    // Block's body at (500..519, 300..328): its top row holds.
    EXPECT_TRUE(point_standable(*lvl, *self, 505, 300, &info));
    EXPECT_EQ(info.collide_with, block);
    EXPECT_EQ(info.friction, 20);
    EXPECT_EQ(info.traction, 700);
    EXPECT_EQ(info.collide_with_area->id(), "body");
    EXPECT_FALSE(info.platform);
    // The clear corner of the legs' last row does not.
    EXPECT_FALSE(point_standable(*lvl, *self, 500, 339));

    info = collision_info();
    EXPECT_TRUE(point_standable(*lvl, *self, 710, 300, &info));
    EXPECT_EQ(info.collide_with, lift);
    EXPECT_TRUE(info.platform);
    EXPECT_EQ(info.adjust_y, 0);
    // The same point fails once platforms are ruled out by the last argument, which shows that no
    // solid of the lift was holding it. The null info is accepted when the details are not wanted.
    EXPECT_FALSE(point_standable(*lvl, *self, 710, 300, nullptr, false));
    // Other dimensions carry nothing.
    self->set_solid_dimensions(bit("ghost"), bit("ghost"));
    self->set_collide_dimensions(bit("ghost"), bit("ghost"));
    EXPECT_FALSE(point_standable(*lvl, *self, 505, 300));
    EXPECT_FALSE(point_standable(*lvl, *self, 710, 300));
}

TEST_F(Collisions, ARectIsClearOnlyAwayFromEverySolidityCellAndSolid) {
    const test_entity_ptr self = character(), other = character();
    put_solid_at(*self, 300, 100);
    put_solid_at(*other, 500, 100);
    other->set_solid_dimensions(bit("elsewhere"), bit("elsewhere"));
    lvl->add_character(self);
    lvl->add_character(other);
    // This is exactly the rect of self's own solid, and self is in the level: an object does not
    // block its own query.
    EXPECT_TRUE(rect_is_clear(*lvl, *self, rect(300, 100, 20, 40)));
    // The corner (519, 139) is a clear pixel of the other object's legs, and its dimension is one
    // self does not share. The rect is refused all the same, so neither pixels nor masks soften
    // this test.
    EXPECT_FALSE(rect_is_clear(*lvl, *self, rect(519, 139, 5, 5)));
    // Where the hill's slopes leave free pixels in its cells.
    rect in_a_cell;
    for (int x = 320; x < 480 && in_a_cell.w() == 0; ++x) {
        // Looks for a 2 x 2 rect that the coarse cell test calls possibly solid while the pixel
        // test finds it free. The zero width of a default rect means none found yet; the check
        // after the loop stops the test if the hill offers no such place.
        const rect r(x, 448, 2, 2);
        if (lvl->may_be_solid_in_rect(r) && !lvl->solid_in_rect(r)) in_a_cell = r;
    }
    ASSERT_NE(in_a_cell.w(), 0);
    EXPECT_FALSE(rect_is_clear(*lvl, *self, in_a_cell));
    EXPECT_TRUE(rect_is_clear(*lvl, *self, rect(100, 440, 5, 5)));
}

TEST_F(Collisions, PlacingLiftsAnObjectOutOfTheGroundToWholePixels) {
    const test_entity_ptr e = character();
    // Row 38 starts at 446 + 38 = 484, five rows into the ground. Resting on it means row 38 at
    // 479, so the object has to rise from 446 to 441.
    put_solid_at(*e, 200, 446);
    // The extra 57 hundredths show whether placing drops the fraction when it has to move the
    // object, and keeps it when the object is free already.
    e->set_centi_x(e->centi_x() + 57);
    e->calculate_solid_rect();
    EXPECT_TRUE(entity_collides(*lvl, *e, MOVE_NONE));
    EXPECT_TRUE(place_entity_in_level(*lvl, *e));
    // The funnel's last solid row sits on the ground's top.
    EXPECT_EQ(e->solid_rect().y() + 38, 479);
    EXPECT_EQ(e->centi_x() % 100, 0);
    EXPECT_FALSE(entity_collides(*lvl, *e, MOVE_NONE));
    // Free already: it stays, fraction and all.
    e->set_centi_x(e->centi_x() + 57);
    EXPECT_TRUE(place_entity_in_level(*lvl, *e));
    EXPECT_EQ(e->centi_x() % 100, 57);
}

TEST_F(Collisions, PlacingFailsInsideAnotherObjectAndLeavesItWhereItWas) {
    const test_entity_ptr e = character(), other = character();
    put_solid_at(*other, 400, 300);
    put_solid_at(*e, 405, 310);
    // The odd 33 hundredths make the final comparison strict: a failed placing must give back the
    // exact position, not one cut to whole pixels.
    e->set_centi_y(e->centi_y() + 33);
    lvl->add_character(other);
    const int x = e->centi_x(), y = e->centi_y();
    EXPECT_FALSE(place_entity_in_level(*lvl, *e));
    EXPECT_EQ(std::make_pair(e->centi_x(), e->centi_y()), std::make_pair(x, y));
}

TEST_F(Collisions, LargeDisplacementTriesTwentyFourPointsUpTo128PixelsAway) {
    const test_entity_ptr wall =
        character(true, "id=wall\nrect=0,0,199,199\nsolid_area=0,0,199,199");
    // The wall covers (300..699, 0..399). From (480, 150) even a step of 128 keeps the 20 x 40
    // solid inside: the left one starts at 352, the right one ends at 627, and the lower one ends
    // at row 317. So no candidate is free and the whole list is tried.
    put_solid_at(*wall, 300, 0);
    lvl->add_character(wall);
    const boost::intrusive_ptr<tracked> e(new tracked(test_entity::make_frame(standing), 0, 0));
    e->set_solid_dimensions(bit("body"), bit("body"));
    e->set_collide_dimensions(bit("body"), bit("body"));
    put_solid_at(*e, 480, 150);
    const point base(e->x(), e->y());
    // Positioning has already noted places, which must go before the search is recorded.
    e->at.clear();
    EXPECT_FALSE(place_entity_in_level_with_large_displacement(*lvl, *e));
    std::vector<point> expected;
    // Six distances, 4, 8, 16, 32, 64 and 128, times four directions make the 24 points. Within a
    // distance the order is left, right, up, down, and the order matters because the first free
    // point wins.
    for (int c = 4; c <= 128; c *= 2) {
        for (const point& p : {point(base.x - c, base.y), point(base.x + c, base.y),
                               point(base.x, base.y - c), point(base.x, base.y + c)})
            expected.push_back(p);
    }
    EXPECT_EQ(e->at, expected);

    // Out of a block 60 pixels wide the first free point is 64 to the left.
    const test_entity_ptr block = character(true, "id=block\nrect=0,0,29,29\nsolid_area=0,0,29,29");
    put_solid_at(*block, 800, 200);
    lvl->add_character(block);
    // The block covers (800..859, 200..259). A step of 32 still overlaps it in all four
    // directions; for example, the left one spans 788..807. At 64 the left candidate spans
    // 756..775, and it is tried before the other three.
    put_solid_at(*e, 820, 210);
    EXPECT_TRUE(place_entity_in_level_with_large_displacement(*lvl, *e));
    EXPECT_EQ(e->solid_rect().x(), 820 - 64);
    EXPECT_EQ(e->solid_rect().y(), 210);
}

TEST_F(Collisions, AWholeFrameAgainstTheLevelMirrorsItsOpaquePixels) {
    // One opaque pixel at the picture's bottom left.
    std::vector<std::uint32_t> words(4 * 4, rgba_word(0, 0, 0, 0));
    // Index 12 is row 3, column 0. Frames are drawn at twice their size, so the opaque part is
    // columns 0..1 and rows 6..7 of an 8 x 8 frame.
    words[12] = rgba_word(200, 80, 40);
    write_image("images/corner.png", make_gl_surface(4, 4, words));
    const test_entity_ptr e(new test_entity(
        test_entity::make_frame("id=corner\nimage=corner.png\nrect=0,0,3,3"), -1, 300));
    EXPECT_TRUE(collides_with_level_pixels(*lvl, *e));
    // Mirrored, the opaque columns become 6..7. At x -1 they lie at 5..6, clear of the wall; at x
    // -7 they lie at -1..0 and touch it again.
    e->set_face_right(false);
    e->set_centi_x(-100);
    e->calculate_solid_rect();
    EXPECT_FALSE(collides_with_level_pixels(*lvl, *e));
    e->set_centi_x(-700);
    e->calculate_solid_rect();
    EXPECT_TRUE(collides_with_level_pixels(*lvl, *e));
    e->set_centi_y(10000);
    e->calculate_solid_rect();
    EXPECT_TRUE(collides_with_level_pixels(*lvl, *e));
    e->set_centi_x(30000);
    e->calculate_solid_rect();
    EXPECT_FALSE(collides_with_level_pixels(*lvl, *e));
}

TEST(SolidDimensions, NamesGetTheNextIdAndShareBitsModulo32) {
    // The id depends on what ran earlier in the process, so the rest is relative to it. These
    // names must not be registered anywhere else, or they would not get consecutive ids.
    const int first = get_solid_dimension_id("registry_first");
    EXPECT_EQ(get_solid_dimension_id("registry_second"), first + 1);
    EXPECT_EQ(get_solid_dimension_id("registry_first"), first);
    EXPECT_EQ(get_solid_dimension_key(first + 1), "registry_second");
    // Adds thirty names for ids first + 2 to first + 31, so the next new name is exactly 32 after
    // the first and wraps to its bit.
    for (int n = 2; n != 32; ++n)
        get_solid_dimension_id("registry_" + std::to_string(n));
    EXPECT_EQ(get_solid_dimension_id("registry_33rd"), first + 32);
    EXPECT_EQ(bit("registry_33rd"), bit("registry_first"));
    EXPECT_EQ(num_solid_dimensions(), first + 33);
}

TEST(SolidDimensionsDeathTest, UnknownIdsAndNamesBeyondTheLimitStop) {
    // In this style the child process starts the program anew and runs just this test, so its
    // registry does not hold the names registered by earlier tests. That matters below: 1024
    // names, layer0 to layer1024 without the last, fit only if the registry starts empty, and
    // otherwise an earlier name would appear in the message. The names added in the child never
    // reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(get_solid_dimension_key(num_solid_dimensions()),
                 "ASSERT INDEX INTO VECTOR FAILED: id = ");
    EXPECT_DEATH(
        {
            for (int n = 0; n <= max_solid_dimensions; ++n)
                get_solid_dimension_id("layer" + std::to_string(n));
        },
        "too many solid dimension names: at most 1024 may be used in a run, and 'layer1024' "
        "would be one more");
}

// Frames of named collision areas: a's five, b's four, all of the whole frame.
const char* const five_areas =
    "id=five\nrect=0,0,15,15\na1_area=solid:all\na2_area=solid:all\na3_area=solid:all\n"
    "a4_area=solid:all\na5_area=solid:all";
const char* const four_areas =
    "id=four\nrect=0,0,15,15\nb1_area=solid:all\nb2_area=solid:all\nb3_area=solid:all\n"
    "b4_area=solid:all";

// The level's cycle fires the collision events of the characters it processed the cycle before.
class UserCollisions : public Collisions {
protected:
    void SetUp() override {
        Collisions::SetUp();
        hero.reset(new test_entity(nullptr, 100, 100));
        hero->player.reset(new player_info(*hero));
        hero->set_label("hero");
        lvl->add_player(hero);
    }

    test_entity_ptr collider(const std::string& label, const char* frame, int x, int y) {
        test_entity_ptr e(new test_entity(test_entity::make_frame(frame), x, y));
        e->set_label(label);
        // The strong masks are zero, so these objects do not block each other and meet only
        // through collision events. Both weak masks are needed, since one object's collide mask is
        // matched with the other's solid mask.
        e->set_solid_dimensions(0, bit("touch"));
        e->set_collide_dimensions(0, bit("touch"));
        // A plain pointer to the fixture's log. All colliders write to the same one, which keeps
        // the order of events between objects.
        e->shared_log = &log;
        lvl->add_character(e);
        return e;
    }

    // The collision events of two cycles, the first of which only makes the active list.
    std::vector<std::string> run_two_cycles() {
        lvl->process();
        log.clear();
        lvl->process();
        std::vector<std::string> collisions;
        for (const std::string& e : log) {
            // The substring also matches the events named after an area, such as
            // collide_object_a1, so both kinds are kept and other events are dropped.
            if (e.find(" collide_object") != std::string::npos) collisions.push_back(e);
        }
        return collisions;
    }

    test_entity_ptr hero;
    std::vector<std::string> log;
};

TEST_F(UserCollisions, SixteenAreaPairsInTheOrderOfTheAreasWithTheirNames) {
    const test_entity_ptr a = collider("a", five_areas, 400, 300);
    const test_entity_ptr b = collider("b", four_areas, 410, 310);
    collision_pair pairs[16];
    // The return value counts all 5 x 4 = 20 pairs while only 16 are written, so a caller has to
    // cap it before reading the array.
    EXPECT_EQ(entity_user_collision(*a, *b, pairs, 16), 20);
    EXPECT_EQ(pairs[15].first->name, "a4");
    EXPECT_EQ(pairs[15].second->name, "b4");
    std::vector<std::string> expected;
    for (int n = 0; n != 16; ++n) {
        // The first object's areas change slowest: n = 5 gives a2 and b2, and n = 15 gives a4 and
        // b4. The pairs of a5 fall beyond the sixteen. Each pair fires four events, the general
        // and the named one for a, then the same for b with the areas swapped.
        const std::string A = "a" + std::to_string(n / 4 + 1), B = "b" + std::to_string(n % 4 + 1);
        expected.push_back("a collide_object(" + A + "," + B + ",b)");
        expected.push_back("a collide_object_" + A + "(" + A + "," + B + ",b)");
        expected.push_back("b collide_object(" + B + "," + A + ",a)");
        expected.push_back("b collide_object_" + B + "(" + B + "," + A + ",a)");
    }
    EXPECT_EQ(run_two_cycles(), expected);
}

TEST_F(UserCollisions, WithoutAWeakCollideMaskAnObjectTakesNoPart) {
    const test_entity_ptr a = collider("a", five_areas, 400, 300);
    const test_entity_ptr c = collider("c", four_areas, 410, 310);
    // c stays solid in "touch", so a's mask would still match it. The empty collide mask alone
    // takes c out.
    c->set_collide_dimensions(0, 0);
    EXPECT_TRUE(run_two_cycles().empty());
    // Nor do objects whose weak masks do not meet, or whose frames do not overlap.
    c->set_collide_dimensions(0, bit("touch"));
    c->set_solid_dimensions(0, bit("other"));
    c->set_collide_dimensions(0, bit("other"));
    EXPECT_TRUE(run_two_cycles().empty());
    c->set_solid_dimensions(0, bit("touch"));
    // The frames are 32 pixels wide, so a ends at column 431 and c now starts right beside it at
    // 432.
    c->set_centi_x(43200);
    c->calculate_solid_rect();
    EXPECT_TRUE(run_two_cycles().empty());
}

// A picture of 8 x 8 whose middle 4 x 4 is opaque, drawn at twice its size.
const char* const blob = "id=blob\nimage=blob.png\nrect=0,0,7,7\ngrab_area=all\ntip_area=0,0,1,1";

// Has to run before a frame naming blob.png is made. Drawn at double size, the opaque middle
// covers columns and rows 4..11 of the 16 x 16 frame.
void put_blob_image() {
    std::vector<std::uint32_t> words(8 * 8, rgba_word(0, 0, 0, 0));
    for (int y = 2; y != 6; ++y) {
        for (int x = 2; x != 6; ++x)
            words[y * 8 + x] = rgba_word(60, 160, 60);
    }
    write_image("images/blob.png", make_gl_surface(8, 8, words));
}

TEST_F(UserCollisions, AreasMeetWhereBothFramesAreOpaque) {
    put_blob_image();
    const test_entity_ptr a = collider("a", blob, 400, 300);
    const test_entity_ptr b = collider("b", blob, 408, 300);
    collision_pair pairs[4];
    // The frames overlap by 8 columns, their opaque middles not at all.
    EXPECT_EQ(entity_user_collision(*a, *b, pairs, 4), 0);
    EXPECT_FALSE(entity_areas_collide(*a, "grab", *b, "grab"));
    b->set_centi_x(40600);
    b->calculate_solid_rect();
    // Every second pixel is sampled up to and including the row and column just past an overlap:
    // b's tip (406..409, 300..303) meets a's opaque middle there, at (410, 304).
    EXPECT_EQ(entity_user_collision(*a, *b, pairs, 4), 2);
    EXPECT_EQ(std::string(pairs[0].first->name) + "," + pairs[0].second->name, "grab,grab");
    EXPECT_EQ(std::string(pairs[1].first->name) + "," + pairs[1].second->name, "grab,tip");
    EXPECT_TRUE(entity_areas_collide(*a, "grab", *b, "grab"));
    EXPECT_TRUE(entity_areas_collide(*b, "grab", *a, "grab"));
    // a's tip ends at column 403 and b's frame starts at 406. The two checks after this one cover
    // an object against itself and an area name the frame does not have; both simply give no
    // collision.
    EXPECT_FALSE(entity_areas_collide(*a, "tip", *b, "grab"));
    EXPECT_FALSE(entity_areas_collide(*a, "grab", *a, "grab"));
    EXPECT_FALSE(entity_areas_collide(*a, "hand", *b, "grab"));
    EXPECT_EQ(run_two_cycles(),
              (std::vector<std::string>{
                  "a collide_object(grab,grab,b)", "a collide_object_grab(grab,grab,b)",
                  "b collide_object(grab,grab,a)", "b collide_object_grab(grab,grab,a)",
                  "a collide_object(grab,tip,b)", "a collide_object_grab(grab,tip,b)",
                  "b collide_object(tip,grab,a)", "b collide_object_tip(tip,grab,a)"}));
}

// The pass holds its own references: objects the handlers remove live until it ends.
TEST_F(UserCollisions, AHandlerRemovingBothObjectsMidPassRunsClean) {
    test_entity_ptr a = collider("a", five_areas, 400, 300);
    test_entity_ptr b = collider("b", four_areas, 410, 310);
    level* l = lvl.get();
    // Resetting b doubles as the flag that the removal is done: the first event with an argument
    // does the work, and later ones return at once. b is captured by reference, so this drops the
    // test's own pointer as well.
    a->on_event = [l, &b](test_entity& self, int, const game_logic::formula_callable* arg) {
        if (!arg || !b) return;
        l->remove_character(&self);
        l->remove_character(b);
        b.reset();
    };
    lvl->process();
    log.clear();
    // With the test's pointers gone and both objects out of the level, the references held by the
    // pass are what keep them alive for the remaining events.
    a.reset();
    lvl->process();
    // All 16 pairs x 4 events arrive although both objects were removed at the first one.
    EXPECT_EQ(log.size(), 64u);
    EXPECT_EQ(log.back(), "b collide_object_b4(b4,a4,a)");
    EXPECT_TRUE(lvl->get_entity_by_label("a") == nullptr);
    log.clear();
    lvl->process();
    lvl->process();
    EXPECT_TRUE(log.empty());
}

// The pass skips pairs whose frames cannot meet; it must fire the same events in the same order
// as the plain pass over every pair, also when handlers move objects and change their masks.
class plain_pass_argument : public game_logic::formula_callable {
public:
    // Keeps a counted reference to the other object, so it stays alive as long as the argument
    // does. The names are copied for the same reason.
    plain_pass_argument(const entity_ptr& with, const std::string& area, const std::string& other)
        : with_(with), area_(area), other_(other) {}
    variant get_value(const std::string& key) const override {
        if (key == "collide_with") return variant(with_.get());
        if (key == "area") return variant(area_);
        if (key == "collide_with_area") return variant(other_);
        return variant();
    }

private:
    entity_ptr with_;
    std::string area_, other_;
};

void plain_pass(const std::vector<test_entity_ptr>& crowd) {
    static const int collide_object = get_object_event_id("collide_object");
    std::vector<test_entity_ptr> c;
    for (const test_entity_ptr& e : crowd) {
        // This choice is made once, before any event. An object whose mask is empty now stays out
        // even if a handler gives it one later, while the mask test inside the loops sees changes
        // made on the way.
        if (e->weak_collide_dimensions() && !e->current_frame().collision_areas().empty())
            c.push_back(e);
    }
    for (size_t i = 0; i != c.size(); ++i) {
        for (size_t j = i + 1; j != c.size(); ++j) {
            if (!weak_dimensions_meet(*c[i], *c[j])) continue;
            collision_pair pairs[16];
            // The count may exceed the array, so it is capped at 16. The names are then copied
            // before any event fires, because handlers may change the objects the pairs point
            // into.
            const int n = std::min(entity_user_collision(*c[i], *c[j], pairs, 16), 16);
            std::vector<std::pair<std::string, std::string>> names;
            for (int k = 0; k != n; ++k)
                names.emplace_back(pairs[k].first->name, pairs[k].second->name);
            for (const auto& p : names) {
                const boost::intrusive_ptr<plain_pass_argument> for_a(
                    new plain_pass_argument(c[j], p.first, p.second));
                c[i]->handle_event(collide_object, for_a.get());
                c[i]->handle_event(get_object_event_id("collide_object_" + p.first), for_a.get());
                const boost::intrusive_ptr<plain_pass_argument> for_b(
                    new plain_pass_argument(c[i], p.second, p.first));
                c[j]->handle_event(collide_object, for_b.get());
                c[j]->handle_event(get_object_event_id("collide_object_" + p.second), for_b.get());
            }
        }
    }
}

TEST_F(UserCollisions, TheEventsAreThoseOfThePlainPassOverEveryPair) {
    const char* const frames[] = {
        "id=one\nrect=0,0,11,11\nhead_area=solid:0,0,11,3\nbody_area=solid:2,2,9,11",
        "id=two\nrect=0,0,7,15\nall_area=solid:all",
        "id=tall\nrect=0,0,3,31\nedge_area=solid:0,0,1,31\nnone_area=none",
    };
    const char* const masks[] = {"touch", "touch", "other", "both"};
    for (int round = 0; round != 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> logs[2];
        std::vector<point> positions[2];
        for (int pass = 0; pass != 2; ++pass) {
            // Seeded with the round in both passes, so the same loop builds two identical crowds
            // and any difference comes from the passes alone.
            std::mt19937 random(round);
            std::vector<test_entity_ptr> crowd;
            for (int n = 0; n != 60; ++n) {
                const test_entity_ptr e(new test_entity(
                    test_entity::make_frame(frames[random() % 3]), 300 + int(random() % 300),
                    100 + int(random() % 200), random() % 2 == 0));
                e->set_label("o" + std::to_string(n));
                const std::string mask = masks[random() % 4];
                const std::uint32_t weak = mask == "both" ? bit("touch") | bit("other") : bit(mask);
                e->set_solid_dimensions(0, weak);
                // About one object in five gets no collide mask and so starts outside the pass.
                e->set_collide_dimensions(0, random() % 5 == 0 ? 0 : weak);
                e->shared_log = &logs[pass];
                // Some handlers move their object or the other one, or change masks.
                const unsigned kind = random() % 4;
                e->on_event = [kind](test_entity& self, int,
                                     const game_logic::formula_callable* arg) {
                    // Acting only when the event count is divisible by three mixes handled and
                    // unhandled events. Kind 0 never changes anything, and kind 3 switches the
                    // mask off and back on as "touch".
                    if (!arg || self.events.size() % 3 != 0) return;
                    entity* other = arg->query_value("collide_with").try_convert<entity>();
                    if (kind == 1) self.shift_position(9, -5);
                    if (kind == 2 && other) other->shift_position(-40, 12);
                    if (kind == 3)
                        self.set_collide_dimensions(
                            0, self.weak_collide_dimensions() ? 0 : bit("touch"));
                };
                crowd.push_back(e);
            }
            if (pass == 0) {
                // The crowd goes straight into the active list and detection is called directly,
                // so no other work of the level's cycle can move objects or add events.
                std::vector<level_entity_ptr> active(crowd.begin(), crowd.end());
                lvl->set_active_chars(active);
                detect_user_collisions(*lvl);
            } else {
                plain_pass(crowd);
            }
            for (const test_entity_ptr& e : crowd)
                positions[pass].push_back(point(e->x(), e->y()));
        }
        // Guards against a hollow success in which both logs are equal because hardly anything
        // collided.
        EXPECT_GT(logs[0].size(), 40u);
        EXPECT_EQ(logs[0], logs[1]);
        EXPECT_EQ(positions[0], positions[1]);
    }
}

}  // namespace
