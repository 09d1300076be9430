// A button that shows one key binding: clicked, it waits for the next key press and takes it as
// its key.
#pragma once

#include <SDL.h>

#include <memory>

#include "gui/button.hpp"
#include "gui/framed_gui_element.hpp"
#include "gui/graphical_font_label.hpp"
#include "gui/key_names.hpp"
#include "gui/widget.hpp"

namespace gui {

class key_button : public widget {
public:
    // Sized once from the key's name; later names do not resize it.
    key_button(SDLKey key, BUTTON_RESOLUTION resolution);

    SDLKey get_key() const { return key_; }
    bool grabbing() const { return grabbing_; }
    const graphical_font_label_ptr& label() const { return label_; }
    const_framed_gui_element_ptr current_frame() const { return current_frame_; }

    void handle_draw() const override;
    // Escape and Return become the key but keep the grab and reach the dialog unclaimed.
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    bool in_button(int px, int py) const { return strictly_inside(*this, px, py); }

    BUTTON_RESOLUTION resolution_;
    graphical_font_label_ptr label_;
    SDLKey key_;
    bool grabbing_;
    const_framed_gui_element_ptr normal_frame_, pressed_frame_, focus_frame_;
    const_framed_gui_element_ptr current_frame_;
};

typedef std::shared_ptr<key_button> key_button_ptr;

}  // namespace gui
