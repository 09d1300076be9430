// The sparse grid of 32x32-pixel solidity cells a level keeps its pixel solidity in, growing in
// every direction from cell (0, 0), and the mapping of level pixels to its cells.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/geometry.hpp"

// Rounds toward minus infinity: pixel -1 lies in cell -1.
inline int solid_cell_of(int pixel) {
    return pixel >= 0 ? pixel / 32 : (pixel + 1) / 32 - 1;
}
// 0..31 within the cell of solid_cell_of.
inline int solid_pixel_in_cell(int pixel) {
    return pixel - 32 * solid_cell_of(pixel);
}

// A rectangle handed to the level (a solid rectangle of the file, a formula's test or change of
// solidity) covers at most this many cells (a square of 32768 pixels), so that none can make the
// level exhaust memory or stall on one query.
const long long max_solid_rect_cells = 1 << 20;
// The cells that hold a pixel of r; 0 for an empty r.
inline long long solid_cells_covered(const rect& r) {
    // Corners compared directly: the width of a rect spanning most of the int range overflows.
    if (r.x2() <= r.x() || r.y2() <= r.y()) return 0;
    const long long columns = 1LL + solid_cell_of(r.x2() - 1) - solid_cell_of(r.x());
    const long long rows = 1LL + solid_cell_of(r.y2() - 1) - solid_cell_of(r.y());
    return columns * rows;
}

class level_solid_grid {
public:
    struct cell {
        // Bit px + 32 * py: in-cell pixel (px, py) is solid. Not consulted when all_solid.
        std::bitset<1024> bits;
        bool all_solid = false;
        // One value for every pixel of the cell; damage below 0 means none recorded.
        int friction = 0;
        int traction = 0;
        int damage = -1;
    };

    level_solid_grid() = default;
    // Starts empty: a copied level gets its solidity afresh.
    level_solid_grid(const level_solid_grid&) {}
    // Copies every cell, so that a level's own solidity survives being kept aside and put back.
    level_solid_grid& operator=(const level_solid_grid& other);

    // The lists reach this many cells from cell (0, 0) on either axis, and further out as far
    // as twice the cells they hold: a level of any size is read through its lists, while a cell
    // placed far out is kept apart, by coordinates, and costs one cell and not lists reaching it.
    static const int list_extent = 1024;

    const cell* find(int cx, int cy) const {
        const std::vector<cell_ptr>* r = row(cx, cy);
        const std::size_t i = cx >= 0 ? std::size_t(cx) : std::size_t(-(cx + 1));
        if (r && i < r->size()) return (*r)[i].get();
        return far_.empty() ? nullptr : find_far(cx, cy);
    }
    cell* find(int cx, int cy) {
        return const_cast<cell*>(static_cast<const level_solid_grid*>(this)->find(cx, cy));
    }
    cell* insert_or_find(int cx, int cy);
    void erase(int cx, int cy);
    void clear();
    // Every cell of other, moved by (dx, dy) cells, combined with the cell there.
    void merge(const level_solid_grid& other, int dx, int dy);

    // Calls f(cx, cy, const cell&) for every cell.
    template <typename F>
    void for_each_cell(F f) const;

private:
    typedef std::unique_ptr<cell> cell_ptr;
    // Cells at cx >= 0 (index cx) and at cx < 0 (index -cx - 1), with the count of cells each
    // list holds.
    struct grid_row {
        std::vector<cell_ptr> right, left;
        std::size_t right_cells = 0, left_cells = 0;
    };

    const std::vector<cell_ptr>* row(int cx, int cy) const {
        const std::vector<grid_row>& rows = cy >= 0 ? below_ : above_;
        const std::size_t i = cy >= 0 ? std::size_t(cy) : std::size_t(-(cy + 1));
        if (i >= rows.size()) return nullptr;
        return cx >= 0 ? &rows[i].right : &rows[i].left;
    }
    // Whether a list holding count cells may reach index i.
    static bool within_reach(std::size_t i, std::size_t count) {
        return i < std::size_t(list_extent) + 2 * count;
    }
    const cell* find_far(int cx, int cy) const;
    // The list slot of the cell, grown to reach it; null when it lies beyond reach.
    cell_ptr* list_slot(int cx, int cy);
    // Moves the cells kept apart at row cy, columns cx_from to cx_to (excluded, by the list's
    // index), into the list that now reaches them.
    void take_in_far(int cy, bool right, std::size_t from, std::size_t to);

    // Rows at cy >= 0 (index cy) and at cy < 0 (index -cy - 1).
    std::vector<grid_row> below_, above_;
    // The cells in lists.
    std::size_t list_cells_ = 0;
    // The cells beyond the lists' reach, by (cy, cx), so that one row's lie together.
    std::map<std::pair<int, int>, cell_ptr> far_;
};

template <typename F>
void level_solid_grid::for_each_cell(F f) const {
    for (int half = 0; half < 2; ++half) {
        const std::vector<grid_row>& rows = half == 0 ? below_ : above_;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int cy = half == 0 ? int(i) : -int(i) - 1;
            for (std::size_t j = 0; j < rows[i].right.size(); ++j) {
                if (rows[i].right[j]) f(int(j), cy, *rows[i].right[j]);
            }
            for (std::size_t j = 0; j < rows[i].left.size(); ++j) {
                if (rows[i].left[j]) f(-int(j) - 1, cy, *rows[i].left[j]);
            }
        }
    }
    for (const auto& entry : far_) {
        if (entry.second) f(entry.first.second, entry.first.first, *entry.second);
    }
}
