#include "formula/formula_optimizer.hpp"

#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>

#include "formula/expression_nodes.hpp"
#include "formula/formula_callable.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

namespace {

// Abandons a fold; never seen outside one.
struct non_static_expression_exception {};

// Per thread: level preload threads parse formulas while the main thread does.
thread_local bool static_callable_exists = false;
thread_local int static_evaluation_depth = 0;

// What a constant sub-expression is evaluated against: it answers no name at all.
class static_formula_callable : public formula_callable {
public:
    static_formula_callable() : formula_callable(false) {
        // A fold inside a fold: the outer one will fold the whole.
        if (static_callable_exists) throw non_static_expression_exception();
        static_callable_exists = true;
    }
    ~static_formula_callable() override { static_callable_exists = false; }

    variant get_value(const std::string&) const override {
        throw non_static_expression_exception();
    }
    variant get_value_by_slot(int) const override { throw non_static_expression_exception(); }
    bool pure_int_by_slot(int, int*) const override { throw non_static_expression_exception(); }
};

struct static_evaluation {
    static_evaluation() { ++static_evaluation_depth; }
    ~static_evaluation() { --static_evaluation_depth; }
};

// The value of a literal (a number, a named constant, a string without interpolated parts), which
// folds without an attempt at evaluation.
bool literal_value(const formula_expression& node, variant* value) {
    if (const held_value_expression* held = dynamic_cast<const held_value_expression*>(&node)) {
        *value = held->value();
        return true;
    }
    *value = node.literal_string();
    return value->is_string();
}

}  // namespace

void fail_if_static_evaluation() {
    if (static_evaluation_depth != 0) throw non_static_expression_exception();
}

expression_ptr fold_constant(const expression_ptr& node) {
    variant literal;
    if (literal_value(*node, &literal)) return boost::make_shared<variant_expression>(literal);
    const unsigned int seed = rng::get_seed();
    try {
        boost::intrusive_ptr<static_formula_callable> callable(new static_formula_callable);
        variant value;
        {
            static_evaluation depth;
            value = node->execute_with_call_stack(*callable);
        }
        // A moved seed means a random draw; a second reference means the value keeps the
        // callable (a closure).
        if (rng::get_seed() != seed || callable->refcount() != 1) return expression_ptr();
        return boost::make_shared<variant_expression>(value);
    } catch (const non_static_expression_exception&) {
        return expression_ptr();
    }
}

}  // namespace game_logic
