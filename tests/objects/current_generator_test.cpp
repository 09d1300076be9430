#include "objects/current_generator.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_writer.hpp"
#include "level/level.hpp"
#include "objects/test_entity.hpp"

namespace {

struct push {
    int vx, vy;
    std::string report;
};

// The velocity after the generator's push, from (vx, vy), and what it printed.
push pushed(current_generator& g, int x, int y, int tx, int ty, int mass, int vx = 0, int vy = 0) {
    diagnostics::capture report;
    g.generate(x, y, tx, ty, mass, &vx, &vy);
    return push{vx, vy, report.take()};
}

TEST(RadialCurrents, PushAwayFromTheCentreByTheSumOfTheComponents) {
    radial_current_generator g(200, 100);
    push p = pushed(g, 10, 20, 60, 20, 5);
    EXPECT_EQ(p.vx, 100);
    EXPECT_EQ(p.vy, 0);
    EXPECT_EQ(p.report, "DO_CURRENT: 10,20 ~ 60,20: 100 x 1,0\n");
    // d = 50, power 100, direction (30, 40) / 70.
    p = pushed(g, 0, 0, 30, 40, 1);
    EXPECT_EQ(p.vx, 42);
    EXPECT_EQ(p.vy, 57);
    EXPECT_EQ(p.report, "DO_CURRENT: 0,0 ~ 30,40: 100 x 0.428571,0.571429\n");
    EXPECT_EQ(pushed(g, 0, 0, -30, -40, 1, 10, 10).vx, 10 - 42);
    // At the radius, outside it, and at the centre: nothing, and nothing printed.
    for (const auto& target : {point(100, 0), point(0, -100), point(71, 71), point(0, 0)}) {
        p = pushed(g, 0, 0, target.x, target.y, 1, 3, 4);
        EXPECT_EQ(std::make_pair(p.vx, p.vy), std::make_pair(3, 4)) << target.to_string();
        EXPECT_EQ(p.report, "") << target.to_string();
    }
    radial_current_generator pull(-200, 100);
    EXPECT_EQ(pushed(pull, 0, 0, 50, 0, 1).vx, -100);
}

TEST(RectCurrents, PullTowardTheirVelocityWithoutPassingIt) {
    // 100 pixels high: the push is ((x2 - x)^2 * k) / 100^2, k = (v - max(vx, 0)) * 1000 / 1000.
    rect_current_generator right(rect(0, 0, 200, 100), 500, 0, 1000);
    EXPECT_EQ(pushed(right, 0, 0, 150, 50, 1, 500, 0).vx, 500);
    EXPECT_EQ(pushed(right, 0, 0, 150, 50, 1, 600, 0).vx, 600);
    // k = 100, push 2500 * 100 / 10000 = 25.
    EXPECT_EQ(pushed(right, 0, 0, 150, 50, 1, 400, 0).vx, 425);
    // Far from the right edge the push would pass 500.
    EXPECT_EQ(pushed(right, 0, 0, 0, 50, 1, 400, 0).vx, 500);
    // Heavier, weaker: k = 500 * 1000 / 4000 = 125, push 2500 * 125 / 10000 = 31.
    EXPECT_EQ(pushed(right, 0, 0, 150, 50, 4).vx, 31);

    rect_current_generator left(rect(0, 0, 200, 100), -500, 0, 1000);
    // From the left edge: 150^2 * -500 / 10000 = -1125, no further than -500.
    EXPECT_EQ(pushed(left, 0, 0, 150, 50, 1).vx, -500);
    EXPECT_EQ(pushed(left, 0, 0, 10, 50, 1).vx, -5);

    rect_current_generator down(rect(0, 0, 200, 100), 0, 300, 1000);
    EXPECT_EQ(pushed(down, 0, 0, 50, 90, 1).vy, 3);

    // Outside the rect, or no velocity: nothing.
    EXPECT_EQ(pushed(right, 0, 0, 200, 50, 1, 7, 7).vx, 7);
    rect_current_generator still(rect(0, 0, 200, 100), 0, 0, 1000);
    const push p = pushed(still, 0, 0, 50, 50, 1, 7, 8);
    EXPECT_EQ(std::make_pair(p.vx, p.vy), std::make_pair(7, 8));
    EXPECT_EQ(p.report, "");
}

TEST(RectCurrents, UpwardOnesSkipFallingBodiesInTheirUpperHalf) {
    rect_current_generator up(rect(0, 100, 50, 40), 0, -200, 3);
    push p = pushed(up, 0, 0, 10, 110, 1, 0, 5);
    EXPECT_EQ(p.vy, 5);
    EXPECT_EQ(p.report, "DIST: 10/40 5\nCANCEL\n");
    // In the lower half: -200 * 3 / 1000 = 0 for mass 1...
    p = pushed(up, 0, 0, 10, 130, 1, 0, 5);
    EXPECT_EQ(p.vy, 5);
    EXPECT_EQ(p.report, "DIST: 30/40 5\n");
    // ... and without bound for a strong one.
    rect_current_generator strong(rect(0, 100, 50, 40), 0, -200, 30000);
    EXPECT_EQ(pushed(strong, 0, 0, 10, 130, 2, 0, -100).vy, -100 - 3000);
    EXPECT_EQ(pushed(strong, 0, 0, 10, 105, 2, 0, -100).vy, -100 - 3000);
    // Already rising faster than the current: nothing.
    EXPECT_EQ(pushed(strong, 0, 0, 10, 130, 2, 0, -5000).vy, -5000);
}

// In 32 bits, h x h of a rect 65,536 pixels high is 0 (a division by zero ending the program),
// and over 46,340 it wraps around.
TEST(RectCurrents, TallRectsPushAsTheFiguresSay) {
    rect_current_generator tall(rect(0, 0, 70000, 65536), 500, 0, 1000);
    // 69990^2 * 500 / 65536^2 = 570, held at 500.
    EXPECT_EQ(pushed(tall, 0, 0, 10, 10, 1).vx, 500);
    rect_current_generator square(rect(0, 0, 50000, 50000), 500, 0, 1000);
    // 25000^2 * 500 / 50000^2 = 125.
    EXPECT_EQ(pushed(square, 0, 0, 25000, 25000, 1).vx, 125);
    rect_current_generator huge(rect(0, 0, 2000000000, 2000000000), 0, 300, 2000000000);
    // k = 300 * 2e9 / 1000 = 6e8, times the square of a distance near 2e9, held at 300.
    EXPECT_EQ(pushed(huge, 0, 0, 10, 10, 1).vy, 300);
}

TEST(CurrentGenerators, WrittenAndCreatedAgainAreEqual) {
    rect_current_generator r(rect(10, 20, 30, 40), 0, -200, 3);
    const ksn::node_ptr written = r.write();
    EXPECT_EQ(written->name(), "current_generator");
    EXPECT_EQ(written->attr("type").str(), "rect");
    EXPECT_EQ(written->attr("rect").str(), "10,20,39,59");
    EXPECT_EQ(written->attr("xvelocity").str(), "0");
    EXPECT_EQ(written->attr("yvelocity").str(), "-200");
    EXPECT_EQ(written->attr("strength").str(), "3");
    const current_generator_ptr again = current_generator::create(written);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ksn::output(again->write()), ksn::output(written));

    radial_current_generator radial(-7, 90);
    const current_generator_ptr round = current_generator::create(radial.write());
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(ksn::output(round->write()), ksn::output(radial.write()));
    EXPECT_EQ(radial.write()->attr("intensity").str(), "-7");

    for (const char* type : {"", "wave", "Rect"}) {
        ksn::node_ptr n(new ksn::node("current_generator"));
        n->set_attr("type", ksn::value(type));
        EXPECT_EQ(current_generator::create(n), nullptr) << type;
    }
    EXPECT_TRUE(r.get_value("rect").is_null());
}

// Objects with a generator push the others between the centres of their bodies.
TEST(CurrentGenerators, AnObjectsGeneratorPushesTheOthersInTheLevel) {
    const auto body = test_entity::make_frame("id=box\nrect=0,0,7,7\ncollide=0,0,7,7");
    const test_entity_ptr source(new test_entity(body, 100, 100));
    const test_entity_ptr target(new test_entity(body, 150, 100));
    source->set_current_generator(new radial_current_generator(200, 100));
    level lvl("currents");
    lvl.add_character(source);
    lvl.add_character(target);
    lvl.set_active_chars({source, target});
    int vx = 0, vy = 0;
    diagnostics::capture report;
    lvl.get_current(*target, &vx, &vy);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(100, 0));
    EXPECT_EQ(report.take(), "DO_CURRENT: 108,108 ~ 158,108: 100 x 1,0\n");
    source->set_current_generator(nullptr);
    lvl.get_current(*target, &vx, &vy);
    EXPECT_EQ(vx, 100);
}

}  // namespace
