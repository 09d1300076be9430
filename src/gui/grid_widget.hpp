// The table widget: a fixed number of columns, rows of any widgets laid out as they are added,
// per-column alignment, a row highlight following the pointer or Up and Down, row callbacks, and
// a scrollbar when a maximum height cuts it short.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gui/scrollable_widget.hpp"

namespace gui {

class grid : public scrollable_widget {
public:
    // The order of the values is part of the interface.
    enum COLUMN_ALIGN { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

    explicit grid(int ncols);

    // Affects rows added later.
    grid& set_hpad(int pad);
    grid& set_col_width(int col, int width);
    grid& set_align(int col, COLUMN_ALIGN align);
    // A null widget is an empty cell.
    void add_row(const std::vector<widget_ptr>& widgets);
    grid& add_col(const widget_ptr& widget = widget_ptr());
    // Fills the pending row with empty cells; no row when none is pending.
    grid& finish_row();

    void register_mouseover_callback(const std::function<void(int)>& f) { on_mouseover_ = f; }
    void register_selection_callback(const std::function<void(int)>& f) { on_select_ = f; }
    // One per row, in row order.
    void register_row_selection_callback(const std::function<void()>& f) {
        row_callbacks_.push_back(f);
    }

    // These take effect at the next layout.
    void set_show_background(bool value) { show_background_ = value; }
    void allow_selection(bool value = true) { allow_selection_ = value; }
    void set_keyboard_navigation(bool value) { keyboard_navigation_ = value; }
    void set_claim_clicks(bool value) { claim_clicks_ = value; }
    void set_max_height(int height) { max_height_ = height; }
    void set_selected_row(int row) { selected_row_ = row; }

    int selected_row() const { return selected_row_; }
    int nrows() const { return int(cells_.size()) / ncols_; }
    int row_height() const { return row_height_; }
    int col_width(int col) const { return col_widths_[size_t(col)]; }
    const std::vector<widget_ptr>& visible_cells() const { return visible_cells_; }

    // The row under a point in the parent's coordinates, or -1: the grid's edges are outside.
    int row_at(int x, int y) const;
    void recalculate();

    void handle_draw() const override;
    bool handle_event(const SDL_Event& event, bool claimed) override;

protected:
    void on_set_yscroll(int old_value, int value) override;

private:
    int ncols_;
    std::vector<widget_ptr> cells_;
    std::vector<widget_ptr> visible_cells_;
    std::vector<int> col_widths_;
    std::vector<COLUMN_ALIGN> col_aligns_;
    int row_height_;
    int selected_row_;
    bool allow_selection_, keyboard_navigation_, claim_clicks_;
    std::vector<widget_ptr> new_row_;
    std::vector<std::function<void()>> row_callbacks_;
    std::function<void(int)> on_mouseover_, on_select_;
    int hpad_;
    bool show_background_;
    int max_height_;
};

typedef std::shared_ptr<grid> grid_ptr;

}  // namespace gui
