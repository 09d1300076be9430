/*
 * Reads, copies and merges KSN elements through the node interface. The typed getters convert
 * attribute text on each call and cache nothing. deep_copy builds new elements for a whole tree,
 * and merge_over uses it to append a source's children to a target after passing on comment,
 * attributes and base elements; copy_over is the same merge into a target emptied first. A small
 * benchmark of integer reading registers itself at the end.
 */
#include "foundation/ksn_utils.hpp"

#include <cstdlib>

#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"

namespace ksn {

namespace {

// Node is deduced as const or not, so one body serves both child_nodes overloads. The result is a
// separate list of pointers, which stays usable when the node's children change later.
template <typename Ptr, typename Node>
std::vector<Ptr> children_named(Node& node, const std::string& name) {
    std::vector<Ptr> result;
    for (auto it = node.begin_child(name); it != node.end_child(name); ++it) {
        result.push_back(it->second);
    }
    return result;
}

// The children are listed first so that merging an element into itself stays well defined.
void append_copies_of_children(const node& source, node& target) {
    const std::vector<node_ptr> children(source.begin_children(), source.end_children());
    for (const node_ptr& child : children)
        target.add_child(deep_copy(child));
}

}  // namespace

// The iterators point into the node's own index, so the caller must keep the node alive while
// using them. Unlike child_nodes, this needs a non-null node.
std::pair<node::child_index::const_iterator, node::child_index::const_iterator> child_range(
    const_node_ptr node, const std::string& name) {
    return std::make_pair(node->begin_child(name), node->end_child(name));
}

std::vector<node_ptr> child_nodes(node_ptr node, const std::string& name) {
    if (!node) return std::vector<node_ptr>();
    return children_named<node_ptr>(*node, name);
}

std::vector<const_node_ptr> child_nodes(const_node_ptr node, const std::string& name) {
    if (!node) return std::vector<const_node_ptr>();
    return children_named<const_node_ptr>(*node, name);
}

node_ptr find_child_with_attribute(node_ptr node, const std::string& element,
                                   const std::string& attribute, const std::string& value) {
    for (auto it = node->begin_child(element); it != node->end_child(element); ++it) {
        if (it->second->attr(attribute).str() == value) return it->second;
    }
    return node_ptr();
}

int get_int(const node& node, const std::string& attribute, int default_value) {
    const std::string& text = node.attr(attribute).str();
    if (text.empty()) return default_value;
    // Trailing text is ignored and a text without a number does not fall back to the default:
    // "12px" gives 12 and "px" gives 0.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool get_bool(const node& node, const std::string& attribute, bool default_value) {
    const std::string& text = node.attr(attribute).str();
    if (text.empty()) return default_value;
    // The comparison is case-sensitive, so "Yes" or "1" is false even when the default is true.
    return text == "yes" || text == "true";
}

std::vector<int> get_vector_int(const_node_ptr node, const std::string& attribute) {
    std::vector<int> result;
    for (const std::string& piece : util::split(node->attr(attribute).str())) {
        result.push_back(static_cast<int>(std::strtol(piece.c_str(), nullptr, 10)));
    }
    return result;
}

namespace {

void copy_attributes(const node& source, node& target) {
    for (auto it = source.begin_attr(); it != source.end_attr(); ++it) {
        target.set_attr(it->first, it->second);
        const std::string& comment = source.get_attr_comment(it->first);
        // Skipping empty comments lets the target keep its own comment where the source has none.
        if (!comment.empty()) target.set_attr_comment(it->first, comment);
    }
}

}  // namespace

void copy_attributes(const_node_ptr source, node_ptr target) {
    copy_attributes(*source, *target);
}

namespace {

// Everything of source but its children, which the caller copies.
node_ptr copy_of_element(const node& source) {
    node_ptr result = std::make_shared<node>(source.name());
    result->set_schema(source.get_schema());
    result->set_comment(source.get_comment());
    for (const auto& base : source.base_elements()) {
        diagnostics::out() << "COPY: " << source.name() << " -> " << base.second->name() << "\n";
        result->set_base_element(base.first, base.second);
    }
    // copy_attributes passes on no write order, so the source's list is carried over here.
    for (const std::string& name : source.attr_order())
        result->add_attr_to_order(name);
    copy_attributes(source, *result);
    return result;
}

}  // namespace

// Without recursion: a deep tree must not exhaust the stack.
node_ptr deep_copy(const_node_ptr source) {
    node_ptr result = copy_of_element(*source);
    // Pairs of a source element and its copy whose children are still to be made. Raw pointers
    // suffice: source and result own the two roots, and each parent owns its children.
    std::vector<std::pair<const node*, node*>> pending{{source.get(), result.get()}};
    while (!pending.empty()) {
        const node& from = *pending.back().first;
        node& to = *pending.back().second;
        pending.pop_back();
        for (auto it = from.begin_children(); it != from.end_children(); ++it) {
            node_ptr child = copy_of_element(**it);
            // Attached before its own children exist, which gives the copy an owner while it waits
            // in the list. Siblings keep their order because they are added in source order.
            to.add_child(child);
            pending.emplace_back(it->get(), child.get());
        }
    }
    return result;
}

// Same-named attributes are overwritten and the target's others stay. Children are appended
// without matching names: two merged into an element with three make five. The target's name and
// schema are not set from the source.
void merge_over(const_node_ptr source, node_ptr target) {
    if (!source->get_comment().empty()) target->set_comment(source->get_comment());
    copy_attributes(source, target);
    for (const auto& base : source->base_elements()) {
        target->set_base_element(base.first, base.second);
    }
    append_copies_of_children(*source, *target);
}

// Source and target must be different elements, because the target is emptied before the source is
// read.
void copy_over(const_node_ptr source, node_ptr target) {
    target->clear_attr();
    target->clear_children();
    merge_over(source, target);
}

namespace {

// Keeps the benchmark's conversions from being optimised away.
volatile long benchmark_sink;

void benchmark_ksn_get_int(int iterations) {
    node_ptr element = std::make_shared<node>("a");
    element->set_attr("abc", value("47"));
    long total = 0;
    while (iterations--) {
        // Copies the pointer, not the element, so each round measures a reference count change
        // along with the look-up and conversion.
        const_node_ptr copy = element;
        const value& v = (*copy)["abc"];
        if (!v.str().empty()) total += std::strtol(v.str().c_str(), nullptr, 10);
    }
    benchmark_sink = total;
}

// The variable exists for its initialiser, which registers the benchmark during static
// initialisation.
int ksn_get_int_registered = test::register_benchmark("ksn_get_int", benchmark_ksn_get_int);

}  // namespace

}  // namespace ksn
