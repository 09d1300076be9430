// The tile tools' palette: the tilesets of one category with the current one framed, "," and "."
// stepping within the category, the popup of categories, and the previews drawn to fit.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/preview_tileset_widget.hpp"
#include "editor_test_support.hpp"
#include "foundation/ksn_parser.hpp"
#include "gui/border_widget.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"
#include "tiles/tile_map.hpp"

namespace {

using input_test_support::button_event;
using input_test_support::key_event;

// The type doubles as the preview's unique_tiles, so the tiles text has to use that same name, as
// in "grs" with "grs,grs".
std::string tileset_text(const std::string& category, const std::string& type, int zorder,
                         const std::string& tiles) {
    return "[tileset]\ncategory=\"" + category + "\"\ntype=\"" + type + "\"\nzorder=" +
           std::to_string(zorder) + "\n[preview]\nzorder=" + std::to_string(zorder) +
           "\nunique_tiles=\"" + type + "\"\ntiles=\"" + tiles + "\"\n[/preview]\n[/tileset]\n";
}

// Opens a level for each case and swaps the tileset list for a small known one. The list is
// reached without an editor and outlives the case, so it is copied before and put back after;
// otherwise later cases would see the four tilesets made here.
class TilesetDialog : public editor_screen {
protected:
    void SetUp() override {
        editor_screen::SetUp();
        // The list is copied only once the level is open, so the copy includes whatever opening it
        // put there.
        open("test.cfg");
        saved_ = editor_test_access::tileset_list();
    }
    void TearDown() override {
        editor_test_access::tileset_list() = saved_;
        editor_screen::TearDown();
    }
    // Categories A, B, A, A; the palette made as the edit loop makes it.
    editor_dialogs::tileset_editor_dialog& palette() {
        // Emptied first so that the loaded tilesets take the indexes the cases count on: 0, 2 and
        // 3 in category A and 1 in B. Tilesets 0 and 3 share the type "grs", so only the index
        // tells them apart.
        editor_test_access::tileset_list().clear();
        editor::load_tilesets(ksn::parse_ksn(
            "[editor]\n" + tileset_text("A", "grs", 0, "grs,grs\ngrs,grs") +
            tileset_text("B", "wal", -5, "wal,wal,wal") + tileset_text("A", "wod", 0, "wod,wod") +
            tileset_text("A", "grs", 0, "grs") + "[/editor]\n"));
        editor_test_access::enter_loop(*editor_);
        return *editor_test_access::tilesets(*editor_);
    }
    // The tileset buttons' frames, in grid order.
    static std::vector<int> frame_alphas(const editor_dialogs::tileset_editor_dialog& d) {
        std::vector<int> out;
        // The grid is expected as the second child. If the palette's layout changes, at() or the
        // reference cast throws and the case fails there instead of reading the wrong widget.
        const gui::grid& g = dynamic_cast<const gui::grid&>(*d.children().at(1));
        for (const gui::widget_ptr& c : g.visible_cells())
            out.push_back(dynamic_cast<const gui::border_widget&>(*c).color().a());
        return out;
    }
    // The widget drawn alone over black, read back.
    std::vector<std::uint32_t> draw_alone(const gui::widget& w, const std::string& label) {
        start_frame();
        // On black, a pixel with any colour in it must come from the widget, which is what the
        // callers count.
        gl_test_support::clear_to(0, 0, 0);
        w.draw();
        return finish_frame(label);
    }
    static void press_key(editor_dialogs::tileset_editor_dialog& d, SDLKey key) {
        d.process_event(key_event(SDL_KEYDOWN, key), false);
    }

    std::vector<editor::tileset> saved_;
};

TEST_F(TilesetDialog, CommaAndPeriodStepWithinTheCategoryAndWrap) {
    editor_dialogs::tileset_editor_dialog& d = palette();
    editor& e = *editor_;
    ASSERT_EQ(d.category(), "A");
    // The B tileset at index 1 has to be stepped over: from 2 a comma leads to 0, and from 0 it
    // wraps to 3.
    const struct {
        int from;
        SDLKey key;
        int to;
    } steps[] = {{2, SDLK_PERIOD, 3}, {3, SDLK_PERIOD, 0}, {0, SDLK_COMMA, 3}, {2, SDLK_COMMA, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + (s.key == SDLK_COMMA ? " ," : " ."));
        // The tileset is set on the editor, behind the palette's back, so init() has to follow
        // before the key is pressed.
        e.set_tileset(s.from);
        d.init();
        EXPECT_TRUE(d.process_event(key_event(SDL_KEYDOWN, s.key), false));
        EXPECT_EQ(e.get_tileset(), s.to);
        // Category A shows tilesets 0, 2 and 3; the frame follows the step.
        const std::vector<int> framed = frame_alphas(d);
        ASSERT_EQ(framed.size(), 3u);
        // Tileset indexes 0, 2 and 3 stand in cells 0, 1 and 2, so for any but the first the cell
        // is the index less one. With that frame at 255, a sum of 255 leaves the other two fully
        // transparent.
        EXPECT_EQ(framed[s.to == 0 ? 0 : s.to - 1], 255);
        EXPECT_EQ(framed[0] + framed[1] + framed[2], 255);
    }

    // A category of one tileset keeps it.
    d.select_category("B");
    EXPECT_EQ(e.get_tileset(), 1);
    press_key(d, SDLK_PERIOD);
    press_key(d, SDLK_COMMA);
    EXPECT_EQ(e.get_tileset(), 1);
}

TEST_F(TilesetDialog, ThePopupListsEachCategoryOnceAndTakesEveryEventWhileOpen) {
    editor_dialogs::tileset_editor_dialog& d = palette();
    editor& e = *editor_;
    // Opened at the bottom right corner, it ends at the screen's edges.
    input_test_support::devices().x = 799;
    input_test_support::devices().y = 599;
    d.show_category_menu();
    ASSERT_TRUE(d.context_menu());
    const gui::grid& popup = dynamic_cast<const gui::grid&>(*d.context_menu());
    // The popup's position is relative to the dialog, so the dialog's own is added to get screen
    // coordinates.
    EXPECT_EQ(d.x() + popup.x() + popup.width(), 800);
    EXPECT_EQ(d.y() + popup.y() + popup.height(), 600);
    // Two rows for four tilesets, as the three of category A share one. Each row has two cells
    // with the label second, hence cells 1 and 3 below.
    ASSERT_EQ(popup.nrows(), 2);
    EXPECT_EQ(dynamic_cast<const gui::label&>(*popup.visible_cells()[1]).text(), "A");
    EXPECT_EQ(dynamic_cast<const gui::label&>(*popup.visible_cells()[3]).text(), "B");

    // The keys do nothing while it is open.
    press_key(d, SDLK_PERIOD);
    EXPECT_EQ(e.get_tileset(), 0);

    // Choosing B selects its first tileset, framed, and closes the popup.
    const int x = d.x() + popup.x() + popup.width() / 2;
    // One and a half row heights down is the middle of the second row, B. Both coordinates are
    // worked out before the press, since the press closes the popup that the reference points to.
    const int y = d.y() + popup.y() + popup.row_height() * 3 / 2;
    EXPECT_TRUE(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, x, y), false));
    EXPECT_EQ(e.get_tileset(), 1);
    EXPECT_EQ(d.category(), "B");
    EXPECT_FALSE(d.context_menu());
    EXPECT_EQ(frame_alphas(d), std::vector<int>{255});
    start_frame();
    e.draw_frame();
    finish_frame("category-b");

    // A press outside its rows only closes it.
    d.show_category_menu();
    EXPECT_TRUE(d.process_event(button_event(SDL_MOUSEBUTTONDOWN, 10, 10), false));
    EXPECT_FALSE(d.context_menu());
    EXPECT_EQ(e.get_tileset(), 1);
}

TEST_F(TilesetDialog, APreviewMeasuresItsTilesAndDrawsThemToFit) {
    // Two empty tiles stand before the only drawn one, to show that they count towards the
    // measured width: three columns of 32 pixels make 96.
    const tile_map corner(ksn::parse_ksn("[tile_map]\nx=0\ny=0\nzorder=0\nunique_tiles=\"wal\"\n"
                                         "tiles=\",,wal\"\n[/tile_map]\n"));
    gui::preview_tileset_widget w(corner);
    EXPECT_EQ(w.width(), 96);
    EXPECT_EQ(w.height(), 32);
    w.set_loc(100, 100);
    const std::vector<std::uint32_t> f = draw_alone(w, "corner");
    int left = 0, right = 0;
    for (int y = 100; y < 132; ++y) {
        for (int x = 100; x < 196; ++x) {
            // The drawn tile starts two columns in, at 100 + 64 = 164, so nothing may be lit to
            // the left of it.
            const bool drawn = (at(f, x, y) & 0xffffff) != 0;
            (x < 164 ? left : right) += drawn;
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 32 * 32 / 2);

    // Shown in the palette's 40 x 40 it is scaled to the width: 40 / 96.
    w.set_dim(40, 40);
    const std::vector<std::uint32_t> small = draw_alone(w, "corner-small");
    // At 40 / 96 the tile starts 64 * 40 / 96 = 26.7 pixels in and is 13.3 pixels wide and high.
    // The 14 x 14 box from (126, 100) therefore holds all of it, and the scan goes 5 pixels past
    // the 40 x 40 area on every side to catch spills.
    int outside = 0, inside = 0;
    for (int y = 95; y < 145; ++y)
        for (int x = 95; x < 145; ++x)
            ((x >= 126 && x < 140 && y >= 100 && y < 114) ? inside : outside) +=
                (at(small, x, y) & 0xffffff) != 0;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 100);

    // An empty map measures nothing and draws nothing.
    gui::preview_tileset_widget empty{tile_map()};
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    empty.set_dim(40, 40);
    // ASSERT ends the case at the first lit pixel, where EXPECT could report one failure for each
    // pixel of the frame.
    for (std::uint32_t p : draw_alone(empty, "empty")) ASSERT_EQ(p & 0xffffff, 0u);
}

TEST_F(TilesetDialog, ATilesetWithoutAPreviewIsLeftOutByName) {
    editor_test_access::tileset_list().clear();
    diagnostics::capture out;
    editor::load_tilesets(ksn::parse_ksn(
        "[editor]\n" + tileset_text("A", "grs", 0, "grs") +
        "[tileset]\ncategory=\"Rocks\"\ntype=\"stn\"\n[/tileset]\n" +
        tileset_text("B", "wal", -5, "wal") + "[/editor]\n"));
    const std::string said = out.take();
    // The message counts from 1, so the tileset at index 1 of the text is called tileset 2.
    EXPECT_NE(said.find("tileset 2 (type \"stn\", category \"Rocks\") has no preview"),
              std::string::npos)
        << said;
    // Loading goes on after the one left out, and "wal" moves up to index 1, leaving no gap in the
    // list.
    ASSERT_EQ(editor::all_tilesets().size(), 2u);
    EXPECT_EQ(editor::all_tilesets()[1].type, "wal");
}

}  // namespace
