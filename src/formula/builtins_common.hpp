// What the built-in functions share: argument conversions, the scopes their inner formulas are
// evaluated in, linear interpolation, and the hooks through which each family of built-ins
// enters the table. Private to the built-ins.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

namespace game_logic {

// The built-ins of one family file with their creators. Every family file keeps one, named
// family_builtins and defined before its first built-in; each built-in enters it where it is
// defined (FORMULA_BUILTIN, FORMULA_BUILTIN_ENTRY), as the program starts.
typedef std::vector<std::pair<const char*, base_function_creator* (*)()>> builtin_list;

// The creators are made when the table is filled and never deleted: the table keeps them to the
// end of the process.
template <typename T>
base_function_creator* make_creator() {
    return new function_creator<T>();
}

template <typename T>
bool enter_builtin(builtin_list& family, const char* name) {
    family.emplace_back(name, &make_creator<T>);
    return true;
}

void add_builtins(const builtin_list& family, functions_map& table);

// Each family adds its built-ins to the table; calling them also keeps the family files in
// every program that uses the table.
void add_control_builtins(functions_map& table);
void add_list_builtins(functions_map& table);

// The check of the registered test flatten_function: the two formulas, run against an empty
// callable, give equal values (compared by their debug texts); otherwise the failed comparison
// and "test failed" are written and test::failure_exception is thrown.
void check_same_result(int line, const char* text, const char* expected);

// Angles are degrees outside and radians inside.
const float radians_divisor = 57.29578f;
const double degrees_per_radian = 57.295780181884766;

// The thousandths of the value (null 0, an int n as n x 1000), as a float in units.
inline float single_precision(const variant& v) {
    return static_cast<float>(v.as_decimal().value()) / 1000.0f;
}

// Whether key is the literal name, without measuring the literal at run time.
template <size_t N>
bool is_key(const std::string& key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// The elements of a value walked as a list: a list's, an object alone, none for null; other kinds
// raise the type errors of element count and access. The value must outlive the range.
class element_range {
public:
    explicit element_range(const variant& list)
        : size_(list.num_elements()), begin_(size_ ? &list[0] : nullptr) {}
    const variant* begin() const { return begin_; }
    const variant* end() const { return begin_ + size_; }
    size_t size() const { return size_; }
    const variant& operator[](size_t i) const { return begin_[i]; }

private:
    size_t size_;
    const variant* begin_;
};

// r truncated toward zero, saturating at the int range; NaN gives 0.
int truncate_to_int(double r);

// The decimal of r, truncated to thousandths.
inline variant decimal_result(double r) {
    return variant(decimal::from_raw_value(truncate_to_int(r * 1000.0)));
}

// 0 outside [begin, end]; the value at either end exactly there; else the straight line between.
int linear_interpolate(int begin, int value_at_begin, int end, int value_at_end, int x);

// A scope of an inner formula borrows the enclosing callable while its built-in runs: callables
// may live on the stack. A value made inside (a function value's closure, an object value of
// "self") can keep the scope beyond the call; the built-in then calls let_go, and from there on
// the scope holds the enclosing callable too, so that it never outlives it.
class borrowing_scope : public formula_callable {
public:
    void let_go() {
        if (refcount() > 1 && !kept_) kept_.reset(&backup_);
    }

protected:
    borrowing_scope(const formula_callable& backup, bool has_self)
        : formula_callable(has_self), backup_(backup) {}

    const formula_callable& backup_;

private:
    boost::intrusive_ptr<const formula_callable> kept_;
};

// Lets go of a borrowing scope when the built-in is done with it, however it leaves.
template <typename Scope>
class scope_holder {
public:
    explicit scope_holder(Scope* scope) : scope_(scope) {}
    ~scope_holder() { scope_->let_go(); }
    scope_holder(const scope_holder&) = delete;
    scope_holder& operator=(const scope_holder&) = delete;

    Scope* operator->() const { return scope_.get(); }
    Scope& operator*() const { return *scope_; }

private:
    boost::intrusive_ptr<Scope> scope_;
};

// The scope of an inner formula evaluated for one element of a list after another, in one of
// three forms; in each a null answer falls through to the next source of names:
// - the element scope: the element's own answer to a name (an object answers through its
//   callable, any other element only "self"), then the enclosing callable;
// - the named scope of map: the element under its name, "index" (its position) and "context"
//   (the enclosing callable), then the enclosing callable;
// - the named scope of filter and find: the element under its name and "context", then the
//   element scope.
// An element named "index" or "context" shadows that name. The scope holds the list; the
// enclosing callable is borrowed (see borrowing_scope).
class inner_scope : public borrowing_scope {
public:
    enum form { ELEMENT, NAMED_WITH_INDEX, NAMED_THEN_ELEMENT };

    inner_scope(form f, const variant& list, const std::string& name,
                const formula_callable& backup);
    // The copy's element pointer is its own: an object walked as a list is held in list_ itself.
    inner_scope(const inner_scope& other);

    void set_index(size_t index) { index_ = index; }

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;

private:
    const variant& element() const { return elements_[index_]; }

    form form_;
    variant list_;
    const variant* elements_;
    size_t index_;
    std::string name_;
};

typedef boost::intrusive_ptr<inner_scope> inner_scope_ptr;

// Hands out the scope of one element after another. One scope serves every element unless the
// inner formula kept it (in a function value): that one keeps its element and a copy goes on.
class inner_scopes {
public:
    inner_scopes(inner_scope::form f, const variant& list, const formula_callable& backup,
                 const std::string& name = std::string())
        : scope_(new inner_scope(f, list, name, backup)) {}
    ~inner_scopes() { scope_->let_go(); }
    inner_scopes(const inner_scopes&) = delete;
    inner_scopes& operator=(const inner_scopes&) = delete;

    const formula_callable& scope_of(size_t index) {
        if (scope_->refcount() > 1) {
            scope_->let_go();
            scope_.reset(new inner_scope(*scope_));
        }
        scope_->set_index(index);
        return *scope_;
    }

private:
    inner_scope_ptr scope_;
};

// The element scope of transform: "v" the element, "i" its index, "self" the scope itself, then
// the enclosing callable (by name or by slot). The enclosing callable is borrowed.
class transform_callable : public borrowing_scope {
public:
    explicit transform_callable(const formula_callable& backup) : borrowing_scope(backup, true) {}

    void set(const variant& v, int i) {
        v_ = v;
        i_ = variant(i);
    }

    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    variant v_;
    variant i_;
};

// The comparison scope of sort: "a" and "b", the two elements being compared, then the enclosing
// callable (by name or by slot), which is borrowed.
class variant_comparator : public borrowing_scope {
public:
    variant_comparator(const expression_ptr& expr, const formula_callable& backup)
        : borrowing_scope(backup, false), expr_(expr) {}

    // Whether x sorts before y.
    bool operator()(const variant& x, const variant& y);

    void get_inputs(std::vector<formula_input>* inputs) const override;
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    expression_ptr expr_;
    variant a_, b_;
};

}  // namespace game_logic

// Enters the class fn_function under the name fn in the family's built-ins.
#define FORMULA_BUILTIN_ENTRY(fn) \
    const bool fn##_entered = enter_builtin<fn##_function>(family_builtins, #fn);

// Declares the node class fn_function of the built-in fn with its argument bounds (-1 for none),
// enters it in the family's built-ins, and opens the definition of its execute, in which arg(i)
// evaluates argument i against the enclosing callable. Used inside an unnamed namespace of
// game_logic.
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
    FORMULA_BUILTIN_ENTRY(fn)                                              \
    variant fn##_function::execute([[maybe_unused]] const formula_callable& variables) const
