// Fuzz target of the formula language's front end: every input is tokenized, parsed and folded
// as a formula, with a function table for its defs. Expected outcomes, not findings: a formula
// error (bad text) and the system's own fatal reports (a bracket report, a type error met while
// folding a constant, such as a list beyond the size limit). The harness sets no memory limit of
// its own: the language's limits must keep every input within the fuzzer's.
// A constant that folds must also survive its stored form: written and read back, it is the same
// value, and writing that gives the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "formula/formula.hpp"
#include "formula/formula_expression.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"

namespace {

struct fatal_reported {};

[[noreturn]] void stop_input() {
    throw fatal_reported();
}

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fatal::set_stop_handler(stop_input);
    // The language's own reports would drown the fuzzer's; a stream without a buffer drops them.
    static std::ostream discard(nullptr);
    diagnostics::redirect(&discard);
    // Tables made on first use live to the end of the process; make them before the first input,
    // so that the leak check of an input does not count them.
    game_logic::get_builtin_function_table();
    variant warm;
    warm.serialize_from_string("[{'a' -> SCREEN_WIDTH}, x] where x = null()");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        game_logic::function_symbol_table symbols;
        const game_logic::formula f(ksn::value(text), &symbols);
        variant folded;
        if (f.expression()->can_reduce_to_variant(folded)) check_stored_form(folded, text);
    } catch (const game_logic::formula_error&) {
    } catch (const fatal_reported&) {
    }
    // Every evaluation that an exception left has taken its text off the call stack again.
    if (!variant_call_stack::entries.empty()) {
        std::fprintf(stderr, "CALL STACK LEFT WITH %zu ENTRIES\n",
                     variant_call_stack::entries.size());
        std::abort();
    }
    return 0;
}
