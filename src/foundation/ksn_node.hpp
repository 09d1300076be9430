// The KSN document model: one element (`ksn::node`) with its attributes (`ksn::value`), children,
// comments, attribute write order and base elements, always held through shared pointers.
#pragma once

#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksn {

class schema;
class node;

typedef std::shared_ptr<node> node_ptr;
typedef std::shared_ptr<const node> const_node_ptr;

// The one shared copy of a name. Attribute and element names are interned so that a parsed tree
// stores a pointer per name; the copies live until the program ends. Safe on any thread.
const std::string* intern(std::string_view name);

class value {
public:
    value() : file_(nullptr), line_(-1) {}
    value(const std::string& text) : text_(text), file_(nullptr), line_(-1) {}
    value(std::string&& text) : text_(std::move(text)), file_(nullptr), line_(-1) {}
    value(const char* text) : text_(text), file_(nullptr), line_(-1) {}
    value(const std::string& text, const std::string* file, int line)
        : text_(text), file_(file), line_(line) {}
    value(std::string&& text, const std::string* file, int line)
        : text_(std::move(text)), file_(file), line_(line) {}

    const std::string& str() const { return text_; }
    // The shared copy of the source file's name; null when made in code.
    const std::string* filename() const { return file_; }
    // 1 for the first line; -1 when made in code.
    int line() const { return line_; }

private:
    std::string text_;
    const std::string* file_;
    int line_;
};

std::ostream& operator<<(std::ostream& s, const value& v);

// Read by every absent-attribute look-up.
extern const value empty_value;

// A (name, item) pair as seen through a keyed iterator: `it->first`, `it->second`.
template <typename T>
struct keyed_ref {
    const std::string& first;
    T& second;
};

// Iterates a container of (interned name, item) pairs so that each element reads as
// (name string, item).
template <typename BaseIt, typename T>
class keyed_iterator {
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef keyed_ref<T> value_type;
    typedef std::ptrdiff_t difference_type;
    typedef keyed_ref<T> reference;
    struct pointer {
        keyed_ref<T> ref;
        const keyed_ref<T>* operator->() const { return &ref; }
    };

    keyed_iterator() = default;
    explicit keyed_iterator(BaseIt it) : it_(it) {}

    reference operator*() const { return reference{*it_->first, it_->second}; }
    pointer operator->() const { return pointer{**this}; }
    keyed_iterator& operator++() {
        ++it_;
        return *this;
    }
    keyed_iterator operator++(int) {
        keyed_iterator old = *this;
        ++it_;
        return old;
    }
    keyed_iterator& operator--() {
        --it_;
        return *this;
    }
    keyed_iterator operator--(int) {
        keyed_iterator old = *this;
        --it_;
        return old;
    }
    bool operator==(const keyed_iterator& o) const { return it_ == o.it_; }
    bool operator!=(const keyed_iterator& o) const { return it_ != o.it_; }

private:
    BaseIt it_;
};

// A list of interned names that reads as a list of strings.
class name_list {
public:
    class const_iterator {
    public:
        typedef std::random_access_iterator_tag iterator_category;
        typedef std::string value_type;
        typedef std::ptrdiff_t difference_type;
        typedef const std::string* pointer;
        typedef const std::string& reference;

        const_iterator() = default;
        explicit const_iterator(std::vector<const std::string*>::const_iterator it) : it_(it) {}
        reference operator*() const { return **it_; }
        pointer operator->() const { return *it_; }
        reference operator[](difference_type n) const { return *it_[n]; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() {
            --it_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(it_--); }
        const_iterator& operator+=(difference_type n) {
            it_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            it_ -= n;
            return *this;
        }
        const_iterator operator+(difference_type n) const { return const_iterator(it_ + n); }
        const_iterator operator-(difference_type n) const { return const_iterator(it_ - n); }
        difference_type operator-(const const_iterator& o) const { return it_ - o.it_; }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }
        bool operator<(const const_iterator& o) const { return it_ < o.it_; }

    private:
        std::vector<const std::string*>::const_iterator it_;
    };
    typedef const_iterator iterator;

    const_iterator begin() const { return const_iterator(names_.begin()); }
    const_iterator end() const { return const_iterator(names_.end()); }
    size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    const std::string& operator[](size_t i) const { return *names_[i]; }
    operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }

private:
    friend class node;
    std::vector<const std::string*> names_;
};

class node {
    typedef std::vector<std::pair<const std::string*, value>> value_table;

public:
    typedef keyed_iterator<value_table::const_iterator, const value> const_attr_iterator;
    typedef std::multimap<std::string, node_ptr> child_index;
    typedef std::map<std::string, node_ptr> base_element_map;

    explicit node(const std::string& name);
    ~node();
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    const std::string& name() const { return *name_; }
    const std::string& prefix() const { return *prefix_; }
    const schema* get_schema() const { return schema_; }
    const std::string& get_comment() const { return comment_; }

    const value& attr(const std::string& name) const { return (*this)[name]; }
    const value& operator[](const std::string& name) const;
    // An attribute with an empty text counts as absent.
    bool has_attr(const std::string& name) const;
    const_attr_iterator begin_attr() const { return const_attr_iterator(attributes_.begin()); }
    const_attr_iterator end_attr() const { return const_attr_iterator(attributes_.end()); }
    const std::string& get_attr_comment(const std::string& name) const;
    const name_list& attr_order() const { return order_; }

    std::vector<node_ptr>::const_iterator begin_children() const { return children_.begin(); }
    std::vector<node_ptr>::const_iterator end_children() const { return children_.end(); }
    std::vector<node_ptr>::iterator begin_children() { return children_.begin(); }
    std::vector<node_ptr>::iterator end_children() { return children_.end(); }

    child_index::const_iterator begin_child(const std::string& name) const {
        return child_index_.lower_bound(name);
    }
    child_index::const_iterator end_child(const std::string& name) const {
        return child_index_.upper_bound(name);
    }
    child_index::iterator begin_child(const std::string& name) {
        return child_index_.lower_bound(name);
    }
    child_index::iterator end_child(const std::string& name) {
        return child_index_.upper_bound(name);
    }
    const_node_ptr get_child(const std::string& name) const;
    node_ptr get_child(const std::string& name);

    const_node_ptr get_base_element(const std::string& name) const;
    const base_element_map& base_elements() const { return base_elements_; }

    void set_prefix(const std::string& prefix) { prefix_ = intern(prefix); }
    void set_schema(const schema* s) { schema_ = s; }
    void set_comment(const std::string& comment) { comment_ = comment; }

    void set_attr(const std::string& name, const value& v);
    void set_attr(const std::string& name, value&& v);
    void erase_attr(const std::string& name);
    void clear_attr() { attributes_.clear(); }
    void add_attr_to_order(const std::string& name) { order_.names_.push_back(intern(name)); }
    void set_attr_comment(const std::string& name, const std::string& comment);

    void add_child(const node_ptr& child);
    void erase_child(const node_ptr& child);
    void clear_children();
    void clear_children_named(const std::string& name);
    void set_base_element(const std::string& name, const node_ptr& element);
    void strip();

private:
    // The parser enters names it has already interned.
    friend struct node_builder;
    // Adds or replaces, appending: the attribute table stays unsorted until sort_attributes.
    // False, changing nothing, when replace_text is false and the attribute already has a
    // non-empty text.
    bool append_parsed_attr(const std::string* name, value&& v, bool replace_text);
    void sort_attributes();
    // Appends: the comment table stays unsorted until sort_attr_comments.
    void append_parsed_attr_comment(const std::string* name, const std::string& comment);
    void sort_attr_comments();
    void add_interned_to_order(const std::string* name) { order_.names_.push_back(name); }
    void reserve(size_t attributes, size_t order, size_t children);
    // Gives back the spare capacity of the attribute table once an element is complete.
    void compact();

    const std::string* name_;
    const std::string* prefix_;
    value_table attributes_;  // sorted by name
    child_index child_index_;
    std::vector<node_ptr> children_;
    const schema* schema_;
    std::string comment_;
    value_table attr_comments_;  // sorted by name
    name_list order_;
    base_element_map base_elements_;
};

}  // namespace ksn
