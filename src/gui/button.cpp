/*
 * Turns mouse events into a choice among three frames and runs an action when a press is released
 * over the widget. down_ remembers the press while the pointer wanders, and current_frame_ is both
 * what handle_draw shows and what the release checks. Only a completed click claims its event;
 * presses and moves return the claim they came with.
 */
#include "gui/button.hpp"

namespace gui {

button::button(const widget_ptr& label, const std::function<void()>& on_click, BUTTON_STYLE style,
               BUTTON_RESOLUTION resolution)
    : resolution_(resolution), style_(style), onclick_(on_click), down_(false) {
    const bool default_style = style_ == BUTTON_STYLE_DEFAULT;
    normal_frame_ = framed_gui_element::get(default_style ? "default_button" : "regular_button");
    pressed_frame_ = framed_gui_element::get(default_style ? "default_button_pressed"
                                                           : "regular_button_pressed");
    focus_frame_ =
        framed_gui_element::get(default_style ? "default_button_focus" : "regular_button_focus");
    current_frame_ = normal_frame_;
    set_label(label);
}

void button::set_label(const widget_ptr& label) {
    label_ = label;
    set_dim(label_->width() + 20, label_->height() + 8);
}

void draw_framed_label(const widget& w, const framed_gui_element& frame, bool upscaled,
                       widget& label) {
    // Placed anew at each draw, so the label follows a button that was moved or resized: 120 wide
    // with a label of 100 leaves 10 on each side.
    label.set_loc(w.x() + w.width() / 2 - label.width() / 2,
                  w.y() + w.height() / 2 - label.height() / 2);
    frame.blit(w.x(), w.y(), w.width(), w.height(), upscaled);
    label.draw();
}

void button::handle_draw() const {
    draw_framed_label(*this, *current_frame_, resolution_ != 0, *label_);
}

bool button::handle_event(const SDL_Event& event, bool claimed) {
    // An event taken by another listener abandons an earlier press, so its release will not count
    // as a click.
    if (claimed) {
        current_frame_ = normal_frame_;
        down_ = false;
    }
    if (event.type == SDL_MOUSEMOTION) {
        if (in_button(event.motion.x, event.motion.y)) {
            // Dragging off and back with the button held shows the pressed frame again, and the
            // release then still counts.
            current_frame_ = down_ ? pressed_frame_ : focus_frame_;
        } else {
            current_frame_ = normal_frame_;
        }
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (in_button(event.button.x, event.button.y)) {
            current_frame_ = pressed_frame_;
            down_ = true;
        }
    } else if (event.type == SDL_MOUSEBUTTONUP) {
        down_ = false;
        if (current_frame_ == pressed_frame_ && in_button(event.button.x, event.button.y)) {
            current_frame_ = focus_frame_;
            // Frame and down_ are settled before the action runs, since the action may change the
            // button, as a checkbox does by replacing its label.
            if (onclick_) onclick_();
            return true;
        }
        current_frame_ = normal_frame_;
    }
    return claimed;
}

}  // namespace gui
