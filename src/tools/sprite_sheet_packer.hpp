// Places rectangles into square sprite sheets of sheet_size pixels: best fit over the free
// rectangles of every sheet made so far, each placement cutting what is left of its free
// rectangle into a strip below it and a strip to its right. A new sheet is started only when no
// free rectangle fits. Areas touch: there is no spacing and no border.
#pragma once

#include <vector>

#include "foundation/geometry.hpp"

class sprite_sheet_packer {
public:
    static constexpr int sheet_size = 1024;

    // A free rectangle of sheet `image`.
    struct free_area {
        int image;
        rect area;
    };

    // One empty sheet.
    sprite_sheet_packer();

    // The place of a width x height area, sheet and rectangle; both sizes must be within 0 and
    // sheet_size (a fatal check otherwise). Among the free rectangles that fit, the one left with
    // the least space wins, the earliest of equals.
    free_area place(int width, int height);

    int sheet_count() const { return sheet_count_; }
    // In the order the choice scans them: older rectangles first, a cut's lower strip before its
    // right one.
    const std::vector<free_area>& free_list() const { return free_; }

private:
    std::vector<free_area> free_;
    int sheet_count_;
};
