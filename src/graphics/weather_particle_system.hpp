// The weather kind of particle system: short lines along the direction of motion over the whole
// screen, wherever the object is (rain). The lines of one tile repeat over the screen.
#pragma once

#include "graphics/color_utils.hpp"
#include "graphics/particle_field.hpp"
#include "graphics/particle_system.hpp"

struct weather_particle_system_info : particle_field_info {
    explicit weather_particle_system_info(const ksn::node& node);

    // GL line width, not scaled.
    int line_width;
    // Pixels.
    int line_length;
    graphics::color color;
};

class weather_particle_system_factory : public particle_system_factory {
public:
    explicit weather_particle_system_factory(const ksn::node& node) : info_(node) {}
    particle_system_ptr create(const entity& e) const override;

private:
    weather_particle_system_info info_;
};

class weather_particle_system : public particle_system {
public:
    explicit weather_particle_system(const weather_particle_system_info& info)
        : info_(info), field_(info) {}

    void process(const entity& e) override;
    void draw(const rect& screen_area, const entity& e) const override;

    variant get_value(const std::string& key) const override;

    const particle_field& field() const { return field_; }

private:
    const weather_particle_system_info& info_;
    particle_field field_;
};
