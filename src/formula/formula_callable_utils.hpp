// The argument scope of user-defined functions: values addressed by slot, or by the name beside
// them, with a fallback for every other name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formula/formula_callable.hpp"

namespace game_logic {

// Its user keeps a value for every name whenever a lookup can happen.
class slot_formula_callable : public formula_callable {
public:
    slot_formula_callable() : formula_callable(true), names_(nullptr) {}

    // The names are borrowed and must outlive the lookups; null clears them.
    void set_names(const std::vector<std::string>* names) { names_ = names; }
    void add(const variant& value) { values_.push_back(value); }
    void add(variant&& value) { values_.push_back(std::move(value)); }
    void set_fallback(const formula_callable* fallback) { fallback_.reset(fallback); }
    // Drops the names, the values and the fallback, for reuse of the scope.
    void clear();

    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    const std::vector<std::string>* names_;
    std::vector<variant> values_;
    const_formula_callable_ptr fallback_;
};

typedef boost::intrusive_ptr<slot_formula_callable> slot_formula_callable_ptr;

}  // namespace game_logic
