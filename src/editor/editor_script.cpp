#include "editor/editor_script.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "editor/editor.hpp"
#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_function.hpp"
#include "formula/formula_optimizer.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "level/level.hpp"
#include "objects/custom_object.hpp"
#include "runtime/debug_console.hpp"

namespace editor_script {

namespace {

using game_logic::expression_ptr;
using game_logic::formula_callable;
using game_logic::function_expression;

const char scripts_file[] = "data/editor/scripts.cfg";

// What a script asks of the editor, carried out once the whole formula has been evaluated.
class editor_command : public formula_callable {
public:
    editor_command() : formula_callable(true) {}
    variant get_value(const std::string&) const override { return variant(); }
    virtual void execute(editor& e) const = 0;
};

class add_tile_rect_command : public editor_command {
public:
    add_tile_rect_command(std::string id, int x1, int y1, int x2, int y2)
        : id_(std::move(id)), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    void execute(editor& e) const override {
        e.add_tile_rect(e.get_tile_zorder(id_), id_, x1_, y1_, x2_, y2_);
    }

private:
    std::string id_;
    int x1_, y1_, x2_, y2_;
};

// The tile id only picks the layer, which is emptied in the rectangle whatever it holds.
class remove_tile_rect_command : public editor_command {
public:
    remove_tile_rect_command(std::string id, int x1, int y1, int x2, int y2)
        : id_(std::move(id)), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    void execute(editor& e) const override {
        e.add_tile_rect(e.get_tile_zorder(id_), "", x1_, y1_, x2_, y2_);
    }

private:
    std::string id_;
    int x1_, y1_, x2_, y2_;
};

// Straight into the level: no undo step and no "editor_added" event.
class add_object_command : public editor_command {
public:
    add_object_command(std::string type, int x, int y, bool face_right)
        : type_(std::move(type)), x_(x), y_(y), face_right_(face_right) {}
    void execute(editor& e) const override {
        e.get_level().add_character(level_entity_ptr(new custom_object(type_, x_, y_, face_right_)));
    }

private:
    std::string type_;
    int x_, y_;
    bool face_right_;
};

class debug_command : public editor_command {
public:
    explicit debug_command(std::string text) : text_(std::move(text)) {}
    void execute(editor&) const override { debug_console::add_message(text_); }

private:
    std::string text_;
};

// A tile rectangle from (id, x1, y1 [, x2 [, y2]]) in cells, kept in level pixels; a missing
// corner repeats the first.
template <typename Command>
class tile_rect_function : public function_expression {
public:
    tile_rect_function(const std::string& name, const args_list& args)
        : function_expression(name, args, 3, 5) {}

    variant execute(const formula_callable& variables) const override {
        // A command each time, and debug prints each time: never folded into a constant.
        game_logic::fail_if_static_evaluation();
        const std::string id = args()[0]->evaluate(variables).as_string();
        const int x1 = args()[1]->evaluate(variables).as_int();
        const int y1 = args()[2]->evaluate(variables).as_int();
        const int x2 = args().size() > 3 ? args()[3]->evaluate(variables).as_int() : x1;
        const int y2 = args().size() > 4 ? args()[4]->evaluate(variables).as_int() : y1;
        return variant(new Command(id, x1 * 32, y1 * 32, x2 * 32, y2 * 32));
    }
};

// (type id, x, y, facing right), x and y in level pixels.
class add_object_function : public function_expression {
public:
    explicit add_object_function(const args_list& args)
        : function_expression("add_object", args, 4, 4) {}

    variant execute(const formula_callable& variables) const override {
        // A command each time, and debug prints each time: never folded into a constant.
        game_logic::fail_if_static_evaluation();
        const std::string type = args()[0]->evaluate(variables).as_string();
        const int x = args()[1]->evaluate(variables).as_int();
        const int y = args()[2]->evaluate(variables).as_int();
        const bool face_right = args()[3]->evaluate(variables).as_bool();
        return variant(new add_object_command(type, x, y, face_right));
    }
};

// Prints at once, while the script is evaluated; the command shows the text on screen later.
class debug_function : public function_expression {
public:
    explicit debug_function(const args_list& args) : function_expression("debug", args, 1, -1) {}

    variant execute(const formula_callable& variables) const override {
        // A command each time, and debug prints each time: never folded into a constant.
        game_logic::fail_if_static_evaluation();
        std::string text;
        for (size_t i = 0; i < args().size(); ++i) {
            if (i) text += " ";
            text += args()[i]->evaluate(variables).to_debug_string();
        }
        diagnostics::out() << "DEBUG FUNCTION: " << text << "\n";
        return variant(new debug_command(text));
    }
};

class editor_command_function_symbol_table : public game_logic::function_symbol_table {
public:
    expression_ptr create_function(const std::string& name,
                                   const function_expression::args_list& args,
                                   const game_logic::formula_callable_definition* def) const override {
        if (name == "remove_tiles") {
            return expression_ptr(new tile_rect_function<remove_tile_rect_command>(name, args));
        }
        if (name == "add_tiles") {
            return expression_ptr(new tile_rect_function<add_tile_rect_command>(name, args));
        }
        if (name == "add_object") return expression_ptr(new add_object_function(args));
        if (name == "debug") return expression_ptr(new debug_function(args));
        return function_symbol_table::create_function(name, args, def);
    }
};

// One cell of the level, in tile units; its neighbours may lie outside the level.
class tile_callable : public formula_callable {
public:
    tile_callable(editor& e, int x, int y) : formula_callable(true), editor_(e), x_(x), y_(y) {}

    variant get_value(const std::string& key) const override {
        if (key == "x") return variant(x_);
        if (key == "y") return variant(y_);
        if (key == "tiles") {
            std::map<int, std::vector<std::string>> layers;
            editor_.get_level().get_all_tile_rect(x_ * 32, y_ * 32, x_ * 32, y_ * 32, &layers);
            std::vector<variant> ids;
            for (const auto& layer : layers) {
                for (const std::string& id : layer.second)
                    if (!id.empty()) ids.push_back(variant(id));
            }
            return variant(&ids);
        }
        if (key == "up") return variant(new tile_callable(editor_, x_, y_ - 1));
        if (key == "down") return variant(new tile_callable(editor_, x_, y_ + 1));
        if (key == "left") return variant(new tile_callable(editor_, x_ - 1, y_));
        if (key == "right") return variant(new tile_callable(editor_, x_ + 1, y_));
        return variant();
    }

private:
    editor& editor_;
    int x_, y_;
};

// The first multiple of 32 a row or column of cells starts at, and how many start before end.
std::pair<int, long long> cells_between(int begin, int end) {
    const int first = begin - begin % 32;
    const long long count = end > first ? (static_cast<long long>(end) - first + 31) / 32 : 0;
    return {first, count};
}

class editor_command_callable : public formula_callable {
public:
    explicit editor_command_callable(editor& e) : formula_callable(true), editor_(e) {}

    variant get_value(const std::string& key) const override {
        if (key != "cells") return variant();
        std::vector<variant> cells;
        const editor::tile_selection& selection = editor_.selection();
        if (!selection.empty()) {
            for (const point& p : selection)
                cells.push_back(variant(new tile_callable(editor_, p.x, p.y)));
            return variant(&cells);
        }
        // The whole level: a large one would make a billion cells.
        const rect& b = editor_.get_level().boundaries();
        const std::pair<int, long long> rows = cells_between(b.y(), b.y2());
        const std::pair<int, long long> columns = cells_between(b.x(), b.x2());
        if (rows.second * columns.second > editor::max_tile_rect_cells) {
            raise_type_error(
                "cells: the level's boundaries hold " + std::to_string(columns.second) + " x " +
                std::to_string(rows.second) + " cells, more than the " +
                std::to_string(editor::max_tile_rect_cells) +
                " a script may visit; select the cells to visit");
        }
        cells.reserve(size_t(rows.second * columns.second));
        for (long long j = 0; j < rows.second; ++j) {
            const int y = int(rows.first + 32 * j);
            for (long long i = 0; i < columns.second; ++i) {
                const int x = int(columns.first + 32 * i);
                cells.push_back(variant(new tile_callable(editor_, x / 32, y / 32)));
            }
        }
        return variant(&cells);
    }

private:
    editor& editor_;
};

struct script_table {
    std::map<std::string, game_logic::const_formula_ptr> formulas;
    std::vector<std::string> ids;
    // Why the script of an id could not be parsed, for the ids whose last formula did not.
    std::map<std::string, std::string> problems;
    std::unique_ptr<editor_command_function_symbol_table> functions;
};

script_table& scripts() {
    static script_table table;
    return table;
}

// On the debug console and standard error: the designer sees it and goes on editing.
void report(const std::string& message) {
    diagnostics::out() << message << "\n";
    debug_console::add_message(message);
}

void load_scripts() {
    script_table& t = scripts();
    if (!t.ids.empty()) return;
    const ksn::const_node_ptr root = ksn::parse_ksn_from_file(scripts_file, nullptr, false);
    if (!root) return;
    for (auto i = root->begin_child("script"); i != root->end_child("script"); ++i) {
        const ksn::node& node = *i->second;
        const std::string id = node.attr("id").str();
        t.ids.push_back(id);
        if (!t.functions) t.functions.reset(new editor_command_function_symbol_table);
        t.formulas.erase(id);
        t.problems.erase(id);
        try {
            t.formulas[id] =
                game_logic::formula::create_checked_formula(node.attr("script"), t.functions.get());
        } catch (const game_logic::formula_error& e) {
            t.problems[id] = e.message;
            report("The editor script \"" + id + "\" of " + scripts_file +
                   " does not parse: " + e.message);
        }
    }
}

// Lists in order, nested ones where they stand; what is no command is passed over. Walked with
// a stack of its own, so that no nesting of lists can exhaust the program's.
void execute_command(const variant& result, editor& e) {
    std::vector<std::pair<const variant*, size_t>> lists;
    const auto carry_out = [&](const variant& v) {
        if (v.is_list()) {
            lists.push_back({&v, 0});
        } else if (const editor_command* c = v.try_convert<editor_command>()) {
            c->execute(e);
        }
    };
    carry_out(result);
    while (!lists.empty()) {
        std::pair<const variant*, size_t>& top = lists.back();
        if (top.second == top.first->num_elements()) {
            lists.pop_back();
            continue;
        }
        const variant& next = (*top.first)[top.second++];
        carry_out(next);
    }
}

}  // namespace

std::vector<std::string> all_script_names() {
    load_scripts();
    return scripts().ids;
}

void execute(const std::string& id, editor& e) {
    load_scripts();
    script_table& t = scripts();
    const auto problem = t.problems.find(id);
    if (problem != t.problems.end()) {
        report("The editor script \"" + id + "\" is not run, as it does not parse: " +
               problem->second);
        return;
    }
    const auto found = t.formulas.find(id);
    if (found == t.formulas.end() || !found->second) return;
    const boost::intrusive_ptr<editor_command_callable> context(new editor_command_callable(e));
    const variant result = found->second->execute(*context);
    e.begin_command_group();
    execute_command(result, e);
    e.end_command_group();
}

}  // namespace editor_script

void editor::run_script(const std::string& id) {
    editor_script::execute(id, *this);
}

std::vector<std::string> editor::script_names() {
    return editor_script::all_script_names();
}
