// The one process-wide store of named values that formulas see, kept in "preferences.cfg".
#pragma once

#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_node.hpp"

// Formulas reach it through their objects' "registry"; its "self" is the registry itself, and
// every other name is a stored value (null when none is stored).
class game_registry : public game_logic::formula_callable {
public:
    // Made empty on first use and kept until the program ends.
    static game_registry* instance();

    // Replaces every value by the node's attributes, each read from its stored form.
    void set_contents(ksn::const_node_ptr node);
    // One attribute per key, holding the value's stored form.
    void write_contents(ksn::node_ptr node) const;

    void set_value(const std::string& key, const variant& value) override;
    variant get_value(const std::string& key) const override;

private:
    game_registry();

    game_logic::map_formula_callable_ptr values_;
};
