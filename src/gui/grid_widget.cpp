/*
 * Lays out widgets in a table of fixed column count, and scrolls, highlights and selects its rows.
 * Cells are kept in one flat list, row after row, so cell n stands in row n / ncols_ and column n
 * % ncols_. Adding rows or changing columns leads to recalculate, which sets the grid's size,
 * places the cells relative to its corner and gathers the visible ones. Drawing and event handling
 * then work from that visible list, so a change to the layout needs a recalculate before it shows.
 */
#include "gui/grid_widget.hpp"

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "graphics/raster.hpp"

namespace gui {

grid::grid(int ncols)
    : ncols_(ncols),
      col_widths_(size_t(ncols > 0 ? ncols : 0), 0),
      col_aligns_(size_t(ncols > 0 ? ncols : 0), ALIGN_LEFT),
      row_height_(0),
      selected_row_(-1),
      allow_selection_(false),
      keyboard_navigation_(false),
      claim_clicks_(false),
      hpad_(0),
      show_background_(false),
      max_height_(-1) {
    // The vectors above are sized before this check runs, which is why they turn a negative count
    // into 0 instead of a huge size_t.
    FATAL_CHECK(ncols_ >= 1, "a grid needs a column at least, not " << ncols_);
    set_dim(0, 0);
}

grid& grid::set_hpad(int pad) {
    hpad_ = pad;
    return *this;
}

grid& grid::set_col_width(int col, int width) {
    FATAL_CHECK(col >= 0 && col < ncols_,
                "col >= 0 && col < ncols_ in gui::grid& gui::grid::set_col_width(int, int)");
    col_widths_[size_t(col)] = width;
    recalculate();
    return *this;
}

grid& grid::set_align(int col, COLUMN_ALIGN align) {
    FATAL_CHECK(col >= 0 && col < ncols_,
                "col >= 0 && col < ncols_ in gui::grid& gui::grid::set_align(int, "
                "gui::grid::COLUMN_ALIGN)");
    col_aligns_[size_t(col)] = align;
    recalculate();
    return *this;
}

void grid::add_row(const std::vector<widget_ptr>& widgets) {
    FATAL_CHECK(widgets.size() == size_t(ncols_),
                "widgets.size() == ncols_ in void gui::grid::add_row(const "
                "std::vector<gui::widget_ptr>&)");
    for (size_t i = 0; i < widgets.size(); ++i) {
        const widget_ptr& w = widgets[i];
        cells_.push_back(w);
        if (!w) continue;
        // Column widths and the row height grow here and never shrink. A widget 50 wide with a pad
        // of 10 widens a column of 40 to 60; a column already at 80 stays.
        if (w->width() + hpad_ > col_widths_[i]) col_widths_[i] = w->width() + hpad_;
        if (w->height() > row_height_) row_height_ = w->height();
    }
    recalculate();
}

grid& grid::add_col(const widget_ptr& widget) {
    new_row_.push_back(widget);
    if (new_row_.size() == size_t(ncols_)) {
        // Emptied first: the row's widgets stay alive in the cells.
        std::vector<widget_ptr> row;
        row.swap(new_row_);
        add_row(row);
    }
    return *this;
}

grid& grid::finish_row() {
    // The loop ends because add_col empties new_row_ as soon as the row is full.
    while (!new_row_.empty())
        add_col();
    return *this;
}

int grid::row_at(int px, int py) const {
    // A grid given a height with no row in it has no row to hit.
    if (row_height_ <= 0) return -1;
    // The scroll offset is added back to reach the row's place in the whole table. With the grid
    // at y 100, scrolled by 20 and rows 20 high, a point at 130 gives (130 + 20 - 100) / 20 = row
    // 2.
    return strictly_inside(*this, px, py) ? (py + yscroll() - y()) / row_height_ : -1;
}

void grid::recalculate() {
    visible_cells_.clear();
    int w = 0;
    for (int cw : col_widths_)
        w += cw;
    const int h = row_height_ * nrows();
    set_virtual_height(h);
    set_scroll_step(row_height_);
    int shown = h;
    if (max_height_ > 0 && h > max_height_) {
        shown = max_height_;
        // Cuts the height down to whole rows: a maximum of 70 with rows of 20 shows 60, and one
        // smaller than a row shows 0. The modulo cannot divide by zero, since h exceeds a positive
        // maximum only when row_height_ is positive.
        while (shown > 0 && shown % row_height_ != 0)
            --shown;
    }
    set_dim(w, shown);

    for (size_t n = 0; n < cells_.size(); ++n) {
        const widget_ptr& cell = cells_[n];
        const int row = int(n) / ncols_, col = int(n) % ncols_;
        if (!cell) continue;
        int cx = 0;
        for (int c = 0; c < col; ++c)
            cx += col_widths_[size_t(c)];
        int offset = 0;
        if (col_aligns_[size_t(col)] == ALIGN_CENTER) {
            offset = (col_widths_[size_t(col)] - cell->width()) / 2;
        } else if (col_aligns_[size_t(col)] == ALIGN_RIGHT) {
            offset = col_widths_[size_t(col)] - cell->width();
        }
        // Centres the cell vertically in its row, less the scroll. Row 2 with rows of 20, a scroll
        // of 20 and a cell 10 high gives 40 + 10 - 20 - 5 = 25.
        cell->set_loc(cx + offset,
                      row * row_height_ + row_height_ / 2 - yscroll() - cell->height() / 2);
        // The cell's top edge alone decides: a cell that starts above the grid's top is left out
        // even if its lower part would reach into view.
        if (cell->y() >= 0 && cell->y() < height()) visible_cells_.push_back(cell);
    }
    update_scrollbar();
}

void grid::on_set_yscroll(int, int) {
    // Cell positions include the scroll offset, so a scroll means a new layout.
    recalculate();
}

void grid::handle_draw() const {
    glPushMatrix();
    // Clearing the lowest bit moves odd positions to the even pixel before them, 7 to 6. The cells
    // draw in the grid's own coordinates from here on.
    glTranslatef(GLfloat(x() & ~1), GLfloat(y() & ~1), 0);
    if (show_background_) {
        graphics::draw_rect(SDL_Rect{0, 0, Uint16(width()), Uint16(height())},
                            graphics::color_black(), 255);
    }
    // selected_row_ may be -1 or a value from set_selected_row that has no row, so both ends are
    // checked.
    if (selected_row_ >= 0 && selected_row_ < nrows()) {
        graphics::draw_rect(SDL_Rect{0, Sint16(selected_row_ * row_height_ - yscroll()),
                                     Uint16(width()), Uint16(row_height_)},
                            graphics::color_red(), 128);
    }
    for (const widget_ptr& cell : visible_cells_)
        cell->draw();
    glPopMatrix();
    // Comes after the matrix is restored, so the base class draws without the grid's translation.
    scrollable_widget::handle_draw();
}

bool grid::handle_event(const SDL_Event& event, bool claimed) {
    claimed = scrollable_widget::handle_event(event, claimed);
    if (claimed) return claimed;

    if (allow_selection_) {
        if (event.type == SDL_MOUSEMOTION) {
            const int row = row_at(event.motion.x, event.motion.y);
            // The callback hears of changes, not of each motion; leaving the rows is reported as
            // -1.
            if (row != selected_row_) {
                selected_row_ = row;
                if (on_mouseover_) on_mouseover_(row);
            }
        } else if (event.type == SDL_MOUSEBUTTONDOWN) {
            const int row = row_at(event.button.x, event.button.y);
            diagnostics::out() << "SELECT ROW: " << row << "\n";
            // There may be fewer row callbacks than rows, and a callback may be empty; such rows
            // just have none to run.
            if (row >= 0 && row < int(row_callbacks_.size()) && row_callbacks_[size_t(row)]) {
                diagnostics::out() << "ROW CB: " << row << "\n";
                row_callbacks_[size_t(row)]();
            }
            // Unlike the row callbacks, this one also hears of a click that hit no row, as -1.
            if (on_select_) on_select_(row);
            if (claim_clicks_) claimed = true;
        }
    }

    if (keyboard_navigation_ && event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_UP) {
            if (selected_row_ == 0) {
                selected_row_ = nrows() - 1;
            } else {
                --selected_row_;
            }
            return true;
        }
        if (event.key.keysym.sym == SDLK_DOWN) {
            // Down from -1, no selection, lands on row 0; past the last row it wraps to 0.
            ++selected_row_;
            if (selected_row_ == nrows()) selected_row_ = 0;
            return true;
        }
    }

    if (claimed) return true;

    SDL_Event ev = event;
    normalize_event(&ev);
    const container_dispatch scope(*this);
    // A copy: a cell's handler may add rows.
    const std::vector<widget_ptr> cells = visible_cells_;
    // Cells are asked in row order, and the first one to claim the event ends the search.
    for (const widget_ptr& cell : cells) {
        if (cell->process_event(ev, false)) return true;
    }
    return false;
}

}  // namespace gui
