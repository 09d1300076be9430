// The operator nodes of the expression tree: the general two-operand node, unary not and minus,
// short-circuit and/or, and the integer nodes for an operator with a constant integer operand.
#pragma once

#include <string>
#include <vector>

#include "formula/formula_expression.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

// Codes of operator_expression: the operator's first character, except for the multi-character
// operators. Every code above OP_POW is the dice operator.
enum OPERATOR_CODE {
    OP_IN = 0,
    OP_AND = 1,
    OP_OR = 2,
    OP_NEQ = 3,
    OP_LTE = 4,
    OP_GTE = 5,
    OP_MOD = '%',
    OP_MUL = '*',
    OP_ADD = '+',
    OP_SUB = '-',
    OP_DIV = '/',
    OP_LT = '<',
    OP_EQ = '=',
    OP_GT = '>',
    OP_POW = '^',
    OP_DICE = 'd',
};

enum UNARY_OPERATOR_CODE { OP_NOT = 0, OP_NEGATE = 1 };

// Both operands are evaluated, left first, before the operator is applied.
class operator_expression final : public formula_expression {
public:
    operator_expression(int op, const expression_ptr& left, const expression_ptr& right);

    // The short-circuit node for and/or; an integer node when an operand is a folded int.
    expression_ptr optimize() const override;
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

private:
    // Every case but two ints; left is the node's own value, which may be reused.
    __attribute__((noinline)) variant apply(variant& left, const variant& right) const;

    int op_;
    // Whether two ints give an int under the operator.
    bool int_op_;
    expression_ptr left_, right_;
};

// Equality or inequality of an operand with a constant string. The constant's length is known
// from the parse, so a string of another length is told apart without reading its text, and no
// value is copied to be compared.
class string_comparison_expression final : public formula_expression {
public:
    // constant_left: the constant was written first, which decides the order of the general
    // comparison for an operand of another kind.
    string_comparison_expression(const expression_ptr& operand, const variant& constant,
                                 bool constant_left, bool equal);
    variant execute(const formula_callable& variables) const override;
    // The truth of the value, without making it.
    bool holds(const formula_callable& variables) const;

private:
    bool compare(const variant& v) const {
        if (const std::string* s = v.try_string()) {
            return (s->size() == size_ && util::same_text(s->data(), text_, size_)) == equal_;
        }
        return (constant_left_ ? constant_ == v : v == constant_) == equal_;
    }

    expression_ptr operand_;
    variant constant_;
    const char* text_;
    size_t size_;
    int slot_;
    bool constant_left_;
    bool equal_;
};

// A chain of + whose first operand is a constant string: ((text + a) + b) + c. The operands are
// evaluated and joined in one loop, the inner + nodes on the call stack and counted as each would
// be while its operands are evaluated.
class string_concatenation_expression final : public formula_expression {
public:
    // The chain of the node + right, when left is a constant string or such a chain; null
    // otherwise.
    static expression_ptr make(const expression_ptr& left, const expression_ptr& right);
    variant execute(const formula_callable& variables) const override;

private:
    string_concatenation_expression() : formula_expression("_concat") {}
    // The text joined with operands first on, as the general node joins them.
    variant join_from(size_t first, variant& text, call_stack_frames& open,
                      const formula_callable& variables) const;

    std::vector<expression_ptr> operands_;
    // The texts of the inner + nodes, innermost first: inner node i joins operand i + 1.
    std::vector<std::string> inner_;
};

// Whether a condition holds, as the truth of its value; test is the condition when it is a
// string comparison, which tells without making the value.
inline bool condition_holds(const formula_expression& condition,
                            const string_comparison_expression* test,
                            const formula_callable& variables) {
    return test ? test->holds(variables) : condition.evaluate(variables).as_bool();
}

class unary_operator_expression : public formula_expression {
public:
    // op is OP_NOT or OP_NEGATE.
    unary_operator_expression(int op, const expression_ptr& operand);
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

private:
    int op_;
    expression_ptr operand_;
};

// The right operand is evaluated only when the left one is true; the result is either operand.
class and_operator_expression : public formula_expression {
public:
    and_operator_expression(const expression_ptr& left, const expression_ptr& right);
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

private:
    expression_ptr left_, right_;
};

// The right operand is evaluated only when the left one is false; the result is either operand.
class or_operator_expression : public formula_expression {
public:
    or_operator_expression(const expression_ptr& left, const expression_ptr& right);
    variant execute(const formula_callable& variables) const override;
    bool compile_int(int_compiler& compiler) const override;

private:
    expression_ptr left_, right_;
};

// An operator with a constant int operand. A null or int operand is computed in plain 32-bit
// integers (wrapping); a decimal goes through the variant operator; any other kind is the type
// error of an expected int.
template <typename Op>
class integer_operator_expression : public formula_expression {
public:
    integer_operator_expression(const expression_ptr& operand, int constant)
        : formula_expression(Op::name), operand_(operand), constant_(constant) {}

    variant execute(const formula_callable& variables) const override {
        const variant v = operand_->evaluate(variables);
        if (v.is_int()) return variant(Op::apply(v.as_int(), constant_));
        return execute_other(v);
    }
    bool compile_int(int_compiler& compiler) const override;

private:
    variant execute_other(const variant& v) const;

    expression_ptr operand_;
    int constant_;
};

namespace integer_operators {
// Sums, differences and products wrap as 32-bit two's complement.
struct add {
    static constexpr const char* name = "_add";
    static constexpr int code = OP_ADD;
    static int apply(int a, int b) {
        return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    }
};
struct sub {
    static constexpr const char* name = "_sub";
    static constexpr int code = OP_SUB;
    static int apply(int a, int b) {
        return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
    }
};
struct mul {
    static constexpr const char* name = "_mul";
    static constexpr int code = OP_MUL;
    static int apply(int a, int b) {
        return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
    }
};
// The constant is never 0; the one quotient that does not fit, the smallest int by -1, wraps to
// the smallest int instead of trapping.
struct div {
    static constexpr const char* name = "_div";
    static constexpr int code = OP_DIV;
    static int apply(int a, int b) { return b == -1 ? sub::apply(0, a) : a / b; }
};
struct eq {
    static constexpr const char* name = "_eq";
    static constexpr int code = OP_EQ;
    static int apply(int a, int b) { return a == b; }
};
struct ne {
    static constexpr const char* name = "_ne";
    static constexpr int code = OP_NEQ;
    static int apply(int a, int b) { return a != b; }
};
struct lt {
    static constexpr const char* name = "_lt";
    static constexpr int code = OP_LT;
    static int apply(int a, int b) { return a < b; }
};
struct gt {
    static constexpr const char* name = "_gt";
    static constexpr int code = OP_GT;
    static int apply(int a, int b) { return a > b; }
};
struct le {
    static constexpr const char* name = "_le";
    static constexpr int code = OP_LTE;
    static int apply(int a, int b) { return a <= b; }
};
struct ge {
    static constexpr const char* name = "_ge";
    static constexpr int code = OP_GTE;
    static int apply(int a, int b) { return a >= b; }
};
}  // namespace integer_operators

#define VELMORIN_INTEGER_OPERATOR(cls, op)                                                     \
    class cls : public integer_operator_expression<integer_operators::op> {                    \
    public:                                                                                    \
        using integer_operator_expression<integer_operators::op>::integer_operator_expression; \
    }

VELMORIN_INTEGER_OPERATOR(add_integer_operator_expression, add);
VELMORIN_INTEGER_OPERATOR(sub_integer_operator_expression, sub);
VELMORIN_INTEGER_OPERATOR(mul_integer_operator_expression, mul);
VELMORIN_INTEGER_OPERATOR(div_integer_operator_expression, div);
VELMORIN_INTEGER_OPERATOR(eq_integer_operator_expression, eq);
VELMORIN_INTEGER_OPERATOR(ne_integer_operator_expression, ne);
VELMORIN_INTEGER_OPERATOR(lt_integer_operator_expression, lt);
VELMORIN_INTEGER_OPERATOR(gt_integer_operator_expression, gt);
VELMORIN_INTEGER_OPERATOR(le_integer_operator_expression, le);
VELMORIN_INTEGER_OPERATOR(ge_integer_operator_expression, ge);

#undef VELMORIN_INTEGER_OPERATOR

}  // namespace game_logic
