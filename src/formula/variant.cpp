/*
 * Implements the dynamically typed value that formulas compute with: its construction, sharing,
 * arithmetic, ordering, indexing and conversion to text. A value is a kind plus one payload word,
 * which holds either a number inline or a pointer to a reference-counted record that copies share.
 * List, map and string constructors charge their size to the evaluation budget before they
 * allocate, and the operators that join or repeat lists and maps ask check_list_size before they
 * build a result. Operands of the wrong kind end in must_be or raise_type_error, which log the
 * message with the formula call stack and throw type_error. Values still being loaded carry just
 * an id and are tracked by address in loading_variants, shared state that copying, moving and
 * releasing must all keep up to date. Text comes in three forms: a stored form meant to be read
 * back, a plain cast for display and a debug form used in error messages.
 */
#include "formula/variant.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_expression.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

// Values are copied everywhere; they must stay one kind and one payload word.
static_assert(sizeof(variant) <= 16, "variant grew past a kind and a payload word");

namespace {

// What a string costs an evaluation budget: the elements its bytes would fill.
size_t string_elements(size_t bytes) {
    // Rounds up, so a partly filled element is charged in full: with a 16-byte variant, 0 bytes
    // cost 0, 16 cost 1 and 17 cost 2.
    return (bytes + sizeof(variant) - 1) / sizeof(variant);
}

// Every live object_loading value, by address. Relocations keep it current through the copy,
// move and release paths below.
std::set<variant*> loading_variants;

// A map lookup that misses returns a reference, so it needs a null that outlives the call. This
// one is allocated once and never deleted, which keeps it valid even while static objects are
// being destroyed at exit.
const variant& shared_null() {
    static const variant* null_value = new variant();
    return *null_value;
}

std::string variant_type_to_string(variant::TYPE type) {
    // Indexed directly by the enum value, so the names must stay in the order of the TYPE
    // enumerators, from TYPE_NULL to TYPE_FUNCTION.
    static const char* const names[] = {"null", "int",    "decimal", "object",  "object_loading",
                                        "list", "string", "map",     "function"};
    FATAL_CHECK(type >= variant::TYPE_NULL && type <= variant::TYPE_FUNCTION,
                "unknown variant type " << static_cast<int>(type));
    return names[type];
}

// Appends open, the items written by write with sep between them, and close. A list holding one
// list many times is short but could write without end: the text is checked item by item.
template <typename Range, typename Write>
void append_joined(std::string& out, char open, const Range& items, const char* sep, char close,
                   Write write) {
    out += open;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += sep;
        first = false;
        write(item);
        // Measures the whole of out, including text that stood there before open. The check
        // follows the write, so out can pass the limit by one item before the error is raised;
        // nested lists run the same check on their own items.
        check_string_size(out.size());
    }
    out += close;
}

// 32-bit results wrap as two's complement.
int wrap(int64_t v) {
    // Going through unsigned types drops the high bits without signed overflow: 2147483647 + 1,
    // summed in 64 bits by wrap_add, comes out as -2147483648.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
int wrap_add(int a, int b) {
    return wrap(static_cast<int64_t>(a) + b);
}
int wrap_sub(int a, int b) {
    return wrap(static_cast<int64_t>(a) - b);
}
int wrap_mul(int a, int b) {
    return wrap(static_cast<int64_t>(a) * b);
}
int wrap_neg(int a) {
    return wrap(-static_cast<int64_t>(a));
}

// The smallest int divided by -1 gives itself and leaves 0, instead of trapping.
int int_divide(int a, int b) {
    // b must not be 0; the division and remainder operators rule that out before they call these
    // helpers.
    return b == -1 ? wrap_neg(a) : a / b;
}
int int_remainder(int a, int b) {
    return b == -1 ? 0 : a % b;
}

// Truncates toward zero; values past 64 bits saturate before wrapping to 32, and NaN gives 0.
int truncate_double(double d) {
    // NaN must be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(d)) return 0;
    // As a double this constant rounds to 2 to the 63rd, the first value that no longer fits, so
    // >= leaves only castable values. Saturated values then lose their high half: the largest
    // 64-bit value wraps to -1 and the smallest to 0.
    if (d >= 9223372036854775807.0) return wrap(std::numeric_limits<int64_t>::max());
    if (d <= -9223372036854775808.0) return wrap(std::numeric_limits<int64_t>::min());
    return wrap(static_cast<int64_t>(d));
}

bool is_decimal_operation(const variant& a, const variant& b) {
    return a.is_decimal() || b.is_decimal();
}

// Decimals are fixed point with three places, so 1.5 is 1500 and the int 3 becomes 3000. Null
// counts as 0; other kinds raise a type error, as must_be does not return.
int thousandths(const variant& v) {
    switch (v.type()) {
        case variant::TYPE_NULL:
            return 0;
        case variant::TYPE_INT:
            return decimal::from_int(v.as_int()).value();
        case variant::TYPE_DECIMAL:
            return v.as_decimal().value();
        default:
            v.must_be(variant::TYPE_DECIMAL);
    }
}

// For comparisons: an int's thousandths without wrapping, so that ints and decimals keep one order.
int64_t exact_thousandths(const variant& v) {
    // Multiplied in 64 bits because 3000000 becomes 3000000000, which an int cannot hold.
    if (v.is_int()) return int64_t(v.as_int()) * 1000;
    return thousandths(v);
}

// Null 0, an int itself; a decimal only where truncation is allowed.
int integer(const variant& v, bool truncate_decimal = false) {
    switch (v.type()) {
        case variant::TYPE_NULL:
            return 0;
        case variant::TYPE_INT:
            return v.as_int();
        case variant::TYPE_DECIMAL:
            // Truncation drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Where
            // it is not allowed, a decimal is refused like any other kind that is not an int.
            if (truncate_decimal) return v.as_int();
            v.must_be(variant::TYPE_INT);
        default:
            v.must_be(variant::TYPE_INT);
    }
}

[[noreturn]] void divide_by_zero() {
    raise_type_error("divide by zero error");
}
[[noreturn]] void invalid_index() {
    raise_type_error("invalid index");
}

[[noreturn]] void not_a_list_or_map(const variant& v) {
    raise_type_error(std::string("type error: ") + " expected a list or a map but found " +
                     variant_type_to_string(v.type()) + " (" + v.to_debug_string() + ")");
}

void add_callable_ref(const game_logic::formula_callable* c) {
    if (c) c->add_ref();
}
void release_callable_ref(const game_logic::formula_callable* c) {
    if (c) c->dec_ref();
}

void append_int(std::string& out, int n) {
    // The longest int, -2147483648, takes 11 characters, so the buffer cannot run out.
    // std::to_chars writes no terminating zero, hence the length taken from the returned pointer.
    char buf[16];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), n).ptr - buf));
}

// The stored form of a text. A text without an apostrophe goes between apostrophes, one without
// a tilde between tildes, and one holding both becomes a bracketed sum of such pieces; every
// piece between tildes holds an apostrophe. The reader of stored forms takes such texts exactly
// as written (no escapes, tab removal, translation or interpolation), so every text reads back
// unchanged; only a ~text~ without an apostrophe, which this writer never makes, is read as a
// translatable text.
void append_stored_string(std::string& out, const std::string& s) {
    const std::string::size_type apostrophe = s.find('\'');
    if (apostrophe == std::string::npos) {
        out += '\'';
        out += s;
        out += '\'';
        return;
    }
    if (s.find('~') == std::string::npos) {
        out += '~';
        out += s;
        out += '~';
        return;
    }
    out += '(';
    std::string::size_type pos = 0;
    while (pos < s.size()) {
        // For a'b~c the first pass finds the apostrophe at 1 and the tilde at 3, and writes ~a'b~.
        // The second starts at 3 and finds no further apostrophe; npos is the largest value, so it
        // counts as the later one and '~c' follows. The result is (~a'b~+'~c').
        const std::string::size_type next_apostrophe = s.find('\'', pos);
        const std::string::size_type next_tilde = s.find('~', pos);
        // Run up to whichever delimiter comes later, quoted by the one that does not occur in it.
        const bool use_apostrophes = next_apostrophe > next_tilde;
        const char delimiter = use_apostrophes ? '\'' : '~';
        const std::string::size_type end = use_apostrophes ? next_apostrophe : next_tilde;
        if (pos != 0) out += '+';
        out += delimiter;
        out.append(s, pos, (end == std::string::npos ? s.size() : end) - pos);
        out += delimiter;
        // The next piece starts at the delimiter that ended this one. That character is then found
        // at pos itself, so the other delimiter lies later and no piece is empty. An end of npos
        // is past s.size() and stops the loop.
        pos = end;
    }
    out += ')';
}

}  // namespace

// Building the error already does the reporting: the call stack is read here, before unwinding
// starts, rather than where the error is caught. An error that is constructed but not thrown is
// therefore logged too.
type_error::type_error(const std::string& str) : message(str) {
    const std::string stack = get_call_stack();
    diagnostics::out() << "ERROR: " << message << "\n" << stack;
    game_logic::print_current_formula();
    diagnostics::out().flush();
    // Content run under a budget is left out by its caller instead.
    if (!game_logic::evaluation_budget::in_force()) fatal::stop();
}

void raise_type_error(const std::string& message) {
    throw type_error(message);
}

void check_list_size(size_t size) {
    // Clamped to one past the limit so that a huge size, such as a repeat count times a length,
    // still fits a long long and still counts as too big. The budget is asked first, so it can
    // refuse a size that the fixed limit would allow.
    game_logic::evaluation_budget::check(static_cast<long long>(std::min(size, max_list_size + 1)));
    if (size <= max_list_size) return;
    raise_type_error("list of " + std::to_string(size) + " elements: a formula's lists may hold " +
                     std::to_string(max_list_size) + " at most");
}

// Takes the size the text would have or already has, in bytes. The budget works in elements, so
// the clamped byte count is converted by string_elements, while the fixed limit is compared in
// bytes.
void check_string_size(size_t size) {
    game_logic::evaluation_budget::check(
        static_cast<long long>(string_elements(std::min(size, max_string_size + 1))));
    if (size <= max_string_size) return;
    raise_type_error("string of " + std::to_string(size) + " bytes: a formula's strings may hold " +
                     std::to_string(max_string_size) + " at most");
}

namespace {

// Frees the thread's call stack array when the thread ends.
struct call_stack_owner {
    ~call_stack_owner() {
        delete[] variant_call_stack::entries.texts;
        // Cleared after the delete so that entries keeps no pointer to freed memory and reads as
        // an empty stack.
        variant_call_stack::entries = {nullptr, 0, 0};
    }
};

}  // namespace

void variant_call_stack::stack::grow() {
    // The first growth on a thread constructs this owner, which is what registers its destructor
    // to free the array at thread end. Threads that never grow a stack have nothing to free.
    static thread_local call_stack_owner owner;
    (void)owner;
    // Capacity goes 64, 128, 256 and so on. Only the array of pointers is copied and freed; the
    // texts themselves are not owned here, and count stays as it was.
    const size_t room = capacity ? 2 * capacity : 64;
    const char** grown = new const char*[room];
    std::copy(texts, texts + count, grown);
    delete[] texts;
    texts = grown;
    capacity = room;
}

std::string get_call_stack() {
    std::string res;
    const variant_call_stack::stack& entries = variant_call_stack::entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Null entries are left out but still use up their index, so the printed frame numbers can
        // have gaps.
        if (!entries[i]) continue;
        res += "  FRAME ";
        res += std::to_string(i);
        res += ": ";
        res += entries[i];
        res += "\n";
    }
    return res;
}

// The value is listed under the address of v. If the return moves it instead of building it in
// place, the move has to relist it under its new address.
variant variant::create_object_loading(int64_t id) {
    variant v;
    v.type_ = TYPE_OBJECT_LOADING;
    v.callable_loading_ = id;
    loading_variants.insert(&v);
    return v;
}

variant::variant(const game_logic::formula_callable* callable)
    : type_(TYPE_NULL), callable_loading_(0) {
    // A null pointer makes a null value, not an object, so TYPE_OBJECT implies a pointer that the
    // other methods can follow without a test.
    if (!callable) return;
    type_ = TYPE_OBJECT;
    callable_ = const_cast<game_logic::formula_callable*>(callable);
    callable_->add_ref();
}

// Takes the elements by swapping, which leaves the caller's vector empty but still owned by the
// caller. The budget is charged before anything is swapped or allocated, so a refusal there leaves
// the vector as it was and leaks nothing.
variant::variant(std::vector<variant>* array) : type_(TYPE_LIST), callable_loading_(0) {
    FATAL_CHECK(array, "array");
    game_logic::evaluation_budget::take(static_cast<long long>(array->size()));
    list_ = new variant_list;
    list_->elements.swap(*array);
    ++list_->refcount;
}

// Works like the list constructor: the caller's map is emptied by the swap, and each entry costs
// one element, key and value together.
variant::variant(std::map<variant, variant>* map) : type_(TYPE_MAP), callable_loading_(0) {
    FATAL_CHECK(map, "map");
    game_logic::evaluation_budget::take(static_cast<long long>(map->size()));
    map_ = new variant_map;
    map_->elements.swap(*map);
    ++map_->refcount;
}

variant::variant(const std::string& str) : variant(std::string(str)) {}

variant::variant(std::string&& str) : type_(TYPE_STRING), callable_loading_(0) {
    // The size must be read here, before the text is moved out of str below.
    game_logic::evaluation_budget::take(static_cast<long long>(string_elements(str.size())));
    string_ = new variant_string;
    string_->str = std::move(str);
    ++string_->refcount;
}

variant::variant(const game_logic::const_formula_ptr& fn, const std::vector<std::string>& args,
                 const game_logic::formula_callable& callable)
    : type_(TYPE_FUNCTION), callable_loading_(0) {
    fn_ = new variant_fn;
    // Its own copy of the names: the lambda that owns them may die before the value.
    fn_->args = args;
    fn_->fn = fn;
    // The record, not each value, holds the reference on callable; release_other drops it when the
    // last value sharing the record goes.
    fn_->callable = &callable;
    add_callable_ref(fn_->callable);
    ++fn_->refcount;
}

// Expects type_ and the payload to be set already. Counted kinds raise the count of their record,
// while a loading value has no record and lists its own address instead; null, int and decimal
// need nothing.
void variant::take_other_reference() {
    switch (type_) {
        case TYPE_OBJECT:
            callable_->add_ref();
            break;
        case TYPE_OBJECT_LOADING:
            loading_variants.insert(this);
            break;
        case TYPE_LIST:
            ++list_->refcount;
            break;
        case TYPE_STRING:
            ++string_->refcount;
            break;
        case TYPE_MAP:
            ++map_->refcount;
            break;
        case TYPE_FUNCTION:
            ++fn_->refcount;
            break;
        default:
            break;
    }
}

// One address goes out and one comes in, so the registry does not keep the address of a value that
// has been moved from.
void variant::move_loading(variant& from) noexcept {
    loading_variants.erase(&from);
    loading_variants.insert(this);
}

// Leaves type_ and the payload as they were, so the caller must overwrite them or be done with the
// value; a second release would drop a reference it no longer holds.
void variant::release_other() {
    switch (type_) {
        case TYPE_OBJECT:
            callable_->dec_ref();
            break;
        case TYPE_OBJECT_LOADING:
            loading_variants.erase(this);
            break;
        case TYPE_LIST:
            FATAL_CHECK(list_, "list_");
            if (--list_->refcount == 0) delete list_;
            break;
        case TYPE_STRING:
            FATAL_CHECK(string_, "string_");
            if (--string_->refcount == 0) delete string_;
            break;
        case TYPE_MAP:
            FATAL_CHECK(map_, "map_");
            if (--map_->refcount == 0) delete map_;
            break;
        case TYPE_FUNCTION:
            if (--fn_->refcount == 0) {
                // The callable must be released while the record that names it still exists.
                release_callable_ref(fn_->callable);
                delete fn_;
            }
            break;
        default:
            break;
    }
}

// The new payload is referenced before the old one is released: the value assigned may live
// inside the record being released (v = v[0]).
void variant::assign(const variant& v) {
    if (this == &v) return;
    // Kind and payload are copied to locals because v itself may be destroyed by the release
    // below. callable_loading_ spans the payload word, so copying it carries a pointer or number
    // of whichever kind.
    const TYPE type = v.type_;
    const int64_t payload = v.callable_loading_;
    // A count belongs to the record, so it can be raised through the source while this value still
    // holds its old payload. A loading value is listed by address instead, and must be listed
    // after the release: if the old value was loading too, the release erases this same address.
    if (type != TYPE_OBJECT_LOADING) {
        variant& source = const_cast<variant&>(v);
        source.take_reference();
    }
    if (owns_reference()) release();
    type_ = type;
    callable_loading_ = payload;
    if (type == TYPE_OBJECT_LOADING) loading_variants.insert(this);
}

void variant::move_assign(variant& v) noexcept {
    if (this == &v) return;
    const TYPE type = v.type_;
    const int64_t payload = v.callable_loading_;
    if (type == TYPE_OBJECT_LOADING) loading_variants.erase(&v);
    // The source is emptied before the release because the release may destroy it, as when it is
    // an element of the list being dropped. Its destructor then finds a null and does not release
    // the payload taken over here.
    v.type_ = TYPE_NULL;
    v.callable_loading_ = 0;
    if (owns_reference()) release();
    type_ = type;
    callable_loading_ = payload;
    if (type == TYPE_OBJECT_LOADING) loading_variants.insert(this);
}

// Handles the kinds other than int. TYPE_INT has no case and would end in the error, so callers
// must deal with it first.
int variant::as_int_slow() const {
    switch (type_) {
        case TYPE_NULL:
            return 0;
        case TYPE_DECIMAL:
            // Integer division of the thousandths truncates toward zero: -1.999 is held as -1999
            // and gives -1.
            return decimal_value_.value() / 1000;
        default:
            must_be(TYPE_INT);
    }
}

// As in as_int_slow, the kind asked for has no case of its own here and must be handled by the
// caller beforehand.
decimal variant::as_decimal_slow() const {
    switch (type_) {
        case TYPE_NULL:
            return decimal();
        case TYPE_INT:
            return decimal::from_int(int_value_);
        default:
            must_be(TYPE_DECIMAL);
    }
}

bool variant::as_bool_slow() const {
    switch (type_) {
        case TYPE_NULL:
            return false;
        case TYPE_INT:
            return int_value_ != 0;
        case TYPE_DECIMAL:
            // Tests the raw thousandths, so 0.001 is true although it truncates to the int 0.
            return decimal_value_.value() != 0;
        case TYPE_OBJECT:
        case TYPE_OBJECT_LOADING:
        case TYPE_FUNCTION:
            return true;
        case TYPE_LIST:
            return !list_->elements.empty();
        case TYPE_STRING:
            return !string_->str.empty();
        case TYPE_MAP:
            return !map_->elements.empty();
    }
    return false;
}

// The reference points into the shared record, so it is good only while some value still holds
// that record.
const std::string& variant::as_string() const {
    if (type_ != TYPE_STRING) must_be(TYPE_STRING);
    FATAL_CHECK(string_, "string_");
    return string_->str;
}

// Hands out the pointer without adding a reference. A null value raises a type error here and does
// not come back as a null pointer.
const game_logic::formula_callable* variant::as_callable() const {
    if (type_ != TYPE_OBJECT) must_be(TYPE_OBJECT);
    return callable_;
}

int64_t variant::as_callable_loading() const {
    if (type_ != TYPE_OBJECT_LOADING) must_be(TYPE_OBJECT_LOADING);
    return callable_loading_;
}

// Counts the values sharing the record, this one included. Functions are counted internally but
// report -1, like the kinds that have no record.
int variant::refcount() const {
    switch (type_) {
        case TYPE_OBJECT:
            return callable_->refcount();
        case TYPE_LIST:
            return list_->refcount;
        case TYPE_STRING:
            return string_->refcount;
        case TYPE_MAP:
            return map_->refcount;
        default:
            return -1;
    }
}

std::vector<variant>& variant::make_empty_list() {
    // A record held by this value alone is reused, which keeps the vector's capacity for
    // refilling. A shared one is left to its other holders and replaced. Elements added through
    // the returned reference bypass the charge that the list constructor makes.
    if (type_ == TYPE_LIST && list_->refcount == 1) {
        list_->elements.clear();
        return list_->elements;
    }
    if (owns_reference()) release();
    type_ = TYPE_LIST;
    callable_loading_ = 0;
    list_ = new variant_list;
    ++list_->refcount;
    return list_->elements;
}

// Does not test anything: it raises the error whatever the kind is, so callers compare type_ first
// or call it from a branch where the kind is known to be wrong.
void variant::must_be(TYPE t) const {
    raise_type_error(std::string("type error: ") + " expected " + variant_type_to_string(t) +
                     " but found " + variant_type_to_string(type_) + " (" + to_debug_string() +
                     ")");
}

// Ints and strings are appended bare, without the quotes of the stored form, so joining "ab" and 3
// gives ab3.
void variant::join_to(std::string& text) const {
    if (type_ == TYPE_INT) {
        append_int(text, int_value_);
        return;
    }
    if (type_ == TYPE_STRING) {
        // The combined size is checked before the append, so a text that is too long is refused
        // before it is built.
        check_string_size(text.size() + string_->str.size());
        text += string_->str;
        return;
    }
    // A map joins by its stored form, as every other kind does, instead of stopping the program
    // as a text that is not one.
    serialize_to_string(text);
}

void variant::add_in_place(const variant& v) {
    // With a single holder the text can grow in its own buffer, sparing the copy that operator+
    // makes. Null is excluded because adding it leaves a string unchanged, whereas join_to would
    // write null(). Decimals are excluded because operator+ treats them as arithmetic and refuses
    // a string. A string added to itself would be read while it grows.
    if (type_ == TYPE_STRING && string_->refcount == 1 && &v != this && v.type_ != TYPE_NULL &&
        v.type_ != TYPE_DECIMAL) {
        v.join_to(string_->str);
        return;
    }
    *this = *this + v;
}

variant variant::operator+(const variant& v) const {
    // Decimals come before all other cases, so a decimal on either side makes the addition
    // numeric, and a string plus a decimal is a type error, not a join.
    if (is_decimal_operation(*this, v)) {
        // The left operand is converted in a statement of its own because the order of evaluating
        // arguments is unspecified; this way its type error is raised first when both operands are
        // wrong.
        const int a = thousandths(*this);
        return variant(decimal::from_raw_value(wrap_add(a, thousandths(v))));
    }
    if (type_ == TYPE_INT) {
        if (v.type_ == TYPE_NULL) return *this;
        if (v.type_ == TYPE_INT) return variant(wrap_add(int_value_, v.int_value_));
        // An int on the left takes only numbers and null: 1 + "a" is refused here, while "a" + 1
        // reaches the string case and gives a1.
        v.must_be(TYPE_INT);
    }
    if (type_ == TYPE_NULL) return v;
    if (v.type_ == TYPE_NULL) return *this;
    if (type_ == TYPE_LIST && v.type_ == TYPE_LIST) {
        // Checked before the reserve, so that a refused size allocates nothing.
        check_list_size(list_->elements.size() + v.list_->elements.size());
        std::vector<variant> res;
        res.reserve(list_->elements.size() + v.list_->elements.size());
        res.insert(res.end(), list_->elements.begin(), list_->elements.end());
        res.insert(res.end(), v.list_->elements.begin(), v.list_->elements.end());
        return variant(&res);
    }
    if (type_ == TYPE_MAP && v.type_ == TYPE_MAP) {
        // The sum is an upper bound, as shared keys merge and the right side wins: {1->2} + {1->3}
        // is counted as 2 entries but gives {1->3}.
        check_list_size(map_->elements.size() + v.map_->elements.size());
        std::map<variant, variant> res = map_->elements;
        for (const auto& entry : v.map_->elements)
            res[entry.first] = entry.second;
        return variant(&res);
    }
    if (type_ == TYPE_STRING) {
        std::string res = string_->str;
        v.join_to(res);
        return variant(std::move(res));
    }
    // Null, int and decimal on the left were handled above, so the left side here is a list, map,
    // object, loading value or function. It is written in its stored form: [1] + "a" gives [1]a.
    if (v.type_ == TYPE_STRING) {
        std::string res;
        serialize_to_string(res);
        res += v.string_->str;
        return variant(std::move(res));
    }
    must_be(TYPE_INT);
}

variant variant::operator-(const variant& v) const {
    if (is_decimal_operation(*this, v)) {
        const int a = thousandths(*this);
        return variant(decimal::from_raw_value(wrap_sub(a, thousandths(v))));
    }
    // Null counts as 0, so null - 3 is -3, and null - null is the int 0, not null.
    const int a = integer(*this);
    return variant(wrap_sub(a, integer(v)));
}

variant variant::operator*(const variant& v) const {
    if (is_decimal_operation(*this, v)) {
        const int64_t a = thousandths(*this);
        // A product of two thousandths carries the factor 1000 twice, so one is divided out: 1.5 *
        // 2 is 1500 * 2000 = 3000000, then 3000. The 64-bit product cannot overflow; results below
        // a thousandth are cut to 0.
        const int64_t product = a * thousandths(v);
        return variant(decimal::from_raw_value(wrap(product / 1000)));
    }
    // Repetition needs the list on the left; an int times a list falls through to integer and is
    // refused. A null count gives an empty list.
    if (type_ == TYPE_LIST) {
        std::vector<variant> res;
        if (v.type_ != TYPE_NULL) {
            if (v.type_ != TYPE_INT) v.must_be(TYPE_INT);
            // The sign of the count is ignored, so [1,2] * -2 has four elements. Widening first
            // lets the smallest int have a positive counterpart.
            const int64_t times = std::llabs(static_cast<long long>(v.int_value_));
            const std::vector<variant>& elements = list_->elements;
            // Both factors are below 2^32: the product cannot overflow.
            check_list_size(elements.size() * static_cast<uint64_t>(times));
            res.reserve(elements.size() * times);
            // An empty list stays empty however often it is repeated.
            for (int64_t i = 0; i < times && !elements.empty(); ++i)
                res.insert(res.end(), elements.begin(), elements.end());
        }
        return variant(&res);
    }
    const int a = integer(*this);
    return variant(wrap_mul(a, integer(v)));
}

variant variant::operator/(const variant& v) const {
    if (is_decimal_operation(*this, v)) {
        const int64_t divisor = thousandths(v);
        if (divisor == 0) divide_by_zero();
        // Scaled up before dividing so that the quotient is again in thousandths: 1.0 / 3 is
        // 1000000 / 3000 = 333, that is 0.333. A null divisor has already been rejected as zero.
        const int64_t dividend = static_cast<int64_t>(thousandths(*this)) * 1000;
        return variant(decimal::from_raw_value(wrap(dividend / divisor)));
    }
    const int a = integer(*this);
    if (v.type_ == TYPE_NULL || (v.type_ == TYPE_INT && v.int_value_ == 0)) divide_by_zero();
    if (v.type_ != TYPE_INT) v.must_be(TYPE_INT);
    return variant(int_divide(a, v.int_value_));
}

variant variant::operator%(const variant& v) const {
    // Both sides are cut to ints before the zero test: 7.9 % 3.5 is 7 % 3 = 1, while a divisor of
    // 0.5 becomes 0 and raises the division error. The result takes the sign of the left side, so
    // -7 % 3 is -1.
    const int a = integer(*this, true);
    const int b = integer(v, true);
    if (b == 0) divide_by_zero();
    return variant(int_remainder(a, b));
}

variant variant::operator^(const variant& v) const {
    if (is_decimal_operation(*this, v)) {
        const double a = thousandths(*this) / 1000.0;
        const double b = thousandths(v) / 1000.0;
        // The power is scaled to thousandths and then truncated: 1.5 ^ 2 is 2.25, stored as 2250.
        return variant(decimal::from_raw_value(truncate_double(std::pow(a, b) * 1000.0)));
    }
    // Here the right operand is converted first, so its type error wins when both are wrong.
    // Without a decimal operand the result is an int: 2 ^ -1 is 0.5 and gives 0, and 2 ^ 31 wraps
    // to -2147483648.
    const int b = integer(v);
    const int a = integer(*this);
    return variant(truncate_double(std::pow(static_cast<double>(a), static_cast<double>(b))));
}

variant variant::operator-() const {
    switch (type_) {
        case TYPE_DECIMAL:
            return variant(decimal::from_raw_value(wrap_neg(decimal_value_.value())));
        case TYPE_NULL:
            // Negating null gives the int 0, not null.
            return variant(0);
        case TYPE_INT:
            return variant(wrap_neg(int_value_));
        default:
            must_be(TYPE_INT);
    }
}

bool variant::operator==(const variant& v) const {
    if (type_ == v.type_) {
        switch (type_) {
            case TYPE_NULL:
                return true;
            case TYPE_INT:
                return int_value_ == v.int_value_;
            case TYPE_DECIMAL:
                return decimal_value_ == v.decimal_value_;
            case TYPE_OBJECT:
                return callable_->compare(v.callable_) == 0;
            case TYPE_OBJECT_LOADING:
                // A loading value equals nothing, not even itself, since the object behind its id
                // is not there to compare.
                return false;
            case TYPE_LIST:
                return list_->elements == v.list_->elements;
            case TYPE_STRING:
                return string_->str == v.string_->str;
            case TYPE_MAP:
                return map_->elements == v.map_->elements;
            // Functions have no value equality; a function equals only itself.
            case TYPE_FUNCTION:
                return fn_ == v.fn_;
        }
    }
    // Different kinds are unequal unless one is a decimal. Then both are compared as thousandths:
    // 2 equals 2.0 and null equals 0.0, although null does not equal the int 0. A decimal against
    // a string or list raises a type error instead of giving false.
    if (is_decimal_operation(*this, v)) {
        const int64_t a = exact_thousandths(*this);
        return a == exact_thousandths(v);
    }
    return false;
}

bool variant::operator<=(const variant& v) const {
    if (type_ == v.type_) {
        switch (type_) {
            case TYPE_NULL:
                return true;
            case TYPE_INT:
                return int_value_ <= v.int_value_;
            case TYPE_DECIMAL:
                return decimal_value_.value() <= v.decimal_value_.value();
            case TYPE_OBJECT:
                // Asked from the other side: v compared with this value must not come out below
                // it.
                return v.callable_->compare(callable_) >= 0;
            case TYPE_OBJECT_LOADING:
                return false;
            case TYPE_LIST: {
                // a[i] < b[i] is asked first: both can hold (object_loading elements).
                const std::vector<variant>& a = list_->elements;
                const std::vector<variant>& b = v.list_->elements;
                const size_t shared = std::min(a.size(), b.size());
                for (size_t i = 0; i != shared; ++i) {
                    if (a[i] < b[i]) return true;
                    if (b[i] < a[i]) return false;
                }
                // With no difference in the shared part the shorter list comes first, so [1] <=
                // [1,2] holds and the reverse does not.
                return a.size() <= b.size();
            }
            case TYPE_STRING:
                return string_->str.compare(v.string_->str) <= 0;
            case TYPE_MAP: {
                const std::map<variant, variant>& a = map_->elements;
                const std::map<variant, variant>& b = v.map_->elements;
                // Expressed as "b is not before a", which lets equal maps pass. Entries are
                // compared in key order, by key and then by value.
                return !std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
            }
            // Functions have no value order; identity keeps map keys and sorting consistent.
            case TYPE_FUNCTION:
                return fn_ <= v.fn_;
        }
    }
    if (is_decimal_operation(*this, v)) {
        const int64_t a = exact_thousandths(*this);
        return a <= exact_thousandths(v);
    }
    // Remaining mixed kinds are ordered by their place in the enum, so null comes before an int
    // and an int before a string, whatever they contain.
    return type_ < v.type_;
}

size_t variant::num_elements() const {
    switch (type_) {
        case TYPE_NULL:
            return 0;
        // An object counts as a list of one, which matches what operator[] accepts for it.
        case TYPE_OBJECT:
            return 1;
        case TYPE_LIST:
            return list_->elements.size();
        case TYPE_MAP:
            return map_->elements.size();
        default:
            not_a_list_or_map(*this);
    }
}

// Returns a reference to the element inside the shared record, or to this value for an object;
// neither outlives its holder.
const variant& variant::operator[](size_t n) const {
    if (type_ == TYPE_OBJECT) {
        // An object is a list of itself alone.
        if (n != 0) invalid_index();
        return *this;
    }
    if (type_ != TYPE_LIST) must_be(TYPE_LIST);
    FATAL_CHECK(list_, "list_");
    if (n >= list_->elements.size()) invalid_index();
    return list_->elements[n];
}

const variant& variant::operator[](const variant& key) const {
    switch (type_) {
        case TYPE_OBJECT: {
            // Kinds without an index meaning are refused here; as_int then turns null into 0 and
            // truncates a decimal, so 0.5 also selects the object itself.
            if (key.type_ != TYPE_NULL && key.type_ != TYPE_INT && key.type_ != TYPE_DECIMAL) {
                key.must_be(TYPE_INT);
            }
            if (key.as_int() != 0) invalid_index();
            return *this;
        }
        case TYPE_LIST: {
            const int index = integer(key, true);
            // Negative indexes are refused before the cast, which would turn -1 into a huge
            // size_t. Null has become 0 and 2.9 has become 2 by this point.
            if (index < 0) invalid_index();
            return (*this)[static_cast<size_t>(index)];
        }
        case TYPE_MAP: {
            const auto it = map_->elements.find(key);
            // A missing key is not an error. The result is the same as for a key stored with null,
            // so the two cannot be told apart here.
            return it == map_->elements.end() ? shared_null() : it->second;
        }
        default:
            not_a_list_or_map(*this);
    }
}

variant variant::get_keys() const {
    if (type_ != TYPE_MAP) must_be(TYPE_MAP);
    std::vector<variant> res;
    res.reserve(map_->elements.size());
    for (const auto& entry : map_->elements)
        res.push_back(entry.first);
    return variant(&res);
}

// Runs through the map in the same order as get_keys, so the value at an index belongs to the key
// at that index there.
variant variant::get_values() const {
    if (type_ != TYPE_MAP) must_be(TYPE_MAP);
    std::vector<variant> res;
    res.reserve(map_->elements.size());
    for (const auto& entry : map_->elements)
        res.push_back(entry.second);
    return variant(&res);
}

// Objects answer all names themselves, "self" included. Other kinds know only "self" and give null
// for the rest instead of raising an error.
variant variant::query_value(const std::string& key) const {
    if (type_ == TYPE_OBJECT) return callable_->query_value(key);
    if (key == "self") return *this;
    return variant();
}

void variant::serialize_to_string(std::string& out) const {
    switch (type_) {
        case TYPE_NULL:
            out += "null()";
            break;
        case TYPE_INT:
            append_int(out, int_value_);
            break;
        case TYPE_DECIMAL:
            decimal_value_.append_to(out);
            break;
        case TYPE_OBJECT: {
            const auto* obj =
                dynamic_cast<const game_logic::ksn_serializable_formula_callable*>(callable_);
            // Inside a serialization scope such an object is written as a deserialize call holding
            // the text the scope returns for it, instead of its contents. Outside a scope, or for
            // other callables, the object writes itself.
            if (obj && ksn_formula_callable_serialization_scope::is_active()) {
                out += "deserialize('";
                out += ksn_formula_callable_serialization_scope::require_serialized_object(obj);
                out += "')";
            } else {
                callable_->serialize_to_string(out);
            }
            break;
        }
        // A loading value has an id but no object to write, so it must be replaced by the real
        // object before it is serialized.
        case TYPE_OBJECT_LOADING:
            FATAL_ERROR("TRIED TO SERIALIZE A VARIANT LOADING");
        case TYPE_LIST:
            append_joined(out, '[', list_->elements, ",", ']',
                          [&out](const variant& element) { element.serialize_to_string(out); });
            break;
        case TYPE_MAP:
            append_joined(out, '{', map_->elements, ",", '}', [&out](const auto& entry) {
                entry.first.serialize_to_string(out);
                out += "->";
                entry.second.serialize_to_string(out);
            });
            break;
        case TYPE_STRING:
            append_stored_string(out, string_->str);
            break;
        // A function's body cannot be written as text.
        case TYPE_FUNCTION:
            raise_type_error("Tried to serialize type which cannot be serialized");
    }
}

std::string variant::string_cast() const {
    std::string res;
    append_string_cast(res);
    return res;
}

// The separator rule of lists and maps looks only at the text of that list or map, which starts
// at the length out had when it began.
void variant::append_string_cast(std::string& out) const {
    // Meant for display, not for reading back: strings are unquoted, null is 0, a function adds
    // nothing and nested lists lose their structure, so [[1,2],3] becomes 1, 2, 3.
    switch (type_) {
        case TYPE_NULL:
            out += '0';
            break;
        case TYPE_INT:
            append_int(out, int_value_);
            break;
        case TYPE_DECIMAL:
            decimal_value_.append_to(out);
            break;
        case TYPE_OBJECT:
            out += "(object)";
            break;
        case TYPE_OBJECT_LOADING:
            out += "(object loading)";
            break;
        case TYPE_LIST: {
            const size_t start = out.size();
            for (const variant& element : list_->elements) {
                // Asks whether any text has been written yet, not whether this is the first
                // element: leading empty strings bring no separator, and ["", "a"] gives just a.
                if (out.size() != start) out += ", ";
                element.append_string_cast(out);
                check_string_size(out.size());
            }
            break;
        }
        case TYPE_MAP: {
            const size_t start = out.size();
            for (const auto& entry : map_->elements) {
                // Same rule as for lists, but with no space after the comma: {1->2,3->4} is
                // written as 1->2,3->4.
                if (out.size() != start) out += ',';
                entry.first.append_string_cast(out);
                out += "->";
                entry.second.append_string_cast(out);
                check_string_size(out.size());
            }
            break;
        }
        case TYPE_STRING:
            out += string_->str;
            break;
        case TYPE_FUNCTION:
            break;
    }
}

std::string variant::to_debug_string(std::vector<const game_logic::formula_callable*>* seen) const {
    std::vector<const game_logic::formula_callable*> fresh;
    std::string res;
    // A caller's seen list is used and extended, which carries the already printed objects over to
    // further calls; without one, the search starts empty.
    append_debug_string(res, seen ? *seen : fresh);
    return res;
}

void variant::append_debug_string(std::string& out,
                                  std::vector<const game_logic::formula_callable*>& seen) const {
    switch (type_) {
        case TYPE_NULL:
            out += "(null)";
            break;
        case TYPE_INT:
            append_int(out, int_value_);
            break;
        case TYPE_DECIMAL:
            append_string_cast(out);
            break;
        case TYPE_OBJECT: {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "%p", static_cast<const void*>(callable_));
            out += '(';
            out += buf;
            out += ')';
            // Entries are not removed from seen, so an object met again is shortened to its
            // address and {...} even when it merely appears twice side by side.
            if (std::find(seen.begin(), seen.end(), callable_) != seen.end()) {
                out += "{...}";
                break;
            }
            // Added before its inputs are queried, so that an object reachable from itself ends
            // the recursion at the second meeting.
            seen.push_back(callable_);
            std::vector<game_logic::formula_input> inputs;
            callable_->get_inputs(&inputs);
            append_joined(out, '{', inputs, ", ", '}', [&](const game_logic::formula_input& input) {
                out += input.name;
                out += ' ';
                if (input.access == game_logic::FORMULA_READ_WRITE) out += "(read-write) ";
                if (input.access == game_logic::FORMULA_WRITE_ONLY) out += "(writeonly) ";
                out += "-> ";
                callable_->query_value(input.name).append_debug_string(out, seen);
            });
            break;
        }
        case TYPE_OBJECT_LOADING: {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "(loading %x)",
                          static_cast<unsigned>(static_cast<uint64_t>(callable_loading_)));
            out += buf;
            break;
        }
        case TYPE_LIST:
            append_joined(out, '[', list_->elements, ", ", ']',
                          [&](const variant& element) { element.append_debug_string(out, seen); });
            break;
        case TYPE_STRING:
            // The text is quoted as it stands, with no escaping, so this form is for people and
            // may not read back.
            out += '\'';
            out += string_->str;
            out += '\'';
            break;
        case TYPE_MAP:
            append_joined(out, '{', map_->elements, ",", '}', [&](const auto& entry) {
                entry.first.append_debug_string(out, seen);
                out += "->";
                entry.second.append_debug_string(out, seen);
            });
            break;
        case TYPE_FUNCTION:
            break;
    }
}

namespace variant_loading {

// Swapping empties the registry and gives the caller the addresses to work through. Assigning to
// one of those values later still tries to erase its address, which does nothing once it is gone,
// and values created meanwhile are listed in the fresh registry.
std::set<variant*> take_all() {
    std::set<variant*> res;
    res.swap(loading_variants);
    return res;
}

// Looks up the address alone and does not follow v, so it can tell whether a pointer from take_all
// has since been listed again. The const_cast only matches the key type of the set.
bool contains(const variant* v) {
    return loading_variants.count(const_cast<variant*>(v)) != 0;
}

}  // namespace variant_loading

UNIT_TEST(variant_decimal) {
    variant d(decimal::from_raw_value(9876));
    variant d2(decimal::from_raw_value(4));
    // The raw value counts thousandths, so 9876 prints as 9.876, and adding 4 thousandths gives
    // 9880.
    CHECK_EQ(d.string_cast(), "9.876");
    CHECK_EQ((d + d2).as_decimal().value(), 9880);
}

// Assigns ints over null or int elements, so it times assignment between kinds that hold no
// reference.
BENCHMARK(variant_assign) {
    std::vector<variant> v(1000);
    BENCHMARK_LOOP {
        for (variant& element : v)
            element = variant(4);
    }
}
