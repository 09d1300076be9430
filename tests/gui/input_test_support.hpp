// Helpers of the GUI tests that feed SDL's real event queue: events to push, a queue drained
// before each case, and the pointer and modifier state that pushed events do not move, set
// through the input layer's device-state seam.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "gui/input.hpp"

namespace input_test_support {

struct fake_devices {
    int x = 0, y = 0;
    Uint8 buttons = 0;
    SDLMod mod = KMOD_NONE;
    bool key_held = false;
};

inline fake_devices& devices() {
    static fake_devices d;
    return d;
}

inline Uint8 fake_mouse_state(int* x, int* y) {
    if (x) *x = devices().x;
    if (y) *y = devices().y;
    return devices().buttons;
}

inline SDLMod fake_mod_state() {
    return devices().mod;
}

inline bool fake_key_held() {
    return devices().key_held;
}

// The seam set to the fake devices, at rest at (0, 0).
inline void use_fake_devices() {
    devices() = fake_devices();
    input::device_state state;
    state.mouse_state = &fake_mouse_state;
    state.mod_state = &fake_mod_state;
    state.any_key_held = &fake_key_held;
    input::set_device_state(state);
}

inline void use_sdl_devices() {
    input::set_device_state(input::device_state());
}

inline void drain_queue() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

inline SDL_Event key_event(Uint8 type, SDLKey sym, SDLMod mod = KMOD_NONE) {
    SDL_Event e = SDL_Event();
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event motion_event(int x, int y, int xrel = 0, int yrel = 0, Uint8 state = 0) {
    SDL_Event e = SDL_Event();
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    e.motion.xrel = Sint16(xrel);
    e.motion.yrel = Sint16(yrel);
    e.motion.state = state;
    return e;
}

inline SDL_Event button_event(Uint8 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e = SDL_Event();
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}

inline SDL_Event quit_event() {
    SDL_Event e = SDL_Event();
    e.type = SDL_QUIT;
    return e;
}

inline void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError();
}

// The events left in the queue, in order.
inline std::vector<SDL_Event> take_queue() {
    std::vector<SDL_Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        out.push_back(e);
    return out;
}

}  // namespace input_test_support

// SDL's video (and with it the event queue) started, the queue empty and the fake devices in
// place; the window system's own events are drained too.
class event_queue_test : public testing::Test {
protected:
    void SetUp() override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        input_test_support::drain_queue();
        input_test_support::use_fake_devices();
    }
    void TearDown() override {
        input_test_support::drain_queue();
        input_test_support::use_sdl_devices();
    }
};
