// The argument scope of user-defined functions: values addressed by slot, or by the name beside
// them, with a fallback for every other name; and the pool that scopes made per evaluation are
// reused from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"

namespace game_logic {

// Its user keeps a value for every name whenever a lookup can happen.
class slot_formula_callable : public formula_callable {
public:
    slot_formula_callable() : formula_callable(true), names_(nullptr) {}
    // A copy reads its own values.
    slot_formula_callable(const slot_formula_callable& other)
        : formula_callable(other),
          names_(other.names_),
          values_(other.values_),
          fallback_(other.fallback_) {
        keep_values();
    }
    slot_formula_callable& operator=(const slot_formula_callable&) = delete;

    // The names are borrowed: they must outlive the lookups and stay as they are until the next
    // set_names or clear. Null clears them.
    void set_names(const std::vector<std::string>* names) {
        set_names(names, names ? take_slot_naming() : 0);
    }
    // Names that never change, under the naming their owner took for them once, so that the
    // readers' hints carry from one use of the names to the next.
    void set_names(const std::vector<std::string>* names, uint64_t naming) {
        names_ = names;
        set_slot_naming(naming);
    }
    void add(const variant& value) {
        values_.push_back(value);
        keep_values();
    }
    void add(variant&& value) {
        values_.push_back(std::move(value));
        keep_values();
    }
    void set_fallback(const formula_callable* fallback) { fallback_.reset(fallback); }
    // Drops the names, the values and the fallback, for reuse of the scope.
    void clear() {
        set_names(nullptr);
        values_.clear();
        keep_values();
        fallback_.reset();
    }

    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;
    bool pure_int_by_name(const std::string& key, int* result) const override;
    int name_slot(const std::string& key) const override;

private:
    void keep_values() { set_slot_values(values_.data(), values_.size()); }

    const std::vector<std::string>* names_;
    std::vector<variant> values_;
    const_formula_callable_ptr fallback_;
};

typedef boost::intrusive_ptr<slot_formula_callable> slot_formula_callable_ptr;

// Emptied scopes of one kind for the evaluations that need a new one each time (a call of a user
// function, a where expression), so that these allocate nothing once they have run. Each level of
// a recursion holds one, so as many are kept as function calls may nest. A pool serves one thread.
template <typename Scope>
class scope_pool {
public:
    typedef boost::intrusive_ptr<Scope> scope_ptr;

    scope_ptr take() {
        if (spares_.empty()) return scope_ptr(new Scope);
        scope_ptr scope = std::move(spares_.back());
        spares_.pop_back();
        return scope;
    }

    // Empties the scope with its clear() for the next taker, unless something else still holds
    // it; the caller's reference is gone either way.
    void give_back(scope_ptr& scope) {
        if (scope->refcount() == 1 &&
            spares_.size() < static_cast<size_t>(max_function_call_depth)) {
            scope->clear();
            spares_.push_back(std::move(scope));
        }
        scope.reset();
    }

private:
    std::vector<scope_ptr> spares_;
};

}  // namespace game_logic
