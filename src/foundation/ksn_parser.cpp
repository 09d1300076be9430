#include "foundation/ksn_parser.hpp"

#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_schema.hpp"
#include "foundation/ksn_templates.hpp"
#include "foundation/ksn_utils.hpp"
#include "foundation/preprocessor.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"
#include "foundation/unit_test.hpp"

namespace ksn {

// Fills elements with names the parser has interned already.
struct node_builder {
    // Where each attribute of a large open element lies in its table, by interned name.
    typedef std::unordered_map<const std::string*, size_t> positions;

    // An open element's attributes are appended and sorted once, when it closes, so that parsing
    // stays O(n log n) in their number whatever their order. Small elements find a repeated name
    // by a scan, larger ones through their positions, and an element known to name each attribute
    // once (see open_element::follows) not at all.
    static bool add_attr(node& n, const std::string* name, value&& v, bool replace_text,
                         positions& where, bool new_name) {
        auto& table = n.attributes_;
        if (new_name) {
            table.emplace_back(name, std::move(v));
            return true;
        }
        if (where.empty() && table.size() < max_scanned_attributes) {
            return n.append_parsed_attr(name, std::move(v), replace_text);
        }
        if (where.empty()) {
            for (size_t i = 0; i != table.size(); ++i)
                where.emplace(table[i].first, i);
        }
        const auto found = where.emplace(name, table.size());
        if (found.second) {
            table.emplace_back(name, std::move(v));
            return true;
        }
        value& existing = table[found.first->second].second;
        if (!replace_text && !existing.str().empty()) return false;
        existing = std::move(v);
        return true;
    }
    static void add_attr_comment(node& n, const std::string* name, const std::string& comment) {
        n.append_parsed_attr_comment(name, comment);
    }
    struct shape_t;
    // shape is the previous sibling's on entry (no element when there is none), the element's on
    // return. The attributes are sorted as the sibling's were when the element follows it.
    static void finish_element(node& n, bool started_empty, bool follows, shape_t& shape);
    static const size_t max_scanned_attributes = 32;
    static void add_to_order(node& n, const std::string* name) { n.add_interned_to_order(name); }
    // Ordered with the other children when the parent closes.
    static void add_child(node& parent, const node_ptr& child) {
        parent.append_parsed_child(child);
    }
    struct shape_t {
        size_t attributes, children;
        // The element itself: a sibling usually names its attributes in the same order.
        const_node_ptr element;
        // Whether its attributes came from its text alone, each named once; then how they were
        // sorted (node::sort_attributes), so that a sibling naming the same ones in the same
        // order is sorted without comparing names.
        bool plain = false;
        std::vector<size_t> sorted_as;
    };
    // A new element with no attribute order yet starts on its sibling's, which it shares for as
    // long as it names the same attributes in the same order.
    static void reserve(node& n, const shape_t& s) {
        n.reserve(s.attributes, s.children);
        if (n.order_.empty() && s.element) {
            n.order_.names_ = s.element->order_.names_;
            n.order_.count_ = 0;
        }
    }
    static void compact(node& n) { n.compact(); }
    // A sibling usually has the same name, interned already.
    static node_ptr make_node(const std::string& name, const std::vector<shape_t>& shapes,
                              size_t depth) {
        if (depth < shapes.size() && shapes[depth].element &&
            shapes[depth].element->name() == name) {
            return std::make_shared<node>(node::interned_name{shapes[depth].element->name_});
        }
        return std::make_shared<node>(name);
    }
};

void node_builder::finish_element(node& n, bool started_empty, bool follows, shape_t& shape) {
    if (follows && shape.element && shape.plain && n.attributes_.size() == shape.attributes) {
        if (!shape.sorted_as.empty()) n.sort_attributes_as(shape.sorted_as.data());
    } else {
        shape.plain = started_empty && n.attributes_.size() == n.order_.size();
        n.sort_attributes(shape.plain ? &shape.sorted_as : nullptr);
    }
    shape.attributes = n.attributes_.size();
    shape.children = n.children().size();
    n.sort_attr_comments();
    n.index_children();
}

namespace {

// One shared copy of each file name, pointed to by every value read from that file. Taken by
// every parse, on the main thread and on level loaders.
struct file_name_table {
    threading::mutex mutex;
    std::map<std::string, const std::string*> names;
};

const std::string* shared_file_name(const std::string& name) {
    static file_name_table* table = new file_name_table;
    {
        threading::lock l(table->mutex);
        auto it = table->names.find(name);
        if (it != table->names.end()) return it->second;
    }
    // The copies are never freed: values point to them until the program ends.
    const std::string* copy = new std::string(name);
    threading::lock l(table->mutex);
    table->names[name] = copy;
    return copy;
}

// What one document, with all it imports, has used of its limits. The outermost parse on a thread
// makes it; the parses of its imports share it.
struct document_state {
    // The files being read by parse_ksn_from_file, innermost last: an @import or @include of one
    // of them would never end.
    std::vector<std::string> files_being_read;
    size_t files_imported = 0;
    size_t text_imported = 0;
    // Elements open in the files that import the one being parsed.
    size_t outer_depth = 0;
    expansion_budget expansion;
};

thread_local document_state* current_document = nullptr;

// Makes the document state unless a parse on this thread has one already.
class document_scope {
public:
    document_scope() : outermost_(!current_document) {
        if (outermost_) current_document = &own_;
    }
    ~document_scope() {
        if (outermost_) current_document = nullptr;
    }
    document_scope(const document_scope&) = delete;
    document_scope& operator=(const document_scope&) = delete;
    document_state& state() { return *current_document; }

private:
    bool outermost_;
    document_state own_;
};

// Character classes of the scanner, one table look-up per character.
enum : unsigned char {
    NAME_CHAR = 1,    // letters, digits, "_"
    ENDS_VALUE = 2,   // line breaks, "#", and the quote that opens a quoted part
    ENDS_QUOTED = 4,  // line breaks (counted), the closing quote, the backslash
    SPACE = 8,        // white space as util::portable_isspace has it
    NEWLINE = 16,     // line breaks as util::c_isnewline has them
};

struct char_table {
    unsigned char classes[256] = {};
    char_table() {
        for (int c = 0; c < 256; ++c) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_') {
                classes[c] |= NAME_CHAR;
            }
            if (util::portable_isspace(static_cast<char>(c))) classes[c] |= SPACE;
            if (util::c_isnewline(static_cast<char>(c))) classes[c] |= NEWLINE;
        }
        for (unsigned char c : {'\n', '\r', '#', '"'})
            classes[c] |= ENDS_VALUE;
        for (unsigned char c : {'\n', '\r', '"', '\\'})
            classes[c] |= ENDS_QUOTED;
    }
};

const char_table chars;

inline bool has_class(char c, unsigned char cls) {
    return chars.classes[static_cast<unsigned char>(c)] & cls;
}

inline bool is_name_char(char c) {
    return has_class(c, NAME_CHAR);
}

inline bool is_space(char c) {
    return has_class(c, SPACE);
}

inline bool is_newline(char c) {
    return has_class(c, NEWLINE);
}

inline bool only_space(const char* b, const char* e) {
    while (b != e && is_space(*b))
        ++b;
    return b == e;
}

struct open_element {
    node_ptr element;
    // Base elements declared so far directly inside this element.
    std::map<std::string, node_ptr> bases;
    bool from_base;
    // Set while a template definition is open: entered in the registry when it closes.
    ksn_template_ptr definition;
    std::string template_name;
    // Filled once the element has many attributes (see node_builder::add_attr).
    node_builder::positions attribute_positions;
    // It had no attributes when opened.
    bool started_empty = false;
    // It has named, so far, exactly the first attributes of the previous sibling, which named
    // each once: none is repeated, and they sort as the sibling's did.
    bool follows = false;
};

class parser {
public:
    parser(const std::string& text, const std::string* file, const schema* root_schema,
           document_state& document)
        : begin_(text.data()),
          end_(text.data() + text.size()),
          file_(file),
          file_number_(value::file_number(file)),
          root_schema_(root_schema),
          document_(document),
          texts_(text.size()) {}

    node_ptr parse(bool must_have_root);

private:
    const char* parse_tag(const char* p);
    const char* parse_attribute(const char* p);
    const char* read_value(const char* eq, int& value_line);
    const char* parse_instruction(const char* p);
    const char* parse_comment(const char* p);
    // guessed tells whether it is the name the previous sibling had at that place.
    const std::string* known_name(const char* begin, const char* end, bool* guessed);
    void close_element(const char* open, const std::string& name);
    void open_element_tag(const char* open, const char* after, const std::string& text);

    std::string prefix() const { return *file_ + " line " + std::to_string(line_) + ": "; }
    [[noreturn]] void fail(const std::string& message, const char* pos) const {
        throw parse_error(prefix() + message, pos);
    }

    const char* const begin_;
    const char* const end_;
    const std::string* const file_;
    const uint32_t file_number_;
    const schema* const root_schema_;
    document_state& document_;

    node_ptr root_;
    int line_ = 1;
    std::string comment_;
    std::vector<open_element> stack_;
    std::vector<const schema*> schemas_;
    std::string value_;
    // The text of the value being read: in the document, or in value_.
    std::string_view text_;
    text_store texts_;
    // Attribute, order and child counts of the last element closed at each depth: siblings tend to
    // look alike, so a new element reserves that much and is seldom reallocated.
    std::vector<node_builder::shape_t> shapes_;
};

node_ptr parser::parse(bool must_have_root) {
    const char* p = begin_;
    while (p != end_) {
        const char c = *p;
        if (is_newline(c)) {
            ++line_;
            ++p;
            continue;
        }
        if (is_space(c)) {
            ++p;
            continue;
        }
        try {
            if (c == '[') {
                p = parse_tag(p);
            } else if (is_name_char(c)) {
                p = parse_attribute(p);
            } else if (c == '@') {
                p = parse_instruction(p);
            } else if (c == '#') {
                p = parse_comment(p);
            } else {
                diagnostics::out() << "unexpected chars: {{{" << std::string(p, end_) << "}}}\n";
                fail("unexpected characters in ksn document", p);
            }
        } catch (const schema_error& e) {
            throw parse_error(prefix() + e.message);
        }
    }
    if (must_have_root && !root_) {
        throw parse_error(prefix() + "empty ksn document for filename '" + *file_ + "'");
    }
    if (!stack_.empty()) throw parse_error(prefix() + "unexpected end of ksn document");
    return root_;
}

const char* parser::parse_comment(const char* p) {
    const char* e = p;
    while (e != end_ && !is_newline(*e))
        ++e;
    comment_.append(p, e - p);
    comment_ += '\n';
    return e;
}

// The interned name of an attribute of the innermost element, tried first against the name the
// previous sibling had at the same place.
const std::string* parser::known_name(const char* begin, const char* end, bool* guessed) {
    const size_t depth = stack_.size() - 1;
    if (depth < shapes_.size() && shapes_[depth].element) {
        const name_list& previous = shapes_[depth].element->attr_order();
        const size_t k = stack_.back().element->attr_order().size();
        if (k < previous.size()) {
            const std::string& guess = previous[k];
            const size_t n = end - begin;
            if (guess.size() == n && std::memcmp(guess.data(), begin, n) == 0) {
                *guessed = true;
                return &guess;
            }
        }
    }
    *guessed = false;
    return intern(std::string_view(begin, end - begin));
}

// Reads the value after the "=" at eq into text_, which the caller takes; returns where the value
// ends. Most values are one run to the line's end or one quoted run without escapes or line
// breaks: those are made straight from the text.
const char* parser::read_value(const char* eq, int& value_line) {
    value_line = line_;
    const char* p = eq + 1;
    const char* run_end = p;
    while (run_end != end_ && !has_class(*run_end, ENDS_VALUE))
        ++run_end;
    if (run_end != end_) {
        const char* b = p;
        const char* e = run_end;
        const char* after = nullptr;
        if (*run_end != '"') {
            after = run_end;
        } else if (only_space(p, run_end)) {
            const char* close = run_end + 1;
            while (close != end_ && !has_class(*close, ENDS_QUOTED))
                ++close;
            if (close != end_ && *close == '"' && !only_space(run_end + 1, close)) {
                const char* rest = close + 1;
                while (rest != end_ && !has_class(*rest, ENDS_VALUE))
                    ++rest;
                if (rest != end_ && *rest != '"' && only_space(close + 1, rest)) {
                    b = run_end + 1;
                    e = close;
                    after = rest;
                }
            }
        }
        if (after) {
            // Trimmed unless the value is nothing but white space.
            if (!only_space(b, e)) {
                while (is_space(*b))
                    ++b;
                while (is_space(e[-1]))
                    --e;
            }
            text_ = std::string_view(b, e - b);
            return after;
        }
    }
    const int attr_line = line_;
    std::string& v = value_;
    v.clear();
    p = eq + 1;
    auto unexpected_end = [this, eq]() {
        return parse_error("unexpected end of ksn document while parsing value '" +
                               std::string(eq + 1, end_) + "'",
                           eq + 1);
    };
    for (;;) {
        const char* run = p;
        while (p != end_ && !has_class(*p, ENDS_VALUE))
            ++p;
        v.append(run, p - run);
        if (p == end_) throw unexpected_end();
        if (*p != '"') break;
        ++p;
        for (;;) {
            run = p;
            while (p != end_ && !has_class(*p, ENDS_QUOTED))
                ++p;
            v.append(run, p - run);
            if (p == end_) throw unexpected_end();
            const char c = *p;
            if (c == '"') {
                ++p;
                break;
            }
            if (c == '\\') {
                if (p + 1 == end_) {
                    v += '\\';
                    ++p;
                    continue;
                }
                if (p[1] == 'n') {
                    v += '\\';
                    v += 'n';
                } else {
                    v += p[1];
                    if (is_newline(p[1])) ++line_;
                }
                p += 2;
                continue;
            }
            ++line_;
            v += c;
            ++p;
        }
    }

    // Trimmed unless the value is nothing but white space.
    value_line = attr_line;
    size_t first = 0;
    while (first < v.size() && is_space(v[first]))
        ++first;
    if (first < v.size()) {
        size_t last = v.size();
        while (is_space(v[last - 1]))
            --last;
        for (size_t i = 0; i < first; ++i) {
            if (v[i] == '\n') ++value_line;
        }
        v.erase(last);
        v.erase(0, first);
    }

    text_ = v;
    return p;
}

const char* parser::parse_attribute(const char* start) {
    if (stack_.empty()) fail("attributes found at root", start);
    const char* eq = static_cast<const char*>(std::memchr(start, '=', end_ - start));
    if (!eq) throw parse_error("unexpected end of ksn document while parsing name", start);
    const char* name_end = eq;
    while (name_end != start && is_space(name_end[-1]))
        --name_end;
    for (const char* c = start; c != name_end; ++c) {
        if (!is_name_char(*c)) throw parse_error("illegal character in ksn attribute name", c);
    }

    int value_line;
    const char* p = read_value(eq, value_line);
    open_element& top = stack_.back();
    bool guessed;
    const std::string* name = known_name(start, name_end, &guessed);
    top.follows = top.follows && guessed;
    if (const schema* s = top.element->get_schema())
        s->validate_attribute(*name, std::string(text_));
    node& n = *top.element;
    if (!node_builder::add_attr(n, name, texts_.make(text_, file_number_, value_line),
                                top.from_base, top.attribute_positions, top.follows)) {
        fail("attribute appears multiple times", start);
    }
    node_builder::add_to_order(n, name);
    if (!comment_.empty()) {
        node_builder::add_attr_comment(n, name, comment_);
        comment_.clear();
    }
    return p;
}

const char* parser::parse_instruction(const char* at) {
    const char* word_end = at + 1;
    while (word_end != end_ && !is_space(*word_end))
        ++word_end;
    const std::string word(at + 1, word_end);
    if (word != "import" && word != "include") {
        fail("unrecognized @ instruction: '" + word + "'", word_end);
    }
    if (word_end == end_) fail("unexpected document end while importing", end_);
    const char* path_begin = word_end + 1;
    const char* path_end = path_begin;
    while (path_end != end_ && !is_space(*path_end))
        ++path_end;
    const std::string path(path_begin, path_end);
    const bool import = word == "import";
    if (import && stack_.empty()) fail("@import statement at top level", path_end);

    // Imported paths name files under data/, also after following symbolic links.
    const std::string file = "data/" + path;
    if (!sys::stays_below(path) || !sys::inside_folder(file, "data")) {
        fail("@" + word + " of '" + path +
                 "' refused: the path must be relative and stay inside data/",
             path_end);
    }
    const std::string identity = sys::file_identity(file);
    for (const std::string& open : document_.files_being_read) {
        if (open == identity) {
            fail("@" + word + " of '" + path + "' refused: the file " + word + "s itself",
                 path_end);
        }
    }
    if (document_.files_imported == max_imported_files) {
        fail("@" + word + " of '" + path + "' refused: the document already imports " +
                 std::to_string(max_imported_files) + " files",
             path_end);
    }
    ++document_.files_imported;

    document_.outer_depth += stack_.size();
    node_ptr n;
    try {
        n = parse_ksn_from_file(file, nullptr, import);
    } catch (...) {
        document_.outer_depth -= stack_.size();
        throw;
    }
    document_.outer_depth -= stack_.size();
    if (n) {
        if (stack_.empty()) fail("@include statement at top level", path_end);
        node_builder::add_child(*stack_.back().element, n);
    }
    return path_end;
}

const char* parser::parse_tag(const char* open) {
    const char* close = static_cast<const char*>(std::memchr(open, ']', end_ - open));
    if (!close) throw parse_error("unexpected end of ksn document while parsing element", open);
    const char* b = open + 1;
    const char* e = close;
    while (b != e && is_space(*b))
        ++b;
    while (e != b && is_space(e[-1]))
        --e;
    if (b == e) throw parse_error("empty element", open);
    const std::string text(b, e);
    if (text[0] == '/') {
        close_element(open, text.substr(1));
    } else {
        open_element_tag(open, close + 1, text);
    }
    return close + 1;
}

void parser::close_element(const char* open, const std::string& name) {
    if (stack_.empty()) fail("close element found when there are no elements", open);
    open_element& top = stack_.back();
    if (name != top.element->name()) {
        fail("mismatch between open and close elements: '" + top.element->name() + "' vs '" + name +
                 "'",
             open);
    }
    const size_t depth = stack_.size() - 1;
    if (shapes_.size() <= depth) shapes_.resize(depth + 1);
    node_builder::shape_t& shape = shapes_[depth];
    node_builder::finish_element(*top.element, top.started_empty, top.follows, shape);
    shape.element = top.element;
    if (schemas_.back()) schemas_.back()->validate_node(top.element);
    if (top.definition) register_template(top.template_name, top.definition);
    node_builder::compact(*top.element);
    stack_.pop_back();
    schemas_.pop_back();
}

void parser::open_element_tag(const char* open, const char* after, const std::string& text) {
    if (document_.outer_depth + stack_.size() >= max_nesting_depth) {
        fail("elements nested more than " + std::to_string(max_nesting_depth) + " levels deep",
             open);
    }
    if (stack_.empty()) {
        if (root_) fail("multiple root elements found", open);
        schemas_.push_back(root_schema_);
    } else {
        schemas_.push_back(schemas_.back() ? schemas_.back()->get_element_schema(text) : nullptr);
    }

    std::string tag_prefix;
    std::string name = text;
    const std::string::size_type colon = text.find(':');
    if (colon != std::string::npos) {
        tag_prefix = text.substr(0, colon);
        name = text.substr(colon + 1);
    }

    node_ptr called;
    if (tag_prefix != "template" && name.find('(') != std::string::npos) {
        try {
            document_.expansion.levels = max_nesting_depth - document_.outer_depth - stack_.size();
            called = call_template(name, document_.expansion);
        } catch (const template_error& e) {
            if (e.with_position) fail(e.message, after);
            throw parse_error(e.message);
        }
        if (tag_prefix.empty()) {
            if (stack_.empty()) {
                root_ = called;
            } else {
                node_builder::add_child(*stack_.back().element, called);
            }
            schemas_.pop_back();
            return;
        }
        name = tag_prefix;
        tag_prefix.clear();
    }

    node_ptr n;
    bool from_base = false;
    if (!stack_.empty()) {
        const auto& bases = stack_.back().bases;
        auto base = bases.find(name);
        if (base != bases.end()) {
            try {
                charge_copy(*base->second, document_.expansion);
            } catch (const template_error& e) {
                fail(e.message, after);
            }
            n = deep_copy(base->second);
            from_base = true;
        }
    }
    if (!n) n = node_builder::make_node(name, shapes_, stack_.size());
    if (stack_.size() < shapes_.size()) {
        node_builder::reserve(*n, shapes_[stack_.size()]);
    }
    n->set_schema(schemas_.back());
    if (called) merge_over(called, n);
    if (!comment_.empty()) {
        n->set_comment(comment_);
        comment_.clear();
    }

    if (tag_prefix == "template") {
        open_element entry{nullptr, {}, from_base, nullptr, std::string(), {}};
        try {
            entry.definition = define_template(name, &entry.template_name);
        } catch (const template_error& e) {
            fail(e.message, after);
        }
        entry.element = entry.definition->node;
        stack_.push_back(std::move(entry));
    } else if (tag_prefix == "base") {
        // Base elements supply defaults to later siblings; at the top level there are none.
        if (stack_.empty()) fail("base element outside of any element", open);
        n->set_prefix("base");
        stack_.back().bases[name] = n;
        stack_.back().element->set_base_element(name, n);
        stack_.push_back(open_element{n, {}, from_base, nullptr, std::string(), {}});
    } else if (tag_prefix.empty()) {
        if (stack_.empty()) {
            root_ = n;
        } else {
            node_builder::add_child(*stack_.back().element, n);
        }
        stack_.push_back(open_element{n, {}, from_base, nullptr, std::string(), {}});
    } else {
        fail("unrecognized element prefix", after);
    }
    open_element& opened = stack_.back();
    const size_t depth = stack_.size() - 1;
    opened.started_empty = opened.element->begin_attr() == opened.element->end_attr();
    opened.follows = opened.started_empty && depth < shapes_.size() && shapes_[depth].element &&
                     shapes_[depth].plain;
}

// Finds the line holding the error and prints it with a caret under the position.
void report_position(const std::string& filename, const std::string& text, const char* pos) {
    const char* begin = text.data();
    const char* line_start = pos;
    while (line_start != begin && line_start[-1] != '\n')
        --line_start;
    while (line_start != pos && util::portable_isspace(*line_start))
        ++line_start;
    const char* line_end =
        static_cast<const char*>(std::memchr(pos, '\n', text.data() + text.size() - pos));
    if (!line_end) line_end = text.data() + text.size();
    int line = 1;
    for (const char* c = begin; c != line_start; ++c) {
        if (*c == '\n') ++line;
    }
    diagnostics::out() << "ERROR PARSING KSN IN " << filename << " on line " << line << ":\n"
                       << std::string(line_start, line_end) << "\n"
                       << std::string(pos - line_start, ' ') << "^\n";
}

}  // namespace

node_ptr parse_ksn(const std::string& text, bool must_have_root, const schema* root_schema) {
    static const std::string* const no_file = shared_file_name(std::string());
    document_scope document;
    return parser(text, no_file, root_schema, document.state()).parse(must_have_root);
}

node_ptr parse_ksn_from_file(const std::string& filename, const schema* root_schema,
                             bool must_have_root) {
    document_scope document;
    document_state& state = document.state();
    const size_t room = max_document_text - state.text_imported;
    std::string raw;
    const sys::read_status status = sys::read_regular_file(filename, &raw, room);
    if (status == sys::read_status::not_regular || status == sys::read_status::too_large) {
        FATAL_ERROR("Could not read file: "
                    << filename << " "
                    << (status == sys::read_status::too_large
                            ? "is beyond the limit of " + std::to_string(max_document_text) +
                                  " bytes of text per document"
                            : sys::read_failure(status, room)));
    }
    const std::string text = preprocess(raw, filename);
    FATAL_CHECK(!text.empty(), "Could not read file: " << filename);
    if (text.size() > room) {
        FATAL_ERROR("Could not read file: " << filename << " is beyond the limit of "
                                            << max_document_text << " bytes of text per document");
    }
    state.text_imported += text.size();

    std::vector<std::string>& files = state.files_being_read;
    files.push_back(sys::file_identity(filename));
    struct pop_file {
        std::vector<std::string>& files;
        ~pop_file() { files.pop_back(); }
    } pop{files};

    try {
        return parser(text, shared_file_name(filename), root_schema, state).parse(must_have_root);
    } catch (const parse_error& e) {
        const char* begin = text.data();
        if (e.pos && e.pos >= begin && e.pos < begin + text.size()) {
            report_position(filename, text, e.pos);
            FATAL_ERROR(e.message);
        }
        FATAL_ERROR("Error parsing KSN in " << filename << ": " << e.message);
    } catch (...) {
        FATAL_ERROR("Unknown error loading KSN in " << filename);
    }
}

UNIT_TEST(ksn_parser_test) {
    node_ptr doc = parse_ksn(
        "[doc]\nattr=blah\n  [base:test]\n  x=y\n  [/test]\n  [test]\n  a=b\n  [/test]\n[/doc]\n");
    CHECK_EQ(doc->name(), "doc");
    CHECK_EQ(doc->attr("attr").str(), "blah");
    const_node_ptr test = doc->get_child("test");
    CHECK_NE(test, const_node_ptr());
    CHECK_EQ(test->attr("x").str(), "y");
    CHECK_EQ(test->attr("a").str(), "b");
    CHECK_EQ(doc->end_children() - doc->begin_children(), 1);
}

}  // namespace ksn
