/*
 * Calls the two distortions on single points and compares the moved points with displacements
 * worked out by hand; nothing is drawn. Exact comparisons mark coordinates that must stay
 * untouched, while moved ones are compared as floats after the expected value is computed in
 * double.
 */
#include "graphics/raster_distortion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"

namespace {

using graphics::radial_distortion;
using graphics::water_distortion;

TEST(RadialDistortion, MovesPointsInsideTheRadiusAlongTheirRay) {
    const radial_distortion d(100, 100, 50, 4);
    EXPECT_EQ(d.area(), rect(50, 50, 100, 100));
    EXPECT_EQ(d.granularity_x(), 10);
    EXPECT_EQ(d.granularity_y(), 10);

    // The centre has no ray to move along, and the other two points lie 50.5 away, just beyond the
    // radius of 50.
    static const struct { float x, y; } unmoved[] = {{100, 100}, {150.5f, 100}, {100, 49.5f}};
    for (const auto& p : unmoved) {
        float x = p.x, y = p.y;
        d.distort_point(&x, &y);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }

    // Distance 25 at cycle 0: sin(25) * intensity * (50 - 25) / 50 along the ray.
    float x = 125, y = 100;
    d.distort_point(&x, &y);
    EXPECT_FLOAT_EQ(x, static_cast<float>(125 + std::sin(25.0) * 4 * 0.5));
    EXPECT_EQ(y, 100);
    x = 100;
    y = 75;
    d.distort_point(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, static_cast<float>(75 - std::sin(25.0) * 4 * 0.5));
}

TEST(RadialDistortion, RadiusIsAFormulaValueInThousandths) {
    boost::intrusive_ptr<radial_distortion> d(new radial_distortion(100, 100, 20, 5));
    EXPECT_EQ(d->query_value("radius").as_int(), 20000);
    EXPECT_TRUE(d->query_value("intensity").is_null());

    diagnostics::capture printed;
    d->set_value("radius", variant(2500));
    // Only the radius can be set through the formula interface: this call changes nothing that is
    // checked and prints nothing, so the captured text holds the radius line alone.
    d->set_value("intensity", variant(9));
    EXPECT_EQ(printed.take(), "set radius: 2.5\n");
    EXPECT_FLOAT_EQ(d->radius(), 2.5f);
    // The corner 97.5 and the size 5 are truncated.
    EXPECT_EQ(d->area(), rect(97, 97, 5, 5));
    EXPECT_EQ(d->query_value("radius").as_int(), 2500);
}

TEST(WaterDistortion, RipplesOnlyAcross) {
    const water_distortion d(0, rect(0, 0, 200, 50));
    EXPECT_EQ(d.granularity_x(), 20);
    EXPECT_EQ(d.granularity_y(), 10000);
    EXPECT_TRUE(d.get_value("offset").is_null());
    // At x 0 with offset 0 both sines are zero, so x stays put whatever y is.
    for (float py : {0.0f, 17.0f, -3.0f}) {
        float x = 0, y = py;
        d.distort_point(&x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, py);
    }

    // With offset 7 the second wave uses 7 / 4 = 1.
    const water_distortion offset(7, rect(0, 0, 200, 50));
    // The expected sines come from 30 + 7 = 37 and 3 * 30 + 1 = 91.
    float x = 30, y = 5;
    offset.distort_point(&x, &y);
    EXPECT_FLOAT_EQ(x, static_cast<float>(30 + 8 * std::sin(37 / 20.0) - 5 * std::sin(91 / 20.0)));
    EXPECT_EQ(y, 5);
}

}  // namespace
