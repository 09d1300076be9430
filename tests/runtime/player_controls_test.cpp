// The player's object on the game's own controls: a level cycle records the local byte, the
// object reads it back as its presses and releases, and its control lock forces the byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/preferences.hpp"
#include "keyboard_test_support.hpp"
#include "level/level.hpp"
#include "objects/playable_custom_object.hpp"
#include "objects/type_test_support.hpp"
#include "runtime/controls.hpp"

namespace {

class PlayerControls : public type_files {
protected:
    void SetUp() override {
        type_files::SetUp();
        std::string handlers;
        for (const char* c : {"left", "jump"}) {
            handlers +=
                "on_ctrl_" + std::string(c) + "=\"set(vars." + c + ", vars." + c + " + 1)\"\n";
            handlers += "on_end_ctrl_" + std::string(c) + "=\"set(vars.end_" + c + ", vars.end_" +
                        c + " + 1)\"\n";
        }
        put_type("hero",
                 type_text("hero", handlers + "[vars]\nleft=0\njump=0\nend_left=0\nend_jump=0\n"
                                              "[/vars]\n"));
        lvl_.reset(new level("locked.cfg"));
        lvl_->set_boundaries(rect(0, 0, 800, 600));
        lvl_->set_as_current_level();
        hero_.reset(new playable_custom_object(
            ksn::parse_ksn("[character]\ntype=hero\nis_human=yes\n[/character]\n")));
        lvl_->add_player(hero_);
        controls::new_level(0, 1, 0);
        controls::set_delay(0);
        // The bindings are the process's: an earlier case may have moved them.
        for (int i = 0; i < controls::NUM_CONTROLS; ++i) {
            saved_keys_[i] = controls::get_keycode(i);
            controls::set_keycode(i, preferences::default_keycode(i));
        }
    }
    void TearDown() override {
        // The level stays current after the case, and with it the player and its lock.
        hero_->set_value("control_lock", variant());
        for (int i = 0; i < controls::NUM_CONTROLS; ++i)
            controls::set_keycode(i, saved_keys_[i]);
        hero_.reset();
        lvl_.reset();
        type_files::TearDown();
    }

    // Presses and releases of left and jump so far.
    std::vector<int> counts() const {
        std::vector<int> v;
        for (const char* key : {"left", "jump", "end_left", "end_jump"})
            v.push_back(hero_->vars()->query_value(key).as_int());
        return v;
    }

    level_ptr lvl_;
    boost::intrusive_ptr<playable_custom_object> hero_;
    int saved_keys_[controls::NUM_CONTROLS] = {};
};

TEST_F(PlayerControls, TheLockForcesTheLocalBytePlayersReadBack) {
    held_keys none;
    lvl_->process();
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0}));

    diagnostics::capture log;
    std::vector<variant> keys = {variant("ctrl_left"), variant("ctrl_jump")};
    hero_->set_value("control_lock", variant(&keys));
    EXPECT_EQ(log.take(), "SET CONTROL STATE: 36\n");
    for (int i = 0; i != 3; ++i)
        lvl_->process();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 0, 0}));
    bool states[controls::NUM_CONTROLS];
    controls::get_control_status(lvl_->cycle(), 0, states);
    EXPECT_TRUE(states[controls::CONTROL_LEFT] && states[controls::CONTROL_JUMP]);
    EXPECT_FALSE(states[controls::CONTROL_RIGHT]);

    // Released, the keys held (none) count again.
    hero_->set_value("control_lock", variant());
    lvl_->process();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1}));

    // A held key, then the lock of no control, which holds it up.
    held_keys jump{controls::get_keycode(controls::CONTROL_JUMP)};
    lvl_->process();
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1, 1}));
    std::vector<variant> nothing;
    hero_->set_value("control_lock", variant(&nothing));
    lvl_->process();
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1, 2}));
}

}  // namespace
