// A push button labelled with a tick box and a text: each click flips it and reports the state.
#pragma once

#include <functional>
#include <string>

#include "gui/button.hpp"

namespace gui {

// A one-row grid: the tick box at twice its size, then the text in "door_label" at scale 2.
widget_ptr create_checkbox_label(const std::string& text, bool checked);

class checkbox : public button {
public:
    // An empty callback is never called.
    checkbox(const std::string& label, bool checked, const std::function<void(bool)>& onclick,
             BUTTON_RESOLUTION resolution = BUTTON_SIZE_NORMAL_RESOLUTION);

    bool checked() const { return checked_; }
    // Flips the state; the checkbox keeps its size.
    void on_click();

private:
    std::string label_;
    std::function<void(bool)> onclick_;
    bool checked_;
};

typedef std::shared_ptr<checkbox> checkbox_ptr;

}  // namespace gui
