#include "formula/formula_expression.hpp"

#include <iostream>

namespace game_logic {

namespace {
bool verbatim = false;
}

formula_expression::~formula_expression() {}

variant formula_expression::execute_with_call_stack(const formula_callable& variables) const {
    return evaluate(variables);
}

bool formula_expression::is_identifier(std::string*) const {
    return false;
}

variant formula_expression::literal_string() const {
    return variant();
}

expression_ptr formula_expression::optimize() const {
    return expression_ptr();
}

bool formula_expression::can_reduce_to_variant(variant&) const {
    return false;
}

const formula_callable_definition* formula_expression::get_type_definition() const {
    return nullptr;
}

variant formula_expression::execute_member(const formula_callable&, std::string&) const {
    throw formula_error();
}

void set_verbatim_strings(bool value) {
    verbatim = value;
}

bool verbatim_strings() {
    return verbatim;
}

int function_call_depth::depth_ = 0;

void function_call_depth::too_deep(const formula_expression& call) {
    --depth_;
    std::cerr << "ERROR: formula function calls nested more than " << max_function_call_depth
              << " deep: '" << call.str() << "'\n";
    throw formula_error();
}

}  // namespace game_logic
