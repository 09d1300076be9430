/*
 * Checks the settings of a particle field, scatters its particles at random over one tile and
 * moves them with wrapping. A particle keeps the speed it got at the start, while the direction is
 * common to all and can be changed by set_velocity.
 */
#include "graphics/particle_field.hpp"

#include <cmath>
#include <cstdlib>

#include "foundation/ksn_utils.hpp"
#include "graphics/particle_system.hpp"

particle_field_info::particle_field_info(const ksn::node& node, int default_velocity_y) {
    typedef particle_system_factory f;
    number_of_particles = ksn::get_int(node, "number_of_particles", 1500);
    repeat_period = ksn::get_int(node, "repeat_period", 1000);
    velocity_x = ksn::get_int(node, "velocity_x", 0);
    velocity_y = ksn::get_int(node, "velocity_y", default_velocity_y);
    velocity_rand = ksn::get_int(node, "velocity_rand", 3);
    // Positions are taken modulo the period.
    if (repeat_period <= 0) {
        f::reject(node, "HAS A REPEAT_PERIOD OF " + std::to_string(repeat_period) +
                            "; IT MUST BE AT LEAST 1");
    }
    // A negative count would become a huge size in the field's reserve.
    if (number_of_particles < 0 || number_of_particles > f::max_particles) {
        f::reject(node, "HAS " + std::to_string(number_of_particles) + " PARTICLES; FROM 0 TO " +
                            std::to_string(f::max_particles) + " ARE ALLOWED");
    }
}

// Velocity (3, 4) gives base speed 5 and direction (0.6, 0.8); a velocity_rand of 3 spreads the
// speeds over 5 to 7. The test for 0 avoids a modulo by zero.
particle_field::particle_field(const particle_field_info& info)
    : base_speed_(std::sqrt(float(info.velocity_x) * info.velocity_x +
                            float(info.velocity_y) * info.velocity_y)) {
    set_velocity(info.velocity_x, info.velocity_y);
    particles_.reserve(info.number_of_particles);
    for (int n = 0; n < info.number_of_particles; ++n) {
        particle p;
        p.x = float(rand() % info.repeat_period);
        p.y = float(rand() % info.repeat_period);
        p.speed = base_speed_ + (info.velocity_rand != 0 ? rand() % info.velocity_rand : 0);
        particles_.push_back(p);
    }
}

// Divides by the starting base speed, not the new one, so doubling the velocity doubles the
// direction and with it every particle's step.
void particle_field::set_velocity(int velocity_x, int velocity_y) {
    direction_x_ = base_speed_ != 0 ? velocity_x / base_speed_ : 0;
    direction_y_ = base_speed_ != 0 ? velocity_y / base_speed_ : 0;
}

// With period 1000 and a step of 5, 998 becomes 3. The remainder keeps its sign, so 2 with a step
// of -5 becomes -3.
void particle_field::move(int period) {
    for (particle& p : particles_) {
        p.x = float(int(p.x + p.speed * direction_x_) % period);
        p.y = float(int(p.y + p.speed * direction_y_) % period);
    }
}

// The remainder of a negative coordinate is not positive, hence the extra period: for period 1000,
// 1250 gives 1000 and -250 gives -1000.
int particle_field::tile_origin(int coordinate, int period) {
    return coordinate - coordinate % period - (coordinate < 0 ? period : 0);
}
