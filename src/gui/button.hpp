// Push buttons: any widget as the label, centred on a nine-piece frame that follows the pointer
// (normal, hovered, pressed); a press released over the button calls its action.
#pragma once

#include <functional>

#include "gui/framed_gui_element.hpp"
#include "gui/widget.hpp"

namespace gui {

// The order of the values is part of the interface: any value but 1 takes the regular frames.
enum BUTTON_STYLE { BUTTON_STYLE_NORMAL = 0, BUTTON_STYLE_DEFAULT = 1 };
// Double resolution draws the frames' corners and edges at twice their size.
enum BUTTON_RESOLUTION { BUTTON_SIZE_NORMAL_RESOLUTION = 0, BUTTON_SIZE_DOUBLE_RESOLUTION = 1 };

// The label centred on the frame drawn into the widget's rectangle, as buttons draw.
void draw_framed_label(const widget& w, const framed_gui_element& frame, bool upscaled,
                       widget& label);

class button : public widget {
public:
    // An empty action makes clicks do nothing.
    button(const widget_ptr& label, const std::function<void()>& on_click,
           BUTTON_STYLE style = BUTTON_STYLE_NORMAL,
           BUTTON_RESOLUTION resolution = BUTTON_SIZE_NORMAL_RESOLUTION);

    // The button becomes 20 pixels wider and 8 taller than the label.
    void set_label(const widget_ptr& label);
    const widget_ptr& label() const { return label_; }

    void handle_draw() const override;
    bool handle_event(const SDL_Event& event, bool claimed) override;

    // The frame drawn now: one of the style's three.
    const_framed_gui_element_ptr current_frame() const { return current_frame_; }

private:
    bool in_button(int px, int py) const { return strictly_inside(*this, px, py); }

    BUTTON_RESOLUTION resolution_;
    BUTTON_STYLE style_;
    widget_ptr label_;
    std::function<void()> onclick_;
    // A press began on the button and has not been released.
    bool down_;
    const_framed_gui_element_ptr normal_frame_, pressed_frame_, focus_frame_;
    const_framed_gui_element_ptr current_frame_;
};

typedef std::shared_ptr<button> button_ptr;

}  // namespace gui
