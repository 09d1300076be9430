/*
 * Tests the simple particle system from its element to its pixels: spawning, movement, ageing,
 * fading, mirroring, random draws and refused input. A test makes a system through a factory,
 * steps it a number of cycles and looks at its particles. Since particles are private to the
 * system, they are read back from the global vertex and colour arrays that drawing fills.
 * Attributes for rates, speeds and accelerations are in thousandths, so 1000 means one particle or
 * one pixel per cycle. Tests with random ranges seed rand() and work out the same draws
 * themselves.
 */
#include "graphics/particle_system.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects_test_support.hpp"
#include "foundation/diagnostics.hpp"

namespace {

using gl_test_support::frame_matches;

typedef std::vector<std::pair<std::string, std::string>> attributes;

// A 4 x 4 ball: a dark outline, a lit upper left and a shaded lower right.
std::vector<std::uint32_t> ball(int r, int g, int b) {
    const std::uint32_t o = rgba_word(r / 4, g / 4, b / 4), l = rgba_word(r, g, b),
                        s = rgba_word(r / 2, g / 2, b / 2);
    // The shape has no symmetry from left to right or top to bottom, so a flipped image would not
    // match.
    return {o, l, l, o, l, l, s, o, l, s, s, o, o, o, o, o};
}

// One drawn particle: its quad and, with delta_a, its alpha.
struct quad {
    // The first vertex and the one opposite it, as drawn. For an object facing left the quad runs
    // leftwards and left is greater than right.
    float left, top, right, bottom;
    int alpha;
};

class SimpleParticleSystem : public effects_test {
protected:
    // Tests run in folders of their own, so the images are written anew each time, after the base
    // setup has changed folder.
    void SetUp() override {
        effects_test::SetUp();
        write_image("images/red.png", make_gl_surface(4, 4, ball(240, 64, 32)));
        write_image("images/blue.png", make_gl_surface(4, 4, ball(48, 96, 240)));
    }

    static ksn::node_ptr animation(const std::string& image, attributes extra = {}) {
        attributes attrs = {
            {"id", "spark"}, {"image", image}, {"rect", "0,0,3,3"}, {"duration", "1"}};
        // The extras come after the defaults, so a name given twice, such as duration, takes the
        // later value.
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return element("animation", attrs);
    }
    static ksn::node_ptr system_element(attributes attrs, std::vector<ksn::node_ptr> animations) {
        // attrs is a copy, so the caller's list stays without the type.
        attrs.insert(attrs.begin(), {"type", "simple"});
        ksn::node_ptr node = element("particle_system", attrs);
        for (const ksn::node_ptr& a : animations)
            node->add_child(a);
        return node;
    }
    // The factory is kept in the fixture to outlive this call. A second make() replaces it, so a
    // test is done with one system before it steps the next.
    particle_system_ptr make(const attributes& attrs,
                             std::vector<ksn::node_ptr> animations = {animation("red.png")}) {
        factory_ = particle_system_factory::create_factory(system_element(attrs, animations));
        return factory_->create(object.as_entity());
    }
    // The object is handed over anew in each cycle, which is why moving or turning it between runs
    // takes effect at once.
    void run(const particle_system_ptr& system, int cycles) {
        for (int n = 0; n < cycles; ++n)
            system->process(object.as_entity());
    }
    // Draws the system and reads its particles back from the arrays it drew from.
    std::vector<quad> quads(const particle_system_ptr& system) {
        // Without clearing, a system that draws nothing would seem to have the particles of the
        // drawing before.
        graphics::global_vertex_array().clear();
        graphics::global_vertex_color_array().clear();
        system->draw(rect(0, 0, 256, 192), object.as_entity());
        const std::vector<GLfloat>& v = graphics::global_vertex_array();
        const std::vector<GLubyte>& c = graphics::global_vertex_color_array();
        std::vector<quad> out;
        // A particle takes six vertices of two floats, 12 in all, and its fifth vertex is the
        // corner opposite the first. Colours have four bytes per vertex, so the second particle, n
        // = 12, starts at vertex 6 and has its alpha at byte 6 * 4 + 3 = 27. An empty colour array
        // means drawing without alpha, given as -1.
        for (size_t n = 0; n + 12 <= v.size(); n += 12) {
            out.push_back(
                quad{v[n], v[n + 1], v[n + 8], v[n + 9], c.empty() ? -1 : int(c[n / 2 * 4 + 3])});
        }
        return out;
    }

    followed_object object;

private:
    const_particle_system_factory_ptr factory_;
};

TEST_F(SimpleParticleSystem, SpawnRateCarriesThousandths) {
    particle_system_ptr system = make({{"spawn_rate", "1500"}});
    std::vector<size_t> counts;
    for (int n = 0; n < 4; ++n) {
        run(system, 1);
        counts.push_back(quads(system).size());
    }
    // The remainder is carried over: 1500 gives 1 and leaves 500, then 2000 gives 2 and leaves 0,
    // and so on, for totals of 1, 3, 4 and 6.
    EXPECT_EQ(counts, std::vector<size_t>({1, 3, 4, 6}));

    system = make({{"spawn_rate", "1"}, {"time_to_live", "5000"}});
    // After 999 cycles the carry is 999, one thousandth short of a particle.
    run(system, 999);
    EXPECT_TRUE(quads(system).empty());
    run(system, 1);
    EXPECT_EQ(quads(system).size(), 1u);
}

TEST_F(SimpleParticleSystem, GenerationsMoveAfterBirthAndExpireBeforeMoving) {
    object.x = 10;
    object.y = 20;
    const particle_system_ptr system = make({{"spawn_rate", "1000"},
                                             {"time_to_live", "3"},
                                             {"velocity_x", "1000"},
                                             {"accel_y", "500"}});
    run(system, 1);
    std::vector<quad> q = quads(system);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].left, 10);
    EXPECT_EQ(q[0].top, 20);
    // The 4-pixel frame is drawn at twice its size: 10 + 8 = 18.
    EXPECT_EQ(q[0].right, 18);
    EXPECT_EQ(q[0].bottom, 28);
    run(system, 2);
    q = quads(system);
    ASSERT_EQ(q.size(), 3u);
    // Born in cycle 1, this one has moved twice. A move uses the speed from before the
    // acceleration, so y gained 0 and then 0.5. The particles come out oldest first.
    EXPECT_EQ(q[0].left, 12);
    EXPECT_EQ(q[0].top, 20.5f);
    EXPECT_EQ(q[1].left, 11);
    EXPECT_EQ(q[2].left, 10);
    // Cycle 4: the first generation is 3 cycles old and goes before anything moves.
    run(system, 1);
    q = quads(system);
    ASSERT_EQ(q.size(), 3u);
    // This is the second generation, now where the first was a cycle ago.
    EXPECT_EQ(q[0].left, 12);
    EXPECT_EQ(q[0].top, 20.5f);
}

TEST_F(SimpleParticleSystem, AlphaFadesWithAgeAndStopsAtZero) {
    // The values follow 256 - age * delta_a, held between 0 and 255: with 100 that is 156, 56 and
    // then 0 instead of -44. A negative delta_a therefore stays at 255, and 0 draws without a
    // colour array.
    const struct {
        const char* delta_a;
        std::vector<int> alphas;  // at ages 0, 1, 2, 3
    } cases[] = {
        {"1", {255, 255, 254, 253}},
        {"100", {255, 156, 56, 0}},
        {"-50", {255, 255, 255, 255}},
        {"0", {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        const particle_system_ptr system =
            make({{"spawn_rate", "1000"}, {"delta_a", c.delta_a}, {"time_to_live", "10"}});
        run(system, 1);
        // With no more births, the particle at index 0 is the same one at every age.
        system->set_value("spawn_rate", variant(0));
        std::vector<int> alphas;
        for (int n = 0; n < 4; ++n) {
            alphas.push_back(quads(system).at(0).alpha);
            run(system, 1);
        }
        EXPECT_EQ(alphas, c.alphas) << "delta_a " << c.delta_a;
    }
}

TEST_F(SimpleParticleSystem, FacingLeftMirrorsAboutTheFrameWidth) {
    object.x = 100;
    object.y = 50;
    object.frame_width = 20;
    object.face_right = false;
    const particle_system_ptr system = make({{"spawn_rate", "1000"},
                                             {"min_x", "2"},
                                             {"max_x", "5"},
                                             {"velocity_x", "1000"},
                                             {"accel_x", "1000"},
                                             {"time_to_live", "10"}});
    // The system draws the animation first and then the x offset, and no more, since its other
    // ranges are empty. The first value is dropped here to get at the second.
    srand(99);
    const int animation_draw = rand();
    (void)animation_draw;
    const float offset = float((rand() % 3000) / 1000.0);
    // Seeded again so that the system draws the same two values.
    srand(99);
    run(system, 1);
    system->set_value("spawn_rate", variant(0));
    std::vector<quad> q = quads(system);
    ASSERT_EQ(q.size(), 1u);
    // The range 2 to 5 is mirrored in the frame from 100 to 120: it starts at 120 - 5 = 115 and
    // ends at 120 - 2 = 118.
    const float x = 100 + 20 - 5 + offset;
    EXPECT_FLOAT_EQ(q[0].left, x);
    // The quad extends to the left of the particle.
    EXPECT_FLOAT_EQ(q[0].right, x - 8);
    // Velocity -1, and the acceleration backwards too: -1, -2, ...
    run(system, 2);
    // Moves of -1 and -2 add up to -3, and the speed is now -3.
    EXPECT_FLOAT_EQ(quads(system).at(0).left, x - 3);

    // Turning mirrors the acceleration and the drawing at once; the velocity stays (-3).
    object.face_right = true;
    EXPECT_FLOAT_EQ(quads(system).at(0).right, x - 3 + 8);
    run(system, 1);
    // Still moving at -3, to x - 6; then the acceleration, now forwards, makes the speed -2, and
    // the next cycle ends at x - 8.
    EXPECT_FLOAT_EQ(quads(system).at(0).left, x - 6);
    run(system, 1);
    EXPECT_FLOAT_EQ(quads(system).at(0).left, x - 8);
}

TEST_F(SimpleParticleSystem, MagnitudeActsAlongTheRotation) {
    const particle_system_ptr system =
        make({{"spawn_rate", "1000"}, {"velocity_magnitude", "1000"}, {"velocity_rotate", "90"}});
    run(system, 2);
    const quad q = quads(system).at(0);
    // A rotation of 90 points along positive x, and the older particle has moved once. The small y
    // is the cosine of an angle just short of a right angle: cos(90 * 3.14 / 180) is about 0.0008.
    EXPECT_NEAR(q.left, 1.0, 1e-5);
    EXPECT_NEAR(q.top, 0.0008, 1e-5);
}

TEST_F(SimpleParticleSystem, NegativeSpawnRateEndsTheSystemWithItsLastGeneration) {
    const particle_system_ptr system = make({{"spawn_rate", "1000"}, {"time_to_live", "3"}});
    run(system, 2);
    EXPECT_TRUE(system->should_save());
    // A negative rate stops the births and, at once, the saving; the system lives on until its
    // particles are gone. The second generation, born in cycle 2, is 3 cycles old in cycle 5, so
    // the end comes with the third run from here.
    system->set_value("spawn_rate", variant(-1));
    EXPECT_FALSE(system->should_save());
    EXPECT_FALSE(system->is_destroyed());
    run(system, 2);
    EXPECT_FALSE(system->is_destroyed());
    run(system, 1);
    EXPECT_TRUE(system->is_destroyed());
}

TEST_F(SimpleParticleSystem, SystemTimeToLiveCountsThePrePumpedCycles) {
    const struct {
        const char* time_to_live;
        const char* pre_pump;
        // The count goes down in pre-pumped cycles too, and the system ends when a regular cycle
        // brings it to exactly 0. 5 with 2 pre-pumped leaves 3. 2 with 2 is already at 0 when
        // regular cycles begin, so it goes on to -1 and below without ending, as a start of -1
        // does.
        int destroyed_after;  // regular cycles; -1: never within 20
    } cases[] = {{"5", "2", 3}, {"2", "2", -1}, {"1", "0", 1}, {"-1", "0", -1}};
    for (const auto& c : cases) {
        const particle_system_ptr system =
            make({{"system_time_to_live", c.time_to_live}, {"pre_pump_cycles", c.pre_pump}});
        int destroyed_after = -1;
        for (int n = 1; n <= 20 && destroyed_after < 0; ++n) {
            run(system, 1);
            if (system->is_destroyed()) destroyed_after = n;
        }
        EXPECT_EQ(destroyed_after, c.destroyed_after) << c.time_to_live << " " << c.pre_pump;
    }
}

TEST_F(SimpleParticleSystem, PrePumpedSystemStartsWithParticles) {
    const particle_system_ptr system =
        make({{"spawn_rate", "1000"}, {"pre_pump_cycles", "4"}, {"velocity_y", "2000"}});
    // No run() before this: the four cycles happened while the system was created. The oldest
    // particle was born in the first and moved 3 times by 2 pixels, to 6.
    const std::vector<quad> q = quads(system);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].top, 6);
    // The default of -1 is counted down like any other value: -1 - 4 = -5.
    EXPECT_EQ(system->get_value("system_time_to_live").as_int(), -5);
}

TEST_F(SimpleParticleSystem, FormulasReadAndSetTheFields) {
    const particle_system_ptr system = make({{"spawn_rate", "250"}, {"delta_g", "7"}});
    EXPECT_EQ(system->get_value("spawn_rate").as_int(), 250);
    EXPECT_EQ(system->get_value("delta_g").as_int(), 7);
    // Not set above, so this is the default.
    EXPECT_EQ(system->get_value("time_to_live").as_int(), 50);
    system->set_value("spawn_rate", variant(3000));
    EXPECT_EQ(system->get_value("spawn_rate").as_int(), 3000);
    run(system, 1);
    EXPECT_EQ(quads(system).size(), 3u);

    // An unknown name is passed over silently: setting it does nothing visible, reading it gives
    // null, and no diagnostic is written.
    diagnostics::capture captured;
    system->set_value("colour", variant(1));
    EXPECT_TRUE(system->get_value("colour").is_null());
    EXPECT_EQ(captured.take(), "");
}

TEST_F(SimpleParticleSystem, AnimationRectangleGivesTheDrawnSize) {
    write_image("images/big.png",
                make_gl_surface(8, 8, std::vector<std::uint32_t>(64, rgba_word(1, 2, 3))));
    const particle_system_ptr system = make(
        {{"spawn_rate", "1000"}},
        {element("animation", {{"image", "big.png"}, {"rect", "0,0,7,7"}, {"duration", "5"}})});
    run(system, 1);
    const quad q = quads(system).at(0);
    // The rectangle 0,0,7,7 is 8 pixels each way, corners included, and is drawn at twice its
    // size.
    EXPECT_EQ(q.right - q.left, 16);
    EXPECT_EQ(q.bottom - q.top, 16);
}

// With a fixed seed the particles come out where the C library's sequence puts them: per
// particle the velocity x, the animation, the x and the y offset, each only when its range is
// not empty; the spawn rate's random part once per cycle before them.
TEST_F(SimpleParticleSystem, SeededRunGivesExactParticles) {
    object.x = 40;
    object.y = 60;
    srand(4321);
    // The list is long enough for four cycles: one draw per cycle and four per particle, with at
    // most 8 particles, make 36. More cycles or a higher rate need a longer list, since the index
    // is not checked.
    std::vector<int> r(100);
    for (int& v : r)
        v = rand();

    struct expected_particle {
        float x, y, vx, vy;
    };
    std::vector<expected_particle> expected;
    size_t at = 0;
    int carry = 0;
    // One cycle in the system's own order: older particles move and then accelerate, and births
    // come last, so a new particle stays where it was placed until the next cycle. Expiry is left
    // out, as no particle reaches the age of 20.
    const auto cycle = [&] {
        for (expected_particle& p : expected) {
            p.x += p.vx;
            p.y += p.vy;
            p.vy = float(p.vy + 0.25);
        }
        // With a draw of 700 and no carry, 1200 + 700 = 1900 makes one particle and carries 900.
        int n = 1200 + r[at++] % 1000 + carry;
        carry = n % 1000;
        n /= 1000;
        for (int i = 0; i < n; ++i) {
            expected_particle p;
            p.vx = float(2000 / 1000.0) + float((r[at++] % 500) / 1000.0);
            p.vy = float(-1500 / 1000.0);
            // The draw is counted but its value is not needed, as the choice of image does not
            // move a particle.
            at++;  // the animation
            // The range from 10 to 40 is 30 wide, drawn in thousandths: 30000 values from the
            // lower end. For y, -4 to 4 gives 8000.
            p.x = 40 + 10 + float((r[at++] % 30000) / 1000.0);
            p.y = 60 - 4 + float((r[at++] % 8000) / 1000.0);
            expected.push_back(p);
        }
    };
    for (int n = 0; n < 4; ++n)
        cycle();

    // Back to the start of the recorded sequence. Making the system comes after it, so creation
    // must not draw any number itself.
    srand(4321);
    const particle_system_ptr system = make({{"spawn_rate", "1200"},
                                             {"spawn_rate_random", "1000"},
                                             {"min_x", "10"},
                                             {"max_x", "40"},
                                             {"min_y", "-4"},
                                             {"max_y", "4"},
                                             {"velocity_x", "2000"},
                                             {"velocity_x_random", "500"},
                                             {"velocity_y", "-1500"},
                                             {"accel_y", "250"},
                                             {"time_to_live", "20"}},
                                            {animation("red.png"), animation("blue.png")});
    run(system, 4);
    const std::vector<quad> got = quads(system);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_FLOAT_EQ(got[n].left, expected[n].x) << n;
        EXPECT_FLOAT_EQ(got[n].top, expected[n].y) << n;
    }
}

TEST_F(SimpleParticleSystem, DrawsTheImageAtTheParticle) {
    object.x = 30;
    object.y = 40;
    // 20 pixels per cycle keep the 8-pixel sprites apart: the older one at 50, the newer one at
    // 30.
    const particle_system_ptr system = make({{"spawn_rate", "1000"}, {"velocity_x", "20000"}});
    run(system, 2);
    // Drawn directly rather than through quads(), because this test compares window pixels.
    system->draw(rect(0, 0, 256, 192), object.as_entity());
    const std::vector<std::uint32_t> sprite = gl_test_support::blown_up(ball(240, 64, 32), 4, 4, 2);
    EXPECT_TRUE(frame_matches("older", 50, 40, 8, 8, sprite));
    EXPECT_TRUE(frame_matches("newer", 30, 40, 8, 8, sprite));
}

TEST_F(SimpleParticleSystem, EveryParticleDrawsWithTheImageOfTheOldest) {
    object.x = 30;
    object.y = 40;
    srand(5);
    // The first draw after seeding picks the animation of the first particle, which is the oldest:
    // 0 is red.png and 1 is blue.png. Seeding again below gives the system that same draw.
    const int first = rand() % 2;
    srand(5);
    const particle_system_ptr system = make({{"spawn_rate", "1000"}, {"velocity_x", "20000"}},
                                            {animation("red.png"), animation("blue.png")});
    run(system, 3);
    system->draw(rect(0, 0, 256, 192), object.as_entity());
    const std::vector<std::uint32_t> sprite =
        gl_test_support::blown_up(first == 0 ? ball(240, 64, 32) : ball(48, 96, 240), 4, 4, 2);
    // The later particles draw numbers for animations of their own, yet all three positions must
    // show the image of the first.
    for (int x : {70, 50, 30})
        EXPECT_TRUE(frame_matches("at-" + std::to_string(x), x, 40, 8, 8, sprite)) << x;
}

TEST_F(SimpleParticleSystem, AnimationShorterThanACycleIsRefused) {
    for (const char* duration : {"0", "-3", ""}) {
        try {
            particle_system_factory::create_factory(system_element(
                {{"id", "sparks"}}, {animation("red.png", {{"duration", duration}})}));
            // Reached when the factory accepts the duration without throwing.
            ADD_FAILURE() << "duration '" << duration << "' accepted";
        } catch (const particle_system_factory::error& e) {
            EXPECT_NE(e.message.find("PARTICLE SYSTEM 'sparks'"), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("DURATION"), std::string::npos) << e.message;
        }
    }
}

TEST_F(SimpleParticleSystem, OldGenerationsExpireWhateverTheTimeToLive) {
    // A time to live of 0: each particle is drawn once, in the cycle of its birth.
    particle_system_ptr system = make({{"spawn_rate", "2000"}, {"time_to_live", "0"}});
    for (int n = 0; n < 5; ++n) {
        run(system, 1);
        // The two from the cycle before expire first and two are born, so the number stays at 2.
        EXPECT_EQ(quads(system).size(), 2u);
    }
    // A time to live lowered below the age of the oldest generation.
    system = make({{"spawn_rate", "1000"}, {"time_to_live", "50"}});
    run(system, 10);
    system->set_value("time_to_live", variant(3));
    run(system, 1);
    // One cycle removes every generation that is 3 or more cycles old, not just the oldest. In
    // cycle 11 those born in cycles 9, 10 and 11 are left.
    EXPECT_EQ(quads(system).size(), 3u);
}

TEST_F(SimpleParticleSystem, SpawningWithoutAnimationIsFatal) {
    // The system can be created without animations; the assertion comes when the first particle
    // needs one. The pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(run(make({{"spawn_rate", "1000"}}, {}), 1),
                 "ASSERT GT FAILED: factory_.frames_.size\\(\\)");
    // A system that never makes a whole particle needs none.
    const particle_system_ptr system = make({{"spawn_rate", "0"}}, {});
    run(system, 3);
    EXPECT_TRUE(quads(system).empty());
}

TEST_F(SimpleParticleSystem, UnknownTypeIsFatal) {
    EXPECT_DEATH(
        particle_system_factory::create_factory(element("particle_system", {{"type", "fog"}})),
        "Unrecognized particle system type: fog");
    // A missing type ends the same way as an unknown one, with nothing after the colon.
    EXPECT_DEATH(particle_system_factory::create_factory(element("particle_system", {})),
                 "Unrecognized particle system type: ");
}

}  // namespace
