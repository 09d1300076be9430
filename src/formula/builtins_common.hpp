// What the built-in functions share: argument conversions, the scopes their inner formulas are
// evaluated in, linear interpolation, and the hooks through which each family of built-ins
// enters the table. Private to the built-ins.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

namespace game_logic {

// Each family adds the creators of its built-ins to the table.
void add_control_builtins(functions_map& table);
void add_list_builtins(functions_map& table);

// The creators are never deleted: the table keeps them to the end of the process.
template <typename T>
void add_builtin(functions_map& table, const char* name) {
    table[name] = new function_creator<T>();
}

// Angles are degrees outside and radians inside.
const float radians_divisor = 57.29578f;
const double degrees_per_radian = 57.295780181884766;

// The thousandths of the value (null 0, an int n as n x 1000), as a float in units.
inline float single_precision(const variant& v) {
    return static_cast<float>(v.as_decimal().value()) / 1000.0f;
}

// r truncated toward zero, saturating at the int range; NaN gives 0.
int truncate_to_int(double r);

// The decimal of r, truncated to thousandths.
inline variant decimal_result(double r) {
    return variant(decimal::from_raw_value(truncate_to_int(r * 1000.0)));
}

// 0 outside [begin, end]; the value at either end exactly there; else the straight line between.
int linear_interpolate(int begin, int value_at_begin, int end, int value_at_end, int x);

// The scope of an inner formula evaluated once per element: the names of a map callable of its
// own (when there is one), then the element's own answer to a name (when the element takes part:
// an object answers through its callable, any other element answers only "self"), then the
// enclosing callable; a null answer falls through to the next. The enclosing callable is
// borrowed.
class inner_scope : public formula_callable {
public:
    inner_scope(const map_formula_callable_ptr& names, bool with_element,
                const formula_callable& backup)
        : formula_callable(false), names_(names), with_element_(with_element), backup_(backup) {}

    void set_element(const variant& element) { element_ = element; }

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;

private:
    map_formula_callable_ptr names_;
    bool with_element_;
    variant element_;
    const formula_callable& backup_;
};

typedef boost::intrusive_ptr<inner_scope> inner_scope_ptr;

// Hands out the scope of one element after another. A scope is reused for the next element
// unless the inner formula kept it (in a function value), which then keeps its element.
class inner_scopes {
public:
    // The element scope: the element's names, then the enclosing callable's.
    explicit inner_scopes(const formula_callable& backup) : backup_(backup), with_element_(true) {}
    // A named scope: the names of the map callable first.
    inner_scopes(const map_formula_callable_ptr& names, bool with_element,
                 const formula_callable& backup)
        : backup_(backup), names_(names), with_element_(with_element) {}

    const formula_callable& scope_of(const variant& element) {
        if (!scope_ || scope_->refcount() > 1) {
            scope_.reset(new inner_scope(names_, with_element_, backup_));
        }
        if (with_element_) scope_->set_element(element);
        return *scope_;
    }

private:
    const formula_callable& backup_;
    map_formula_callable_ptr names_;
    bool with_element_;
    inner_scope_ptr scope_;
};

// The element scope of transform: "v" the element, "i" its index, "self" the scope itself, then
// the enclosing callable (by name or by slot). The enclosing callable is borrowed.
class transform_callable : public formula_callable {
public:
    explicit transform_callable(const formula_callable& backup) : backup_(backup) {}

    void set(const variant& v, int i) {
        v_ = v;
        i_ = variant(i);
    }

    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    const formula_callable& backup_;
    variant v_;
    variant i_;
};

// The comparison scope of sort: "a" and "b", the two elements being compared, then the enclosing
// callable (by name or by slot), which is borrowed.
class variant_comparator : public formula_callable {
public:
    variant_comparator(const expression_ptr& expr, const formula_callable& backup)
        : formula_callable(false), expr_(expr), backup_(backup) {}

    // Whether x sorts before y.
    bool operator()(const variant& x, const variant& y);

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    expression_ptr expr_;
    const formula_callable& backup_;
    variant a_, b_;
};

typedef boost::intrusive_ptr<variant_comparator> variant_comparator_ptr;

}  // namespace game_logic

// Declares the node class fn_function of the built-in fn with its argument bounds (-1 for none)
// and opens the definition of its execute, in which arg(i) evaluates argument i against the
// enclosing callable. Used inside an unnamed namespace of game_logic.
#define FORMULA_BUILTIN(fn, min_args, max_args)                            \
    class fn##_function : public function_expression {                     \
    public:                                                                \
        explicit fn##_function(const args_list& args)                      \
            : function_expression(#fn, args, min_args, max_args) {}        \
                                                                           \
    private:                                                               \
        variant execute(const formula_callable& variables) const override; \
        variant arg(size_t i, const formula_callable& variables) const {   \
            return args()[i]->evaluate(variables);                         \
        }                                                                  \
    };                                                                     \
    variant fn##_function::execute([[maybe_unused]] const formula_callable& variables) const
