// The shipped scripts of the editor's Scripts menu, "data/editor/scripts.cfg": each has an id and
// a formula that parses with the four editor functions, and run over a small selection of cells
// it asks for the edits its name promises. The functions here describe the commands they would
// return, so that the test reads what a script does without an editor.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "foundation/ksn_parser.hpp"

namespace {

using namespace game_logic;

// "NAME ARG ARG ...", each argument as the command would take it.
class described_command : public function_expression {
public:
    described_command(const std::string& name, const args_list& args, int min_args, int max_args,
                      std::string kinds)
        : function_expression(name, args, min_args, max_args), kinds_(std::move(kinds)) {}

    variant execute(const formula_callable& variables) const override {
        std::string text = function_name();
        for (size_t i = 0; i < args().size(); ++i) {
            const variant v = args()[i]->evaluate(variables);
            // s: a text, i: a number taken as an int, b: a facing, anything else as debug
            // writes it.
            const char kind = i < kinds_.size() ? kinds_[i] : '*';
            text += " " + (kind == 's'   ? v.as_string()
                           : kind == 'i' ? std::to_string(v.as_int())
                           : kind == 'b' ? std::string(v.as_bool() ? "right" : "left")
                                         : v.to_debug_string());
        }
        return variant(text);
    }

private:
    std::string kinds_;
};

class editor_functions : public function_symbol_table {
public:
    expression_ptr create_function(const std::string& name,
                                   const function_expression::args_list& args,
                                   const formula_callable_definition* def) const override {
        if (name == "add_tiles" || name == "remove_tiles") {
            return expression_ptr(new described_command(name, args, 3, 5, "siiii"));
        }
        if (name == "add_object") {
            return expression_ptr(new described_command(name, args, 4, 4, "siib"));
        }
        if (name == "debug") return expression_ptr(new described_command(name, args, 1, -1, ""));
        return function_symbol_table::create_function(name, args, def);
    }
};

// The level around the selection, in tile cells:
//     x: 0    1        2    3
// y 0:        wal
// y 1: grs   grs,wal   wod
// y 2: grs   grs       grs  grs
// Rows 0 to 2 of columns 0 to 3 are selected; every other cell is empty.
std::vector<variant> tiles_at(int x, int y) {
    static const char* const rows[3][4] = {{"", "wal", "", ""},
                                           {"grs", "grs,wal", "wod", ""},
                                           {"grs", "grs", "grs", "grs"}};
    std::vector<variant> ids;
    if (y < 0 || y > 2 || x < 0 || x > 3) return ids;
    std::string cell = rows[y][x];
    while (!cell.empty()) {
        const size_t comma = cell.find(',');
        ids.push_back(variant(cell.substr(0, comma)));
        cell = comma == std::string::npos ? "" : cell.substr(comma + 1);
    }
    return ids;
}

class cell_callable : public formula_callable {
public:
    cell_callable(int x, int y) : x_(x), y_(y) {}
    variant get_value(const std::string& key) const override {
        if (key == "x") return variant(x_);
        if (key == "y") return variant(y_);
        if (key == "tiles") {
            std::vector<variant> ids = tiles_at(x_, y_);
            return variant(&ids);
        }
        if (key == "up") return variant(new cell_callable(x_, y_ - 1));
        if (key == "down") return variant(new cell_callable(x_, y_ + 1));
        if (key == "left") return variant(new cell_callable(x_ - 1, y_));
        if (key == "right") return variant(new cell_callable(x_ + 1, y_));
        return variant();
    }

private:
    int x_, y_;
};

class selection_callable : public formula_callable {
public:
    variant get_value(const std::string& key) const override {
        if (key != "cells") return variant();
        // In the order of the editor's selection: by column, then by row.
        std::vector<variant> cells;
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 3; ++y)
                cells.push_back(variant(new cell_callable(x, y)));
        }
        return variant(&cells);
    }
};

std::vector<std::string> commands_of(const variant& result) {
    std::vector<std::string> out;
    if (result.is_string()) out.push_back(result.as_string());
    if (result.is_list()) {
        for (size_t i = 0; i < result.num_elements(); ++i) {
            const std::vector<std::string> inner = commands_of(result[i]);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

std::vector<std::string> each_cell(const std::string& command, const std::string& id,
                                   const std::vector<std::pair<int, int>>& cells) {
    std::vector<std::string> out;
    for (const auto& c : cells)
        out.push_back(command + " " + id + " " + std::to_string(c.first) + " " +
                      std::to_string(c.second));
    return out;
}

TEST(ShippedEditorScripts, EachScriptAsksForTheEditsItsNamePromises) {
    const ksn::const_node_ptr root = ksn::parse_ksn_from_file("data/editor/scripts.cfg");
    std::vector<std::pair<int, int>> all;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y)
            all.push_back({x, y});
    }
    const struct {
        const char* id;
        std::vector<std::string> commands;
    } expected[] = {
        {"Fill with ground", each_cell("add_tiles", "grs", all)},
        {"Clear ground and boards",
         each_cell("remove_tiles", "grs", {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}})},
        {"Build the wall behind", each_cell("add_tiles", "wal", all)},
        {"Clear the wall behind", each_cell("remove_tiles", "wal", {{1, 0}, {1, 1}})},
        // Over ground with nothing standing on it, a cell apart from boards; facing right.
        {"Coins along the top of the ground",
         {"add_object coin 0 -8 right", "add_object coin 32 -8 right",
          "add_object coin 96 24 right"}},
        {"Report the selected cells",
         {"debug '12 cells from 0,0 to 3,2; ground in 6, boards in 1, the wall behind 2'"}},
    };

    editor_functions functions;
    // Counted, as every context of a formula: scopes of the formula hold it.
    const boost::intrusive_ptr<const selection_callable> selection(new selection_callable);
    std::set<std::string> ids;
    for (auto i = root->begin_child("script"); i != root->end_child("script"); ++i) {
        const std::string id = i->second->attr("id").str();
        SCOPED_TRACE(id);
        EXPECT_FALSE(id.empty());
        EXPECT_TRUE(ids.insert(id).second) << "the id is used twice";
        std::vector<std::string> got;
        try {
            const formula f(i->second->attr("script"), &functions);
            got = commands_of(f.execute(*selection));
        } catch (const formula_error& e) {
            ADD_FAILURE() << "the script does not parse: " << e.message;
        }
        bool known = false;
        for (const auto& e : expected) {
            if (id != e.id) continue;
            known = true;
            EXPECT_EQ(got, e.commands);
        }
        EXPECT_TRUE(known) << "a script this test does not know";
    }
    EXPECT_EQ(ids.size(), std::size(expected));
}

}  // namespace
