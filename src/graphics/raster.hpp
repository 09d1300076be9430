// Drawing on the drawn screen with OpenGL: the video mode and the GL state every drawing component
// relies on, untextured shapes, textured blits (at once and batched), the stack of clip
// rectangles, pixel detection, and the raster distortions in force. Main thread only.
//
// Between calls GL_TEXTURE_2D, the vertex and texture-coordinate arrays and blending
// (source alpha, one minus source alpha) are on and the colour is opaque white; untextured
// drawing switches texturing off for its own draw only.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <vector>

#include "foundation/geometry.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/raster_distortion.hpp"
#include "graphics/screen.hpp"
#include "graphics/texture.hpp"

namespace graphics {

// Null when SDL could not set the mode; the GL state is set either way.
SDL_Surface* set_video_mode(int w, int h, int bitsperpixel, int flags);
// An OpenGL mode with the window flags of the preferences.
bool set_video_mode(int w, int h);
// For a registered program run before anything opened a window (textures can be made only with
// a GL window and the texture manager): opens an 800x600 one, initialises GLEW and, unless one
// exists, makes a texture manager that lives until exit. True when a window is open, also one
// opened before; false after reporting, under the caller's name, why there is none.
bool open_window_for_registered_program(const char* caller);

// gluProject with the current matrices and viewport.
void coords_to_screen(GLdouble x, GLdouble y, GLdouble z, GLdouble* sx, GLdouble* sy, GLdouble* sz);

const SDL_Color& color_black();
const SDL_Color& color_white();
const SDL_Color& color_red();
const SDL_Color& color_green();
const SDL_Color& color_blue();
const SDL_Color& color_yellow();

void draw_rect(const SDL_Rect& r, const SDL_Color& color, int alpha = 255);
void draw_rect(const rect& r, const color& c);
void draw_hollow_rect(const SDL_Rect& r, const SDL_Color& color, int alpha = 255);
// In the current GL colour.
void draw_circle(int x, int y, int radius);

// The whole texture at its own size, turned by an angle in degrees about its centre. Nothing for
// the empty texture.
void blit_texture(const texture& tex, int x = 0, int y = 0, GLfloat rotate = 0.0);
// The part (x1, y1)-(x2, y2) of the texture, as fractions of its image, into the rectangle; a
// negative w or h mirrors. Runs pixel detection.
void blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat rotate = 0.0,
                  GLfloat x1 = 0.0, GLfloat y1 = 0.0, GLfloat x2 = 1.0, GLfloat y2 = 1.0);

// Quads of one texture go into one global triangle strip, drawn when another texture is queued
// or at flush_blit_texture. The caller keeps the texture object alive until then.
void queue_blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat x1, GLfloat y1,
                        GLfloat x2, GLfloat y2);
// The quad turned about its centre by the angle in whole degrees.
void queue_blit_texture(const texture& tex, int x, int y, int w, int h, GLfloat rotate, GLfloat x1,
                        GLfloat y1, GLfloat x2, GLfloat y2);
void flush_blit_texture();

// A triangle strip of one GL texture kept by its owner and drawn with one call: 16-bit screen
// positions and GL texture coordinates, two values per vertex each.
class blit_queue {
public:
    blit_queue() : texture_(0) {}

    GLuint texture() const { return texture_; }
    void set_texture(GLuint id) { texture_ = id; }

    void clear();
    bool empty() const { return vertex_.empty(); }
    // The number of coordinate values queued (two per vertex).
    short position() const { return short(vertex_.size()); }

    void add(GLshort x, GLshort y, GLfloat u, GLfloat v) {
        vertex_.push_back(x);
        vertex_.push_back(y);
        uv_.push_back(u);
        uv_.push_back(v);
    }

    void do_blit() const;
    // The coordinate values [begin, end) only.
    void do_blit_range(short begin, short end) const;
    // Appends the values [begin, end) of another queue, joined to this queue's strip by two
    // repeated vertices. False, changing nothing, when both hold vertices of different textures.
    bool merge(const blit_queue& other, short begin, short end);

    const std::vector<GLshort>& vertices() const { return vertex_; }
    const std::vector<GLfloat>& texcoords() const { return uv_; }

private:
    GLuint texture_;
    std::vector<GLshort> vertex_;
    std::vector<GLfloat> uv_;
};

// Scissor boxes in window coordinates; the rectangle is in drawn-screen pixels, relative to the
// current translation.
void push_clip(const SDL_Rect& r);
void pop_clip();

// The caller owns the buffer of area.w() * area.h() bytes; partial blits set the byte of every
// opaque pixel they draw inside the area to 1.
void add_pixel_detection(const rect& area, unsigned char* buffer);
void clear_pixel_detection();

// Kept for the process; callers clear and fill them for their own draws.
std::vector<GLfloat>& global_vertex_array();
std::vector<GLfloat>& global_texcoords_array();
// Four bytes per vertex.
std::vector<GLubyte>& global_vertex_color_array();

// Registration keeps no distortion: blits are never distorted.
void add_raster_distortion(raster_distortion* distortion);
void remove_raster_distortion(raster_distortion* distortion);
void clear_raster_distortion();

// While a layer draws translated, the active distortions move the other way; they move back
// when the scope ends.
class distortion_translation {
public:
    distortion_translation();
    ~distortion_translation();
    distortion_translation(const distortion_translation&) = delete;
    distortion_translation& operator=(const distortion_translation&) = delete;

    void translate(int dx, int dy);

private:
    int x_, y_;
};

}  // namespace graphics

// Sets the viewport to the window and the projection to the drawn screen, (0, 0) at the top left.
void prepare_raster();
