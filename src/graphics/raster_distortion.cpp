/*
 * Computes how two kinds of distortion move a single point in place: one sways it sideways by its
 * x position, the other pushes it along the line from a centre. The base class holds the affected
 * area and answers property reads with an empty variant unless a subclass overrides them.
 */
#include "graphics/raster_distortion.hpp"

#include <cmath>

#include "foundation/diagnostics.hpp"

namespace graphics {

namespace {

rect square_around(int x, int y, float radius) {
    return rect(static_cast<int>(x - radius), static_cast<int>(y - radius),
                static_cast<int>(radius * 2), static_cast<int>(radius * 2));
}

}  // namespace

raster_distortion::raster_distortion(const rect& area) : area_(area), cycle_(0) {}

variant raster_distortion::get_value(const std::string& /*key*/) const {
    return variant();
}

water_distortion::water_distortion(int offset, const rect& area)
    : raster_distortion(area), offset_(offset) {}

void water_distortion::distort_point(float* x, float* /*y*/) const {
    // Both waves use the original x. Their amplitudes bound the shift to 8 + 5 = 13 pixels.
    const double px = *x;
    *x = static_cast<float>(px + 8.0 * std::sin((offset_ + px) / 20.0) -
                            5.0 * std::sin((offset_ / 4 + 3.0 * px) / 20.0));
}

radial_distortion::radial_distortion(int x, int y, int radius, int intensity)
    : raster_distortion(square_around(x, y, static_cast<float>(radius))),
      x_(x),
      y_(y),
      radius_(static_cast<float>(radius)),
      intensity_(static_cast<float>(intensity)) {}

void radial_distortion::distort_point(float* x, float* y) const {
    // At the centre d would be 0, and the divisions by d below would fail.
    if (*x == x_ && *y == y_) return;
    const double dx = *x - x_;
    const double dy = *y - y_;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > radius_) return;
    // The push fades linearly to 0 at the radius, so there is no jump at the rim: halfway out, at
    // most half the intensity remains.
    const double m = std::sin(d + cycle() * 0.2) * intensity_ * (radius_ - d) / radius_;
    *x = static_cast<float>(*x + (dx / d) * m);
    *y = static_cast<float>(*y + (dy / d) * m);
}

variant radial_distortion::get_value(const std::string& key) const {
    if (key == "radius") return variant(static_cast<int>(radius_ * 1000));
    return variant();
}

void radial_distortion::set_value(const std::string& key, const variant& value) {
    if (key != "radius") return;
    // Properties carry the radius in thousandths, so 2500 means 2.5. The area is then rebuilt to
    // match.
    radius_ = value.as_int() / 1000.0f;
    diagnostics::out() << "set radius: " << radius_ << "\n";
    set_area(square_around(x_, y_, radius_));
}

}  // namespace graphics
