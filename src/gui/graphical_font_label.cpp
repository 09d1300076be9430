/*
 * Draws a text in a bitmap font and keeps the widget's size equal to the measured text, both at
 * construction and after each set_text.
 */
#include "gui/graphical_font_label.hpp"

#include "foundation/asserts.hpp"

namespace gui {

graphical_font_label::graphical_font_label(const std::string& text, const std::string& font,
                                           int size)
    : text_(text), font_(graphical_font::get(font)), size_(size) {
    // This check has to come before measure, which dereferences the font.
    FATAL_CHECK(font_, "UNKNOWN FONT: " << font);
    measure();
}

void graphical_font_label::set_text(const std::string& text) {
    text_ = text;
    measure();
}

void graphical_font_label::measure() {
    const rect r = font_->dimensions(text_, size_);
    set_dim(r.w(), r.h());
}

void graphical_font_label::handle_draw() const {
    font_->draw(x(), y(), text_, size_);
}

}  // namespace gui
