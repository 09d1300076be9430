/*
 * Converts a scroll position in content units into handle pixels and back. The owner supplies
 * step, range and position, and set_dim then lays out the pieces from them. Presses and handle
 * drags change the position, clamp it, lay the pieces out again and finally call the handler. A
 * press reports only a changed position, while a drag may report the same one repeatedly.
 */
#include "gui/scrollbar_widget.hpp"

#include <string>

#include "gui/gui_section_widget.hpp"

namespace gui {

namespace {

const std::string UP_ARROW_ID = "scrollbar-vertical-up-arrow";
const std::string DOWN_ARROW_ID = "scrollbar-vertical-down-arrow";
const std::string HANDLE_MIDDLE_ID = "scrollbar-vertical-handle-middle";
const std::string HANDLE_BOTTOM_ID = "scrollbar-vertical-handle-bottom";
const std::string HANDLE_TOP_ID = "scrollbar-vertical-handle-top";
const std::string BACKGROUND_ID = "scrollbar-vertical-background";

widget_ptr piece(const std::string& id) {
    return std::make_shared<gui_section_widget>(id, -1, -1, 1);
}

}  // namespace

scrollbar_widget::scrollbar_widget(const std::function<void(int)>& handler)
    : handler_(handler),
      uparrow_(piece(UP_ARROW_ID)),
      downarrow_(piece(DOWN_ARROW_ID)),
      handle_(piece(HANDLE_MIDDLE_ID)),
      handle_bot_(piece(HANDLE_BOTTOM_ID)),
      handle_top_(piece(HANDLE_TOP_ID)),
      background_(piece(BACKGROUND_ID)),
      window_pos_(0),
      window_size_(0),
      range_(0),
      step_(0),
      dragging_(false),
      drag_start_(0),
      drag_anchor_y_(0) {}

void scrollbar_widget::set_range(int total, int window) {
    range_ = total;
    window_size_ = window;
    if (window_pos_ < 0 || window_pos_ > range_ - window_size_) window_pos_ = range_ - window_size_;
}

void scrollbar_widget::set_loc(int x, int y) {
    widget::set_loc(x, y);
    // The pieces hold coordinates in the parent's space, so moving the bar means placing each of
    // them again.
    set_dim(width(), height());
}

void scrollbar_widget::set_dim(int, int h) {
    uparrow_->set_loc(x(), y());
    downarrow_->set_loc(x(), y() + h - downarrow_->height());
    background_->set_loc(x(), y() + uparrow_->height());
    const int track = h - downarrow_->height() - uparrow_->height();
    background_->set_dim(background_->width(), track);
    // Without a range there is nothing to divide by, and the handle pieces stay where they were.
    // Otherwise position and window scale by track / range, rounded down: range 400, window 100,
    // track 200 and position 100 give a handle 50 pixels long, 50 below the up arrow.
    if (range_ != 0) {
        const int pos = window_pos_ * track / range_;
        const int size = window_size_ * track / range_;
        const int top = y() + uparrow_->height() + pos;
        handle_->set_loc(x(), top);
        handle_->set_dim(handle_->width(), size);
        handle_top_->set_loc(x(), top);
        handle_bot_->set_loc(x(), top + size + 1 - handle_bot_->height());
    }
    widget::set_dim(uparrow_->width(), h);
}

void scrollbar_widget::handle_draw() const {
    uparrow_->draw();
    downarrow_->draw();
    background_->draw();
    handle_->draw();
    // The end caps are drawn after the middle piece because they lie over its ends.
    handle_bot_->draw();
    handle_top_->draw();
}

void scrollbar_widget::clamp_position() {
    if (window_pos_ < 0) window_pos_ = 0;
    if (window_pos_ > range_ - window_size_) window_pos_ = range_ - window_size_;
}

bool scrollbar_widget::handle_event(const SDL_Event& event, bool claimed) {
    if (claimed) return true;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        const int px = event.button.x, py = event.button.y;
        if (px < x() || px > x() + width() || py < y() || py > y() + height()) return false;
        const int old = window_pos_;
        if (py < uparrow_->y() + uparrow_->height()) {
            window_pos_ -= step_;
        } else if (py > downarrow_->y()) {
            window_pos_ += step_;
        } else if (py < handle_->y()) {
            // A click on the track moves by a window less one step, so a step's worth of the old
            // content stays in view: window 100 and step 10 move by 90.
            window_pos_ -= window_size_ - step_;
        } else if (py > handle_->y() + handle_->height()) {
            window_pos_ += window_size_ - step_;
        } else {
            dragging_ = true;
            drag_start_ = window_pos_;
            drag_anchor_y_ = py;
        }
        clamp_position();
        if (window_pos_ != old) {
            set_dim(width(), height());
            // The handler runs last, after the new position is stored and laid out, so it sees the
            // bar in its final state.
            handler_(window_pos_);
        }
        return true;
    }
    if (event.type == SDL_MOUSEBUTTONUP) {
        dragging_ = false;
        return false;
    }
    if (event.type == SDL_MOUSEMOTION) {
        // A release that arrived already claimed never reached the code above, so a motion with no
        // button held ends the drag too.
        if (!input::get_mouse_state(nullptr, nullptr)) {
            dragging_ = false;
            return false;
        }
        if (!dragging_) return false;
        const int track = height() - uparrow_->height() - downarrow_->height();
        // A bar no taller than its arrows has no track to drag along.
        if (track == 0) return false;
        // Measured from where the drag began, not from the last motion, so rounding does not add
        // up. With range 400, track 200 and a start of 0, 10 pixels down give 20; a step of 15
        // then cuts that to 15. The clamp comes after the step, so the end of the range can be
        // reached even when it is no multiple of the step.
        window_pos_ = drag_start_ + (event.motion.y - drag_anchor_y_) * range_ / track;
        if (step_ != 0) window_pos_ -= window_pos_ % step_;
        clamp_position();
        set_dim(width(), height());
        handler_(window_pos_);
        return false;
    }
    return false;
}

}  // namespace gui
