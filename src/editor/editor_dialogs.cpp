#include "editor/editor_dialogs.hpp"

#include "graphics/raster.hpp"
#include "gui/input.hpp"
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

gui::grid_ptr make_popup_grid(int ncols) {
    gui::grid_ptr grid(new gui::grid(ncols));
    grid->set_hpad(40);
    grid->set_show_background(true);
    grid->allow_selection();
    grid->set_claim_clicks(true);
    return grid;
}

void show_popup_at_mouse(gui::dialog& d, gui::widget_ptr* open, const gui::widget_ptr& popup) {
    int mousex = 0, mousey = 0;
    input::get_mouse_state(&mousex, &mousey);
    d.remove_widget(*open);
    *open = popup;
    d.add_widget(popup, mousex - d.x(), mousey - d.y());
}
