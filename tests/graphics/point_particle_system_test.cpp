/*
 * Runs point particle systems built from attribute lists and checks where, how many and in what
 * colour the points are drawn. A test makes a system for a followed object, processes it for some
 * cycles and reads the points back through OpenGL feedback, or from a saved frame when real pixels
 * matter. Many tests set the generation rate to 0 after the first cycle, so that a single particle
 * can be followed through its life. Positions and velocities are whole numbers in 1/1024 pixel,
 * which is why the expected values depend on truncation.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects_test_support.hpp"
#include "graphics/particle_system.hpp"

namespace {

typedef std::vector<std::pair<std::string, std::string>> attributes;

class PointParticleSystem : public effects_test {
protected:
    // A point system of the element's attributes, made for the object.
    particle_system_ptr make(attributes attrs) {
        // The attributes are passed by value, so adding the type leaves the caller's list
        // unchanged.
        attrs.insert(attrs.begin(), {"type", "point"});
        // The factory is kept in a member so that it lives on after this returns; the next call
        // replaces it.
        factory_ = particle_system_factory::create_factory(element("particle_system", attrs));
        return factory_->create(object.as_entity());
    }
    // Only advances the system. Drawing is separate, so a test can look at the same state more
    // than once.
    void run(const particle_system_ptr& system, int cycles) {
        for (int n = 0; n < cycles; ++n)
            system->process(object.as_entity());
    }
    // Draws the system and returns its vertices in drawing order, one for each live particle, so
    // the size is also the particle count.
    std::vector<fed_back_vertex> points(const particle_system_ptr& system) {
        return fed_back([&] { system->draw(rect(0, 0, 256, 192), object.as_entity()); });
    }
    std::vector<float> xs(const particle_system_ptr& system) {
        std::vector<float> out;
        for (const fed_back_vertex& v : points(system))
            out.push_back(v.x);
        return out;
    }

    followed_object object;

private:
    const_particle_system_factory_ptr factory_;
};

TEST_F(PointParticleSystem, GenerationRateSpawnsWholeParticlesAndCarriesTheRest) {
    // The rate is in thousandths of a particle per cycle. At 2500 the first cycle makes 2 and
    // carries 500, the second has 3000 and makes 3, giving totals of 2, 5, 7 and 10. The long life
    // keeps deaths out of the counts.
    const struct {
        const char* rate;
        std::vector<size_t> counts;
    } cases[] = {
        {"2500", {2, 5, 7, 10}},
        {"500", {0, 1, 1, 2}},
        {"1000", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        const particle_system_ptr system =
            make({{"generation_rate_millis", c.rate}, {"time_to_live", "100"}});
        for (size_t count : c.counts) {
            run(system, 1);
            EXPECT_EQ(points(system).size(), count) << "rate " << c.rate;
        }
    }
}

TEST_F(PointParticleSystem, ParticlesLiveForTheirTimeToLive) {
    object.x = 50;
    object.y = 40;
    // Time to live 0: drawn in the cycle of birth only.
    particle_system_ptr system = make({{"generation_rate_millis", "1000"}, {"velocity_x", "1024"}});
    run(system, 1);
    EXPECT_EQ(xs(system), std::vector<float>({50}));
    // The particle seen now is a new one at the start position; the first would have moved to 51.
    run(system, 1);
    EXPECT_EQ(xs(system), std::vector<float>({50}));

    // Time to live 3: moved three times, drawn four times, gone at the fourth cycle after birth.
    system =
        make({{"generation_rate_millis", "1000"}, {"velocity_x", "1024"}, {"time_to_live", "3"}});
    run(system, 1);
    // Stops further births, so that the list holds just the one particle.
    system->set_value("generation_rate", variant(0));
    EXPECT_EQ(xs(system), std::vector<float>({50}));
    for (float x : {51, 52, 53}) {
        run(system, 1);
        EXPECT_EQ(xs(system), std::vector<float>({x}));
    }
    run(system, 1);
    EXPECT_TRUE(points(system).empty());
}

TEST_F(PointParticleSystem, AccelerationIsTruncatedAndFollowsTheFacing) {
    object.x = 100;
    // One pixel per cycle more each cycle, backwards when the object faces left.
    for (bool right : {true, false}) {
        object.face_right = right;
        const particle_system_ptr system = make(
            {{"generation_rate_millis", "1000"}, {"accel_x", "1024000"}, {"time_to_live", "9"}});
        run(system, 1);
        system->set_value("generation_rate", variant(0));
        // The acceleration of 1024000 adds 1024 units, one pixel, to the velocity per cycle. A
        // particle moves before its velocity grows, so the steps are 0, 1 and 2 pixels: 100, 100,
        // 101, 103, or 100, 100, 99, 97 when facing left.
        std::vector<float> seen;
        for (int n = 0; n < 4; ++n) {
            seen.push_back(points(system).at(0).x);
            run(system, 1);
        }
        const int s = right ? 1 : -1;
        EXPECT_EQ(seen, std::vector<float>({100.0f, 100.0f, 100.0f + s, 100.0f + 3 * s}));
    }

    // accel_x 500 with velocity -3 (1/1024 pixel): velocities -2, -1, 0, 0, ...: the particle
    // comes to rest 6 units left of where it started, one pixel to the left.
    object.face_right = true;
    object.x = 10;
    // The steps are -3, -2 and -1 units, since -2.5 is cut to -2, -1.5 to -1 and -0.5 to 0. From
    // 10 * 1024 = 10240 that leaves 10234, and dividing by 1024 drops the fraction to 9.
    const particle_system_ptr system = make({{"generation_rate_millis", "1000"},
                                             {"velocity_x", "-3"},
                                             {"accel_x", "500"},
                                             {"time_to_live", "10000"}});
    run(system, 1);
    system->set_value("generation_rate", variant(0));
    run(system, 3000);
    EXPECT_EQ(xs(system), std::vector<float>({9}));
}

TEST_F(PointParticleSystem, ColourBytesWrap) {
    const particle_system_ptr system = make({{"generation_rate_millis", "1000"},
                                             {"red", "10"},
                                             {"alpha", "255"},
                                             {"alpha_delta", "-5"},
                                             {"time_to_live", "100"}});
    run(system, 1);
    system->set_value("generation_rate", variant(0));
    std::vector<int> alphas;
    // The alpha after n cycles is 255 - 5n. It reaches 0 at n = 51, and the next step, -5, wraps
    // to 251 instead of stopping at 0. The loop takes 53 samples to include that one.
    for (int n = 0; n < 53; ++n) {
        alphas.push_back(points(system).at(0).a);
        run(system, 1);
    }
    EXPECT_EQ(alphas[0], 255);
    EXPECT_EQ(alphas[1], 250);
    EXPECT_EQ(alphas[51], 0);
    EXPECT_EQ(alphas[52], 251);
    EXPECT_EQ(points(system).at(0).r, 10);
}

TEST_F(PointParticleSystem, ColourListRunsOverTheLifeFirstListedFirst) {
    // The space after the first comma is deliberate input: the list must be read the same with or
    // without it.
    const particle_system_ptr system = make({{"generation_rate_millis", "1000"},
                                             {"time_to_live", "10"},
                                             {"colors", "ff0000ff, 00ff00ff,0000ffff"}});
    run(system, 1);
    system->set_value("generation_rate", variant(0));
    std::vector<int> seen;  // 0 red, 1 green, 2 blue
    for (int n = 0; n <= 10; ++n) {
        const fed_back_vertex v = points(system).at(0);
        // Each listed colour has a single channel that is not 0, apart from alpha, so the first
        // one found names the colour.
        seen.push_back(v.r ? 0 : v.g ? 1 : 2);
        run(system, 1);
    }
    // These values follow from dividing the remaining life by 10 / (3 - 1) = 5 and counting from
    // the end of the list: 10 gives 2, red; 9 to 5 give 1, green; 4 to 0 give 0, blue. Red
    // therefore shows only in the cycle of birth.
    EXPECT_EQ(seen, std::vector<int>({0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
}

TEST_F(PointParticleSystem, ColourExpressionEntriesFollowTheListedOnes) {
    const particle_system_ptr system =
        make({{"generation_rate_millis", "1000"},
              {"time_to_live", "2"},
              {"colors", "ff0000ff"},
              {"colors_expression", "[[0, 255, 0, 255], [0, 0, 255, 128]]"}});
    run(system, 1);
    system->set_value("generation_rate", variant(0));
    std::vector<std::vector<int>> seen;
    for (int n = 0; n < 3; ++n) {
        const fed_back_vertex v = points(system).at(0);
        seen.push_back({v.r, v.g, v.b, v.a});
        run(system, 1);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{
                        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}}));
}

TEST_F(PointParticleSystem, ColourIndexStaysInTheList) {
    // Three colours over a life of 1: the divisor would be 0; a life of 3 gives divisor 1 and
    // index 3 at birth; a negative life gives negative indexes.
    const struct {
        const char* time_to_live;
        std::vector<int> reds;  // the red byte drawn in successive cycles
    } cases[] = {
        {"1", {2, 3}},
        {"3", {1, 1, 2, 3}},
        {"-2", {3}},
    };
    for (const auto& c : cases) {
        const particle_system_ptr system = make({{"generation_rate_millis", "1000"},
                                                 {"time_to_live", c.time_to_live},
                                                 {"colors", "010000ff,020000ff,030000ff"}});
        run(system, 1);
        system->set_value("generation_rate", variant(0));
        std::vector<int> reds;
        // Takes just as many samples as are expected, because at(0) throws once the particle is
        // gone.
        for (size_t n = 0; n < c.reds.size(); ++n) {
            reds.push_back(points(system).at(0).r);
            run(system, 1);
        }
        EXPECT_EQ(reds, c.reds) << "time to live " << c.time_to_live;
    }

    // One colour and no life at all: the particle's own colour.
    const particle_system_ptr system =
        make({{"generation_rate_millis", "1000"}, {"colors", "ffffffff"}, {"green", "7"}});
    // The listed white would give a green of 255, so 7 shows that the list was not applied.
    run(system, 1);
    EXPECT_EQ(points(system).at(0).g, 7);
}

TEST_F(PointParticleSystem, MalformedColourExpressionIsFatal) {
    // The inner list has three entries where a colour needs four. The death runs in a child
    // process, and the pattern accepts the printed list with or without spaces after the commas.
    EXPECT_DEATH(make({{"colors_expression", "[[1, 2, 3]]"}}),
                 "UNEXPECTED colors_expression: \\[1, ?2, ?3\\]");
}

// With a fixed seed the particles come out where the C library's sequence puts them: per
// particle the life, velocity x, velocity y, position x, position y, then red, green, blue,
// alpha, each drawn only when its random part is not 0.
TEST_F(PointParticleSystem, SeededRunGivesExactParticles) {
    object.x = 20;
    object.y = 30;
    const attributes attrs = {{"generation_rate_millis", "1500"},
                              {"time_to_live", "4"},
                              {"time_to_live_rand", "3"},
                              {"velocity_x", "1024"},
                              {"velocity_x_rand", "2048"},
                              {"velocity_y", "-512"},
                              {"velocity_y_rand", "1024"},
                              {"pos_x", "5"},
                              {"pos_x_rand", "40"},
                              {"pos_y_rand", "20"},
                              {"accel_y", "256000"},
                              {"red", "200"},
                              {"red_rand", "100"},
                              {"blue", "50"},
                              {"green_delta", "3"}};
    // Records the sequence first and seeds again before the system is made, so that both use the
    // same numbers. Four particles take six draws each, 24 of the 200.
    srand(1234);
    std::vector<int> r(200);
    for (int& v : r)
        v = rand();

    struct expected_particle {
        int ttl, vx, vy, x, y, red;
    };
    std::vector<expected_particle> expected;
    size_t at = 0;
    // Repeats the draws of one particle in the system's order. Green, blue and alpha have no
    // random part here and so take no number; an extra or missing draw would shift every later
    // value.
    const auto spawn = [&] {
        expected_particle p;
        p.ttl = 4 + r[at++] % 3;
        p.vx = 1024 + r[at++] % 2048;
        p.vy = -512 + r[at++] % 1024;
        // The object's 20 pixels, the offset of 5 and a random part below 40 pixels, all in 1/1024
        // pixel.
        p.x = 20 * 1024 + 5 * 1024 + r[at++] % (40 * 1024);
        p.y = 30 * 1024 + r[at++] % (20 * 1024);
        p.red = (200 + r[at++] % 100) % 256;
        expected.push_back(p);
    };
    // Cycles 1 to 3 spawn 1, 2 and 1 particles; each later cycle moves the older ones first.
    const auto move_all = [&] {
        // Position changes before velocity, and the acceleration of 256000 adds 256 units per
        // cycle. The shortest life is 4, so none of these particles dies within the three cycles.
        for (expected_particle& p : expected) {
            p.x += p.vx;
            p.y += p.vy;
            p.vy += 256;
            --p.ttl;
        }
    };
    spawn();
    move_all();
    spawn();
    spawn();
    move_all();
    spawn();

    srand(1234);
    const particle_system_ptr system = make(attrs);
    run(system, 3);
    const std::vector<fed_back_vertex> got = points(system);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n].x, float(expected[n].x / 1024)) << n;
        EXPECT_EQ(got[n].y, float(expected[n].y / 1024)) << n;
        EXPECT_EQ(got[n].r, expected[n].red) << n;
        // Green grows by 3 per move. The first particle has moved twice, the next two once and the
        // last not at all, which also shows that drawing goes from oldest to newest.
        EXPECT_EQ(got[n].g, (n == 0 ? 6 : n < 3 ? 3 : 0)) << n;
        EXPECT_EQ(got[n].b, 50) << n;
        EXPECT_EQ(got[n].a, 255) << n;
    }

    // The points land on those pixels.
    gl_test_support::clear_to(0, 0, 0);
    // The shift by half a pixel puts the points on pixel centres, so that rounding cannot move
    // them to a neighbour. It is undone after the draw.
    glTranslatef(0.5f, 0.5f, 0);
    system->draw(rect(0, 0, 256, 192), object.as_entity());
    glLoadIdentity();
    gl_test_support::save_frame("");
    for (size_t n = 0; n < got.size(); ++n) {
        const std::uint32_t word = pixel(expected[n].x / 1024, expected[n].y / 1024);
        EXPECT_EQ(word & 0xff, std::uint32_t(expected[n].red)) << n;
        EXPECT_EQ((word >> 16) & 0xff, 50u) << n;
    }
}

TEST_F(PointParticleSystem, DotSizeDoublesOnADoubleScaledScreen) {
    object.x = 100;
    object.y = 100;
    for (bool doubled : {true, false}) {
        preferences::set_virtual_screen_width(doubled ? 256 : 512);
        const particle_system_ptr system =
            make({{"generation_rate_millis", "1000"}, {"dot_size", "2"}, {"green", "255"}});
        run(system, 1);
        gl_test_support::clear_to(0, 0, 0);
        glTranslatef(0.5f, 0.5f, 0);
        system->draw(rect(0, 0, 256, 192), object.as_entity());
        glLoadIdentity();
        gl_test_support::save_frame(doubled ? "double" : "single");
        const std::vector<std::uint32_t> area = gl_test_support::read_frame(92, 92, 16, 16);
        int lit = 0;
        // Counts the pixels of the exact dot colour. A dot of size 2 covers 2 * 2 = 4, and doubled
        // 4 * 4 = 16; the 16x16 area around (100, 100) leaves room for both.
        for (std::uint32_t word : area)
            lit += word == rgba_word(0, 255, 0);
        EXPECT_EQ(lit, doubled ? 16 : 4);
    }
    // The loop ends with a width of 512, and this preference is not local to the test.
    preferences::set_virtual_screen_width(256);
}

TEST_F(PointParticleSystem, FormulasSetTheRateAndPositionButReadNothing) {
    object.x = 10;
    object.y = 10;
    const particle_system_ptr system =
        make({{"generation_rate_millis", "1000"}, {"time_to_live", "5"}});
    // Set before the first cycle, because the position is applied when a particle is born. The
    // values are whole pixels relative to the object: 10 + 7 = 17 and 10 - 3 = 7. With no velocity
    // the later cycles do not change them.
    system->set_value("pos_x", variant(7));
    system->set_value("pos_y", variant(-3));
    run(system, 1);
    system->set_value("generation_rate", variant(0));
    run(system, 2);
    const std::vector<fed_back_vertex> got = points(system);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 17);
    EXPECT_EQ(got[0].y, 7);
    // The rate was set above, yet reading it gives null: the value can be written but not queried.
    EXPECT_TRUE(system->get_value("generation_rate").is_null());
    EXPECT_FALSE(system->is_destroyed());
    EXPECT_TRUE(system->should_save());
}

}  // namespace
