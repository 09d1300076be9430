/*
 * Draws a circle light as an opaque fan of triangles with a fading ring around it, both taken from
 * one table of 32 directions. The light copies its object's centre when it is built and again at
 * each process, and draw uses that copy. The fade width is shared by all circle lights and read at
 * draw time, so a scoped_fade_width affects the lights drawn while it lives.
 */
#include "graphics/light.hpp"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/ksn_utils.hpp"
#include "graphics/followed_entity.hpp"

namespace {

int fade_width = 64;

// The cosines and sines of 0, 0.2, ... 6.2 radians: the circle is not closed by the tables.
struct unit_circle {
    GLfloat cosine[32], sine[32];
    unit_circle() {
        GLfloat angle = 0;
        for (int n = 0; n != 32; ++n) {
            cosine[n] = std::cos(angle);
            sine[n] = std::sin(angle);
            angle += 0.2f;
        }
    }
};

const unit_circle& circle() {
    static const unit_circle c;
    return c;
}

}  // namespace

light_ptr light::create_light(const entity& e, ksn::const_node_ptr node) {
    if (node->attr("type").str() == "circle") return light_ptr(new circle_light(e, node));
    return light_ptr();
}

// Following at once gives the light a valid position before its first process.
light::light(const entity& e) : formula_callable(true), object_(e) {
    follow();
}

variant light::get_value(const std::string& /*key*/) const {
    return variant();
}

void light::follow() {
    position_ = graphics::entity_midpoint(object_);
}

circle_light::circle_light(const entity& e, int radius) : light(e), radius_(radius) {}

circle_light::circle_light(const entity& e, ksn::const_node_ptr node)
    : light(e), radius_(ksn::get_int(*node, "radius", 0)) {}

// The element has the form create_light reads, so a light made from it has the same radius.
ksn::node_ptr circle_light::write() const {
    ksn::node_ptr node(new ksn::node("light"));
    node->set_attr("type", ksn::value("circle"));
    node->add_attr_to_order("type");
    node->set_attr("radius", ksn::value(std::to_string(radius_)));
    node->add_attr_to_order("radius");
    return node;
}

void circle_light::process() {
    follow();
}

// With radius 100 and fade width 64 the colour is opaque up to 100 pixels from the centre and
// reaches alpha 0 at 164.
void circle_light::draw(const rect& /*screen_area*/, const unsigned char* color) const {
    const unit_circle& c = circle();
    const GLfloat cx = GLfloat(position().x), cy = GLfloat(position().y);
    const GLfloat inner = GLfloat(radius_), outer = GLfloat(fade_width + radius_);

    // Kept from draw to draw: a light allocates nothing after the first frame.
    static std::vector<GLfloat> vertices(66 * 2);
    static std::vector<GLubyte> colors(66 * 4);

    GLfloat* v = vertices.data();
    *v++ = cx;
    *v++ = cy;
    // The index wraps at 32 to repeat the first rim point and close the circle: the centre and 33
    // rim points make the 34 vertices.
    for (int n = 0; n <= 32; ++n) {
        *v++ = c.cosine[n % 32] * inner + cx;
        *v++ = c.sine[n % 32] * inner + cy;
    }
    glColor4ub(color[0], color[1], color[2], 255);
    glDisable(GL_TEXTURE_2D);
    // No texture coordinates are supplied here, so GL must not read the array last set for them.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 34);

    v = vertices.data();
    GLubyte* rgba = colors.data();
    // Each direction gives an inner and an outer vertex, 66 in all. The buffer can be refilled
    // because the fan's draw call has already read it.
    for (int n = 0; n <= 32; ++n) {
        const int i = n % 32;
        *v++ = c.cosine[i] * inner + cx;
        *v++ = c.sine[i] * inner + cy;
        *v++ = c.cosine[i] * outer + cx;
        *v++ = outer * c.sine[i] + cy;
        for (int edge = 0; edge != 2; ++edge) {
            *rgba++ = color[0];
            *rgba++ = color[1];
            *rgba++ = color[2];
            *rgba++ = edge == 0 ? 255 : 0;
        }
    }
    glEnableClientState(GL_COLOR_ARRAY);
    // Smooth shading blends the alpha between the two edges; flat shading would give each triangle
    // a single alpha.
    glShadeModel(GL_SMOOTH);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 66);

    // Puts back textured, flat, white drawing; the current colour has to be set again after a draw
    // with a colour array.
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
    glColor4f(1, 1, 1, 1);
}

circle_light::scoped_fade_width::scoped_fade_width(int width) : previous_(fade_width) {
    fade_width = width;
}

// Restoring the saved width lets scopes nest, provided they end in reverse order.
circle_light::scoped_fade_width::~scoped_fade_width() {
    fade_width = previous_;
}
