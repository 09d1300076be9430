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
// lifetime. Differences from the set on top before it are reported on standard error.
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

// What the built-in constants read from the subsystems above the formula language. Each field is
// filled by a static initialiser of the subsystem that owns the service; an empty field gives the
// fallback named beside it.
struct constant_services {
    // The drawn screen's size in pixels; unset: the virtual screen size.
    int (*screen_width)() = nullptr;
    int (*screen_height)() = nullptr;
    // The display name of the key bound to a control (0 up ... 6 tongue); unset: "".
    std::string (*control_key_name)(int control) = nullptr;
};

constant_services& get_constant_services();

}  // namespace game_logic
