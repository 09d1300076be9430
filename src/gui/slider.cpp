/*
 * Draws a bar with two caps and a button, each section at twice its size except for the bar's
 * length, and turns a drag into a fraction of that length. A press in the grab zone starts the
 * drag, motion moves the button and calls back when the position changes, and release ends the
 * drag. Of these events only that release is newly claimed.
 */
#include "gui/slider.hpp"

namespace gui {

slider::slider(int width, const std::function<void(float)>& onchange, float position)
    : width_(width),
      onchange_(onchange),
      dragging_(false),
      position_(position),
      slider_left_(gui_section::get("slider_side_left")),
      slider_right_(gui_section::get("slider_side_right")),
      slider_middle_(gui_section::get("slider_middle")),
      slider_button_(gui_section::get("slider_button")) {
    // Both caps are drawn at double width, hence four times the left one; this counts on the right
    // cap being equally wide.
    set_dim(width_ + 4 * slider_left_->area().w(), 2 * slider_button_->area().h());
}

float slider::position_x() const {
    return float(x() + 2 * slider_left_->area().w()) + float(width_) * position_;
}

bool slider::in_button(int px, int py) const {
    const int c = int(position_x());
    return px >= c - 39 && px <= c + 2 * slider_button_->area().w() + 39 && py >= y() - 9 &&
           py <= y() + height() + 9;
}

bool slider::contains(int px, int py) const {
    return strictly_inside(*this, px, py);
}

void slider::handle_draw() const {
    const int left = slider_left_->area().w();
    const int bar_y = y() + height() / 2 - slider_middle_->area().h();
    slider_left_->blit(x(), bar_y, 2 * left, 2 * slider_left_->area().h());
    slider_middle_->blit(x() + 2 * left, bar_y, width_, 2 * slider_middle_->area().h());
    slider_right_->blit(x() + 2 * left + width_, bar_y, 2 * slider_right_->area().w(),
                        2 * slider_right_->area().h());
    // Taking off one unscaled width centres the doubled button on the position.
    slider_button_->blit(int(position_x() - float(slider_button_->area().w())), y(),
                         2 * slider_button_->area().w(), 2 * slider_button_->area().h());
}

bool slider::handle_event(const SDL_Event& event, bool claimed) {
    // A claim by another widget ends a running drag.
    if (claimed) dragging_ = false;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (in_button(event.button.x, event.button.y)) dragging_ = true;
    } else if (event.type == SDL_MOUSEMOTION && dragging_) {
        // Follows the pointer itself, counted from the bar's start after the left cap and held to
        // the bar: on a bar of 200, 50 pixels in gives 0.25.
        int r = event.motion.x - x() - 2 * slider_left_->area().w();
        if (r < 0) r = 0;
        if (r > width_) r = width_;
        // A bar of no length has only its left end.
        const float position = width_ > 0 ? float(r) / float(width_) : 0.0f;
        if (position != position_) {
            position_ = position;
            if (onchange_) onchange_(position_);
        }
    } else if (event.type == SDL_MOUSEBUTTONUP && dragging_) {
        dragging_ = false;
        return true;
    }
    return claimed;
}

}  // namespace gui
