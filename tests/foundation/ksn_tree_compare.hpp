// Compares two KSN trees by what the writer writes of them: names, prefixes, attribute texts
// and the order they are written in, comment lines, children, and the base elements that apply
// to children. Used by the round-trip tests and the parser's fuzz target.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ksn_node.hpp"
#include "foundation/string_utils.hpp"

namespace ksn_compare {

inline std::vector<std::string> comment_lines(const std::string& comment) {
    return util::split(comment, '\n');
}

// Each listed name once, then the unlisted attributes by name. An empty attribute counts as
// absent (the writer leaves it out against a base element that lacks it).
inline std::vector<std::string> written_order(const ksn::node& n) {
    std::vector<std::string> order;
    for (const std::string& name : n.attr_order()) {
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    for (auto it = n.begin_attr(); it != n.end_attr(); ++it) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            order.push_back(it->first);
        }
    }
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&n](const std::string& name) { return !n.has_attr(name); }),
                order.end());
    return order;
}

inline std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& i : v)
        s += "'" + i + "' ";
    return s;
}

// Empty when the trees match; otherwise the path to the first difference and what differs.
inline std::string difference(const ksn::node& a, const ksn::node& b,
                              const std::string& path = "") {
    const std::string here = path + "/" + a.prefix() + (a.prefix().empty() ? "" : ":") + a.name();
    if (a.name() != b.name() || a.prefix() != b.prefix()) {
        return here + ": element " + b.prefix() + ":" + b.name();
    }
    if (comment_lines(a.get_comment()) != comment_lines(b.get_comment())) {
        return here + ": comment '" + a.get_comment() + "' vs '" + b.get_comment() + "'";
    }
    const std::vector<std::string> oa = written_order(a), ob = written_order(b);
    if (oa != ob) return here + ": attribute order " + join(oa) + "vs " + join(ob);
    for (const std::string& name : oa) {
        if (a.attr(name).str() != b.attr(name).str()) {
            return here + ": attribute " + name + " '" + a.attr(name).str() + "' vs '" +
                   b.attr(name).str() + "'";
        }
        if (comment_lines(a.get_attr_comment(name)) != comment_lines(b.get_attr_comment(name))) {
            return here + ": comment of " + name + " '" + a.get_attr_comment(name) + "' vs '" +
                   b.get_attr_comment(name) + "'";
        }
    }
    const size_t ca = a.end_children() - a.begin_children();
    const size_t cb = b.end_children() - b.begin_children();
    if (ca != cb) {
        return here + ": " + std::to_string(ca) + " children vs " + std::to_string(cb);
    }
    for (size_t i = 0; i < ca; ++i) {
        const ksn::node& x = **(a.begin_children() + i);
        const ksn::node& y = **(b.begin_children() + i);
        const std::string d = difference(x, y, here + "[" + std::to_string(i) + "]");
        if (!d.empty()) return d;
        const ksn::const_node_ptr bx = a.get_base_element(x.name());
        const ksn::const_node_ptr by = b.get_base_element(y.name());
        if (!bx != !by) return here + ": base element for " + x.name() + " only on one side";
        if (bx) {
            const std::string db = difference(*bx, *by, here + "(base)");
            if (!db.empty()) return db;
        }
    }
    return "";
}

}  // namespace ksn_compare
