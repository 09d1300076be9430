#include "level/water.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "graphics/gl_test_support.hpp"
#include "level/level.hpp"
#include "level_test_support.hpp"

namespace {

const unsigned char blue[4] = {180, 90, 0, 255};

TEST(Water, UnderWaterIs20PixelsAboveTheBottomEdge) {
    water w;
    w.add_area(rect(0, 100, 200, 100), blue, variant("pool"));
    const struct {
        rect r;
        bool under;
    } cases[] = {
        {rect::from_coordinates(10, 50, 30, 119), true},      // bottom edge (exclusive) 120
        {rect::from_coordinates(10, 50, 30, 118), false},     // 119
        {rect::from_coordinates(180, 150, 210, 160), true},   // middle 195
        {rect::from_coordinates(195, 150, 230, 160), false},  // middle 213, right of the area
        {rect::from_coordinates(10, 250, 30, 300), false},    // below it
    };
    for (const auto& c : cases) {
        rect area;
        variant obj;
        EXPECT_EQ(w.is_underwater(c.r, &area, &obj), c.under) << c.r;
        if (c.under) {
            EXPECT_EQ(area, rect(0, 100, 200, 100));
            EXPECT_EQ(obj, variant("pool"));
        }
    }
    EXPECT_TRUE(w.is_underwater(rect(10, 100, 20, 20)));
}

TEST(Water, ReadsAndWritesItsNode) {
    const water w(
        ksn::parse_ksn("[water]\n"
                       "[area]\nrect=\"0,0,63,31\"\ncolor=\"10, 20\"\n[/area]\n"
                       "[area]\nrect=\"-32,64,-1,95\"\ncolor=\"300,0,0,0,9\"\n"
                       "object=\"[1, 'x']\"\n[/area]\n"
                       "[area]\n[/area]\n[/water]"));
    EXPECT_EQ(w.zorder(), 15);
    ASSERT_EQ(w.areas().size(), 3u);
    const water::area& a = w.areas()[0];
    EXPECT_EQ(a.rect_, rect(0, 0, 64, 32));
    EXPECT_EQ(std::vector<int>(a.color, a.color + 4), (std::vector<int>{10, 20, 0, 0}));
    EXPECT_EQ(w.areas()[1].color[0], 44);
    EXPECT_EQ(w.areas()[1].obj.to_debug_string(), "[1, 'x']");
    EXPECT_EQ(w.areas()[2].rect_, rect());

    const ksn::node_ptr out = w.write();
    EXPECT_EQ(ksn::output(out), ksn::output(water(out).write()));
    EXPECT_EQ(out->attr("zorder").str(), "15");
    const auto second = std::next(out->begin_child("area"));
    EXPECT_EQ(second->second->attr("rect").str(), "-32,64,-1,95");
    EXPECT_EQ(second->second->attr("color").str(), "44,0,0,0");

    EXPECT_FALSE(out->has_attr("current_x_formula"));

    // Currents are written back, so that a level saved with them keeps them.
    const water currents(ksn::parse_ksn(
        "[water]\ncurrent_x_formula=\"speed * 2\"\ncurrent_y_formula=\"-1\"\n[/water]"));
    const ksn::node_ptr saved = currents.write();
    EXPECT_EQ(saved->attr("current_x_formula").str(), "speed * 2");
    EXPECT_EQ(saved->attr("current_y_formula").str(), "-1");
    const test_entity_ptr e = test_entity::make(0, 0);
    e->vars["speed"] = variant(3);
    int vx = 0, vy = 0;
    water(saved).get_current(*e, &vx, &vy);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(6, -1));

    EXPECT_EQ(water(ksn::parse_ksn("[water]\nzorder=0\n[/water]")).zorder(), 0);
    EXPECT_EQ(water(ksn::parse_ksn("[water]\nzorder=-4\n[/water]")).zorder(), -4);
}

TEST(Water, DeletingRemovesEveryAreaOfTheRect) {
    water w;
    w.add_area(rect(0, 0, 10, 10), blue, variant());
    w.add_area(rect(5, 0, 10, 10), blue, variant(1));
    w.add_area(rect(0, 0, 10, 10), blue, variant(2));
    w.delete_area(rect(0, 0, 10, 10));
    ASSERT_EQ(w.areas().size(), 1u);
    EXPECT_EQ(w.areas()[0].obj, variant(1));
}

// The level's solid columns at the top edge close the open stretches of the surface.
TEST(Water, SurfacesFollowTheSolidColumnsOfTheTopEdge) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(10, 0, 13, 5, 0, 0, 0);  // columns 10..12 at y 0
    lvl->add_solid_rect(19, 0, 20, 1, 0, 0, 0);  // column 19
    water w;
    w.add_area(rect(0, 0, 20, 10), blue, variant());  // ends on the solid column 19
    w.add_area(rect(5, 0, 10, 10), blue, variant());  // open to the last column 14
    w.add_area(rect(10, 0, 3, 10), blue, variant());  // all solid
    w.add_area(rect(40, 0, 30, 5), blue, variant());  // all open
    w.process(*lvl);
    const std::vector<std::vector<std::pair<int, int>>> expected = {
        {{0, 10}, {13, 19}}, {{5, 10}, {13, 14}}, {}, {{40, 69}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(w.areas()[i].surface_computed);
        EXPECT_EQ(w.areas()[i].surface_segments, expected[i]) << i;
    }
    // Found once: later solidity changes nothing.
    lvl->add_solid_rect(40, 0, 70, 1, 0, 0, 0);
    w.process(*lvl);
    EXPECT_EQ(w.areas()[3].surface_segments, expected[3]);
    EXPECT_EQ(w.areas()[3].distortion->area(), rect(40, 0, 30, 5));
}

TEST(Water, WavesBounceWithinTheirStretchAndFade) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(50, 0, 52, 1, 0, 0, 0);
    water w;
    w.add_area(rect(0, 0, 100, 50), blue, variant());
    w.process(*lvl);  // surfaces (0, 50) and (52, 99)
    w.add_wave(point(60, 10), -2, 10, 100, 0, 0);
    w.add_wave(point(51, 0), 3, 2, 100, 0, 0);     // in the gap: the area's x to x2
    w.add_wave(point(500, 10), 1, 10, 100, 0, 0);  // in no area
    const std::vector<water::wave>& waves = w.areas()[0].waves;
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(std::make_pair(waves[0].left, waves[0].right), std::make_pair(52, 99));
    EXPECT_EQ(std::make_pair(waves[1].left, waves[1].right), std::make_pair(0, 100));

    // From 60 by -2: at 52, 50 (below left) it turns and moves right from the next cycle.
    for (int i = 0; i < 5; ++i)
        w.process(*lvl);
    EXPECT_DOUBLE_EQ(waves[0].xpos, 50);
    EXPECT_DOUBLE_EQ(waves[0].xvelocity, 2);
    w.process(*lvl);
    EXPECT_DOUBLE_EQ(waves[0].xpos, 52);

    // A wave of height 2 is gone in its 346th cycle, one of 10 in its 748th.
    for (int i = 6; i < 345; ++i)
        w.process(*lvl);
    EXPECT_EQ(waves.size(), 2u);
    w.process(*lvl);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_NEAR(waves[0].height, 10 * std::pow(0.996, 346), 1e-9);
    for (int i = 346; i < 747; ++i)
        w.process(*lvl);
    EXPECT_EQ(waves.size(), 1u);
    w.process(*lvl);
    EXPECT_TRUE(waves.empty());

    // A wave whose length runs out dies with it.
    w.add_wave(point(10, 10), 0, 10, 3, 0, -1);
    w.process(*lvl);
    w.process(*lvl);
    EXPECT_EQ(waves.size(), 1u);
    w.process(*lvl);
    EXPECT_TRUE(waves.empty());
}

TEST(Water, CurrentsAreFormulasOfTheObject) {
    const water w(ksn::parse_ksn("[water]\ncurrent_x_formula=\"speed / 2.0\"\n[/water]"));
    const test_entity_ptr e = test_entity::make(0, 0);
    e->vars["speed"] = variant(7);
    int vx = 10, vy = 10;
    w.get_current(*e, &vx, &vy);
    // 3.5 adds its integer part; without a vertical formula nothing is added.
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(13, 10));
    w.get_current(*e, nullptr, &vy);
    e->vars["speed"] = variant(-7);
    w.get_current(*e, &vx, nullptr);
    EXPECT_EQ(std::make_pair(vx, vy), std::make_pair(10, 10));
}

// A level with a pond whose current pushes what swims in it to the right.
TEST(Water, ACurrentPushesAnObjectThroughTheLevel) {
    level_ptr lvl(new level("river"));
    lvl->get_or_create_water() = water(ksn::parse_ksn(
        "[water]\ncurrent_x_formula=\"if(x < 300, 40, 0)\"\n"
        "[area]\nrect=\"0,100,399,199\"\ncolor=\"0,80,160,255\"\n[/area]\n[/water]"));
    const test_entity_ptr fish(new test_entity(20, 140, true, 16, 16));
    fish->weight = 4;
    lvl->add_character(fish);
    lvl->set_active_chars({fish});
    for (int cycle = 0; cycle < 100; ++cycle) {
        int vx = 0, vy = 0;
        lvl->get_current(*fish, &vx, &vy);
        fish->set_centi_x(fish->centi_x() + vx * 10);
    }
    // 40 / 4 = 10, moving 100 hundredths, i.e. a pixel, a cycle.
    EXPECT_EQ(fish->x(), 20 + 100);
    fish->set_centi_x(299 * 100);
    int vx = 0, vy = 0;
    lvl->get_current(*fish, &vx, &vy);
    EXPECT_EQ(vx, 10);
    fish->set_centi_x(300 * 100);
    vx = 0;
    lvl->get_current(*fish, &vx, &vy);
    EXPECT_EQ(vx, 0);
}

class WaterDrawing : public gl_test {};

// One pixel of the back buffer (top-left origin) as a word of the GL layout, opaque.
std::uint32_t pixel_at(int x, int y) {
    std::uint32_t word = 0;
    glReadBuffer(GL_BACK);
    glReadPixels(x, gl_test_support::window_height - y - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &word);
    return word | 0xff000000;
}

// The body subtracts its colour from the scene; the open stretch of the surface is lit.
TEST_F(WaterDrawing, BodiesSubtractTheirColourAndSurfacesShine) {
    level_ptr lvl(new level);
    lvl->add_solid_rect(100, 0, 180, 200, 0, 0, 0);  // a rock splitting the surface
    water w;
    const unsigned char deep[4] = {120, 60, 10, 255};
    w.add_area(rect(40, 60, 180, 120), deep, variant());
    w.process(*lvl);
    ASSERT_EQ(w.areas()[0].surface_segments,
              (std::vector<std::pair<int, int>>{{40, 100}, {180, 219}}));

    glEnableClientState(GL_VERTEX_ARRAY);
    gl_test_support::clear_to(200, 190, 170);
    w.begin_drawing();
    EXPECT_TRUE(w.draw(0, 0, 256, 192));

    // Inside the body, away from the surface: (200 - 120, 190 - 60, 170 - 10).
    const std::uint32_t under = rgba_word(80, 130, 160);
    EXPECT_TRUE(gl_test_support::frame_matches("", 60, 100, 40, 40,
                                               std::vector<std::uint32_t>(1600, under)));
    // Outside, the scene is as it was.
    EXPECT_EQ(pixel_at(20, 100), rgba_word(200, 190, 170));
    EXPECT_EQ(pixel_at(100, 185), rgba_word(200, 190, 170));

    // The surface line over an open stretch is nearly white; over the rock, past the 20 pixels
    // the line fades over, there is none.
    const auto brightness = [](std::uint32_t word) {
        return int(word & 0xff) + int((word >> 8) & 0xff) + int((word >> 16) & 0xff);
    };
    int lit = 0, over_rock = 0;
    for (int y = 57; y < 64; ++y) {
        lit = std::max(lit, brightness(pixel_at(80, y)));
        over_rock = std::max(over_rock, brightness(pixel_at(140, y)));
    }
    EXPECT_GT(lit, 3 * 240);
    EXPECT_EQ(over_rock, brightness(rgba_word(200, 190, 170)));
    // The state is left for textured drawing.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_ADD);

    water none;
    EXPECT_FALSE(none.draw(0, 0, 256, 192));
}

}  // namespace

namespace {

TEST(WaterDeathTest, ACurrentThatIsNotANumberStopsTheProgram) {
    const water w(ksn::parse_ksn("[water]\ncurrent_y_formula=\"'fast'\"\n[/water]"));
    const test_entity_ptr e = test_entity::make(0, 0);
    int vx = 0, vy = 0;
    EXPECT_DEATH(w.get_current(*e, &vx, &vy), "expected int but found string");
}

}  // namespace
