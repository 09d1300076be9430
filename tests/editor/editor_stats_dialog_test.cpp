// The statistics dialog: the level's play records counted by kind, for the whole level and for
// the selected tiles, read from the level's local statistics file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_stats_dialog.hpp"
#include "editor_dialog_test_support.hpp"
#include "editor_test_access.hpp"
#include "editor_test_support.hpp"
#include "runtime/stats.hpp"

namespace {

using editor_dialog_test::texts;
using stats::const_record_ptr;

// Appends the records in blocks by kind, so records(5, 1) is five moves followed by one death. A
// caller that needs another order, or null entries, changes the returned vector.
std::vector<const_record_ptr> records(int moves, int deaths, int quits = 0, int loads = 0) {
    std::vector<const_record_ptr> out;
    for (int i = 0; i < moves; ++i)
        out.push_back(std::make_shared<stats::player_move_record>(point(i, 0), point(0, i)));
    for (int i = 0; i < deaths; ++i) out.push_back(std::make_shared<stats::die_record>(point()));
    for (int i = 0; i < quits; ++i) out.push_back(std::make_shared<stats::quit_record>(point()));
    for (int i = 0; i < loads; ++i) out.push_back(std::make_shared<stats::load_level_record>(9));
    return out;
}

// Whole maps are compared, so a row too many fails as surely as a missing one. "die" and "move"
// are expected even at 0, "load" and "quit" only when such records exist, and "Seconds per Death"
// only with a death to divide by. The expected times fit one second for five moves, rounded down:
// 12 moves give 2, 4 give 0.
TEST(EditorStatsTable, CountsInTheOrderShown) {
    typedef std::map<std::string, int> rows;
    struct table_case {
        const char* name;
        std::vector<const_record_ptr> records;
        rows expected;
    };
    // One null goes among the moves and one at the very end, so skipping has to work in both
    // places. The expected rows are those of records(5, 1) alone.
    std::vector<const_record_ptr> with_nulls = records(5, 1);
    with_nulls.insert(with_nulls.begin() + 2, nullptr);
    with_nulls.push_back(nullptr);
    const table_case cases[] = {
        {"12 moves, 2 deaths", records(12, 2),
         {{"Seconds per Death", 1}, {"Time Played", 2}, {"die", 2}, {"move", 12}}},
        {"4 moves, 1 death", records(4, 1),
         {{"Seconds per Death", 0}, {"Time Played", 0}, {"die", 1}, {"move", 4}}},
        {"no death", records(10, 0, 3, 1),
         {{"Time Played", 2}, {"die", 0}, {"load", 1}, {"move", 10}, {"quit", 3}}},
        {"nothing", {}, {{"Time Played", 0}, {"die", 0}, {"move", 0}}},
        {"null entries skipped", with_nulls,
         {{"Seconds per Death", 1}, {"Time Played", 1}, {"die", 1}, {"move", 5}}},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor_dialogs::count_stats(c.records), c.expected);
    }
}

// A cell is the point divided by 32 and rounded down, also below zero: 63 gives 1 and 64 gives 2,
// while -1 and -32 give -1 and -33 gives -2. Rounding toward zero would put -1 in cell 0.
TEST(EditorStatsTable, APointLiesInTheCellOfItsWholeTiles) {
    struct cell_case {
        point p;
        point cell;
    };
    const cell_case cases[] = {
        {point(63, 40), point(1, 1)},  {point(64, 40), point(2, 1)}, {point(0, 0), point(0, 0)},
        {point(31, 31), point(0, 0)},  {point(-1, 0), point(-1, 0)}, {point(-32, -33), point(-1, -2)},
    };
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.p.to_string());
        EXPECT_TRUE(editor_dialogs::in_tile_selection({c.cell}, c.p));
        // The neighbours to the right and above must not match, which catches a cell that is one
        // off on either axis.
        EXPECT_FALSE(editor_dialogs::in_tile_selection({point(c.cell.x + 1, c.cell.y)}, c.p));
        EXPECT_FALSE(editor_dialogs::in_tile_selection({point(c.cell.x, c.cell.y - 1)}, c.p));
    }
}

class EditorStatsDialog : public editor_screen {};

TEST_F(EditorStatsDialog, TheWholeLevelAndTheSelectionFromTheLocalFile) {
    // A move counts where it started, a load at (0, 0).
    ASSERT_TRUE(stats::replace_local_file(
        "meadow.cfg",
        "[die]\npos=\"63,40\"\n[/die]\n"
        "[die]\npos=\"64,40\"\n[/die]\n"
        "[move]\nsrc=\"40,40\"\ndst=\"900,900\"\n[/move]\n"
        "[move]\nsrc=\"900,900\"\ndst=\"40,40\"\n[/move]\n"
        "[quit]\npos=\"500,300\"\n[/quit]\n"
        "[load]\nms=\"120\"\n[/load]\n"));
    editor& e = open("meadow.cfg");
    // The records have to be loaded before a dialog is made, since the dialogs below count what
    // the editor holds.
    editor_test_access::load_stats(e);
    ASSERT_EQ(e.stats_records().size(), 6u);

    // The texts run title first, then name and value in turn. Two moves are too few for a full
    // second, so both times are 0.
    const std::vector<std::string> whole = {
        "Statistics (whole level)", "Seconds per Death", "0", "Time Played", "0", "die", "2", "load", "1", "move", "2",
        "quit", "1"};
    {
        const editor_dialogs::editor_stats_dialog d(e);
        EXPECT_EQ(texts(d), whole) << "no tile selected, no second table";
        EXPECT_EQ(d.width(), 800);
        EXPECT_EQ(d.height(), 600);
    }

    struct selection_case {
        const char* name;
        editor::tile_selection cells;
        std::vector<std::string> table;
    };
    // Cell (1, 1) covers 32 to 63 on both axes: it holds the death at (63, 40) and the move from
    // (40, 40), but not the move that only ends there. The death at (64, 40) falls in cell (2, 1).
    // Cell (10, 10) holds no record and still gets the rows that are shown at 0.
    const selection_case cases[] = {
        {"the cell (1, 1)", {point(1, 1)},
         {"Seconds per Death", "0", "Time Played", "0", "die", "1", "move", "1"}},
        {"the cell (2, 1)", {point(2, 1)},
         {"Seconds per Death", "0", "Time Played", "0", "die", "1", "move", "0"}},
        {"with the cell (0, 0)", {point(0, 0), point(1, 1)},
         {"Seconds per Death", "0", "Time Played", "0", "die", "1", "load", "1", "move", "1"}},
        {"cells holding nothing", {point(10, 10)}, {"Time Played", "0", "die", "0", "move", "0"}},
    };
    for (const selection_case& c : cases) {
        SCOPED_TRACE(c.name);
        e.set_selection(c.cells);
        // A new dialog is made after each change of selection. The first table must stay that of
        // the whole level, with the selection's table after it.
        const editor_dialogs::editor_stats_dialog d(e);
        std::vector<std::string> expected = whole;
        expected.push_back("Statistics (selection)");
        expected.insert(expected.end(), c.table.begin(), c.table.end());
        EXPECT_EQ(texts(d), expected);
    }

    e.set_selection({point(1, 1), point(2, 1)});
    const editor_dialogs::editor_stats_dialog d(e);
    start_frame();
    d.draw();
    const std::vector<std::uint32_t> f = finish_frame("statistics");
    // Opaque black behind the tables, with the titles light on it.
    EXPECT_EQ(at(f, 790, 590) & 0xffffff, 0u);
    // Counts the pixels with a bright low byte in the top left strip of 300 by 40, where the first
    // title is drawn.
    int light = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) light += (at(f, x, y) & 0xff) > 180;
    EXPECT_GT(light, 200);
}

TEST_F(EditorStatsDialog, DetailsShowsTheDialogUntilEscape) {
    editor& e = open("meadow.cfg");
    editor_menu_dialog menu(e, 580, 40);
    // The key is queued before the action runs, because the dialog reads its events inside that
    // call and needs the Escape to return.
    input_test_support::push(input_test_support::key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    menu.statistics_menu()[0].action();
    for (const SDL_Event& left : input_test_support::take_queue())
        EXPECT_NE(left.type, SDL_KEYDOWN) << "the dialog took the key";
}

}  // namespace
