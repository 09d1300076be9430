/*
 * Supplies the default behaviour of objects that formulas read by name or slot, and the look-up
 * chains built on it. A read enters through query_value, which may answer "self" and otherwise
 * calls the virtual get_value; the map and the two backup scopes try their own source first, then
 * pass the key on through the next object's query_value. In the backup scopes null counts as not
 * found, while the map stops at a key it holds even if its value is null. The base setters only
 * report to diagnostics, so the write is dropped and the caller carries on.
 */
#include "formula/formula_callable.hpp"

#include <atomic>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"

namespace game_logic {

void formula_callable::get_inputs(std::vector<formula_input>* /*inputs*/) const {}

void formula_callable::set_value(const std::string& key, const variant& /*value*/) {
    diagnostics::out() << "ERROR: cannot set key '" << key << "' on object\n";
}

void formula_callable::set_value_by_slot(int slot, const variant& /*value*/) {
    diagnostics::out() << "ERROR: cannot set slot '" << slot << "' on object\n";
}

// Orders by address, so the result can differ from one run to the next.
int formula_callable::compare(const formula_callable* other) const {
    if (this < other) return -1;
    return this == other ? 0 : 1;
}

void formula_callable::serialize_to_string(std::string& str) const {
    diagnostics::out() << "CONTENTS {{{" << str << "}}}\n";
    raise_type_error("Tried to serialize type which cannot be serialized");
}

uint64_t formula_callable::take_slot_naming() {
    // Each thread takes namings in blocks, so that naming costs no shared write each time.
    static const uint64_t block = 4096;
    // Starts at 1 because 0 means that a callable names no slots. The first block is 1 to 4096,
    // the next begins at 4097.
    static std::atomic<uint64_t> taken{1};
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    // Both are 0 at first, so a thread's first call fetches a block too. Relaxed order is enough:
    // the atomic add alone keeps blocks apart, and no other data is handed over with them.
    if (next == end) {
        next = taken.fetch_add(block, std::memory_order_relaxed);
        end = next + block;
    }
    return next++;
}

variant formula_callable::get_value_by_slot(int slot) const {
    FATAL_ERROR("Could not get value by slot from formula callable " << slot);
}

map_formula_callable::map_formula_callable(const formula_callable* fallback)
    : formula_callable(false), fallback_(fallback) {}

map_formula_callable::map_formula_callable(const value_map& values)
    : formula_callable(false), values_(values), fallback_(nullptr) {}

map_formula_callable::map_formula_callable(const map_formula_callable& other)
    : formula_callable(false), values_(other.values_), fallback_(nullptr) {}

map_formula_callable& map_formula_callable::add(const std::string& key, const variant& value) {
    values_[key] = value;
    return *this;
}

// A key created here as null hides the fallback's value of that name, since get_value finds the
// entry and stops. The reference survives later additions, because std::map does not move its
// elements.
variant& map_formula_callable::add_direct_access(const std::string& key) {
    return values_[key];
}

void map_formula_callable::write(ksn::node_ptr node) const {
    for (const auto& entry : values_) {
        std::string text;
        entry.second.serialize_to_string(text);
        node->set_attr(entry.first, ksn::value(std::move(text)));
    }
}

void map_formula_callable::get_inputs(std::vector<formula_input>* inputs) const {
    // A name held by both the fallback and this map is listed twice.
    if (fallback_) fallback_->get_inputs(inputs);
    for (const auto& entry : values_)
        inputs->push_back(formula_input(entry.first, FORMULA_READ_WRITE));
}

void map_formula_callable::set_value(const std::string& key, const variant& value) {
    add(key, value);
}

variant map_formula_callable::get_value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it != values_.end()) return it->second;
    return fallback_ ? fallback_->query_value(key) : variant();
}

// Only a value of its own: the fallback may do anything.
bool map_formula_callable::pure_int_by_name(const std::string& key, int* result) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_int()) return false;
    *result = it->second.as_int();
    return true;
}

void formula_callable_with_backup::get_inputs(std::vector<formula_input>* inputs) const {
    main_.get_inputs(inputs);
    backup_.get_inputs(inputs);
}

variant formula_callable_with_backup::get_value(const std::string& key) const {
    // The scope has no "self" of its own, so that key reaches main first as well.
    variant v = main_.query_value(key);
    if (!v.is_null()) return v;
    return backup_.query_value(key);
}

void formula_variant_callable_with_backup::get_inputs(std::vector<formula_input>* inputs) const {
    backup_.get_inputs(inputs);
}

variant formula_variant_callable_with_backup::get_value(const std::string& key) const {
    variant v = var_.query_value(key);
    if (!v.is_null()) return v;
    return backup_.query_value(key);
}

}  // namespace game_logic
