/*
 * Lists the known levels in a modal dialog and returns the name picked. The row callback writes
 * through a reference to a local string, so it must not run after show_modal() has returned and
 * the function has ended. The string starts empty and stays so when no row is chosen.
 */
#include "editor/choose_level_dialog.hpp"

#include <vector>

#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/dialog.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"
#include "level/load_level.hpp"

namespace {

void do_select_level(gui::dialog* d, const std::vector<std::string>& levels, int row,
                     std::string* result) {
    // A row that matches no name leaves the dialog open and the result as it was.
    if (row < 0 || row >= int(levels.size())) return;
    *result = levels[size_t(row)];
    d->close();
}

}  // namespace

std::string show_choose_level_dialog(const std::string& title) {
    gui::dialog d(0, 0, graphics::screen_width(), graphics::screen_height());
    d.add_widget(gui::widget_ptr(new gui::label(title, graphics::color_white(), 48)));
    const std::vector<std::string> levels = get_known_levels();
    std::string result;
    gui::grid_ptr grid(new gui::grid(1));
    grid->set_max_height(graphics::screen_height() - 80);
    grid->set_show_background(true);
    grid->allow_selection();
    gui::dialog* dialog = &d;
    grid->register_selection_callback(
        [dialog, levels, &result](int row) { do_select_level(dialog, levels, row, &result); });
    for (const std::string& name : levels)
        grid->add_col(gui::widget_ptr(new gui::label(name, graphics::color_white(), 14)));
    d.add_widget(grid);
    d.show_modal();
    return result;
}
