/*
 * Builds the labels, buttons and popup grids that the editor's side dialogs are put together from,
 * and swaps the one popup such a dialog has open. The caller keeps the slot for that popup: the
 * opening functions take its address, remove the popup it names, store the new one and then add it
 * to the dialog. Mouse positions are in screen pixels while a dialog places its children from its
 * own corner, so both subtract d.x() and d.y().
 */
#include "editor/editor_dialogs.hpp"

#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/border_widget.hpp"
#include "gui/button.hpp"
#include "gui/grid_widget.hpp"
#include "gui/input.hpp"
#include "gui/label.hpp"

editor_side_dialog::editor_side_dialog(editor& e, int x, int y, int w, int h)
    : gui::dialog(x, y, w, h), editor_(e) {
    set_background_alpha(255);
}

void rebuild_side_dialog(editor_side_dialog& d) {
    d.init();
}

void open_side_dialog_popup(gui::dialog& d, const gui::widget_ptr& popup, int dx,
                            gui::widget_ptr* open) {
    int x = 0, y = 0;
    input::get_mouse_state(&x, &y);
    // The popup must have its final size by now, since the pull-back is computed from it: at a
    // screen width of 800, a popup 200 wide opened at 700 moves to 600.
    if (x + popup->width() > graphics::screen_width()) x = graphics::screen_width() - popup->width();
    if (y + popup->height() > graphics::screen_height())
        y = graphics::screen_height() - popup->height();
    if (*open) d.remove_widget(*open);
    *open = popup;
    d.add_widget(popup, x - d.x() + dx, y - d.y());
}

void close_side_dialog_popup(gui::dialog& d, gui::widget_ptr* open) {
    if (*open) d.remove_widget(*open);
    open->reset();
}

gui::widget_ptr caption_button(const std::string& text, const std::function<void()>& action) {
    return gui::widget_ptr(new gui::button(editor_dialogs::white_label(text), action));
}

gui::widget_ptr palette_cell(const gui::widget_ptr& button, bool current) {
    return gui::widget_ptr(new gui::border_widget(
        button, current ? graphics::color(255, 255, 255, 255) : graphics::color(0, 0, 0, 0), 2));
}

std::shared_ptr<gui::grid> category_popup(const std::function<void()>& close) {
    std::shared_ptr<gui::grid> grid(new gui::grid(2));
    grid->set_show_background(true);
    grid->set_hpad(10);
    grid->allow_selection();
    grid->register_selection_callback([close](int) { close(); });
    return grid;
}

// The target is held as a bare pointer, so the variable must outlive every button this is bound
// to.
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
