/*
 * Draws a framed key name and runs the click-then-press-a-key exchange that changes it. The
 * current frame doubles as state: a mouse release starts the grab only if the pressed frame is
 * still showing, and grabbing_ then routes the next key press into key_.
 */
#include "gui/key_button.hpp"

namespace gui {

key_button::key_button(SDLKey key, BUTTON_RESOLUTION resolution)
    : resolution_(resolution),
      label_(std::make_shared<graphical_font_label>(get_key_name(key), "door_label", 2)),
      key_(key),
      grabbing_(false),
      normal_frame_(framed_gui_element::get("regular_button")),
      pressed_frame_(framed_gui_element::get("regular_button_pressed")),
      focus_frame_(framed_gui_element::get("regular_button_focus")),
      current_frame_(normal_frame_) {
    set_dim(label_->width() + 20, label_->height() + 8);
}

void key_button::handle_draw() const {
    draw_framed_label(*this, *current_frame_, resolution_ != 0, *label_);
}

bool key_button::handle_event(const SDL_Event& event, bool claimed) {
    if (claimed) current_frame_ = normal_frame_;
    if (event.type == SDL_MOUSEMOTION) {
        // Motion must not replace the pressed frame, or the release would no longer be recognised
        // as the end of a click on this button.
        if (grabbing_ || current_frame_ == pressed_frame_) return claimed;
        current_frame_ = in_button(event.motion.x, event.motion.y) ? focus_frame_ : normal_frame_;
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (in_button(event.button.x, event.button.y)) current_frame_ = pressed_frame_;
    } else if (event.type == SDL_MOUSEBUTTONUP) {
        if (current_frame_ == pressed_frame_) {
            if (in_button(event.button.x, event.button.y)) {
                current_frame_ = focus_frame_;
                grabbing_ = true;
                label_->set_text("...");
                return true;
            }
            current_frame_ = normal_frame_;
        } else if (grabbing_) {
            label_->set_text(get_key_name(key_));
            current_frame_ = normal_frame_;
            grabbing_ = false;
        }
    } else if (event.type == SDL_KEYDOWN && grabbing_) {
        key_ = event.key.keysym.sym;
        if (key_ == SDLK_ESCAPE || key_ == SDLK_RETURN) return claimed;
        label_->set_text(get_key_name(key_));
        current_frame_ = normal_frame_;
        grabbing_ = false;
        return true;
    }
    return claimed;
}

}  // namespace gui
