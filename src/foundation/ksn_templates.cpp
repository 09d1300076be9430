/*
 * Defines templates, keeps them in one process-wide table and expands calls into element trees. A
 * definition's tag text becomes a template with an empty body element and its parameter patterns;
 * once registered, a call finds it by name, checks the argument count and has substitute walk the
 * body while substitute_attr rewrites each attribute text. Elements and text bytes are taken from
 * the caller's expansion_budget along the way, and exhausting it ends in template_error. A subtree
 * without replacements comes back as the same object, so an expanded tree may share nodes with the
 * registered body.
 */
#include "foundation/ksn_templates.hpp"

#include <map>
#include <string_view>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/ksn_parser.hpp"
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
    // Built on first use, which the language makes safe between threads, so it does not depend on
    // the initialisation order of other statics.
    static template_registry r;
    return r;
}

// Used for parameters and arguments alike, so both are counted the same way: with empty pieces
// dropped, "a,,b" is two entries and "()" has none.
std::vector<std::string> split_args(const std::string& text) {
    return util::split(text, ',', util::REMOVE_EMPTY | util::STRIP_SPACES);
}

// The limit named is that of the whole document, not what was left of the budget at the failing
// step.
[[noreturn]] void over_budget(const char* what, size_t limit) {
    throw template_error{std::string("the document expands to more than ") + std::to_string(limit) +
                             " " + what + " through template calls and base elements",
                         true};
}

void charge_element(expansion_budget& budget) {
    // Tested before the decrement because the counter is unsigned and would wrap round to a huge
    // allowance.
    if (budget.elements == 0) over_budget("elements", max_expanded_elements);
    --budget.elements;
}

void charge_text(size_t size, expansion_budget& budget) {
    // A text that uses up the budget exactly is still accepted. Comparing first keeps the unsigned
    // subtraction from wrapping.
    if (size > budget.text) over_budget("bytes of attribute text", max_expanded_text);
    budget.text -= size;
}

// The element with the substituted attributes and the given children.
node_ptr substitute_element(const node_ptr& element, std::vector<node_ptr>& children,
                            bool children_changed, const std::vector<std::string>& arg_names,
                            const std::vector<std::string>& arg_values, expansion_budget& budget) {
    // The changed texts, keyed by the address of the attribute's name in the element. They are in
    // attribute order, so the second pass below can walk both sequences in step.
    std::vector<std::pair<const std::string*, std::string>> replaced;
    std::string text;
    for (auto it = element->begin_attr(); it != element->end_attr(); ++it) {
        // Passing what is left of the text budget as the size limit stops a growing replacement
        // early, before charge_text sees the finished text.
        if (substitute_attr(it->second.str(), arg_names, arg_values, text, budget.text)) {
            charge_text(text.size(), budget);
            replaced.emplace_back(&it->first, std::move(text));
        } else {
            // Unchanged text is charged too, even if the element ends up shared: the budget
            // measures the expanded tree, not the memory newly used.
            charge_text(it->second.str().size(), budget);
        }
    }

    // Returning the very same pointer is how the caller learns that nothing changed below here; a
    // needless copy would force copies of all ancestors as well.
    if (!children_changed && replaced.empty()) return element;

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

}  // namespace

// For "unit hero(name, hp)" the body element is "unit", the template name "hero" and the
// parameters "{name}" and "{hp}". The body has no attributes or children yet, and template_name
// must not be null.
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
        // The braces are stored with the name, so a bare "hp" in a text is left alone. They also
        // mean a pattern is never empty, which substitute_attr relies on.
        t->params.push_back("{" + p + "}");
    }
    std::string name = text.substr(start, open - start);
    util::strip(name);
    *template_name = name;
    return t;
}

void reset_templates_for_tests() {
    template_registry& r = registry();
    threading::lock l(r.mutex);
    r.templates.clear();
}

void register_template(const std::string& name, const ksn_template_ptr& t) {
    template_registry& r = registry();
    threading::lock l(r.mutex);
    // A later definition of the same name replaces the earlier one. Calls already under way keep
    // the old template through their own pointer.
    r.templates[name] = t;
}

node_ptr call_template(const std::string& text, expansion_budget& budget) {
    const std::string::size_type open = text.find('(');
    const std::string::size_type close = text.find(')', open);
    // "hero(Bob, 12)" gives the arguments "Bob" and "12". Without a ")" they run to the end of the
    // text.
    const std::vector<std::string> args = split_args(
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    const std::string name = text.substr(0, open);

    // The pointer is copied under the lock and used after it is released, so a long expansion
    // blocks no other thread and the template survives being replaced meanwhile.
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
        return substitute(t->node, t->params, args, budget);
    } catch (template_error& e) {
        // The exception is caught by reference and rethrown as the same object, so the added text
        // and the original with_position both reach the caller.
        e.message += " when calling '" + t->node->name() + "'\n";
        throw;
    }
}

// Without recursion: template bodies may hold calls of other templates, so that the result can
// be far deeper than any text.
node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values, expansion_budget& budget) {
    FATAL_CHECK(arg_names.size() == arg_values.size(), "arg_names.size() == arg_values.size()");

    // An element whose children are being substituted, with the results so far.
    struct open_element {
        node_ptr element;
        // Also the progress marker: its size is the index of the next child to substitute.
        std::vector<node_ptr> children;
        // True once some child has come back as a different object, which forces a new element
        // here.
        bool changed;
    };
    charge_element(budget);
    std::vector<open_element> open;
    open.push_back(open_element{element, {}, false});
    for (;;) {
        open_element& top = open.back();
        const size_t done = top.children.size();
        if (top.element->begin_children() + done != top.element->end_children()) {
            // Held by a pointer of its own because the push below may reallocate the stack and
            // invalidate top, which is not used again before the next round.
            node_ptr child = *(top.element->begin_children() + done);
            // The stack size is the depth of the current path, root included. With levels at 3, a
            // grandchild of the root is accepted and its child is refused.
            if (open.size() == budget.levels) {
                throw template_error{"elements nested more than " +
                                         std::to_string(max_nesting_depth) + " levels deep",
                                     true};
            }
            charge_element(budget);
            open.push_back(open_element{std::move(child), {}, false});
            continue;
        }
        node_ptr result = substitute_element(top.element, top.children, top.changed, arg_names,
                                             arg_values, budget);
        open.pop_back();
        if (open.empty()) return result;
        open_element& parent = open.back();
        // The finished child is not in the list yet, so the list's size is its index in the
        // original. This comparison must therefore come before the push.
        parent.changed = parent.changed ||
                         result != *(parent.element->begin_children() + parent.children.size());
        parent.children.push_back(std::move(result));
    }
}

node_ptr substitute(const node_ptr& element, const std::vector<std::string>& arg_names,
                    const std::vector<std::string>& arg_values) {
    // A fresh budget for this call alone, with no nesting limit, as levels keeps its default.
    expansion_budget budget;
    return substitute(element, arg_names, arg_values, budget);
}

void charge_copy(const node& tree, expansion_budget& budget) {
    // There is no record of visited nodes, so a subtree shared by two parents is charged twice, as
    // a copy would create it twice.
    std::vector<const node*> pending{&tree};
    while (!pending.empty()) {
        const node& n = *pending.back();
        pending.pop_back();
        charge_element(budget);
        for (auto it = n.begin_attr(); it != n.end_attr(); ++it)
            charge_text(it->second.str().size(), budget);
        for (auto it = n.begin_children(); it != n.end_children(); ++it)
            pending.push_back(it->get());
    }
}

// A match found before the end of the text inserted by the previous replacement of the same
// parameter re-forms the pattern from that text: the replacement would go on forever (or
// depend on re-reading its own output), so it is refused. Such a match can only start within
// the pattern's length before that text or inside it, so each replacement looks at that window
// only, and the text is built once from left to right: linear in the size of the result.
bool substitute_attr(const std::string& text, const std::vector<std::string>& arg_names,
                     const std::vector<std::string>& arg_values, std::string& result,
                     size_t max_size) {
    FATAL_CHECK(arg_names.size() == arg_values.size(), "arg_names.size() == arg_values.size()");
    result = text;
    bool replaced = false;
    std::string out, window;
    // Parameters are applied one after another, and a later one also sees text inserted by an
    // earlier one. With "{a}" given as "{b}" and then "{b}" as "x", the text "{a}" becomes "x"; in
    // the opposite parameter order it stays "{b}".
    for (size_t i = 0; i < arg_names.size(); ++i) {
        const std::string& pattern = arg_names[i];
        const std::string& arg = arg_values[i];
        std::string::size_type from = result.find(pattern);
        if (from == std::string::npos) continue;
        // Set for any match, even if the argument leaves the text as it was.
        replaced = true;
        out.assign(result, 0, from);
        // A view into result, which must stay untouched until the swap at the end of this round.
        const std::string_view all(result);
        for (;;) {
            if (out.size() + arg.size() > max_size) {
                over_budget("bytes of attribute text", max_expanded_text);
            }
            const size_t reach = pattern.size() - 1;
            const size_t window_start = out.size() > reach ? out.size() - reach : 0;
            out += arg;
            from += pattern.size();
            // The window joins the end of the output, the argument and the start of the remaining
            // text. For "{{a}}" with "{a}" given as "a", it holds "{a" and "}", which form the
            // pattern again, so the call is refused.
            window.assign(out, window_start, std::string::npos);
            window.append(all.substr(from, reach));
            const std::string::size_type again = window.find(pattern);
            if (again != std::string::npos && again < out.size() - window_start) {
                throw template_error{"template argument '" + arg +
                                         "' keeps matching its own pattern '" + pattern + "'",
                                     true};
            }
            const std::string::size_type next = all.find(pattern, from);
            out.append(
                all.substr(from, next == std::string::npos ? std::string::npos : next - from));
            if (next == std::string::npos) break;
            from = next;
        }
        result.swap(out);
    }
    return replaced;
}

}  // namespace ksn
