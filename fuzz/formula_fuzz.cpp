// Fuzz target of the formula language's front end: every input is tokenized, parsed and folded
// as a formula, with a function table for its defs. Expected outcomes, not findings: a formula
// error (bad text), the system's own fatal reports (a bracket report, a type error met while
// folding a constant), and a constant that asks for more memory than one allocation may take here.
// A constant that folds must also survive its stored form: written and read back, it is the same
// value, and writing that gives the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"
#include "foundation/asserts.hpp"

namespace {

struct fatal_reported {};

[[noreturn]] void stop_input() {
    throw fatal_reported();
}

// The language's own messages (syntax errors, reports) would drown the fuzzer's; sanitizer reports
// do not go through std::cerr.
class discard_buffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
};

// A folded list repeated a billion times is what its text asks for; the harness refuses it.
const std::size_t max_allocation = 16u << 20;

// Parts of a value worth writing and reading back; a list shared a thousand times over is not.
const int max_stored_parts = 4096;

// Only values whose every part has a stored form that reads back on its own; each part (a long
// string counts as several) takes one from the budget.
bool storable(const variant& v, int* budget) {
    if (--*budget < 0) return false;
    switch (v.type()) {
        case variant::TYPE_NULL:
        case variant::TYPE_INT:
        case variant::TYPE_DECIMAL:
            return true;
        case variant::TYPE_STRING:
            *budget -= static_cast<int>(std::min<std::size_t>(v.as_string().size() / 16, 1 << 20));
            return *budget >= 0;
        case variant::TYPE_LIST:
            for (size_t i = 0; i != v.num_elements(); ++i) {
                if (!storable(v[i], budget)) return false;
            }
            return true;
        case variant::TYPE_MAP:
            return storable(v.get_keys(), budget) && storable(v.get_values(), budget);
        default:
            return false;
    }
}

[[noreturn]] void finding(const std::string& what, const std::string& text,
                          const std::string& stored) {
    std::fprintf(stderr, "STORED FORM FAILED: %s\n--- formula\n%s\n--- stored\n%s\n", what.c_str(),
                 text.c_str(), stored.c_str());
    std::abort();
}

void check_stored_form(const variant& value, const std::string& text) {
    int budget = max_stored_parts;
    if (!storable(value, &budget)) return;
    std::string stored;
    value.serialize_to_string(stored);
    variant back;
    back.serialize_from_string(stored);
    if (!(back == value)) finding("reads back as " + back.to_debug_string(), text, stored);
    std::string again;
    back.serialize_to_string(again);
    if (again != stored) finding("writes back as " + again, text, stored);
}

}  // namespace

// The whole family is replaced, so that every allocation and release meets the same allocator;
// the sanitizers still watch it. The cap holds only while an input runs.
namespace {

bool allocation_capped = false;

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
    void* p = nullptr;
    if (!allocation_capped || size <= max_allocation) {
        if (alignment <= alignof(std::max_align_t)) {
            p = std::malloc(size ? size : 1);
        } else if (posix_memalign(&p, alignment, size ? size : 1) != 0) {
            p = nullptr;
        }
    }
    if (!p && !nothrow) throw std::bad_alloc();
    return p;
}

const std::size_t plain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n) {
    return allocate(n, plain, false);
}
void* operator new[](std::size_t n) {
    return allocate(n, plain, false);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain, true);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, plain, true);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, std::size_t(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, std::size_t(a), false);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, std::size_t(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, std::size_t(a), true);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fatal::set_stop_handler(stop_input);
    static discard_buffer discard;
    std::cerr.rdbuf(&discard);
    // Tables made on first use live to the end of the process; make them before the first input,
    // so that the leak check of an input does not count them.
    game_logic::get_builtin_function_table();
    variant warm;
    warm.serialize_from_string("[{'a' -> SCREEN_WIDTH}, x] where x = null()");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    allocation_capped = true;
    try {
        game_logic::function_symbol_table symbols;
        const game_logic::formula f(ksn::value(text), &symbols);
        variant folded;
        if (f.expression()->can_reduce_to_variant(folded)) check_stored_form(folded, text);
    } catch (const game_logic::formula_error&) {
    } catch (const fatal_reported&) {
    } catch (const std::bad_alloc&) {
    }
    allocation_capped = false;
    // Every evaluation that an exception left has taken its text off the call stack again.
    if (!variant_call_stack::entries.empty()) {
        std::fprintf(stderr, "CALL STACK LEFT WITH %zu ENTRIES\n",
                     variant_call_stack::entries.size());
        std::abort();
    }
    return 0;
}
