/*
 * Turns a function's name and parsed arguments into a call node. The free create_function asks the
 * symbol table first and the built-in functions last; a table tries its own names and then its
 * backup, so the nearest definition wins. An empty pointer means that none of them knows the name.
 * For a function that calls itself, the recursive table hands out calls without a formula, and
 * resolve_recursive_calls must supply it before they are evaluated.
 */
#include "formula/formula_function.hpp"

#include "formula/user_function.hpp"
#include "foundation/diagnostics.hpp"

namespace game_logic {

function_expression::function_expression(const std::string& name, const args_list& args,
                                         int min_args, int max_args)
    : name_(name), args_(args) {
    // The base keeps only the pointer, so name_ must not change afterwards.
    set_name(name_.c_str());
    const size_t n = args.size();
    // A negative bound means no limit: 1 and -1 accept one argument or more. The sign is tested
    // before the cast, which would turn -1 into a huge count.
    if ((min_args >= 0 && n < static_cast<size_t>(min_args)) ||
        (max_args >= 0 && n > static_cast<size_t>(max_args))) {
        throw_formula_error("ERROR: incorrect number of arguments to function '" + name +
                            "': expected [" + std::to_string(min_args) + "," +
                            std::to_string(max_args) + "], found " + std::to_string(n) + "\n");
    }
}

function_expression::~function_expression() {}

base_function_creator::~base_function_creator() {}

std::vector<std::string> builtin_function_names() {
    std::vector<std::string> names;
    for (const auto& entry : get_builtin_function_table())
        names.push_back(entry.first);
    return names;
}

// Also serves the stub of a recursive table, whose formula is still null at that point.
formula_function_expression_ptr formula_function::generate_function_expression(
    const function_expression::args_list& call_args) const {
    return formula_function_expression_ptr(
        new formula_function_expression(name, call_args, formula, args));
}

function_symbol_table::~function_symbol_table() {}

void function_symbol_table::add_formula_function(const std::string& name,
                                                 const const_formula_ptr& formula,
                                                 const std::vector<std::string>& args) {
    // A second definition under the same name replaces the first.
    custom_formulas_[name] = formula_function(name, formula, args);
}

expression_ptr function_symbol_table::create_function(
    const std::string& name, const function_expression::args_list& args,
    const formula_callable_definition* def) const {
    // Only the name is matched: a wrong number of arguments does not send the search on to the
    // backup.
    const std::map<std::string, formula_function>::const_iterator i = custom_formulas_.find(name);
    if (i != custom_formulas_.end()) return i->second.generate_function_expression(args);
    if (backup_) return backup_->create_function(name, args, def);
    return expression_ptr();
}

// Lists this table's own names in sorted order, without those of the backup.
std::vector<std::string> function_symbol_table::get_function_names() const {
    std::vector<std::string> names;
    names.reserve(custom_formulas_.size());
    for (const auto& entry : custom_formulas_)
        names.push_back(entry.first);
    return names;
}

recursive_function_symbol_table::recursive_function_symbol_table(
    const std::string& fn, const std::vector<std::string>& args, function_symbol_table* backup)
    : name_(fn), stub_(fn, const_formula_ptr(), args), backup_(backup) {}

expression_ptr recursive_function_symbol_table::create_function(
    const std::string& name, const function_expression::args_list& args,
    const formula_callable_definition* def) const {
    // Tested before the backup, so inside its own body the function hides an outer one of the same
    // name.
    if (name == name_) {
        formula_function_expression_ptr call = stub_.generate_function_expression(args);
        // The list and the expression tree point to the same node, which is how a formula set
        // later reaches the tree.
        expr_.push_back(call);
        return call;
    }
    if (backup_) return backup_->create_function(name, args, def);
    return expression_ptr();
}

// To be called once the body is parsed: calls created after it would keep a null formula.
void recursive_function_symbol_table::resolve_recursive_calls(const const_formula_ptr& formula) {
    for (const formula_function_expression_ptr& call : expr_)
        call->set_formula(formula);
}

expression_ptr create_function(const std::string& name, const function_expression::args_list& args,
                               const function_symbol_table* symbols,
                               const formula_callable_definition* def) {
    // A table may be null, which leaves just the built-in functions; a function found in it hides
    // a built-in one of that name.
    if (symbols) {
        expression_ptr res = symbols->create_function(name, args, def);
        if (res) return res;
    }
    const functions_map& builtins = get_builtin_function_table();
    const functions_map::const_iterator i = builtins.find(name);
    if (i != builtins.end()) return i->second->create(args);
    return expression_ptr();
}

// Matches whole names, and says true for any name not listed, known or not: map gives false, max
// gives true.
bool optimize_function_arguments(const std::string& name) {
    static const std::string own_scope[] = {"choose", "filter", "find", "map"};
    for (const std::string& s : own_scope) {
        if (s == name) return false;
    }
    return true;
}

}  // namespace game_logic
