/*
 * Shows one segment's start difficulty and lets four buttons step it. Choosing a segment and
 * pressing a button both end in init, which rebuilds the widgets from the level's variables, so
 * the dialog keeps only the segment's index and no copy of the number. The free functions below
 * name the variable and read its value.
 */
#include "editor/segment_editor_dialog.hpp"

#include "editor/editor.hpp"
#include "editor/editor_dialogs.hpp"
#include "graphics/screen.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"

namespace editor_dialogs {

namespace {

variant segment_value(const level& lvl, int segment) {
    const auto found = lvl.vars().find(segment_difficulty_variable(segment));
    return found == lvl.vars().end() ? variant() : found->second;
}

}  // namespace

segment_editor_dialog::segment_editor_dialog(editor& e)
    : gui::dialog(graphics::screen_width() - 160, 160, 160, 440), editor_(e), segment_(-1) {}

segment_editor_dialog::~segment_editor_dialog() {}

void segment_editor_dialog::set_segment(int segment) {
    segment_ = segment;
    init();
}

void segment_editor_dialog::init() {
    clear();
    set_padding(20);
    if (segment_ < 0) return;
    const variant value = segment_value(editor_.get_level(), segment_);
    int d = 0;
    // The result is ignored on purpose of display: for a text value d stays 0, so the label reads
    // "(text)" while the +10 button stores 10 over it.
    segment_difficulty_number(value, &d);
    add_widget(white_label("Difficulty: " + segment_difficulty_text(value)), 5, 5);

    gui::grid_ptr buttons(new gui::grid(4));
    for (const int step : {-10, -1, 1, 10}) {
        // Fixed when the button is built: at 25 the four targets are 15, 24, 26 and 35. They hold
        // only until the value changes, hence the rebuild after each store.
        const int target = d + step;
        buttons->add_col(gui::widget_ptr(new gui::button(
            white_label(step < 0 ? std::to_string(step) : "+" + std::to_string(step)),
            [this, target]() { set_segment_start_difficulty(target); })));
    }
    add_widget(buttons);
}

void segment_editor_dialog::set_segment_start_difficulty(int value) {
    // Without this a variable ending in "-1" would be written to the level.
    if (segment_ < 0) return;
    editor_.get_level().set_value(segment_difficulty_variable(segment_), variant(value));
    init();
}

std::string segment_difficulty_variable(int segment) {
    return "segment_difficulty_start_" + std::to_string(segment);
}

bool segment_difficulty_number(const variant& value, int* difficulty) {
    *difficulty = 0;
    if (value.is_null()) return true;
    if (value.is_int()) {
        *difficulty = value.as_int();
        return true;
    }
    // The raw value counts thousandths, so -2500 gives -2.
    if (value.is_decimal()) {
        *difficulty = int(value.as_decimal().value() / 1000);
        return true;
    }
    return false;
}

std::string segment_difficulty_text(const variant& value) {
    int d = 0;
    if (segment_difficulty_number(value, &d)) return std::to_string(d);
    if (value.is_string()) return "(text)";
    if (value.is_list()) return "(list)";
    if (value.is_map()) return "(map)";
    return "(object)";
}

}  // namespace editor_dialogs
