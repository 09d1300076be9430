/*
 * Stores solidity cells in per-row lists that grow outward from cell (0, 0), and in an ordered map
 * for cells too far out for the lists. Inserting first tries for a list slot and falls back to the
 * map; when a list grows, the map's cells in the newly covered columns move into it. A cell
 * therefore lives in one place only, and lookups and erasure can stop at the list whenever it
 * reaches the coordinate.
 */
#include "level/level_solid_grid.hpp"

#include <algorithm>

level_solid_grid& level_solid_grid::operator=(const level_solid_grid& other) {
    // Without this check, clear() would destroy the cells about to be copied.
    if (&other == this) return *this;
    clear();
    other.for_each_cell([this](int cx, int cy, const cell& c) { *insert_or_find(cx, cy) = c; });
    return *this;
}

const level_solid_grid::cell* level_solid_grid::find_far(int cx, int cy) const {
    const auto it = far_.find(std::make_pair(cy, cx));
    return it == far_.end() ? nullptr : it->second.get();
}

namespace {

// The list index of a coordinate: c for c >= 0, -c - 1 below.
std::size_t list_index(int c) {
    // Adding 1 before negating keeps the lowest int from overflowing: -1 gives 0, -3 gives 2.
    return c >= 0 ? std::size_t(c) : std::size_t(-(c + 1));
}

// The coordinate of a list index on the side given.
int coordinate(std::size_t i, bool positive) {
    return positive ? int(i) : -int(i) - 1;
}

}  // namespace

level_solid_grid::cell_ptr* level_solid_grid::list_slot(int cx, int cy) {
    std::vector<grid_row>& rows = cy >= 0 ? below_ : above_;
    const std::size_t i = list_index(cy);
    if (i >= rows.size()) {
        // Rows are measured against the cells in all lists, columns below against their own list's
        // count: with 10 cells held, indexes up to 1043 are within reach.
        if (!within_reach(i, list_cells_)) return nullptr;
        rows.resize(i + 1);
    }
    grid_row& r = rows[i];
    const bool right = cx >= 0;
    std::vector<cell_ptr>& cells = right ? r.right : r.left;
    const std::size_t j = list_index(cx);
    if (j >= cells.size()) {
        if (!within_reach(j, right ? r.right_cells : r.left_cells)) return nullptr;
        const std::size_t from = cells.size();
        cells.resize(j + 1);
        // Must follow the resize at once, since find() no longer looks in far_ for columns the
        // list covers.
        take_in_far(cy, right, from, j + 1);
    }
    return &cells[j];
}

void level_solid_grid::take_in_far(int cy, bool right, std::size_t from, std::size_t to) {
    if (far_.empty()) return;
    // On the left side coordinates fall as indexes rise: indexes 0 to 2 are columns -1 to -3,
    // hence the min and max below.
    const int a = coordinate(from, right), b = coordinate(to - 1, right);
    auto it = far_.lower_bound(std::make_pair(cy, std::min(a, b)));
    const auto end = far_.upper_bound(std::make_pair(cy, std::max(a, b)));
    grid_row& r = (cy >= 0 ? below_ : above_)[list_index(cy)];
    std::vector<cell_ptr>& cells = right ? r.right : r.left;
    while (it != end) {
        if (it->second) {
            cells[list_index(it->first.second)] = std::move(it->second);
            ++(right ? r.right_cells : r.left_cells);
            ++list_cells_;
        }
        it = far_.erase(it);
    }
}

level_solid_grid::cell* level_solid_grid::insert_or_find(int cx, int cy) {
    cell_ptr* in_list = list_slot(cx, cy);
    cell_ptr& c = in_list ? *in_list : far_[std::make_pair(cy, cx)];
    if (!c) {
        c.reset(new cell);
        if (in_list) {
            // list_slot has already grown the rows, so this index is valid.
            grid_row& r = (cy >= 0 ? below_ : above_)[list_index(cy)];
            ++(cx >= 0 ? r.right_cells : r.left_cells);
            ++list_cells_;
        }
    }
    return c.get();
}

void level_solid_grid::erase(int cx, int cy) {
    std::vector<grid_row>& rows = cy >= 0 ? below_ : above_;
    const std::size_t i = list_index(cy);
    if (i < rows.size()) {
        grid_row& r = rows[i];
        std::vector<cell_ptr>& cells = cx >= 0 ? r.right : r.left;
        const std::size_t j = list_index(cx);
        if (j < cells.size()) {
            if (cells[j]) {
                cells[j].reset();
                --(cx >= 0 ? r.right_cells : r.left_cells);
                --list_cells_;
            }
            // A column the list covers has no entry in far_, even when its slot is empty.
            return;
        }
    }
    far_.erase(std::make_pair(cy, cx));
}

void level_solid_grid::clear() {
    below_.clear();
    above_.clear();
    list_cells_ = 0;
    far_.clear();
}

void level_solid_grid::merge(const level_solid_grid& other, int dx, int dy) {
    // Merging a grid into itself would grow the lists being walked.
    level_solid_grid self_copy;
    const level_solid_grid* source = &other;
    if (&other == this) {
        // Assigned, because the copy constructor yields an empty grid.
        self_copy = other;
        source = &self_copy;
    }
    source->for_each_cell([&](int cx, int cy, const cell& from) {
        cell& to = *insert_or_find(cx + dx, cy + dy);
        to.friction = std::max(to.friction, from.friction);
        to.traction = std::max(to.traction, from.traction);
        // The larger value wins, so -1 (none recorded) yields to any recorded damage.
        to.damage = std::max(to.damage, from.damage);
        // Bits are not consulted in a fully solid cell, so only the surface values above needed
        // merging.
        if (to.all_solid) return;
        to.all_solid = from.all_solid;
        if (!from.all_solid) to.bits |= from.bits;
    });
}
