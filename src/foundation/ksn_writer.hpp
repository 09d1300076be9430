// Turns a KSN tree back into text that the parser reads as the same tree.
#pragma once

#include <string>

#include "foundation/ksn_node.hpp"

namespace ksn {

// Appends the text of the tree to out.
void write(const_node_ptr node, std::string& out);
std::string output(const_node_ptr node);

}  // namespace ksn
