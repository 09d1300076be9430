/*
 * Draws a field of moving particles as GL line segments that cover the screen whatever the camera
 * position. process moves the field one step; draw starts from the tile origin at the screen's
 * corner and repeats each particle by repeat_period to the right and down. The segments share one
 * offset, taken from the field's direction.
 */
#include "graphics/weather_particle_system.hpp"

#include <GL/glew.h>

#include <vector>

#include "foundation/ksn_utils.hpp"

weather_particle_system_info::weather_particle_system_info(const ksn::node& node)
    : particle_field_info(node, 5),
      line_width(ksn::get_int(node, "line_width", 1)),
      line_length(ksn::get_int(node, "line_length", 8)),
      color(node.attr("color").str()) {}

particle_system_ptr weather_particle_system_factory::create(const entity& /*e*/) const {
    // The system refers to info_ instead of copying it, so the factory has to live longer than the
    // system.
    return particle_system_ptr(new weather_particle_system(info_));
}

void weather_particle_system::process(const entity& /*e*/) {
    field_.move(info_.repeat_period);
}

void weather_particle_system::draw(const rect& screen_area, const entity& /*e*/) const {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glLineWidth(GLfloat(info_.line_width));
    info_.color.set_as_current_color();

    const int period = info_.repeat_period;
    const int origin_x = particle_field::tile_origin(screen_area.x(), period);
    const int origin_y = particle_field::tile_origin(screen_area.y(), period);
    const float dx = field_.direction_x() * info_.line_length;
    const float dy = field_.direction_y() * info_.line_length;
    // A line takes four values, x and y for each of its two ends.
    const size_t max_values = size_t(particle_field::max_marks) * 4;

    // Counted in doubles, so that a far camera still steps by the period.
    static std::vector<GLfloat> vertices;
    vertices.clear();
    for (const particle_field::particle& p : field_.particles()) {
        if (vertices.size() >= max_values) break;
        double yy = origin_y + p.y;
        // The test comes last, so a particle gets at least one line even if the period exceeds the
        // screen. With a screen from 0 to 800, a period of 300 and a first x of 50, lines start at
        // 50, 350 and 650; 950 ends the row.
        do {
            double xx = origin_x + p.x;
            do {
                if (vertices.size() >= max_values) break;
                vertices.push_back(GLfloat(xx));
                vertices.push_back(GLfloat(yy));
                vertices.push_back(GLfloat(xx + dx));
                vertices.push_back(GLfloat(yy + dy));
                xx += period;
            } while (xx < screen_area.x() + screen_area.w());
            yy += period;
        } while (yy < screen_area.y() + screen_area.h() && vertices.size() < max_values);
    }

    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    // The count is in vertices, two floats each, not in lines.
    glDrawArrays(GL_LINES, 0, GLsizei(vertices.size() / 2));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    // Back to white, or textures drawn next would take the line colour.
    glColor4f(1, 1, 1, 1);
}

variant weather_particle_system::get_value(const std::string& /*key*/) const {
    return variant();
}
