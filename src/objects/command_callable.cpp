/*
 * Walks a handler's value depth first, counting list depth, and tries a leaf as a custom object
 * command, then as an entity command, then as a swallow mark.
 */
#include "objects/command_callable.hpp"

#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "objects/entity.hpp"

namespace {

bool execute_nested(const variant& cmd, entity& ob, custom_object* custom, int depth) {
    if (cmd.is_list()) {
        // The outermost list has depth 0, so 1000 lists inside one another run and the next is
        // refused; a refused list does not count as swallowing.
        if (depth >= max_command_nesting) {
            diagnostics::out() << "ERROR: COMMANDS NESTED MORE THAN " << max_command_nesting
                               << " LISTS DEEP ARE NOT RUN\n";
            return true;
        }
        bool result = true;
        const size_t n = cmd.num_elements();
        for (size_t i = 0; i != n; ++i) {
            // No early exit: the elements after a swallow mark still run, and the false travels up
            // through the enclosing lists.
            if (!execute_nested(cmd[i], ob, custom, depth + 1)) result = false;
        }
        return result;
    }
    if (!cmd.is_callable()) return true;
    const game_logic::formula_callable* callable = cmd.as_callable();
    if (custom) {
        if (const auto* c = dynamic_cast<const custom_object_command_callable*>(callable)) {
            c->execute(level::current(), *custom);
            return true;
        }
    }
    if (const auto* c = dynamic_cast<const entity_command_callable*>(callable)) {
        c->execute(level::current(), ob);
        return true;
    }
    return dynamic_cast<const swallow_object_command_callable*>(callable) == nullptr;
}

}  // namespace

bool execute_command_value(const variant& cmd, entity& ob, custom_object* custom) {
    return execute_nested(cmd, ob, custom, 0);
}
