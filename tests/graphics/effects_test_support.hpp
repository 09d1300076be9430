// The object that effects follow, for drawing tests of particle systems and lights: the game
// objects' entity lies above graphics, so these tests answer the effects' hooks for a plain
// record standing in its place, and read drawn points and lines back through GL feedback.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "graphics/graphics_hooks.hpp"
#include "raster_test_support.hpp"

struct followed_object {
    int x = 0, y = 0;
    bool face_right = true;
    // The drawn width of its current frame.
    int frame_width = 0;
    point midpoint;

    // The record in the role of the object; the hooks below read it back.
    const entity& as_entity() const { return *reinterpret_cast<const entity*>(this); }
    static const followed_object& of(const entity& e) {
        return *reinterpret_cast<const followed_object*>(&e);
    }
};

// A drawn point or line end in level pixels (the view untranslated) and its colour bytes.
struct fed_back_vertex {
    float x, y;
    int r, g, b, a;
};

class effects_test : public raster_test {
protected:
    void SetUp() override {
        raster_test::SetUp();
        saved_ = get_graphics_hooks();
        graphics_hooks hooks = saved_;
        hooks.entity_position = [](const entity& e) {
            return point(followed_object::of(e).x, followed_object::of(e).y);
        };
        hooks.entity_face_right = [](const entity& e) { return followed_object::of(e).face_right; };
        hooks.entity_frame_width = [](const entity& e) {
            return followed_object::of(e).frame_width;
        };
        hooks.entity_midpoint = [](const entity& e) { return followed_object::of(e).midpoint; };
        set_graphics_hooks(hooks);
    }
    void TearDown() override {
        set_graphics_hooks(saved_);
        raster_test::TearDown();
    }

    // An element of the name with the attributes, in order.
    static ksn::node_ptr element(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& attrs) {
        ksn::node_ptr n(new ksn::node(name));
        for (const auto& a : attrs)
            n->set_attr(a.first, ksn::value(a.second));
        return n;
    }

    // The vertices that the drawing sends to the screen, in drawing order: each point once,
    // each line as its two ends.
    template <typename Draw>
    static std::vector<fed_back_vertex> fed_back(Draw draw) {
        static std::vector<GLfloat> buffer(1 << 22);
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        std::vector<fed_back_vertex> out;
        const auto vertex = [&](GLint at) {
            const GLfloat* v = &buffer[at];
            out.push_back(
                fed_back_vertex{v[0], gl_test_support::window_height - v[1],
                                int(std::lround(v[3] * 255)), int(std::lround(v[4] * 255)),
                                int(std::lround(v[5] * 255)), int(std::lround(v[6] * 255))});
        };
        for (GLint at = 0; at < n;) {
            const GLint token = GLint(buffer[at++]);
            if (token == GL_POINT_TOKEN) {
                vertex(at);
                at += 7;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                vertex(at);
                vertex(at + 7);
                at += 14;
            } else {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return out;
    }

private:
    graphics_hooks saved_;
};
