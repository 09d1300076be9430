// Function calls in formulas: the base of every function node with its argument-count check, the
// creators of the built-in functions, the lookup that turns a call into a node, and the symbol
// tables of user-defined ("def") functions.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "formula/formula_expression.hpp"
#include "formula/formula_fwd.hpp"

namespace game_logic {

class formula_callable_definition;
class formula_function_expression;
typedef boost::shared_ptr<formula_function_expression> formula_function_expression_ptr;

class function_expression : public formula_expression {
public:
    typedef std::vector<expression_ptr> args_list;

    // A bound of -1 means no limit. A count outside the bounds writes the error and throws
    // formula_error, so calls are checked when they are parsed.
    function_expression(const std::string& name, const args_list& args, int min_args, int max_args);
    ~function_expression() override;

protected:
    const args_list& args() const { return args_; }
    const std::string& function_name() const { return name_; }

private:
    std::string name_;
    args_list args_;
};

// Makes the node of one built-in function from the call's arguments.
class base_function_creator {
public:
    virtual expression_ptr create(const function_expression::args_list& args) const = 0;
    virtual ~base_function_creator();
};

// T's constructor takes the arguments alone and passes its own name and bounds on.
template <typename T>
class function_creator : public base_function_creator {
public:
    expression_ptr create(const function_expression::args_list& args) const override {
        return expression_ptr(new T(args));
    }
};

typedef std::map<std::string, base_function_creator*> functions_map;

// The built-in functions by name, filled on first use.
const functions_map& get_builtin_function_table();
// Their names in the table's order.
std::vector<std::string> builtin_function_names();

// The record of one user-defined function.
struct formula_function {
    formula_function() {}
    formula_function(const std::string& name, const const_formula_ptr& formula,
                     const std::vector<std::string>& args)
        : name(name), formula(formula), args(args) {}

    // A call of the function with these arguments; throws formula_error for a wrong count.
    formula_function_expression_ptr generate_function_expression(
        const function_expression::args_list& args) const;

    std::string name;
    // Empty in the placeholder of a function whose body is still being parsed.
    const_formula_ptr formula;
    // A name ending in "*" marks the argument whose object the body reads other names from.
    std::vector<std::string> args;
};

// The user functions of a scope, with a backup table (not owned) for names it does not hold.
// Subsystems add functions of their own by overriding create_function: they make their own names
// and pass every other name to this one.
class function_symbol_table {
public:
    function_symbol_table() : backup_(nullptr) {}
    virtual ~function_symbol_table();

    // Inserts, or replaces the whole earlier record of the name.
    virtual void add_formula_function(const std::string& name, const const_formula_ptr& formula,
                                      const std::vector<std::string>& args);
    // Null when neither this table nor its backups know the name.
    virtual expression_ptr create_function(const std::string& name,
                                           const function_expression::args_list& args,
                                           const formula_callable_definition* def) const;

    // The names of this table's own user functions, in order.
    std::vector<std::string> get_function_names() const;

    // A chain of backups must not loop back on itself.
    void set_backup(const function_symbol_table* backup) { backup_ = backup; }

private:
    std::map<std::string, formula_function> custom_formulas_;
    const function_symbol_table* backup_;
};

// In force while the body of a def is parsed, so that the function can call itself: it makes
// calls of the function from a placeholder and gives them the body once it is built.
class recursive_function_symbol_table : public function_symbol_table {
public:
    recursive_function_symbol_table(const std::string& fn, const std::vector<std::string>& args,
                                    function_symbol_table* backup);

    expression_ptr create_function(const std::string& name,
                                   const function_expression::args_list& args,
                                   const formula_callable_definition* def) const override;

    void resolve_recursive_calls(const const_formula_ptr& formula);

private:
    std::string name_;
    formula_function stub_;
    function_symbol_table* backup_;
    mutable std::vector<formula_function_expression_ptr> expr_;
};

// A call node from symbols (may be null), else from the built-ins; null when nothing knows the
// name.
expression_ptr create_function(const std::string& name, const function_expression::args_list& args,
                               const function_symbol_table* symbols,
                               const formula_callable_definition* def);

// False for the functions whose arguments are evaluated against callables of their own, so that
// their arguments are compiled without the enclosing definition.
bool optimize_function_arguments(const std::string& name);

}  // namespace game_logic
