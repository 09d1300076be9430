/*
 * Looks its section up by id at construction and at each change, then draws it over the widget's
 * own rectangle.
 */
#include "gui/gui_section_widget.hpp"

namespace gui {

gui_section_widget::gui_section_widget(const std::string& id, int w, int h, int scale)
    : section_(gui_section::get(id)), scale_(scale) {
    if (w == -1) {
        // A 16 x 8 section at scale 2 gives a 32 x 16 widget.
        set_dim(section_->area().w() * scale_, section_->area().h() * scale_);
    } else {
        set_dim(w, h);
    }
}

void gui_section_widget::set_gui_section(const std::string& id) {
    section_ = gui_section::get(id);
}

void gui_section_widget::handle_draw() const {
    if (section_) section_->blit(x(), y(), width(), height());
}

}  // namespace gui
