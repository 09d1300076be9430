// A one-line text field in the bitmap font "default" at twice its size: printable characters of
// key presses go in at the cursor, Backspace and Delete erase, Left and Right move the cursor.
#pragma once

#include <memory>
#include <string>

#include "graphics/graphical_font.hpp"
#include "gui/widget.hpp"

namespace gui {

class text_entry_widget : public widget {
public:
    // Turns SDL's Unicode translation of key events on for the rest of the run. A missing
    // "default" font stops the program.
    text_entry_widget();

    const std::string& text() const { return text_; }
    // The cursor goes to the start.
    void set_text(const std::string& text);
    // Bytes before the cursor.
    int cursor() const { return cursor_; }

    void handle_draw() const override;
    // Only a printable character is claimed: editing keys pass on to the dialog too.
    bool handle_event(const SDL_Event& event, bool claimed) override;

private:
    std::string text_;
    int cursor_;
    const_graphical_font_ptr font_;
};

typedef std::shared_ptr<text_entry_widget> text_entry_widget_ptr;

}  // namespace gui
