#include "foundation/ksn_writer.hpp"

#include <algorithm>
#include <cstring>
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
    void put(const std::string& s) { put(s.data(), s.size()); }
    void put(char c) { put(&c, 1); }

private:
    std::string& out_;
    size_t len_;
};

void write_comment(const std::string& comment, const std::string& indent, sink& out) {
    if (comment.empty()) return;
    for (const std::string& line : util::split(comment, '\n')) {
        out.put(indent);
        out.put(line);
        out.put('\n');
    }
}

// The parser keeps a backslash followed by "n" as those two characters and otherwise reads a
// backslash as "take the next character". So a quote gets a backslash, a backslash followed by
// "n" is written as it is, and every other backslash is doubled: every text reads back unchanged.
void write_escaped(const std::string& text, sink& out) {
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

bool same_content(const node& a, const node& b) {
    if (&a == &b) return true;
    if (a.name() != b.name() || a.prefix() != b.prefix()) return false;
    auto ia = a.begin_attr(), ib = b.begin_attr();
    for (; ia != a.end_attr() && ib != b.end_attr(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.str() != ib->second.str()) return false;
    }
    if (ia != a.end_attr() || ib != b.end_attr()) return false;
    auto ca = a.begin_children(), cb = b.begin_children();
    for (; ca != a.end_children() && cb != b.end_children(); ++ca, ++cb) {
        if (!same_content(**ca, **cb)) return false;
    }
    return ca == a.end_children() && cb == b.end_children();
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
const std::string& text_of(const node& e, const std::string& name) {
    int left = 16;
    for (auto it = e.begin_attr(); it != e.end_attr() && left > 0; ++it, --left) {
        if (&it->first == &name) return it->second.str();
    }
    return left > 0 ? empty_value.str() : e.attr(name).str();
}

void write_attribute(const node& e, const std::string& name, const std::string& text,
                     const std::string& indent, const node* base, sink& out) {
    if (base && text == base->attr(name).str()) return;
    write_comment(e.get_attr_comment(name), indent, out);
    out.put(indent);
    out.put(name);
    out.put("=\"", 2);
    write_escaped(text, out);
    out.put("\"\n", 2);
}

bool listed(const name_list& names, name_list::const_iterator end, const std::string& name) {
    for (auto it = names.begin(); it != end; ++it) {
        if (&*it == &name) return true;
    }
    return false;
}

void write_element(const node& e, sink& out, std::string& indent, const node* base) {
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

    // A name listed twice in the order is written once: a second line would read back as a
    // repeated attribute.
    const name_list& order = e.attr_order();
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (!listed(order, it, *it)) write_attribute(e, *it, text_of(e, *it), indent, base, out);
    }
    for (auto it = e.begin_attr(); it != e.end_attr(); ++it) {
        if (!listed(order, order.end(), it->first)) {
            write_attribute(e, it->first, it->second.str(), indent, base, out);
        }
    }

    indent += '\t';
    std::vector<const std::string*> bases_written;
    for (auto it = e.begin_children() + children_from_base(e, base); it != e.end_children(); ++it) {
        const node& child = **it;
        const_node_ptr child_base;
        if (!e.base_elements().empty()) child_base = e.get_base_element(child.name());
        if (child_base && std::find(bases_written.begin(), bases_written.end(), &child.name()) ==
                              bases_written.end()) {
            bases_written.push_back(&child.name());
            write_element(*child_base, out, indent, nullptr);
        }
        write_element(child, out, indent, child_base.get());
    }
    indent.pop_back();

    out.put(indent);
    out.put("[/", 2);
    out.put(e.name());
    out.put("]\n\n", 3);
}

}  // namespace

void write(const_node_ptr node, std::string& out) {
    FATAL_CHECK(node, "ksn::write of a null element");
    std::string indent;
    sink s(out);
    write_element(*node, s, indent, nullptr);
}

std::string output(const_node_ptr node) {
    std::string out;
    write(node, out);
    return out;
}

}  // namespace ksn
