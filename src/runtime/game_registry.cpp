/*
 * Passes reads, writes, loading and saving on to one inner map of values, owned by a single heap
 * object that instance() makes on its first call and preferences::registry() also hands out.
 */
#include "runtime/game_registry.hpp"

#include "foundation/preferences.hpp"

game_registry* game_registry::instance() {
    static game_registry* registry = [] {
        game_registry* r = new game_registry;
        // Held by pointers that formulas pass around; the count never drops to zero.
        r->add_ref();
        return r;
    }();
    return registry;
}

game_registry::game_registry()
    : formula_callable(true), values_(new game_logic::map_formula_callable) {}

// A new map takes the old one's place instead of being merged into it, so a key set earlier but
// absent from the node is gone.
void game_registry::set_contents(ksn::const_node_ptr node) {
    values_.reset(new game_logic::map_formula_callable(node));
}

void game_registry::write_contents(ksn::node_ptr node) const {
    values_->write(node);
}

void game_registry::set_value(const std::string& key, const variant& value) {
    values_->set_value(key, value);
}

variant game_registry::get_value(const std::string& key) const {
    return values_->get_value(key);
}

namespace preferences {

game_registry* registry() {
    return game_registry::instance();
}

}  // namespace preferences
