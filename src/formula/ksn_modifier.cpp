/*
 * Turns an editing script into a list of modifications and plays them over a tree. The constructor
 * builds formulas and name lists once; modify() then evaluates each target against a view of the
 * root and hands the result to apply_to(), which edits in place. A modification carries child
 * names or attribute formulas, not both, so one half of apply_to() has nothing to do for it.
 */
#include "formula/ksn_modifier.hpp"

#include "formula/formula.hpp"
#include "formula/ksn_node_callable.hpp"
#include "formula/variant.hpp"
#include "foundation/string_utils.hpp"

namespace ksn {

namespace {

game_logic::formula_ptr target_formula(const const_node_ptr& element) {
    return game_logic::formula_ptr(new game_logic::formula(element->attr("_target")));
}

std::vector<std::string> names_in(const const_node_ptr& element, const char* attribute) {
    return util::split(element->attr(attribute).str(), ',',
                       util::REMOVE_EMPTY | util::STRIP_SPACES);
}

}  // namespace

// Every [children] runs before every [set], and those before every [set_str], whatever the document
// order.
modifier::modifier(const_node_ptr node) {
    for (auto it = node->begin_child("children"); it != node->end_child("children"); ++it) {
        modification mod;
        mod.target = target_formula(it->second);
        mod.add = names_in(it->second, "add");
        mod.add_if_not_present = names_in(it->second, "add_if_not_present");
        mod.remove = names_in(it->second, "remove");
        modifications_.push_back(std::move(mod));
    }

    const struct {
        const char* element;
        bool string_formulas;
    } setters[] = {{"set", false}, {"set_str", true}};
    for (const auto& setter : setters) {
        const char* kind = setter.element;
        for (auto it = node->begin_child(kind); it != node->end_child(kind); ++it) {
            modification mod;
            mod.target = target_formula(it->second);
            for (auto attr = it->second->begin_attr(); attr != it->second->end_attr(); ++attr) {
                // Selects the elements and is not itself written to them.
                if (attr->first == "_target") continue;
                mod.attributes[attr->first] =
                    setter.string_formulas
                        ? game_logic::formula::create_string_formula(attr->second.str())
                        : game_logic::formula_ptr(new game_logic::formula(attr->second));
            }
            modifications_.push_back(std::move(mod));
        }
    }
}

void modifier::modify(node_ptr node) const {
    // Counted on the heap, because a formula can return this very view through the key "node".
    const node_callable_ptr root(new node_callable(node));
    for (const modification& mod : modifications_) {
        apply_to(mod, mod.target->execute(*root));
    }
}

void modifier::apply_to(const modification& mod, const variant& target) const {
    // The target is already evaluated, so editing one item cannot change which others were chosen;
    // nested lists are walked too.
    if (target.is_list()) {
        for (size_t i = 0; i != target.num_elements(); ++i) {
            apply_to(mod, target[i]);
        }
        return;
    }

    game_logic::formula_callable* obj = target.try_convert<game_logic::formula_callable>();
    // A target that is no object, such as null, is passed over without an error.
    if (!obj) return;

    if (const node_callable* view = dynamic_cast<const node_callable*>(obj)) {
        node* element = view->mutable_node();
        // For the names "a,a" this adds two children, add_if_not_present at most one. Removal
        // comes last, so a name both added and removed ends up absent.
        for (const std::string& name : mod.add) {
            element->add_child(std::make_shared<node>(name));
        }
        for (const std::string& name : mod.add_if_not_present) {
            if (!element->get_child(name)) element->add_child(std::make_shared<node>(name));
        }
        for (const std::string& name : mod.remove) {
            element->clear_children_named(name);
        }
    }

    // Runs in name order: on a view, the formula for "b" reads the new "a", while that for "a"
    // still reads the old "b".
    for (const auto& attribute : mod.attributes) {
        obj->set_value(attribute.first, attribute.second->execute(*obj));
    }
}

}  // namespace ksn
