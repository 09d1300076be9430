/*
 * Holds what a node does by default when its kind overrides nothing, and the rarely taken paths of
 * the two evaluation limits: the budget of steps and elements, and the nesting of function calls.
 * The inline counters in the header come here to set a limit up or to report that it was passed.
 * Both limits count per thread and fail with a formula_error or a type derived from it.
 */
#include "formula/formula_expression.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/threading.hpp"

namespace game_logic {

namespace {
bool verbatim = false;
}

formula_expression::~formula_expression() {
    int_program::drop(int_program_);
}

// Goes through evaluate rather than execute, so the call stack entry and the budget step are kept.
variant formula_expression::execute_with_call_stack(const formula_callable& variables) const {
    return evaluate(variables);
}

bool formula_expression::compile_int(int_compiler&) const {
    return false;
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

void throw_formula_error(const std::string& report) {
    diagnostics::out() << report;
    // Drops one final line break, if there is one: the comparison subtracts 1 or 0, and the empty
    // test guards back().
    throw formula_error(
        report.substr(0, report.size() - (!report.empty() && report.back() == '\n')));
}

variant formula_expression::execute_member(const formula_callable&, std::string&) const {
    throw formula_error("the expression names nothing that can be assigned to");
}

void set_verbatim_strings(bool value) {
    verbatim = value;
}

bool verbatim_strings() {
    return verbatim;
}

namespace {

// Kept below the lowest frame the calls may reach, for what runs between two checks.
const std::size_t stack_end_reserve = 64 * 1024;

// Worked out once, at first use. A 2 MB soft limit gives 1 MB; 8 MB or more, no limit, or a failed
// query gives the 4 MB maximum.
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

}  // namespace

// The members read the thread's counters before the body overwrites them. Asking for 50 steps when
// the outer budget has 30 left gives 30.
evaluation_budget::evaluation_budget(long long steps, long long elements)
    : steps_(std::min(steps, steps_left_)),
      elements_(std::min(elements, elements_left_)),
      outer_steps_(steps_left_),
      outer_elements_(elements_left_),
      outer_steps_allowed_(steps_allowed_),
      outer_elements_allowed_(elements_allowed_) {
    steps_left_ = steps_;
    elements_left_ = elements_;
    steps_allowed_ = steps_;
    elements_allowed_ = elements_;
    ++in_force_;
}

evaluation_budget::~evaluation_budget() {
    // Charges the outer budget with what was spent here: with 100 left outside and 40 granted, of
    // which 10 remain, 70 are left.
    steps_left_ = outer_steps_ - (steps_ - steps_left_);
    elements_left_ = outer_elements_ - (elements_ - elements_left_);
    steps_allowed_ = outer_steps_allowed_;
    elements_allowed_ = outer_elements_allowed_;
    --in_force_;
}

void evaluation_budget::run_out(bool elements) {
    // An evaluation that ran out has spent its budget: whatever catches the error cannot go on.
    steps_left_ = std::min(steps_left_, -1LL);
    // The minimum keeps a counter that is already further below zero, so the destructor still
    // charges the full overrun.
    elements_left_ = std::min(elements_left_, -1LL);
    throw evaluation_budget_exceeded(
        elements ? "it would make more than " + std::to_string(elements_allowed_) + " elements"
                 : "it would take more than " + std::to_string(steps_allowed_) + " steps");
}

void function_call_depth::start(uintptr_t frame) {
    // An evaluation inside nested object events starts deep in the stack already: its budget
    // ends before the stack does.
    const std::size_t room = threading::stack_room();
    // Both subtractions here are unsigned, so each is guarded to stop at 0 instead of wrapping
    // round. With 100 KB of room, 36 KB are usable.
    const std::size_t usable = room > stack_end_reserve ? room - stack_end_reserve : 0;
    const uintptr_t budget =
        std::min(static_cast<uintptr_t>(stack_budget()), static_cast<uintptr_t>(usable));
    stack_floor_ = frame > budget ? frame - budget : 0;
}

void function_call_depth::too_deep(const formula_expression& call) {
    // Called before the depth is raised, so a refused call leaves the count as it was. If the
    // depth is not at its maximum, the stack floor was the cause.
    const std::string why = depth_ == max_function_call_depth
                                ? "more than " + std::to_string(max_function_call_depth) + " deep"
                                : std::string("too deep for the machine stack");
    throw_formula_error("ERROR: formula function calls nested " + why + ": '" + call.str() + "'\n");
}

}  // namespace game_logic
