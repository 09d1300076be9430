// Named constants of formulas (words without a lower-case letter): the built-in ones describing
// the machine, the screen, the key bindings and the language, and the stack of constant sets that
// object types push while their formulas are parsed.
#pragma once

#include <map>
#include <string>

#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"

namespace game_logic {

// The value of the named constant, or null. Built-in names answer before the top set.
variant get_constant(const std::string& id);

// Pushes the constants of a node (its attributes whose names have no lower-case letter) for its
// lifetime, for formulas compiled on the calling thread. Differences from the set on top before
// it are reported on the diagnostics stream.
class constants_loader {
public:
    // node may be null: an empty set.
    explicit constants_loader(ksn::const_node_ptr node);
    ~constants_loader();
    constants_loader(const constants_loader&) = delete;
    constants_loader& operator=(const constants_loader&) = delete;

    // The pushed set equals the one that was on top before it.
    bool same_as_top;
};

}  // namespace game_logic
