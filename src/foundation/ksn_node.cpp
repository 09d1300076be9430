#include "foundation/ksn_node.hpp"

#include <algorithm>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "foundation/asserts.hpp"
#include "foundation/threading.hpp"

namespace ksn {

namespace {

// Interned names. Element addresses in an unordered_set survive rehashing, so the pointers
// handed out stay valid. Taken by every thread that builds elements (loader threads parse).
struct intern_table {
    threading::mutex mutex;
    std::unordered_set<std::string> names;
};

intern_table& names() {
    // Never destroyed: elements held by other static objects may outlive any destruction order.
    static intern_table* table = new intern_table;
    return *table;
}

// Every element starts without a prefix: the empty name is interned once, not per element.
const std::string* no_prefix() {
    static const std::string* const empty = intern(std::string_view());
    return empty;
}

typedef std::vector<std::pair<const std::string*, value>> value_table;

// Byte order of names; most names differ in their first byte, which is tested before memcmp.
inline bool name_less(const std::string& a, const std::string& b) {
    if (!a.empty() && !b.empty() && a[0] != b[0]) {
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    }
    return a < b;
}

template <typename Table>
auto lower_bound_in(Table& table, const std::string& name) {
    return std::lower_bound(table.begin(), table.end(), name,
                            [](const std::pair<const std::string*, value>& e,
                               const std::string& n) { return name_less(*e.first, n); });
}

value_table::const_iterator find_in(const value_table& table, const std::string& name) {
    auto it = lower_bound_in(table, name);
    if (it != table.end() && *it->first == name) return it;
    return table.end();
}

// Adds or replaces; false, changing nothing, when replace_text is false and the entry already has
// a non-empty text.
bool put_in(value_table& table, const std::string* name, value&& v, bool replace_text = true) {
    auto it = lower_bound_in(table, *name);
    if (it != table.end() && it->first == name) {
        if (!replace_text && !it->second.str().empty()) return false;
        it->second = std::move(v);
    } else {
        table.emplace(it, name, std::move(v));
    }
    return true;
}

}  // namespace

const std::string* intern(std::string_view name) {
    // Names this thread has seen before take no lock.
    thread_local std::unordered_map<std::string_view, const std::string*> seen;
    auto it = seen.find(name);
    if (it != seen.end()) return it->second;
    const std::string* interned;
    {
        intern_table& t = names();
        threading::lock l(t.mutex);
        interned = &*t.names.emplace(name).first;
    }
    seen.emplace(*interned, interned);
    return interned;
}

std::ostream& operator<<(std::ostream& s, const value& v) {
    return s << v.str();
}

const value empty_value;

node::node(const std::string& name) : name_(intern(name)), prefix_(no_prefix()), schema_(nullptr) {}

// Releases deep chains of solely owned children without recursing once per level, so that a
// deeply nested document cannot exhaust the stack when it is freed.
node::~node() {
    std::vector<node_ptr> pending;
    auto take = [&pending](std::vector<node_ptr>& from) {
        for (node_ptr& c : from) {
            if (c && c.use_count() == 1) pending.push_back(std::move(c));
        }
        from.clear();
    };
    child_index_.clear();
    take(children_);
    while (!pending.empty()) {
        node_ptr n = std::move(pending.back());
        pending.pop_back();
        n->child_index_.clear();
        take(n->children_);
    }
}

const value& node::operator[](const std::string& name) const {
    auto it = find_in(attributes_, name);
    return it == attributes_.end() ? empty_value : it->second;
}

bool node::has_attr(const std::string& name) const {
    auto it = find_in(attributes_, name);
    return it != attributes_.end() && !it->second.str().empty();
}

const std::string& node::get_attr_comment(const std::string& name) const {
    auto it = find_in(attr_comments_, name);
    return it == attr_comments_.end() ? empty_value.str() : it->second.str();
}

const_node_ptr node::get_child(const std::string& name) const {
    return const_cast<node*>(this)->get_child(name);
}

node_ptr node::get_child(const std::string& name) {
    auto it = child_index_.lower_bound(name);
    if (it == child_index_.end() || it->first != name) return node_ptr();
    return it->second;
}

const_node_ptr node::get_base_element(const std::string& name) const {
    auto it = base_elements_.find(name);
    return it == base_elements_.end() ? const_node_ptr() : it->second;
}

void node::set_attr(const std::string& name, const value& v) {
    put_in(attributes_, intern(name), value(v));
}

void node::set_attr(const std::string& name, value&& v) {
    put_in(attributes_, intern(name), std::move(v));
}

bool node::append_parsed_attr(const std::string* name, value&& v, bool replace_text) {
    for (auto& entry : attributes_) {
        if (entry.first != name) continue;
        if (!replace_text && !entry.second.str().empty()) return false;
        entry.second = std::move(v);
        return true;
    }
    attributes_.emplace_back(name, std::move(v));
    return true;
}

// Values are moved once each: the names are sorted as indexes, then the permutation is applied
// cycle by cycle. Input written in name order, the common case, is left as it is.
void node::sort_attributes() {
    const size_t n = attributes_.size();
    auto less = [this](size_t a, size_t b) {
        return name_less(*attributes_[a].first, *attributes_[b].first);
    };
    size_t i = 1;
    while (i < n && !less(i, i - 1))
        ++i;
    if (i >= n) return;

    // Parsed elements sort at most a few dozen attributes: no allocation for those.
    const size_t local = 64;
    size_t local_order[local];
    unsigned char local_placed[local];
    std::vector<size_t> heap_order(n > local ? n : 0);
    std::vector<unsigned char> heap_placed(n > local ? n : 0);
    size_t* order = n > local ? heap_order.data() : local_order;
    unsigned char* placed = n > local ? heap_placed.data() : local_placed;
    for (size_t k = 0; k < n; ++k) {
        order[k] = k;
        placed[k] = 0;
    }
    std::sort(order, order + n, less);
    for (size_t start = 0; start < n; ++start) {
        if (placed[start]) continue;
        std::pair<const std::string*, value> held = std::move(attributes_[start]);
        size_t j = start;
        for (;;) {
            placed[j] = 1;
            const size_t from = order[j];
            if (from == start) {
                attributes_[j] = std::move(held);
                break;
            }
            attributes_[j] = std::move(attributes_[from]);
            j = from;
        }
    }
}

void node::append_parsed_attr_comment(const std::string* name, const std::string& comment) {
    attr_comments_.emplace_back(name, value(comment));
}

// A comment given again for the same name (an element made from a base element) replaces the
// earlier one.
void node::sort_attr_comments() {
    std::stable_sort(attr_comments_.begin(), attr_comments_.end(),
                     [](const value_table::value_type& a, const value_table::value_type& b) {
                         return name_less(*a.first, *b.first);
                     });
    auto kept = attr_comments_.begin();
    for (auto it = attr_comments_.begin(); it != attr_comments_.end(); ++it) {
        if (kept != attr_comments_.begin() && (kept - 1)->first == it->first) {
            (kept - 1)->second = std::move(it->second);
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    attr_comments_.erase(kept, attr_comments_.end());
}

void node::reserve(size_t attributes, size_t order, size_t children) {
    attributes_.reserve(attributes);
    order_.names_.reserve(order);
    children_.reserve(children);
}

void node::erase_attr(const std::string& name) {
    auto it = find_in(attributes_, name);
    if (it != attributes_.end()) attributes_.erase(it);
    auto& order = order_.names_;
    auto o = std::find_if(order.begin(), order.end(),
                          [&name](const std::string* n) { return *n == name; });
    if (o != order.end()) order.erase(o);
}

void node::set_attr_comment(const std::string& name, const std::string& comment) {
    put_in(attr_comments_, intern(name), value(comment));
}

void node::add_child(const node_ptr& child) {
    FATAL_CHECK(child, "null child added to element '" << name() << "'");
    child_index_.emplace_hint(child_index_.upper_bound(child->name()), child->name(), child);
    children_.push_back(child);
}

void node::erase_child(const node_ptr& child) {
    if (!child) return;
    auto range = child_index_.equal_range(child->name());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == child) {
            child_index_.erase(it);
            break;
        }
    }
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
}

void node::clear_children() {
    child_index_.clear();
    children_.clear();
}

void node::clear_children_named(const std::string& name) {
    auto range = child_index_.equal_range(name);
    if (range.first == child_index_.begin() && range.second == child_index_.end()) {
        child_index_.clear();
    } else {
        child_index_.erase(range.first, range.second);
    }
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [&name](const node_ptr& c) { return c->name() == name; }),
                    children_.end());
}

void node::set_base_element(const std::string& name, const node_ptr& element) {
    base_elements_[name] = element;
}

// Without recursion: a deep tree must not exhaust the stack.
void node::strip() {
    std::vector<node*> pending{this};
    while (!pending.empty()) {
        node* n = pending.back();
        pending.pop_back();
        n->comment_.clear();
        n->attr_comments_.clear();
        n->order_.names_.clear();
        n->base_elements_.clear();
        for (const node_ptr& c : n->children_)
            pending.push_back(c.get());
    }
}

void node::compact() {
    attributes_.shrink_to_fit();
    order_.names_.shrink_to_fit();
    children_.shrink_to_fit();
}

}  // namespace ksn
