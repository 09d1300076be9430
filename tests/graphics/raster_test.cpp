#include "graphics/raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/preferences.hpp"
#include "graphics/png_writer.hpp"
#include "graphics/surface_cache.hpp"

namespace {

struct rgb {
    int r, g, b;
    bool operator==(const rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& s, const rgb& c) {
    return s << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const rgb black = {0, 0, 0};

// An 800 x 600 window on the real display; each case starts from a black drawn screen.
class Raster : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(graphics::set_video_mode(800, 600));
        prepare_raster();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        graphics::reset_zoom();
        glDisable(GL_SCISSOR_TEST);
        if (HasFailure()) save_frame();
    }

    // Window pixel (x, y), y downwards.
    rgb pixel(int x, int y) {
        if (frame_.empty()) read_frame();
        const std::uint8_t* p = &frame_[((599 - y) * 800 + x) * 4];
        return rgb{p[0], p[1], p[2]};
    }
    void redraw() { frame_.clear(); }

    void save_frame() {
        if (frame_.empty()) read_frame();
        const std::filesystem::path dir =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test-frames";
        std::filesystem::create_directories(dir);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        graphics::surface s = graphics::create_gl_surface(800, 600);
        for (int y = 0; y < 600; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch,
                        &frame_[(599 - y) * 800 * 4], 800 * 4);
        }
        const std::string path =
            (dir / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string();
        graphics::save_png(path, s.get(), -1);
        std::cerr << "frame saved as " << path << "\n";
    }

private:
    void read_frame() {
        frame_.resize(800 * 600 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, frame_.data());
    }

    std::vector<std::uint8_t> frame_;
};

TEST_F(Raster, FilledRectanglesAtZoomOneAndTwo) {
    SDL_Rect r = {100, 50, 40, 30};
    graphics::draw_rect(r, graphics::color_red());
    graphics::draw_rect(rect(300, 200, 10, 10), graphics::color(0, 255, 0, 255));
    EXPECT_EQ(pixel(100, 50), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(139, 79), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(140, 79), black);
    EXPECT_EQ(pixel(139, 80), black);
    EXPECT_EQ(pixel(99, 50), black);
    EXPECT_EQ(pixel(305, 205), (rgb{0, 255, 0}));
    save_frame();

    // At zoom 2 the drawn screen is 1600 x 1200 scaled into the window.
    graphics::zoom_in();
    prepare_raster();
    glClear(GL_COLOR_BUFFER_BIT);
    redraw();
    graphics::draw_rect(r, graphics::color_blue(), 128);
    EXPECT_EQ(pixel(50, 25).b, 128);
    EXPECT_EQ(pixel(69, 39).b, 128);
    EXPECT_EQ(pixel(70, 39), black);
    EXPECT_EQ(pixel(69, 40), black);
}

TEST_F(Raster, OutlinesLeaveTheirInsideEmpty) {
    for (int zoom = 1; zoom <= 2; ++zoom) {
        prepare_raster();
        glClear(GL_COLOR_BUFFER_BIT);
        redraw();
        SDL_Rect r = {200, 100, 80, 60};
        graphics::draw_hollow_rect(r, graphics::color_yellow());
        const int x = 200 / zoom, y = 100 / zoom, w = 80 / zoom, h = 60 / zoom;
        const rgb yellow = {255, 255, 0};
        EXPECT_EQ(pixel(x + w / 2, y + h / 2), black) << zoom;
        EXPECT_TRUE(pixel(x + w / 2, y) == yellow || pixel(x + w / 2, y - 1) == yellow) << zoom;
        EXPECT_TRUE(pixel(x, y + h / 2) == yellow || pixel(x - 1, y + h / 2) == yellow) << zoom;
        EXPECT_EQ(pixel(x + w / 2, y + 3), black) << zoom;
        EXPECT_EQ(pixel(x + w / 2, y - 3), black) << zoom;
        graphics::zoom_in();
    }
}

TEST_F(Raster, CirclesFillInTheCurrentColour) {
    for (int zoom = 1; zoom <= 2; ++zoom) {
        prepare_raster();
        glClear(GL_COLOR_BUFFER_BIT);
        redraw();
        glColor4ub(0, 200, 255, 255);
        graphics::draw_circle(400, 300, 100);
        glColor4ub(255, 255, 255, 255);
        const int cx = 400 / zoom, cy = 300 / zoom, r = 100 / zoom;
        const rgb sky = {0, 200, 255};
        for (const auto& d :
             {std::make_pair(0, 0), std::make_pair(r - 3, 0), std::make_pair(0, r - 3),
              std::make_pair(-(r - 3), 0), std::make_pair(0, -(r - 3))}) {
            EXPECT_EQ(pixel(cx + d.first, cy + d.second), sky) << zoom;
        }
        EXPECT_EQ(pixel(cx + r + 2, cy), black) << zoom;
        EXPECT_EQ(pixel(cx, cy - r - 2), black) << zoom;
        // Inside the square but outside the circle.
        EXPECT_EQ(pixel(cx + r * 3 / 4, cy + r * 3 / 4), black) << zoom;
        graphics::zoom_in();
    }
}

TEST_F(Raster, ClipStackCutsDrawingAndRestoresTheOuterBox) {
    SDL_Rect outer = {100, 100, 200, 200};
    SDL_Rect inner = {150, 150, 50, 50};
    graphics::push_clip(outer);
    graphics::push_clip(inner);
    SDL_Rect all = {0, 0, 800, 600};
    graphics::draw_rect(all, graphics::color_red());
    graphics::pop_clip();
    SDL_Rect strip = {0, 250, 800, 10};
    graphics::draw_rect(strip, graphics::color_green());
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    SDL_Rect low = {0, 500, 800, 10};
    graphics::draw_rect(low, graphics::color_blue());
    save_frame();

    EXPECT_EQ(pixel(150, 150), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(199, 199), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(200, 199), black);
    EXPECT_EQ(pixel(149, 150), black);
    EXPECT_EQ(pixel(100, 255), (rgb{0, 255, 0}));
    EXPECT_EQ(pixel(299, 255), (rgb{0, 255, 0}));
    EXPECT_EQ(pixel(99, 255), black);
    EXPECT_EQ(pixel(300, 255), black);
    EXPECT_EQ(pixel(0, 505), (rgb{0, 0, 255}));
    EXPECT_EQ(pixel(799, 505), (rgb{0, 0, 255}));
}

TEST_F(Raster, ClipFollowsTheCurrentTranslation) {
    glPushMatrix();
    glTranslatef(50, 20, 0);
    SDL_Rect r = {10, 10, 30, 30};
    graphics::push_clip(r);
    SDL_Rect all = {-100, -100, 1000, 1000};
    graphics::draw_rect(all, graphics::color_red());
    graphics::pop_clip();
    glPopMatrix();
    EXPECT_EQ(pixel(60, 30), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(89, 59), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(59, 30), black);
    EXPECT_EQ(pixel(90, 59), black);
}

TEST_F(Raster, WholeScreenClipLeavesTheScissorTestOff) {
    SDL_Rect whole = {0, 0, 800, 600};
    graphics::push_clip(whole);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // An empty stack only switches the test off.
    glEnable(GL_SCISSOR_TEST);
    graphics::pop_clip();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(Raster, ShapesLeaveTheSharedGlState) {
    SDL_Rect r = {0, 0, 10, 10};
    graphics::draw_rect(r, graphics::color_red(), 100);
    graphics::draw_hollow_rect(r, graphics::color_green());
    graphics::draw_circle(50, 50, 10);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (GLfloat c : colour)
        EXPECT_EQ(c, 1.0f);
}

TEST(DrawPositionMask, FollowsTheScreenWidths) {
    EXPECT_EQ(preferences::draw_position_mask, -1);
    preferences::set_actual_screen_width(640);
    EXPECT_EQ(preferences::draw_position_mask, -2);
    EXPECT_EQ(101 & preferences::draw_position_mask, 100);
    preferences::set_actual_screen_width(800);
    EXPECT_EQ(preferences::draw_position_mask, -1);
}

TEST(PrepareRaster, WithoutAVideoModeOnlyReports) {
    SDL_Init(SDL_INIT_NOPARACHUTE);
    testing::internal::CaptureStderr();
    prepare_raster();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Framebuffer was null in prepare_raster\n");
}

TEST(Zoom, StaysWithinOneToFive) {
    for (int n = 0; n != 6; ++n)
        graphics::zoom_in();
    EXPECT_EQ(graphics::screen_width(), 800 * 5);
    graphics::reset_zoom();
    graphics::zoom_out();
    EXPECT_EQ(graphics::screen_width(), 800);
    graphics::zoom_in();
    EXPECT_EQ(graphics::screen_width(), 1600);
    EXPECT_EQ(graphics::screen_height(), 1200);
    graphics::reset_zoom();
}

}  // namespace
