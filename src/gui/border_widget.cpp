/*
 * Paints a rectangle behind a child and passes drawing and events on to it in the border's own
 * coordinates.
 */
#include "gui/border_widget.hpp"

#include "graphics/raster.hpp"

namespace gui {

border_widget::border_widget(const widget_ptr& child, const graphics::color& col, int border_size)
    : child_(child), color_(col), border_size_(border_size) {
    // Measured once: a 100 x 40 child with a border of 3 gives 106 x 46, and later changes of the
    // child's size are not followed.
    set_dim(child_->width() + border_size_ * 2, child_->height() + border_size_ * 2);
    child_->set_loc(border_size_, border_size_);
}

void border_widget::handle_draw() const {
    glPushMatrix();
    // Filled before the translation, as x() and y() are already in the parent's space.
    graphics::draw_rect(rect(x(), y(), width(), height()), color_);
    glTranslatef(GLfloat(x()), GLfloat(y()), 0);
    child_->draw();
    glPopMatrix();
}

bool border_widget::handle_event(const SDL_Event& event, bool claimed) {
    SDL_Event ev = event;
    normalize_event(&ev);
    const container_dispatch scope(*this);
    return child_->process_event(ev, claimed);
}

}  // namespace gui
