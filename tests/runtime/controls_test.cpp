#include "runtime/controls.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Controls, KeysStartAtTheDefaultsAndOnlyControlsBind) {
    const int defaults[controls::NUM_CONTROLS] = {273, 274, 276, 275, 100, 97, 115};
    for (int i = 0; i < controls::NUM_CONTROLS; ++i)
        EXPECT_EQ(defaults[i], controls::get_keycode(i)) << i;

    controls::set_keycode(controls::CONTROL_JUMP, 32);
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_JUMP), 32);
    for (int outside : {-1, int(controls::NUM_CONTROLS), 1000}) {
        controls::set_keycode(outside, 5);
        EXPECT_EQ(controls::get_keycode(outside), 0);
    }
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_TONGUE), 115);
    controls::set_keycode(controls::CONTROL_JUMP, 97);
}

}  // namespace

#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"
#include "runtime/runtime_hooks.hpp"

namespace {

// A player's object of the game objects, for the level.
class player_object : public test_entity {
public:
    player_object() { player.reset(new player_info(*this)); }
};

TEST(Controls, ALevelStartsTheControlsOfItsPlayers) {
    install_runtime_hooks();
    level_ptr lvl(new level("duel.cfg"));
    for (int i = 0; i < 2; ++i)
        lvl->add_multi_player(new player_object);
    diagnostics::capture report;
    lvl->set_multiplayer_slot(1);
    EXPECT_EQ(report.take(), "SET STARTING CYCLES: 0\n");
    EXPECT_EQ(controls::num_players(), 2);
    EXPECT_EQ(controls::local_player_slot(), 1);
    EXPECT_EQ(controls::starting_cycle(), 0);
    EXPECT_EQ(get_level_hooks().multiplayer_slot(), 0);
}

TEST(Controls, ALevelCycleRecordsTheControlsAndItsChecksum) {
    install_runtime_hooks();
    level_ptr lvl(new level("walk.cfg"));
    boost::intrusive_ptr<player_object> hero(new player_object);
    hero->set_centi_x(1250);
    hero->set_centi_y(-150);
    lvl->add_player(hero);
    diagnostics::capture report;
    controls::new_level(0, 1, 0);
    lvl->process();
    lvl->process();
    int sum = 0;
    for (int cycle : {1, 2}) {
        ASSERT_TRUE(controls::get_checksum(cycle, &sum)) << cycle;
        EXPECT_EQ(sum, 12 - 2) << cycle;
    }
    EXPECT_FALSE(controls::get_checksum(3, &sum));

    controls::set_checksum(2, 77);
    ASSERT_TRUE(controls::get_checksum(2, &sum));
    EXPECT_EQ(sum, 77);
    controls::new_level(2, 1, 0);
    EXPECT_FALSE(controls::get_checksum(2, &sum));
}

}  // namespace
