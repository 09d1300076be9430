#include "editor/editor_dialogs.hpp"

#include "graphics/raster.hpp"
#include "gui/label.hpp"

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

namespace editor_dialogs {

gui::widget_ptr white_label(const std::string& text, int size) {
    return gui::widget_ptr(new gui::label(text, graphics::color_white(), size));
}

}  // namespace editor_dialogs
