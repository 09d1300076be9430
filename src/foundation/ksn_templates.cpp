#include "foundation/ksn_templates.hpp"

#include <map>

#include "foundation/asserts.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"

namespace ksn {

namespace {

// Every thread that parses defines and calls templates; the lock is held for a look-up or an
// entry only, never while an element is built.
struct template_registry {
    threading::mutex mutex;
    std::map<std::string, ksn_template_ptr> templates;
};

template_registry& registry() {
    static template_registry r;
    return r;
}

std::vector<std::string> split_args(const std::string& text) {
    return util::split(text, ',', util::REMOVE_EMPTY | util::STRIP_SPACES);
}

}  // namespace

ksn_template_ptr define_template(const std::string& text, std::string* template_name) {
    const std::string::size_type space = text.find(' ');
    if (space == std::string::npos) {
        throw template_error{"no template name found for template '" + text + "'", true};
    }
    auto t = std::make_shared<ksn_template>();
    t->node = std::make_shared<node>(text.substr(0, space));

    std::string::size_type start = space;
    while (start < text.size() && util::portable_isspace(text[start]))
        ++start;
    const std::string::size_type open = text.find('(', start);
    const std::string::size_type close = text.find(')', start);
    // A ")" before the "(" leaves no parameter text: treated as a missing list.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        throw template_error{"no arg list found for template '" + text + "'", true};
    }
    for (const std::string& p : split_args(text.substr(open + 1, close - open - 1))) {
        t->params.push_back("{" + p + "}");
    }
    std::string name = text.substr(start, open - start);
    util::strip(name);
    *template_name = name;
    return t;
}

void register_template(const std::string& name, const ksn_template_ptr& t) {
    template_registry& r = registry();
    threading::lock l(r.mutex);
    r.templates[name] = t;
}

node_ptr call_template(const std::string& text) {
    const std::string::size_type open = text.find('(');
    const std::string::size_type close = text.find(')', open);
    const std::vector<std::string> args = split_args(
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    const std::string name = text.substr(0, open);

    ksn_template_ptr t;
    {
        template_registry& r = registry();
        threading::lock l(r.mutex);
        auto it = r.templates.find(name);
        if (it != r.templates.end()) t = it->second;
    }
    if (!t) throw template_error{"unrecognized template call: '" + name + "'\n", true};
    if (args.size() != t->params.size()) {
        throw template_error{
            "incorrect number of arguments when calling '" + t->node->name() + "'\n", false};
    }
    try {
        return substitute(t->node, t->params, args);
    } catch (template_error& e) {
        e.message += " when calling '" + t->node->name() + "'\n";
        throw;
    }
}

node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values) {
    FATAL_CHECK(arg_names.size() == arg_values.size(), "arg_names.size() == arg_values.size()");

    bool changed = false;
    std::vector<node_ptr> children;
    children.reserve(element->end_children() - element->begin_children());
    for (auto it = element->begin_children(); it != element->end_children(); ++it) {
        children.push_back(substitute(*it, arg_names, arg_values));
        changed = changed || children.back() != *it;
    }

    std::vector<std::pair<const std::string*, std::string>> replaced;
    std::string text;
    for (auto it = element->begin_attr(); it != element->end_attr(); ++it) {
        if (substitute_attr(it->second.str(), arg_names, arg_values, text)) {
            replaced.emplace_back(&it->first, std::move(text));
        }
    }

    if (!changed && replaced.empty()) return element;

    node_ptr result = std::make_shared<node>(element->name());
    auto r = replaced.begin();
    for (auto it = element->begin_attr(); it != element->end_attr(); ++it) {
        if (r != replaced.end() && r->first == &it->first) {
            result->set_attr(it->first, value(std::move(r->second)));
            ++r;
        } else {
            result->set_attr(it->first, it->second);
        }
    }
    for (const node_ptr& child : children)
        result->add_child(child);
    return result;
}

// A match found before the end of the text inserted by the previous replacement of the same
// parameter re-forms the pattern from that text: the replacement would go on forever (or
// depend on re-reading its own output), so it is refused.
bool substitute_attr(const std::string& text, const std::vector<std::string>& arg_names,
                     const std::vector<std::string>& arg_values, std::string& result) {
    FATAL_CHECK(arg_names.size() == arg_values.size(), "arg_names.size() == arg_values.size()");
    result = text;
    bool replaced = false;
    for (size_t i = 0; i < arg_names.size(); ++i) {
        const std::string& pattern = arg_names[i];
        const std::string& arg = arg_values[i];
        std::string::size_type inserted_end = 0;
        for (std::string::size_type pos = result.find(pattern); pos != std::string::npos;
             pos = result.find(pattern)) {
            if (pos < inserted_end) {
                throw template_error{"template argument '" + arg +
                                         "' keeps matching its own pattern '" + pattern + "'",
                                     true};
            }
            result.replace(pos, pattern.size(), arg);
            inserted_end = pos + arg.size();
            replaced = true;
        }
    }
    return replaced;
}

}  // namespace ksn
