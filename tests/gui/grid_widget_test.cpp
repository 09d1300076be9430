/*
 * Drives a grid of probe cells through layout, scrolling, keyboard, mouse and assertion checks.
 * Most tests build a grid directly, feed it events one at a time and read back its state, the
 * arguments of its callbacks and the lines it prints. The dialog test instead queues a whole
 * session of events, lets the modal loop consume them, and then compares the drawn frame with
 * colours and skin pieces worked out from the final scroll offset. Many expected numbers are
 * derived from cell sizes, so a changed size means working them out again.
 */
#include "gui/grid_widget.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "gui/dialog.hpp"
#include "gui_test_support.hpp"
#include "widget_test_support.hpp"

using namespace input_test_support;

namespace {

class Grid : public gui_test {};

probe_ptr cell(int w, int h) {
    return std::make_shared<probe>(w, h);
}

// Rows of one cell each, w x h.
void add_rows(gui::grid& g, int rows, int w, int h) {
    for (int r = 0; r < rows; ++r)
        g.add_row({cell(w, h)});
}

}  // namespace

TEST_F(Grid, AlignsCellsInTheirColumnsAndCentresThemInTheRow) {
    gui::grid g(3);
    EXPECT_EQ(g.height(), 0);
    EXPECT_EQ(g.row_at(0, 0), -1);
    g.set_align(1, gui::grid::ALIGN_CENTER).set_align(2, gui::grid::ALIGN_RIGHT);
    auto a = cell(20, 15), b = cell(15, 10), c = cell(15, 10);
    g.add_row({a, cell(20, 10), cell(20, 10)});
    g.add_row({cell(20, 10), b, c});
    EXPECT_EQ(g.width(), 60);
    // Both rows are as tall as the tallest cell, 15, although the second row holds only cells of
    // height 10.
    EXPECT_EQ(g.height(), 30);
    EXPECT_EQ(b->x(), 20 + 2) << "5 narrower than its column, centred";
    EXPECT_EQ(c->x(), 40 + 5);
    EXPECT_EQ(b->y(), 15 + 2) << "15 / 2 - 10 / 2 below the row's top";
    EXPECT_EQ(a->y(), 0);
    EXPECT_EQ(g.visible_cells().size(), 6u);

    g.set_hpad(10);
    // The new cell asks for 25 + 10 = 35 and widens its column; the null cells ask for nothing, so
    // column 1 stays at 20 without padding.
    g.add_row({cell(25, 5), nullptr, nullptr});
    EXPECT_EQ(g.col_width(0), 35) << "padding counts for rows added after it";
    EXPECT_EQ(g.col_width(1), 20);
    g.set_col_width(1, 50);
    EXPECT_EQ(g.width(), 35 + 50 + 20);
    EXPECT_EQ(b->x(), 35 + 17) << "laid out again: (50 - 15) / 2";
}

TEST_F(Grid, AFinishedRowFillsWithEmptyCellsThatTakeNoEvents) {
    gui::grid g(3);
    g.finish_row();
    EXPECT_EQ(g.nrows(), 0) << "no pending cell, no row";
    auto only = cell(10, 10);
    // One cell is pending in a grid of three columns. The two places that are filled in add no
    // width and do not show up among the visible cells.
    g.add_col(only).finish_row();
    EXPECT_EQ(g.nrows(), 1);
    EXPECT_EQ(g.width(), 10);
    EXPECT_EQ(g.visible_cells().size(), 1u);
    only->claims = true;
    EXPECT_TRUE(g.process_event(button_event(SDL_MOUSEBUTTONDOWN, 5, 5), false));
}

TEST_F(Grid, AMaximumHeightShowsWholeRowsAndScrolls) {
    const struct {
        int rows, height;
        bool bar;
    } cases[] = {{3, 90, false}, {4, 90, true}, {10, 90, true}};
    // The height is cut to whole rows: 100 / 30 = 3 rows, or 90 pixels. Three rows fit exactly and
    // need no bar; the fourth is the first to bring one.
    for (const auto& c : cases) {
        gui::grid g(1);
        g.set_max_height(100);
        add_rows(g, c.rows, 10, 30);
        EXPECT_EQ(g.height(), c.height) << c.rows;
        EXPECT_EQ(bool(g.scrollbar()), c.bar) << c.rows;
    }
    gui::grid small(1);
    small.set_max_height(20);
    add_rows(small, 2, 10, 30);
    EXPECT_EQ(small.height(), 0) << "less than one row";

    gui::grid g(1);
    g.set_max_height(100);
    add_rows(g, 5, 10, 30);
    EXPECT_EQ(g.visible_cells().size(), 3u);
    // Scrolling by one row keeps three cells visible, and the first of them lies at 0 because cell
    // positions are taken after the offset is subtracted.
    g.set_yscroll(30);
    EXPECT_EQ(g.visible_cells().size(), 3u);
    EXPECT_EQ(g.visible_cells().front()->y(), 0);
    EXPECT_EQ(g.scroll_step(), 30);
}

TEST_F(Grid, UpAndDownMoveTheHighlightAndWrap) {
    const struct {
        int from;
        SDLKey key;
        int to;
    } cases[] = {{0, SDLK_UP, 3},   {3, SDLK_DOWN, 0}, {-1, SDLK_DOWN, 0},
                 {-1, SDLK_UP, -2}, {1, SDLK_DOWN, 2}, {2, SDLK_UP, 1}};
    // With four rows, Down from row 3 comes round to 0 and Up from row 0 to 3. A start of -1 means
    // that no row is highlighted, so Down goes to row 0.
    for (const auto& c : cases) {
        gui::grid g(1);
        add_rows(g, 4, 10, 10);
        g.set_keyboard_navigation(true);
        g.set_selected_row(c.from);
        EXPECT_TRUE(g.process_event(key_event(SDL_KEYDOWN, c.key), false));
        EXPECT_EQ(g.selected_row(), c.to) << c.from;
    }
    // Keyboard navigation is off unless asked for: the key is left unclaimed and no row becomes
    // highlighted.
    gui::grid off(1);
    add_rows(off, 4, 10, 10);
    EXPECT_FALSE(off.process_event(key_event(SDL_KEYDOWN, SDLK_DOWN), false));
    EXPECT_EQ(off.selected_row(), -1);
}

TEST_F(Grid, ClicksReportTheirRowOrMinusOneOnTheEdgesAndOutside) {
    gui::grid g(1);
    add_rows(g, 3, 40, 10);
    // The grid now spans x 10 to 50 and y 10 to 40, so a click at y 25 falls in row (25 - 10) / 10
    // = 1. Points exactly on x 10, x 50 or y 10 count as outside.
    g.set_loc(10, 10);
    g.allow_selection();
    std::vector<int> selected, hovered, row_calls;
    g.register_selection_callback([&](int r) { selected.push_back(r); });
    g.register_mouseover_callback([&](int r) { hovered.push_back(r); });
    // Row callbacks belong to rows by order of registration: the first goes to row 0, the null one
    // to row 1.
    g.register_row_selection_callback([&] { row_calls.push_back(0); });
    g.register_row_selection_callback(nullptr);

    diagnostics::capture log;
    const struct {
        int x, y, row;
    } clicks[] = {{20, 15, 0},  {20, 25, 1},  {20, 35, 2},   {10, 15, -1},
                  {20, 10, -1}, {50, 15, -1}, {200, 200, -1}};
    for (const auto& c : clicks) {
        EXPECT_FALSE(g.process_event(button_event(SDL_MOUSEBUTTONDOWN, c.x, c.y), false));
        EXPECT_EQ(selected.back(), c.row) << c.x << "," << c.y;
    }
    EXPECT_EQ(row_calls.size(), 1u) << "row 1 has an empty callback, row 2 none";
    EXPECT_EQ(log.take(),
              "SELECT ROW: 0\nROW CB: 0\nSELECT ROW: 1\nSELECT ROW: 2\nSELECT ROW: -1\n"
              "SELECT ROW: -1\nSELECT ROW: -1\nSELECT ROW: -1\n");
    EXPECT_EQ(g.selected_row(), -1) << "clicks leave the highlight alone";

    // The callback runs when the row under the pointer changes: entering row 1 reports 1, moving
    // within it reports nothing, and leaving reports -1.
    g.process_event(motion_event(20, 25), false);
    g.process_event(motion_event(21, 26), false);
    g.process_event(motion_event(100, 25), false);
    EXPECT_EQ(hovered, (std::vector<int>{1, -1}));

    // Claiming applies to presses outside the grid as well, which is why the far point 200, 200 is
    // used.
    g.set_claim_clicks(true);
    EXPECT_TRUE(g.process_event(button_event(SDL_MOUSEBUTTONDOWN, 200, 200), false));
    log.take();
}

TEST_F(Grid, WithClicksUnclaimedTheCellUnderTheClickSeesIt) {
    gui::grid g(2);
    auto left = cell(30, 10), right = cell(30, 10);
    g.add_row({left, right});
    g.set_loc(100, 50);
    g.allow_selection();
    diagnostics::capture log;
    // 145 - 100 = 45 and 55 - 50 = 5. The cell starts at 30 within the grid, so a position
    // relative to the cell would have been 15.
    g.process_event(button_event(SDL_MOUSEBUTTONDOWN, 145, 55), false);
    EXPECT_EQ(right->last_x, 45) << "relative to the grid";
    EXPECT_EQ(right->last_y, 5);
}

TEST_F(Grid, AGridWithoutRowHeightHasNoRowToHit) {
    gui::grid g(1);
    // The grid gets an area but no rows, so the point is inside it while there is no row height to
    // work a row out from. The press must still be reported, as -1.
    g.set_dim(50, 50);
    g.allow_selection();
    std::vector<int> selected;
    g.register_selection_callback([&](int r) { selected.push_back(r); });
    diagnostics::capture log;
    EXPECT_EQ(g.row_at(10, 10), -1);
    g.process_event(button_event(SDL_MOUSEBUTTONDOWN, 10, 10), false);
    EXPECT_EQ(selected, std::vector<int>{-1});
}

TEST_F(Grid, ColumnsOutsideTheGridStopTheProgram) {
    // Column 2 is the first one past the end of a two-column grid, and -1 the first one before it.
    // Each death check runs in a child process, so the test itself goes on.
    EXPECT_DEATH(gui::grid(2).set_col_width(2, 10),
                 "col >= 0 && col < ncols_ in gui::grid& gui::grid::set_col_width");
    EXPECT_DEATH(gui::grid(2).set_align(-1, gui::grid::ALIGN_LEFT),
                 "col >= 0 && col < ncols_ in gui::grid& gui::grid::set_align");
    EXPECT_DEATH(gui::grid(2).add_row({cell(1, 1)}), "widgets.size\\(\\) == ncols_");
}

namespace {

// For rows 0 to 49 red runs from 40 to 236 and green from 250 down to 103, so no channel wraps and
// each row has its own colour.
SDL_Color row_colour(int row) {
    return SDL_Color{Uint8(40 + row * 4), Uint8(250 - row * 3), Uint8(90), 1};
}

// The device state is set beside the queued events; as the presses are queued before the loop
// runs, the last call decides where the pointer is left.
void push_press(Uint8 button, int x, int y) {
    devices().x = x;
    devices().y = y;
    push(motion_event(x, y));
    push(button_event(SDL_MOUSEBUTTONDOWN, x, y, button));
    push(button_event(SDL_MOUSEBUTTONUP, x, y, button));
}

}  // namespace

// Fifty rows seen ten at a time, scrolled by the bar's arrow, its handle and the wheel, and a
// row picked by a click, all through the modal loop; then the grid as the player sees it.
TEST_F(Grid, AListOfFiftyRowsScrollsAndPicksARowInAModalDialog) {
    gui::dialog d(0, 0, 256, 192);
    auto g = std::make_shared<gui::grid>(1);
    g->set_max_height(100);
    g->set_hpad(20);
    g->allow_selection();
    g->set_claim_clicks(true);
    std::vector<int> picked;
    g->register_selection_callback([&](int r) { picked.push_back(r); });
    for (int r = 0; r < 50; ++r) {
        auto c = cell(40, 10);
        const SDL_Color col = row_colour(r);
        c->set_colour(col.r, col.g, col.b);
        g->add_row({c});
    }
    d.add_widget(g, 20, 20);
    ASSERT_TRUE(g->scrollbar());
    // The bar: x 80 to 96, arrows 16 tall, a track of 68 for 500 pixels of rows.
    devices().buttons = SDL_BUTTON(1);
    push_press(SDL_BUTTON_WHEELDOWN, 88, 110);  // 10
    push_press(SDL_BUTTON_LEFT, 88, 110);       // 20
    // The handle lies at 36 + 20 * 68 / 500 = 38; dragging it 34 pixels down is 250 more.
    devices().x = 88;
    // With a handle 13 long starting at 38, y 42 lies on the handle, so the press takes hold of it
    // rather than of the track.
    devices().y = 42;
    push(button_event(SDL_MOUSEBUTTONDOWN, 88, 42));
    push(motion_event(88, 76));
    push(button_event(SDL_MOUSEBUTTONUP, 88, 76));
    push_press(SDL_BUTTON_WHEELUP, 88, 25);  // 260
    // Row (55 - 20 + 260) / 10.
    push_press(SDL_BUTTON_LEFT, 30, 55);
    // Queued last so that the modal loop ends once the other events are handled.
    push(key_event(SDL_KEYDOWN, SDLK_ESCAPE));
    diagnostics::capture log;
    d.show_modal();
    // A single line: the presses and wheel turns over the bar must not count as picking a row.
    EXPECT_EQ(log.take(), "SELECT ROW: 29\n");
    EXPECT_EQ(picked, std::vector<int>{29});
    EXPECT_EQ(g->yscroll(), 260);
    EXPECT_EQ(g->scrollbar()->position(), 260);
    EXPECT_EQ(g->selected_row(), 29) << "the pointer rests on it";

    gl_test_support::clear_to(0, 0, 0);
    d.draw();
    const std::vector<std::uint32_t> frame = gl_test_support::read_frame(0, 0, 256, 192);
    auto at = [&](int x, int y) { return frame[size_t(y) * 256 + x]; };
    // Row 26 at the top, the highlighted row 29 three rows down.
    for (int k = 0; k < 10; ++k) {
        const SDL_Color col = row_colour(26 + k);
        EXPECT_EQ(at(25, 25 + 10 * k), rgba_word(col.r, col.g, col.b)) << k;
    }
    // x 70 is right of the 40-pixel cells, which end at 60, but still inside the padded column,
    // which ends at 80. Only the background and the highlight show there.
    const std::uint32_t plain = at(70, 45), lit = at(70, 55);
    auto channel = [](std::uint32_t w, int shift) { return int((w >> shift) & 0xff); };
    // The highlight is red blended at half strength: red moves halfway to 255, green and blue are
    // halved. The margin of 2 allows for rounding.
    EXPECT_NEAR(channel(lit, 0), (255 + channel(plain, 0)) / 2, 2);
    EXPECT_NEAR(channel(lit, 8), channel(plain, 8) / 2, 2);
    EXPECT_NEAR(channel(lit, 16), channel(plain, 16) / 2, 2);

    // The bar's pieces where the offset puts them: the handle at 36 + 260 * 68 / 500 = 71, 13
    // long. The stretched track and middle sample rows on texel borders, so only the pieces
    // drawn at their own size are compared exactly.
    const auto widgets = pixel_model::load("images/gui/widgets.png");
    pixel_model want(256, 192, 0);
    // The frame itself is the starting point, so the comparison can differ only where a section is
    // drawn over it below.
    want.paste(0, 0, 256, 192, frame);
    auto section = [&](const char* id, int y, int h) {
        want.draw_section(widgets, gui_section::get(id)->area(), 80, y, 16, h);
    };
    section("scrollbar-vertical-up-arrow", 20, 16);
    section("scrollbar-vertical-down-arrow", 104, 16);
    // The handle's length is 100 * 68 / 500 = 13. Its bottom piece starts at 80 and covers the
    // five rows up to 84.
    section("scrollbar-vertical-handle-bottom", 71 + 13 + 1 - 5, 5);
    section("scrollbar-vertical-handle-top", 71, 5);
    EXPECT_TRUE(gl_test_support::frame_matches("", 0, 0, 256, 192, want.words()));
    EXPECT_NE(at(88, 77), at(88, 40)) << "the handle has left the top of the track";
}
