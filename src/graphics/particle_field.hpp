// The field of the water and weather particle systems: a fixed number of particles moving inside
// one square tile of a repeat period, which drawing repeats over the visible part of the level.
#pragma once

#include <vector>

#include "foundation/ksn_node.hpp"

struct particle_field_info {
    // Reads the keys the two kinds share; a period of 0 or less, or a particle count outside
    // 0 .. particle_system_factory::max_particles, is refused (particle_system_factory::error).
    particle_field_info(const ksn::node& node, int default_velocity_y);

    int number_of_particles;
    // Pixels; positive.
    int repeat_period;
    // Pixels per cycle.
    int velocity_x, velocity_y;
    int velocity_rand;
};

class particle_field {
public:
    // Positions inside the tile, -period < x, y < period.
    struct particle {
        float x, y;
        // Pixels per cycle.
        float speed;
    };

    // The most marks a system draws in one frame, so that a small period over a large area
    // cannot exhaust memory.
    static const int max_marks = 1 << 20;

    // Draws the C library's rand() for each particle in the order x, y, speed.
    explicit particle_field(const particle_field_info& info);

    // One cycle: each particle moves along the direction by its speed, dropping the fraction,
    // and wraps within the tile.
    void move(int period);
    // A base speed of 0 leaves the direction (0, 0): the particles stand still.
    void set_velocity(int velocity_x, int velocity_y);

    // The tile corner at or before a level coordinate.
    static int tile_origin(int coordinate, int period);

    const std::vector<particle>& particles() const { return particles_; }
    float direction_x() const { return direction_x_; }
    float direction_y() const { return direction_y_; }

private:
    float direction_x_, direction_y_;
    float base_speed_;
    std::vector<particle> particles_;
};
