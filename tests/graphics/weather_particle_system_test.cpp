#include "graphics/weather_particle_system.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "effects_test_support.hpp"
#include "foundation/diagnostics.hpp"

namespace {

typedef std::vector<std::pair<std::string, std::string>> attributes;

class WeatherParticleSystem : public effects_test {
protected:
    boost::intrusive_ptr<weather_particle_system> make(attributes attrs) {
        attrs.insert(attrs.begin(), {"type", "weather"});
        factory_ = particle_system_factory::create_factory(element("particle_system", attrs));
        const particle_system_ptr system = factory_->create(object.as_entity());
        return boost::intrusive_ptr<weather_particle_system>(
            dynamic_cast<weather_particle_system*>(system.get()));
    }

    followed_object object;

private:
    const_particle_system_factory_ptr factory_;
};

TEST_F(WeatherParticleSystem, SeededLinesFallFiveToSevenPixels) {
    srand(31);
    std::vector<int> r(3 * 1500);
    for (int& v : r)
        v = rand();
    srand(31);
    const auto system = make({});
    ASSERT_TRUE(system);
    const std::vector<particle_field::particle>& got = system->field().particles();
    ASSERT_EQ(got.size(), 1500u);
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n].x, float(r[3 * n] % 1000)) << n;
        EXPECT_EQ(got[n].speed, float(5 + r[3 * n + 2] % 3)) << n;
    }
    system->process(object.as_entity());
    for (size_t n = 0; n < got.size(); ++n)
        EXPECT_EQ(got[n].y, float((r[3 * n + 1] % 1000 + 5 + r[3 * n + 2] % 3) % 1000)) << n;
}

// The lines cover the whole screen wherever it is, each 8 pixels down from its tile position.
TEST_F(WeatherParticleSystem, LinesRepeatOverTheScreenWhereverItIs) {
    // A line that only touches the window's edge may or may not be fed back: the particles'
    // places must not depend on the cases run before.
    srand(5);
    const auto system = make({{"number_of_particles", "5"},
                              {"repeat_period", "100"},
                              {"color", "200,220,255,255"},
                              {"line_width", "2"}});
    for (const rect& screen : {rect(0, 0, 256, 192), rect(-1550, 4230, 256, 192)}) {
        glTranslatef(GLfloat(-screen.x()), GLfloat(-screen.y()), 0);
        const std::vector<fed_back_vertex> ends =
            fed_back([&] { system->draw(screen, object.as_entity()); });
        glLoadIdentity();
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 2.0f);

        const int origin_x = particle_field::tile_origin(screen.x(), 100);
        const int origin_y = particle_field::tile_origin(screen.y(), 100);
        std::set<std::pair<int, int>> expected;
        for (const particle_field::particle& p : system->field().particles()) {
            for (int y = origin_y + int(p.y); y < screen.y() + screen.h(); y += 100) {
                for (int x = origin_x + int(p.x); x < screen.x() + screen.w(); x += 100) {
                    // Lines wholly off the window are not fed back.
                    if (x >= screen.x() && y + 8 >= screen.y()) expected.insert({x, y});
                }
            }
        }
        std::set<std::pair<int, int>> starts;
        for (size_t n = 0; n + 1 < ends.size(); n += 2) {
            const fed_back_vertex& a = ends[n];
            const fed_back_vertex& b = ends[n + 1];
            EXPECT_NEAR(b.x, a.x, 0.01);
            EXPECT_EQ(a.g, 220);
            // Lines crossing the top or bottom of the window are clipped there.
            const bool top_clipped = a.y <= 0, bottom_clipped = b.y >= 192;
            if (!top_clipped && !bottom_clipped) {
                EXPECT_NEAR(b.y - a.y, 8, 0.01);
            }
            starts.insert({int(std::lround(a.x)) + screen.x(),
                           int(std::lround(top_clipped ? b.y - 8 : a.y)) + screen.y()});
        }
        EXPECT_EQ(starts, expected) << screen;
    }
}

TEST_F(WeatherParticleSystem, LineIsDrawnOnItsPixels) {
    // Where the particle lies, and so which pixels the rasterizer lights at the line's ends,
    // must not depend on the cases run before.
    srand(31);
    const auto system =
        make({{"number_of_particles", "1"}, {"repeat_period", "1000"}, {"color", "255,255,255"}});
    const particle_field::particle& p = system->field().particles().at(0);
    // The screen is moved so that the line lies in the window.
    const rect screen(int(p.x) - 100, int(p.y) - 50, 256, 192);
    // Half a pixel across, so that the vertical line runs down the middle of a column.
    glTranslatef(GLfloat(-screen.x()) + 0.5f, GLfloat(-screen.y()), 0);
    system->draw(screen, object.as_entity());
    glLoadIdentity();
    gl_test_support::save_frame("");
    // Eight pixels of the column through the line's start, one after another, and nothing
    // beside them.
    const std::uint32_t w = rgba_word(255, 255, 255);
    std::vector<int> lit;
    for (int y = 40; y < 70; ++y) {
        if (pixel(100, y) == w) lit.push_back(y);
        EXPECT_NE(pixel(99, y), w) << y;
        EXPECT_NE(pixel(101, y), w) << y;
    }
    ASSERT_EQ(lit.size(), 8u);
    EXPECT_EQ(lit.back() - lit.front(), 7);
    EXPECT_LE(std::abs(lit.front() - 50), 1);
}

TEST_F(WeatherParticleSystem, MissingColourDrawsTransparentLines) {
    const auto system = make({{"number_of_particles", "50"}, {"repeat_period", "64"}});
    system->draw(rect(0, 0, 256, 192), object.as_entity());
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(0, 0, 256, 192);
    EXPECT_EQ(std::set<std::uint32_t>(frame.begin(), frame.end()),
              std::set<std::uint32_t>({rgba_word(0, 0, 0)}));
}

TEST_F(WeatherParticleSystem, FormulasCanSetNothing) {
    const auto system = make({{"number_of_particles", "3"}});
    const std::vector<particle_field::particle> before = system->field().particles();
    diagnostics::capture captured;
    system->set_value("velocity_x", variant(5));
    EXPECT_NE(captured.take().find("ERROR: cannot set key 'velocity_x' on object"),
              std::string::npos);
    system->process(object.as_entity());
    EXPECT_EQ(system->field().particles()[0].x, before[0].x);
    EXPECT_TRUE(system->get_value("velocity_x").is_null());
    EXPECT_TRUE(system->should_save());
    EXPECT_FALSE(system->is_destroyed());
}

TEST_F(WeatherParticleSystem, ElementWithoutARepeatPeriodIsRefused) {
    try {
        particle_system_factory::create_factory(
            element("particle_system", {{"type", "weather"}, {"repeat_period", "0"}}));
        ADD_FAILURE() << "repeat_period 0 accepted";
    } catch (const particle_system_factory::error& e) {
        EXPECT_EQ(e.message,
                  "PARTICLE SYSTEM 'weather': HAS A REPEAT_PERIOD OF 0; IT MUST BE AT LEAST 1");
    }
}

}  // namespace
