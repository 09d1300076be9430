// A parsed formula: its source text, where it came from, and the root of its folded expression
// tree, executed against a callable.
#pragma once

#include <string>

#include "formula/formula_callable_definition.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_fwd.hpp"
#include "formula/int_program.hpp"
#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"

namespace game_logic {

class formula_callable;
class function_symbol_table;

class formula {
public:
    // A formula whose root inserts the values of the string's {...} parts; no text, no file.
    static formula_ptr create_string_formula(const std::string& str);
    // Null for an empty text; a text that does not parse stops the program. Under an evaluation
    // budget, going beyond it and type errors while folding are thrown to the caller.
    static formula_ptr create_optional_formula(const ksn::value& str,
                                               function_symbol_table* symbols = nullptr,
                                               const formula_callable_definition* def = nullptr);

    // Null for an empty text; throws formula_error for any text that does not parse, unbalanced
    // brackets too: for texts of files a player may have edited, which must not stop the game.
    static formula_ptr create_checked_formula(const ksn::value& str,
                                              function_symbol_table* symbols = nullptr,
                                              const formula_callable_definition* def = nullptr);

    // Throws formula_error for a lexical or syntax error; unbalanced brackets stop the program.
    // Named defs are added to symbols; names known to def become slot reads.
    explicit formula(const ksn::value& str, function_symbol_table* symbols = nullptr,
                     const formula_callable_definition* def = nullptr);
    ~formula();
    formula(const formula&) = delete;
    formula& operator=(const formula&) = delete;

    // A formula computing an int is run in ints until it once cannot be (see
    // formula_expression::evaluate_int); never under a budget, whose steps count nodes.
    variant execute(const formula_callable& variables) const {
        current_ = this;
        if (!not_int_.load(std::memory_order_relaxed) && !evaluation_budget::in_force()) {
            int result;
            if (expr_->evaluate_int(variables, &result)) return variant(result);
            not_int_.store(true, std::memory_order_relaxed);
        }
        return expr_->evaluate(variables);
    }
    // evaluate_int of the root.
    bool execute_int(const formula_callable& variables, int* result) const {
        current_ = this;
        return expr_->evaluate_int(variables, result);
    }
    // The body of a user function called in ints with these arguments, which may be where the
    // result goes (see formula_expression::evaluate_int); its int_program is made at the first
    // call.
    bool call_int(const int* arguments, int count, int* result) const {
        current_ = this;
        return int_program::kept(
                   function_program_,
                   [this, count] { return int_program::compile_function(*expr_, count); })
            .run_function(arguments, result);
    }
    // Against a fresh empty map callable, for formulas that read no variables.
    variant execute() const;

    const std::string& str() const { return str_; }
    const expression_ptr& expression() const { return expr_; }

    // "FORMULA: " [file " " line ": "] text, on the diagnostics stream.
    void output_debug_info() const;

    // Keeps alive the definition the text was compiled against (the parameters of a def), which
    // the tree's slot reads point into.
    void hold_definition(const const_formula_callable_definition_ptr& def) { held_def_ = def; }

private:
    friend void print_current_formula();

    formula() : filename_(nullptr), line_(-1) {}

    // The formula whose execution began last; cleared only by that formula's destructor.
    // Each thread that evaluates (the main thread, level preload threads) has its own.
    static inline thread_local const formula* current_ = nullptr;
    // Set while create_checked_formula builds one.
    static inline thread_local bool brackets_throw_ = false;

    expression_ptr expr_;
    std::string str_;
    const std::string* filename_;
    int line_;
    const_formula_callable_definition_ptr held_def_;
    mutable std::atomic<const int_program*> function_program_{nullptr};
    mutable std::atomic<bool> not_int_{false};
};

// output_debug_info of the formula whose execution began last, if it still exists.
void print_current_formula();

// The value a stored text denotes, as variant::serialize_from_string reads it, but under an
// evaluation budget of that many steps and elements: a text going beyond it gives null, one that
// meets a type error gives the text itself, and *failure then says why (it stays empty
// otherwise).
variant read_stored_value(const std::string& text, long long budget, std::string* failure);

}  // namespace game_logic
