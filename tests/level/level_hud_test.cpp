#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "graphics/graphical_font.hpp"
#include "gui/rolling_number.hpp"
#include "level/draw_scene.hpp"
#include "level/load_level.hpp"
#include "level_drawing_support.hpp"

namespace {

using namespace level_drawing_support;

// The window the HUD's counters sit in, as the status-bar sheet paints it.
const rgb bar_window = {24, 30, 50};

// A level file naming no HUD, so it shows "default", with ground drawn in code under a sky.
class LevelHud : public scene_fixture {
protected:
    void SetUp() override {
        scene_fixture::SetUp();
        for (const char* shipped : {"images/statusbar.png", "images/fonts", "data/gui"}) {
            std::filesystem::create_directories(std::filesystem::path(shipped).parent_path());
            std::filesystem::create_symlink(source_root() + "/" + shipped, shipped);
        }
        graphical_font::init(ksn::parse_ksn_from_file(source_root() + "/data/fonts.cfg"));
        std::filesystem::create_directories("data/level");
        std::ofstream("data/level/hud.cfg") << "[level]\ndimensions=\"0,0,1023,383\"\n[/level]\n";
        clear_level_ksn_cache();

        write_sheet("images/ld_sheet.png");
        lvl_.reset(new level("hud.cfg", level::from_file()));
        lvl_->finish_loading();
        const const_level_object_ptr ground =
            tile_definition({{"image", "ld_sheet.png"}, {"tiles", "+0"}, {"opaque", "yes"}});
        for (int x = 0; x < 1024; x += 32) {
            for (int y = 128; y < 384; y += 32)
                lvl_->add_tile(tile_at(ground, x, y));
        }
        sort_tiles_in_layer_order(lvl_->tiles());
        lvl_->prepare_tiles_for_drawing();
        lvl_->set_background(std::make_shared<background>(
            ksn::parse_ksn("[background]\ntop=6496c8\nbottom=6496c8\nheight=600\n[/background]"),
            -1));
        hero_.reset(new box_character(100, 96));
        hero_->player.reset(new test_player_info);
        hero_->vars = {{"lives", variant(3)}, {"coins", variant(42)}, {"score", variant(1250)}};
        lvl_->add_player(hero_);
    }
    void TearDown() override {
        clear_level_ksn_cache();
        scene_fixture::TearDown();
    }

    static level_tile tile_at(const const_level_object_ptr& def, int x, int y) {
        level_tile t;
        t.x = x;
        t.y = y;
        t.object = def;
        t.face_right = true;
        return t;
    }

    level_ptr lvl_;
    boost::intrusive_ptr<box_character> hero_;
};

TEST_F(LevelHud, DefaultHudShowsThePlayersCountersOverTheLevel) {
    // Its counters roll on a sheet kept, with the texture manager of its time, until exit.
    RUN_IN_OWN_PROCESS();
    ASSERT_TRUE(lvl_->gui());
    // The level's cycles run the HUD: on_process on every second one.
    lvl_->process();
    lvl_->process();
    EXPECT_EQ(lvl_->gui()->cycle(), 2);

    // The camera held on the level's top-left corner; the first frame places it.
    std::vector<variant> centre = {variant(128), variant(96)};
    lvl_->set_value("lock_screen", variant(&centre));
    screen_position pos;
    draw_scene(*lvl_, pos);
    ASSERT_EQ(pos.x, 0);
    ASSERT_EQ(pos.y, 0);
    gl_test_support::clear_to(255, 0, 255);
    draw_scene(*lvl_, pos);
    const std::string path = gl_test_support::save_frame("default-hud");

    // The level shows under and beside the bar: its ground, the player, the sky.
    EXPECT_TRUE(pixel_is(40, 150, ground_body(11))) << path;
    EXPECT_TRUE(pixel_is(110, 110, body_colour)) << path;
    EXPECT_TRUE(pixel_is(128, 120, sky)) << path;

    // Each counter's cells hold exactly the player's value in rolling digits, as the digits
    // alone draw it over the bar's window, and show something besides the window.
    static const struct { int value, places, x; } counters[] = {{300, 2, 72}, {4200, 3, 188}};
    std::vector<std::vector<std::uint32_t>> in_hud;
    for (const auto& c : counters)
        in_hud.push_back(gl_test_support::read_frame(c.x, 33, 18 * c.places, 14));
    for (std::size_t i = 0; i < in_hud.size(); ++i) {
        const auto& c = counters[i];
        gl_test_support::clear_to(bar_window.r, bar_window.g, bar_window.b);
        graphics::blit_queue q;
        ASSERT_TRUE(draw_rolling_number(q, c.value, c.places, c.x, 33));
        q.do_blit();
        EXPECT_EQ(in_hud[i], gl_test_support::read_frame(c.x, 33, 18 * c.places, 14))
            << c.value << "; frame " << path;
        int digit_pixels = 0;
        for (std::uint32_t p : in_hud[i])
            digit_pixels += (p & 0xffffff) != (word(bar_window) & 0xffffff);
        EXPECT_GT(digit_pixels, 20 * c.places) << c.value << "; frame " << path;
    }
}

}  // namespace
