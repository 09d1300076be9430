// The sparse grid of 32x32-pixel solidity cells a level keeps its pixel solidity in, growing in
// every direction from cell (0, 0), and the mapping of level pixels to its cells.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Rounds toward minus infinity: pixel -1 lies in cell -1.
inline int solid_cell_of(int pixel) {
    return pixel >= 0 ? pixel / 32 : (pixel + 1) / 32 - 1;
}
// 0..31 within the cell of solid_cell_of.
inline int solid_pixel_in_cell(int pixel) {
    return pixel - 32 * solid_cell_of(pixel);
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

    // Cells this many or more away from cell (0, 0) on either axis are kept apart, by
    // coordinates, so that a cell placed far out costs one cell and not lists reaching it.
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
    // The lists grow to reach the slot, as for an insertion.
    void erase(int cx, int cy);
    void clear();
    // Every cell of other, moved by (dx, dy) cells, combined with the cell there.
    void merge(const level_solid_grid& other, int dx, int dy);

    // Calls f(cx, cy, const cell&) for every cell.
    template <typename F>
    void for_each_cell(F f) const;

private:
    typedef std::unique_ptr<cell> cell_ptr;
    // Cells at cx >= 0 (index cx) and at cx < 0 (index -cx - 1).
    struct grid_row {
        std::vector<cell_ptr> right, left;
    };

    const std::vector<cell_ptr>* row(int cx, int cy) const {
        const std::vector<grid_row>& rows = cy >= 0 ? below_ : above_;
        const std::size_t i = cy >= 0 ? std::size_t(cy) : std::size_t(-(cy + 1));
        if (i >= rows.size()) return nullptr;
        return cx >= 0 ? &rows[i].right : &rows[i].left;
    }
    static bool in_lists(int cx, int cy) {
        return cx >= -list_extent && cx < list_extent && cy >= -list_extent && cy < list_extent;
    }
    const cell* find_far(int cx, int cy) const;
    cell_ptr& slot(int cx, int cy);

    // Rows at cy >= 0 (index cy) and at cy < 0 (index -cy - 1), within list_extent.
    std::vector<grid_row> below_, above_;
    // The cells beyond list_extent, by (cx, cy).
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
        if (entry.second) f(entry.first.first, entry.first.second, *entry.second);
    }
}
