#include "foundation/ksn_node.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <ostream>
#include <stdexcept>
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

// File names by number: the numbers handed out by value::file_number and the addresses they stand
// for. A number's address is stored before the number is handed out and never changes, so reading
// it takes no lock. Taken by every thread that makes values naming a file.
struct file_table {
    static const uint32_t chunk = 1024;
    static const uint32_t chunks = 4096;
    threading::mutex mutex;
    std::unordered_map<const std::string*, uint32_t> numbers;
    std::atomic<const std::string**> names[chunks] = {};
    uint32_t next = 1;
};

file_table& files() {
    // Never destroyed, like the interned names.
    static file_table* table = new file_table;
    return *table;
}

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

uint32_t value::file_number(const std::string* file) {
    if (!file) return 0;
    // Files this thread has numbered before take no lock.
    thread_local std::unordered_map<const std::string*, uint32_t> seen;
    auto it = seen.find(file);
    if (it != seen.end()) return it->second;
    file_table& t = files();
    uint32_t number;
    {
        threading::lock l(t.mutex);
        auto found = t.numbers.find(file);
        if (found != t.numbers.end()) {
            number = found->second;
        } else {
            // Each file read names one; a program reading four million distinct files is broken.
            FATAL_CHECK(
                t.next < file_table::chunk * file_table::chunks,
                "more than " << file_table::chunk * file_table::chunks << " source file names");
            number = t.next++;
            std::atomic<const std::string**>& slot = t.names[number / file_table::chunk];
            const std::string** names = slot.load(std::memory_order_relaxed);
            if (!names) {
                names = new const std::string*[file_table::chunk]();
                slot.store(names, std::memory_order_release);
            }
            names[number % file_table::chunk] = file;
            t.numbers.emplace(file, number);
        }
    }
    seen.emplace(file, number);
    return number;
}

// Only numbers handed out reach here, and a thread holding one saw its address stored: either it
// numbered the file itself, or the value reached it through a hand-over that orders memory.
const std::string* value::file_name(uint32_t number) {
    const std::string** names =
        files().names[number / file_table::chunk].load(std::memory_order_acquire);
    return names[number % file_table::chunk];
}

static_assert(sizeof(value) == 32, "a value is its text's place and eight bytes");

namespace {

// Long texts of a document share blocks of up to this much, which is little enough that the
// allocator keeps them in its heap; a text longer than a quarter of it has a block of its own.
const size_t max_shared_block = 64 * 1024;

value::block* new_block(size_t bytes) {
    void* memory = ::operator new(sizeof(value::block) + bytes);
    return new (memory) value::block{{1}};
}

char* text_of(value::block* b) {
    return reinterpret_cast<char*>(b + 1);
}

}  // namespace

void value::release(block* b) noexcept {
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~block();
        ::operator delete(b);
    }
}

void value::set_long(block* b, const char* data, size_t size) {
    std::memcpy(bytes_, &b, sizeof b);
    std::memcpy(bytes_ + 8, &data, sizeof data);
    const uint32_t length = static_cast<uint32_t>(size);
    std::memcpy(bytes_ + 16, &length, sizeof length);
    bytes_[inline_capacity] = long_tag;
}

void value::set_text(std::string_view text, text_store* store) {
    const size_t size = text.size();
    if (size <= inline_capacity) {
        std::memcpy(bytes_, text.data(), size);
        bytes_[size] = 0;
        bytes_[inline_capacity] = static_cast<char>(inline_capacity - size);
        return;
    }
    if (size > UINT32_MAX) throw std::length_error("ksn value text of 4 GiB or more");
    block* b = nullptr;
    char* at = store ? store->place(size, &b) : nullptr;
    if (at) {
        retain(b);
    } else {
        b = new_block(size + 1);
        at = text_of(b);
    }
    std::memcpy(at, text.data(), size);
    at[size] = 0;
    set_long(b, at, size);
}

text_store::~text_store() {
    if (block_) value::release(block_);
}

char* text_store::place(size_t size, value::block** b) {
    if (size + 1 > max_shared_block / 4) return nullptr;
    if (size + 1 > left_) {
        if (block_) value::release(block_);
        const size_t room = std::min(std::max(expected_, size + 1), max_shared_block);
        // The next block of a document that holds more than this one takes twice as much.
        expected_ = std::min(room * 2, max_shared_block);
        block_ = new_block(room);
        next_ = text_of(block_);
        left_ = room;
    }
    char* at = next_;
    next_ += size + 1;
    left_ -= size + 1;
    *b = block_;
    return at;
}

std::ostream& operator<<(std::ostream& s, const value& v) {
    return s << v.str();
}

const value empty_value;

void name_list::make_own() {
    if (names_ && names_.use_count() == 1 && names_->size() == count_) return;
    auto own = std::make_shared<table>();
    own->reserve(count_ + 1);
    if (count_) own->assign(names_->begin(), names_->begin() + count_);
    names_ = std::move(own);
}

void name_list::push_back(const std::string* name) {
    // A list following the one it shares with goes on sharing.
    if (names_ && count_ < names_->size() && (*names_)[count_] == name) {
        ++count_;
        return;
    }
    make_own();
    names_->push_back(name);
    ++count_;
}

void name_list::erase(size_t i) {
    make_own();
    names_->erase(names_->begin() + i);
    --count_;
}

struct node::extras {
    const std::string* prefix = no_prefix();
    const schema* element_schema = nullptr;
    std::string comment;
    value_table attr_comments;  // sorted by name
    base_element_map base_elements;
};

struct node::family {
    std::vector<node_ptr> children;
    // Positions in children ordered by the child's name, then by position; the positions from
    // sorted on are in the order they were added and wait for index_children.
    std::vector<uint32_t> index;
    size_t sorted = 0;
};

namespace {

const std::vector<node_ptr>& no_children() {
    static const std::vector<node_ptr>* const none = new std::vector<node_ptr>;
    return *none;
}

const node::base_element_map& no_base_elements() {
    static const node::base_element_map* const none = new node::base_element_map;
    return *none;
}

}  // namespace

node::node(const std::string& name) : name_(intern(name)) {}

node::node(const interned_name& name) : name_(name.name) {}

// Releases deep chains of solely owned children without recursing once per level, so that a
// deeply nested document cannot exhaust the stack when it is freed.
node::~node() {
    std::vector<node_ptr> pending;
    auto take = [&pending](std::unique_ptr<family>& from) {
        if (!from) return;
        for (node_ptr& c : from->children) {
            if (c && c.use_count() == 1) pending.push_back(std::move(c));
        }
        from.reset();
    };
    take(family_);
    while (!pending.empty()) {
        node_ptr n = std::move(pending.back());
        pending.pop_back();
        take(n->family_);
    }
}

const std::string& node::prefix() const {
    return extras_ ? *extras_->prefix : *no_prefix();
}

const schema* node::get_schema() const {
    return extras_ ? extras_->element_schema : nullptr;
}

const std::string& node::get_comment() const {
    static const std::string* const none = new std::string;
    return extras_ ? extras_->comment : *none;
}

const node::base_element_map& node::base_elements() const {
    return extras_ ? extras_->base_elements : no_base_elements();
}

node::extras& node::own_extras() {
    if (!extras_) extras_.reset(new extras);
    return *extras_;
}

void node::set_prefix(const std::string& prefix) {
    if (extras_ || !prefix.empty()) own_extras().prefix = intern(prefix);
}

void node::set_schema(const schema* s) {
    if (extras_ || s) own_extras().element_schema = s;
}

void node::set_comment(const std::string& comment) {
    if (extras_ || !comment.empty()) own_extras().comment = comment;
}

const std::vector<node_ptr>& node::children() const {
    return family_ ? family_->children : no_children();
}

std::vector<node_ptr>& node::children() {
    // The shared empty vector is never changed through its iterators: there is nothing to change.
    return family_ ? family_->children : const_cast<std::vector<node_ptr>&>(no_children());
}

node::family& node::own_family() {
    if (!family_) family_.reset(new family);
    return *family_;
}

const value& node::operator[](const std::string& name) const {
    auto it = find_in(attributes_, name);
    return it == attributes_.end() ? empty_value : it->second;
}

bool node::has_attr(const std::string& name) const {
    auto it = find_in(attributes_, name);
    return it != attributes_.end() && !it->second.str().empty();
}

text_view node::get_attr_comment(const std::string& name) const {
    if (!extras_) return empty_value.str();
    auto it = find_in(extras_->attr_comments, name);
    return it == extras_->attr_comments.end() ? empty_value.str() : it->second.str();
}

std::pair<size_t, size_t> node::child_range_of(const std::string& name) const {
    if (!family_) return {0, 0};
    // Only the parser leaves positions unordered, and only while the element is open.
    if (family_->sorted != family_->index.size()) const_cast<node*>(this)->index_children();
    const std::vector<uint32_t>& index = family_->index;
    const std::vector<node_ptr>& kids = family_->children;
    const auto first = std::lower_bound(
        index.begin(), index.end(), name,
        [&kids](uint32_t i, const std::string& n) { return name_less(kids[i]->name(), n); });
    auto last = first;
    while (last != index.end() && kids[*last]->name() == name)
        ++last;
    return {size_t(first - index.begin()), size_t(last - index.begin())};
}

node::child_index::const_iterator node::begin_child(const std::string& name) const {
    typedef child_index::place<const node_ptr> place;
    if (!family_) return child_index::const_iterator(place());
    return child_index::const_iterator(
        place(family_->index.data() + child_range_of(name).first, family_->children.data()));
}

node::child_index::const_iterator node::end_child(const std::string& name) const {
    typedef child_index::place<const node_ptr> place;
    if (!family_) return child_index::const_iterator(place());
    return child_index::const_iterator(
        place(family_->index.data() + child_range_of(name).second, family_->children.data()));
}

node::child_index::iterator node::begin_child(const std::string& name) {
    typedef child_index::place<node_ptr> place;
    if (!family_) return child_index::iterator(place());
    return child_index::iterator(
        place(family_->index.data() + child_range_of(name).first, family_->children.data()));
}

node::child_index::iterator node::end_child(const std::string& name) {
    typedef child_index::place<node_ptr> place;
    if (!family_) return child_index::iterator(place());
    return child_index::iterator(
        place(family_->index.data() + child_range_of(name).second, family_->children.data()));
}

const_node_ptr node::get_child(const std::string& name) const {
    return const_cast<node*>(this)->get_child(name);
}

node_ptr node::get_child(const std::string& name) {
    const auto range = child_range_of(name);
    if (range.first == range.second) return node_ptr();
    return family_->children[family_->index[range.first]];
}

const_node_ptr node::get_base_element(const std::string& name) const {
    if (!extras_) return const_node_ptr();
    auto it = extras_->base_elements.find(name);
    return it == extras_->base_elements.end() ? const_node_ptr() : it->second;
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
void node::sort_attributes(std::vector<size_t>* sorted_as) {
    const size_t n = attributes_.size();
    auto less = [this](size_t a, size_t b) {
        return name_less(*attributes_[a].first, *attributes_[b].first);
    };
    size_t i = 1;
    while (i < n && !less(i, i - 1))
        ++i;
    if (sorted_as) sorted_as->clear();
    if (i >= n) return;

    // Parsed elements sort at most a few dozen attributes: no allocation for those.
    const size_t local = 64;
    size_t local_order[local];
    std::vector<size_t> heap_order(n > local ? n : 0);
    size_t* order = n > local ? heap_order.data() : local_order;
    for (size_t k = 0; k < n; ++k)
        order[k] = k;
    std::sort(order, order + n, less);
    if (sorted_as) sorted_as->assign(order, order + n);
    sort_attributes_as(order);
}

void node::sort_attributes_as(const size_t* order) {
    const size_t n = attributes_.size();
    const size_t local = 64;
    unsigned char local_placed[local] = {};
    std::vector<unsigned char> heap_placed(n > local ? n : 0);
    unsigned char* placed = n > local ? heap_placed.data() : local_placed;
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
    own_extras().attr_comments.emplace_back(name, value(comment));
}

// A comment given again for the same name (an element made from a base element) replaces the
// earlier one.
void node::sort_attr_comments() {
    if (!extras_) return;
    value_table& attr_comments_ = extras_->attr_comments;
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

void node::reserve(size_t attributes, size_t children) {
    attributes_.reserve(attributes);
    if (children) own_family().children.reserve(children);
}

void node::erase_attr(const std::string& name) {
    auto it = find_in(attributes_, name);
    if (it != attributes_.end()) attributes_.erase(it);
    for (size_t i = 0; i != order_.size(); ++i) {
        if (order_[i] == name) {
            order_.erase(i);
            break;
        }
    }
}

void node::set_attr_comment(const std::string& name, const std::string& comment) {
    put_in(own_extras().attr_comments, intern(name), value(comment));
}

void node::add_child(const node_ptr& child) {
    FATAL_CHECK(child, "null child added to element '" << name() << "'");
    family& f = own_family();
    if (f.sorted != f.index.size()) index_children();
    const uint32_t position = static_cast<uint32_t>(f.children.size());
    f.children.push_back(child);
    // After the children of the same name, which are earlier; most children come in name order.
    const std::vector<node_ptr>& kids = f.children;
    auto at = f.index.end();
    if (!f.index.empty() && name_less(child->name(), kids[f.index.back()]->name())) {
        at = std::upper_bound(
            f.index.begin(), f.index.end(), child->name(),
            [&kids](const std::string& n, uint32_t i) { return name_less(n, kids[i]->name()); });
    }
    f.index.insert(at, position);
    f.sorted = f.index.size();
}

void node::append_parsed_child(const node_ptr& child) {
    family& f = own_family();
    f.index.push_back(static_cast<uint32_t>(f.children.size()));
    f.children.push_back(child);
}

void node::index_children() {
    if (!family_) return;
    family& f = *family_;
    const std::vector<node_ptr>& kids = f.children;
    auto by_name = [&kids](uint32_t a, uint32_t b) {
        const std::string& x = kids[a]->name();
        const std::string& y = kids[b]->name();
        if (&x == &y) return a < b;
        return name_less(x, y) || (!name_less(y, x) && a < b);
    };
    const auto unsorted = f.index.begin() + f.sorted;
    std::sort(unsorted, f.index.end(), by_name);
    std::inplace_merge(f.index.begin(), unsorted, f.index.end(), by_name);
    f.sorted = f.index.size();
}

// The positions behind a removed child move up by one.
void node::erase_child(const node_ptr& child) {
    if (!child || !family_) return;
    family& f = *family_;
    const auto range = child_range_of(child->name());
    for (size_t k = range.first; k != range.second; ++k) {
        const uint32_t position = f.index[k];
        if (f.children[position] != child) continue;
        f.index.erase(f.index.begin() + k);
        for (uint32_t& i : f.index) {
            if (i > position) --i;
        }
        f.children.erase(f.children.begin() + position);
        f.sorted = f.index.size();
        return;
    }
}

void node::clear_children() {
    family_.reset();
}

void node::clear_children_named(const std::string& name) {
    if (!family_) return;
    family& f = *family_;
    const auto range = child_range_of(name);
    if (range.first == range.second) return;
    // Each kept child's new position: the count of kept children before it.
    std::vector<uint32_t> moved_to(f.children.size());
    size_t kept = 0;
    for (size_t i = 0; i != f.children.size(); ++i) {
        moved_to[i] = static_cast<uint32_t>(kept);
        if (f.children[i]->name() != name) f.children[kept++] = std::move(f.children[i]);
    }
    f.children.resize(kept);
    f.index.erase(f.index.begin() + range.first, f.index.begin() + range.second);
    for (uint32_t& i : f.index)
        i = moved_to[i];
    f.sorted = f.index.size();
}

void node::set_base_element(const std::string& name, const node_ptr& element) {
    own_extras().base_elements[name] = element;
}

// Without recursion: a deep tree must not exhaust the stack.
void node::strip() {
    std::vector<node*> pending{this};
    while (!pending.empty()) {
        node* n = pending.back();
        pending.pop_back();
        n->order_.clear();
        if (n->extras_) {
            n->extras_->comment.clear();
            n->extras_->attr_comments.clear();
            n->extras_->base_elements.clear();
        }
        for (const node_ptr& c : n->children())
            pending.push_back(c.get());
    }
}

void node::compact() {
    attributes_.shrink_to_fit();
    if (family_) {
        family_->children.shrink_to_fit();
        family_->index.shrink_to_fit();
    }
}

}  // namespace ksn
