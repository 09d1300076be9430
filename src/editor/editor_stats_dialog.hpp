// The Statistics menu's "Details...": counts of the level's play records by kind, for the whole
// level and for the records inside the selected tiles, on a full-screen modal dialog.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "gui/dialog.hpp"
#include "runtime/stats.hpp"

namespace editor_dialogs {

class editor_stats_dialog : public gui::dialog {
public:
    explicit editor_stats_dialog(editor& e);
    ~editor_stats_dialog() override;

    void init();

private:
    editor& editor_;
};

// The rows of a table, in the order shown: the count of each kind of record, "move" and "die"
// always, "Time Played" (the moves divided by 5) and, once there is a death, "Seconds per Death"
// (the time played divided by the deaths). Null records are skipped.
std::map<std::string, int> count_stats(const std::vector<stats::const_record_ptr>& records);

// Adds the table of the records below the dialog's last widget.
void add_stats_to_grid(gui::dialog& d, const std::vector<stats::const_record_ptr>& records);

// Whether the level point lies in one of the cells (32 x 32 pixels each, sorted as the editor
// keeps them).
bool in_tile_selection(const editor::tile_selection& cells, const point& p);

}  // namespace editor_dialogs
