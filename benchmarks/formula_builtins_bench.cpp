// Speed of the list built-ins and of the list formulas of the formula benchmarks, each an already
// parsed formula executed against a callable. formula_builtins_bench.lua does the same work in Lua.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/variant.hpp"

namespace {

using game_logic::map_formula_callable;
using game_logic::map_formula_callable_ptr;

// "items": 1000 references to one object holding x = 0; "numbers": 1000 ints in no order;
// "n": 1000.
const map_formula_callable_ptr& callable() {
    // Built on the first call and then shared by the formulas and by the functions that make the
    // expected values, so both sides see the same inputs.
    static const map_formula_callable_ptr vars = [] {
        const map_formula_callable_ptr item(new map_formula_callable);
        item->add("x", variant(0));
        std::vector<variant> items(1000, variant(item.get()));
        std::vector<variant> numbers;
        // 1009 is prime and does not divide 7919, so the 1000 values are all different, within 0
        // to 1008: 0, 856, 703, 550 and so on. With no ties, each sort has just one right answer.
        for (int i = 0; i < 1000; ++i)
            numbers.push_back(variant((i * 7919) % 1009));
        const map_formula_callable_ptr result(new map_formula_callable);
        result->add("items", variant(&items));
        result->add("numbers", variant(&numbers));
        result->add("n", variant(1000));
        return result;
    }();
    return vars;
}

// What each formula must give, made from the inputs without the formula language.
variant list_of(std::vector<variant> v) {
    // The variant is made from a pointer to a vector; taking v by value gives it one to point at
    // even when the caller passes a temporary.
    return variant(&v);
}

std::vector<variant> elements(const char* key) {
    const variant list = callable()->query_value(key);
    std::vector<variant> out;
    for (size_t i = 0; i < list.num_elements(); ++i)
        out.push_back(list[i]);
    return out;
}

// Serves both map formulas: one yields the constant 0 for each element, the other reads x, which
// is 0 in the shared item.
variant zeros() {
    return list_of(std::vector<variant>(1000, variant(0)));
}

// Every item has x = 0, so the filter must keep all 1000, in order.
variant all_items() {
    return list_of(elements("items"));
}

// Index 1 holds 856 and must become 857; index 2 holds 703 and must become 705.
variant numbers_plus_index() {
    std::vector<variant> v = elements("numbers");
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = variant(v[i].as_int() + int(i));
    return list_of(v);
}

// Sorts plain ints, so the expected order does not depend on how variants compare.
variant sorted_numbers(bool descending) {
    std::vector<int> n;
    for (const variant& v : elements("numbers"))
        n.push_back(v.as_int());
    std::sort(n.begin(), n.end());
    if (descending) std::reverse(n.begin(), n.end());
    std::vector<variant> v;
    for (int i : n)
        v.push_back(variant(i));
    return list_of(v);
}

// Wrappers without parameters, as run_formula takes a pointer to a function with none.
variant ascending() {
    return sorted_numbers(false);
}

variant descending() {
    return sorted_numbers(true);
}

// 0 to 999: the range stops before n.
variant first_thousand() {
    std::vector<variant> v;
    for (int i = 0; i < 1000; ++i)
        v.push_back(variant(i));
    return list_of(v);
}

variant ints() {
    std::vector<variant> v;
    for (int i : {4, 5, 8, 12, 17, 0, 19})
        v.push_back(variant(i));
    return list_of(v);
}

variant animations() {
    std::vector<variant> v;
    for (const char* name : {"stand", "walk", "run", "jump"})
        v.push_back(variant(name));
    return list_of(v);
}

variant null() {
    return variant();
}

variant eight() {
    return variant(8);
}

// expected is a function and not a value, so registering the benchmarks at program start builds no
// lists; it is called once, after the timed loop.
void run_formula(benchmark::State& state, const char* text, variant (*expected)()) {
    const game_logic::formula f{ksn::value(text)};
    // Fetched before the loop, so building the inputs on the first call is never timed.
    const map_formula_callable& vars = *callable();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.execute(vars));
    // One more evaluation, outside the timing, is compared with the expected value, so a wrong
    // formula reports an error.
    if (!(f.execute(vars) == expected())) state.SkipWithError("wrong value");
}

// The registered benchmark map_function does the first.
BENCHMARK_CAPTURE(run_formula, map_function, "map(items, 'obj', 0)", zeros);
// The outer callable has no x, so the value can come only from the element being mapped.
BENCHMARK_CAPTURE(run_formula, map_element, "map(items, x)", zeros);
BENCHMARK_CAPTURE(run_formula, filter_named, "filter(items, 'o', o.x = 0)", all_items);
BENCHMARK_CAPTURE(run_formula, transform, "transform(numbers, v + i)", numbers_plus_index);
BENCHMARK_CAPTURE(run_formula, sort, "sort(numbers)", ascending);
// Asks for the larger value first, hence the reversed list.
BENCHMARK_CAPTURE(run_formula, sort_comparison, "sort(numbers, a > b)", descending);
BENCHMARK_CAPTURE(run_formula, range, "range(n)", first_thousand);

// The list formulas of the formula benchmarks ("formula array", ...).
BENCHMARK_CAPTURE(run_formula, formula_array, "[4, 5, 8, 12, 17, 0, 19]", ints);
BENCHMARK_CAPTURE(run_formula, formula_array_str, "['stand', 'walk', 'run', 'jump']", animations);
BENCHMARK_CAPTURE(run_formula, formula_null_function, "null()", null);
// 4 > 5 is false, so the last argument is the result.
BENCHMARK_CAPTURE(run_formula, formula_if_function, "if(4 > 5, 7, 8)", eight);

}  // namespace

BENCHMARK_MAIN();
