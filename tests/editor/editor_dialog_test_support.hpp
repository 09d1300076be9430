// The side dialogs as the designer reads and clicks them: the texts of their labels, tables
// included, and their buttons found by caption and clicked through the dialog.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "gui/button.hpp"
#include "gui/dialog.hpp"
#include "gui/grid_widget.hpp"
#include "gui/input_test_support.hpp"
#include "gui/label.hpp"

namespace editor_dialog_test {

// The widgets of the dialog in order, the cells of its tables in their place, each with where it
// lies in the window.
inline std::vector<std::pair<gui::widget_ptr, point>> widgets_of(const gui::dialog& d) {
    std::vector<std::pair<gui::widget_ptr, point>> out;
    for (const gui::widget_ptr& w : d.children()) {
        const point at(d.x() + w->x(), d.y() + w->y());
        if (const auto grid = std::dynamic_pointer_cast<gui::grid>(w)) {
            for (const gui::widget_ptr& cell : grid->visible_cells())
                out.push_back({cell, point(at.x + cell->x(), at.y + cell->y())});
        } else {
            out.push_back({w, at});
        }
    }
    return out;
}

inline std::string text_of(const gui::widget_ptr& w) {
    if (const auto l = std::dynamic_pointer_cast<gui::label>(w)) return l->text();
    if (const auto b = std::dynamic_pointer_cast<gui::button>(w)) return "[" + text_of(b->label()) + "]";
    return "?";
}

// Every label's text, and each button's caption in brackets.
inline std::vector<std::string> texts(const gui::dialog& d) {
    std::vector<std::string> out;
    for (const auto& w : widgets_of(d)) out.push_back(text_of(w.first));
    return out;
}

// Clicks the middle of the button of that caption as the editor hands the dialog its events;
// false when there is none.
inline bool click(gui::dialog& d, const std::string& caption) {
    for (const auto& w : widgets_of(d)) {
        if (text_of(w.first) != "[" + caption + "]") continue;
        const int x = w.second.x + w.first->width() / 2, y = w.second.y + w.first->height() / 2;
        input_test_support::devices().x = x;
        input_test_support::devices().y = y;
        d.process_event(input_test_support::motion_event(x, y), false);
        input_test_support::devices().buttons = SDL_BUTTON(SDL_BUTTON_LEFT);
        d.process_event(input_test_support::button_event(SDL_MOUSEBUTTONDOWN, x, y), false);
        input_test_support::devices().buttons = 0;
        d.process_event(input_test_support::button_event(SDL_MOUSEBUTTONUP, x, y), false);
        return true;
    }
    return false;
}

}  // namespace editor_dialog_test
