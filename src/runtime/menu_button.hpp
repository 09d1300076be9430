// The on-screen menu (or skip) button in the top-right corner of the screen: its pressed state
// and its picture.
#pragma once

#include <SDL.h>

#include <string>

class menu_button {
public:
    menu_button();
    void reset();

    // The "skip" picture instead of the "menu" one.
    void draw(bool skip) const;
    // Pointer events over the corner update the pressed state; true when a button is released
    // there.
    bool handle_event(const SDL_Event& event);

    bool down() const { return down_; }

private:
    bool first_;
    bool down_;
};

// The section the button shows on a screen of that width.
std::string menu_button_section(bool skip, bool down, int screen_width);
