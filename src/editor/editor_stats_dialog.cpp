/*
 * Counts play records by kind and lays the counts out as two-column tables. The constructor does
 * all the building through init(), which takes its own list of the editor's records and tables it
 * for the whole level. When tiles are selected, it then empties the entries outside them and
 * tables the same list again, relying on count_stats() to pass over the emptied ones.
 */
#include "editor/editor_stats_dialog.hpp"

#include <algorithm>

#include "editor/editor_dialogs.hpp"
#include "graphics/screen.hpp"
#include "gui/grid_widget.hpp"

namespace editor_dialogs {

editor_stats_dialog::editor_stats_dialog(editor& e)
    : gui::dialog(0, 0, graphics::screen_width(), graphics::screen_height()), editor_(e) {
    set_background_alpha(255);
    init();
}

editor_stats_dialog::~editor_stats_dialog() {}

void editor_stats_dialog::init() {
    add_widget(white_label("Statistics (whole level)", 36));
    std::vector<stats::const_record_ptr> records = editor_.stats_records();
    add_stats_to_grid(*this, records);
    const editor::tile_selection& cells = editor_.selection();
    if (cells.empty()) return;
    // This must come after the first table, since the entries it resets are gone from the list for
    // good.
    for (stats::const_record_ptr& r : records)
        if (r && !in_tile_selection(cells, r->location())) r.reset();
    add_widget(white_label("Statistics (selection)", 36));
    add_stats_to_grid(*this, records);
}

std::map<std::string, int> count_stats(const std::vector<stats::const_record_ptr>& records) {
    std::map<std::string, int> rows;
    for (const stats::const_record_ptr& r : records)
        if (r) ++rows[r->id()];
    // Both divisions drop the remainder: 52 moves and 3 deaths give a time of 10 and 3 seconds per
    // death.
    const int played = rows["Time Played"] = rows["move"] / 5;
    const int deaths = rows["die"];
    if (deaths > 0) rows["Seconds per Death"] = played / deaths;
    return rows;
}

void add_stats_to_grid(gui::dialog& d, const std::vector<stats::const_record_ptr>& records) {
    gui::grid_ptr table(new gui::grid(2));
    table->set_hpad(10);
    for (const auto& row : count_stats(records)) {
        table->add_col(white_label(row.first));
        table->add_col(white_label(std::to_string(row.second)));
    }
    d.add_widget(table);
}

bool in_tile_selection(const editor::tile_selection& cells, const point& p) {
    // The cell holding the point, rounded toward minus infinity as the cells of the grid are.
    const point cell(snap_to_grid(p.x) / 32, snap_to_grid(p.y) / 32);
    // The search relies on the selection being sorted by the same order of points.
    return std::binary_search(cells.begin(), cells.end(), cell);
}

}  // namespace editor_dialogs
