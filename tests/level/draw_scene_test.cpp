#include "level/draw_scene.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/texture_frame_buffer.hpp"
#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

// The screen is the test window; the camera record starts afresh for each case.
class scene_fixture : public gl_test {
protected:
    void SetUp() override {
        gl_test::SetUp();
        saved_ = {preferences::virtual_screen_width(), preferences::virtual_screen_height(),
                  preferences::actual_screen_width(), preferences::actual_screen_height()};
        preferences::set_virtual_screen_width(gl_test_support::window_width);
        preferences::set_virtual_screen_height(gl_test_support::window_height);
        preferences::set_actual_screen_width(gl_test_support::window_width);
        preferences::set_actual_screen_height(gl_test_support::window_height);
        // As the program's video mode leaves them.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    void TearDown() override {
        preferences::set_virtual_screen_width(saved_[0]);
        preferences::set_virtual_screen_height(saved_[1]);
        preferences::set_actual_screen_width(saved_[2]);
        preferences::set_actual_screen_height(saved_[3]);
        gl_test::TearDown();
    }

private:
    std::vector<int> saved_;
};

class Scene : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        write_sheet("images/ld_sheet.png");
        write_backdrops();
        ground_ = tile_definition({{"image", "ld_sheet.png"}, {"tiles", "+0"}, {"opaque", "yes"}});
        stone_ = tile_definition({{"image", "ld_sheet.png"}, {"tiles", "+1"}});

        lvl_.reset(new level("scene"));
        lvl_->set_boundaries(rect(0, 0, 1024, 384));
        lvl_->set_tile_layer_speed(5, 50, 100);
        std::vector<level_tile>& tiles = lvl_->tiles();
        for (int i = 0; i < 32; ++i) {
            for (int row = 0; row < 2; ++row)
                add(tiles, ground_, 32 * i, 320 + 32 * row, 0, i % 2 == 1);
            if (i % 2 == 0) add(tiles, stone_, 32 * i, 192, 5, false);
        }
        // add_tile enters each zorder into the drawing order.
        const level_tile first = tiles.front(), far = tiles[2];
        tiles.erase(tiles.begin());
        tiles.erase(tiles.begin() + 1);
        lvl_->add_tile(first);
        lvl_->add_tile(far);
        sort_tiles_in_layer_order(tiles);
        lvl_->prepare_tiles_for_drawing();

        lvl_->set_background(std::make_shared<background>(
            ksn::parse_ksn("[background]\ntop=6496c8\nbottom=3c2a1e\nheight=300\n"
                           "[layer]\nimage=ld_hills.png\nxscale=50\nyoffset=120\n[/layer]\n"
                           "[layer]\nimage=ld_clouds.png\nxscale=25\nyscale=0\nyoffset=20\n"
                           "[/layer]\n"
                           "[layer]\nimage=ld_bush.png\nforeground=yes\nyoffset=148\n[/layer]\n"
                           "[/background]"),
            -1));
        lvl_->get_or_create_water().add_area(rect(640, 300, 256, 84), water_colour, variant());
        hero_.reset(new box_character(300, 288));
        hero_->z = 10;
        lvl_->add_character(hero_);
        lvl_->set_active_chars(lvl_->get_chars());
    }

    static void add(std::vector<level_tile>& tiles, const const_level_object_ptr& def, int x, int y,
                    int zorder, bool face_right) {
        level_tile t;
        t.x = x;
        t.y = y;
        t.zorder = t.base_zorder = zorder;
        t.object = def;
        t.face_right = face_right;
        tiles.push_back(t);
    }

    // Places the camera's corner at (x, y) and draws one frame, saved under the label.
    void draw_at(int x, int y, int zoom, const std::string& label) {
        std::vector<variant> point_list = {variant(x + 128), variant(y + 96)};
        lvl_->set_value("lock_screen", variant(&point_list));
        lvl_->set_value("zoom", variant(zoom));
        screen_position pos;
        pos.zoom = float(zoom);
        draw_scene(*lvl_, pos, hero_.get());
        EXPECT_EQ(pos.x, x * 100);
        EXPECT_EQ(pos.y, y * 100);
        gl_test_support::clear_to(255, 0, 255);
        draw_scene(*lvl_, pos, hero_.get());
        gl_test_support::save_frame(label);
    }

    static testing::AssertionResult pixel_is(int x, int y, const rgb& c, int tolerance = 0) {
        const std::uint32_t w = gl_test_support::read_frame(x, y, 1, 1)[0];
        const int got[3] = {int(w & 0xff), int(w >> 8 & 0xff), int(w >> 16 & 0xff)};
        const int want[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            if (std::abs(got[i] - want[i]) > tolerance) {
                return testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is " << got[0] << "," << got[1] << ","
                       << got[2] << ", expected " << want[0] << "," << want[1] << "," << want[2];
            }
        }
        return testing::AssertionSuccess();
    }

    const_level_object_ptr ground_, stone_;
    level_ptr lvl_;
    boost::intrusive_ptr<box_character> hero_;
};

TEST_F(Scene, TilesBackgroundAndParallaxAtTheLevelsLeftEdge) {
    draw_at(0, 192, 1, "left");
    // The ground tile at 0 as drawn, the one at 32 mirrored; row 8 of the cells.
    EXPECT_TRUE(pixel_is(0, 144, ground_left));
    EXPECT_TRUE(pixel_is(30, 144, ground_right));
    EXPECT_TRUE(pixel_is(33, 144, ground_right));
    EXPECT_TRUE(pixel_is(62, 144, ground_left));
    EXPECT_TRUE(pixel_is(40, 144, ground_body(8)));
    // The far layer at speed 50 is offset by half the view's corner, which is widened by the
    // widest tile (32): the first stone shows 16 pixels right of its place.
    EXPECT_TRUE(pixel_is(15, 16, sky));
    EXPECT_TRUE(pixel_is(16, 16, stone_left));
    EXPECT_TRUE(pixel_is(19, 16, stone_body(1)));
    // Sky above the horizon, ground colour below it.
    EXPECT_TRUE(pixel_is(128, 36, sky));
    EXPECT_TRUE(pixel_is(128, 122, earth));
    // The hills' tree and a cloud.
    EXPECT_TRUE(pixel_is(1, 60, trunk));
    EXPECT_TRUE(pixel_is(20, 46, cloud));
}

TEST_F(Scene, ParallaxLayersAndTheForegroundFollowTheCamera) {
    draw_at(200, 192, 1, "right");
    // Hills at half the camera's speed: the tree is 100 pixels back, at 28 (fixed to the level
    // it would be at 56).
    EXPECT_TRUE(pixel_is(29, 60, trunk));
    EXPECT_FALSE(pixel_is(57, 60, trunk));
    // The stone layer is offset by half the widened corner (168): the stone at 320 shows at 36.
    EXPECT_TRUE(pixel_is(36, 16, stone_left));
    EXPECT_TRUE(pixel_is(39, 16, stone_body(1)));
    // Clouds stay on their screen rows and move at a quarter of the camera's speed: 50 pixels,
    // so the gap between two clouds now lies at 6..21.
    EXPECT_TRUE(pixel_is(4, 46, cloud));
    EXPECT_TRUE(pixel_is(16, 46, sky));
    EXPECT_TRUE(pixel_is(22, 46, cloud));
    // The character, and the bushes of the foreground over it.
    EXPECT_TRUE(pixel_is(116, 100, body_colour));
    EXPECT_TRUE(pixel_is(110, 114, bush));
    EXPECT_TRUE(pixel_is(30, 114, bush));
}

TEST_F(Scene, WaterTakesItsColourFromWhatLiesUnderIt) {
    draw_at(600, 192, 1, "water");
    // Ground row 10 less the water's red and green, clamped at 0.
    const rgb g = ground_body(10);
    EXPECT_TRUE(pixel_is(100, 148, rgb{std::max(0, g.r - 120), g.g - 60, g.b}));
    // Left of the pool the ground is untouched.
    EXPECT_TRUE(pixel_is(20, 148, g));
}

TEST_F(Scene, ZoomTwoKeepsTheCentreAndDoublesEverything) {
    draw_at(200, 192, 2, "zoom2");
    // The view starts at (264, 240) in the level; each level pixel covers 2x2 screen pixels.
    // Tile 9 (at 288) is mirrored: its lit edge on the left.
    EXPECT_TRUE(pixel_is(48, 180, ground_right));
    EXPECT_TRUE(pixel_is(51, 180, ground_right));
    EXPECT_TRUE(pixel_is(108, 180, ground_left));
    EXPECT_TRUE(pixel_is(104, 104, body_colour));
}

TEST_F(Scene, DarknessCoversTheScene) {
    texture_frame_buffer::init();
    ASSERT_FALSE(texture_frame_buffer::unsupported());
    lvl_->set_dark(true, graphics::color_transform(0, 0, 40, 128));
    draw_at(0, 192, 1, "dark");
    // Without lights the light map is the dark colour at alpha 128 all over.
    const float keep = 128 / 255.0f;
    EXPECT_TRUE(pixel_is(
        128, 36, rgb{int(sky.r * keep), int(sky.g * keep), int(sky.b * keep + 40 * (1 - keep))},
        2));
}

}  // namespace
