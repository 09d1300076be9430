/*
 * Tests circle lights: making them from elements, writing them back, following an object, and the
 * pixels they draw. The fixture supplies the object that the lights follow. The drawing tests put
 * it at the middle of the window, draw one light and compare pixels at chosen distances from the
 * centre with a linear fade. The last test repeats this in the off-screen target with additive
 * blending.
 */
#include "graphics/light.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/texture_frame_buffer.hpp"

namespace {

class Light : public effects_test {
protected:
    // The red byte of the window pixel.
    static int red_at(int x, int y) { return int(pixel(x, y) & 0xff); }

    // A light reads its object again in process(), which takes no argument, so the object has to
    // outlive the lights of the test body.
    followed_object object;
};

TEST_F(Light, CircleElementsGiveCircleLights) {
    // A missing or empty radius counts as 0 and still makes a light; a missing or unknown type
    // makes none.
    const struct {
        std::vector<std::pair<std::string, std::string>> attrs;
        int radius;  // -1: no light
    } cases[] = {
        {{{"type", "circle"}, {"radius", "40"}}, 40},
        {{{"type", "circle"}}, 0},
        {{{"type", "circle"}, {"radius", ""}}, 0},
        {{{"type", "spot"}, {"radius", "40"}}, -1},
        {{{"radius", "40"}}, -1},
    };
    for (const auto& c : cases) {
        const light_ptr l = light::create_light(object.as_entity(), element("light", c.attrs));
        if (c.radius < 0) {
            EXPECT_FALSE(l);
            continue;
        }
        const circle_light* circle = dynamic_cast<const circle_light*>(l.get());
        ASSERT_TRUE(circle);
        EXPECT_EQ(circle->radius(), c.radius);
        EXPECT_TRUE(circle->is_visible(rect(0, 0, 1, 1)));
        // The radius is there for C++ callers; formulas asking for it get null.
        EXPECT_TRUE(l->get_value("radius").is_null());
    }
}

TEST_F(Light, WrittenLightReadsBackTheSame) {
    const circle_light l(object.as_entity(), 40);
    const ksn::node_ptr node = l.write();
    EXPECT_EQ(node->name(), "light");
    const std::vector<std::string> order(node->attr_order().begin(), node->attr_order().end());
    EXPECT_EQ(order, std::vector<std::string>({"type", "radius"}));
    EXPECT_EQ(node->attr("type").str(), "circle");
    EXPECT_EQ(node->attr("radius").str(), "40");
    const light_ptr back = light::create_light(object.as_entity(), node);
    ASSERT_TRUE(back);
    EXPECT_EQ(dynamic_cast<const circle_light&>(*back).radius(), 40);
}

TEST_F(Light, FollowsItsObjectWhenProcessed) {
    object.midpoint = point(30, 40);
    circle_light l(object.as_entity(), 10);
    EXPECT_EQ(l.position(), point(30, 40));
    object.midpoint = point(35, 42);
    // The position is a copy taken at construction, so moving the object shows only after
    // process().
    EXPECT_EQ(l.position(), point(30, 40));
    l.process();
    EXPECT_EQ(l.position(), point(35, 42));
}

// A disc of the colour out to the radius, then 64 pixels of fading edge.
TEST_F(Light, DrawsASoftDisc) {
    object.midpoint = point(128, 96);
    // The alpha of 90 must not dim the disc: the centre is expected at the full colour.
    const unsigned char color[4] = {240, 200, 120, 90};
    {
        const circle_light l(object.as_entity(), 20);
        l.draw(rect(0, 0, 256, 192), color);
    }
    gl_test_support::save_frame("");
    EXPECT_EQ(pixel(128, 96), rgba_word(240, 200, 120));
    EXPECT_EQ(pixel(128 + 18, 96), rgba_word(240, 200, 120));
    // Halfway through the fade, 32 of 64 pixels, the red is 240 * 0.5 = 120; 16 pixels in, on the
    // next line, it is 240 * 0.75 = 180.
    EXPECT_NEAR(red_at(128 + 20 + 32, 96), 120, 8);
    EXPECT_NEAR(red_at(128, 96 - 20 - 16), 180, 8);
    EXPECT_EQ(pixel(128 + 20 + 66, 96), rgba_word(0, 0, 0));
    EXPECT_EQ(pixel(0, 0), rgba_word(0, 0, 0));

    // The GL state other drawing relies on is back.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // GL leaves the current colour undefined after drawing with a colour array, so the light has
    // to set white again, or later textures would be tinted.
    EXPECT_EQ(std::vector<GLfloat>(current, current + 4), std::vector<GLfloat>({1, 1, 1, 1}));
}

TEST_F(Light, RadiusZeroIsAllEdge) {
    object.midpoint = point(128, 96);
    const unsigned char color[4] = {255, 255, 255, 255};
    circle_light(object.as_entity(), 0).draw(rect(0, 0, 256, 192), color);
    gl_test_support::save_frame("");
    // Not exactly 255: the pixel's centre is about 0.7 pixels from the midpoint, and the fade has
    // already taken 255 * 0.7 / 64, about 3.
    EXPECT_GE(red_at(128, 96), 250);
    EXPECT_NEAR(red_at(128 + 32, 96), 128, 8);
    EXPECT_EQ(red_at(128 + 66, 96), 0);
}

TEST_F(Light, FadeWidthChangesForAScope) {
    object.midpoint = point(128, 96);
    const unsigned char color[4] = {255, 255, 255, 255};
    const circle_light l(object.as_entity(), 10);
    {
        // The light was made before this scope, so the width has to be looked up when drawing. The
        // inner scope checks that its end brings back 8 and not the default. The light then ends
        // at 10 + 8 = 18 pixels: 20 is dark and 13 is lit.
        circle_light::scoped_fade_width narrow(8);
        { circle_light::scoped_fade_width wide(100); }
        l.draw(rect(0, 0, 256, 192), color);
    }
    EXPECT_EQ(red_at(128 + 10 + 10, 96), 0);
    EXPECT_GT(red_at(128 + 10 + 3, 96), 0);
    // The second drawing must be judged alone; with the default width of 64 it reaches 74 pixels
    // and lights the pixel at 20.
    gl_test_support::clear_to(0, 0, 0);
    l.draw(rect(0, 0, 256, 192), color);
    EXPECT_GT(red_at(128 + 10 + 10, 96), 0);
}

// The lighting pass draws its lights into the off-screen target with additive blending.
TEST_F(Light, DrawsIntoTheLightingTarget) {
    {
        const diagnostics::capture quiet;
        texture_frame_buffer::init();
    }
    ASSERT_FALSE(texture_frame_buffer::unsupported());
    object.midpoint = point(128, 96);
    const unsigned char color[4] = {200, 160, 100, 255};
    std::uint32_t centre = 0, far = 0;
    {
        texture_frame_buffer::render_scope scope;
        gl_test_support::clear_to(20, 20, 40);
        // Additive blending keeps the background in the sum: 20 + 200, 20 + 160 and 40 + 100 give
        // the 220, 180 and 140 expected below.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        circle_light(object.as_entity(), 30).draw(rect(0, 0, 256, 192), color);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Read inside the scope, while the target is still the one being read from. The
        // coordinates are the target's, not the window's: the light at (128, 96) is found at (64,
        // 64).
        glReadPixels(64, 64, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &centre);
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &far);
    }
    // The alpha that blending left in the target is not part of the check, so it is forced to
    // opaque.
    EXPECT_EQ(centre | 0xff000000, rgba_word(220, 180, 140));
    EXPECT_EQ(far | 0xff000000, rgba_word(20, 20, 40));
}

}  // namespace
