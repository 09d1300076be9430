/*
 * Shows the tools as a grid of icon buttons and frames the one in use. A press goes through
 * select_tool to the editor, while show_tool only recolours the borders, so the frame follows the
 * editor's tool and not the click. Table index, button position and EDIT_TOOL value are the same
 * number throughout, so their orders must stay in step.
 */
#include "editor/editor_mode_dialog.hpp"

#include <SDL.h>

#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section_widget.hpp"
#include "gui/input.hpp"

namespace {

struct tool_button {
    const char* icon;
    const char* tooltip;
};

// In palette order; the segments tool shares the rectangle selection's icon.
const tool_button tool_buttons[editor::NUM_TOOLS] = {
    {"editor_draw_rect", "Add tiles by drawing rectangles"},
    {"editor_rect_select", "Select Tiles"},
    {"editor_wand", "Select connected regions of tiles"},
    {"editor_pencil", "Add tiles by drawing pencil strokes"},
    {"editor_eyedropper", "Pick tiles or objects"},
    {"editor_add_object", "Add Objects"},
    {"editor_select_object", "Select Objects"},
    {"editor_rect_select", "Edit Level Segments"},
};

}  // namespace

editor_mode_dialog::editor_mode_dialog(editor& e, int x, int y, int w, int h)
    : gui::dialog(x, y, w, h), editor_(e) {
    set_background_alpha(255);
    init();
}

void editor_mode_dialog::init() {
    clear();
    // These are raw pointers to borders owned by the grid, so they must be dropped whenever the
    // widgets are cleared.
    tool_borders_.clear();
    gui::grid_ptr grid(new gui::grid(3));
    // The segments tool exists only for segmented levels.
    const bool segmented =
        editor_.get_level().segment_width() != 0 || editor_.get_level().segment_height() != 0;
    // TOOL_SEGMENTS serves as a count here: stopping at its value leaves out its button, which
    // works only while it is the last tool.
    const int count = segmented ? editor::NUM_TOOLS : editor::TOOL_SEGMENTS;
    for (int i = 0; i < count; ++i) {
        gui::widget_ptr icon(new gui::gui_section_widget(tool_buttons[i].icon, 26, 26, 1));
        gui::widget_ptr button(new gui::button(icon, [this, i]() { select_tool(i); }));
        button->set_tooltip(tool_buttons[i].tooltip);
        std::shared_ptr<gui::border_widget> border(
            new gui::border_widget(button, graphics::color(0, 0, 0, 0), 2));
        tool_borders_.push_back(border.get());
        grid->add_col(border);
    }
    // The number of buttons need not be a multiple of three, so the last row is completed before
    // the grid is added.
    grid->finish_row();
    add_widget(grid, 5, 5);
    show_tool(editor_.get_tool());
}

// Unused borders are made transparent instead of being removed, so buttons do not shift. A tool
// that has no button frames nothing.
void editor_mode_dialog::show_tool(editor::EDIT_TOOL tool) {
    for (size_t i = 0; i < tool_borders_.size(); ++i)
        tool_borders_[i]->set_color(int(i) == int(tool) ? graphics::color(255, 255, 255, 255)
                                                        : graphics::color(0, 0, 0, 0));
}

void editor_mode_dialog::select_tool(int tool) {
    if (tool >= 0 && tool < editor::NUM_TOOLS) editor_.change_tool(editor::EDIT_TOOL(tool));
}

bool editor_mode_dialog::handle_event(const SDL_Event& event, bool claimed) {
    if (claimed) return true;
    // With Ctrl held the palette leaves the event unclaimed, even over a button, so that Ctrl
    // combinations can be handled elsewhere.
    if (input::get_mod_state() & KMOD_CTRL) return false;
    return gui::dialog::handle_event(event, false);
}
