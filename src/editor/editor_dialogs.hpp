// The side dialogs that stand at the editor's right edge, and the helpers of its small modal
// dialogs.
#pragma once

#include <string>

#include "gui/dialog.hpp"
#include "gui/grid_widget.hpp"
#include "objects/entity.hpp"

class editor;

// A side dialog of the editor: rebuilt by init after every change. The dialogs the later tools
// need stand as empty ones of this kind in their places until those tools are built.
class editor_side_dialog : public gui::dialog {
public:
    editor_side_dialog(editor& e, int x, int y, int w, int h);
    virtual void init() {}
    // The object the property dialog shows; null when none.
    void set_entity(const entity_ptr& e) {
        entity_ = e;
        init();
    }
    const entity_ptr& get_entity() const { return entity_; }

protected:
    editor& editor_;
    entity_ptr entity_;
};

void rebuild_side_dialog(editor_side_dialog& d);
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
