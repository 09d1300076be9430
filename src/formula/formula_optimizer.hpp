// Constant folding: a sub-expression that reads nothing from the callable it will run against is
// evaluated once, when it is parsed, and replaced by its value.
#pragma once

#include "formula/formula_expression.hpp"

namespace game_logic {

// Evaluation whose result must be made anew every time (an object created by a formula) calls
// this first, so that it is never folded into one value shared by every evaluation.
void fail_if_static_evaluation();

// The node's value as a constant node, or null when the node depends on the callable, draws a
// random number, keeps a reference to the callable or refuses static evaluation. Other failures
// of the evaluation (formula errors) pass on.
expression_ptr fold_constant(const expression_ptr& node);

}  // namespace game_logic
