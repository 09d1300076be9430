/*
 * Evaluates the operator nodes of an expression tree and picks cheaper nodes for them.
 * operator_expression is the general form: its optimize looks for constant operands and hands back
 * a short-circuit, integer, string comparison or concatenation node, or null when none fits. At
 * run time the general and integer nodes try plain int arithmetic first and leave other kinds to
 * the variant operators. The compile_int methods are a second path, which passes the operands to
 * an int_compiler; the general node declines it for operators that int_operation does not cover.
 */
#include "formula/formula_operators.hpp"

#include <climits>

#include "formula/formula_optimizer.hpp"
#include "formula/int_program.hpp"
#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

namespace {

// Null counts as zero, so dividing by null saturates in operator_expression::apply instead of
// reaching the variant division.
bool is_zero(const variant& v) {
    return v.is_null() || (v.is_int() && v.as_int() == 0) ||
           (v.is_decimal() && v.as_decimal().value() == 0);
}

// The limit is inclusive: 100 rolls still run during folding, and 101 reach
// fail_if_static_evaluation.
const int max_folded_rolls = 100;

int roll_dice(int count, int sides) {
    if (count <= 0 || sides <= 0) return 0;
    // Constant folding throws every roll away (the seed moves); a long roll is refused at once
    // instead of being rolled for nothing while the formula is parsed.
    if (count > max_folded_rolls) fail_if_static_evaluation();
    // Unsigned, so that a huge sum wraps instead of overflowing a signed int, which is undefined.
    unsigned total = 0;
    for (int i = 0; i != count; ++i)
        total += rng::generate() % sides + 1;
    return static_cast<int>(total);
}

// The variant operators of the codes that apply one directly.
variant apply_operator(int op, const variant& left, const variant& right) {
    // OP_IN, OP_AND, OP_OR and dice have no case here and end in the fatal check, so callers must
    // deal with them first.
    switch (op) {
        case OP_NEQ:
            return variant(left != right ? 1 : 0);
        case OP_LTE:
            return variant(left <= right ? 1 : 0);
        case OP_GTE:
            return variant(left >= right ? 1 : 0);
        case OP_LT:
            return variant(left < right ? 1 : 0);
        case OP_EQ:
            return variant(left == right ? 1 : 0);
        case OP_GT:
            return variant(left > right ? 1 : 0);
        case OP_MOD:
            return left % right;
        case OP_MUL:
            return left * right;
        case OP_ADD:
            return left + right;
        case OP_SUB:
            return left - right;
        case OP_POW:
            return left ^ right;
        case OP_DIV:
            return left / right;
        default:
            FATAL_ERROR("NO VARIANT OPERATOR FOR CODE " << op);
    }
}

// The integer node of an operator with a constant int on the right; null for none.
expression_ptr integer_node_right(int op, const expression_ptr& left, int k) {
    switch (op) {
        case OP_NEQ:
            return expression_ptr(new ne_integer_operator_expression(left, k));
        case OP_LTE:
            return expression_ptr(new le_integer_operator_expression(left, k));
        case OP_GTE:
            return expression_ptr(new ge_integer_operator_expression(left, k));
        case OP_MUL:
            return expression_ptr(new mul_integer_operator_expression(left, k));
        case OP_ADD:
            return expression_ptr(new add_integer_operator_expression(left, k));
        case OP_SUB:
            return expression_ptr(new sub_integer_operator_expression(left, k));
        case OP_LT:
            return expression_ptr(new lt_integer_operator_expression(left, k));
        case OP_EQ:
            return expression_ptr(new eq_integer_operator_expression(left, k));
        case OP_GT:
            return expression_ptr(new gt_integer_operator_expression(left, k));
        case OP_DIV:
            // A constant divisor of 0 gets no integer node, since div::apply would compute a / 0;
            // the general node stays and saturates.
            if (k != 0) return expression_ptr(new div_integer_operator_expression(left, k));
            return expression_ptr();
        default:
            return expression_ptr();
    }
}

// The operators that two ints take to an int without the variant operators' dispatch; false for
// the others.
bool int_operation(int op, int a, int b, int* result) {
    // *result is written only when the return is true. Division is left out because its zero
    // divisor is handled in operator_expression::apply.
    switch (op) {
        case OP_ADD:
            *result = integer_operators::add::apply(a, b);
            return true;
        case OP_SUB:
            *result = integer_operators::sub::apply(a, b);
            return true;
        case OP_MUL:
            *result = integer_operators::mul::apply(a, b);
            return true;
        case OP_EQ:
            *result = a == b;
            return true;
        case OP_NEQ:
            *result = a != b;
            return true;
        case OP_LT:
            *result = a < b;
            return true;
        case OP_GT:
            *result = a > b;
            return true;
        case OP_LTE:
            *result = a <= b;
            return true;
        case OP_GTE:
            *result = a >= b;
            return true;
        default:
            return false;
    }
}

}  // namespace

template <typename Op>
variant integer_operator_expression<Op>::execute_other(const variant& v) const {
    if (v.is_decimal()) return apply_operator(Op::code, v, variant(constant_));
    if (!v.is_null()) v.must_be(variant::TYPE_INT);
    // Null gets here and counts as 0: null + 5 gives 5, and null < 5 gives 1.
    return variant(Op::apply(0, constant_));
}

template <typename Op>
bool integer_operator_expression<Op>::compile_int(int_compiler& compiler) const {
    compiler.compile_with_constant(Op::code, *operand_, constant_);
    return true;
}

// execute_other and compile_int are defined in this source file, so each operator needs its
// instantiation here; without one, its node fails to link.
template class integer_operator_expression<integer_operators::add>;
template class integer_operator_expression<integer_operators::sub>;
template class integer_operator_expression<integer_operators::mul>;
template class integer_operator_expression<integer_operators::div>;
template class integer_operator_expression<integer_operators::eq>;
template class integer_operator_expression<integer_operators::ne>;
template class integer_operator_expression<integer_operators::lt>;
template class integer_operator_expression<integer_operators::gt>;
template class integer_operator_expression<integer_operators::le>;
template class integer_operator_expression<integer_operators::ge>;

operator_expression::operator_expression(int op, const expression_ptr& left,
                                         const expression_ptr& right)
    : formula_expression("_op"), op_(op), left_(left), right_(right) {
    // Probes int_operation with two zeros just for its return value, so that execute and
    // compile_int share one list of int operators.
    int unused;
    int_op_ = int_operation(op, 0, 0, &unused);
}

expression_ptr operator_expression::optimize() const {
    // These come before the constant rules; otherwise x and 1 would stay a general node, which
    // evaluates both sides.
    if (op_ == OP_AND) return expression_ptr(new and_operator_expression(left_, right_));
    if (op_ == OP_OR) return expression_ptr(new or_operator_expression(left_, right_));

    variant v;
    if (right_->can_reduce_to_variant(v) && v.is_int()) {
        // The answer is final even when null: x % 4 and x / 0 keep the general node, and no later
        // rule is tried.
        return integer_node_right(op_, left_, v.as_int());
    }
    if (op_ == OP_EQ || op_ == OP_NEQ) {
        if (right_->can_reduce_to_variant(v) && v.is_string()) {
            return expression_ptr(new string_comparison_expression(left_, v, false, op_ == OP_EQ));
        }
        // The operands change places, and the true flag records it, so that compare can still put
        // the constant first for a value that is no string.
        if (left_->can_reduce_to_variant(v) && v.is_string()) {
            return expression_ptr(new string_comparison_expression(right_, v, true, op_ == OP_EQ));
        }
    }
    if (op_ == OP_ADD) {
        if (expression_ptr chain = string_concatenation_expression::make(left_, right_)) {
            return chain;
        }
    }
    // Only the commutative operators swap a constant int to the right: 3 * x becomes x * 3, while
    // 3 - x keeps the general node.
    if (left_->can_reduce_to_variant(v) && v.is_int()) {
        if (op_ == OP_MUL) {
            return expression_ptr(new mul_integer_operator_expression(right_, v.as_int()));
        }
        if (op_ == OP_ADD) {
            return expression_ptr(new add_integer_operator_expression(right_, v.as_int()));
        }
    }
    return expression_ptr();
}

variant operator_expression::execute(const formula_callable& variables) const {
    // Not const, since apply may grow it in place. Two ints are mostly settled here: 2 + 3 gives 5
    // without apply, whereas 7 / 2 goes on to it.
    variant left = left_->evaluate(variables);
    const variant right = right_->evaluate(variables);
    int result;
    if (left.is_int() && right.is_int() &&
        int_operation(op_, left.as_int(), right.as_int(), &result))
        return variant(result);
    return apply(left, right);
}

bool operator_expression::compile_int(int_compiler& compiler) const {
    if (!int_op_) return false;
    compiler.compile_operator(op_, *left_, *right_);
    return true;
}

// Out of line, so that the common case above stays small.
variant operator_expression::apply(variant& left, const variant& right) const {
    switch (op_) {
        case OP_IN: {
            // A right side that is no list yields a default variant, not 0. An empty list gives 0.
            if (!right.is_list()) return variant();
            const size_t n = right.num_elements();
            for (size_t i = 0; i != n; ++i) {
                if (right[i] == left) return variant(1);
            }
            return variant(0);
        }
        case OP_ADD:
            // The left value is this node's own: a text built by a chain of + grows in place.
            left.add_in_place(right);
            return left;
        case OP_AND:
            return left.as_bool() ? right : left;
        case OP_OR:
            return left.as_bool() ? left : right;
        case OP_DIV:
            // Only a dividend above 0 gives INT_MAX: 5 / 0 does, while 0 / 0 and -5 / 0 give
            // INT_MIN.
            if (!is_zero(right)) return left / right;
            // Division by zero saturates toward the dividend's sign.
            return variant(left.as_int() > 0 ? INT_MAX : INT_MIN);
        default:
            // The numeric order of the codes decides: '^' is 94 and 'd' is 100. A new operator
            // with a code above 94 would be rolled as dice.
            if (op_ <= OP_POW) return apply_operator(op_, left, right);
            // Every higher code is the dice operator; sides are read before the count.
            const int sides = right.as_int();
            return variant(roll_dice(left.as_int(), sides));
    }
}

expression_ptr string_concatenation_expression::make(const expression_ptr& left,
                                                     const expression_ptr& right) {
    boost::shared_ptr<string_concatenation_expression> chain(new string_concatenation_expression);
    // For ("a" + x) + y the left chain holds "a" and x and no inner texts; the new chain copies
    // them, then adds the left node's text and y. A chain thus has two operands more than inner
    // texts. The left node must have its text by now, as str() is read here.
    if (const auto* inner = dynamic_cast<const string_concatenation_expression*>(left.get())) {
        chain->operands_ = inner->operands_;
        chain->inner_ = inner->inner_;
        chain->inner_.push_back(inner->str());
    } else {
        variant v;
        if (!left->can_reduce_to_variant(v) || !v.is_string()) return expression_ptr();
        chain->operands_.push_back(left);
    }
    chain->operands_.push_back(right);
    return chain;
}

variant string_concatenation_expression::execute(const formula_callable& variables) const {
    call_stack_frames open;
    // Pushed from the outermost inner node to the innermost, so that the innermost is on top and
    // is popped first.
    for (size_t i = inner_.size(); i--;) {
        open.push(inner_[i].c_str());
        evaluation_budget::step();
    }
    variant text = operands_[0]->evaluate(variables);
    if (!text.is_string()) return join_from(1, text, open, variables);
    // The operands join one text, made a value once, as add_in_place would join them, up to an
    // operand that + treats apart.
    std::string joined = text.as_string();
    for (size_t i = 1; i != operands_.size(); ++i) {
        const variant operand = operands_[i]->evaluate(variables);
        // The text so far becomes a variant and takes the decimal, and join_from carries on at i +
        // 1. joined has been moved from and must not be read afterwards.
        if (operand.is_decimal()) {
            text = variant(std::move(joined));
            text.add_in_place(operand);
            if (open.size()) open.pop();
            return join_from(i + 1, text, open, variables);
        }
        if (!operand.is_null()) operand.join_to(joined);
        // One frame closes for each operand joined. Operands "a", x, y, z have two frames, popped
        // after x and after y; z finds none left, hence the size test.
        if (open.size()) open.pop();
    }
    return variant(std::move(joined));
}

variant string_concatenation_expression::join_from(size_t first, variant& text,
                                                   call_stack_frames& open,
                                                   const formula_callable& variables) const {
    for (size_t i = first; i != operands_.size(); ++i) {
        // As the general node joins a string with what follows it.
        text.add_in_place(operands_[i]->evaluate(variables));
        if (open.size()) open.pop();
    }
    return text;
}

string_comparison_expression::string_comparison_expression(const expression_ptr& operand,
                                                           const variant& constant,
                                                           bool constant_left, bool equal)
    : formula_expression(equal ? "_eq_string" : "_ne_string"),
      operand_(operand),
      constant_(constant),
      text_(constant.as_string().data()),
      size_(constant.as_string().size()),
      slot_(operand->slot_read()),
      constant_left_(constant_left),
      equal_(equal) {}

variant string_comparison_expression::execute(const formula_callable& variables) const {
    // A negative slot_ means that there is no slot to read directly, and a null kept value means
    // that the operand must be evaluated after all.
    if (slot_ >= 0) {
        if (const variant* kept = variables.kept_slot_value(slot_)) return variant(compare(*kept));
    }
    return variant(compare(operand_->evaluate(variables)));
}

bool string_comparison_expression::holds(const formula_callable& variables) const {
    // This path opens no call stack entry, since it evaluates no operand.
    if (slot_ >= 0) {
        if (const variant* kept = variables.kept_slot_value(slot_)) return compare(*kept);
    }
    // The node is on the call stack while its operand is evaluated, as evaluate would put it.
    const call_stack_entry entry(str().c_str());
    return compare(operand_->evaluate(variables));
}

unary_operator_expression::unary_operator_expression(int op, const expression_ptr& operand)
    : formula_expression("_unary"), op_(op), operand_(operand) {}

variant unary_operator_expression::execute(const formula_callable& variables) const {
    const variant v = operand_->evaluate(variables);
    if (op_ == OP_NOT) return variant(v.as_bool() ? 0 : 1);
    return -v;
}

bool unary_operator_expression::compile_int(int_compiler& compiler) const {
    // The operand is compiled first, because the not or negate emitted next works on its result.
    compiler.compile(*operand_);
    if (op_ == OP_NOT) {
        compiler.emit_not();
    } else {
        compiler.emit_negate();
    }
    return true;
}

and_operator_expression::and_operator_expression(const expression_ptr& left,
                                                 const expression_ptr& right)
    : formula_expression("_and"), left_(left), right_(right) {}

variant and_operator_expression::execute(const formula_callable& variables) const {
    variant left = left_->evaluate(variables);
    // The left value itself is the result: 0 and x gives 0 without evaluating x, while 3 and 7
    // gives 7, not 1.
    if (!left.as_bool()) return left;
    return right_->evaluate(variables);
}

bool and_operator_expression::compile_int(int_compiler& compiler) const {
    compiler.compile_and(*left_, *right_);
    return true;
}

or_operator_expression::or_operator_expression(const expression_ptr& left,
                                               const expression_ptr& right)
    : formula_expression("_or"), left_(left), right_(right) {}

variant or_operator_expression::execute(const formula_callable& variables) const {
    variant left = left_->evaluate(variables);
    // 3 or x gives 3 without evaluating x, and 0 or 7 gives 7.
    if (left.as_bool()) return left;
    return right_->evaluate(variables);
}

bool or_operator_expression::compile_int(int_compiler& compiler) const {
    // Both nodes are handed over uncompiled, unlike the unary node's operand, so skipping the
    // right one is left to compile_or.
    compiler.compile_or(*left_, *right_);
    return true;
}

}  // namespace game_logic
