/*
 * Values sit in a vector and a map gives each name its index there, so access by slot skips the
 * name lookup. Setting by name goes through add, which overwrites a known name's value in place or
 * appends a new one, while comparing, writing and listing walk the map in name order.
 */
#include "formula/formula_variable_storage.hpp"

#include "foundation/asserts.hpp"

namespace game_logic {

formula_variable_storage::formula_variable_storage() : formula_callable(true) {}

formula_variable_storage::formula_variable_storage(const std::map<std::string, variant>& m)
    : formula_callable(true) {
    for (const auto& entry : m)
        add(entry.first, entry.second);
}

void formula_variable_storage::add(const std::string& key, const variant& value) {
    const auto it = strings_to_values_.find(key);
    if (it != strings_to_values_.end()) {
        values_[it->second] = value;
        return;
    }
    // The size is read before the append, so it is the new value's index: with two values held,
    // the new name gets slot 2.
    strings_to_values_[key] = static_cast<int>(values_.size());
    values_.push_back(value);
}

void formula_variable_storage::add(const formula_variable_storage& other) {
    // Matched by name, since the same name may have another slot in each storage; a shared name
    // keeps its slot here and takes the other's value.
    for (const auto& entry : other.strings_to_values_)
        add(entry.first, other.values_[entry.second]);
}

bool formula_variable_storage::equal_to(const std::map<std::string, variant>& m) const {
    if (m.size() != strings_to_values_.size()) return false;
    // Both maps are sorted by name and equally long, so one pass in step compares them, whatever
    // the slot order.
    auto mine = strings_to_values_.begin();
    for (const auto& entry : m) {
        if (entry.first != mine->first || !(entry.second == values_[mine->second])) return false;
        ++mine;
    }
    return true;
}

void formula_variable_storage::write(ksn::node_ptr node) const {
    for (const auto& entry : strings_to_values_) {
        std::string text;
        values_[entry.second].serialize_to_string(text);
        node->set_attr(entry.first, ksn::value(std::move(text)));
    }
}

void formula_variable_storage::get_inputs(std::vector<formula_input>* inputs) const {
    for (const auto& entry : strings_to_values_) {
        inputs->push_back(formula_input(entry.first, FORMULA_READ_WRITE));
    }
}

void formula_variable_storage::set_value(const std::string& key, const variant& value) {
    add(key, value);
}

// A slot the storage never gave out stops the program instead of writing past the values.
void formula_variable_storage::set_value_by_slot(int slot, const variant& value) {
    FATAL_CHECK_INDEX(slot, values_);
    values_[slot] = value;
}

variant formula_variable_storage::get_value(const std::string& key) const {
    const auto it = strings_to_values_.find(key);
    // An unknown name gives a default variant, where an unknown slot is fatal.
    return it == strings_to_values_.end() ? variant() : values_[it->second];
}

variant formula_variable_storage::get_value_by_slot(int slot) const {
    FATAL_CHECK_INDEX(slot, values_);
    return values_[slot];
}

}  // namespace game_logic
