// The single value type of the formula language: a kind and one payload word. Lists, strings,
// maps and functions are shared, counted records; an object is a counted callable reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formula/decimal.hpp"
#include "formula/formula_fwd.hpp"

namespace game_logic {
class formula_callable;
}

struct variant_list;
struct variant_string;
struct variant_map;
struct variant_fn;

// A value of the wrong kind during evaluation. The constructor reports the message with the
// formula call stack and stops the program: no handler ever receives one.
struct type_error {
    explicit type_error(const std::string& str);
    std::string message;
};

// Raises the type error with this message.
[[noreturn]] void raise_type_error(const std::string& message);

// The largest list (or map) and the longest string, in bytes, a formula may make while it is
// parsed or run. No reasonable content comes near them; without them one small formula
// ([1] * 999999999, range(2000000000), a text doubled in a loop) could ask for all memory at once.
// Going beyond one is a type error.
const size_t max_list_size = 1u << 24;
const size_t max_string_size = 1u << 26;
// Raise the type error when a list of size elements or a string of size bytes would be too large.
void check_list_size(size_t size);
void check_string_size(size_t size);

// The formula call stack: source texts of the expression nodes being evaluated, innermost last.
// Each thread that evaluates (the main thread, level preload threads) has its own; its fields start
// as constants and need no destruction, so that reaching it is a plain access with no guard, and
// the thread's end frees the texts' array (see grow).
namespace variant_call_stack {
struct stack {
    const char** texts;
    size_t count;
    size_t capacity;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    const char* const* begin() const { return texts; }
    const char* const* end() const { return texts + count; }
    const char* operator[](size_t i) const { return texts[i]; }
    void push_back(const char* text) {
        if (count == capacity) grow();
        texts[count++] = text;
    }
    void pop_back() { --count; }
    // Twice the room, and the first time the freeing at the thread's end.
    void grow();
};
inline thread_local stack entries = {nullptr, 0, 0};
}  // namespace variant_call_stack

inline void push_call_stack(const char* text) {
    variant_call_stack::entries.push_back(text);
}
inline void pop_call_stack() {
    variant_call_stack::entries.pop_back();
}
// "  FRAME <index>: <text>\n" for every non-null entry, outermost first.
std::string get_call_stack();

class variant {
public:
    // ORDER MATTERS: every kind from TYPE_OBJECT on holds a counted reference (owns_reference),
    // values of different kinds compare by this order, and variant_type_to_string names them by
    // position. Add a kind only at the place its reference ownership puts it, and name it there.
    enum TYPE {
        TYPE_NULL,
        TYPE_INT,
        TYPE_DECIMAL,
        TYPE_OBJECT,
        TYPE_OBJECT_LOADING,
        TYPE_LIST,
        TYPE_STRING,
        TYPE_MAP,
        TYPE_FUNCTION
    };

    static variant create_object_loading(int64_t id);

    variant() : type_(TYPE_NULL), callable_loading_(0) {}
    variant(int n) : type_(TYPE_INT), callable_loading_(0) { int_value_ = n; }
    variant(decimal d) : type_(TYPE_DECIMAL), callable_loading_(0) { decimal_value_ = d; }
    // A null pointer gives null.
    variant(const game_logic::formula_callable* callable);
    // Takes the elements (or entries) by swapping, leaving the caller's container empty.
    explicit variant(std::vector<variant>* array);
    explicit variant(std::map<variant, variant>* map);
    variant(const std::string& str);
    // Takes the text over: a text built for the value is not copied again.
    variant(std::string&& str);
    variant(const game_logic::const_formula_ptr& fn, const std::vector<std::string>& args,
            const game_logic::formula_callable& callable);

    variant(const variant& v) : type_(v.type_), callable_loading_(v.callable_loading_) {
        if (owns_reference()) take_reference();
    }
    variant(variant&& v) noexcept : type_(v.type_), callable_loading_(v.callable_loading_) {
        if (owns_reference()) steal_reference(v);
    }
    ~variant() {
        if (owns_reference()) release();
    }

    variant& operator=(const variant& v) {
        if (!owns_reference() && !v.owns_reference()) {
            type_ = v.type_;
            callable_loading_ = v.callable_loading_;
        } else {
            assign(v);
        }
        return *this;
    }
    variant& operator=(variant&& v) noexcept {
        if (!owns_reference() && !v.owns_reference()) {
            type_ = v.type_;
            callable_loading_ = v.callable_loading_;
        } else {
            move_assign(v);
        }
        return *this;
    }

    TYPE type() const { return type_; }
    bool is_null() const { return type_ == TYPE_NULL; }
    bool is_int() const { return type_ == TYPE_INT; }
    bool is_decimal() const { return type_ == TYPE_DECIMAL; }
    bool is_callable() const { return type_ == TYPE_OBJECT; }
    bool is_callable_loading() const { return type_ == TYPE_OBJECT_LOADING; }
    bool is_list() const { return type_ == TYPE_LIST; }
    bool is_string() const { return type_ == TYPE_STRING; }
    bool is_map() const { return type_ == TYPE_MAP; }
    bool is_function() const { return type_ == TYPE_FUNCTION; }

    int as_int() const {
        if (type_ == TYPE_INT) return int_value_;
        return as_int_slow();
    }
    decimal as_decimal() const {
        if (type_ == TYPE_DECIMAL) return decimal_value_;
        return as_decimal_slow();
    }
    bool as_bool() const {
        if (type_ == TYPE_INT) return int_value_ != 0;
        return as_bool_slow();
    }
    const std::string& as_string() const;
    // The text of a string, null for any other kind; for comparisons that must not copy.
    const std::string* try_string() const;
    const game_logic::formula_callable* as_callable() const;
    // The address id of an object still being loaded.
    int64_t as_callable_loading() const;

    // The callable cast to T, or null for another class or kind.
    template <typename T>
    T* try_convert() const {
        if (type_ != TYPE_OBJECT) return nullptr;
        return dynamic_cast<T*>(callable_);
    }
    template <typename T>
    T* convert_to() const {
        if (type_ != TYPE_OBJECT) must_be(TYPE_OBJECT);
        T* result = dynamic_cast<T*>(callable_);
        if (!result) raise_type_error("could not convert type");
        return result;
    }

    // The payload's reference count for objects, strings, lists and maps; -1 otherwise.
    int refcount() const;
    // Makes this value an empty list it alone owns and returns its elements for filling.
    std::vector<variant>& make_empty_list();

    [[noreturn]] void must_be(TYPE t) const;

    variant operator+(const variant& v) const;
    // *this + v into this value: a string that no other value shares grows where it is, so that
    // a chain of + builds one text.
    void add_in_place(const variant& v);
    // Appends to the text of a string what joining this value to it with + adds; not for null
    // and decimals, which + treats apart.
    void join_to(std::string& text) const;
    variant operator-(const variant& v) const;
    variant operator*(const variant& v) const;
    variant operator/(const variant& v) const;
    variant operator%(const variant& v) const;
    variant operator^(const variant& v) const;
    variant operator-() const;

    bool operator==(const variant& v) const;
    bool operator!=(const variant& v) const { return !(*this == v); }
    bool operator<=(const variant& v) const;
    // Strings, the usual map keys, in line: most differ in their first byte.
    bool operator<(const variant& v) const {
        if (type_ == TYPE_STRING && v.type_ == TYPE_STRING) return string_less(v);
        return !(v <= *this);
    }
    bool operator>(const variant& v) const { return !(*this <= v); }
    bool operator>=(const variant& v) const { return v <= *this; }

    size_t num_elements() const;
    const variant& operator[](size_t n) const;
    const variant& operator[](const variant& key) const;
    variant get_keys() const;
    variant get_values() const;

    // Calls a function value; defined with the formula object, which executes the body.
    variant operator()(const std::vector<variant>& args) const;

    variant query_value(const std::string& key) const;

    // Appends the stored form, which serialize_from_string reads back as the same value.
    void serialize_to_string(std::string& out) const;
    // Defined with the formula object: the value the stored text denotes, or the text itself.
    // Under an evaluation budget, going beyond it and type errors are thrown to the caller.
    void serialize_from_string(const std::string& text);

    std::string string_cast() const;
    std::string to_debug_string(
        std::vector<const game_logic::formula_callable*>* seen = nullptr) const;

private:
    bool owns_reference() const { return type_ >= TYPE_OBJECT; }
    // Both are strings.
    bool string_less(const variant& v) const;
    // Strings and lists, the common counted kinds, are counted in line; the others out of line.
    void take_reference();
    void take_other_reference();
    // Takes over the payload of a value being moved from, which is left null.
    void steal_reference(variant& from) noexcept {
        if (type_ == TYPE_OBJECT_LOADING) move_loading(from);
        from.type_ = TYPE_NULL;
        from.callable_loading_ = 0;
    }
    // The live object_loading set follows the value to its new address.
    void move_loading(variant& from) noexcept;
    void release();
    void release_other();
    void assign(const variant& v);
    void move_assign(variant& v) noexcept;

    int as_int_slow() const;
    decimal as_decimal_slow() const;
    bool as_bool_slow() const;

    void append_string_cast(std::string& out) const;
    void append_debug_string(std::string& out,
                             std::vector<const game_logic::formula_callable*>& seen) const;

    TYPE type_;
    union {
        int int_value_;
        decimal decimal_value_;
        game_logic::formula_callable* callable_;
        int64_t callable_loading_;
        variant_list* list_;
        variant_string* string_;
        variant_map* map_;
        variant_fn* fn_;
    };
};

// The shared records. Each is created with count 0; the variant that creates it takes the first
// reference.
struct variant_list {
    std::vector<variant> elements;
    int refcount = 0;
};

struct variant_string {
    std::string str;
    int refcount = 0;
};

inline void variant::take_reference() {
    if (type_ == TYPE_STRING) {
        ++string_->refcount;
    } else if (type_ == TYPE_LIST) {
        ++list_->refcount;
    } else {
        take_other_reference();
    }
}

inline void variant::release() {
    if (type_ == TYPE_STRING) {
        if (--string_->refcount == 0) delete string_;
    } else if (type_ == TYPE_LIST) {
        if (--list_->refcount == 0) delete list_;
    } else {
        release_other();
    }
}

inline const std::string* variant::try_string() const {
    return type_ == TYPE_STRING ? &string_->str : nullptr;
}

// Byte order; keys of up to 16 bytes compare without a call.
inline bool variant::string_less(const variant& v) const {
    const std::string& a = string_->str;
    const std::string& b = v.string_->str;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n > 16) return a.compare(b) < 0;
    for (size_t i = 0; i != n; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

struct variant_map {
    std::map<variant, variant> elements;
    int refcount = 0;
};

struct variant_fn {
    std::vector<std::string> args;
    game_logic::const_formula_ptr fn;
    // The closure: a counted reference released with the record.
    const game_logic::formula_callable* callable = nullptr;
    int refcount = 0;
};

// The live object_loading values. The read scope takes them all at once to resolve them.
namespace variant_loading {
std::set<variant*> take_all();
bool contains(const variant* v);
}  // namespace variant_loading
