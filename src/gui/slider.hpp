// A horizontal slider of four skin sections (end caps, a stretched bar and a button): dragging the
// button reports a position from 0 at the left end to 1 at the right.
#pragma once

#include <functional>
#include <memory>

#include "gui/gui_section.hpp"
#include "gui/widget.hpp"

namespace gui {

class slider : public widget {
public:
    // The position is not clamped. An empty callback is never called.
    slider(int width, const std::function<void(float)>& onchange, float position = 0.0f);

    float position() const { return position_; }
    bool dragging() const { return dragging_; }
    // The grab zone reaches 39 pixels beyond the button on the left and 39 on the right, 9
    // above and below the slider; its bounds are inclusive.
    bool in_button(int px, int py) const;
    // Strictly inside the slider.
    bool contains(int px, int py) const;

    void handle_draw() const override;
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    // Where the position lies on the screen.
    float position_x() const;

    int width_;
    std::function<void(float)> onchange_;
    bool dragging_;
    float position_;
    const_gui_section_ptr slider_left_, slider_right_, slider_middle_, slider_button_;
};

typedef std::shared_ptr<slider> slider_ptr;

}  // namespace gui
