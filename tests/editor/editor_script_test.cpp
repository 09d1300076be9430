// The Scripts menu: formulas of "data/editor/scripts.cfg" run on the editor from the menu's rows,
// their commands carried out as one step to undo. The scripts are read once a process, so the
// cases with a file of their own run in processes of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/editor.hpp"
#include "editor/editor_menu_dialog.hpp"
#include "editor/editor_script.hpp"
#include "editor_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "formula/variant.hpp"
#include "objects/custom_object.hpp"

namespace {

class EditorScripts : public editor_screen {
protected:
    void SetUp() override {
        editor_screen::SetUp();
        std::filesystem::create_directories("data/editor");
    }
    void TearDown() override {
        editor_.reset();
        editor_screen::TearDown();
    }

    static void write_scripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
        std::ofstream out("data/editor/scripts.cfg");
        out << "[scripts]\n";
        for (const auto& s : scripts)
            out << "[script]\nid=\"" << s.first << "\"\nscript=\"" << s.second << "\"\n[/script]\n";
        out << "[/scripts]\n";
    }

    // Chosen from the Scripts menu, as the designer does; the lines debug printed meanwhile.
    // With everything set, all it wrote.
    std::string run(editor& e, const std::string& id, bool everything = false) {
        editor_menu_dialog menu(e, 580, 40);
        diagnostics::capture written;
        for (const editor_menu_dialog::menu_item& item : menu.scripts_menu()) {
            if (item.description == id) {
                item.action();
                // The lines debug printed; the level's own reports pass.
                std::string printed;
                const std::string text = written.take();
                if (everything) return text;
                for (size_t at = text.find("DEBUG FUNCTION: "); at != std::string::npos;
                     at = text.find("DEBUG FUNCTION: ", at + 1))
                    printed += text.substr(at, text.find('\n', at) + 1 - at);
                return printed;
            }
        }
        ADD_FAILURE() << "no script " << id << " in the menu";
        return std::string();
    }

    // The tile id at the cell of the layer, "" for none.
    static std::string tile(const editor& e, int zorder, int x, int y) {
        std::vector<std::string> ids;
        const_cast<editor&>(e).get_level().get_tile_rect(zorder, x * 32, y * 32, x * 32, y * 32,
                                                         &ids);
        return ids.empty() ? std::string() : ids[0];
    }
    // The cells of the layer that hold a tile, in x then y order, over the area.
    static std::vector<std::pair<int, int>> cells(const editor& e, int zorder, int x1, int y1,
                                                  int x2, int y2) {
        std::vector<std::pair<int, int>> out;
        for (int x = x1; x <= x2; ++x)
            for (int y = y1; y <= y2; ++y)
                if (!tile(e, zorder, x, y).empty()) out.push_back({x, y});
        return out;
    }

    // A level of the boundary's size and no tiles.
    void write_empty_level(const std::string& name, const std::string& dimensions) {
        write_level(name, "[level]\nid=\"" + name + "\"\ndimensions=\"" + dimensions +
                              "\"\n[/level]\n");
    }
};

// What the edge-case scripts leave: each runs on a fresh empty level.
TEST_F(EditorScripts, TheFunctionsCellsAndCommandsOfAScript) {
    RUN_IN_OWN_PROCESS();
    ASSERT_TRUE(preferences::parse_arg("--debug"));
    write_scripts({
        {"one cell", "add_tiles('grs', 2, 3)"},
        {"a row", "add_tiles('grs', 2, 3, 4)"},
        {"a block", "add_tiles('grs', 4, 3, 2, 1)"},
        {"1.9 and null", "add_tiles('grs', 1.9, null)"},
        {"in order", "[add_tiles('grs', 0, 0, 1, 0), [add_tiles('wal', 0, 0)], debug('both'), 5]"},
        {"clears the layer", "remove_tiles('wal', 0, 0, 3, 3)"},
        {"cells", "debug(map(cells, 'c', [c.x, c.y]))"},
        {"neighbours", "debug(map(cells, 'c', [c.up.y, c.down.y, c.left.x, c.right.x]))"},
        {"tiles", "debug(map(cells, 'c', c.tiles))"},
        {"twice", "debug('first')"},
        {"debug", "debug(1, 'a')"},
        {"printed only", "size([debug('unseen')])"},
        {"twice", "debug('second')"},
        {"object", "add_object('ant_black', 100, 200, 1)"},
        {"nothing", "5"},
    });
    EXPECT_EQ(editor::script_names(),
              (std::vector<std::string>{"one cell", "a row", "a block", "1.9 and null", "in order",
                                        "clears the layer", "cells", "neighbours", "tiles", "twice",
                                        "debug", "printed only", "twice", "object", "nothing"}));
    write_empty_level("empty.cfg", "0,0,95,63");

    // Tiles, in cells: the rectangle's corners in any order, a missing corner the first.
    const struct {
        const char* id;
        std::vector<std::pair<int, int>> painted;
    } tile_cases[] = {
        {"one cell", {{2, 3}}},
        {"a row", {{2, 3}, {3, 3}, {4, 3}}},
        {"a block", {{2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}}},
        {"1.9 and null", {{1, 0}}},
    };
    for (const auto& c : tile_cases) {
        SCOPED_TRACE(c.id);
        editor& e = open("empty.cfg");
        run(e, c.id);
        EXPECT_EQ(cells(e, 0, -2, -2, 8, 8), c.painted);
        EXPECT_EQ(e.undo_size(), 1u);
    }

    // A list carried out in order, nested lists where they stand, the 5 passed over; one undo
    // takes both layers back.
    {
        editor& e = open("empty.cfg");
        const size_t messages = debug_console::messages().size();
        EXPECT_EQ(run(e, "in order"), "DEBUG FUNCTION: 'both'\n");
        EXPECT_EQ(tile(e, 0, 0, 0), "grs");
        EXPECT_EQ(tile(e, 0, 1, 0), "grs");
        EXPECT_EQ(tile(e, -5, 0, 0), "wal");
        EXPECT_EQ(debug_console::messages().size(), std::min<size_t>(messages + 1, 8));
        EXPECT_EQ(e.undo_size(), 1u);
        e.set_selection({point(0, 0), point(1, 0)});
        EXPECT_EQ(run(e, "tiles"), "DEBUG FUNCTION: [['wal', 'grs'], ['grs']]\n")
            << "lowest layer first";
        run(e, "clears the layer");
        EXPECT_EQ(tile(e, -5, 0, 0), "");
        EXPECT_EQ(tile(e, 0, 0, 0), "grs") << "only the wall's layer";
        e.undo_command();
        e.undo_command();
        EXPECT_EQ(tile(e, 0, 0, 0), "");
        EXPECT_EQ(tile(e, 0, 1, 0), "");
        EXPECT_EQ(tile(e, -5, 0, 0), "");
        // No command at all is still one group, which makes no step.
        run(e, "nothing");
        EXPECT_EQ(e.undo_size(), 0u);
    }

    // Cells of the boundary row by row without a selection, the selection's own order with one.
    {
        editor& e = open("empty.cfg");
        EXPECT_EQ(run(e, "cells"),
                  "DEBUG FUNCTION: [[0, 0], [1, 0], [2, 0], [0, 1], [1, 1], [2, 1]]\n");
        e.set_selection({point(0, 0), point(5, -3)});
        EXPECT_EQ(run(e, "cells"), "DEBUG FUNCTION: [[0, 0], [5, -3]]\n");
        EXPECT_EQ(run(e, "neighbours"), "DEBUG FUNCTION: [[-1, 1, -1, 1], [-4, -2, 4, 6]]\n")
            << "no bounds checked";
    }

    // The later formula of an id listed twice; debug texts joined by a space, printed while the
    // formula is evaluated, shown only by the command.
    {
        editor& e = open("empty.cfg");
        EXPECT_EQ(run(e, "twice"), "DEBUG FUNCTION: 'second'\n");
        EXPECT_EQ(run(e, "debug"), "DEBUG FUNCTION: " + variant(1).to_debug_string() + " " +
                                       variant(std::string("a")).to_debug_string() + "\n");
        const size_t messages = debug_console::messages().size();
        EXPECT_EQ(run(e, "printed only"), "DEBUG FUNCTION: 'unseen'\n");
        EXPECT_EQ(debug_console::messages().size(), messages);
    }

    // An object straight into the level: no step, so undo leaves it.
    {
        editor& e = open("empty.cfg");
        run(e, "object");
        ASSERT_EQ(e.get_level().get_chars().size(), 1u);
        const level_entity& ant = *e.get_level().get_chars()[0];
        EXPECT_EQ(point(ant.x(), ant.y()), point(100, 200));
        EXPECT_TRUE(ant.face_right());
        e.undo_command();
        EXPECT_EQ(e.get_level().get_chars().size(), 1u);
    }
}

TEST_F(EditorScripts, AScriptThatDoesNotParseIsReportedAndTheOthersRun) {
    RUN_IN_OWN_PROCESS();
    ASSERT_TRUE(preferences::parse_arg("--debug"));
    write_scripts({
        {"bracket", "add_tiles('grs', 1, 1"},
        {"syntax", "1 +"},
        {"arguments", "add_tiles('grs', 1)"},
        {"good", "add_tiles('grs', 1, 1)"},
    });
    std::vector<std::string> names;
    {
        diagnostics::capture written;
        names = editor::script_names();
        const std::string text = written.take();
        for (const char* id : {"bracket", "syntax", "arguments"}) {
            EXPECT_NE(text.find(std::string("The editor script \"") + id), std::string::npos)
                << id << "\n" << text;
        }
        EXPECT_NE(text.find("ERROR: incorrect number of arguments to function 'add_tiles'"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bracket", "syntax", "arguments", "good"}));
    EXPECT_EQ(debug_console::messages().size(), 3u);

    write_empty_level("empty.cfg", "0,0,95,63");
    editor& e = open("empty.cfg");
    for (const char* id : {"bracket", "syntax", "arguments"}) {
        EXPECT_NE(run(e, id, true).find("is not run"), std::string::npos) << id;
        EXPECT_EQ(e.undo_size(), 0u);
    }
    run(e, "good");
    EXPECT_EQ(tile(e, 0, 1, 1), "grs");
}

TEST_F(EditorScripts, CellsOfAHugeLevelAreRefused) {
    RUN_IN_OWN_PROCESS();
    write_scripts({{"count", "debug(size(cells))"}});
    // 1024 x 1024 cells: all of them; one row more is too many.
    write_empty_level("big.cfg", "0,0,32767,32767");
    write_empty_level("huge.cfg", "0,0,32767,32799");
    EXPECT_EQ(run(open("big.cfg"), "count"), "DEBUG FUNCTION: 1048576\n");
    EXPECT_DEATH(editor_script::execute("count", open("huge.cfg")),
                 "cells: the level's boundaries hold 1024 x 1025");
}

}  // namespace

namespace {

// The shipped scripts on a yard of ground with a step of boards on it and the wall behind, a
// block of cells selected across all three.
class ShippedEditorScriptsRun : public EditorScripts {
protected:
    void take_content(const std::string& root) override {
        EditorScripts::take_content(root);
        std::filesystem::create_symlink(root + "/data/editor", "data/editor");
    }
    void SetUp() override {
        editor_screen::SetUp();
        write_level("yard.cfg", "[level]\nid=\"yard.cfg\"\ndimensions=\"0,0,799,599\"\n"
                                "background=\"sky\"\n[/level]\n");
    }

    editor& open_yard() {
        editor& e = open("yard.cfg");
        e.add_tile_rect(0, "grs", 2 * 32, 12 * 32, 20 * 32, 18 * 32);
        e.add_tile_rect(0, "wod", 8 * 32, 11 * 32, 10 * 32, 11 * 32);
        e.add_tile_rect(-5, "wal", 14 * 32, 8 * 32, 18 * 32, 11 * 32);
        e.set_selection(selection());
        return e;
    }
    // Columns 4 to 16 of rows 6 to 14, in the selection's order.
    static editor::tile_selection selection() {
        editor::tile_selection s;
        for (int x = 4; x <= 16; ++x)
            for (int y = 6; y <= 14; ++y)
                s.push_back(point(x, y));
        return s;
    }
    static bool selected(int x, int y) { return x >= 4 && x <= 16 && y >= 6 && y <= 14; }

    void save_frame(editor& e, const std::string& label) {
        // Tile edits rebuild in the background, which the edit loop merges: here at once.
        e.get_level().rebuild_tiles();
        start_frame();
        e.draw_frame();
        finish_frame(label);
    }

    // Every cell of the screen on the layer: what it held, what it holds now.
    std::map<std::pair<int, int>, std::string> layer(const editor& e, int zorder) {
        std::map<std::pair<int, int>, std::string> out;
        for (int x = 0; x < 25; ++x)
            for (int y = 0; y < 19; ++y)
                out[{x, y}] = tile(e, zorder, x, y);
        return out;
    }
};

TEST_F(ShippedEditorScriptsRun, EachScriptDoesItsJobAndUndoesInOneStep) {
    RUN_IN_OWN_PROCESS();
    editor& e = open_yard();
    save_frame(e, "yard");
    const auto ground = layer(e, 0), wall = layer(e, -5);
    const size_t steps = e.undo_size();

    // id, layer, what each cell of the layer holds after it (given what it held and whether it
    // is selected); every script is undone afterwards in one step.
    const struct {
        const char* id;
        int zorder;
        std::function<std::string(const std::string&, bool)> after;
    } cases[] = {
        {"Fill with ground", 0, [](const std::string& was, bool sel) { return sel ? "grs" : was; }},
        {"Clear ground and boards", 0,
         [](const std::string& was, bool sel) { return sel ? "" : was; }},
        {"Build the wall behind", -5,
         [](const std::string& was, bool sel) { return sel ? "wal" : was; }},
        {"Clear the wall behind", -5,
         [](const std::string& was, bool sel) { return sel ? "" : was; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto before = c.zorder == 0 ? ground : wall;
        run(e, c.id);
        EXPECT_EQ(e.undo_size(), steps + 1);
        const auto now = layer(e, c.zorder);
        for (const auto& cell : before) {
            EXPECT_EQ(now.at(cell.first),
                      c.after(cell.second, selected(cell.first.first, cell.first.second)))
                << cell.first.first << "," << cell.first.second;
        }
        EXPECT_EQ(layer(e, c.zorder == 0 ? -5 : 0), c.zorder == 0 ? wall : ground)
            << "the other layer is left";
        save_frame(e, std::string(c.id));
        e.undo_command();
        EXPECT_EQ(layer(e, 0), ground);
        EXPECT_EQ(layer(e, -5), wall);
    }

    // Coins over the top row of selected ground that has no boards on it, 40 pixels above the
    // cell; straight into the level.
    run(e, "Coins along the top of the ground");
    std::vector<point> coins;
    for (const level_entity_ptr& c : e.get_level().get_chars())
        coins.push_back(point(c->x(), c->y()));
    std::vector<point> expected;
    for (int x = 4; x <= 16; ++x)
        if (x < 8 || x > 10) expected.push_back(point(x * 32, 12 * 32 - 40));
    EXPECT_EQ(coins, expected);
    save_frame(e, "Coins along the top of the ground");

    // 117 cells: ground in rows 12 to 14, boards at row 11 under columns 8 to 10, the wall in
    // columns 14 to 16 of rows 8 to 11.
    EXPECT_EQ(run(e, "Report the selected cells"),
              "DEBUG FUNCTION: '117 cells from 4,6 to 16,14; ground in 39, boards in 3, the wall "
              "behind 12'\n");
}

}  // namespace
