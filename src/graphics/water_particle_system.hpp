// The water kind of particle system: dots rising inside a rectangle of the level, its "area",
// which formulas set (bubbles in a pool). The dots of one tile repeat over the visible area.
#pragma once

#include "graphics/color_utils.hpp"
#include "graphics/particle_field.hpp"
#include "graphics/particle_system.hpp"

struct water_particle_system_info : particle_field_info {
    explicit water_particle_system_info(const ksn::node& node);

    // Drawn pixels: the element's size doubled on a double-scaled screen, then halved above 1.
    int dot_size;
    graphics::color color;

private:
    static int read_size(const ksn::node& node);
};

class water_particle_system_factory : public particle_system_factory {
public:
    explicit water_particle_system_factory(const ksn::node& node) : info_(node) {}
    particle_system_ptr create(const entity& e) const override;

private:
    water_particle_system_info info_;
};

class water_particle_system : public particle_system {
public:
    explicit water_particle_system(const water_particle_system_info& info);

    void process(const entity& e) override;
    void draw(const rect& screen_area, const entity& e) const override;

    variant get_value(const std::string& key) const override;
    // "area" (a text "x1,y1,x2,y2" or a list of the four, inclusive corners), "velocity_x" and
    // "velocity_y" (pixels per cycle: they turn the direction, not the speeds).
    void set_value(const std::string& key, const variant& value) override;

    const rect& area() const { return area_; }
    const particle_field& field() const { return field_; }

private:
    const water_particle_system_info& info_;
    rect area_;
    int velocity_x_, velocity_y_;
    particle_field field_;
};
