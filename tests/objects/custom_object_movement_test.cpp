// One cycle's movement of custom objects in levels built here and in the shipped meadow: landing,
// slides off spikes, heads against ceilings, steps, slopes, platforms that carry their riders,
// landing on objects, falling through platforms, and velocities too large for a level.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level/load_level.hpp"
#include "level/shipped_content_support.hpp"
#include "objects/custom_object.hpp"
#include "custom_object_support.hpp"

namespace {

using namespace custom_object_support;

// The part of the update around the movement: where the feet were, the standing test of the
// cycle's start, no falling while standing, the movement.
void run_cycle(level& lvl, custom_object& o) {
    o.entity::process(lvl);
    custom_object::cycle_start start = o.standing_at_cycle_start(lvl);
    if (start.started_standing && o.velocity_y() > 0) o.set_value("velocity_y", variant(0));
    o.move_one_cycle(lvl, start);
}

void run_cycles(level& lvl, const std::vector<custom_object_ptr>& objects, int cycles) {
    for (int i = 0; i != cycles; ++i) {
        for (const custom_object_ptr& o : objects)
            run_cycle(lvl, *o);
    }
}

// Handlers noting every collision event with what it names.
const char* const noting_handlers =
    "on_collide_feet=\"note('feet ' + if(collide_with, collide_with.type, 'level'))\"\n"
    "on_collide_head=\"note('head')\"\n"
    "on_collide_side=\"note('side')\"\n"
    "on_collide_damage=\"note('damage ' + str(surface_damage))\"\n"
    "on_stuck=\"note('stuck')\"\n"
    "on_jumped_on=\"note('jumped on by ' + jumped_on_by.type)\"\n";

// The object's rects and shapes worked out, counted.
class counted_object : public custom_object {
public:
    using custom_object::custom_object;
    void calculate_solid_rect() override {
        ++count;
        custom_object::calculate_solid_rect();
    }
    long long count = 0;
};

class CustomObjectMovement : public objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        // Solid in a dimension of their own, so that they stand on each other.
        put_object("walker", std::string(noting_handlers) + "solid_dimensions=body\n");
        put_object("block",
                   std::string(noting_handlers) + "solid_dimensions=body\n" +
                       body_animation("stand", "solid_shape=rect\n"),
                   false);
        put_type("lift", std::string("[object_type]\nid=lift\nplatform_area=0,0,31,0\n") +
                             noting_handlers +
                             "[animation]\nid=stand\nrect=0,0,31,7\n[/animation]\n"
                             "[/object_type]\n");
        // Ground from y 400 down.
        lvl_->add_solid_rect(0, 400, 1024, 640, 100, 100, 0);
    }

    // A walker whose feet stand at (feet_x, feet_y).
    custom_object_ptr walker_at(int feet_x, int feet_y, const char* type = "walker") {
        return place(type, feet_x - 22, feet_y - 40);
    }
};

TEST_F(CustomObjectMovement, ALandingFiresCollideFeetOnce) {
    const custom_object_ptr o = walker_at(200, 300);
    o->set_value("accel_y", variant(80));
    run_cycles(*lvl_, {o}, 40);
    EXPECT_EQ(o->feet_y(), 400);
    EXPECT_TRUE(o->is_standing(*lvl_));
    EXPECT_EQ(o->velocity_y(), 0);
    EXPECT_EQ(notes(), std::vector<std::string>{"walker:feet level"});

    // Falling from standing: no landing.
    notes().clear();
    o->set_value("velocity_y", variant(500));
    run_cycles(*lvl_, {o}, 3);
    EXPECT_EQ(o->feet_y(), 400);
    EXPECT_TRUE(notes().empty());
}

// A flat-bottomed body coming down on a one-pixel spike off its feet slides a pixel aside when
// that side is free, and is stuck, landing, when neither is.
TEST_F(CustomObjectMovement, ABodyOnASpikeSlidesOffOrIsStuck) {
    // A spike under the block's left column, its tip at 360.
    lvl_->add_solid_rect(212, 360, 213, 400, 100, 100, 0);
    const custom_object_ptr slider = place("block", 200, 300);
    ASSERT_EQ(slider->solid_rect().x(), 212);
    slider->set_value("velocity_y", variant(300));
    run_cycles(*lvl_, {slider}, 30);
    EXPECT_EQ(slider->solid_rect().x(), 213);
    EXPECT_EQ(slider->feet_y(), 400);
    EXPECT_EQ(notes(), std::vector<std::string>{"block:feet level"});

    // Spikes under both of its bottom corners hold it up with its feet in the air.
    notes().clear();
    lvl_->add_solid_rect(612, 360, 614, 400, 100, 100, 0);
    lvl_->add_solid_rect(630, 360, 632, 400, 100, 100, 0);
    const custom_object_ptr stuck = place("block", 600, 300);
    stuck->set_value("velocity_y", variant(300));
    for (int i = 0; i != 40 && notes().empty(); ++i)
        run_cycle(*lvl_, *stuck);
    EXPECT_EQ(stuck->solid_rect().y2(), 360);
    EXPECT_EQ(stuck->x(), 600);
    EXPECT_EQ(notes(), (std::vector<std::string>{"block:stuck", "block:feet level"}));
}

TEST_F(CustomObjectMovement, AHeadAgainstACeilingFiresCollideHeadAndItsDamage) {
    lvl_->add_solid_rect(0, 200, 300, 250, 100, 100, 0);
    lvl_->add_solid_rect(300, 200, 600, 250, 100, 100, 5);
    for (int feet_x : {100, 400}) {
        notes().clear();
        const custom_object_ptr o = walker_at(feet_x, 400);
        o->set_value("velocity_y", variant(-12000));
        run_cycle(*lvl_, *o);
        EXPECT_EQ(o->solid_rect().y(), 250);
        if (feet_x == 100) {
            EXPECT_EQ(notes(), std::vector<std::string>{"walker:head"});
        } else {
            EXPECT_EQ(notes(), (std::vector<std::string>{"walker:head", "walker:damage 5"}));
        }
    }
}

// Walking into a step: one or two pixels high it is climbed within a pixel of the feet reaching
// it; three pixels stop the walker with a side hit.
TEST_F(CustomObjectMovement, StepsOfOneAndTwoPixelsAreClimbedAndThreeStop) {
    for (int height : {1, 2, 3}) {
        notes().clear();
        const level_ptr lvl(new level("steps"));
        lvl->set_boundaries(rect(0, 0, 1024, 640));
        lvl->add_solid_rect(0, 400, 1024, 640, 100, 100, 0);
        lvl->add_solid_rect(300, 400 - height, 1024, 400, 100, 100, 0);
        lvl->set_as_current_level();
        const custom_object_ptr o(new custom_object("walker", 250 - 22, 400 - 40, true));
        lvl->add_character(o);
        o->set_value("velocity_x", variant(100));
        int climbed_at = -1;
        for (int cycle = 0; cycle != 80; ++cycle) {
            run_cycle(*lvl, *o);
            if (climbed_at < 0 && o->feet_y() != 400) climbed_at = o->feet_x();
        }
        if (height < 3) {
            EXPECT_EQ(o->feet_y(), 400 - height) << height;
            EXPECT_EQ(o->feet_x(), 250 + 80) << height;
            EXPECT_GE(climbed_at, 299) << height;
            EXPECT_LE(climbed_at, 301) << height;
            EXPECT_TRUE(notes().empty()) << height;
        } else {
            EXPECT_EQ(o->feet_y(), 400);
            // The funnel of its legs meets the step's top two pixels from the feet.
            EXPECT_EQ(o->feet_x(), 298);
            EXPECT_EQ(climbed_at, -1);
            ASSERT_FALSE(notes().empty());
            EXPECT_EQ(notes().front(), "walker:side");
        }
    }
}

TEST_F(CustomObjectMovement, PlatformsCarryTheirRidersAndGiveThemTheirMotion) {
    const custom_object_ptr lift = place("lift", 100, 300);
    ASSERT_EQ(lift->platform_rect(), rect(100, 300, 64, 1));
    const custom_object_ptr rider = walker_at(130, 290);
    rider->set_value("accel_y", variant(50));
    run_cycles(*lvl_, {lift, rider}, 20);
    EXPECT_EQ(rider->standing_on(), lift);
    EXPECT_EQ(rider->feet_y(), 300);
    EXPECT_EQ(rider->velocity_y(), 0);
    EXPECT_EQ(notes(), (std::vector<std::string>{"walker:feet lift", "lift:jumped on by walker"}));

    lift->set_value("velocity_x", variant(300));
    int last = rider->feet_x();
    for (int i = 0; i != 5; ++i) {
        run_cycles(*lvl_, {lift, rider}, 1);
        EXPECT_EQ(rider->feet_x(), last + 3);
        last = rider->feet_x();
    }
    // Jumping off, the rider takes the platform's motion with it.
    rider->set_value("velocity_y", variant(-600));
    run_cycles(*lvl_, {lift, rider}, 1);
    EXPECT_FALSE(rider->standing_on());
    EXPECT_EQ(rider->velocity_x(), 300);
}

TEST_F(CustomObjectMovement, LandingOnAnObjectFiresJumpedOnAndStopsTheLander) {
    const custom_object_ptr below = walker_at(300, 400, "block");
    const custom_object_ptr lander = walker_at(300, 300);
    lander->set_value("velocity_y", variant(400));
    run_cycles(*lvl_, {lander}, 20);
    EXPECT_EQ(lander->standing_on(), below);
    EXPECT_EQ(lander->velocity_y(), 0);
    EXPECT_EQ(lander->feet_y(), below->solid_rect().y());
    EXPECT_EQ(notes(), (std::vector<std::string>{"walker:feet block", "block:jumped on by walker"}));
}

TEST_F(CustomObjectMovement, FallingThroughPlatformsStopsOnTheGround) {
    // A ledge one can stand on but not hit, over the ground.
    for (int x = 0; x != 1024; ++x)
        lvl_->add_standable(x, 300, 100, 100, 0);
    for (int through : {0, 40}) {
        notes().clear();
        const custom_object_ptr o = walker_at(200 + through * 10, 200);
        o->set_value("fall_through_platforms", variant(through));
        o->set_value("velocity_y", variant(500));
        run_cycles(*lvl_, {o}, 60);
        EXPECT_EQ(o->feet_y(), through ? 400 : 300) << through;
        EXPECT_EQ(notes(), std::vector<std::string>{"walker:feet level"}) << through;
    }
}

TEST_F(CustomObjectMovement, AnObjectThatIgnoresCollisionsDoesNotMoveByItsVelocity) {
    put_object("ghost", "ignore_collide=yes\n");
    const custom_object_ptr o = walker_at(200, 300, "ghost");
    o->set_value("velocity_x", variant(500));
    o->set_value("velocity_y", variant(500));
    run_cycles(*lvl_, {o}, 3);
    EXPECT_EQ(o->feet_x(), 200);
    EXPECT_EQ(o->feet_y(), 300);
}

// Velocities near the limits of 32 bits: the steps end where nothing can stop the object any
// more, outside the level by far, and the rest is one move.
TEST_F(CustomObjectMovement, VelocitiesBeyondTheLevelTakeBoundedSteps) {
    const int far = entity::max_pixel_coordinate;
    // Moved by the whole velocity, up to the edge of the coordinates.
    const auto moved = [](int pixel, int velocity) {
        const long long c = std::max(-far * 100LL, std::min(far * 100LL, pixel * 100LL + velocity));
        return static_cast<int>(c >= 0 ? c / 100 : -((-c + 99) / 100));
    };
    const struct {
        int x, y, vx, vy;
        int end_x, end_y;
    } cases[] = {
        // Onto the ground, down past the level, into the sky, off its edge.
        {500, 100, 0, INT_MAX, 500, 360},
        {1100, 100, 0, INT_MAX, 1100, far},
        {500, 100, 0, INT_MIN, 500, moved(100, INT_MIN)},
        {500, 360, INT_MIN, 0, moved(500, INT_MIN), 360},
        {500, 360, INT_MAX, INT_MIN, far, moved(360, INT_MIN)},
    };
    for (const auto& c : cases) {
        // A level of its own, whose solid objects are this one alone.
        const level_ptr lvl(new level("far"));
        lvl->set_boundaries(rect(0, 0, 1024, 640));
        lvl->add_solid_rect(0, 400, 1024, 640, 100, 100, 0);
        lvl->set_as_current_level();
        const boost::intrusive_ptr<counted_object> o(new counted_object("walker", c.x, c.y, true));
        lvl->add_character(o);
        o->set_value("velocity_x", variant(c.vx));
        o->set_value("velocity_y", variant(c.vy));
        o->count = 0;
        run_cycle(*lvl, *o);
        EXPECT_EQ(o->x(), c.end_x) << c.vx << " " << c.vy;
        EXPECT_EQ(o->y(), c.end_y) << c.vx << " " << c.vy;
        // Some thousand pixels of level and margin, a few tests each, instead of 21 million.
        EXPECT_LT(o->count, 20000) << c.vx << " " << c.vy;
    }
}

TEST_F(CustomObjectMovement, SlopeUnderTheFeetRisingAhead) {
    // A 45 degree rise to the right from x 400, and its mirror image rising to the left from 639.
    for (int x = 400; x != 440; ++x) {
        lvl_->add_solid_rect(x, 400 - (x - 399), x + 1, 400, 100, 100, 0);
        lvl_->add_solid_rect(1039 - x, 400 - (x - 399), 1040 - x, 400, 100, 100, 0);
    }
    const custom_object_ptr right = walker_at(420, 379), left = walker_at(420, 379);
    left->set_face_right(false);
    ASSERT_TRUE(right->is_standing(*lvl_));
    EXPECT_EQ(right->slope_standing_on(1), 45);
    EXPECT_EQ(left->slope_standing_on(1), -45);
    EXPECT_EQ(right->slope_standing_on(6), 45);
    EXPECT_EQ(left->slope_standing_on(6), -45);
    // The property is the slope's side on the screen: the same under both, negated under the
    // mirror image rising ahead of an object facing left.
    const custom_object_ptr mirrored = walker_at(619, 379);
    mirrored->set_face_right(false);
    EXPECT_EQ(mirrored->slope_standing_on(1), 45);
    EXPECT_EQ(right->query_value("slope_standing_on").as_int(), -45);
    EXPECT_EQ(left->query_value("slope_standing_on").as_int(), -45);
    EXPECT_EQ(mirrored->query_value("slope_standing_on").as_int(), 45);
    const custom_object_ptr flat = walker_at(200, 400);
    EXPECT_EQ(flat->slope_standing_on(1), 0);
    EXPECT_EQ(flat->slope_standing_on(6), 0);
}

TEST_F(CustomObjectMovement, MoveToStandingFindsTheGroundBelowAndAboveTheFeet) {
    const custom_object_ptr above = walker_at(200, 300), sunk = walker_at(300, 420);
    above->move_to_standing(*lvl_);
    EXPECT_EQ(above->feet_y(), 400);
    sunk->move_to_standing(*lvl_);
    EXPECT_EQ(sunk->feet_y(), 400);
    // Nothing below in the air: it stays where it was.
    const level_ptr empty(new level("air"));
    empty->set_boundaries(rect(0, 0, 100, 100));
    const custom_object_ptr falling = walker_at(50, 50);
    falling->move_to_standing(*empty);
    EXPECT_EQ(falling->feet_y(), 50);
}

// The shipped meadow: flat ground at the left, then a hill whose slopes fall to the right by a
// pixel every two.
class CustomObjectMovementInTheMeadow : public shipped_frames {
protected:
    void take_content(const std::string& root) override {
        shipped_frames::take_content(root);
        std::filesystem::create_symlink(root + "/images/characters", "images/characters");
        std::filesystem::create_directories("data/objects");
        std::ofstream("data/objects/walker.cfg")
            << "[object_type]\nid=walker\n" << noting_handlers << body_animation()
            << "[/object_type]\n";
        custom_object_type::invalidate_all_objects();
    }
    void SetUp() override {
        saved_ = get_objects_hooks();
        objects_hooks hooks = saved_;
        hooks.object_functions = &test_commands;
        set_objects_hooks(hooks);
        shipped_frames::SetUp();
        notes().clear();
        lvl_.reset(load_level("meadow.cfg"));
        make_current(*lvl_);
    }
    void TearDown() override {
        lvl_.reset();
        custom_object_type::invalidate_all_objects();
        shipped_frames::TearDown();
        set_objects_hooks(saved_);
    }
    custom_object_ptr walker_at(int feet_x, int feet_y) {
        const custom_object_ptr o(new custom_object("walker", feet_x - 22, feet_y - 40, true));
        lvl_->add_character(o);
        return o;
    }

    level_ptr lvl_;
    objects_hooks saved_;
};

TEST_F(CustomObjectMovementInTheMeadow, AWalkerLandsClimbsTheHillAndWalksDownIt) {
    const custom_object_ptr o = walker_at(360, 300);
    o->set_value("accel_y", variant(60));
    run_cycles(*lvl_, {o}, 60);
    ASSERT_TRUE(o->is_standing(*lvl_));
    EXPECT_EQ(notes(), std::vector<std::string>{"walker:feet level"});
    EXPECT_EQ(o->feet_y(), 452);

    // Up the slope to the left, a pixel every two, never losing the ground.
    notes().clear();
    o->set_value("velocity_x", variant(-100));
    o->set_face_right(false);
    while (o->feet_x() > 354) {
        run_cycle(*lvl_, *o);
        ASSERT_TRUE(o->is_standing(*lvl_)) << o->feet_x();
        EXPECT_EQ(o->feet_y(), 448 + (o->feet_x() - 352) / 2) << o->feet_x();
    }
    // Down the slope to the right: the feet find the ground a pixel lower each second step.
    o->set_face_right(true);
    o->set_value("velocity_x", variant(100));
    while (o->feet_x() < 372) {
        run_cycle(*lvl_, *o);
        ASSERT_TRUE(o->is_standing(*lvl_)) << o->feet_x();
        EXPECT_EQ(o->feet_y(), 448 + (o->feet_x() - 352) / 2) << o->feet_x();
    }
    EXPECT_TRUE(notes().empty());
}

}  // namespace
