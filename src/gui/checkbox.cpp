/*
 * Builds a button whose label is rebuilt with the other tick image at each click, after which the
 * new state goes to the callback.
 */
#include "gui/checkbox.hpp"

#include "gui/graphical_font_label.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section_widget.hpp"

namespace gui {

widget_ptr create_checkbox_label(const std::string& text, bool checked) {
    grid_ptr g = std::make_shared<grid>(2);
    g->set_hpad(12);
    g->add_col(std::make_shared<gui_section_widget>(
        checked ? "checkbox_ticked" : "checkbox_unticked", -1, -1, 2));
    g->add_col(std::make_shared<graphical_font_label>(text, "door_label", 2));
    return g;
}

// The base is constructed before the members, so the first label is made from the parameters, not
// from label_ and checked_.
checkbox::checkbox(const std::string& label, bool checked, const std::function<void(bool)>& onclick,
                   BUTTON_RESOLUTION resolution)
    : button(
          create_checkbox_label(label, checked), [this] { on_click(); }, BUTTON_STYLE_NORMAL,
          resolution),
      label_(label),
      onclick_(onclick),
      checked_(checked) {}

void checkbox::on_click() {
    checked_ = !checked_;
    const int w = width(), h = height();
    set_label(create_checkbox_label(label_, checked_));
    // set_label has just fitted the button to its new label; this restores a size that a container
    // may have given it.
    set_dim(w, h);
    if (onclick_) onclick_(checked_);
}

}  // namespace gui
