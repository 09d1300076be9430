// One off-screen drawing target: a 128 x 128 texture behind a frame-buffer object, into which
// the lighting pass of dark levels draws before stretching it over the scene. Main thread only.
#pragma once

namespace texture_frame_buffer {

// Once, after GLEW is initialised. A driver without frame-buffer objects only loses the
// lighting pass; a GL error or an incomplete frame buffer stops the program.
void init();
// True when init found no frame-buffer support; false before init.
bool unsupported();

// While one exists all drawing goes into the texture, the drawn screen scaled into it. Ending it
// binds the frame buffer that was bound at init again, with a viewport of the window's size.
class render_scope {
public:
    render_scope();
    ~render_scope();
    render_scope(const render_scope&) = delete;
    render_scope& operator=(const render_scope&) = delete;
};

// Binds the target's texture for drawing.
void set_as_current_texture();

}  // namespace texture_frame_buffer
