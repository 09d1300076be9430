// Editing scripts for KSN trees: children added and removed and attributes set on the elements that
// target formulas select. Read once from an element, then applied to any number of trees.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula_fwd.hpp"
#include "foundation/ksn_node.hpp"

class variant;

namespace ksn {

class modifier {
public:
    // Formula texts that do not parse leave with the formula's error; no modifier is made.
    explicit modifier(const_node_ptr node);

    // Changes the tree in place; each target sees what the modifications before it did.
    void modify(node_ptr node) const;

private:
    struct modification {
        game_logic::formula_ptr target;
        std::vector<std::string> add;
        std::vector<std::string> add_if_not_present;
        std::vector<std::string> remove;
        std::map<std::string, game_logic::formula_ptr> attributes;
    };

    void apply_to(const modification& mod, const variant& target) const;

    std::vector<modification> modifications_;
};

typedef std::shared_ptr<modifier> modifier_ptr;
typedef std::shared_ptr<const modifier> const_modifier_ptr;

}  // namespace ksn
