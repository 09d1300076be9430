// A widget that shows a named GUI section at an integer scale.
#pragma once

#include <string>

#include "gui/gui_section.hpp"
#include "gui/widget.hpp"

namespace gui {

class gui_section_widget : public widget {
public:
    // A width of exactly -1 sizes the widget from the section times the scale, whatever the
    // height; otherwise the widget is w x h.
    explicit gui_section_widget(const std::string& id, int w = -1, int h = -1, int scale = 1);

    // The widget keeps its size and stretches the new section into it.
    void set_gui_section(const std::string& id);

    void handle_draw() const override;

private:
    const_gui_section_ptr section_;
    int scale_;
};

}  // namespace gui
