// Movement scripts: a level's named sets of event handlers that, while a script runs, stand in
// for the handlers of the objects its targets name; ending the script gives the objects their
// own handlers back.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/ksn_node.hpp"
#include "level/level_movement_script.hpp"
#include "objects/entity.hpp"

// Event name (without "on_") to handler; null for an empty text.
typedef std::map<std::string, game_logic::const_formula_ptr> movement_script_handlers;

// A begun script: what it replaced, restored when the last holder lets it go.
class active_movement_script : public level_active_movement_script {
public:
    active_movement_script() = default;
    active_movement_script(const active_movement_script&) = delete;
    active_movement_script& operator=(const active_movement_script&) = delete;
    // Restores the newest replacement first, so that an object named twice ends with the
    // handler it had before the script.
    ~active_movement_script() override;

    // Installs the handlers on the object (its own ones; its type's stay) and records those
    // they replace.
    void modify(const entity_ptr& target, const movement_script_handlers& handlers);

private:
    struct entry {
        entity_ptr target;
        movement_script_handlers replaced_handlers;
    };
    std::vector<entry> entries_;
};
typedef std::shared_ptr<active_movement_script> active_movement_script_ptr;

class movement_script : public level_movement_script {
public:
    struct modification {
        // Names the objects to change; null when empty.
        game_logic::const_formula_ptr target;
        movement_script_handlers handlers;
        // As read, so that a text that was refused is written back as it stood.
        std::string target_text;
        std::map<std::string, std::string> handler_texts;
    };

    // Formulas compile with the object functions and no definition, safely on a level loader's
    // thread. A target or handler that does not parse is reported and left out.
    explicit movement_script(const ksn::const_node_ptr& node);

    const std::string& id() const { return id_; }
    const std::vector<modification>& modifications() const { return modifications_; }

    // Runs each target with the context: the objects it gives (one, or those of a list; null
    // names none) receive the handlers. Numbers, texts and maps with entries are the formula
    // language's type error.
    level_active_movement_script_ptr begin_execution(
        game_logic::formula_callable& context) const override;
    // Handlers in event-name order.
    ksn::node_ptr write() const override;

private:
    std::string id_;
    std::vector<modification> modifications_;
};

// The level's builder of scripts.
const_level_movement_script_ptr build_movement_script(ksn::const_node_ptr node);
