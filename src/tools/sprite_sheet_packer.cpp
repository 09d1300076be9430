/*
 * Keeps the free space of all sheets in one list of rectangles that never overlap. Each placement
 * takes one entry out and puts back at most two leftovers. Leftovers are never joined again, so
 * the order of calls decides how well the sheets fill.
 */
#include "tools/sprite_sheet_packer.hpp"

#include "foundation/asserts.hpp"

sprite_sheet_packer::sprite_sheet_packer()
    : free_{free_area{0, rect(0, 0, sheet_size, sheet_size)}}, sheet_count_(1) {}

sprite_sheet_packer::free_area sprite_sheet_packer::place(int width, int height) {
    FATAL_CHECK(width >= 0 && height >= 0 && width <= sheet_size && height <= sheet_size,
                "AN AREA OF " << width << "x" << height << " CANNOT GO INTO A SHEET OF "
                              << sheet_size << "x" << sheet_size);
    int best = -1, best_score = 0;
    for (int n = 0; n != int(free_.size()); ++n) {
        const rect& a = free_[n].area;
        if (width > a.w() || height > a.h()) continue;
        const int score = a.w() * a.h() - height * width;
        if (best == -1 || score < best_score) {
            best = n;
            best_score = score;
        }
    }
    if (best == -1) {
        free_.push_back(free_area{sheet_count_++, rect(0, 0, sheet_size, sheet_size)});
        best = int(free_.size()) - 1;
    }
    // A copy, because the erase and the pushes below shift or reallocate the list.
    const free_area input = free_[best];
    free_.erase(free_.begin() + best);
    FATAL_CHECK_LE(width, input.area.w());
    FATAL_CHECK_LE(height, input.area.h());

    // In an empty sheet, 100x50 leaves 1024x974 at (0, 50), then 924x50 at (100, 0); an exact fit
    // leaves nothing.
    if (height < input.area.h()) {
        free_.push_back(free_area{input.image, rect(input.area.x(), input.area.y() + height,
                                                    input.area.w(), input.area.h() - height)});
    }
    if (width < input.area.w()) {
        free_.push_back(free_area{input.image, rect(input.area.x() + width, input.area.y(),
                                                    input.area.w() - width, height)});
    }
    return free_area{input.image, rect(input.area.x(), input.area.y(), width, height)};
}
