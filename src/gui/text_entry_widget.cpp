/*
 * Edits a string at a byte cursor and draws it in two parts with a caret between them. Key presses
 * first go through the editing keys, then through the test for a printable character. The cursor
 * must stay within 0 and the text's size, since substr, insert and erase all rely on it.
 */
#include "gui/text_entry_widget.hpp"

#include "graphics/raster.hpp"

namespace gui {

text_entry_widget::text_entry_widget()
    : cursor_(0), font_(graphical_font::get_required("default")) {
    SDL_EnableUNICODE(1);
}

void text_entry_widget::set_text(const std::string& text) {
    text_ = text;
    cursor_ = 0;
}

void text_entry_widget::handle_draw() const {
    rect before = font_->draw(x(), y(), text_.substr(0, size_t(cursor_)), 2);
    // With nothing before the cursor, the 4 pixels taken off here cancel the 4 added below, so the
    // text does not shift.
    if (cursor_ == 0) before = rect(before.x() - 4, before.y(), 0, 0);
    graphics::draw_rect(SDL_Rect{Sint16(before.x2() + 2), Sint16(y()), 2, 28},
                        graphics::color_white(), 255);
    font_->draw(before.x2() + 4, y(), text_.substr(size_t(cursor_)), 2);
}

bool text_entry_widget::handle_event(const SDL_Event& event, bool claimed) {
    if (claimed || event.type != SDL_KEYDOWN) return claimed;
    switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            if (cursor_ > 0) {
                --cursor_;
                text_.erase(size_t(cursor_), 1);
            }
            break;
        case SDLK_DELETE:
            if (cursor_ < int(text_.size())) text_.erase(size_t(cursor_), 1);
            break;
        case SDLK_RIGHT:
            if (cursor_ < int(text_.size())) ++cursor_;
            break;
        case SDLK_LEFT:
            if (cursor_ > 0) --cursor_;
            break;
        default:
            break;
    }
    // As a signed byte, codes from 128 up turn negative and fail the test, as do Backspace (8) and
    // Delete (127), which are thus not inserted after erasing.
    const signed char c = static_cast<signed char>(event.key.keysym.unicode & 0xff);
    if (c >= 32 && c <= 126) {
        text_.insert(size_t(cursor_), 1, char(c));
        ++cursor_;
        return true;
    }
    return claimed;
}

}  // namespace gui
