// Drawing on the drawn screen with OpenGL: the video mode and the GL state every drawing component
// relies on, untextured shapes, textured blits (at once and batched), the stack of clip
// rectangles, pixel detection, and the raster distortions in force. Main thread only.
//
// Between calls GL_TEXTURE_2D, the vertex and texture-coordinate arrays and blending
// (source alpha, one minus source alpha) are on and the colour is opaque white; untextured
// drawing switches texturing off for its own draw only.
#pragma once

#include <GL/gl.h>
#include <SDL.h>

#include <vector>

#include "foundation/geometry.hpp"
#include "graphics/color_utils.hpp"
#include "graphics/raster_distortion.hpp"
#include "graphics/screen.hpp"

namespace graphics {

// Null when SDL could not set the mode; the GL state is set either way.
SDL_Surface* set_video_mode(int w, int h, int bitsperpixel, int flags);
// An OpenGL mode with the window flags of the preferences.
bool set_video_mode(int w, int h);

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
