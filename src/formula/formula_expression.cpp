#include "formula/formula_expression.hpp"

#include <sys/resource.h>

#include <cstdint>
#include <iostream>
#include <string>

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

namespace {

// Where the outermost call's frame lies; the stack grows toward lower addresses.
uintptr_t stack_base = 0;

long stack_budget() {
    static const long budget = [] {
        rlimit limit;
        if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<long>(limit.rlim_cur / 2) < max_function_call_stack_bytes) {
            return static_cast<long>(limit.rlim_cur / 2);
        }
        return max_function_call_stack_bytes;
    }();
    return budget;
}

[[noreturn]] void too_deep(const formula_expression& call, const std::string& why) {
    std::cerr << "ERROR: formula function calls nested " << why << ": '" << call.str() << "'\n";
    throw formula_error();
}

}  // namespace

void function_call_depth::enter(const formula_expression& call) {
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (depth_ == 0) stack_base = frame;
    if (depth_ == max_function_call_depth) {
        too_deep(call, "more than " + std::to_string(max_function_call_depth) + " deep");
    }
    const long used = frame < stack_base ? static_cast<long>(stack_base - frame) : 0;
    if (used > stack_budget()) {
        too_deep(call, "too deep for the machine stack");
    }
    ++depth_;
}

}  // namespace game_logic
