/*
 * Binds the letters from a onwards to the controls, checks that each formula constant names the
 * key bound at that moment, and puts the saved keys back.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "formula/formula_constants.hpp"
#include "runtime/controls.hpp"

namespace {

// The key constants of formulas name the keys bound to the controls now.
TEST(ControlKeyConstants, NameTheBoundKeys) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    static const char* const names[] = {"UP_KEY",     "DOWN_KEY", "LEFT_KEY",  "RIGHT_KEY",
                                        "ATTACK_KEY", "JUMP_KEY", "TONGUE_KEY"};
    int saved[controls::NUM_CONTROLS];
    for (int i = 0; i != controls::NUM_CONTROLS; ++i) {
        saved[i] = controls::get_keycode(i);
        // Control i gets the i-th letter, so names must list the constants in the order of the
        // control numbers: control 2 reads "C".
        controls::set_keycode(i, SDLK_a + i);
    }
    for (int i = 0; i != controls::NUM_CONTROLS; ++i) {
        EXPECT_EQ(game_logic::get_constant(names[i]).as_string(), std::string(1, 'A' + i))
            << names[i];
    }
    controls::set_keycode(controls::CONTROL_UP, SDLK_UP);
    EXPECT_EQ(game_logic::get_constant("UP_KEY").as_string(), "\xe2\x86\x91");
    for (int i = 0; i != controls::NUM_CONTROLS; ++i)
        controls::set_keycode(i, saved[i]);
    SDL_Quit();
}

}  // namespace
