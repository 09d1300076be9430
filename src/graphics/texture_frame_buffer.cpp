/*
 * Creates a framebuffer object with a small texture as its colour attachment and switches GL
 * between it and the window's framebuffer. init has to run first, with a GL context current,
 * because it fills the file-level names the other functions read. What is drawn inside a
 * render_scope lands in the texture, which can be bound as a source once the scope has ended.
 */
#include "graphics/texture_frame_buffer.hpp"

#include <GL/glew.h>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "graphics/texture.hpp"

// Pasting comes before macro expansion, so GL_FRAMEBUFFER_COMPLETE becomes
// GL_FRAMEBUFFER_COMPLETE_EXT even where the shorter name is itself a macro.
#define EXT_MACRO(name) name##_EXT

namespace texture_frame_buffer {

namespace {

const int size = 128;

bool supported = true;
GLuint texture_id = 0;
GLuint framebuffer_id = 0;
// The window's own frame buffer, as it was bound at init.
GLint video_framebuffer_id = 0;

}  // namespace

void init() {
    // GLEW leaves the entry points of an absent extension null, so unsupported() must be asked
    // before a render_scope is made.
    if (!GLEW_EXT_framebuffer_object) {
        diagnostics::out() << "FRAME BUFFER OBJECT NOT SUPPORTED\n";
        supported = false;
        return;
    }
    diagnostics::out() << "FRAME BUFFER OBJECT IS SUPPORTED\n";

    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &video_framebuffer_id);
    FATAL_CHECK_EQ(glGetError(), GL_NO_ERROR);

    // Bound again afterwards, so that the texture layer's record of the bound name stays true.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &texture_id);
    glBindTexture(GL_TEXTURE_2D, texture_id);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would count as
    // incomplete.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data reserves the storage only; the pixels are undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, bound);

    glGenFramebuffersEXT(1, &framebuffer_id);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_id);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              texture_id, 0);
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    FATAL_CHECK_EQ(status, EXT_MACRO(GL_FRAMEBUFFER_COMPLETE));

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, video_framebuffer_id);
    FATAL_CHECK_EQ(glGetError(), GL_NO_ERROR);
}

bool unsupported() {
    return !supported;
}

render_scope::render_scope() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_id);
    glViewport(0, 0, size, size);
}

render_scope::~render_scope() {
    // Goes back to the framebuffer recorded by init, not to the one bound before the scope, so
    // scopes must not be nested.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, video_framebuffer_id);
    glViewport(0, 0, preferences::actual_screen_width(), preferences::actual_screen_height());
}

void set_as_current_texture() {
    graphics::texture::set_current_texture(texture_id);
}

}  // namespace texture_frame_buffer
