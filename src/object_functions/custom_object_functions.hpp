// The object-functions table: the one function table that object, HUD and console formulas are
// compiled with. It knows the built-in object functions, each made by a creator registered under
// its name at start-up with a help text, the assignments set and add, and the formula functions
// of "data/functions.cfg"; a name it does not know is left to the formula language.
#pragma once

#include <string>

#include "formula/formula_function.hpp"
#include "foundation/ksn_node.hpp"

// Makes the node of one built-in object function from the parsed arguments of a call; the
// caller owns the node. A wrong number of arguments throws the formula error.
class function_creator {
public:
    virtual ~function_creator() {}
    virtual game_logic::function_expression* create(
        const game_logic::function_expression::args_list& args) const = 0;
};

// T's constructor takes the arguments and passes its name and argument bounds on.
template <typename T>
class specific_function_creator : public function_creator {
public:
    game_logic::function_expression* create(
        const game_logic::function_expression::args_list& args) const override {
        return new T(args);
    }
};

// Both are called from static initialisers, before any thread exists; each returns the number
// of entries held afterwards. A help text reads "call pattern: description". A name registered
// again takes the new creator; creators live for the whole run.
int register_function_helpstring(const std::string& text);
int register_function_creator(const std::string& name, function_creator* creator);
// Both registrations of the built-in T under its name, the help text first.
template <typename T>
int register_object_function(const std::string& name, const std::string& help) {
    register_function_helpstring(help);
    return register_function_creator(name, new specific_function_creator<T>);
}

class custom_object_function_symbol_table : public game_logic::function_symbol_table {
public:
    // set and add, then the built-ins, then the functions of "data/functions.cfg"; null when none
    // of them has the name. A wrong number of arguments throws the formula error.
    game_logic::expression_ptr create_function(
        const std::string& name, const game_logic::function_expression::args_list& args,
        const game_logic::formula_callable_definition* def) const override;
};

// The one table, made on first use. Compiling through it is safe on any thread once start-up has
// read "data/functions.cfg".
game_logic::function_symbol_table* get_custom_object_functions_symbol_table();

// A line typed at a console, compiled with the table and no definition. A line that does not
// parse throws the formula error; unbalanced brackets do not end the program.
game_logic::const_formula_ptr compile_console_formula(const std::string& text);

// Compiles each "function" child (its "name", comma-separated "args" and "formula") into the
// table, in document order: a body sees itself and the functions above it. A body that does not
// parse throws the formula error, keeping the functions added before it. Start-up, main thread.
void init_custom_object_functions(ksn::const_node_ptr node);
