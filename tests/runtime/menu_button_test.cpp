// The on-screen menu button: its picture by screen width and state, and the corner that counts as
// pressing it.
#include "runtime/menu_button.hpp"

#include <gtest/gtest.h>

#include "runtime_screen_support.hpp"

using namespace input_test_support;

namespace {

typedef runtime_screen MenuButton;

TEST_F(MenuButton, ThePictureFollowsTheScreenWidthAndTheState) {
    const struct {
        bool skip, down;
        int width;
        const char* section;
    } cases[] = {
        {false, false, 800, "menu_button_normal"},
        {false, true, 800, "menu_button_down"},
        {true, false, 800, "skip_button_normal"},
        {true, true, 1023, "skip_button_down"},
        {false, false, 1024, "menu_button_normal_ipad"},
        {true, true, 1024, "skip_button_down_ipad"},
        {false, false, 1025, "menu_button_normal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu_button_section(c.skip, c.down, c.width), c.section);

    // On 800 pixels at twice its size, 10 from the right and the top.
    menu_button b;
    b.draw(false);
    EXPECT_TRUE(section_at(finish_frame("normal"), "menu_button_normal", 800 - 32 - 10, 10));
    SDL_Event press = button_event(SDL_MOUSEBUTTONDOWN, 780, 20);
    b.handle_event(press);
    start_frame();
    b.draw(true);
    EXPECT_TRUE(section_at(finish_frame("skip-down"), "skip_button_down", 758, 10));
}

TEST_F(MenuButton, PressesInTheTopRightCornerCount) {
    // The picture stands from x 758 to 790, y 10 to 42; the corner reaches 19 pixels further
    // left and 29 lower: x from 739, y to 61.
    const struct {
        SDL_Event event;
        bool pressed, down;
    } cases[] = {
        {button_event(SDL_MOUSEBUTTONUP, 739, 61), true, false},
        {button_event(SDL_MOUSEBUTTONUP, 799, 0), true, false},
        {button_event(SDL_MOUSEBUTTONUP, 738, 20), false, false},
        {button_event(SDL_MOUSEBUTTONUP, 770, 62), false, false},
        {button_event(SDL_MOUSEBUTTONDOWN, 760, 20), false, true},
        {button_event(SDL_MOUSEBUTTONDOWN, 700, 20), false, false},
        {motion_event(760, 20, 0, 0, SDL_BUTTON(1)), false, true},
        {motion_event(760, 20), false, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        menu_button b;
        b.handle_event(button_event(SDL_MOUSEBUTTONDOWN, 780, 20));
        ASSERT_TRUE(b.down());
        EXPECT_EQ(b.handle_event(cases[i].event), cases[i].pressed) << "case " << i;
        EXPECT_EQ(b.down(), cases[i].down) << "case " << i;
    }
    menu_button b;
    b.handle_event(button_event(SDL_MOUSEBUTTONDOWN, 780, 20));
    EXPECT_FALSE(b.handle_event(key_event(SDL_KEYDOWN, SDLK_RETURN)));
    EXPECT_TRUE(b.down()) << "other events change nothing";
    b.reset();
    EXPECT_FALSE(b.down());
}

}  // namespace
