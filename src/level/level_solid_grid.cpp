#include "level/level_solid_grid.hpp"

#include <algorithm>

level_solid_grid& level_solid_grid::operator=(const level_solid_grid& other) {
    if (&other == this) return *this;
    clear();
    other.for_each_cell([this](int cx, int cy, const cell& c) { *insert_or_find(cx, cy) = c; });
    return *this;
}

const level_solid_grid::cell* level_solid_grid::find_far(int cx, int cy) const {
    const auto it = far_.find(std::make_pair(cx, cy));
    return it == far_.end() ? nullptr : it->second.get();
}

level_solid_grid::cell_ptr& level_solid_grid::slot(int cx, int cy) {
    if (!in_lists(cx, cy)) return far_[std::make_pair(cx, cy)];
    std::vector<grid_row>& rows = cy >= 0 ? below_ : above_;
    const std::size_t i = cy >= 0 ? std::size_t(cy) : std::size_t(-(cy + 1));
    if (i >= rows.size()) rows.resize(i + 1);
    std::vector<cell_ptr>& cells = cx >= 0 ? rows[i].right : rows[i].left;
    const std::size_t j = cx >= 0 ? std::size_t(cx) : std::size_t(-(cx + 1));
    if (j >= cells.size()) cells.resize(j + 1);
    return cells[j];
}

level_solid_grid::cell* level_solid_grid::insert_or_find(int cx, int cy) {
    cell_ptr& c = slot(cx, cy);
    if (!c) c.reset(new cell);
    return c.get();
}

void level_solid_grid::erase(int cx, int cy) {
    if (!in_lists(cx, cy)) {
        far_.erase(std::make_pair(cx, cy));
        return;
    }
    slot(cx, cy).reset();
}

void level_solid_grid::clear() {
    below_.clear();
    above_.clear();
    far_.clear();
}

void level_solid_grid::merge(const level_solid_grid& other, int dx, int dy) {
    // Merging a grid into itself would grow the lists being walked.
    level_solid_grid self_copy;
    const level_solid_grid* source = &other;
    if (&other == this) {
        self_copy = other;
        source = &self_copy;
    }
    source->for_each_cell([&](int cx, int cy, const cell& from) {
        cell& to = *insert_or_find(cx + dx, cy + dy);
        to.friction = std::max(to.friction, from.friction);
        to.traction = std::max(to.traction, from.traction);
        to.damage = std::max(to.damage, from.damage);
        if (to.all_solid) return;
        to.all_solid = from.all_solid;
        if (!from.all_solid) to.bits |= from.bits;
    });
}
