// The GL window of drawing tests (Xvfb with Mesa's software GL; one window per test process,
// only the main thread draws), and the read-back of drawn frames, which saves every checked
// frame as a PNG file in "frames/" beside the test program.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/preferences.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/raster.hpp"
#include "graphics/texture.hpp"
#include "graphics_test_support.hpp"

namespace gl_test_support {

const int window_width = 256;
const int window_height = 192;

// Sets the GL state every drawing call expects, for a window of that size with (0, 0) at the top
// left.
inline void set_gl_state(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    // As the video mode leaves them, for the drawing that goes through arrays.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4ub(255, 255, 255, 255);
}

// The virtual and the actual screen both width x height, as the preferences would give them.
inline void set_screen_size(int width, int height) {
    preferences::set_virtual_screen_width(width);
    preferences::set_virtual_screen_height(height);
    preferences::set_actual_screen_width(width);
    preferences::set_actual_screen_height(height);
}

// Opens (or re-opens at another size) the test's GL window; false with a test failure when the
// display cannot give one.
inline bool open_window(int width, int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_Init(SDL_INIT_VIDEO) < 0) {
        ADD_FAILURE() << "SDL_Init: " << SDL_GetError();
        return false;
    }
    const SDL_Surface* before = SDL_GetVideoSurface();
    const bool resized = !before || before->w != width || before->h != height;
    if (!SDL_SetVideoMode(width, height, 0, SDL_OPENGL)) {
        ADD_FAILURE() << "SDL_SetVideoMode: " << SDL_GetError();
        return false;
    }
    // The software GL draws into a window of another size only after the next swap: an earlier
    // case's window would clip this one's frames.
    if (resized) SDL_GL_SwapBuffers();
    static bool glew_ready = false;
    if (!glew_ready && glewInit() != GLEW_OK) {
        ADD_FAILURE() << "glewInit failed";
        return false;
    }
    glew_ready = true;
    set_gl_state(width, height);
    return true;
}

// The window at w x h as the game sets it up (the screen size in the preferences, the GL state of
// its video mode) and the texture manager, which the caller keeps; null after a test failure.
// Every case of a test process must ask for the same size: a window opened again at another size
// keeps drawing at the size it was first opened at.
inline std::unique_ptr<graphics::texture::manager> open_game_window(int w, int h) {
    set_screen_size(w, h);
    if (!open_window(w, h)) return nullptr;
    std::unique_ptr<graphics::texture::manager> manager(new graphics::texture::manager);
    if (!graphics::set_video_mode(w, h)) {
        ADD_FAILURE() << "graphics::set_video_mode: " << SDL_GetError();
        return nullptr;
    }
    return manager;
}

// Where checked frames go: "frames/" beside the test program.
inline std::string frames_dir() {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path dir = exe.parent_path() / "frames";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The back buffer's pixels in the area (top-left origin) as words of the GL layout, top row first.
inline std::vector<std::uint32_t> read_frame(int x, int y, int w, int h) {
    std::vector<std::uint32_t> bottom_up(size_t(w) * h);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, window_height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint32_t> out;
    out.reserve(bottom_up.size());
    for (int row = h - 1; row >= 0; --row) {
        out.insert(out.end(), bottom_up.begin() + size_t(row) * w,
                   bottom_up.begin() + size_t(row + 1) * w);
    }
    for (std::uint32_t& word : out)
        word |= 0xff000000;  // the window has no alpha to compare
    return out;
}

// Saves the whole back buffer as frames/SUITE.TEST-LABEL.png; returns the path.
inline std::string save_frame(const std::string& label) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = frames_dir() + "/" + info->test_suite_name() + "." + info->name() +
                             (label.empty() ? "" : "-" + label) + ".png";
    const std::vector<std::uint32_t> words = read_frame(0, 0, window_width, window_height);
    const graphics::surface s = make_gl_surface(window_width, window_height, words);
    graphics::save_png(path, s.get(), 5);
    return path;
}

// The whole back buffer of a window of width x height (opened at that size first in the
// process), top row first and opaque, saved as frames/SUITE.TEST-LABEL.png. Queued blits are the
// caller's to flush.
inline std::vector<std::uint32_t> read_and_save_window(int width, int height,
                                                       const std::string& label) {
    std::vector<std::uint32_t> bottom_up(size_t(width) * height), frame;
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    for (int row = height - 1; row >= 0; --row) {
        frame.insert(frame.end(), bottom_up.begin() + size_t(row) * width,
                     bottom_up.begin() + size_t(row + 1) * width);
    }
    for (std::uint32_t& w : frame)
        w |= 0xff000000;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = frames_dir() + "/" + info->test_suite_name() + "." + info->name() +
                             "-" + label + ".png";
    graphics::save_png(path, make_gl_surface(width, height, frame).get(), 5);
    return frame;
}

// Checks the area of the back buffer against the expected words (top row first, opaque), saving
// the frame whatever the outcome and naming the file in a failure.
inline testing::AssertionResult frame_matches(const std::string& label, int x, int y, int w, int h,
                                              const std::vector<std::uint32_t>& expected) {
    const std::vector<std::uint32_t> got = read_frame(x, y, w, h);
    const std::string path = save_frame(label);
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        if (got[i] != (expected[i] | 0xff000000)) {
            std::ostringstream s;
            s << std::hex << "pixel (" << std::dec << x + int(i) % w << ", " << y + int(i) / w
              << ") is 0x" << std::hex << got[i] << ", expected 0x" << (expected[i] | 0xff000000)
              << "; frame saved as " << path;
            return testing::AssertionFailure() << s.str();
        }
    }
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "expected " << expected.size() << " pixels";
    }
    return testing::AssertionSuccess();
}

// An image of w x h source pixels blown up so that each pixel covers scale x scale screen
// pixels: the expected frame of a texture drawn at that scale.
inline std::vector<std::uint32_t> blown_up(const std::vector<std::uint32_t>& words, int w, int h,
                                           int scale) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < h * scale; ++y) {
        for (int x = 0; x < w * scale; ++x)
            out.push_back(words[(y / scale) * w + x / scale]);
    }
    return out;
}

// Draws the part of the texture between the fractions (u0, v0) and (u1, v1) of its image as a
// quad at (x, y) of size w x h.
inline void draw_texture_area(const graphics::texture& t, float u0, float v0, float u1, float v1,
                              int x, int y, int w, int h) {
    t.set_as_current_texture();
    u0 = t.translate_coord_x(u0);
    u1 = t.translate_coord_x(u1);
    v0 = t.translate_coord_y(v0);
    v1 = t.translate_coord_y(v1);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2i(x, y);
    glTexCoord2f(u1, v0);
    glVertex2i(x + w, y);
    glTexCoord2f(u1, v1);
    glVertex2i(x + w, y + h);
    glTexCoord2f(u0, v1);
    glVertex2i(x, y + h);
    glEnd();
}

inline void draw_texture(const graphics::texture& t, int x, int y, int w, int h) {
    draw_texture_area(t, 0, 0, 1, 1, x, y, w, h);
}

inline void clear_to(int r, int g, int b) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace gl_test_support

// Each case runs in a folder of its own with the GL window open, the surface cache empty and a
// texture manager of its own (whose end empties the texture caches); options (such as
// "--potonly") are taken before the manager decides on power-of-two textures.
class gl_test : public in_test_folder {
protected:
    virtual std::vector<std::string> options() const { return {}; }

    void SetUp() override {
        source_root_ = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        // Death tests run in a fresh process instead of a fork of one holding a GL context.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(gl_test_support::open_window(gl_test_support::window_width,
                                                 gl_test_support::window_height));
        // Options stay set for the rest of the process: a case with options calls
        // RUN_IN_OWN_PROCESS(), and they are taken in the process that runs its body.
        if (own_process::runs_here()) {
            for (const std::string& o : options())
                ASSERT_TRUE(preferences::parse_arg(o.c_str()));
        }
        // Images of the same name differ from case to case.
        graphics::surface_cache::invalidate();
        manager_.reset(new graphics::texture::manager);
    }
    void TearDown() override {
        manager_.reset();
        in_test_folder::TearDown();
    }

    // The repository, where the tests start, for the shipped images.
    const std::string& source_root() const { return source_root_; }
    // Ends the texture manager and makes another, as a second start of graphics would.
    void restart_manager() {
        manager_.reset();
        manager_.reset(new graphics::texture::manager);
    }

private:
    std::string source_root_;
    std::unique_ptr<graphics::texture::manager> manager_;
};
