/*
 * Checks the trail of fading copies that blur_info keeps behind a moving picture. Each next_frame
 * call takes a start and an end position, lowers the opacity of the copies already held by the
 * fade, and appends new ones spread back from the end. The constructor takes the base opacity, the
 * fade and the granularity, which is the number of copies added per call up to a limit. Most cases
 * compare positions and opacities from copies(); the last one draws and reads pixels back.
 */
#include "graphics/blur.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/frame.hpp"
#include "raster_test_support.hpp"

namespace {

class Blur : public raster_test {
protected:
    // The image must be written before the frame is built from it. The rect names its last column
    // and row, so "0,0,3,3" covers all 4 by 4 pixels.
    void SetUp() override {
        raster_test::SetUp();
        // A white star with a grey rim.
        const std::uint32_t w = rgba_word(255, 255, 255), g = rgba_word(128, 128, 128),
                            c = rgba_word(0, 0, 0, 0);
        write_image("images/star.png",
                    make_gl_surface(4, 4, {c, g, g, c, g, w, w, g, g, w, w, g, c, g, g, c}));
        ksn::node_ptr node(new ksn::node("animation"));
        node->set_attr("id", ksn::value("normal"));
        node->set_attr("image", ksn::value("star.png"));
        node->set_attr("rect", ksn::value("0,0,3,3"));
        picture.reset(new frame(node));
    }

    static std::vector<double> alphas(const blur_info& b) {
        std::vector<double> out;
        for (const blur_info::frame_to_draw& c : b.copies())
            out.push_back(c.alpha);
        return out;
    }
    static std::vector<std::pair<double, double>> places(const blur_info& b) {
        std::vector<std::pair<double, double>> out;
        for (const blur_info::frame_to_draw& c : b.copies())
            out.push_back({c.x, c.y});
        return out;
    }

    std::unique_ptr<frame> picture;
};

TEST_F(Blur, CopiesStepBackFromTheEndWithLessOpacity) {
    // New copy i of g gets opacity 0.5 + 0.1 * (g - i) / g, here 0.6 and 0.55. The next call takes
    // 0.1 from both, giving 0.5 and 0.45, and puts its own pair after them.
    blur_info b(0.5, 0.1, 2);
    b.next_frame(0, 0, 10, 4, *picture, 15, 3, false, true);
    EXPECT_EQ(places(b), (std::vector<std::pair<double, double>>{{10, 4}, {5, 2}}));
    ASSERT_EQ(alphas(b).size(), 2u);
    EXPECT_DOUBLE_EQ(alphas(b)[0], 0.6);
    EXPECT_DOUBLE_EQ(alphas(b)[1], 0.55);
    const blur_info::frame_to_draw& first = b.copies().front();
    EXPECT_EQ(first.picture, picture.get());
    EXPECT_EQ(first.time, 3);
    EXPECT_FALSE(first.face_right);
    EXPECT_TRUE(first.upside_down);
    EXPECT_EQ(first.rotation, 15);

    b.next_frame(10, 4, 10, 4, *picture, 0, 4, true, false);
    ASSERT_EQ(alphas(b).size(), 4u);
    EXPECT_DOUBLE_EQ(alphas(b)[0], 0.5);
    EXPECT_DOUBLE_EQ(alphas(b)[1], 0.45);
    EXPECT_DOUBLE_EQ(alphas(b)[2], 0.6);
    EXPECT_DOUBLE_EQ(alphas(b)[3], 0.55);
    EXPECT_FALSE(b.destroyed());
}

TEST_F(Blur, StandingStillStacksTheCopies) {
    blur_info b(0.2, 0.4, 4);
    b.next_frame(7, -3, 7, -3, *picture, 0, 0, true, false);
    EXPECT_EQ(places(b), (std::vector<std::pair<double, double>>(4, {7, -3})));
    const std::vector<double> a = alphas(b);
    ASSERT_EQ(a.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(a[i], 0.2 + 0.4 * (4 - i) / 4) << i;
    // Truncating integer steps towards the start.
    blur_info odd(1, 0.1, 3);
    // The exact x values are -10, -6.67 and -3.33. Dropping the fraction moves them towards 0, the
    // start, on both axes.
    odd.next_frame(0, 0, -10, 10, *picture, 0, 0, true, false);
    EXPECT_EQ(places(odd), (std::vector<std::pair<double, double>>{{-10, 10}, {-6, 6}, {-3, 3}}));
}

TEST_F(Blur, TrailWithoutGranularityFadesOutAndEnds) {
    EXPECT_TRUE(blur_info(0.5, 0.1, 0).destroyed());

    // The single copy starts at 0.5 + 0.25 = 0.75. With granularity 0 nothing is added, so three
    // fades of 0.25 bring it to exactly 0 and the trail ends. These values are exact in binary, so
    // the count does not depend on rounding.
    blur_info b(0.5, 0.25, 1);
    b.next_frame(0, 0, 4, 4, *picture, 0, 0, true, false);
    b.copy_settings(blur_info(0.5, 0.25, 0));
    EXPECT_EQ(alphas(b), std::vector<double>({0.75}));
    int cycles = 0;
    while (!b.destroyed() && cycles < 10) {
        b.next_frame(4, 4, 4, 4, *picture, 0, 0, true, false);
        ++cycles;
    }
    EXPECT_EQ(cycles, 3);
}

TEST_F(Blur, FadedCopiesWaitBehindVisibleOnes) {
    blur_info b(0.5, 0.1, 1);
    b.next_frame(0, 0, 0, 0, *picture, 0, 0, true, false);
    // Copies of a lower alpha now fade out first, behind the older one.
    b.copy_settings(blur_info(0.0, 0.1, 1));
    b.next_frame(0, 0, 0, 0, *picture, 0, 0, true, false);
    b.next_frame(0, 0, 0, 0, *picture, 0, 0, true, false);
    // The first copy went from 0.6 to 0.4 and the second from 0.1 to about 0. The second is kept
    // because copies leave from the front, where a visible one still stands.
    const std::vector<double> a = alphas(b);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(a[0], 0.4, 1e-12);
    EXPECT_LE(a[1], 0);
    EXPECT_NEAR(a[2], 0.1, 1e-12);
}

TEST_F(Blur, TrailKeepsAtMostItsLimitOfCopies) {
    // A granularity whose weights overflow an int: the newest copies, at the end position.
    blur_info huge(0.5, 0.1, 2147483647);
    huge.next_frame(-300000, 0, 300000, 7, *picture, 0, 0, true, false);
    ASSERT_EQ(huge.copies().size(), size_t(blur_info::max_copies));
    EXPECT_EQ(places(huge).front(), std::make_pair(300000.0, 7.0));
    // Neighbouring copies are 600000 / 2147483647 apart, under 0.0003, so even the last one kept
    // lies close to the end.
    EXPECT_GT(places(huge).back().first, 299000);

    // A fade of 0 lets no copy go; the oldest make room for the newest.
    blur_info still(0.5, 0, 1);
    // This adds three copies more than the limit, so those at x 0, 1 and 2 are dropped and the
    // front one is at 3.
    for (int n = 0; n != blur_info::max_copies + 3; ++n)
        still.next_frame(n, 0, n, 0, *picture, 0, 0, true, false);
    ASSERT_EQ(still.copies().size(), size_t(blur_info::max_copies));
    EXPECT_EQ(still.copies().front().x, 3);
    EXPECT_EQ(still.copies().back().x, blur_info::max_copies + 2);
}

TEST_F(Blur, SettingsChangeWithoutLosingCopies) {
    blur_info b(0.5, 0.1, 2);
    b.next_frame(0, 0, 10, 4, *picture, 0, 0, true, false);
    // The copies held keep their opacities of 0.6 and 0.55, but the next call fades them by the
    // new 0.3. The copy it adds gets 0.9 + 0.3 = 1.2, which is not cut to 1.
    b.copy_settings(blur_info(0.9, 0.3, 1));
    EXPECT_EQ(places(b), (std::vector<std::pair<double, double>>{{10, 4}, {5, 2}}));
    b.next_frame(10, 4, 20, 4, *picture, 0, 0, true, false);
    const std::vector<double> a = alphas(b);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(a[0], 0.3, 1e-12);
    EXPECT_NEAR(a[2], 1.2, 1e-12);
}

TEST_F(Blur, CopiesTakeTheObjectsTintWithTheirOpacity) {
    blur_info b(0.5, 0.1, 1);
    b.next_frame(0, 0, 40, 50, *picture, 0, 0, true, false);
    glColor4f(1, 1, 1, 0.5f);
    b.draw();
    GLfloat current[4];
    // Read before the colour is set back to white, to show that draw restores the caller's tint.
    glGetFloatv(GL_CURRENT_COLOR, current);
    glColor4f(1, 1, 1, 1);
    EXPECT_EQ(std::vector<GLfloat>(current, current + 4), std::vector<GLfloat>({1, 1, 1, 0.5f}));
    gl_test_support::save_frame("");
    // The centre of the star: white at 0.5 x 0.6 opacity over black.
    const int centre = int(pixel(40 + 3, 50 + 3) & 0xff);
    EXPECT_NEAR(centre, 76, 1);
    // The rim is grey 128, and 128 x 0.3 is about 38. The picture is drawn at twice its size, 8
    // pixels wide, so column 9 below stays black.
    EXPECT_NEAR(int(pixel(40 + 3, 50) & 0xff), 38, 1);
    EXPECT_EQ(pixel(40 + 9, 50 + 3), rgba_word(0, 0, 0));
}

}  // namespace
