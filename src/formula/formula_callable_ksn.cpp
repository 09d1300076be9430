// Reading callables from KSN nodes: each attribute's text is a stored value.
#include "formula/formula_callable.hpp"
#include "formula/formula_variable_storage.hpp"

namespace game_logic {

namespace {

// Parsing fills a variant in place, so it starts from a default one and is returned by value.
variant read_stored_value(const ksn::value& text) {
    variant v;
    v.serialize_from_string(text.str());
    return v;
}

}  // namespace

map_formula_callable::map_formula_callable(ksn::const_node_ptr node)
    : formula_callable(false), fallback_(nullptr) {
    // A null node adds nothing.
    if (!node) return;
    for (auto it = node->begin_attr(); it != node->end_attr(); ++it) {
        add(it->first, read_stored_value(it->second));
    }
}

// Nothing is cleared first, so values already stored under names that the node lacks stay.
void formula_variable_storage::read(ksn::const_node_ptr node) {
    if (!node) return;
    for (auto it = node->begin_attr(); it != node->end_attr(); ++it) {
        add(it->first, read_stored_value(it->second));
    }
}

}  // namespace game_logic
