// The table of the forty built-in functions, and the conversions and scopes they share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "formula/builtins_common.hpp"
#include "formula/formula_function.hpp"
#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"

namespace game_logic {

namespace {

const size_t builtin_count = 40;

}  // namespace

void add_builtins(const builtin_list& family, functions_map& table) {
    for (const auto& entry : family)
        table[entry.first] = entry.second();
}

// Filled once on first use and read-only after. Never destroyed, so that its creators stay
// reachable to the end of the process.
const functions_map& get_builtin_function_table() {
    static const functions_map& functions = *[] {
        functions_map* table = new functions_map;
        add_control_builtins(*table);
        add_list_builtins(*table);
        // Fewer when the table was asked for while the program was still starting.
        FATAL_CHECK(table->size() == builtin_count, "BUILT-IN FUNCTIONS MISSING FROM THE TABLE");
        return table;
    }();
    return functions;
}

int truncate_to_int(double r) {
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int linear_interpolate(int begin, int value_at_begin, int end, int value_at_end, int x) {
    if (x > end || x < begin) return 0;
    if (x == begin) return value_at_begin;
    if (x == end) return value_at_end;
    // In 64 bits: the weights add up to end - begin, so neither the sum nor the quotient overflow.
    const int64_t sum = static_cast<int64_t>(value_at_begin) * (static_cast<int64_t>(end) - x) +
                        static_cast<int64_t>(value_at_end) * (static_cast<int64_t>(x) - begin);
    return static_cast<int>(sum / (static_cast<int64_t>(end) - begin));
}

inner_scope::inner_scope(form f, const variant& list, const std::string& name,
                         const formula_callable& backup)
    : borrowing_scope(backup, false),
      form_(f),
      list_(list),
      elements_(element_range(list_).begin()),
      index_(0),
      name_(name) {}

inner_scope::inner_scope(const inner_scope& other)
    : inner_scope(other.form_, other.list_, other.name_, other.backup_) {
    index_ = other.index_;
}

void inner_scope::get_inputs(std::vector<formula_input>* inputs) const {
    if (form_ != ELEMENT) {
        // In name order, as a map of the names would give them.
        std::vector<std::string> names = {name_, "context"};
        if (form_ == NAMED_WITH_INDEX) names.push_back("index");
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names)
            inputs->push_back(formula_input(name, FORMULA_READ_WRITE));
    }
    backup_.get_inputs(inputs);
}

variant inner_scope::get_value(const std::string& key) const {
    if (form_ != ELEMENT) {
        if (util::same_string(key, name_)) {
            if (!element().is_null()) return element();
        } else if (form_ == NAMED_WITH_INDEX && is_key(key, "index")) {
            return variant(static_cast<int>(index_));
        } else if (is_key(key, "context")) {
            return variant(&backup_);
        }
    }
    if (form_ != NAMED_WITH_INDEX) {
        variant v = element().query_value(key);
        if (!v.is_null()) return v;
    }
    return backup_.query_value(key);
}

variant transform_callable::get_value(const std::string& key) const {
    if (is_key(key, "v")) return v_;
    if (is_key(key, "i")) return i_;
    return backup_.query_value(key);
}

variant transform_callable::get_value_by_slot(int slot) const {
    return backup_.get_value_by_slot(slot);
}

bool variant_comparator::operator()(const variant& x, const variant& y) {
    a_ = x;
    b_ = y;
    return expr_->evaluate(*this).as_bool();
}

void variant_comparator::get_inputs(std::vector<formula_input>* inputs) const {
    backup_.get_inputs(inputs);
}

variant variant_comparator::get_value(const std::string& key) const {
    if (is_key(key, "a")) return a_;
    if (is_key(key, "b")) return b_;
    return backup_.query_value(key);
}

variant variant_comparator::get_value_by_slot(int slot) const {
    return backup_.get_value_by_slot(slot);
}

}  // namespace game_logic
