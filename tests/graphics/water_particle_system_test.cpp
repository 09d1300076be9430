/*
 * Creates water particle systems from attribute lists and checks where their dots start, how they
 * move and what is drawn. The dots live in a square tile one repeat period wide: process moves
 * them, and draw repeats the tile over the part of the area that is on screen. Expected places
 * come either from the C library's random sequence, replayed with the same seed, or from the
 * field's own particles. Drawing is checked through the vertices fed back by GL and through pixels
 * of the frame.
 */
#include "graphics/water_particle_system.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "effects_test_support.hpp"

namespace {

typedef std::vector<std::pair<std::string, std::string>> attributes;

variant text(const std::string& s) {
    return variant(s);
}

variant list(const std::vector<int>& values) {
    std::vector<variant> v(values.begin(), values.end());
    return variant(&v);
}

class WaterParticleSystem : public effects_test {
protected:
    // Gives null if the factory made some other kind of system. The second pointer can be built
    // from a raw one because the reference count lives in the object. Each call replaces factory_,
    // so just the latest factory is held.
    boost::intrusive_ptr<water_particle_system> make(attributes attrs) {
        attrs.insert(attrs.begin(), {"type", "water"});
        factory_ = particle_system_factory::create_factory(element("particle_system", attrs));
        const particle_system_ptr system = factory_->create(object.as_entity());
        return boost::intrusive_ptr<water_particle_system>(
            dynamic_cast<water_particle_system*>(system.get()));
    }
    std::vector<fed_back_vertex> points(const particle_system& system, const rect& screen) {
        return fed_back([&] { system.draw(screen, object.as_entity()); });
    }

    followed_object object;

private:
    const_particle_system_factory_ptr factory_;
};

// Per particle the C library's sequence gives x, y and the random part of the speed.
TEST_F(WaterParticleSystem, SeededDotsRiseFiveToSevenPixelsAndWrap) {
    srand(77);
    std::vector<int> r(3 * 1500);
    for (int& v : r)
        v = rand();
    // Seeding again with the same value lets the system draw the 4500 numbers recorded above. That
    // works only if it takes them in the order x, y, speed for each dot and draws no others before
    // them.
    srand(77);
    const auto system = make({});
    ASSERT_TRUE(system);
    // A reference, not a copy, so the checks after the cycles see the moved dots.
    const std::vector<particle_field::particle>& got = system->field().particles();
    ASSERT_EQ(got.size(), 1500u);
    std::vector<int> y(1500);
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n].x, float(r[3 * n] % 1000)) << n;
        EXPECT_EQ(got[n].y, float(r[3 * n + 1] % 1000)) << n;
        EXPECT_EQ(got[n].speed, float(5 + r[3 * n + 2] % 3)) << n;
        y[n] = r[3 * n + 1] % 1000;
    }
    // The remainder keeps the sign, so a dot leaving the top goes negative instead of jumping to
    // the bottom: 3 - 5 gives -2, and -998 - 5 = -1003 wraps to -3. That keeps y above -1000. At
    // speed 7 the 300 cycles climb 2100, enough to wrap from any start.
    for (int cycle = 0; cycle < 300; ++cycle) {
        system->process(object.as_entity());
        for (size_t n = 0; n < got.size(); ++n)
            y[n] = (y[n] - int(got[n].speed)) % 1000;
    }
    for (size_t n = 0; n < got.size(); ++n) {
        ASSERT_EQ(got[n].y, float(y[n])) << n;
        EXPECT_EQ(got[n].x, float(r[3 * n] % 1000)) << n;
        EXPECT_GT(got[n].y, -1000);
    }
}

TEST_F(WaterParticleSystem, AreaIsARectangleTextOrAListOfCorners) {
    const auto system = make({});
    EXPECT_EQ(system->area(), rect(0, 0, 2, 2));
    system->set_value("area", text("10,20,110,220"));
    EXPECT_EQ(system->area(), rect::from_coordinates(10, 20, 110, 220));
    system->set_value("area", variant(0));
    system->set_value("area", list({1, 2, 30, 40}));
    EXPECT_EQ(system->area(), rect::from_coordinates(1, 2, 30, 40));
    // Neither a text nor four values: ignored.
    system->set_value("area", variant(5));
    system->set_value("area", list({1, 2, 3}));
    EXPECT_EQ(system->area(), rect::from_coordinates(1, 2, 30, 40));
    // The area can be set by name but not read back by name; area() is the way to see it.
    EXPECT_TRUE(system->get_value("area").is_null());
}

TEST_F(WaterParticleSystem, VelocityTurnsTheDirectionNotTheSpeed) {
    // Without a random part the dots share one speed, so a single expected step fits them all.
    const auto system = make({{"velocity_rand", "0"}, {"number_of_particles", "4"}});
    system->set_value("velocity_x", variant(5));
    EXPECT_EQ(system->field().direction_x(), 1.0f);
    EXPECT_EQ(system->field().direction_y(), -1.0f);
    // Has to be a copy, since process changes the field's own particles.
    std::vector<particle_field::particle> before = system->field().particles();
    system->process(object.as_entity());
    for (size_t n = 0; n < before.size(); ++n) {
        // Each axis moves the full 5, with no shortening for the diagonal. A dot at x 999 goes to
        // 1004 and wraps to 4, and one at y 3 goes to -2.
        EXPECT_EQ(system->field().particles()[n].x, float(int(before[n].x + 5) % 1000));
        EXPECT_EQ(system->field().particles()[n].y, float(int(before[n].y - 5) % 1000));
    }
    // No speed at all: the dots stand still.
    const auto still = make({{"velocity_y", "0"}, {"velocity_rand", "0"}});
    before = still->field().particles();
    still->process(object.as_entity());
    EXPECT_EQ(still->field().particles()[7].y, before[7].y);
}

TEST_F(WaterParticleSystem, TileRepeatsOverTheVisiblePartOfTheAreaOnly) {
    // The dots' places must not depend on the cases run before.
    srand(17);
    const auto system = make({{"number_of_particles", "3"},
                              {"repeat_period", "64"},
                              {"color", "160,200,255,255"},
                              {"dot_size", "2"}});
    const rect screen(0, 0, 256, 192);
    // The area covers the screen: every tile position of every dot inside the window.
    system->set_value("area", text("-100,-100,1000,1000"));
    std::set<std::pair<int, int>> expected;
    for (const particle_field::particle& p : system->field().particles()) {
        // A new dot lies inside the first tile, so stepping by 64 gives 4 columns and 3 rows in a
        // 256 x 192 window. A dot at x 10 appears at 10, 74, 138 and 202.
        for (int y = int(p.y); y < 192; y += 64) {
            for (int x = int(p.x); x < 256; x += 64)
                expected.insert({x, y});
        }
    }
    std::set<std::pair<int, int>> got;
    for (const fed_back_vertex& v : points(*system, screen)) {
        got.insert({int(v.x), int(v.y)});
        EXPECT_EQ(v.b, 255);
        EXPECT_EQ(v.g, 200);
    }
    EXPECT_EQ(got, expected);

    // Part of the screen: only what lies in the area.
    system->set_value("area", text("20,30,100,120"));
    const std::vector<fed_back_vertex> part = points(*system, screen);
    EXPECT_FALSE(part.empty());
    for (const fed_back_vertex& v : part) {
        // The corners are 20,30 and 100,120; the upper bounds allow one pixel beyond them.
        EXPECT_GE(v.x, 20);
        EXPECT_LE(v.x, 101);
        EXPECT_GE(v.y, 30);
        EXPECT_LE(v.y, 121);
    }

    // Off screen: nothing.
    system->set_value("area", text("300,300,400,400"));
    EXPECT_TRUE(points(*system, screen).empty());

    // The dots are drawn on those pixels.
    system->set_value("area", text("0,0,255,191"));
    gl_test_support::clear_to(0, 0, 0);
    // Moves the points from pixel corners to pixel centres, so a dot at whole coordinates colours
    // that very pixel. The matrix is reset afterwards.
    glTranslatef(0.5f, 0.5f, 0);
    system->draw(screen, object.as_entity());
    glLoadIdentity();
    gl_test_support::save_frame("");
    for (const auto& at : expected) {
        // Dots in the last column or row lie on the edge of the area and are left out of the
        // check.
        if (at.first < 255 && at.second < 191) {
            EXPECT_EQ(pixel(at.first, at.second), rgba_word(160, 200, 255)) << at.first;
        }
    }
}

TEST_F(WaterParticleSystem, MissingColourDrawsTransparentDots) {
    const auto system = make({{"number_of_particles", "50"}, {"repeat_period", "64"}});
    system->set_value("area", text("0,0,255,191"));
    system->draw(rect(0, 0, 256, 192), object.as_entity());
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(0, 0, 256, 192);
    // A set with one element means that no pixel differs from black. Nothing is cleared here, so
    // the frame has to be black when the test starts.
    EXPECT_EQ(std::set<std::uint32_t>(frame.begin(), frame.end()),
              std::set<std::uint32_t>({rgba_word(0, 0, 0)}));
}

TEST_F(WaterParticleSystem, DotSizeIsHalvedUnlessTheScreenIsDoubleScaled) {
    const struct {
        const char* size;
        bool doubled;
        float drawn;
    } cases[] = {{"1", true, 1}, {"1", false, 1}, {"4", true, 4}, {"4", false, 2}};
    // At a virtual width of 512 the size is halved, so 4 is drawn as 2, but 1 stays 1 and does not
    // vanish. The size is read after draw, which leaves it set in GL.
    for (const auto& c : cases) {
        preferences::set_virtual_screen_width(c.doubled ? 256 : 512);
        const auto system = make({{"dot_size", c.size}, {"number_of_particles", "100"}});
        system->set_value("area", text("0,0,999,999"));
        system->draw(rect(0, 0, 256, 192), object.as_entity());
        GLfloat size = 0;
        glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, c.drawn) << c.size << (c.doubled ? " doubled" : "");
    }
    // The preference outlives the test, so it is put back.
    preferences::set_virtual_screen_width(256);
}

TEST_F(WaterParticleSystem, TileOriginIsTheCornerAtOrBefore) {
    // Rounds down to a multiple of the period, also below zero: -1 with period 64 gives -64. An
    // exact negative multiple goes one tile further back, -1000 to -2000, which still lies at or
    // before the value.
    const int cases[][3] = {
        {-1500, 1000, -2000}, {-1000, 1000, -2000}, {1500, 1000, 1000},
        {0, 1000, 0},         {999, 1000, 0},       {-1, 64, -64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(particle_field::tile_origin(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST_F(WaterParticleSystem, ElementWithoutARepeatPeriodOrWithTooManyParticlesIsRefused) {
    const attributes broken[] = {
        {{"repeat_period", "0"}},
        {{"repeat_period", "-5"}},
        {{"number_of_particles", "-1"}},
        {{"number_of_particles", "100001"}},
    };
    for (const attributes& attrs : broken) {
        attributes a = attrs;
        a.insert(a.begin(), {{"type", "water"}, {"id", "pool"}});
        try {
            particle_system_factory::create_factory(element("particle_system", a));
            ADD_FAILURE() << attrs[0].first << " " << attrs[0].second << " accepted";
        } catch (const particle_system_factory::error& e) {
            // Position 0 means the message opens with the element's id, so a broken element can be
            // found among several.
            EXPECT_EQ(e.message.find("PARTICLE SYSTEM 'pool': "), 0u) << e.message;
        }
    }
}

}  // namespace
