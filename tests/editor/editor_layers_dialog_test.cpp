// The layers column: one row per tile layer in zorder order, a click hiding or showing a layer as
// one step that the rows follow through undo and redo, the pointer highlighting a layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "editor_test_support.hpp"
#include "gui/grid_widget.hpp"
#include "gui/label.hpp"

namespace {

using input_test_support::button_event;
using input_test_support::motion_event;

std::string tile_map_text(int zorder, const std::string& id) {
    return "[tile_map]\nx=0\ny=0\nzorder=" + std::to_string(zorder) + "\nunique_tiles=\"" + id +
           "\"\ntiles=\",\n,\n,\n,\n,\n,\n,\n,\n,\n,\n,\n,\n,\n,\n,\n" + id + "," + id + "," + id +
           "," + id + "\"\n[/tile_map]\n";
}

class EditorLayers : public editor_screen {
protected:
    editor_dialogs::editor_layers_dialog& dialog_of(const std::string& level_text) {
        write_level("layers.cfg", "[level]\nid=\"layers.cfg\"\ndimensions=\"0,0,799,599\"\n" +
                                      level_text + "[/level]\n");
        editor& e = open("layers.cfg");
        editor_test_access::enter_loop(e);
        return *editor_test_access::layers(e);
    }
    static std::vector<int> zorders(const editor_dialogs::editor_layers_dialog& d) {
        std::vector<int> out;
        for (const auto& row : d.rows()) out.push_back(row.zorder);
        return out;
    }
    static gui::grid& grid_of(const editor_dialogs::editor_layers_dialog& d) {
        return dynamic_cast<gui::grid&>(*d.children().at(0));
    }
    // The middle of a row on the screen.
    static int row_y(const editor_dialogs::editor_layers_dialog& d, int row) {
        const gui::grid& g = grid_of(d);
        return d.y() + g.y() + row * g.row_height() + g.row_height() / 2;
    }
    static int row_x(const editor_dialogs::editor_layers_dialog& d) {
        return d.x() + grid_of(d).width() / 2;
    }
};

TEST_F(EditorLayers, RowsInZorderOrderAClickHidesAsAStepTheRowsFollow) {
    editor_dialogs::editor_layers_dialog& d =
        dialog_of(tile_map_text(5, "wod") + tile_map_text(-10, "wal") + tile_map_text(0, "wod"));
    editor& e = *editor_;
    ASSERT_EQ(zorders(d), (std::vector<int>{-10, 0, 5}));
    std::vector<std::string> texts;
    for (size_t i = 1; i < grid_of(d).visible_cells().size(); i += 2)
        texts.push_back(dynamic_cast<gui::label&>(*grid_of(d).visible_cells()[i]).text());
    EXPECT_EQ(texts, (std::vector<std::string>{"-10", "0", "5"}));

    // A click on the row of layer 0 hides it as one step.
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, row_x(d), row_y(d, 1)), false);
    std::set<int> hidden;
    e.get_level().get_tile_layers(nullptr, &hidden);
    EXPECT_EQ(hidden, std::set<int>{0});
    EXPECT_EQ(e.undo_size(), 1u);
    EXPECT_TRUE(d.rows()[1].hidden);

    // Undo shows it again, redo hides it, and the rows follow each.
    e.undo_command();
    EXPECT_FALSE(d.rows()[1].hidden);
    e.get_level().get_tile_layers(nullptr, &hidden);
    EXPECT_TRUE(hidden.empty());
    e.redo_command();
    EXPECT_TRUE(d.rows()[1].hidden);

    // The row under the pointer is the level's highlighted layer; none below the rows.
    d.process_event(motion_event(row_x(d), row_y(d, 2)), false);
    EXPECT_EQ(e.get_level().highlight_layer(), 5);
    // Looked at: the hidden layer's box empty, the others filled, layer 5 drawn highlighted.
    start_frame();
    e.draw_frame();
    finish_frame("hidden-and-highlighted");
    d.process_event(motion_event(row_x(d), row_y(d, 3) + 20), false);
    EXPECT_EQ(e.get_level().highlight_layer(), INT_MIN);
    // Also when a click on the hovered row rebuilt the rows before the pointer left.
    d.process_event(motion_event(row_x(d), row_y(d, 0)), false);
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, row_x(d), row_y(d, 0)), false);
    EXPECT_EQ(e.get_level().highlight_layer(), -10);
    d.process_event(motion_event(row_x(d) + 300, row_y(d, 0)), false);
    EXPECT_EQ(e.get_level().highlight_layer(), INT_MIN);
    e.undo_command();
    // A click below the rows changes nothing.
    d.process_event(button_event(SDL_MOUSEBUTTONDOWN, row_x(d), row_y(d, 3) + 20), false);
    EXPECT_EQ(e.undo_size(), 1u);
}

TEST_F(EditorLayers, ALayerMadeByPaintingIsListedAtOnce) {
    editor_dialogs::editor_layers_dialog& d = dialog_of(tile_map_text(0, "wod"));
    editor& e = *editor_;
    EXPECT_EQ(zorders(d), std::vector<int>{0});
    for (size_t i = 0; i < editor::all_tilesets().size(); ++i)
        if (editor::all_tilesets()[i].zorder == -5) e.set_tileset(int(i));
    ASSERT_EQ(editor::all_tilesets()[size_t(e.get_tileset())].zorder, -5);
    e.add_tile_rect(0, 0, 0, 0);
    EXPECT_EQ(zorders(d), (std::vector<int>{-5, 0}));
}

TEST_F(EditorLayers, ALevelWithoutTilesListsNone) {
    EXPECT_TRUE(dialog_of("").rows().empty());
}

}  // namespace
