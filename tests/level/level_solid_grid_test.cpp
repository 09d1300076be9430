/*
 * Exercises a sparse grid of solidity cells, 32 pixels on a side, addressed by signed cell
 * coordinates. Cells are made by insert_or_find and read back through find, which gives null where
 * no cell was made; merging, assigning, erasing and clearing are then judged by the same lookups.
 * Each test builds its own grids, so none depends on another's order. The later tests place cells
 * at extreme distances and fill long rows, where cells held apart from the lists must behave like
 * the others.
 */
#include "level/level_solid_grid.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

typedef level_solid_grid::cell cell;

TEST(LevelSolidGrid, PixelsMapToCellsRoundingDown) {
    // Negative pixels round down, not toward zero: -33 lies in cell -2, which starts at pixel -64,
    // so its place there is -33 + 64 = 31.
    const struct {
        int pixel, cell, in_cell;
    } cases[] = {{0, 0, 0},     {31, 0, 31},  {32, 1, 0},    {-1, -1, 31},    {-32, -1, 0},
                 {-33, -2, 31}, {-64, -2, 0}, {1000, 31, 8}, {-1000, -32, 24}};
    for (const auto& c : cases) {
        EXPECT_EQ(solid_cell_of(c.pixel), c.cell) << c.pixel;
        EXPECT_EQ(solid_pixel_in_cell(c.pixel), c.in_cell) << c.pixel;
    }
}

TEST(LevelSolidGrid, GrowsInEveryDirection) {
    level_solid_grid g;
    // The friction x * 10 + y differs for each of these cells, for example 35 at (3, 5) and -68 at
    // (-7, 2), so a mixed-up lookup shows.
    const std::vector<std::pair<int, int>> at = {{0, 0}, {3, 5}, {-1, -1}, {-7, 2}, {4, -9}};
    for (const auto& p : at) {
        cell* c = g.insert_or_find(p.first, p.second);
        c->friction = p.first * 10 + p.second;
    }
    // Checked only after all the insertions, so that growth in a later direction cannot have lost
    // or shifted an earlier cell.
    for (const auto& p : at) {
        ASSERT_NE(g.find(p.first, p.second), nullptr) << p.first << "," << p.second;
        EXPECT_EQ(g.find(p.first, p.second)->friction, p.first * 10 + p.second);
        EXPECT_EQ(g.insert_or_find(p.first, p.second), g.find(p.first, p.second));
    }
    // Inside the grown lists and far beyond them on every side, no cell.
    for (const auto& p : std::vector<std::pair<int, int>>{
             {1, 1}, {-2, -1}, {2, 5}, {100000, 0}, {-100000, 0}, {0, 100000}, {0, -100000}}) {
        EXPECT_EQ(g.find(p.first, p.second), nullptr) << p.first << "," << p.second;
    }
}

TEST(LevelSolidGrid, NewCellsHaveNoSolidityAndNoDamage) {
    level_solid_grid g;
    const cell& c = *g.insert_or_find(-3, 4);
    EXPECT_TRUE(c.bits.none());
    EXPECT_FALSE(c.all_solid);
    // Damage starts at -1, not 0, so in a merge that takes the larger value even a damage of 0
    // replaces it.
    EXPECT_EQ(std::tie(c.friction, c.traction, c.damage), std::make_tuple(0, 0, -1));
}

TEST(LevelSolidGrid, EraseAndClearRemoveCells) {
    level_solid_grid g;
    g.insert_or_find(1, 1);
    g.insert_or_find(-1, -1);
    g.erase(1, 1);
    // Erasing a cell that was never made must neither fail nor create it.
    g.erase(50, -50);
    EXPECT_EQ(g.find(1, 1), nullptr);
    EXPECT_EQ(g.find(50, -50), nullptr);
    EXPECT_NE(g.find(-1, -1), nullptr);
    g.clear();
    EXPECT_EQ(g.find(-1, -1), nullptr);
}

TEST(LevelSolidGrid, MergeTakesLargerValuesAndOrsBits) {
    level_solid_grid target, source;
    cell& t = *target.insert_or_find(2, 0);
    t.damage = 3;
    t.friction = 50;
    t.bits.set(0);
    cell& s = *source.insert_or_find(1, 0);
    s.damage = 5;
    s.traction = 7;
    // Bit 1023 is the last of a cell's 32 * 32 pixels.
    s.bits.set(1023);
    source.insert_or_find(-1, -1)->bits.set(5);

    // The offset is added to the source's coordinates: (1, 0) lands on the existing (2, 0), and
    // (-1, -1) on (0, -1), which the merge has to create.
    target.merge(source, 1, 0);
    const cell& m = *target.find(2, 0);
    EXPECT_EQ(std::tie(m.friction, m.traction, m.damage), std::make_tuple(50, 7, 5));
    EXPECT_TRUE(m.bits.test(0));
    EXPECT_TRUE(m.bits.test(1023));
    EXPECT_FALSE(m.all_solid);
    ASSERT_NE(target.find(0, -1), nullptr);
    EXPECT_TRUE(target.find(0, -1)->bits.test(5));
    EXPECT_EQ(target.find(0, -1)->damage, -1);
}

TEST(LevelSolidGrid, AllSolidWinsAMerge) {
    level_solid_grid bits, full;
    bits.insert_or_find(0, 0)->bits.set(10);
    full.insert_or_find(0, 0)->all_solid = true;

    // Declared first and assigned afterwards, because copy construction would give an empty grid.
    level_solid_grid a;
    a = bits;
    a.merge(full, 0, 0);
    EXPECT_TRUE(a.find(0, 0)->all_solid);

    level_solid_grid b;
    b = full;
    b.merge(bits, 0, 0);
    EXPECT_TRUE(b.find(0, 0)->all_solid);
}

TEST(LevelSolidGrid, MergingAGridIntoItself) {
    level_solid_grid g;
    g.insert_or_find(0, 0)->all_solid = true;
    // The cell added at (1, 1) must not be taken as a source in its turn, or it would spread to
    // (2, 2).
    g.merge(g, 1, 1);
    EXPECT_TRUE(g.find(0, 0)->all_solid);
    EXPECT_TRUE(g.find(1, 1)->all_solid);
    EXPECT_EQ(g.find(2, 2), nullptr);
}

// A copied level starts without solidity; keeping a level's own solidity aside and putting it
// back copies it.
TEST(LevelSolidGrid, CopyStartsEmptyAssignmentCopiesCells) {
    level_solid_grid g;
    g.insert_or_find(-2, 3)->bits.set(7);
    g.insert_or_find(4, -1)->all_solid = true;

    const level_solid_grid copy(g);
    EXPECT_EQ(copy.find(-2, 3), nullptr);
    EXPECT_EQ(copy.find(4, -1), nullptr);

    level_solid_grid assigned;
    // Assignment replaces the old contents, so this cell must be gone afterwards.
    assigned.insert_or_find(9, 9);
    assigned = g;
    EXPECT_EQ(assigned.find(9, 9), nullptr);
    ASSERT_NE(assigned.find(-2, 3), nullptr);
    EXPECT_TRUE(assigned.find(-2, 3)->bits.test(7));
    EXPECT_TRUE(assigned.find(4, -1)->all_solid);
    // The copy owns cells of its own.
    g.find(-2, 3)->bits.reset(7);
    EXPECT_TRUE(assigned.find(-2, 3)->bits.test(7));
}

}  // namespace

namespace {

// A cell far out costs one cell, however far: the lists reach only so far.
TEST(LevelSolidGrid, CellsFarOutAreKeptApart) {
    level_solid_grid g;
    const int far = 1 << 25;
    // The last pair holds the outermost cells an int pixel can fall in: 2147483647 / 32 rounds
    // down to 67108863, and -2147483648 / 32 is -67108864.
    const std::vector<std::pair<int, int>> at = {
        {far, 0},       {0, -far}, {-far, far},          {1023, 0},
        {-1024, -1024}, {1024, 5}, {67108863, -67108864}};
    for (std::size_t i = 0; i < at.size(); ++i)
        g.insert_or_find(at[i].first, at[i].second)->damage = int(i);
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(g.find(at[i].first, at[i].second), nullptr) << i;
        EXPECT_EQ(g.find(at[i].first, at[i].second)->damage, int(i));
    }
    EXPECT_EQ(g.find(far, 1), nullptr);
    EXPECT_EQ(g.find(1025, 5), nullptr);

    level_solid_grid merged;
    // (far, 0) moves to (far - 1, 1) and (1024, 5) to (1023, 6).
    merged.merge(g, -1, 1);
    EXPECT_NE(merged.find(far - 1, 1), nullptr);
    EXPECT_NE(merged.find(1023, 6), nullptr);
    level_solid_grid copied;
    copied = g;
    EXPECT_EQ(copied.find(-far, far)->damage, 2);

    g.erase(far, 0);
    EXPECT_EQ(g.find(far, 0), nullptr);
    g.clear();
    EXPECT_EQ(g.find(0, -far), nullptr);
}

// A row or column filled past the first lists' reach keeps growing its lists, over cells that were
// kept apart before it reached them; a cell far beyond stays apart.
TEST(LevelSolidGrid, WideRowsGrowOverCellsKeptApart) {
    level_solid_grid g;
    // These four lie within the row and column filled below, whose insertions must find them again
    // with their damage intact.
    g.insert_or_find(3000, 2)->damage = 7;
    g.insert_or_find(-3000, 2)->damage = 8;
    g.insert_or_find(5, 3000)->damage = 9;
    g.insert_or_find(5, -3000)->damage = 10;
    for (int x = -4000; x < 4000; ++x)
        g.insert_or_find(x, 2);
    for (int y = -4000; y < 4000; ++y)
        g.insert_or_find(5, y);
    g.insert_or_find(1 << 25, 2)->damage = 11;
    EXPECT_EQ(g.find(3000, 2)->damage, 7);
    EXPECT_EQ(g.find(-3000, 2)->damage, 8);
    EXPECT_EQ(g.find(5, 3000)->damage, 9);
    EXPECT_EQ(g.find(5, -3000)->damage, 10);
    EXPECT_EQ(g.find(1 << 25, 2)->damage, 11);
    EXPECT_EQ(g.find(4000, 2), nullptr);
    int cells = 0;
    g.for_each_cell([&cells](int, int, const level_solid_grid::cell&) { ++cells; });
    // The row has 8000 cells, the column adds 7999 because both share (5, 2), and the far cell is
    // one more. A cell kept both apart and in the lists would be counted twice.
    EXPECT_EQ(cells, 8000 + 7999 + 1);

    // No second copy may turn up once a cell that began apart is erased.
    g.erase(3000, 2);
    g.erase(5, -3000);
    EXPECT_EQ(g.find(3000, 2), nullptr);
    EXPECT_EQ(g.find(5, -3000), nullptr);
    level_solid_grid copied;
    copied = g;
    EXPECT_EQ(copied.find(-3000, 2)->damage, 8);
    EXPECT_EQ(copied.find(1 << 25, 2)->damage, 11);
}

}  // namespace
