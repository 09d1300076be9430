// The formula grammar: turns a formula's token list into a folded expression tree, splitting
// each range at its weakest operator. Used by the formula object.
#pragma once

#include "formula/formula_expression.hpp"
#include "formula/formula_tokenizer.hpp"

namespace game_logic {

class formula_callable_definition;
class function_symbol_table;

typedef formula_tokenizer::token token;

// Ranges are [i1, i2). can_optimize points to the caller's can-fold flag, or is null.
expression_ptr parse_expression(const token* i1, const token* i2, function_symbol_table* symbols,
                                const formula_callable_definition* def, bool* can_optimize);
// Parses, gives the node the range's text, folds it when it reads nothing from the callable and
// takes the node's own optimised form.
expression_ptr optimize_expression(const token* i1, const token* i2, function_symbol_table* symbols,
                                   const formula_callable_definition* def, bool* can_optimize);

// Ranges nested deeper than this (brackets, operator chains, def bodies and interpolated parts
// together) are refused with a formula error, so that hostile text cannot exhaust the stack.
const int max_parse_depth = 1000;

// Throws the formula error of nesting beyond max_parse_depth at once when the tokens are sure to
// nest that deep, so that such text is refused in time linear in its length, before the parser
// scans its ranges level by level.
void check_nesting(const token* i1, const token* i2);

// While one is alive, formulas are read as stored values are: string literals exactly as
// written (no escapes, tab removal, translation or interpolation), so that every stored string
// reads back unchanged, and unbalanced brackets are a formula error instead of the end of the
// program, since a text that is no formula is a plain string to that reader.
class stored_value_reading {
public:
    stored_value_reading();
    ~stored_value_reading();
    stored_value_reading(const stored_value_reading&) = delete;
    stored_value_reading& operator=(const stored_value_reading&) = delete;
    static bool active();

private:
    bool previous_;
};

}  // namespace game_logic
