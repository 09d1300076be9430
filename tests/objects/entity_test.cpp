/*
 * Checks the entity base through test_entity: positions kept in hundredths of a pixel, the rects
 * and points derived from a frame, and the state that scripts and levels read. Most cases build an
 * object from a small frame text or a character node, move or turn it, then compare the results
 * with numbers worked out by hand. Image coordinates of areas and feet are doubled to object
 * pixels before the position is added. Velocity and the platform's stretch are measured from the
 * last call of process, so those cases call it before moving. The last case draws the hit boxes
 * and compares pixels.
 */
#include "objects/entity.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "graphics/raster_test_support.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"

namespace {

// A 32 x 48 frame (image pixels doubled) whose solid covers image columns 2..6 (object pixels
// 4..13, 10 wide), feet at image (3, 20), the collide rect at image (1, 2) to (4, 6), an attack
// area and a pivot.
const char* const walker =
    "id=walk\nrect=0,0,15,23\nsolid_area=2,0,6,9\nfeet_x=3\nfeet_y=20\n"
    "collide=1,2,4,6\nattack_area=10,4,13,7\npivot_hand=12,8";
// The same frame without a solid.
const char* const ghost = "id=ghost\nrect=0,0,15,23\nfeet_x=3\nfeet_y=20\ncollide=1,2,4,6";

test_entity_ptr make(const char* frame_text, int x, int y, bool face_right = true) {
    return new test_entity(test_entity::make_frame(frame_text), x, y, face_right);
}

// Wraps the lines in a character element, so a case lists just the attributes it is about and the
// others take their defaults.
ksn::const_node_ptr character(const std::string& attributes) {
    return ksn::parse_ksn("[character]\n" + attributes + "\n[/character]\n");
}

TEST(Entity, PixelPositionsRoundTowardMinusInfinity) {
    const test_entity_ptr e(new test_entity);
    // Each pair is a position in hundredths and the pixel it lies in. Division that truncates
    // would put -1 in pixel 0 and -101 in pixel -1; rounding down gives -1 and -2, so pixels stay
    // equally wide on both sides of zero.
    for (const auto& c : std::vector<std::pair<int, int>>{
             {-1, -1}, {-100, -1}, {-101, -2}, {199, 1}, {0, 0}, {-200, -2}}) {
        e->set_centi_x(c.first);
        e->set_centi_y(c.first);
        EXPECT_EQ(e->x(), c.second) << c.first;
        EXPECT_EQ(e->y(), c.second) << c.first;
    }
}

TEST(Entity, CharacterNodesGivePositionFacingGroupAndRespawn) {
    const struct {
        // Numbers are read leniently: "7px" counts as 7 and an empty y as 0, while an empty group
        // means -1, as if it were absent. Here face_right holds for "yes" but not for "1".
        // Position is scaled by 100, platform_motion_x is not. The last row is the furthest whole
        // pixel either way whose hundredths still fit in an int.
        const char* attributes;
        int centi_x, centi_y;
        bool face_right, upside_down, respawn;
        int group, platform_motion_x;
    } cases[] = {
        {"x=12\ny=-3", 1200, -300, false, false, true, -1, 0},
        {"x=7px\ny=\nface_right=no\ngroup=", 700, 0, false, false, true, -1, 0},
        {"face_right=1\nrespawn=no\ngroup=4", 0, 0, false, false, false, 4, 0},
        {"face_right=yes\nupside_down=true\nplatform_motion_x=-5", 0, 0, true, true, true, -1, -5},
        {"x=-21474836\ny=21474836", -2147483600, 2147483600, false, false, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const test_entity_ptr e(new test_entity(character(c.attributes)));
        EXPECT_EQ(e->centi_x(), c.centi_x);
        EXPECT_EQ(e->centi_y(), c.centi_y);
        EXPECT_EQ(e->face_right(), c.face_right);
        EXPECT_EQ(e->upside_down(), c.upside_down);
        EXPECT_EQ(e->respawn(), c.respawn);
        EXPECT_EQ(e->group(), c.group);
        EXPECT_EQ(e->platform_motion_x(), c.platform_motion_x);
        EXPECT_EQ(e->get_id(), -1);
        EXPECT_EQ(e->velocity_since_last_cycle_x(), 0);
    }
}

// Their hundredths would wrap around 32 bits.
TEST(Entity, PositionsBeyondThirtyTwoBitsOfHundredthsAreRefused) {
    // 30000000 pixels would be 3000000000 hundredths, above 2147483647, and -21474837 would be
    // -2147483700, just below the lowest int. The third text is too long even for a 64-bit
    // integer, so it must be refused while it is read.
    for (const char* attributes : {"x=30000000", "y=-21474837", "x=99999999999999999999"}) {
        SCOPED_TRACE(attributes);
        EXPECT_THROW(test_entity e(character(attributes)), entity::position_error);
    }
    // The loop above already requires this input to throw; here the wording is pinned, which names
    // the attribute, the value and the permitted range.
    try {
        test_entity e(character("x=30000000"));
    } catch (const entity::position_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the character's \"x\" of 30000000 pixels is out of range: positions lie within "
                  "-21474836 and 21474836");
    }
    // The constructor taking pixels applies the same limit as the one taking a node. One pixel
    // further in, -21474836 converts without loss.
    EXPECT_THROW(test_entity(nullptr, 21474837, 0), entity::position_error);
    EXPECT_EQ(entity::formula_centipixels(-21474836, "x"), -2147483600);
}

TEST(EntityDeathTest, AFormulaWritingAPositionTooFarOutStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A formula's out-of-range position ends the process, where a character node's throws an
    // exception that the caller can catch.
    EXPECT_DEATH(entity::formula_centipixels(30000000, "x"),
                 regex_literal("setting 'x' of 30000000 pixels is out of range"));
}

// With a solid, the feet are at its horizontal middle: 4 pixels in and 5 more, so x 12 gives 21.
// Mirrored in the 32 wide frame that middle is 23 pixels in, so x must become 21 - 23 = -2 for the
// feet to stay put.
TEST(Entity, TurningPivotsAboutTheFeetAndKeepsTheFractionOfAPixel) {
    const test_entity_ptr e = make(walker, 0, 10);
    e->set_centi_x(1257);
    e->calculate_solid_rect();
    const int feet = e->feet_x();
    EXPECT_EQ(feet, 12 + 4 + 5);
    e->set_face_right(false);
    EXPECT_EQ(e->feet_x(), feet);
    // (32 - 4 - 5) - (4 + 5) pixels to the left, and 57 hundredths still.
    EXPECT_EQ(e->x(), 12 - 14);
    // 1257 - 1400 is -143, which rounds down to pixel -2. The shift is made in whole pixels, so
    // turning back restores exactly 1257 and repeated turns cannot make the object drift.
    EXPECT_EQ(e->centi_x(), 1257 - 1400);
    EXPECT_EQ(e->solid_rect(), rect(12 - 14 + 32 - 4 - 10, 10, 10, 20));
    e->set_face_right(true);
    EXPECT_EQ(e->centi_x(), 1257);
}

// Facing left, an area's x becomes position + 32 - offset - width: the body goes from 102 to 100 +
// 32 - 2 - 8 = 122. Upside down, the body's y becomes 200 + 48 - 4 - 10 = 234, while the attack
// area and the pivot keep their height. The pivot 12,8 is already in object pixels and is not
// doubled.
TEST(Entity, GeometryOfTheFrameMirrorsFacingLeft) {
    const struct {
        bool face_right, upside_down;
        rect body, attack;
        point hand;
    } cases[] = {
        {true, false, rect(102, 204, 8, 10), rect(120, 208, 8, 8), point(112, 208)},
        {false, false, rect(122, 204, 8, 10), rect(104, 208, 8, 8), point(120, 208)},
        {true, true, rect(102, 234, 8, 10), rect(120, 208, 8, 8), point(112, 208)},
    };
    for (const auto& c : cases) {
        const test_entity_ptr e = make(walker, 100, 200, c.face_right);
        e->set_upside_down(c.upside_down);
        EXPECT_EQ(e->body_rect(), c.body) << c.face_right << c.upside_down;
        EXPECT_EQ(e->attack_rect(), c.attack) << c.face_right;
        EXPECT_EQ(e->point_of_frame("hand"), c.hand) << c.face_right;
        EXPECT_EQ(e->point_of_frame(""), e->midpoint());
        EXPECT_EQ(e->frame_rect(), rect(100, 200, 32, 48));
    }
    EXPECT_EQ(make(ghost, 0, 0)->attack_rect(), rect());
}

TEST(Entity, WithoutSolidOrPlatformTheFeetAreTheFramesFeetPoint) {
    for (bool right : {true, false}) {
        const test_entity_ptr e = make(ghost, 100, 200, right);
        EXPECT_EQ(e->solid_rect(), rect());
        EXPECT_EQ(e->platform_rect(), rect());
        EXPECT_FALSE(e->has_feet());
        // Image feet (3, 20) are object pixels (6, 40), mirrored to 32 - 6 = 26 when facing left.
        // The midpoint is then that of the whole frame.
        EXPECT_EQ(e->feet_x(), right ? 106 : 126);
        EXPECT_EQ(e->feet_y(), 240);
        EXPECT_EQ(e->midpoint(), point(116, 224));
    }
    const test_entity_ptr solid = make(walker, 100, 200);
    EXPECT_TRUE(solid->has_feet());
    // A solid takes precedence: the feet are at its lower edge, 200 + 20, not at the frame's 240,
    // and the midpoint is the solid's own.
    EXPECT_EQ(solid->feet_y(), 220);
    EXPECT_EQ(solid->midpoint(), point(109, 210));
}

TEST(Entity, MovingWithinAPixelLeavesTheRectsAlone) {
    const test_entity_ptr e = make(walker, 0, 0);
    e->set_centi_x(1220);
    e->calculate_solid_rect();
    const unsigned change = e->last_collision_change();
    // The result tells whether a whole pixel was crossed. 1220 + 50 stays in pixel 12, so neither
    // the solid nor the collision change count moves; 1260 + 50 below reaches pixel 13 and updates
    // both.
    EXPECT_FALSE(e->move_centipixels(50, 0));
    EXPECT_EQ(e->centi_x(), 1270);
    EXPECT_EQ(e->last_collision_change(), change);
    EXPECT_EQ(e->solid_rect().x(), 12 + 4);
    e->set_centi_x(1260);
    EXPECT_TRUE(e->move_centipixels(50, 0));
    EXPECT_EQ(e->centi_x(), 1310);
    EXPECT_EQ(e->solid_rect().x(), 13 + 4);
    EXPECT_NE(e->last_collision_change(), change);
}

TEST(Entity, TheVelocitySinceLastCycleIsTheFeetMovedSinceProcessing) {
    level lvl("empty");
    const test_entity_ptr e = make(walker, 0, 0);
    e->shift_position(5, 5);
    EXPECT_EQ(e->velocity_since_last_cycle_x(), 0);
    EXPECT_EQ(e->velocity_since_last_cycle_y(), 0);
    // Processing records where the feet are, and the velocity is measured from there. A move
    // changes the difference, but shift_position must carry the recorded feet along too, or
    // scrolling the level would look like 40 pixels of speed.
    e->process(lvl);
    e->move_centipixels(300, -200);
    EXPECT_EQ(e->velocity_since_last_cycle_x(), 3);
    EXPECT_EQ(e->velocity_since_last_cycle_y(), -2);
    // A shift of the whole level is no motion.
    e->shift_position(-40, 70);
    EXPECT_EQ(e->velocity_since_last_cycle_x(), 3);
    EXPECT_EQ(e->velocity_since_last_cycle_y(), -2);
    EXPECT_EQ(e->x(), 5 + 3 - 40);
}

TEST(Entity, ARisingPlatformStillCoversWhatItCarried) {
    level lvl("empty");
    const test_entity_ptr e = make(ghost, 100, 200);
    e->set_platform(rect(0, 2, 16, 1));
    // The platform's x, y and width are doubled but its height is not: row 2 becomes 4 and width
    // 16 becomes 32.
    EXPECT_EQ(e->platform_rect(), rect(100, 204, 32, 1));
    e->process(lvl);
    e->move_centipixels(0, -300);
    // Risen by 3 since processing, the platform is 3 taller and spans rows 201 to 204, so its old
    // row is still covered. The next move leaves it 2 lower than at processing, and a net descent
    // adds no height.
    EXPECT_EQ(e->platform_rect(), rect(100, 201, 32, 4));
    e->move_centipixels(0, 500);
    EXPECT_EQ(e->platform_rect(), rect(100, 206, 32, 1));
}

// The same recorded input must run the commands alike on every run and every peer.
TEST(Entity, CommandsOfACycleRunInTheOrderTheyWereScheduled) {
    const test_entity_ptr e(new test_entity);
    EXPECT_TRUE(e->get_scheduled_command(100).is_null());
    const test_entity_ptr first(new test_entity), second(new test_entity);
    // Objects compare by address and ints by value: neither may decide the order.
    const variant objects[2] = {variant(first.get() < second.get() ? second.get() : first.get()),
                                variant(first.get() < second.get() ? first.get() : second.get())};
    // Cycles are scheduled out of order, and within a cycle the higher address and the larger int
    // come first. Sorting by value would swap both pairs; the expected order is by cycle, then by
    // time of scheduling.
    e->add_scheduled_command(12, variant(9));
    e->add_scheduled_command(10, objects[0]);
    e->add_scheduled_command(12, variant(3));
    e->add_scheduled_command(11, variant(7));
    e->add_scheduled_command(10, objects[1]);
    EXPECT_TRUE(e->get_scheduled_command(9).is_null());
    std::vector<variant> got;
    // Each call removes and returns one command due at or before the given cycle, so asking for 12
    // also yields those of 10 and 11, until null says none is left.
    for (variant v = e->get_scheduled_command(12); !v.is_null(); v = e->get_scheduled_command(12))
        got.push_back(v);
    EXPECT_EQ(got,
              (std::vector<variant>{objects[0], objects[1], variant(7), variant(9), variant(3)}));
}

TEST(Entity, ControlsAreSetByName) {
    const test_entity_ptr e(new test_entity);
    // The names stand in the order of the control numbers. Controls set in earlier rounds stay
    // set, hence the m <= n below.
    const char* const names[] = {"up", "down", "left", "right", "attack", "jump", "tongue"};
    for (int n = 0; n != entity::num_controls; ++n) {
        e->set_control_state(names[n], true);
        for (int m = 0; m != entity::num_controls; ++m)
            EXPECT_EQ(e->control_state(m), m <= n) << names[n] << " " << m;
    }
    // An unknown name is ignored, and names are case-sensitive: "UP" does not release control 0.
    e->set_control_state("fire", false);
    e->set_control_state("UP", false);
    EXPECT_TRUE(e->control_state(0));
}

TEST(Entity, LabelsAttachedObjectsAndTheNeutralContract) {
    const test_entity_ptr e(new test_entity);
    e->generate_label();
    ASSERT_GE(e->label().size(), 2u);
    EXPECT_EQ(e->label()[0], '_');
    EXPECT_EQ(e->label().find_first_not_of("0123456789abcdef", 1), std::string::npos);

    const entity_ptr other(new test_entity);
    e->set_attached_objects(std::vector<entity_ptr>{other});
    EXPECT_EQ(e->attached_objects(), std::vector<entity_ptr>{other});
    // Level entities are accepted as well and come back as entities. The list now holds e itself,
    // so it is emptied afterwards; otherwise e would keep itself alive.
    e->set_attached_objects(std::vector<level_entity_ptr>{other, e});
    EXPECT_EQ(e->attached_objects(), (std::vector<entity_ptr>{other, e}));
    e->set_attached_objects(std::vector<entity_ptr>());

    EXPECT_EQ(e->clone_character(), nullptr);
    EXPECT_EQ(e->get_player_info(), nullptr);
    EXPECT_EQ(e->remove_powerup(nullptr), 0);
    e->add_powerup(nullptr);
    EXPECT_TRUE(e->powerups().empty());
    // Compared by address: without powerups of its own kind, both calls give the same list.
    EXPECT_EQ(&e->powerups(), &e->applied_powerups());
    EXPECT_EQ(e->hitpoints(), 1);
    EXPECT_TRUE(e->body_harmful());
    EXPECT_EQ(e->get_current_generator(), nullptr);
}

// Hit boxes drawn for real: the solid black at alpha 170 over white, the attack area red, the
// feet a white square.
class EntityDrawing : public raster_test {};

TEST_F(EntityDrawing, DebugOutlinesShowTheSolidAttackAreaAndFeet) {
    // The hit-box switch cannot be turned off again: every later drawing would show hit boxes.
    RUN_IN_OWN_PROCESS();
    gl_test_support::clear_to(255, 255, 255);
    const test_entity_ptr e = make(walker, 40, 60);
    e->draw_debug_solid();
    graphics::flush_blit_texture();
    EXPECT_EQ(pixel(50, 80), 0xffffffffu) << "hit boxes are off";

    ASSERT_TRUE(preferences::parse_arg("--show-hitboxes"));
    // A coloured background, since the white feet square could not be told from a white one.
    gl_test_support::clear_to(40, 120, 200);
    e->draw_debug_solid();
    graphics::flush_blit_texture();
    // 170 of 255 of the drawn colour over the rest of the sky, rounded.
    const auto over = [](int drawn, int under) { return (drawn * 170 + under * 85 + 127) / 255; };
    // For example over(0, 40) is (0 + 3400 + 127) / 255 = 13 and over(255, 40) is 183; adding 127
    // before the division does the rounding.
    const std::uint32_t shaded = rgba_word(over(0, 40), over(0, 120), over(0, 200));
    const std::uint32_t reddened = rgba_word(over(255, 40), over(0, 120), over(0, 200));
    const std::uint32_t sky = rgba_word(40, 120, 200);
    std::vector<std::uint32_t> expected;
    // Rows 60..107, columns 40..71: the solid at 44..53, rows 60..79; the attack area at
    // 60..67, rows 68..75; the feet at 48..50, rows 79..81.
    for (int y = 60; y < 108; ++y) {
        for (int x = 40; x < 72; ++x) {
            std::uint32_t word = sky;
            // Later tests override earlier ones, in drawing order: the feet square, centred on
            // (49, 80), covers part of the solid's last row, 79.
            if (x >= 44 && x < 54 && y < 80) word = shaded;
            if (x >= 60 && x < 68 && y >= 68 && y < 76) word = reddened;
            if (x >= 48 && x <= 50 && y >= 79 && y <= 81) word = rgba_word(255, 255, 255);
            expected.push_back(word);
        }
    }
    EXPECT_TRUE(gl_test_support::frame_matches("hitboxes", 40, 60, 32, 48, expected));
}

}  // namespace
