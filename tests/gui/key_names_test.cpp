/*
 * Checks the string get_key_name returns for a table of SDL key constants. The suite starts SDL's
 * video subsystem once for its tests, on the dummy driver so that no display is needed, and puts
 * the environment variable back when it ends.
 */
#include "gui/key_names.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Key names are filled in when the video subsystem starts.
class KeyNames : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* driver = getenv("SDL_VIDEODRIVER");
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        saved_driver_ = driver ? driver : "";
        // Set before SDL_Init, which reads the variable when it picks a video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_Quit();
        // A variable that was unset and one that was set but empty are both saved as an empty
        // string, so both end up unset.
        if (saved_driver_.empty()) {
            unsetenv("SDL_VIDEODRIVER");
        } else {
            setenv("SDL_VIDEODRIVER", saved_driver_.c_str(), 1);
        }
    }

private:
    static std::string saved_driver_;
};

std::string KeyNames::saved_driver_;

// A name of two words keeps the first letter of the first: "right ctrl" is RCTRL.
TEST_F(KeyNames, CapitalsShortFormsAndArrows) {
    static const struct {
        SDLKey key;
        const char* name;
    } cases[] = {
        {SDLK_a, "A"},
        {SDLK_z, "Z"},
        {SDLK_SPACE, "SPACE"},
        {SDLK_RETURN, "RETURN"},
        {SDLK_LSHIFT, "LSHIFT"},
        {SDLK_RCTRL, "RCTRL"},
        {SDLK_SCROLLOCK, "SLOCK"},
        {SDLK_KP_ENTER, "ENTER"},
        {SDLK_F1, "F1"},
        {SDLK_1, "1"},
        {SDLK_BACKSPACE, "BKSP"},
        {SDLK_DELETE, "DEL"},
        {SDLK_HASH, "HASH"},
        {SDLK_LESS, "LESS"},
        {SDLK_GREATER, "GREATER"},
        {SDLK_CARET, "CARET"},
        {SDLK_UP, "\xe2\x86\x91"},
        {SDLK_DOWN, "\xe2\x86\x93"},
        {SDLK_LEFT, "\xe2\x86\x90"},
        {SDLK_RIGHT, "\xe2\x86\x92"},
        {SDLK_INSERT, "INS"},
        {SDLK_PAGEUP, "PGUP"},
        {SDLK_PAGEDOWN, "PGDN"},
        {SDLK_NUMLOCK, "NUM"},
        {SDLK_CAPSLOCK, "CAPS"},
        {SDLK_MODE, "ALTGR"},
        {SDLK_COMPOSE, "COMP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_key_name(c.key), c.name) << c.key;
}

}  // namespace
