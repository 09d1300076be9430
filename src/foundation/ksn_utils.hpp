// Whole-element helpers over the KSN model: children by name, typed getters, attribute copies,
// deep copies and merges.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/ksn_node.hpp"

namespace ksn {

std::pair<node::child_index::const_iterator, node::child_index::const_iterator> child_range(
    const_node_ptr node, const std::string& name);

// A null node gives an empty list.
std::vector<node_ptr> child_nodes(node_ptr node, const std::string& name);
std::vector<const_node_ptr> child_nodes(const_node_ptr node, const std::string& name);

// The first child named element whose attribute has exactly the text value; null when none.
node_ptr find_child_with_attribute(node_ptr node, const std::string& element,
                                   const std::string& attribute, const std::string& value);

// The leading decimal integer of the attribute as strtol reads it (0 when the text has none); an
// absent or empty attribute gives the default.
int get_int(const node& node, const std::string& attribute, int default_value);

// True exactly for "yes" and "true"; an absent or empty attribute gives the default.
bool get_bool(const node& node, const std::string& attribute, bool default_value);

// Comma-separated integers; a piece that does not start with a number reads as 0.
std::vector<int> get_vector_int(const_node_ptr node, const std::string& attribute);

// Attributes (whole values) and their non-empty comments; the target's write order is kept.
void copy_attributes(const_node_ptr source, node_ptr target);
// Base elements are shared with the source, not copied; the copy's prefix is empty.
node_ptr deep_copy(const_node_ptr node);
void merge_over(const_node_ptr source, node_ptr target);
void copy_over(const_node_ptr source, node_ptr target);

}  // namespace ksn
