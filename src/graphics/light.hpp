// Lights that objects carry: drawn into the darkness layer of a dark level by its lighting pass.
// The one kind is the circle light, a solid disc around its object's centre whose edge fades out.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"

class entity;
class light;
typedef boost::intrusive_ptr<light> light_ptr;

class light : public game_logic::formula_callable {
public:
    // A circle light for an element of "type" "circle"; null for any other type.
    static light_ptr create_light(const entity& e, ksn::const_node_ptr node);

    // The object owns the light and outlives it.
    explicit light(const entity& e);

    // Lights show nothing to formulas.
    variant get_value(const std::string& key) const override;

    // A new "light" element describing the light.
    virtual ksn::node_ptr write() const = 0;
    // Once per cycle: follow the object.
    virtual void process() = 0;
    virtual bool is_visible(const rect& screen_area) const = 0;
    // In level coordinates into whatever target the caller set up; color holds the darkness
    // colour's red, green, blue and alpha bytes.
    virtual void draw(const rect& screen_area, const unsigned char* color) const = 0;

    // The object's centre in level pixels, as last followed.
    const point& position() const { return position_; }

protected:
    void follow();

private:
    const entity& object_;
    point position_;
};

class circle_light : public light {
public:
    // Radius in level pixels.
    circle_light(const entity& e, int radius);
    // The radius from "radius" (0 when absent or empty).
    circle_light(const entity& e, ksn::const_node_ptr node);

    ksn::node_ptr write() const override;
    void process() override;
    bool is_visible(const rect& /*screen_area*/) const override { return true; }
    // A disc of the colour, opaque, and an edge of the fade width from opaque to transparent;
    // the area and the fourth byte are not used.
    void draw(const rect& screen_area, const unsigned char* color) const override;

    int radius() const { return radius_; }

    // The width of the soft edge of every circle light, 64 pixels, changed while one lives.
    class scoped_fade_width {
    public:
        explicit scoped_fade_width(int width);
        ~scoped_fade_width();
        scoped_fade_width(const scoped_fade_width&) = delete;
        scoped_fade_width& operator=(const scoped_fade_width&) = delete;

    private:
        int previous_;
    };

private:
    int radius_;
};
