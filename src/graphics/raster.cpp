/*
 * Draws shapes and textured quads with fixed-function OpenGL, sets up the window and projection,
 * and keeps the scissor boxes that clipping replaces. An immediate partial blit masks its
 * position, turns negative sizes into mirrored texture windows, marks the detection buffers and
 * then draws. A queued blit only collects vertices in one shared strip, which is sent when another
 * texture object is queued or on a flush. Immediate draws leave that strip alone, so quads queued
 * before them appear on top unless the caller flushes first. Each push_clip should be matched by
 * one pop_clip, since both work on one shared stack.
 */
#include "graphics/raster.hpp"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stack>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/rect_rotation.hpp"

namespace graphics {

namespace {

struct pixel_detection {
    rect area;
    // The pointer is kept and written during later partial blits, so the memory must stay
    // allocated until clear_pixel_detection drops the entry.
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
    // The coordinate array has to be off as well as texturing: while it is enabled, glDrawArrays
    // also reads through the last glTexCoordPointer, whose memory may be gone or shorter than this
    // draw needs.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(mode, 0, count);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void draw_filled_rect(int x, int y, int w, int h, int r, int g, int b, int alpha) {
    // Strip order is top left, top right, bottom left, bottom right, so the two triangles share
    // the diagonal and fill the rectangle.
    const GLfloat vertices[] = {
        GLfloat(x), GLfloat(y),     GLfloat(x + w), GLfloat(y),
        GLfloat(x), GLfloat(y + h), GLfloat(x + w), GLfloat(y + h),
    };
    glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), GLubyte(alpha));
    draw_untextured(GL_TRIANGLE_STRIP, vertices, 4);
    // The current colour persists in GL and would tint the textured blits that follow, so it goes
    // back to opaque white.
    glColor4ub(255, 255, 255, 255);
}

// The global blit queue: the texture object it holds (or none) and one triangle strip.
struct global_queue {
    // Compared by address, so two texture objects count as different even if they share one GL
    // texture. Null means that nothing is queued.
    const texture* tex = nullptr;
    std::vector<GLshort> vertices;
    std::vector<GLfloat> texcoords;
};

global_queue& queued() {
    static global_queue q;
    return q;
}

// Marks the opaque pixels the blit of the window (x1, y1)-(x2, y2) into r draws inside each
// detection area.
void detect_pixels(const texture& tex, const rect& r, GLfloat x1, GLfloat y1, GLfloat x2,
                   GLfloat y2) {
    // Marks are only ever set to 1 here, so they add up over several blits, and zeroing the buffer
    // is left to its owner.
    for (const pixel_detection& d : pixel_detections()) {
        if (!rects_intersect(d.area, r)) continue;
        const rect both = intersection_rect(d.area, r);
        for (int py = both.y(); py < both.y2(); ++py) {
            for (int px = both.x(); px < both.x2(); ++px) {
                // Interpolates linearly between the window's edges and scales to texture pixels.
                // With r starting at x = 100 and 50 wide, a window from 0 to 1 and a texture 24
                // wide, px = 125 gives 25 / 50 * 24 = column 12.
                const int texture_x = static_cast<int>(((r.x2() - px) * x1 + (px - r.x()) * x2) /
                                                       r.w() * tex.width());
                const int texture_y = static_cast<int>(((r.y2() - py) * y1 + (py - r.y()) * y2) /
                                                       r.h() * tex.height());
                FATAL_CHECK_GE(texture_x, 0);
                FATAL_CHECK_LT(texture_x, tex.width());
                FATAL_CHECK_GE(texture_y, 0);
                FATAL_CHECK_LT(texture_y, tex.height());
                // A set entry in the alpha map stands for a transparent pixel, which leaves the
                // buffer as it was.
                if ((*tex.alpha_map())[texture_x + texture_y * tex.width()]) continue;
                // The buffer is row by row and relative to the area's corner: in an area at (10,
                // 20) that is 8 wide, the pixel (12, 21) has index 2 + 1 * 8 = 10.
                const int buf_index = (px - d.area.x()) + (py - d.area.y()) * d.area.w();
                FATAL_CHECK_GE(buf_index, 0);
                FATAL_CHECK_LT(buf_index, d.area.w() * d.area.h());
                d.buffer[buf_index] = 1;
            }
        }
    }
}

// A negative size mirrors the texture window along it.
void mirror(int* size, GLfloat* from, GLfloat* to) {
    // Swapping the two ends flips the picture while the position stays the left or top edge: w =
    // -32 with a window from 0 to 1 becomes w = 32 with a window from 1 to 0.
    if (*size >= 0) return;
    std::swap(*from, *to);
    *size = -*size;
}

// A strip of four vertices about the current origin; the odd pixel goes right and down.
void draw_centred_quad(int w, int h, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    // Integer division truncates towards zero, so a width of 5 runs from -2 to 3. Callers
    // translate by x + w / 2, which puts the left edge exactly on x: for x = 10 the centre is 12
    // and the quad covers 10 to 15.
    const GLfloat left = GLfloat(-w / 2), right = GLfloat(w / 2 + w % 2);
    const GLfloat top = GLfloat(-h / 2), bottom = GLfloat(h / 2 + h % 2);
    const GLfloat vertices[] = {left, top, left, bottom, right, top, right, bottom};
    const GLfloat uv[] = {
        texture::get_coord_x(x1), texture::get_coord_y(y1), texture::get_coord_x(x1),
        texture::get_coord_y(y2), texture::get_coord_x(x2), texture::get_coord_y(y1),
        texture::get_coord_x(x2), texture::get_coord_y(y2),
    };
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The plain partial blit of a rectangle already masked and with positive sizes.
void blit_plain(const texture& tex, int x, int y, int w, int h, GLfloat rotate, GLfloat x1,
                GLfloat y1, GLfloat x2, GLfloat y2) {
    glPushMatrix();
    tex.set_as_current_texture();
    // The origin moves to the quad's centre first, so that the rotation turns the quad in place
    // instead of swinging it about the screen's corner.
    glTranslatef(GLfloat(x + w / 2), GLfloat(y + h / 2), 0);
    glRotatef(rotate, 0, 0, 1);
    draw_centred_quad(w, h, x1, y1, x2, y2);
    glPopMatrix();
}

// The part of the window (x1, y1)-(x2, y2) over r that falls on the sub-rectangle part.
void blit_part(const texture& tex, const rect& r, const rect& part, GLfloat x1, GLfloat y1,
               GLfloat x2, GLfloat y2) {
    // A part has no width or height when the inside touches that edge of r, and then there is
    // nothing to draw.
    if (part.w() <= 0 || part.h() <= 0) return;
    // Gives each part its proportional share of the window: if r is 100 wide at x = 0 and the
    // window is 0 to 1, a part from 25 to 75 gets 0.25 to 0.75.
    const auto u = [&](int px) { return x1 + (x2 - x1) * (px - r.x()) / GLfloat(r.w()); };
    const auto v = [&](int py) { return y1 + (y2 - y1) * (py - r.y()) / GLfloat(r.h()); };
    blit_plain(tex, part.x(), part.y(), part.w(), part.h(), 0, u(part.x()), v(part.y()),
               u(part.x2()), v(part.y2()));
}

// A blit meeting a distortion: the parts outside its area drawn plainly, the inside cut into
// cells whose corners the distortion moves.
void blit_distorted(const texture& tex, const rect& r, const raster_distortion& d, GLfloat x1,
                    GLfloat y1, GLfloat x2, GLfloat y2) {
    const rect inside = intersection_rect(r, d.area());
    // The left and right strips take the full height, while those above and below are only as wide
    // as the inside. The four therefore never overlap, and translucent pixels are not blended
    // twice.
    blit_part(tex, r, rect(r.x(), r.y(), inside.x() - r.x(), r.h()), x1, y1, x2, y2);
    blit_part(tex, r, rect(inside.x(), r.y(), inside.w(), inside.y() - r.y()), x1, y1, x2, y2);
    blit_part(tex, r, rect(inside.x2(), r.y(), r.x2() - inside.x2(), r.h()), x1, y1, x2, y2);
    blit_part(tex, r, rect(inside.x(), inside.y2(), inside.w(), r.y2() - inside.y2()), x1, y1, x2,
              y2);

    tex.set_as_current_texture();
    const auto u = [&](int px) { return x1 + (x2 - x1) * (px - r.x()) / GLfloat(r.w()); };
    const auto v = [&](int py) { return y1 + (y2 - y1) * (py - r.y()) / GLfloat(r.h()); };
    for (int cy = inside.y(); cy < inside.y2(); cy += d.granularity_y()) {
        // The last cell is cut at the inside's edge: a span of 50 with a granularity of 20 gives
        // cells of 20, 20 and 10. The granularity must be positive for the loops to advance.
        const int cy2 = std::min(cy + d.granularity_y(), inside.y2());
        for (int cx = inside.x(); cx < inside.x2(); cx += d.granularity_x()) {
            const int cx2 = std::min(cx + d.granularity_x(), inside.x2());
            GLfloat vertices[] = {GLfloat(cx), GLfloat(cy),  GLfloat(cx2), GLfloat(cy),
                                  GLfloat(cx), GLfloat(cy2), GLfloat(cx2), GLfloat(cy2)};
            for (int n = 0; n != 8; n += 2)
                d.distort_point(&vertices[n], &vertices[n + 1]);
            const GLfloat uv[] = {
                texture::get_coord_x(u(cx)),  texture::get_coord_y(v(cy)),
                texture::get_coord_x(u(cx2)), texture::get_coord_y(v(cy)),
                texture::get_coord_x(u(cx)),  texture::get_coord_y(v(cy2)),
                texture::get_coord_x(u(cx2)), texture::get_coord_y(v(cy2)),
            };
            glVertexPointer(2, GL_FLOAT, 0, vertices);
            glTexCoordPointer(2, GL_FLOAT, 0, uv);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    }
}

// Recognises the box push_clip saves when no scissor test was on, so that pop_clip can turn the
// test off again instead of setting a full-size box.
bool is_whole_screen(const GLint* box) {
    return box[0] == 0 && box[1] == 0 && box[2] == screen_width() && box[3] == screen_height();
}

// Calls GL only when the state really changes; was_on must be the state read just before.
void set_scissor_test(bool was_on, bool on) {
    if (on && !was_on) glEnable(GL_SCISSOR_TEST);
    if (!on && was_on) glDisable(GL_SCISSOR_TEST);
}

}  // namespace

SDL_Surface* set_video_mode(int w, int h, int bitsperpixel, int flags) {
    // The old size is read before the mode changes, because SDL owns this surface and may free or
    // reuse it in SDL_SetVideoMode.
    const SDL_Surface* before = SDL_GetVideoSurface();
    const bool resized = !before || before->w != w || before->h != h;
    // Changing the mode can destroy the GL context and every texture in it, so textures are
    // released while the old context still exists and rebuilt once the new one is there.
    texture::unbuild_all();
    SDL_Surface* result = SDL_SetVideoMode(w, h, bitsperpixel, flags);
    texture::rebuild_all();
    // A GL window of a new size is drawn at that size only from the next swap on; without one,
    // the first frame would be clipped to the old size.
    if (result && resized && (flags & SDL_OPENGL)) SDL_GL_SwapBuffers();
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
    // A depth of 0 lets SDL use the display's current one.
    return set_video_mode(w, h, 0, flags) != nullptr;
}

bool open_window_for_registered_program(const char* caller) {
    // The order matters: the video subsystem must be up before a mode can be set, and GLEW needs
    // the context that the mode creates. With a window already open the short circuit skips all
    // three.
    if (!SDL_GetVideoSurface() && (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 ||
                                   !set_video_mode(800, 600) || glewInit() != GLEW_OK)) {
        diagnostics::out() << caller << ": no GL window: " << SDL_GetError() << "\n";
        return false;
    }
    // A window left by an earlier program may have outlived its texture manager.
    static std::unique_ptr<texture::manager> textures;
    if (!texture::manager::active()) textures.reset(new texture::manager);
    return true;
}

void coords_to_screen(GLdouble x, GLdouble y, GLdouble z, GLdouble* sx, GLdouble* sy,
                      GLdouble* sz) {
    // The results are in window coordinates, whose y runs upwards from the bottom of the viewport,
    // opposite to the drawing coordinates. push_clip relies on this.
    GLdouble model[16], projection[16];
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, view);
    gluProject(x, y, z, model, projection, view, sx, sy, sz);
}

// The fourth field is 0 in all these colours and is not an opacity: the SDL_Color overloads read
// only red, green and blue and take alpha as an argument of their own.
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
        // The last of the 63 points is at 6.2 radians, just short of a full turn of about 6.283.
        const double angle = n * 0.1;
        vertices.push_back(GLfloat(x + radius * std::cos(angle)));
        vertices.push_back(GLfloat(y + radius * std::sin(angle)));
    }
    // Indices 2 and 3 hold the first rim point, after the centre at 0 and 1. Repeating it closes
    // the remaining gap, which makes 65 vertices in all.
    vertices.push_back(vertices[2]);
    vertices.push_back(vertices[3]);
    draw_untextured(GL_TRIANGLE_FAN, vertices.data(), int(vertices.size() / 2));
}

void blit_texture(const texture& tex, int x, int y, GLfloat rotate) {
    if (!tex.valid()) return;
    const int w = tex.width(), h = tex.height();
    glPushMatrix();
    glTranslatef(GLfloat((x & preferences::draw_position_mask) + w / 2),
                 GLfloat((y & preferences::draw_position_mask) + h / 2), 0);
    glRotatef(rotate, 0, 0, 1);
    tex.set_as_current_texture();
    draw_centred_quad(w, h, 0, 0, 1, 1);
    glPopMatrix();
}

void blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat rotate, GLfloat x1,
                  GLfloat y1, GLfloat x2, GLfloat y2) {
    // Only the position is masked; the size stays as given.
    x &= preferences::draw_position_mask;
    y &= preferences::draw_position_mask;
    mirror(&w, &x1, &x2);
    mirror(&h, &y1, &y2);
    // An empty texture has no pixels to detect or draw.
    if (!tex.valid()) return;
    const rect r(x, y, w, h);
    // Done before choosing how to draw, so both paths below are covered, and after mirroring,
    // since the rectangle needs positive sizes.
    detect_pixels(tex, r, x1, y1, x2, y2);

    if (rotate == 0) {
        // The first distortion whose area meets the rectangle decides, and the return keeps the
        // plain blit from drawing it a second time. With an empty list control goes straight on to
        // blit_plain. Rotated blits skip the search because the cells are cut along the axes.
        for (const raster_distortion_ptr& d : active_distortions()) {
            if (rects_intersect(r, d->area())) {
                blit_distorted(tex, r, *d, x1, y1, x2, y2);
                return;
            }
        }
    }
    blit_plain(tex, x, y, w, h, rotate, x1, y1, x2, y2);
}

void queue_blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat x1, GLfloat y1,
                        GLfloat x2, GLfloat y2) {
    global_queue& q = queued();
    if (q.tex != &tex) {
        // The strip can hold only one texture, so what was queued for the previous one is drawn
        // before the new one takes its place.
        flush_blit_texture();
        q.tex = &tex;
    }
    // Coordinates are translated through the texture object now, because the flush sends the
    // stored values as they are.
    x1 = tex.translate_coord_x(x1);
    x2 = tex.translate_coord_x(x2);
    y1 = tex.translate_coord_y(y1);
    y2 = tex.translate_coord_y(y2);
    mirror(&w, &x1, &x2);
    mirror(&h, &y1, &y2);
    const GLfloat uv[] = {x1, y1, x2, y1, x1, y2, x2, y2};
    q.texcoords.insert(q.texcoords.end(), uv, uv + 8);
    const GLshort vx = GLshort(x & preferences::draw_position_mask);
    const GLshort vy = GLshort(y & preferences::draw_position_mask);
    const GLshort vertices[] = {
        vx, vy, GLshort(vx + w), vy, vx, GLshort(vy + h), GLshort(vx + w), GLshort(vy + h)};
    q.vertices.insert(q.vertices.end(), vertices, vertices + 8);
}

void queue_blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat rotate, GLfloat x1,
                        GLfloat y1, GLfloat x2, GLfloat y2) {
    queue_blit_texture(tex, x, y, w, h, x1, y1, x2, y2);
    // The call above has just appended this quad, after any flush, so the last eight values are
    // its four corners and no other quad is turned.
    std::vector<GLshort>& v = queued().vertices;
    // The absolute size is used because mirroring has already made the queued quad positive: x =
    // 10 (if the mask leaves it unchanged) and w = -32 give the centre 26.
    const int cx = (x & preferences::draw_position_mask) + std::abs(w) / 2;
    const int cy = (y & preferences::draw_position_mask) + std::abs(h) / 2;
    rotate_rect(GLshort(cx), GLshort(cy), GLshort(rotate), &v[v.size() - 8]);
}

void flush_blit_texture() {
    global_queue& q = queued();
    if (!q.tex) return;
    // Quads of an empty texture are dropped without a draw, but the queue is still reset below.
    if (q.tex->valid()) {
        q.tex->set_as_current_texture();
        glVertexPointer(2, GL_SHORT, 0, q.vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, q.texcoords.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(q.texcoords.size() / 2));
    }
    // Emptied only after the draw, since glDrawArrays reads straight from these vectors. clear
    // keeps their capacity for the next batch.
    q.tex = nullptr;
    q.vertices.clear();
    q.texcoords.clear();
}

void blit_queue::clear() {
    // The texture goes too, so set_texture or a merge into the empty queue must supply one before
    // anything is drawn again.
    texture_ = 0;
    vertex_.clear();
    uv_.clear();
}

void blit_queue::do_blit() const {
    // Name 0 is an empty texture, or one whose picture is gone: binding it would draw the
    // texture bound before.
    if (vertex_.empty() || texture_ == 0) return;
    texture::set_current_texture(texture_);
    glVertexPointer(2, GL_SHORT, 0, vertex_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, uv_.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(uv_.size() / 2));
}

void blit_queue::do_blit_range(short begin, short end) const {
    if (vertex_.empty() || texture_ == 0) return;
    texture::set_current_texture(texture_);
    // begin and end count coordinate values, not vertices, and should be even: the range 8 to 16
    // starts at the fifth vertex and draws four.
    glVertexPointer(2, GL_SHORT, 0, &vertex_[begin]);
    glTexCoordPointer(2, GL_FLOAT, 0, &uv_[begin]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, (end - begin) / 2);
}

bool blit_queue::merge(const blit_queue& other, short begin, short end) {
    // An empty queue takes over the other's texture, even if another one was set before, and needs
    // no joining vertices.
    if (vertex_.empty()) {
        texture_ = other.texture_;
        vertex_.assign(other.vertex_.begin() + begin, other.vertex_.begin() + end);
        uv_.assign(other.uv_.begin() + begin, other.uv_.begin() + end);
        return true;
    }
    if (texture_ != other.texture_) return false;
    // The repeated vertices make degenerate triangles between the two strips.
    vertex_.push_back(vertex_[vertex_.size() - 2]);
    // The same index expression now picks y, because the vector has grown by one: with 8 values
    // the first push copied index 6 (x) and this one copies index 7 (y).
    vertex_.push_back(vertex_[vertex_.size() - 2]);
    uv_.push_back(uv_[uv_.size() - 2]);
    uv_.push_back(uv_[uv_.size() - 2]);
    // The other strip's first vertex is added here and again by the insert below, so this path
    // needs a range with at least one vertex. Joining two quads gives 4 + 2 + 4 = 10 vertices, and
    // the even number of extra ones keeps the winding of the second strip.
    vertex_.push_back(other.vertex_[begin]);
    vertex_.push_back(other.vertex_[begin + 1]);
    uv_.push_back(other.uv_[begin]);
    uv_.push_back(other.uv_[begin + 1]);
    vertex_.insert(vertex_.end(), other.vertex_.begin() + begin, other.vertex_.begin() + end);
    uv_.insert(uv_.end(), other.uv_.begin() + begin, other.uv_.begin() + end);
    return true;
}

void push_clip(const SDL_Rect& r) {
    const bool was_on = glIsEnabled(GL_SCISSOR_TEST);
    GLdouble wx, wy, wz;
    // Projecting the bottom left corner of the drawn screen reveals the current translation: with
    // window and drawn screen the same size, wx is the shift to the right and wy is minus the
    // shift down.
    coords_to_screen(0, screen_height(), 0, &wx, &wy, &wz);
    // Rounded: the projection of a whole-pixel translation may come back a hair below it.
    const GLshort x = GLshort(std::lround(wx + r.x));
    // The clip's top edge measured from the top of the screen. With a shift down of 10, wy is -10,
    // so r.y = 20 gives d = 30.
    const GLshort d = GLshort(std::lround(r.y - wy));

    // With the test off there is no box in force, so the whole screen is saved in its place. A box
    // is pushed in every case, which keeps pushes and pops paired.
    scissor_box saved = {{0, 0, screen_width(), screen_height()}};
    if (was_on) glGetIntegerv(GL_SCISSOR_BOX, saved.box);
    clip_stack().push(saved);

    // A clip that covers the whole screen cuts nothing off, so the test is simply turned off.
    if (x == 0 && d == 0 && r.w == screen_width() && r.h == screen_height()) {
        set_scissor_test(was_on, false);
        return;
    }
    set_scissor_test(was_on, true);
    // glScissor wants the lower left corner counted from the bottom: for a screen 600 high, r.h =
    // 100 and d = 30, that is 600 - 100 - 30 = 470.
    glScissor(x, screen_height() - r.h - d, r.w, r.h);
}

void pop_clip() {
    const bool was_on = glIsEnabled(GL_SCISSOR_TEST);
    // A pop without a push ends clipping instead of reading an empty stack.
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
    // The totals undo all translate calls of this scope at once: after (5, 0) and (3, 2) the areas
    // have moved by (-8, -2), and here they move by (8, 2).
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
    // Without a video mode there is no GL context for the calls below.
    if (SDL_GetVideoSurface() == nullptr) {
        diagnostics::out() << "Framebuffer was null in prepare_raster\n";
        return;
    }
    glViewport(0, 0, preferences::actual_screen_width(), preferences::actual_screen_height());
    glShadeModel(GL_FLAT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the height as the bottom and 0 as the top makes y grow downwards.
    glOrtho(0, graphics::screen_width(), graphics::screen_height(), 0, -1, 1);
    // The modelview matrix stays selected on return, because the blits push, translate and rotate
    // whichever matrix is current.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glColor4f(1, 1, 1, 1);
}
