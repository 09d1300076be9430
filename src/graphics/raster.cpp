#include "graphics/raster.hpp"

#include <GL/glu.h>

#include <cmath>
#include <iostream>
#include <stack>

#include "foundation/preferences.hpp"

namespace graphics {

namespace {

struct pixel_detection {
    rect area;
    unsigned char* buffer;
};

std::vector<pixel_detection>& pixel_detections() {
    static std::vector<pixel_detection> list;
    return list;
}

// The scissor boxes that push_clip replaced, x, y, w, h in window pixels.
struct scissor_box {
    GLint box[4];
};

std::stack<scissor_box>& clip_stack() {
    static std::stack<scissor_box> stack;
    return stack;
}

std::vector<raster_distortion_ptr>& active_distortions() {
    static std::vector<raster_distortion_ptr> list;
    return list;
}

void draw_untextured(GLenum mode, const GLfloat* vertices, int count) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(mode, 0, count);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void draw_filled_rect(int x, int y, int w, int h, int r, int g, int b, int alpha) {
    const GLfloat vertices[] = {
        GLfloat(x), GLfloat(y),     GLfloat(x + w), GLfloat(y),
        GLfloat(x), GLfloat(y + h), GLfloat(x + w), GLfloat(y + h),
    };
    glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), GLubyte(alpha));
    draw_untextured(GL_TRIANGLE_STRIP, vertices, 4);
    glColor4ub(255, 255, 255, 255);
}

bool is_whole_screen(const GLint* box) {
    return box[0] == 0 && box[1] == 0 && box[2] == screen_width() && box[3] == screen_height();
}

void set_scissor_test(bool was_on, bool on) {
    if (on && !was_on) glEnable(GL_SCISSOR_TEST);
    if (!on && was_on) glDisable(GL_SCISSOR_TEST);
}

}  // namespace

SDL_Surface* set_video_mode(int w, int h, int bitsperpixel, int flags) {
    SDL_Surface* result = SDL_SetVideoMode(w, h, bitsperpixel, flags);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return result;
}

bool set_video_mode(int w, int h) {
    int flags = SDL_OPENGL;
    if (preferences::resizable()) flags |= SDL_RESIZABLE;
    if (preferences::fullscreen()) flags |= SDL_FULLSCREEN;
    return set_video_mode(w, h, 0, flags) != nullptr;
}

void coords_to_screen(GLdouble x, GLdouble y, GLdouble z, GLdouble* sx, GLdouble* sy,
                      GLdouble* sz) {
    GLdouble model[16], projection[16];
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, view);
    gluProject(x, y, z, model, projection, view, sx, sy, sz);
}

const SDL_Color& color_black() {
    static const SDL_Color c = {0, 0, 0, 0};
    return c;
}
const SDL_Color& color_white() {
    static const SDL_Color c = {255, 255, 255, 0};
    return c;
}
const SDL_Color& color_red() {
    static const SDL_Color c = {255, 0, 0, 0};
    return c;
}
const SDL_Color& color_green() {
    static const SDL_Color c = {0, 255, 0, 0};
    return c;
}
const SDL_Color& color_blue() {
    static const SDL_Color c = {0, 0, 255, 0};
    return c;
}
const SDL_Color& color_yellow() {
    static const SDL_Color c = {255, 255, 0, 0};
    return c;
}

void draw_rect(const SDL_Rect& r, const SDL_Color& color, int alpha) {
    draw_filled_rect(r.x, r.y, r.w, r.h, color.r, color.g, color.b, alpha);
}

void draw_rect(const rect& r, const color& c) {
    draw_filled_rect(r.x(), r.y(), r.w(), r.h(), c.r(), c.g(), c.b(), c.a());
}

void draw_hollow_rect(const SDL_Rect& r, const SDL_Color& color, int alpha) {
    const GLfloat vertices[] = {
        GLfloat(r.x),       GLfloat(r.y),       GLfloat(r.x + r.w), GLfloat(r.y),
        GLfloat(r.x + r.w), GLfloat(r.y + r.h), GLfloat(r.x),       GLfloat(r.y + r.h),
    };
    glColor4ub(color.r, color.g, color.b, GLubyte(alpha));
    draw_untextured(GL_LINE_LOOP, vertices, 4);
    glColor4ub(255, 255, 255, 255);
}

void draw_circle(int x, int y, int radius) {
    // The centre, 63 rim points 0.1 radians apart, and the first rim point again.
    static std::vector<GLfloat> vertices;
    vertices.clear();
    vertices.push_back(GLfloat(x));
    vertices.push_back(GLfloat(y));
    for (int n = 0; n != 63; ++n) {
        const double angle = n * 0.1;
        vertices.push_back(GLfloat(x + radius * std::cos(angle)));
        vertices.push_back(GLfloat(y + radius * std::sin(angle)));
    }
    vertices.push_back(vertices[2]);
    vertices.push_back(vertices[3]);
    draw_untextured(GL_TRIANGLE_FAN, vertices.data(), int(vertices.size() / 2));
}

void push_clip(const SDL_Rect& r) {
    const bool was_on = glIsEnabled(GL_SCISSOR_TEST);
    GLdouble wx, wy, wz;
    coords_to_screen(0, screen_height(), 0, &wx, &wy, &wz);
    // Rounded: the projection of a whole-pixel translation may come back a hair below it.
    const GLshort x = GLshort(std::lround(wx + r.x));
    const GLshort d = GLshort(std::lround(r.y - wy));

    scissor_box saved = {{0, 0, screen_width(), screen_height()}};
    if (was_on) glGetIntegerv(GL_SCISSOR_BOX, saved.box);
    clip_stack().push(saved);

    if (x == 0 && d == 0 && r.w == screen_width() && r.h == screen_height()) {
        set_scissor_test(was_on, false);
        return;
    }
    set_scissor_test(was_on, true);
    glScissor(x, screen_height() - r.h - d, r.w, r.h);
}

void pop_clip() {
    const bool was_on = glIsEnabled(GL_SCISSOR_TEST);
    if (clip_stack().empty()) {
        set_scissor_test(was_on, false);
        return;
    }
    const scissor_box saved = clip_stack().top();
    clip_stack().pop();
    if (is_whole_screen(saved.box)) {
        set_scissor_test(was_on, false);
        return;
    }
    set_scissor_test(was_on, true);
    glScissor(saved.box[0], saved.box[1], saved.box[2], saved.box[3]);
}

void add_pixel_detection(const rect& area, unsigned char* buffer) {
    pixel_detections().push_back(pixel_detection{area, buffer});
}

void clear_pixel_detection() {
    pixel_detections().clear();
}

std::vector<GLfloat>& global_vertex_array() {
    static std::vector<GLfloat> array;
    return array;
}

std::vector<GLfloat>& global_texcoords_array() {
    static std::vector<GLfloat> array;
    return array;
}

std::vector<GLubyte>& global_vertex_color_array() {
    static std::vector<GLubyte> array;
    return array;
}

void add_raster_distortion(raster_distortion* /*distortion*/) {}

void remove_raster_distortion(raster_distortion* /*distortion*/) {}

void clear_raster_distortion() {
    active_distortions().clear();
}

distortion_translation::distortion_translation() : x_(0), y_(0) {}

distortion_translation::~distortion_translation() {
    if (x_ == 0 && y_ == 0) return;
    for (const raster_distortion_ptr& d : active_distortions()) {
        const rect& a = d->area();
        d->set_area(rect(a.x() + x_, a.y() + y_, a.w(), a.h()));
    }
}

void distortion_translation::translate(int dx, int dy) {
    x_ += dx;
    y_ += dy;
    for (const raster_distortion_ptr& d : active_distortions()) {
        const rect& a = d->area();
        d->set_area(rect(a.x() - dx, a.y() - dy, a.w(), a.h()));
    }
}

}  // namespace graphics

void prepare_raster() {
    if (SDL_GetVideoSurface() == nullptr) {
        std::cerr << "Framebuffer was null in prepare_raster\n";
        return;
    }
    glViewport(0, 0, preferences::actual_screen_width(), preferences::actual_screen_height());
    glShadeModel(GL_FLAT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, graphics::screen_width(), graphics::screen_height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glColor4f(1, 1, 1, 1);
}
