#include "graphics/texture_frame_buffer.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "raster_test_support.hpp"

namespace {

typedef raster_test TextureFrameBuffer;

TEST_F(TextureFrameBuffer, DrawingInTheScopeFillsTheTexture) {
    EXPECT_FALSE(texture_frame_buffer::unsupported());
    diagnostics::capture printed;
    texture_frame_buffer::init();
    EXPECT_EQ(printed.take(), "FRAME BUFFER OBJECT IS SUPPORTED\n");
    EXPECT_FALSE(texture_frame_buffer::unsupported());

    // A texture bound before set-up is still the one bound afterwards.
    const graphics::texture t = make_texture(2, 1, {rgba_word(0, 0, 255), rgba_word(0, 0, 255)});
    graphics::blit_texture(t, 0, 100, 10, 10);
    texture_frame_buffer::init();
    graphics::blit_texture(t, 20, 100, 10, 10);
    EXPECT_EQ(pixel(25, 105), rgba_word(0, 0, 255));

    // The window is resized while the target is in use: leaving it gives the new size.
    preferences::set_actual_screen_width(200);
    {
        texture_frame_buffer::render_scope scope;
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_EQ(view[2], 128);
        EXPECT_EQ(view[3], 128);
        gl_test_support::clear_to(0, 0, 0);
        // The left half of the drawn screen is the left half of the texture.
        SDL_Rect half = {0, 0, 128, 192};
        graphics::draw_rect(half, graphics::color_red());
    }
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    EXPECT_EQ(view[2], 200);
    EXPECT_EQ(view[3], 192);
    preferences::set_actual_screen_width(256);
    prepare_raster();
    EXPECT_EQ(pixel(5, 5), rgba_word(0, 0, 0));

    texture_frame_buffer::set_as_current_texture();
    const GLfloat vertices[] = {0, 0, 128, 0, 0, 64, 128, 64};
    const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, uv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_test_support::save_frame("");
    EXPECT_EQ(pixel(10, 10), rgba_word(255, 0, 0));
    EXPECT_EQ(pixel(60, 50), rgba_word(255, 0, 0));
    EXPECT_EQ(pixel(70, 10), rgba_word(0, 0, 0));
    EXPECT_EQ(pixel(120, 50), rgba_word(0, 0, 0));
}

TEST_F(TextureFrameBuffer, DriverWithoutTheExtensionLosesOnlyTheTarget) {
    // The target is set up once per process, and stays lost.
    RUN_IN_OWN_PROCESS();
    __GLEW_EXT_framebuffer_object = GL_FALSE;
    diagnostics::capture printed;
    texture_frame_buffer::init();
    EXPECT_EQ(printed.take(), "FRAME BUFFER OBJECT NOT SUPPORTED\n");
    EXPECT_TRUE(texture_frame_buffer::unsupported());
    __GLEW_EXT_framebuffer_object = GL_TRUE;
}

}  // namespace
