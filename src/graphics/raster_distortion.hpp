// Displacements of screen points inside an area: the ripple of water and the radial ripple of
// objects. Formulas see them as objects.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"

namespace graphics {

class raster_distortion : public game_logic::formula_callable {
public:
    explicit raster_distortion(const rect& area);

    // Every key reads as null.
    variant get_value(const std::string& key) const override;

    // Moves one screen point in place.
    virtual void distort_point(float* x, float* y) const = 0;
    // The cell size a distorted blit is cut into.
    virtual int granularity_x() const = 0;
    virtual int granularity_y() const = 0;

    const rect& area() const { return area_; }
    void set_area(const rect& area) { area_ = area; }
    int cycle() const { return cycle_; }

private:
    rect area_;
    int cycle_;
};

typedef boost::intrusive_ptr<raster_distortion> raster_distortion_ptr;
typedef boost::intrusive_ptr<const raster_distortion> const_raster_distortion_ptr;

class water_distortion : public raster_distortion {
public:
    water_distortion(int offset, const rect& area);

    void distort_point(float* x, float* y) const override;
    int granularity_x() const override { return 20; }
    int granularity_y() const override { return 10000; }

private:
    int offset_;
};

class radial_distortion : public raster_distortion {
public:
    radial_distortion(int x, int y, int radius, int intensity);

    void distort_point(float* x, float* y) const override;
    int granularity_x() const override { return 10; }
    int granularity_y() const override { return 10; }

    // "radius" in thousandths of a pixel.
    variant get_value(const std::string& key) const override;
    void set_value(const std::string& key, const variant& value) override;

    float radius() const { return radius_; }

private:
    int x_, y_;
    float radius_;
    float intensity_;
};

}  // namespace graphics
