/*
 * Keeps the opened SDL joysticks in one list that the manager fills and empties. The direction and
 * button queries scan that list and answer yes as soon as one device matches, so all joysticks act
 * as a single controller.
 */
#include "runtime/joystick.hpp"

#include <SDL.h>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"

namespace joystick {

namespace {

// Filled by the manager; main thread only.
std::vector<SDL_Joystick*>& joysticks() {
    static std::vector<SDL_Joystick*> open;
    return open;
}

// A direction is held when a hat points that way, straight or diagonally.
bool any_hat_at(Uint8 straight, Uint8 diagonal1, Uint8 diagonal2) {
    if (!preferences::use_joystick()) return false;
    for (SDL_Joystick* j : joysticks()) {
        // A hat has one value at a time, and a diagonal is a value of its own. SDL_HAT_RIGHTUP
        // therefore has to match for both up() and right().
        for (int hat = 0, hats = SDL_JoystickNumHats(j); hat < hats; ++hat) {
            const Uint8 at = SDL_JoystickGetHat(j, hat);
            if (at == straight || at == diagonal1 || at == diagonal2) return true;
        }
    }
    return false;
}

}  // namespace

manager::manager() {
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        // A device that fails to open is left out, so the list holds no null pointers and a
        // position in it can differ from SDL's device index.
        if (SDL_Joystick* j = SDL_JoystickOpen(i)) joysticks().push_back(j);
    }
    diagnostics::out() << "initialized " << joysticks().size() << " joysticks\n";
}

manager::~manager() {
    for (SDL_Joystick* j : joysticks())
        SDL_JoystickClose(j);
    // Emptying the list keeps later queries from passing closed handles to SDL.
    joysticks().clear();
}

void update() {
    // SDL's update reads its joystick table, which exists only once SDL's joysticks are started.
    if (preferences::use_joystick() && !joysticks().empty()) SDL_JoystickUpdate();
}

bool up() {
    return any_hat_at(SDL_HAT_UP, SDL_HAT_RIGHTUP, SDL_HAT_LEFTUP);
}

bool down() {
    return any_hat_at(SDL_HAT_DOWN, SDL_HAT_RIGHTDOWN, SDL_HAT_LEFTDOWN);
}

bool left() {
    return any_hat_at(SDL_HAT_LEFT, SDL_HAT_LEFTUP, SDL_HAT_LEFTDOWN);
}

bool right() {
    return any_hat_at(SDL_HAT_RIGHT, SDL_HAT_RIGHTUP, SDL_HAT_RIGHTDOWN);
}

bool button(int n) {
    if (!preferences::use_joystick()) return false;
    for (SDL_Joystick* j : joysticks()) {
        if (SDL_JoystickGetButton(j, n)) return true;
    }
    return false;
}

std::vector<int> axis_state() {
    // The braces make a list of one element, not that many zeros. Two joysticks give five numbers:
    // 2, x, y, x, y.
    std::vector<int> state{int(joysticks().size())};
    for (SDL_Joystick* j : joysticks()) {
        state.push_back(SDL_JoystickGetAxis(j, 0));
        state.push_back(SDL_JoystickGetAxis(j, 1));
    }
    return state;
}

}  // namespace joystick
