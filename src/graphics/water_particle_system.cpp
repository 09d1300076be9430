/*
 * Draws a field of moving dots as GL points, clipped to a rectangle that set_value can change
 * while the system runs. process advances the field by one step; draw repeats each particle at
 * intervals of repeat_period across the part of the area that is on screen. The velocity is kept
 * here as well as in the field, because the field takes both components at once while formulas set
 * them one at a time.
 */
#include "graphics/water_particle_system.hpp"

#include <GL/glew.h>

#include <vector>

#include "foundation/ksn_utils.hpp"
#include "foundation/preferences.hpp"

water_particle_system_info::water_particle_system_info(const ksn::node& node)
    : particle_field_info(node, -5), color(node.attr("color").str()) {
    dot_size = read_size(node);
}

// Halving rounds down but never reaches 0: a dot_size of 3 gives 1, or 3 on a double-scaled screen
// (6 / 2), and a dot_size of 1 gives 1 on both.
int water_particle_system_info::read_size(const ksn::node& node) {
    int size = ksn::get_int(node, "dot_size", 1);
    if (preferences::double_scale()) size *= 2;
    return size > 1 ? size / 2 : size;
}

particle_system_ptr water_particle_system_factory::create(const entity& /*e*/) const {
    // The new system keeps a reference to info_, so this factory must outlive it.
    return particle_system_ptr(new water_particle_system(info_));
}

water_particle_system::water_particle_system(const water_particle_system_info& info)
    : info_(info),
      area_("0,0,1,1"),
      velocity_x_(info.velocity_x),
      velocity_y_(info.velocity_y),
      field_(info) {}

void water_particle_system::process(const entity& /*e*/) {
    field_.move(info_.repeat_period);
}

void water_particle_system::draw(const rect& screen_area, const entity& /*e*/) const {
    const rect visible = intersection_rect(screen_area, area_);
    if (visible.w() == 0 || visible.h() == 0) return;
    const int period = info_.repeat_period;
    const int origin_x = particle_field::tile_origin(visible.x(), period);
    const int origin_y = particle_field::tile_origin(visible.y(), period);

    const size_t max_values = size_t(particle_field::max_marks) * 2;
    // Static to keep its capacity from frame to frame; every water system shares it, so it is
    // cleared first and draw must stay on one thread.
    static std::vector<GLshort> vertices;
    vertices.clear();
    // The loops run in ints, so that areas beyond 16-bit coordinates end.
    for (const particle_field::particle& p : field_.particles()) {
        int y0 = int(origin_y + p.y);
        // Moves the first copy into the area by whole periods, which keeps the pattern in step
        // with its neighbours: with a period of 100 and an area starting at 250, a dot at 130 goes
        // to 330. The period must be above 0 for these loops to end.
        while (y0 < area_.y())
            y0 += period;
        int x0 = int(p.x + origin_x);
        while (x0 < area_.x())
            x0 += period;
        // The first copy already lies past the far edge, so no later one can fall inside.
        if (y0 > area_.y2() || x0 > area_.x2()) continue;
        for (int yy = y0; yy <= visible.y2() && vertices.size() < max_values; yy += period) {
            for (int xx = x0; xx <= visible.x2() && vertices.size() < max_values; xx += period) {
                vertices.push_back(GLshort(xx));
                vertices.push_back(GLshort(yy));
            }
        }
    }
    // Leaves before any GL state is touched.
    if (vertices.empty()) return;

    glDisable(GL_TEXTURE_2D);
    // The points carry no texture coordinates; left enabled, the array would be read through
    // whatever pointer was set last.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPointSize(GLfloat(info_.dot_size));
    info_.color.set_as_current_color();
    glVertexPointer(2, GL_SHORT, 0, vertices.data());
    glDrawArrays(GL_POINTS, 0, GLsizei(vertices.size() / 2));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    // The current colour outlives this call and would tint textures drawn later.
    glColor4f(1, 1, 1, 1);
}

variant water_particle_system::get_value(const std::string& /*key*/) const {
    return variant();
}

void water_particle_system::set_value(const std::string& key, const variant& value) {
    if (key == "area") {
        if (value.is_string()) {
            // The text and the list of four both replace the whole rectangle; any other value
            // leaves the area as it was.
            area_ = rect(value.as_string());
        } else if (value.is_list() && value.num_elements() == 4) {
            area_ = rect::from_coordinates(value[0].as_int(), value[1].as_int(), value[2].as_int(),
                                           value[3].as_int());
        }
    } else if (key == "velocity_x") {
        velocity_x_ = value.as_int();
        field_.set_velocity(velocity_x_, velocity_y_);
    } else if (key == "velocity_y") {
        velocity_y_ = value.as_int();
        field_.set_velocity(velocity_x_, velocity_y_);
    }
}
