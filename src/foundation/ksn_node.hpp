// The KSN document model: one element (`ksn::node`) with its attributes (`ksn::value`), children,
// comments, attribute write order and base elements, always held through shared pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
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

// The text of a value: a view of storage the value holds or shares, which reads as a std::string
// where one is asked for. Always followed by a NUL, so that c_str() is valid.
class text_view : public std::string_view {
public:
    const char* c_str() const { return data(); }
    operator std::string() const { return std::string(data(), size()); }
    std::string substr(size_type pos = 0, size_type n = npos) const {
        return std::string(std::string_view::substr(pos, n));
    }

private:
    friend class value;
    text_view(const char* data, size_t size) : std::string_view(data, size) {}
};

// Joining a text with strings makes a string, as it did when texts were strings.
inline std::string operator+(std::string left, const text_view& right) {
    return std::move(left.append(right));
}
inline std::string operator+(const char* left, const text_view& right) {
    return std::string(left).append(right);
}
inline std::string operator+(char left, const text_view& right) {
    return std::string(1, left).append(right);
}
inline std::string operator+(const text_view& left, std::string_view right) {
    return std::string(left).append(right);
}
inline std::string operator+(const text_view& left, const char* right) {
    return std::string(left).append(right);
}
inline std::string operator+(const text_view& left, char right) {
    return std::string(left) + right;
}

class text_store;

// An attribute's text with the file and line it was read from. A text of up to 23 bytes is held
// in the value itself; a longer one lies in a counted block, which the values read from one
// document share and copies of a value share too, so that a parsed tree holds each text once and
// no heap block per value.
class value {
public:
    value() noexcept : file_(0), line_(-1) { set_empty(); }
    value(std::string_view text) : file_(0), line_(-1) { set_text(text, nullptr); }
    value(const std::string& text) : value(std::string_view(text)) {}
    value(const char* text) : value(std::string_view(text)) {}
    value(std::string_view text, const std::string* file, int line)
        : file_(file_number(file)), line_(line) {
        set_text(text, nullptr);
    }
    value(const value& o) noexcept : file_(o.file_), line_(o.line_) {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        if (is_long()) retain(long_block());
    }
    value(value&& o) noexcept : file_(o.file_), line_(o.line_) {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        o.set_empty();
    }
    value& operator=(const value& o) noexcept {
        value copy(o);
        return *this = std::move(copy);
    }
    value& operator=(value&& o) noexcept {
        if (this != &o) {
            release();
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
            file_ = o.file_;
            line_ = o.line_;
            o.set_empty();
        }
        return *this;
    }
    ~value() { release(); }

    text_view str() const {
        if (!is_long()) return text_view(bytes_, inline_capacity - bytes_[inline_capacity]);
        const char* data;
        uint32_t size;
        std::memcpy(&data, bytes_ + 8, sizeof data);
        std::memcpy(&size, bytes_ + 16, sizeof size);
        return text_view(data, size);
    }
    // The shared copy of the source file's name; null when made in code.
    const std::string* filename() const { return file_ ? file_name(file_) : nullptr; }
    // 1 for the first line; -1 when made in code.
    int line() const { return line_; }

    // Values name their file by a number, so that a value takes no more than its text and eight
    // bytes: 0 for none, else the number given to that file name's address when first seen.
    static uint32_t file_number(const std::string* file);
    static const std::string* file_name(uint32_t number);

    // The counted storage of long texts: the count, then the bytes.
    struct block {
        std::atomic<uint32_t> refs;
    };

private:
    // The parser numbers its file once per document and stores its texts together.
    friend class text_store;
    struct numbered {};
    value(numbered, uint32_t file, int line) noexcept : file_(file), line_(line) { set_empty(); }

    static const size_t inline_capacity = 23;
    // The last byte of bytes_ of a long text.
    static const char long_tag = static_cast<char>(0xff);

    bool is_long() const { return bytes_[inline_capacity] == long_tag; }
    block* long_block() const {
        block* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    // An inline text keeps 23 less its length in its last byte, which is the NUL of a text of 23.
    void set_empty() noexcept {
        bytes_[0] = 0;
        bytes_[inline_capacity] = static_cast<char>(inline_capacity);
    }
    // A long text goes into the store when one is given, else into a block of its own.
    void set_text(std::string_view text, text_store* store);
    void set_long(block* b, const char* data, size_t size);
    static void retain(block* b) noexcept { b->refs.fetch_add(1, std::memory_order_relaxed); }
    static void release(block* b) noexcept;
    void release() noexcept {
        if (is_long()) release(long_block());
    }

    // An inline text, or the block, the text's address and its length.
    char bytes_[inline_capacity + 1];
    uint32_t file_;
    int32_t line_;
};

// The texts of one document's values, written one after another into shared blocks.
class text_store {
public:
    // expected is the most text the document can still hold: a small document's block is no
    // larger than it.
    explicit text_store(size_t expected) : expected_(expected) {}
    ~text_store();
    text_store(const text_store&) = delete;
    text_store& operator=(const text_store&) = delete;

    value make(std::string_view text, uint32_t file, int line) {
        value v(value::numbered(), file, line);
        v.set_text(text, this);
        return v;
    }

private:
    friend class value;
    // A place for size bytes and a NUL in the current block, or null when the text is to have a
    // block of its own.
    char* place(size_t size, value::block** b);

    value::block* block_ = nullptr;
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t expected_;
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

// A list of interned names that reads as a list of strings. Elements read in a row usually list
// the same names in the same order: a list is the first entries of a table that other lists may
// share, and is copied only when it is made to differ.
class name_list {
    typedef std::vector<const std::string*> table;

public:
    class const_iterator {
    public:
        typedef std::random_access_iterator_tag iterator_category;
        typedef std::string value_type;
        typedef std::ptrdiff_t difference_type;
        typedef const std::string* pointer;
        typedef const std::string& reference;

        const_iterator() = default;
        explicit const_iterator(const std::string* const* it) : it_(it) {}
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
        const std::string* const* it_ = nullptr;
    };
    typedef const_iterator iterator;

    const_iterator begin() const { return const_iterator(data()); }
    const_iterator end() const { return const_iterator(data() + count_); }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string& operator[](size_t i) const { return *data()[i]; }
    operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }

private:
    friend class node;
    friend struct node_builder;

    const std::string* const* data() const { return names_ ? names_->data() : nullptr; }
    void push_back(const std::string* name);
    void erase(size_t i);
    void clear() {
        names_.reset();
        count_ = 0;
    }
    // The table is this list's alone and holds nothing beyond it.
    void make_own();

    // Shared by the lists that begin alike; only a list that owns it alone changes it.
    std::shared_ptr<table> names_;
    size_t count_ = 0;
};

class node {
    typedef std::vector<std::pair<const std::string*, value>> value_table;
    struct extras;
    struct family;

public:
    // The children under their names: positions in the children vector ordered by name, then by
    // position. Iterating it reads (name, child) pairs.
    class child_index {
    public:
        // A place in the index, read as an (interned name, child) pair.
        template <typename Ptr>
        class place {
        public:
            struct entry {
                const std::string* first;
                Ptr& second;
            };
            struct arrow {
                entry e;
                const entry* operator->() const { return &e; }
            };

            place() = default;
            place(const uint32_t* at, Ptr* children) : at_(at), children_(children) {}
            arrow operator->() const {
                Ptr& child = children_[*at_];
                return arrow{entry{&child->name(), child}};
            }
            place& operator++() {
                ++at_;
                return *this;
            }
            place& operator--() {
                --at_;
                return *this;
            }
            bool operator==(const place& o) const { return at_ == o.at_; }
            bool operator!=(const place& o) const { return at_ != o.at_; }

        private:
            const uint32_t* at_ = nullptr;
            Ptr* children_ = nullptr;
        };
        typedef keyed_iterator<place<const node_ptr>, const node_ptr> const_iterator;
        typedef keyed_iterator<place<node_ptr>, node_ptr> iterator;
    };

    typedef keyed_iterator<value_table::const_iterator, const value> const_attr_iterator;
    typedef std::map<std::string, node_ptr> base_element_map;

    explicit node(const std::string& name);

private:
    struct interned_name {
        const std::string* name;
    };

public:
    // For the parser, which has the name interned already: the argument's type is private.
    explicit node(const interned_name& name);
    ~node();
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    const std::string& name() const { return *name_; }
    const std::string& prefix() const;
    const schema* get_schema() const;
    const std::string& get_comment() const;

    const value& attr(const std::string& name) const { return (*this)[name]; }
    const value& operator[](const std::string& name) const;
    // An attribute with an empty text counts as absent.
    bool has_attr(const std::string& name) const;
    const_attr_iterator begin_attr() const { return const_attr_iterator(attributes_.begin()); }
    const_attr_iterator end_attr() const { return const_attr_iterator(attributes_.end()); }
    text_view get_attr_comment(const std::string& name) const;
    const name_list& attr_order() const { return order_; }

    std::vector<node_ptr>::const_iterator begin_children() const { return children().begin(); }
    std::vector<node_ptr>::const_iterator end_children() const { return children().end(); }
    std::vector<node_ptr>::iterator begin_children() { return children().begin(); }
    std::vector<node_ptr>::iterator end_children() { return children().end(); }

    child_index::const_iterator begin_child(const std::string& name) const;
    child_index::const_iterator end_child(const std::string& name) const;
    child_index::iterator begin_child(const std::string& name);
    child_index::iterator end_child(const std::string& name);
    const_node_ptr get_child(const std::string& name) const;
    node_ptr get_child(const std::string& name);

    const_node_ptr get_base_element(const std::string& name) const;
    const base_element_map& base_elements() const;

    void set_prefix(const std::string& prefix);
    void set_schema(const schema* s);
    void set_comment(const std::string& comment);

    void set_attr(const std::string& name, const value& v);
    void set_attr(const std::string& name, value&& v);
    void erase_attr(const std::string& name);
    void clear_attr() { attributes_.clear(); }
    void add_attr_to_order(const std::string& name) { order_.push_back(intern(name)); }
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
    // Into name order; sorted_as, when given, receives the old place of each attribute in the
    // new order, or nothing when the table was in order already.
    void sort_attributes(std::vector<size_t>* sorted_as = nullptr);
    // Entry i of order is the old place of the attribute that goes to place i.
    void sort_attributes_as(const size_t* order);
    // Appends: the comment table stays unsorted until sort_attr_comments.
    void append_parsed_attr_comment(const std::string* name, const std::string& comment);
    void sort_attr_comments();
    void add_interned_to_order(const std::string* name) { order_.push_back(name); }
    // Appends a child without placing it in the child index, which index_children then orders.
    void append_parsed_child(const node_ptr& child);
    void index_children();
    void reserve(size_t attributes, size_t children);
    // Gives back the spare capacity of the tables once an element is complete.
    void compact();

    const std::vector<node_ptr>& children() const;
    std::vector<node_ptr>& children();
    family& own_family();
    extras& own_extras();
    // The range of the name in the child index, as positions into it.
    std::pair<size_t, size_t> child_range_of(const std::string& name) const;

    const std::string* name_;
    value_table attributes_;  // sorted by name
    name_list order_;
    // The children and their index; null while there are none.
    std::unique_ptr<family> family_;
    // Prefix, schema, comments and base elements, which most elements lack; null while all are
    // empty.
    std::unique_ptr<extras> extras_;
};

}  // namespace ksn
