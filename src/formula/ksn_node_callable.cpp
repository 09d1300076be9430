/*
 * Lets formulas read and change an element as an object. node_callable::get_value() settles its
 * reserved keys first, then declared attributes, converted by the schema, and last the children;
 * without a schema the remaining keys reach attributes only, as plain strings. Views read the
 * element on each request, so they show edits made after their creation.
 */
#include "formula/ksn_node_callable.hpp"

#include <cstdlib>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/string_utils.hpp"

namespace ksn {

namespace {

// Malformed text gives a default, not an error: as an integer "12px" is 12 and "abc" is 0, and a
// boolean other than "yes" or "true" is 0.
variant convert_attribute_to_variant(const schema::attribute_info& info, const std::string& text) {
    switch (info.type) {
        case schema::attribute_info::TYPE_INTEGER:
            // Only the low 32 bits of a long survive, as with every int read from a text.
            return variant(static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
        case schema::attribute_info::TYPE_BOOLEAN:
            return variant(text == "yes" || text == "true" ? 1 : 0);
        case schema::attribute_info::TYPE_LIST: {
            FATAL_CHECK(info.element_type, "list attribute rule without an element type");
            std::vector<variant> items;
            for (const std::string& item :
                 util::split(text, ',', util::REMOVE_EMPTY | util::STRIP_SPACES)) {
                // An integer list "4, 5" becomes [4, 5]. Items hold no comma, so a list inside a
                // list gets one item at most.
                items.push_back(convert_attribute_to_variant(*info.element_type, item));
            }
            return variant(&items);
        }
        case schema::attribute_info::TYPE_STRING:
        case schema::attribute_info::TYPE_FORMULA:
        case schema::attribute_info::TYPE_REGEX:
            return variant(text);
    }
    FATAL_ERROR("attribute rule of unknown type " << info.type);
}

variant make_view(const node_ptr& element) {
    return variant(new node_callable(element));
}

}  // namespace

variant schema::attribute_to_variant(const std::string& name, const std::string& text) const {
    const auto rule = attributes_.find(name);
    if (rule == attributes_.end()) return variant(text);
    return convert_attribute_to_variant(rule->second, text);
}

node_elements_callable::node_elements_callable(const_node_ptr node) : node_(std::move(node)) {}

variant node_elements_callable::get_value(const std::string& key) const {
    if (key == "_all") {
        std::vector<variant> views;
        for (auto child = node_->begin_children(); child != node_->end_children(); ++child) {
            views.push_back(make_view(*child));
        }
        return variant(&views);
    }

    const schema* s = node_->get_schema();
    // With two children of that name this branch answers the first, while the code below lists
    // both. With none, a repeated element gives an empty list, and an element without a schema
    // gives null.
    if (s && !s->is_element_repeated(key)) {
        const auto first = node_->begin_child(key);
        if (first == node_->end_child(key)) return variant();
        return make_view(first->second);
    }

    std::vector<variant> views;
    for (auto child = node_->begin_child(key); child != node_->end_child(key); ++child) {
        views.push_back(make_view(child->second));
    }
    if (views.empty() && !s) return variant();
    return variant(&views);
}

node_callable::node_callable(node_ptr node)
    : mutable_node_(node.get()), node_(node), children_(node) {
    FATAL_CHECK(node_, "a node view needs an element");
}

void node_callable::set_value(const std::string& key, const variant& value) {
    FATAL_CHECK(mutable_node_, "mutable_node_: the view cannot change its element");
    // Stored as text, so a number reads back as a number only where the schema's type makes it
    // one.
    mutable_node_->set_attr(key, ksn::value(value.string_cast()));
}

variant node_callable::get_value(const std::string& key) const {
    const schema* s = node_->get_schema();
    if (key == "_type") {
        if (!s) return variant();
        return variant(s->id());
    }
    if (key == "elements") {
        // A separate object, since children_ lives inside this view and must not be held by a
        // counted variant.
        if (elements_.is_null()) elements_ = variant(new node_elements_callable(node_));
        return elements_;
    }
    // Made anew each time: a member holding this view would keep it alive forever.
    if (key == "node") return variant(this);

    if (!s) {
        const std::string& text = node_->attr(key).str();
        // Empty text reads as null here; under a schema it is converted, which gives 0 for an
        // integer.
        if (text.empty()) return variant();
        return variant(text);
    }
    if (s->has_attribute(key)) return s->attribute_to_variant(key, node_->attr(key).str());
    return children_.get_value(key);
}

}  // namespace ksn
