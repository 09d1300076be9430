/*
 * Reads a level's script nodes into compiled formulas, runs them against a context to swap event
 * handlers on the objects they give, and writes them back as nodes. A parsed script stays
 * unchanged by running: each run builds its own record of what was replaced, and the destruction
 * of that record undoes the swap. The texts are kept beside the formulas, so writing does not
 * depend on whether a formula parsed.
 */
#include "objects/movement_script.hpp"

#include "formula/formula_expression.hpp"
#include "formula/formula_grammar.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/object_events.hpp"
#include "objects/objects_hooks.hpp"

namespace {

// What one formula of a level file may spend while constant parts are folded as it is read.
const long long script_formula_budget = 100000;

// Null for an empty text, and after a report for one that does not parse.
game_logic::const_formula_ptr read_formula(const std::string& script, const std::string& what,
                                           const ksn::value& text) {
    if (text.str().empty()) return nullptr;
    const auto table = get_objects_hooks().object_functions;
    try {
        // Unbalanced brackets throw rather than end the program; folding runs under a budget.
        const game_logic::stored_value_reading reading;
        const game_logic::evaluation_budget budget(script_formula_budget, script_formula_budget);
        return game_logic::const_formula_ptr(
            new game_logic::formula(text, table ? table() : nullptr));
    } catch (const game_logic::formula_error& e) {
        diagnostics::out() << "ERROR: MOVEMENT SCRIPT '" << script << "': " << what
                           << " DOES NOT PARSE (" << e.message << "); IT IS LEFT OUT\n";
    } catch (const type_error& e) {
        diagnostics::out() << "ERROR: MOVEMENT SCRIPT '" << script << "': " << what
                           << " FAILS AS IT IS READ (" << e.message << "); IT IS LEFT OUT\n";
    }
    return nullptr;
}

}  // namespace

active_movement_script::~active_movement_script() {
    // If one object's handler A was replaced by B and then by C, the entries hold A and then B.
    // Walking backwards sets B and then A; walking forwards would leave B in place.
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        for (const auto& h : e->replaced_handlers)
            e->target->set_event_handler(get_object_event_id(h.first), h.second);
    }
}

void active_movement_script::modify(const entity_ptr& target,
                                    const movement_script_handlers& handlers) {
    entry e;
    e.target = target;
    for (const auto& h : handlers) {
        const int id = get_object_event_id(h.first);
        // Has to be read before the set below, or the record would hold the new handler. The
        // handlers come from a map, so an event occurs once per call and no record in this entry
        // is overwritten.
        e.replaced_handlers[h.first] = target->get_event_handler(id);
        target->set_event_handler(id, h.second);
    }
    entries_.push_back(std::move(e));
}

movement_script::movement_script(const ksn::const_node_ptr& node) : id_(node->attr("id").str()) {
    for (auto c = node->begin_child("modification"); c != node->end_child("modification"); ++c) {
        const ksn::node& m = *c->second;
        modification mod;
        mod.target_text = m.attr("target").str();
        mod.target = read_formula(id_, "TARGET", m.attr("target"));
        for (auto a = m.begin_attr(); a != m.end_attr(); ++a) {
            const std::string& name = a->first;
            // "on_process" gives the event "process"; a bare "on_" names no event and is passed
            // over like "target".
            if (name.size() <= 3 || name.compare(0, 3, "on_") != 0) continue;
            const std::string event = name.substr(3);
            mod.handler_texts[event] = a->second.str();
            // The entry is made even when the formula is null, so a run then sets null as the
            // object's handler for that event.
            mod.handlers[event] = read_formula(id_, "HANDLER " + name, a->second);
        }
        modifications_.push_back(std::move(mod));
    }
}

level_active_movement_script_ptr movement_script::begin_execution(
    game_logic::formula_callable& context) const {
    // Sole holder until the return: if a later target throws a type error, its destructor gives
    // back what the earlier modifications replaced.
    const active_movement_script_ptr active = std::make_shared<active_movement_script>();
    for (const modification& m : modifications_) {
        if (!m.target) continue;
        // Modifications apply in order, so this target is evaluated with the handlers of the
        // earlier ones already installed.
        const variant v = m.target->execute(context);
        for (size_t i = 0; i != v.num_elements(); ++i) {
            // Elements that are not entities are skipped. The entry's pointer keeps the object
            // alive until its handlers are restored.
            if (entity* e = v[i].try_convert<entity>()) active->modify(entity_ptr(e), m.handlers);
        }
    }
    return active;
}

ksn::node_ptr movement_script::write() const {
    const ksn::node_ptr res(new ksn::node("script"));
    res->set_attr("id", ksn::value(id_));
    for (const modification& m : modifications_) {
        const ksn::node_ptr child(new ksn::node("modification"));
        child->set_attr("target", ksn::value(m.target_text));
        for (const auto& h : m.handler_texts)
            child->set_attr("on_" + h.first, ksn::value(h.second));
        res->add_child(child);
    }
    return res;
}

const_level_movement_script_ptr build_movement_script(ksn::const_node_ptr node) {
    return std::make_shared<movement_script>(node);
}
