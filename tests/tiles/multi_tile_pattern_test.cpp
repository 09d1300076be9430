/*
 * Checks how multi_tile_pattern turns KSN text into a grid of cells, each with an expression and
 * the tile entries its labels place. The helpers write that text and reduce a cell's entries to
 * sheet cell numbers, so a test can compare a whole cell with a short list of integers. Later
 * tests cover generated ranges, fatal input, the choice of an alternative and the order in which
 * cells are matched.
 */
#include "tiles/multi_tile_pattern.hpp"

#include <gtest/gtest.h>

#include "tile_test_support.hpp"

namespace {

typedef tile_fixture MultiTilePattern;

// Children go in as raw text right before the closing tag, so a non-empty string has to end in a
// newline, as definition() and the range literals do.
multi_tile_pattern rule(const std::string& attributes, const std::string& children = "") {
    return multi_tile_pattern(
        parse("[multi_tile_pattern]\n" + attributes + "\n" + children + "[/multi_tile_pattern]\n"));
}

std::string definition(const std::string& name, const std::string& keys = "") {
    return "[" + name + "]\nimage=tiles.png\n" + keys + "\n[/" + name + "]\n";
}

// The sheet cells of a cell's entries, -1 for an entry without a definition.
std::vector<int> cells_at(const multi_tile_pattern& p, int x, int y) {
    std::vector<int> out;
    for (const auto& e : p.tile_at(x, y).tiles)
        out.push_back(e.object ? e.object->tiles()[0] : -1);
    return out;
}

TEST_F(MultiTilePattern, CellsLabelsAndDefinitions) {
    const multi_tile_pattern p =
        rule("id=m\npattern=\"a->x->y, ->z\n b ->x, a->->w\"",
             definition("x", "tiles=01") + definition("y", "tiles=02\nzorder=4") +
                 definition("unused", "tiles=09"));
    EXPECT_EQ(p.width(), 2);
    EXPECT_EQ(p.height(), 2);
    EXPECT_EQ(p.chance(), 100);
    EXPECT_EQ(p.tile_at(0, 0).regex, get_regex_from_pool("a"));
    // A cell of labels alone has the empty expression.
    EXPECT_EQ(p.tile_at(1, 0).regex, empty_regex());
    // The spaces around b in the pattern are not part of its expression.
    EXPECT_EQ(p.tile_at(0, 1).regex, get_regex_from_pool("b"));
    EXPECT_EQ(cells_at(p, 0, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(p.tile_at(0, 0).tiles[0].zorder, multi_tile_pattern::no_zorder);
    EXPECT_EQ(p.tile_at(0, 0).tiles[1].zorder, 4);
    EXPECT_EQ(cells_at(p, 1, 0), (std::vector<int>{-1}));
    // Two markers in a row: an empty label, then w.
    EXPECT_EQ(cells_at(p, 1, 1), (std::vector<int>{-1, -1}));
}

TEST_F(MultiTilePattern, RangeNumbersSheetCellsAcrossNineToA) {
    const multi_tile_pattern p =
        rule("pattern=\"a->p,a->q,a->r\na->s,a->t,a->u\"",
             "[range]\nfrom=p\nto=u\ntiles=09\nimage=tiles.png\n[/range]\n");
    // The start cell is hexadecimal; a column to the right adds 1 and a row down adds 0x10. So q
    // is 0x09 + 1 = 0x0a, s is 0x09 + 0x10 = 0x19 and u is 0x1b.
    EXPECT_EQ(cells_at(p, 0, 0), std::vector<int>{0x09});
    EXPECT_EQ(cells_at(p, 1, 0), std::vector<int>{0x0a});
    EXPECT_EQ(cells_at(p, 2, 0), std::vector<int>{0x0b});
    EXPECT_EQ(cells_at(p, 0, 1), std::vector<int>{0x19});
    EXPECT_EQ(cells_at(p, 2, 1), std::vector<int>{0x1b});
}

TEST_F(MultiTilePattern, RangeWithZorderAddsItsOwnEntry) {
    const multi_tile_pattern p =
        rule("pattern=\"a->p,a->q\"", definition("p", "tiles=33") +
                                          "[range]\nfrom=p\nto=q\ntiles=10\nimage=tiles.png\n"
                                          "zorder=2\n[/range]\n");
    // p keeps its written 0x33 and the range's tile follows as a second entry. q has no written
    // definition, so its label's own entry stays at -1 ahead of the generated 0x11.
    EXPECT_EQ(cells_at(p, 0, 0), (std::vector<int>{0x33, 0x10}));
    EXPECT_EQ(p.tile_at(0, 0).tiles[1].zorder, 2);
    EXPECT_EQ(cells_at(p, 1, 0), (std::vector<int>{-1, 0x11}));
}

TEST_F(MultiTilePattern, WrittenChildAndFirstRangeWin) {
    const std::string range_a = "[range]\nfrom=p\nto=q\ntiles=10\nimage=tiles.png\n[/range]\n";
    const std::string range_b = "[range]\nfrom=p\nto=q\ntiles=20\nimage=tiles.png\n[/range]\n";
    const multi_tile_pattern written =
        rule("pattern=\"a->p,a->q\"", range_a + definition("q", "tiles=55"));
    EXPECT_EQ(cells_at(written, 0, 0), std::vector<int>{0x10});
    // The range would give q 0x10 + 1 = 0x11, but the written child takes precedence.
    EXPECT_EQ(cells_at(written, 1, 0), std::vector<int>{0x55});
    const multi_tile_pattern twice = rule("pattern=\"a->p,a->q\"", range_a + range_b);
    // range_b would have given 0x21. Two ranges over the same labels are accepted; the third one
    // below is fatal.
    EXPECT_EQ(cells_at(twice, 1, 0), std::vector<int>{0x11});
    EXPECT_DEATH(rule("pattern=\"a->p,a->q\"", range_a + range_b + range_a),
                 "IN CALCULATING RANGE FOR MTP  TILE p APPEARS MULTIPLE TIMES");
}

TEST_F(MultiTilePattern, RangeFromRightOfToGeneratesNothing) {
    const multi_tile_pattern p =
        rule("pattern=\"a,a->p\na->q,a\"",
             "[range]\nfrom=p\nto=q\ntiles=10\nimage=tiles.png\n[/range]\n");
    // p is at column 1 and q at column 0, so no columns run from p to q. That is not an error:
    // both labels stay without a tile.
    EXPECT_EQ(cells_at(p, 1, 0), std::vector<int>{-1});
    EXPECT_EQ(cells_at(p, 0, 1), std::vector<int>{-1});
}

TEST_F(MultiTilePattern, BrokenElementsAreFatal) {
    struct fatal_case {
        const char* pattern;
        const char* children;
        const char* message;
    };
    // The messages are regular expressions, hence the escaped brackets, and need to match only
    // part of the error output. The first pattern has rows of 3, 3 and 2 cells.
    const std::vector<fatal_case> cases = {
        {"a,b,c\nd,e,f\ng,h", "", "Inconsistent multi_tile_pattern size in pattern a,b,c"},
        // A blank line is a row of one empty cell.
        {"a,b\n\nc,d", "", "Inconsistent multi_tile_pattern size in pattern a,b"},
        {"a->p", "[range]\nto=p\ntiles=00\n[/range]\n",
         "MTP r DOES NOT HAVE from SPECIFIED IN RANGE: \\[range\\]"},
        {"a->p", "[range]\nfrom=p\ntiles=00\n[/range]\n",
         "MTP r DOES NOT HAVE to SPECIFIED IN RANGE"},
        {"a->p,a->q", "[range]\nfrom=p\nto=q\ntiles=0\n[/range]\n",
         "In range for MTP r the tiles attribute is not in the correct format"},
        {"a->p,a->p->q", "[range]\nfrom=p\nto=q\ntiles=00\n[/range]\n",
         "the cell p is ambiguous since it appears multiple times"},
        {"a->p", "[range]\nfrom=x\nto=p\ntiles=00\n[/range]\n",
         "In multi_tile_pattern range specification for r the cell 'x' was not found"},
        {"a->p", "[range]\nfrom=p\nto=x\ntiles=00\n[/range]\n", "the cell x was not found"},
        {"a->p->q", "[range]\nfrom=p\nto=q\ntiles=00\n[/range]\n",
         "the cell q comes before the cell p"},
        {"a->p", "[p]\ntiles=00\n[/p]\n", "object node has no image\n\\[p\\]"},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.message);
        // The statement dies in a child process, so the loop can go on to the next case.
        EXPECT_DEATH(rule(std::string("id=r\npattern=\"") + c.pattern + "\"", c.children),
                     c.message);
    }
}

TEST_F(MultiTilePattern, AlternativesChanceAndChoice) {
    const multi_tile_pattern p =
        rule("pattern=\"a->x\"\nchance=abc", definition("x", "tiles=01") + "[alternative]\n" +
                                                 definition("x", "tiles=02") +
                                                 "[/alternative]\n[alternative]\npattern=\"b->x\"\n"
                                                 "chance=40\n[/alternative]\n");
    // A chance that is not a number reads as 0, not as the default of 100.
    EXPECT_EQ(p.chance(), 0);
    // The argument cycles through the alternatives in written order and then the pattern itself: 0
    // gives the first, 1 the second, 2 gives p, and 3 starts over.
    const int picks[] = {2, 3, 1, 2, 3, 1};
    for (int n = 0; n < 6; ++n) {
        const multi_tile_pattern& a = p.choose_random_alternative(n);
        // The first alternative writes no pattern and takes its parent's, so its expression is a,
        // like p's; only the address tells those two apart.
        const int which = &a == &p ? 1 : a.tile_at(0, 0).regex == get_regex_from_pool("a") ? 2 : 3;
        EXPECT_EQ(which, picks[n]) << n;
    }
    const multi_tile_pattern& second = p.choose_random_alternative(1);
    EXPECT_EQ(second.chance(), 40);
    // Labels are not inherited: the alternative without its own definition places nothing.
    EXPECT_EQ(cells_at(second, 0, 0), std::vector<int>{-1});
    EXPECT_EQ(cells_at(p.choose_random_alternative(0), 0, 0), std::vector<int>{2});
    const multi_tile_pattern solo = rule("pattern=a");
    EXPECT_EQ(&solo.choose_random_alternative(7), &solo);
}

TEST_F(MultiTilePattern, MatchOrderPutsLongRunsAndADifferentTestFirst) {
    const multi_tile_pattern p = rule("pattern=\"x,x,x\n,x,y\"");
    std::vector<std::pair<int, int>> order;
    std::vector<int> runs;
    for (const auto& c : p.match_order()) {
        order.emplace_back(c.x, c.y);
        runs.push_back(c.run);
    }
    // The longest run of x leads, then y and the empty expression get their turn before the
    // remaining x cells, which follow by falling run.
    EXPECT_EQ(order,
              (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {0, 1}, {1, 0}, {0, 0}, {1, 1}}));
    // A run counts the cells directly to the left with the same expression: 2 for (2, 0), 1 for
    // (1, 0), and 0 for (1, 1), whose left neighbour is empty.
    EXPECT_EQ(runs, (std::vector<int>{2, 0, 0, 1, 0, 0}));
}

}  // namespace
