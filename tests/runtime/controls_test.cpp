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
