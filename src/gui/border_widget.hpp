// A filled coloured margin of a fixed width around one child widget.
#pragma once

#include "graphics/color_utils.hpp"
#include "gui/widget.hpp"

namespace gui {

class border_widget : public widget {
public:
    // The child moves to (border_size, border_size) of the border widget.
    border_widget(const widget_ptr& child, const graphics::color& col, int border_size);

    void set_color(const graphics::color& col) { color_ = col; }
    const graphics::color& color() const { return color_; }

    void handle_draw() const override;
    // The child's answer on the event in the border widget's space; the margin claims nothing.
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    widget_ptr child_;
    graphics::color color_;
    int border_size_;
};

}  // namespace gui
