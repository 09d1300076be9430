/*
 * Keeps a scroll offset and a content height, and creates or drops the scrollbar as the content
 * outgrows or fits the widget. The bar reports its moves through a lambda into set_yscroll, which
 * stores the offset and passes old and new values to the on_set_yscroll hook. Changes made from
 * the owner's side reach the bar through update_scrollbar.
 */
#include "gui/scrollable_widget.hpp"

namespace gui {

scrollable_widget::scrollable_widget() : yscroll_(0), virtual_height_(0), step_(0) {}

void scrollable_widget::set_yscroll(int yscroll) {
    const int old = yscroll_;
    yscroll_ = yscroll;
    on_set_yscroll(old, yscroll_);
}

void scrollable_widget::set_virtual_height(int height) {
    virtual_height_ = height;
    update_scrollbar();
}

void scrollable_widget::set_loc(int x, int y) {
    widget::set_loc(x, y);
    if (scrollbar_) scrollbar_->set_loc(x + width(), y);
}

void scrollable_widget::set_dim(int w, int h) {
    widget::set_dim(w, h);
    update_scrollbar();
}

void scrollable_widget::handle_draw() const {
    if (scrollbar_) scrollbar_->draw();
}

bool scrollable_widget::handle_event(const SDL_Event& event, bool claimed) {
    // The bar lives through its own handler, even should the handler drop it.
    const scrollbar_widget_ptr bar = scrollbar_;
    return bar ? bar->process_event(event, claimed) : claimed;
}

void scrollable_widget::on_set_yscroll(int, int) {}

void scrollable_widget::update_scrollbar() {
    if (height() < virtual_height_) {
        if (!scrollbar_) {
            scrollbar_ = std::make_shared<scrollbar_widget>([this](int y) { set_yscroll(y); });
        }
        scrollbar_->set_step(step_);
        // The closing set_dim places the handle from the range and position, so both must be set
        // before it.
        scrollbar_->set_range(virtual_height_, height());
        scrollbar_->set_position(yscroll_);
        scrollbar_->set_loc(x() + width(), y());
        scrollbar_->set_dim(10, height());
    } else {
        scrollbar_.reset();
    }
}

}  // namespace gui
