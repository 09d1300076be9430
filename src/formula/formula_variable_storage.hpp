// Named values kept in numbered slots: the variables of game objects, readable and writable by
// name and by slot, and stored in KSN as one attribute per variable.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_node.hpp"

namespace game_logic {

// Slots are given in the order names are first added and never change; nothing is removed.
class formula_variable_storage : public formula_callable {
public:
    formula_variable_storage();
    // Slots follow the key order.
    explicit formula_variable_storage(const std::map<std::string, variant>& m);

    void add(const std::string& key, const variant& value);
    void add(const formula_variable_storage& other);

    bool equal_to(const std::map<std::string, variant>& m) const;

    // Each attribute's stored form, in name order; a null node reads nothing.
    void read(ksn::const_node_ptr node);
    void write(ksn::node_ptr node) const;

    void get_inputs(std::vector<formula_input>* inputs) const override;
    void set_value(const std::string& key, const variant& value) override;
    void set_value_by_slot(int slot, const variant& value) override;
    variant get_value(const std::string& key) const override;
    variant get_value_by_slot(int slot) const override;

private:
    std::vector<variant> values_;
    std::map<std::string, int> strings_to_values_;
};

typedef boost::intrusive_ptr<formula_variable_storage> formula_variable_storage_ptr;
typedef boost::intrusive_ptr<const formula_variable_storage> const_formula_variable_storage_ptr;

}  // namespace game_logic
