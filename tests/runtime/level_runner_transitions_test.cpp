#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "graphics/gl_test_support.hpp"
#include "objects/object_events.hpp"
#include "runner_test_support.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/stats.hpp"

namespace {

using input_test_support::push;

int total(const std::vector<int>& v) {
    return std::accumulate(v.begin(), v.end(), 0);
}

bool has(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

class Transitions : public runner_test {
protected:
    void SetUp() override {
        runner_test::SetUp();
        player = new runner_player(120, 88);
        lvl = make_level("start.cfg", player);
        write_level("start.cfg");
        write_level("b.cfg");
    }

    // Black where the screen was white: the alpha of what was drawn over it.
    static int darkening(int x, int y) { return 255 - int(pixel(x, y) & 0xff); }
    static bool black(int x, int y) { return (pixel(x, y) & 0xffffff) == 0; }
    static bool white(int x, int y) { return (pixel(x, y) & 0xffffff) == 0xffffff; }
    // The backdrop's red.
    static bool scene(int x, int y) { return (pixel(x, y) & 0xffffff) == 0x2828c8; }

    runner_player_ptr player;
    level_ptr lvl;
};

}  // namespace

TEST_F(Transitions, TwentyOneFramesPacedFromOneStart) {
    std::vector<float> fractions;
    const auto record = [&fractions](const level&, screen_position&, float f) {
        fractions.push_back(f);
    };
    level_runner::run_transition(*lvl, last_draw_position(), true, record);
    ASSERT_EQ(fractions.size(), 21u);
    for (int i = 0; i <= 20; ++i)
        EXPECT_FLOAT_EQ(fractions[size_t(i)], float(i / 20.0)) << i;
    EXPECT_EQ(clock.swaps, 21);
    EXPECT_EQ(total(clock.delays), 21 * 20);

    // Falling, and frames that cost more than a frame time: nothing is waited.
    fractions.clear();
    clock.delays.clear();
    const auto slow = [this, &fractions](const level&, screen_position&, float f) {
        fractions.push_back(f);
        clock.now += 25;
    };
    level_runner::run_transition(*lvl, last_draw_position(), false, slow);
    EXPECT_FLOAT_EQ(fractions.front(), 1.0f);
    EXPECT_FLOAT_EQ(fractions.back(), 0.0f);
    EXPECT_TRUE(clock.delays.empty());
}

TEST_F(Transitions, TheFadeDarkensByAnEighthOfTheStepsEachFrame) {
    for (int i = 0; i <= 20; ++i) {
        gl_test_support::clear_to(255, 255, 255);
        level_runner::fade_transition(*lvl, last_draw_position(), float(i / 20.0));
        EXPECT_EQ(darkening(10, 10), i * 128 / 20) << i;
        EXPECT_EQ(darkening(250, 180), i * 128 / 20) << i;
    }
}

TEST_F(Transitions, TheIrisClosesOnThePlayer) {
    // The player's middle at the screen's centre, the camera at the level's corner, a red scene.
    screen_position pos;
    pos.init = true;
    const boost::intrusive_ptr<backdrop> red(new backdrop);
    lvl->add_character(red);
    lvl->set_active_chars({red});
    struct case_t {
        int step;
        std::vector<std::pair<int, int>> open, closed;
    };
    const case_t cases[] = {
        // r = 125: the square reaches x 3 to 253; the ring covers its corners.
        {10, {{5, 96}, {250, 96}, {128, 5}, {128, 186}}, {{1, 96}, {254, 96}, {5, 5}, {250, 186}}},
        // r = 1.
        {19, {{128, 96}}, {{131, 96}, {125, 96}, {128, 99}, {10, 10}}},
        {20, {}, {{128, 96}, {0, 0}, {255, 191}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.step);
        level_runner::iris_transition(*lvl, pos, float(c.step / 20.0));
        gl_test_support::save_frame("step-" + std::to_string(c.step));
        for (const auto& p : c.open)
            EXPECT_TRUE(scene(p.first, p.second)) << p.first << "," << p.second;
        for (const auto& p : c.closed)
            EXPECT_TRUE(black(p.first, p.second)) << p.first << "," << p.second;
    }

    // Without a player the frame is left as it was.
    const level_ptr empty = make_level("empty.cfg", nullptr);
    gl_test_support::clear_to(255, 255, 255);
    level_runner::iris_transition(*empty, pos, 0.5f);
    EXPECT_TRUE(white(1, 96));
}

TEST_F(Transitions, ThePlayerReturnsToTheCheckpointThirtyCyclesAfterDying) {
    const boost::intrusive_ptr<test_entity> bystander(new test_entity(nullptr, 300, 100));
    lvl->add_character(bystander);
    player->save_game();
    const runner_player_ptr checkpoint = player->checkpoint;
    const level_ptr old = lvl;
    level_runner runner(lvl, level_cfg, original_level_cfg);
    while (runner.cycle() < 130) {
        if (runner.cycle() == 100) player->hp = 0;
        ASSERT_TRUE(runner.play_cycle());
        ASSERT_EQ(lvl, old) << "back at cycle " << runner.cycle();
    }
    const int swaps = clock.swaps;
    ASSERT_TRUE(runner.play_cycle());
    ASSERT_NE(lvl, old);
    EXPECT_EQ(lvl->id(), "start.cfg");
    EXPECT_EQ(&level::current(), lvl.get());
    EXPECT_EQ(lvl->player(), checkpoint);
    EXPECT_EQ(checkpoint->saves, 1) << "it becomes the checkpoint again";
    EXPECT_TRUE(has(checkpoint->events, "load_checkpoint"));
    EXPECT_TRUE(has(bystander->events, "player_death"));
    // The frame twice and the fade on the old level; the cycle is late by then and draws no
    // frame of its own.
    EXPECT_EQ(clock.swaps - swaps, 2 + 21);
    // Movement samples may come in between, at random.
    std::vector<point> deaths;
    stats::batch records = stats::take_buffered();
    for (const stats::const_record_ptr& r : records["start.cfg"]) {
        if (std::string(r->id()) == "die") deaths.push_back(r->location());
    }
    EXPECT_EQ(deaths, std::vector<point>{point(128, 96)});

    // Without a checkpoint the level ends.
    const runner_player_ptr lost(new runner_player);
    lvl = make_level("start.cfg", lost);
    level_runner ends(lvl, level_cfg, original_level_cfg);
    lost->hp = 0;
    // A death cycle of 0 reads as none: dead from the first cycle counts from cycle 1.
    EXPECT_EQ(run_cycles(ends, 100), 31);
}

TEST_F(Transitions, APortalChangesLevelBehindItsTransition) {
    struct case_t {
        const char* transition;
        int frames;
    };
    // Two frames of the old level first; "flip" unfolds the new level too.
    const case_t cases[] = {{"instant", 2}, {"flip", 2 + 21 + 21}, {"fade", 2 + 21},
                            {"", 2 + 21},     {"spin", 2 + 21}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.transition);
        lvl = make_level("start.cfg", player);
        player->events.clear();
        level_runner runner(lvl, level_cfg, original_level_cfg);
        level::portal p;
        p.level_dest = "b.cfg";
        p.transition = c.transition;
        p.dest = point(300, 200);
        lvl->force_enter_portal(p);
        const int swaps = clock.swaps;
        const Uint32 start = clock.now;
        EXPECT_TRUE(runner.play_cycle());
        EXPECT_EQ(clock.swaps - swaps, c.frames);
        if (c.frames > 2) {
            EXPECT_GE(clock.now - start, 420u);
        }
        EXPECT_EQ(lvl->id(), "b.cfg");
        EXPECT_EQ(&level::current(), lvl.get());
        EXPECT_EQ(level_cfg, "b.cfg");
        EXPECT_EQ(lvl->player(), player);
        EXPECT_EQ(point(player->x(), player->y()), point(300, 200));
        EXPECT_TRUE(has(player->events, "enter_level"));
        EXPECT_EQ(last_draw_position().flip_rotate, 0);
    }
}

TEST_F(Transitions, WhereThePlayerArrives) {
    const runner_player_ptr door(new runner_player(400, 300));
    door->player.reset();
    door->set_face_right(false);
    door->offset_x = 10;
    door->offset_y = -5;
    door->set_label("door");
    lvl->add_character(door);
    level_runner runner(lvl, level_cfg, original_level_cfg);

    // Within the level: at the labelled object, its offset mirrored as it faces left.
    level::portal p;
    p.dest = point(50, 60);
    p.dest_label = "door";
    lvl->force_enter_portal(p);
    EXPECT_TRUE(runner.play_cycle());
    EXPECT_EQ(point(player->x(), player->y()), point(door->x() - 10, door->y() - 5));
    p.dest_label = "nobody";
    lvl->force_enter_portal(p);
    EXPECT_TRUE(runner.play_cycle());
    EXPECT_EQ(point(player->x(), player->y()), point(50, 60));
    EXPECT_EQ(lvl->id(), "start.cfg");
    EXPECT_EQ(level_cfg, "start.cfg");

    // An arrival side wins over the point: the new level's left edge.
    p = level::portal();
    p.level_dest = "b.cfg";
    p.transition = "instant";
    p.dest = point(300, 200);
    p.dest_str = "left";
    lvl->force_enter_portal(p);
    EXPECT_TRUE(runner.play_cycle());
    EXPECT_EQ(lvl->id(), "b.cfg");
    EXPECT_EQ(player->x(), 32);
}

TEST_F(Transitions, ALevelOfAnotherPlayerCountGoesBackToTheEntry) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    level::portal p;
    p.level_dest = "b.cfg";
    p.transition = "instant";
    // The player stays behind, and the new level has none of its own.
    p.saved_game = true;
    lvl->force_enter_portal(p);
    EXPECT_THROW(runner.play_cycle(), multiplayer_exception);
    EXPECT_TRUE(runner.done());
    EXPECT_EQ(level_cfg, "b.cfg");
    EXPECT_EQ(lvl->id(), "b.cfg");
    EXPECT_FALSE(lvl->player());
}

TEST_F(Transitions, AFinishedGameWritesItsClosingTextAndWaitsForAKey) {
    level_runner runner(lvl, level_cfg, original_level_cfg);
    clock.on_swap = [this] {
        if (clock.swaps == 21 + 19) gl_test_support::save_frame("to-be-continued");
    };
    push(input_test_support::key_event(SDL_KEYDOWN, SDLK_SPACE));
    runner.play_closing_sequence();
    EXPECT_TRUE(runner.done());
    EXPECT_FALSE(runner.quit());
    // The fade, then the text written out in 19 frames 40 ms apart.
    EXPECT_EQ(clock.swaps, 21 + 19);
    EXPECT_EQ(total(clock.delays), 21 * 20 + 19 * 40);
    EXPECT_TRUE(black(2, 2));

    // Closing the window ends the game rather than starting it again.
    level_runner closed(lvl, level_cfg, original_level_cfg);
    push(input_test_support::quit_event());
    closed.play_closing_sequence();
    EXPECT_TRUE(closed.quit());
}
