// Formula views of KSN elements: a view answers an element's attributes (typed by its schema),
// its schema id, its children and itself, and sets attributes from formula values.
#pragma once

#include <string>

#include "formula/formula_callable.hpp"
#include "formula/variant.hpp"
#include "foundation/ksn_node.hpp"

namespace ksn {

// The children of an element by name; "_all" lists every child. Children cannot be assigned.
class node_elements_callable : public game_logic::formula_callable {
public:
    explicit node_elements_callable(const_node_ptr node);

    variant get_value(const std::string& key) const override;

private:
    const_node_ptr node_;
};

class node_callable : public game_logic::formula_callable {
public:
    // Views are always made over a changeable element, so every view may change it.
    explicit node_callable(node_ptr node);

    // The element this view changes; the modifier edits it directly.
    node* mutable_node() const { return mutable_node_; }
    const const_node_ptr& get_node() const { return node_; }

    void set_value(const std::string& key, const variant& value) override;
    variant get_value(const std::string& key) const override;

private:
    node* mutable_node_;
    const_node_ptr node_;
    // The children view handed out for "elements", made on first use.
    mutable variant elements_;
    // Answers keys that the schema does not declare as attributes; never handed out.
    node_elements_callable children_;
};

typedef boost::intrusive_ptr<node_callable> node_callable_ptr;
typedef boost::intrusive_ptr<const node_callable> const_node_callable_ptr;

}  // namespace ksn
