/*
 * Shows one grid row for each tile layer, with rows_ filled in the same order as the grid, so that
 * the row number a callback receives finds its layer. A click runs an undoable command on the
 * level and then builds all rows again from it; hovering only changes the level's highlighted
 * layer. The level holds the real state, and a row's hidden flag is a snapshot from the last init.
 */
#include "editor/editor_layers_dialog.hpp"

#include <climits>
#include <set>
#include <string>

#include "editor/editor.hpp"
#include "graphics/raster.hpp"
#include "graphics/screen.hpp"
#include "gui/grid_widget.hpp"
#include "gui/gui_section_widget.hpp"
#include "gui/label.hpp"

namespace editor_dialogs {

editor_layers_dialog::editor_layers_dialog(editor& e)
    : editor_side_dialog(e, graphics::screen_width() - 200, 40, 40,
                         graphics::screen_height() - 40) {
    init();
}

editor_layers_dialog::~editor_layers_dialog() = default;

void editor_layers_dialog::init() {
    clear();
    rows_.clear();
    gui::grid_ptr grid(new gui::grid(2));
    level& lvl = editor_.get_level();
    std::set<int> all, hidden;
    lvl.get_tile_layers(&all, &hidden);
    // A layer just painted is in its tile map before the background rebuild places its tiles.
    for (const auto& m : lvl.tile_maps())
        all.insert(m.first);
    // The set drops duplicates and sorts, so a layer reported by both sources gets one row and the
    // lowest zorder comes first.
    for (int z : all) {
        const bool is_hidden = hidden.count(z) != 0;
        std::shared_ptr<gui::gui_section_widget> box(
            new gui::gui_section_widget(is_hidden ? "checkbox-empty" : "checkbox-filled", -1, -1, 1));
        rows_.push_back(layer_row{box.get(), z, is_hidden});
        grid->add_col(box);
        grid->add_col(white_label(std::to_string(z)));
    }
    // The rebuilt rows keep the hovered one, so that the pointer leaving them ends the highlight.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].zorder == lvl.highlight_layer()) grid->set_selected_row(int(i));
    grid->allow_selection();
    grid->register_selection_callback([this](int row) { row_selected(row); });
    grid->register_mouseover_callback([this](int row) { row_mouseover(row); });
    add_widget(grid, 0, 0);
}

void editor_layers_dialog::row_selected(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    level* lvl = &editor_.get_level();
    const int z = rows_[size_t(row)].zorder;
    const bool h = rows_[size_t(row)].hidden;
    // Values are captured instead of the row, because init replaces rows_ while the command stays
    // in the history. A row built as hidden gives redo false and undo true.
    editor_.execute_command([lvl, z, h]() { lvl->hide_tile_layer(z, !h); },
                            [lvl, z, h]() { lvl->hide_tile_layer(z, h); });
    init();
}

// A row number outside the list means no layer is pointed at, and INT_MIN then replaces the last
// highlight.
void editor_layers_dialog::row_mouseover(int row) {
    editor_.get_level().set_highlight_layer(row >= 0 && row < int(rows_.size())
                                                ? rows_[size_t(row)].zorder
                                                : INT_MIN);
}

}  // namespace editor_dialogs
