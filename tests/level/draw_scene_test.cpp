#include "level/draw_scene.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "graphics/graphical_font.hpp"
#include "gui/gui_section.hpp"

#include "graphics/texture_frame_buffer.hpp"
#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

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

namespace {

// The camera of a level of 2000 x 1000 pixels following a character on a 256 x 192 screen.
class Camera : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        lvl_.reset(new level("camera"));
        lvl_->set_boundaries(rect(0, 0, 2000, 1000));
        focus_ = test_entity::make(500, 500);
    }

    void move_focus(int x, int y) {
        focus_->set_centi_x(x * 100);
        focus_->set_centi_y(y * 100);
    }
    void update() { draw_scene(*lvl_, pos_, focus_.get(), false); }

    level_ptr lvl_;
    test_entity_ptr focus_;
    screen_position pos_;
};

TEST_F(Camera, FirstUpdatePlacesTheCameraOnTheClampedTargetWithoutDrawing) {
    gl_test_support::clear_to(255, 0, 255);
    draw_scene(*lvl_, pos_, focus_.get(), true);
    EXPECT_TRUE(pos_.init);
    // The focus sits 192 / 5 pixels below the view's centre.
    EXPECT_EQ(pos_.x, (500 - 128) * 100);
    EXPECT_EQ(pos_.y, (500 - 38 - 96) * 100);
    EXPECT_TRUE(pixel_is(0, 0, rgb{255, 0, 255}));

    // Clamped to the level, and centred on a level narrower than the screen.
    screen_position edge;
    move_focus(10, 990);
    draw_scene(*lvl_, edge, focus_.get(), false);
    EXPECT_EQ(edge.x, 0);
    EXPECT_EQ(edge.y, (1000 - 192) * 100);
    lvl_->set_boundaries(rect(0, 0, 100, 1000));
    for (int x : {0, 60, 3000}) {
        screen_position narrow;
        move_focus(x, 500);
        draw_scene(*lvl_, narrow, focus_.get(), false);
        EXPECT_EQ(narrow.x / 100 + 128, 50) << x;
    }
}

TEST_F(Camera, ASpeechDialogOnAShortScreenMovesTheTargetDownWithinTheLevel) {
    struct silent_dialog : level_speech_dialog {
        bool process() override { return false; }
        void draw() const override {}
    };
    lvl_->add_speech_dialog(std::make_shared<silent_dialog>());
    // (600 - 192) / 2 below the usual target, then held to the lowest centre.
    for (const auto& c : {std::pair<int, int>{500, 500 - 38 + 204}, {800, 1000 - 96}}) {
        screen_position placed;
        move_focus(500, c.first);
        draw_scene(*lvl_, placed, focus_.get(), false);
        EXPECT_EQ(placed.y, (c.second - 96) * 100) << c.first;
    }
}

TEST_F(Camera, LooksAheadEasesAndKeepsALockedPoint) {
    update();
    const screen_position placed = pos_;
    // Moving right by 2 the target is 40 pixels ahead; the camera covers 1/30 of the way.
    move_focus(502, 500);
    update();
    EXPECT_EQ(pos_.x, placed.x + ((542 - 128) * 100 - placed.x) / 30);
    // Moving down by 2 the target is 10 pixels below; the camera covers 1/10 of the way.
    pos_ = placed;
    move_focus(500, 502);
    update();
    EXPECT_EQ(pos_.y, placed.y + ((502 + 10 - 38 - 96) * 100 - placed.y) / 10);

    // Without look-ahead, a target 300 pixels right moves the camera 10 pixels.
    pos_ = placed;
    pos_.focus_x = pos_.focus_y = 0;
    move_focus(800, 500);
    update();
    EXPECT_EQ(pos_.x - placed.x, 1000);

    std::vector<variant> spot = {variant(5000), variant(-300)};
    lvl_->set_value("lock_screen", variant(&spot));
    screen_position locked;
    draw_scene(*lvl_, locked, focus_.get(), false);
    EXPECT_EQ(locked.x, (5000 - 128) * 100);
    EXPECT_EQ(locked.y, (-300 - 96) * 100);
}

TEST_F(Camera, ShakeIsADampedSpring) {
    update();
    pos_.shake_x_vel = 500;
    std::vector<int> offsets;
    for (int i = 0; i < 6; ++i) {
        update();
        offsets.push_back(pos_.shake_x_offset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{500, 801, 815, 558, 132, -310}));
    int frames = 0;
    while ((pos_.shake_x_offset != 0 || pos_.shake_x_vel != 0) && frames < 10000) {
        update();
        ++frames;
    }
    EXPECT_LT(frames, 10000);
    EXPECT_EQ(pos_.shake_y_offset, 0);
}

TEST_F(Camera, ZoomEasesAndIsHeldToOneToTen) {
    lvl_->set_value("zoom", variant(2));
    int frames = 0;
    while (pos_.zoom != 2.0f && frames < 100) {
        update();
        ++frames;
    }
    EXPECT_EQ(frames, 34);

    // A formula can store a zoom of 0 (null) or far above 10: the camera eases as at 1 and 10,
    // and the level keeps what was stored.
    const struct {
        variant stored;
        float drawn;
    } cases[] = {{variant(), 1.0f}, {variant(0), 1.0f}, {variant(-3), 1.0f}, {variant(50), 10.0f}};
    for (const auto& c : cases) {
        lvl_->set_value("zoom", c.stored);
        screen_position pos;
        pos.zoom = c.drawn;
        draw_scene(*lvl_, pos, focus_.get(), false);
        move_focus(530, 520);
        draw_scene(*lvl_, pos, focus_.get(), true);
        EXPECT_EQ(pos.zoom, c.drawn);
        EXPECT_EQ(lvl_->get_value("zoom"), variant(c.stored.as_int()));
        move_focus(500, 500);
    }
}

TEST_F(Camera, FlashesLastTheirFramesChangingByDelta) {
    update();
    screen_color_flash(graphics::color_transform(0, 0, 0, 255),
                       graphics::color_transform(100, 0, 0, 0), 3);
    for (int r : {0, 100, 200}) {
        gl_test_support::clear_to(0, 0, 255);
        draw_scene(*lvl_, pos_, focus_.get(), true);
        EXPECT_TRUE(pixel_is(100, 100, rgb{r, 0, 0}));
    }
    // Gone: the level without a background clears to black.
    gl_test_support::clear_to(0, 0, 255);
    draw_scene(*lvl_, pos_, focus_.get(), true);
    EXPECT_TRUE(pixel_is(100, 100, rgb{0, 0, 0}));
}

TEST_F(Camera, ATitleNeedsTheDefaultFont) {
    update();
    set_scene_title("Hills", 20);
    EXPECT_DEATH(draw_scene(*lvl_, pos_, focus_.get(), true),
                 "ASSERTION FAILED: COULD NOT LOAD DEFAULT FONT");
    set_scene_title("", 0);
}

}  // namespace

namespace {

class unlocked : public displayed_achievement_info {
public:
    const std::string& name() const override { return name_; }
    const std::string& description() const override { return description_; }

private:
    std::string name_ = "Sure Footed", description_ = "Cross the hills without a fall";
};

// Whether any pixel of the area is not black.
bool drawn_in(int x, int y, int w, int h) {
    for (std::uint32_t word : gl_test_support::read_frame(x, y, w, h)) {
        if ((word & 0xffffff) != 0) return true;
    }
    return false;
}

TEST_F(Camera, TitleBannerAndFrameRateWithTheShippedFontsAndSkin) {
    ASSERT_EQ(::chdir(source_root().c_str()), 0);
    graphical_font::init(ksn::parse_ksn_from_file("data/fonts.cfg"));
    gui_section::init(ksn::parse_ksn_from_file("data/gui.cfg"));
    ASSERT_TRUE(preferences::parse_arg("--debug"));
    update();
    set_scene_title("Green Hills", 20);
    set_displayed_achievement(achievement_ptr(new unlocked));
    EXPECT_TRUE(is_achievement_displayed());
    performance_data perf;
    perf.fps = 50;
    perf.cycles_per_second = 50;
    perf.text = "camera test";
    for (int frame = 0; frame < 20; ++frame) {
        gl_test_support::clear_to(0, 0, 0);
        draw_scene(*lvl_, pos_, focus_.get(), true);
        draw_fps(*lvl_, perf);
        if (frame == 0) {
            gl_test_support::save_frame("first");
            EXPECT_TRUE(drawn_in(60, 80, 136, 32));  // the title
            EXPECT_TRUE(drawn_in(0, 0, 256, 40));    // the banner
            EXPECT_TRUE(drawn_in(10, 60, 100, 40));  // the frame rate
        }
        if (frame == 14) gl_test_support::save_frame("fading");
    }
    // The title's last frame drew it at alpha 0; after it nothing more.
    gl_test_support::clear_to(0, 0, 0);
    draw_scene(*lvl_, pos_, focus_.get(), true);
    EXPECT_FALSE(drawn_in(60, 94, 136, 10));
    ASSERT_TRUE(preferences::parse_arg("--no-debug"));
    set_displayed_achievement(nullptr);
}

}  // namespace
