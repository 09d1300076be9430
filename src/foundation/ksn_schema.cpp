/*
 * Turns a KSN tree of schema definitions into rules and checks nodes and attribute values against
 * them. init has to run before any lookup: it stores the root's attributes as named types, then
 * builds schemas from the children, and their constructor expands those names while parsing
 * attribute rules. Links between schemas are kept as ids and resolved through the shared registry
 * on request, so definitions may refer to one another in any order. A value that breaks a rule
 * throws schema_error, while malformed rule text ends in FATAL_ERROR or the same exception.
 */
#include "foundation/ksn_schema.hpp"

#include <climits>
#include <cstdlib>
#include <sstream>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/string_utils.hpp"

namespace ksn {

namespace {

// Filled by init at start-up and only read afterwards, so readers on loader threads take no lock.
std::map<std::string, schema>& registry() {
    static std::map<std::string, schema> schemas;
    return schemas;
}

// Maps a type name to its unparsed text. The text is parsed at each use, so an entry that no
// attribute rule refers to is not checked.
std::map<std::string, std::string>& named_types() {
    static std::map<std::string, std::string> types;
    return types;
}

// Bounds the chain of named types: nine lookups in a row are accepted and the tenth is refused,
// which also ends a cycle such as a = "b", b = "a".
const int max_type_nesting = 10;

[[noreturn]] void fail(const std::string& message) {
    throw schema_error(message);
}

// An unusable type is printed, like every rule the loader refuses, and thrown.
[[noreturn]] void refuse_type(const std::string& message) {
    diagnostics::out() << message << "\n";
    fail(message);
}

// Accepts an optional minus and at least one digit, so "-12" passes while "", "-" and "+5" fail.
// The range is not checked: a number too large for an int passes too.
bool is_integer(const std::string& s) {
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

bool is_boolean(const std::string& s) {
    return s == "true" || s == "false" || s == "yes" || s == "no";
}

// An unusable type leaves the rule untyped, which no validation could handle: refuse it now.
void parse_attribute_type(const std::string& text, schema::attribute_info& info, int level) {
    if (level >= max_type_nesting) {
        refuse_type("SCHEMA ERROR: self-referent types recurse too deeply in schema!");
    }

    static const boost::regex re_type("re +(.*)");
    static const boost::regex sized_list("list *\\[([0-9]+)\\] *(.*)");
    static const boost::regex any_list("list +(.*)");

    // The built-in forms are tried before the named types, so a named type called "integer" can't
    // replace the built-in one.
    boost::smatch m;
    if (text == "integer") {
        info.type = schema::attribute_info::TYPE_INTEGER;
    } else if (text == "boolean") {
        info.type = schema::attribute_info::TYPE_BOOLEAN;
    } else if (text == "string") {
        info.type = schema::attribute_info::TYPE_STRING;
    } else if (text == "formula") {
        info.type = schema::attribute_info::TYPE_FORMULA;
    } else if (boost::regex_match(text, m, re_type)) {
        info.type = schema::attribute_info::TYPE_REGEX;
        // The pattern is compiled once, at load, and a malformed one is rethrown as schema_error
        // so that callers deal with one exception type.
        try {
            info.pattern = std::make_shared<boost::regex>(m.str(1));
        } catch (const boost::regex_error& e) {
            fail("ILLEGAL SCHEMA PATTERN: '" + m.str(1) + "': " + e.what());
        }
    } else if (boost::regex_match(text, m, sized_list) || boost::regex_match(text, m, any_list)) {
        info.type = schema::attribute_info::TYPE_LIST;
        // m describes the last expression tried: the sized form has two groups, so size() is 3,
        // and the plain form has one, so it is 2. "list[2] integer" gives a list_size of 2 and the
        // element type "integer".
        const bool sized = m.size() == 3;
        if (sized) {
            const long size = std::strtol(m.str(1).c_str(), nullptr, 10);
            // strtol saturates on overflow, so a huge count ends as INT_MAX instead of wrapping to
            // a negative one, where -1 would mean any length.
            info.list_size = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        }
        info.element_type = std::make_shared<schema::attribute_info>();
        // The level stays the same because the remaining text is shorter than before, so nested
        // lists end by themselves. Only a named type can bring back longer text, and that branch
        // adds one.
        parse_attribute_type(m.str(sized ? 2 : 1), *info.element_type, level);
    } else {
        auto named = named_types().find(text);
        if (named == named_types().end()) refuse_type("ILLEGAL SCHEMA TYPE: '" + text + "'");
        parse_attribute_type(named->second, info, level + 1);
    }
}

schema::attribute_info parse_attribute_info(const std::string& text) {
    static const boost::regex rule("(required|optional) +(.*)");
    boost::smatch m;
    if (!boost::regex_match(text, m, rule)) {
        diagnostics::out() << "ILLEGAL SCHEMA ATTR: '" << text << "'\n";
        FATAL_ERROR("boost::regex_match(value, match, re)");
    }
    schema::attribute_info info;
    info.optional = m.str(1) == "optional";
    parse_attribute_type(m.str(2), info, 0);
    return info;
}

}  // namespace

void schema::attribute_info::validate(const std::string& name, const std::string& value) const {
    switch (type) {
        case TYPE_INTEGER:
            if (!is_integer(value)) {
                fail("Value for attribute " + name + " is " + value + " which is not an integer");
            }
            break;
        case TYPE_BOOLEAN:
            if (!is_boolean(value)) {
                fail("Value for attribute " + name + " is " + value + " which is not a boolean.");
            }
            break;
        case TYPE_STRING:
        case TYPE_FORMULA:
            break;
        case TYPE_LIST: {
            const std::vector<std::string> items = util::split(value);
            // A list_size of -1 accepts any number of items.
            if (list_size != -1 && static_cast<int>(items.size()) != list_size) {
                std::ostringstream s;
                s << "Expected " << list_size << " items in list, but found " << items.size();
                fail(s.str());
            }
            for (const std::string& item : items)
                element_type->validate(name, item);
            break;
        }
        case TYPE_REGEX:
            // regex_match has to cover the whole value, so a pattern needs no anchors.
            if (!boost::regex_match(value, *pattern)) {
                fail("Value for attribute " + name + " is " + value +
                     " which is not in the correct format");
            }
            break;
        default:
            FATAL_ERROR("illegal schema attribute type " << type << " for attribute " << name);
    }
}

// May be called again with another root: a named type is then overwritten, but a schema id already
// registered keeps its first definition, with the types expanded when it was built.
void schema::init(const_node_ptr root) {
    for (auto it = root->begin_attr(); it != root->end_attr(); ++it) {
        named_types()[it->first] = it->second.str();
    }
    for (auto it = root->begin_children(); it != root->end_children(); ++it) {
        const std::string& id = (*it)->name();
        if (registry().count(id)) continue;
        schema s(*it);
        registry().emplace(id, std::move(s));
    }
}

const schema* schema::get(const std::string& id) {
    auto it = registry().find(id);
    // Map entries don't move when others are inserted, so the pointer stays valid while init adds
    // more schemas.
    return it == registry().end() ? nullptr : &it->second;
}

schema::schema(const_node_ptr element)
    : id_(element->name()), default_prefix_(element->attr("default_prefix").str()) {
    static const boost::regex element_rule("(optional|required|repeated) ([a-z_]+)");
    for (auto it = element->begin_attr(); it != element->end_attr(); ++it) {
        const std::string& name = it->first;
        const std::string& text = it->second.str();
        FATAL_CHECK(!name.empty(), "i->first.empty() == false");
        // A leading underscore marks a rule for a child element, stored without it: _goblin =
        // "repeated unit" lets goblin occur any number of times and checks it by the schema
        // "unit". Other names are attribute rules, except default_prefix, which the initializer
        // list has already read.
        if (name[0] == '_') {
            boost::smatch m;
            if (!boost::regex_match(text, m, element_rule)) {
                diagnostics::out() << "ILLEGAL SCHEMA ELEMENT: '" << text << "'\n";
                FATAL_ERROR("boost::regex_match(value, match, re)");
            }
            element_info& rule = elements_[name.substr(1)];
            rule.kind = m.str(1) == "optional"   ? element_info::OPTIONAL
                        : m.str(1) == "required" ? element_info::REQUIRED
                                                 : element_info::REPEATED;
            rule.schema_id = m.str(2);
        } else if (name != "default_prefix") {
            attributes_[name] = parse_attribute_info(text);
        }
    }
}

// Throws for an element without a rule, but returns null when the rule names a schema that isn't
// registered, so callers must handle both.
const schema* schema::get_element_schema(const std::string& name) const {
    auto it = elements_.find(name);
    if (it == elements_.end()) fail("Unrecognized element: " + name);
    return get(it->second.schema_id);
}

void schema::validate_attribute(const std::string& name, const std::string& value) const {
    auto it = attributes_.find(name);
    // An exact rule wins over the prefix. With the prefix "on_", an undeclared on_hit is checked
    // by the rule named "default", and is unknown if there is none. An empty prefix has to be
    // excluded because every name starts with it.
    if (it == attributes_.end() && !default_prefix_.empty() &&
        util::string_starts_with(name, default_prefix_)) {
        it = attributes_.find("default");
    }
    if (it == attributes_.end()) fail("Unknown attribute: " + name);
    it->second.validate(name, value);
}

// Checks this node alone: it counts the children that have rules but neither descends into them
// nor rejects undeclared ones. get_element_schema does the latter, one name at a time.
void schema::validate_node(const_node_ptr node) const {
    for (const auto& rule : attributes_) {
        if (!rule.second.optional && !node->has_attr(rule.first)) {
            fail("Required attribute " + rule.first + " not found");
        }
    }
    for (auto it = node->begin_attr(); it != node->end_attr(); ++it) {
        validate_attribute(it->first, it->second.str());
    }
    for (const auto& rule : elements_) {
        auto first = node->begin_child(rule.first);
        auto last = node->end_child(rule.first);
        if (rule.second.kind == element_info::REQUIRED && first == last) {
            fail("Required element " + rule.first + " not found");
        }
        // One step past the first child is enough to detect a second, without counting them all.
        // Repeated elements have no limit in either direction.
        if (rule.second.kind == element_info::OPTIONAL && first != last && ++first != last) {
            fail("Element " + rule.first +
                 " appears too many times; it should appear at most once.");
        }
    }
}

bool schema::has_attribute(const std::string& name) const {
    return attributes_.count(name) != 0;
}

// An element without a rule counts as repeated, so true doesn't prove that the schema declares it.
bool schema::is_element_repeated(const std::string& name) const {
    auto it = elements_.find(name);
    return it == elements_.end() || it->second.kind == element_info::REPEATED;
}

}  // namespace ksn
