/*
 * Checks turning by exact integer results, so a change in rounding shows up as a difference of
 * one. Single points and rectangles take radians, while the quad version takes degrees and
 * rewrites its corners in place.
 */
#include "graphics/rect_rotation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RectRotation, PointProductsAreTruncatedTowardZero) {
    // 10 * sin of the float nearest pi/2 is just below 10.
    const float quarter = static_cast<float>(M_PI / 2);
    EXPECT_EQ(rotate_point(10, 0, quarter), point(0, 9));
    // The offset from the pivot, (10, 0), turns into (0, 9) and the pivot (5, 5) is added back.
    EXPECT_EQ(rotate_point(15, 5, 5, 5, quarter), point(5, 14));
    EXPECT_EQ(rotate_point(-7, 3, 0.0f), point(-7, 3));
}

TEST(RectRotation, QuadTurnsAboutItsCentreInWholeDegrees) {
    static const struct {
        GLshort angle;
        GLshort expected[8];
    } cases[] = {
        {90, {10, 1, 9, 10, 1, 0, 0, 9}},
        {0, {0, 0, 10, 0, 0, 10, 10, 10}},
    };
    for (const auto& c : cases) {
        GLshort quad[8] = {0, 0, 10, 0, 0, 10, 10, 10};
        // At 90 degrees corner (0, 0) lands on (10, 1): its y offset is just short of -5 and
        // truncates to -4.
        rotate_rect(5, 5, c.angle, quad);
        for (int n = 0; n != 8; ++n)
            EXPECT_EQ(quad[n], c.expected[n]) << c.angle << " #" << n;
    }
}

TEST(RectRotation, RectCornersGoAroundFromTheTopLeft) {
    GLshort points[8];
    rotate_rect(rect(10, 10, 20, 30), 0.0f, points);
    const GLshort unturned[8] = {10, 10, 30, 10, 30, 40, 10, 40};
    for (int n = 0; n != 8; ++n)
        EXPECT_EQ(points[n], unturned[n]) << n;

    // A half turn about the centre (20, 25) swaps opposite corners (up to truncation).
    rotate_rect(rect(10, 10, 20, 30), static_cast<float>(M_PI), points);
    EXPECT_NEAR(points[0], 30, 1);
    EXPECT_NEAR(points[1], 40, 1);
    EXPECT_NEAR(points[4], 10, 1);
    EXPECT_NEAR(points[5], 10, 1);
}

}  // namespace
