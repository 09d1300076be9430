#include "foundation/ksn_writer.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"

namespace ksn {

namespace {

// Appends to the caller's string through a length of its own, growing the string in large
// steps, so that the many short pieces of a document cost a memcpy each.
class sink {
public:
    explicit sink(std::string& out) : out_(out), len_(out.size()) {}
    ~sink() { out_.resize(len_); }

    void put(const char* p, size_t n) {
        if (len_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, len_ + n + 4096));
        std::memcpy(&out_[len_], p, n);
        len_ += n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(char c) { put(&c, 1); }

private:
    std::string& out_;
    size_t len_;
};

void write_comment(std::string_view comment, const std::string& indent, sink& out) {
    if (comment.empty()) return;
    for (const std::string& line : util::split(std::string(comment), '\n')) {
        out.put(indent);
        out.put(line);
        out.put('\n');
    }
}

// The parser keeps a backslash followed by "n" as those two characters and otherwise reads a
// backslash as "take the next character". So a quote gets a backslash, a backslash followed by
// "n" is written as it is, and every other backslash is doubled: every text reads back unchanged.
void write_escaped(std::string_view text, sink& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        while (p != end && *p != '"' && *p != '\\')
            ++p;
        out.put(run, p - run);
        if (p == end) break;
        if (*p == '"' || p + 1 == end || p[1] != 'n') out.put('\\');
        out.put(*p++);
    }
}

// A plain element whose name the parser would read as a prefix, a closing tag or an empty tag is
// written with an empty prefix, "[:name]", which opens a plain element of that name.
bool needs_empty_prefix(const std::string& name) {
    return name.empty() || name[0] == '/' || util::portable_isspace(name[0]) ||
           name.find(':') != std::string::npos;
}

// Without recursion, as everything here that walks a tree: a deep tree must not exhaust the stack.
bool same_content(const node& first, const node& second) {
    std::vector<std::pair<const node*, const node*>> pending{{&first, &second}};
    while (!pending.empty()) {
        const node& a = *pending.back().first;
        const node& b = *pending.back().second;
        pending.pop_back();
        if (&a == &b) continue;
        if (a.name() != b.name() || a.prefix() != b.prefix()) return false;
        auto ia = a.begin_attr(), ib = b.begin_attr();
        for (; ia != a.end_attr() && ib != b.end_attr(); ++ia, ++ib) {
            if (ia->first != ib->first || ia->second.str() != ib->second.str()) return false;
        }
        if (ia != a.end_attr() || ib != b.end_attr()) return false;
        if (a.end_children() - a.begin_children() != b.end_children() - b.begin_children()) {
            return false;
        }
        for (auto ca = a.begin_children(), cb = b.begin_children(); ca != a.end_children();
             ++ca, ++cb) {
            pending.emplace_back(ca->get(), cb->get());
        }
    }
    return true;
}

// An element made from a base element starts with copies of the base's children; the parser
// makes them again, so they are not written.
size_t children_from_base(const node& e, const node* base) {
    if (!base) return 0;
    const size_t count = base->end_children() - base->begin_children();
    if (static_cast<size_t>(e.end_children() - e.begin_children()) < count) return 0;
    for (size_t i = 0; i < count; ++i) {
        if (!same_content(**(e.begin_children() + i), **(base->begin_children() + i))) return 0;
    }
    return count;
}

// Names are interned, so an attribute of the same name is the same string object: small
// elements are searched by address instead of by comparing names.
text_view text_of(const node& e, const std::string& name) {
    int left = 16;
    for (auto it = e.begin_attr(); it != e.end_attr() && left > 0; ++it, --left) {
        if (&it->first == &name) return it->second.str();
    }
    return left > 0 ? empty_value.str() : e.attr(name).str();
}

void write_attribute(const node& e, const std::string& name, std::string_view text,
                     const std::string& indent, const node* base, sink& out) {
    if (base && text == base->attr(name).str()) return;
    write_comment(e.get_attr_comment(name), indent, out);
    out.put(indent);
    out.put(name);
    out.put("=\"", 2);
    write_escaped(text, out);
    out.put("\"\n", 2);
}

// The attributes in their write order, then those the order does not list. A name listed twice is
// written once: a second line would read back as a repeated attribute.
void write_attributes(const node& e, const std::string& indent, const node* base, sink& out) {
    const name_list& order = e.attr_order();
    // Names are interned: a name is recognised by its address. Small elements are scanned; large
    // ones keep a set, so that writing stays linear in their attributes.
    const bool large = order.size() > 16;
    std::unordered_set<const std::string*> seen;
    auto listed_before = [&](name_list::const_iterator end, const std::string& name) {
        if (large) return seen.count(&name) != 0;
        for (auto it = order.begin(); it != end; ++it) {
            if (&*it == &name) return true;
        }
        return false;
    };
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (listed_before(it, *it)) continue;
        if (large) seen.insert(&*it);
        write_attribute(e, *it, text_of(e, *it), indent, base, out);
    }
    for (auto it = e.begin_attr(); it != e.end_attr(); ++it) {
        if (!listed_before(order.end(), it->first)) {
            write_attribute(e, it->first, it->second.str(), indent, base, out);
        }
    }
}

void write_head(const node& e, const std::string& indent, const node* base, sink& out) {
    write_comment(e.get_comment(), indent, out);
    out.put(indent);
    out.put('[');
    if (!e.prefix().empty()) {
        out.put(e.prefix());
        out.put(':');
    } else if (needs_empty_prefix(e.name())) {
        out.put(':');
    }
    out.put(e.name());
    out.put("]\n", 2);
    write_attributes(e, indent, base, out);
}

void write_tail(const node& e, const std::string& indent, sink& out) {
    out.put(indent);
    out.put("[/", 2);
    out.put(e.name());
    out.put("]\n\n", 3);
}

// Deeper elements are written with the indentation of this level: the parser ignores it, and it
// would otherwise grow the text with the square of the depth.
const size_t max_indent = 64;

// An element whose head is written and whose children are being written.
struct open_element {
    const node* element;
    std::vector<node_ptr>::const_iterator next_child;
    // Base elements are written once per parent, before the first child made from them.
    std::vector<const std::string*> bases_written;
};

void write_tree(const node& root, sink& out) {
    std::string indent;
    std::vector<open_element> open;
    auto enter = [&](const node& e, const node* base) {
        write_head(e, indent, base, out);
        open.push_back(open_element{&e, e.begin_children() + children_from_base(e, base), {}});
        indent.assign(std::min(open.size(), max_indent), '\t');
    };
    enter(root, nullptr);
    while (!open.empty()) {
        open_element& top = open.back();
        const node& parent = *top.element;
        if (top.next_child == parent.end_children()) {
            indent.assign(std::min(open.size() - 1, max_indent), '\t');
            write_tail(parent, indent, out);
            open.pop_back();
            continue;
        }
        const node& child = **top.next_child;
        const_node_ptr child_base;
        if (!parent.base_elements().empty()) child_base = parent.get_base_element(child.name());
        if (child_base && std::find(top.bases_written.begin(), top.bases_written.end(),
                                    &child.name()) == top.bases_written.end()) {
            // The child itself comes next, once its base element is written.
            top.bases_written.push_back(&child.name());
            enter(*child_base, nullptr);
            continue;
        }
        ++top.next_child;
        // The parent's base element table keeps child_base alive.
        enter(child, child_base.get());
    }
}

}  // namespace

void write(const_node_ptr node, std::string& out) {
    FATAL_CHECK(node, "ksn::write of a null element");
    sink s(out);
    write_tree(*node, s);
}

std::string output(const_node_ptr node) {
    std::string out;
    write(node, out);
    return out;
}

}  // namespace ksn
