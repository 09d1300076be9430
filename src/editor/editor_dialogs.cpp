#include "editor/editor_dialogs.hpp"

editor_side_dialog::editor_side_dialog(editor& e, int x, int y, int w, int h)
    : gui::dialog(x, y, w, h), editor_(e) {
    set_background_alpha(255);
}

void rebuild_side_dialog(editor_side_dialog& d) {
    d.init();
}

void set_int_and_close_dialog(gui::dialog* d, int* target, int value) {
    *target = value;
    d->close();
}
