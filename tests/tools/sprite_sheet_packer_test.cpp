/*
 * Feeds lists of sizes to a sprite_sheet_packer and compares three results with a table: where
 * each area landed, which free rectangles remain and how many sheets were opened. The results are
 * turned into strings first, so a failed comparison prints places in the notation of the table.
 * Order matters throughout: areas are placed in the order listed, and the free list is compared
 * element by element.
 */
#include "tools/sprite_sheet_packer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

typedef sprite_sheet_packer::free_area place;

std::string text(const place& p) {
    return std::to_string(p.image) + ":" + std::to_string(p.area.x()) + "," +
           std::to_string(p.area.y()) + "," + std::to_string(p.area.w()) + "x" +
           std::to_string(p.area.h());
}

std::vector<std::string> texts(const std::vector<place>& places) {
    std::vector<std::string> out;
    for (const place& p : places)
        out.push_back(text(p));
    return out;
}

struct packing_case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;
    // sheet:x,y,wxh of each area, then the free list left and the number of sheets.
    std::vector<std::string> places;
    std::vector<std::string> free_left;
    int sheets;
};

// Best fit means the smallest free rectangle that holds the area: 20x20 goes into 24x1000 (24000
// pixels) rather than 1024x24 (24576). The used rectangle leaves the free list and its strips join
// at the end, the lower one first.
const packing_case packing_cases[] = {
    {"the strip below goes first, the one to the right only as tall as the area",
     {{100, 50}},
     {"0:0,0,100x50"},
     {"0:0,50,1024x974", "0:100,0,924x50"},
     1},
    {"as wide as its free rectangle: only the strip below",
     {{1024, 100}},
     {"0:0,0,1024x100"},
     {"0:0,100,1024x924"},
     1},
    {"as tall as its free rectangle: only the strip to the right",
     {{100, 1024}},
     {"0:0,0,100x1024"},
     {"0:100,0,924x1024"},
     1},
    {"a sheet filled exactly leaves nothing free; the next area starts a sheet",
     {{1024, 1024}, {8, 8}},
     {"0:0,0,1024x1024", "1:0,0,8x8"},
     {"1:0,8,1024x1016", "1:8,0,1016x8"},
     2},
    {"the best fit wins over the first fit and over a newer sheet",
     {{1000, 1000}, {500, 500}, {20, 20}},
     {"0:0,0,1000x1000", "1:0,0,500x500", "0:1000,0,20x20"},
     {"0:0,1000,1024x24", "1:0,500,1024x524", "1:500,0,524x500", "0:1000,20,24x980",
      "0:1020,0,4x20"},
     2},
    {"of two free rectangles left with as much space, the earlier one is taken",
     {{1024, 512}, {512, 1024}, {100, 100}},
     {"0:0,0,1024x512", "1:0,0,512x1024", "0:0,512,100x100"},
     {"1:512,0,512x1024", "0:0,612,1024x412", "0:100,512,924x100"},
     2},
};

TEST(SpriteSheetPacker, PlacesAreasByBestFitAndCutsTheRestIntoTwoStrips) {
    for (const packing_case& c : packing_cases) {
        SCOPED_TRACE(c.name);
        // A fresh packer for each case, as sheet numbers start again from 0.
        sprite_sheet_packer packer;
        std::vector<place> placed;
        for (const auto& size : c.sizes)
            placed.push_back(packer.place(size.first, size.second));
        EXPECT_EQ(texts(placed), c.places);
        EXPECT_EQ(texts(packer.free_list()), c.free_left);
        EXPECT_EQ(packer.sheet_count(), c.sheets);
    }
}

}  // namespace
