// The shipped cave, cut into segments when it finishes loading, played by an object that adds the
// segments at and ahead of the player and removes those behind it: the tiles are drawn and solid
// where the player walks. Then a blocking scroll to an object at the far end, drawn frame by
// frame. Frames are saved as PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ksn_parser.hpp"
#include "graphics/texture_frame_buffer.hpp"
#include "level/draw_scene.hpp"
#include "level/load_level.hpp"
#include "object_functions_support.hpp"
#include "objects/player_info.hpp"
#include "tiles/tile_map.hpp"

namespace {

// A custom object that is a player, standing in for the playable object.
class test_player : public custom_object {
public:
    test_player(const std::string& type, int x, int y)
        : custom_object(type, x, y, true), info_(*this) {}
    player_info* is_human() override { return &info_; }
    const player_info* is_human() const override { return &info_; }

private:
    player_info info_;
};

const int segment_width = 512;

class LevelModulesDrawn : public object_functions_fixture {
protected:
    void SetUp() override {
        object_functions_fixture::SetUp();
        for (const char* part : {"data/level", "data/tiles", "data/backgrounds", "data/gui"})
            std::filesystem::create_symlink(source_root() + "/" + part, part);
        tile_map::init(ksn::parse_ksn_from_file(source_root() + "/data/tiles.cfg",
                                                ksn::schema::get("tiles")));
        clear_level_ksn_cache();
        static const bool frame_buffer = [] {
            texture_frame_buffer::init();
            return true;
        }();
        (void)frame_buffer;

        // Drawn as the hero picture; the player's body is the plain one, solid where it stands.
        put_type("hero", type_text("hero", idle_animation("stand", "solid_area=10,0,37,63\n"), false));
        put_type("marker", type_text("marker"));
        // The player's segment and the next one are in; every one before is out.
        put_object("keeper",
                   "[vars]\nseg=-1\n[/vars]\n"
                   "on_process=\"if(seg != vars.seg, [add_level_module(seg, seg * 512, 0), "
                   "if(seg < 3, add_level_module(seg + 1, (seg + 1) * 512, 0)), "
                   "map(range(seg), 'i', remove_level_module(i)), set(vars.seg, seg)]) "
                   "where seg = level.player.midpoint_x / 512\"\n");

        cave_.reset(new level("cave.cfg", level::from_file()));
        cave_->finish_loading();
        cave_->set_as_current_level();
        player_.reset(new test_player("hero", 100, 0));
        cave_->add_player(player_);
        // Out of the way, above the cave.
        keeper_ = make("keeper", 0, -200);
        cave_->add_character(keeper_);
    }
    void TearDown() override {
        keeper_.reset();
        player_.reset();
        cave_.reset();
        lvl_->set_as_current_level();
        last_draw_position() = screen_position();
        wait_for_level_ksn_loaders();
        clear_level_ksn_cache();
        object_functions_fixture::TearDown();
    }

    // The top of the lowest ground in the segment's own solidity, below the ceiling.
    int floor_at(int x) {
        const level& seg = *cave_->sub_levels().at(std::to_string(x / segment_width)).lvl;
        for (int y = 639; y > 0; --y) {
            if (seg.solid(x, y) && !seg.solid(x, y - 1)) return y;
        }
        return -1;
    }
    // The player's feet on the floor at x.
    void walk_to(int x) {
        const int floor = floor_at(x);
        ASSERT_GT(floor, 0) << x;
        player_->set_centi_x((x - player_->feet_x() + player_->x()) * 100);
        player_->set_centi_y((floor - player_->feet_y() + player_->y()) * 100);
        player_->calculate_solid_rect();
        keeper_->process(*cave_);
    }
    std::vector<std::string> active() const {
        std::vector<std::string> out;
        for (const auto& s : cave_->sub_levels()) {
            if (s.second.active) out.push_back(s.first);
        }
        return out;
    }
    // The view with the player in the middle, drawn, read back and saved.
    std::vector<std::uint32_t> draw_at_player(const std::string& label) {
        gl_test_support::clear_to(0, 0, 0);
        screen_position camera;
        camera.init = true;
        camera.x = (player_->midpoint().x - gl_test_support::window_width / 2) * 100;
        camera.y = (player_->midpoint().y - gl_test_support::window_height / 2) * 100;
        // The level's cycle would have chosen them.
        cave_->set_active_chars(cave_->get_chars());
        draw_scene(*cave_, camera, player_.get());
        graphics::flush_blit_texture();
        return gl_test_support::read_and_save_window(gl_test_support::window_width,
                                                     gl_test_support::window_height, label);
    }
    // Pixels of the lower half, below the status bar, that differ.
    static int changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int n = 0;
        for (std::size_t i = a.size() / 2; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    level_ptr cave_;
    custom_object_ptr player_, keeper_;
};

TEST_F(LevelModulesDrawn, SegmentsAddedAheadOfThePlayerAreDrawnAndSolid) {
    ASSERT_EQ(cave_->sub_levels().size(), 4u);
    // Cut, the cave itself holds neither tiles nor solidity.
    EXPECT_TRUE(active().empty());
    const int floor = floor_at(100);
    ASSERT_GT(floor, 0);
    EXPECT_FALSE(cave_->solid(100, floor));
    const std::vector<std::uint32_t> empty = draw_at_player("empty");

    walk_to(100);
    EXPECT_EQ(active(), (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(cave_->solid(100, floor));
    EXPECT_TRUE(cave_->solid(600, floor_at(600)));
    // The floor fills much of the view's lower half.
    EXPECT_GT(changed(draw_at_player("start"), empty), 5000);

    walk_to(1100);
    EXPECT_EQ(active(), (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(cave_->solid(1100, floor_at(1100)));
    EXPECT_FALSE(cave_->solid(100, floor));
    EXPECT_GT(changed(draw_at_player("far"), empty), 5000);
}

// The scroll draws fifty frames of the level with the target in focus, then hands the game back;
// the camera ends over the target.
TEST_F(LevelModulesDrawn, AScrollBlocksForFiftyFramesOverTheTarget) {
    walk_to(100);
    walk_to(1600);
    const custom_object_ptr target = make("marker", 1700, floor_at(1700) - 128);
    cave_->add_character(target);
    cave_->set_active_chars(cave_->get_chars());
    const std::vector<std::uint32_t> before = draw_at_player("before");
    const game_logic::map_formula_callable_ptr scope(
        new game_logic::map_formula_callable(keeper_.get()));
    scope->add("target", variant(target.get()));
    const int drawn = level_draw_counter;
    keeper_->execute_command(compile("scroll_to(target)")->execute(*scope));
    EXPECT_EQ(level_draw_counter - drawn, 50);
    const screen_position& camera = last_draw_position();
    EXPECT_NEAR(camera.x / 100 + gl_test_support::window_width / 2, target->x(), 200);

    // The view it ended on, drawn once more: what was swapped to the screen is gone.
    gl_test_support::clear_to(0, 0, 0);
    screen_position last = camera;
    draw_scene(*cave_, last, target.get());
    graphics::flush_blit_texture();
    const std::vector<std::uint32_t> frame = gl_test_support::read_and_save_window(
        gl_test_support::window_width, gl_test_support::window_height, "last");
    EXPECT_GT(changed(frame, before), 5000);
}

}  // namespace
