// Currents an object generates for the others: radial around it, or over a rect of the level
// toward a target velocity. Opaque to formulas: every key reads as null.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "formula/formula_callable.hpp"
#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"

class current_generator : public game_logic::formula_callable {
public:
    // By "type": "radial" or "rect"; null for any other.
    static boost::intrusive_ptr<current_generator> create(ksn::const_node_ptr node);

    variant get_value(const std::string& key) const override;

    // (x, y) is the generator's centre, (target_x, target_y) the target's, in level pixels;
    // adds the push to the target's velocity (1/100 pixel per cycle).
    virtual void generate(int x, int y, int target_x, int target_y, int target_mass,
                          int* velocity_x, int* velocity_y) = 0;
    // The "current_generator" element that create reads back.
    virtual ksn::node_ptr write() const = 0;
};

typedef boost::intrusive_ptr<current_generator> current_generator_ptr;

class radial_current_generator : public current_generator {
public:
    radial_current_generator(int intensity, int radius);
    explicit radial_current_generator(ksn::const_node_ptr node);

    void generate(int x, int y, int target_x, int target_y, int target_mass, int* velocity_x,
                  int* velocity_y) override;
    ksn::node_ptr write() const override;

private:
    // The push at the centre, 1/100 pixel per cycle; negative pulls inward.
    int intensity_;
    // Pixels.
    int radius_;
};

class rect_current_generator : public current_generator {
public:
    rect_current_generator(const rect& r, int xvelocity, int yvelocity, int strength);
    explicit rect_current_generator(ksn::const_node_ptr node);

    void generate(int x, int y, int target_x, int target_y, int target_mass, int* velocity_x,
                  int* velocity_y) override;
    ksn::node_ptr write() const override;

private:
    rect rect_;
    // The target velocity along each axis, 1/100 pixel per cycle; 0 for none.
    int xvelocity_, yvelocity_;
    int strength_;
};
