// What the level holds of a movement script: a "script" element of the level file that, begun by
// an object, hands event handlers to the objects its targets name until it is ended. The game
// objects' movement_script implements it.
#pragma once

#include <memory>

#include "formula/formula_callable.hpp"
#include "foundation/ksn_node.hpp"

// A begun script; dropping it restores the handlers it replaced.
class level_active_movement_script {
public:
    virtual ~level_active_movement_script() {}
};
typedef std::shared_ptr<level_active_movement_script> level_active_movement_script_ptr;

class level_movement_script {
public:
    virtual ~level_movement_script() {}
    // The context is the object that begins the script; the targets are evaluated against it.
    virtual level_active_movement_script_ptr begin_execution(
        game_logic::formula_callable& context) const = 0;
    // A new "script" element equal in content to the one read.
    virtual ksn::node_ptr write() const = 0;
};
typedef std::shared_ptr<const level_movement_script> const_level_movement_script_ptr;
