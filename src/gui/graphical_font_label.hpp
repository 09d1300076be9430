// Labels in one of the bitmap fonts at an integer scale, drawn in the current GL colour.
#pragma once

#include <memory>
#include <string>

#include "graphics/graphical_font.hpp"
#include "gui/widget.hpp"

namespace gui {

class graphical_font_label : public widget {
public:
    // A font id that is not registered stops the program. Captions use scale 2.
    graphical_font_label(const std::string& text, const std::string& font, int size = 2);

    // Not translated.
    void set_text(const std::string& text);
    const std::string& text() const { return text_; }

    void handle_draw() const override;

private:
    void measure();

    std::string text_;
    const_graphical_font_ptr font_;
    int size_;
};

typedef std::shared_ptr<graphical_font_label> graphical_font_label_ptr;

}  // namespace gui
