// The side dialogs that stand at the editor's right edge, and the helpers of its small modal
// dialogs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/dialog.hpp"
#include "gui/grid_widget.hpp"

class editor;

// A side dialog of the editor: rebuilt by init after every change.
class editor_side_dialog : public gui::dialog {
public:
    editor_side_dialog(editor& e, int x, int y, int w, int h);
    virtual void init() {}

protected:
    editor& editor_;
};

void rebuild_side_dialog(editor_side_dialog& d);
// Opens the popup of a side dialog at the pointer, pulled back inside the screen, dx to the
// right of it; it takes the place of the dialog's open popup, which *open names.
void open_side_dialog_popup(gui::dialog& d, const gui::widget_ptr& popup, int dx,
                            gui::widget_ptr* open);
void close_side_dialog_popup(gui::dialog& d, gui::widget_ptr* open);
// The palettes' pieces: a button of a white caption, a palette button framed in white when it is
// the one in use, and the popup of categories whose presses close it.
gui::widget_ptr caption_button(const std::string& text, const std::function<void()>& action);
gui::widget_ptr palette_cell(const gui::widget_ptr& button, bool current);
std::shared_ptr<gui::grid> category_popup(const std::function<void()>& close);
// Bound to the buttons of a small modal dialog: closes it with that answer.
void set_int_and_close_dialog(gui::dialog* d, int* target, int value);
// A popup of the side dialogs and the menu bar: opaque, rows selected by a click it claims.
gui::grid_ptr make_popup_grid(int ncols);
// Shows the popup at the pointer in place of the one open before, which *open then names.
void show_popup_at_mouse(gui::dialog& d, gui::widget_ptr* open, const gui::widget_ptr& popup);

namespace editor_dialogs {

// The side dialogs' captions: white text, size 14 unless said otherwise.
gui::widget_ptr white_label(const std::string& text, int size = 14);

}  // namespace editor_dialogs
