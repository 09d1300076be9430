// Speed of the list built-ins and of the list formulas of the formula benchmarks, each an already
// parsed formula executed against a callable. formula_builtins_bench.lua does the same work in Lua.
#include <benchmark/benchmark.h>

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
    static const map_formula_callable_ptr vars = [] {
        const map_formula_callable_ptr item(new map_formula_callable);
        item->add("x", variant(0));
        std::vector<variant> items(1000, variant(item.get()));
        std::vector<variant> numbers;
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

void run_formula(benchmark::State& state, const char* text) {
    const game_logic::formula f{ksn::value(text)};
    const map_formula_callable& vars = *callable();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.execute(vars));
}

// The registered benchmark map_function does the first.
BENCHMARK_CAPTURE(run_formula, map_function, "map(items, 'obj', 0)");
BENCHMARK_CAPTURE(run_formula, map_element, "map(items, x)");
BENCHMARK_CAPTURE(run_formula, filter_named, "filter(items, 'o', o.x = 0)");
BENCHMARK_CAPTURE(run_formula, transform, "transform(numbers, v + i)");
BENCHMARK_CAPTURE(run_formula, sort, "sort(numbers)");
BENCHMARK_CAPTURE(run_formula, sort_comparison, "sort(numbers, a > b)");
BENCHMARK_CAPTURE(run_formula, range, "range(n)");

// The list formulas of the formula benchmarks ("formula array", ...).
BENCHMARK_CAPTURE(run_formula, formula_array, "[4, 5, 8, 12, 17, 0, 19]");
BENCHMARK_CAPTURE(run_formula, formula_array_str, "['stand', 'walk', 'run', 'jump']");
BENCHMARK_CAPTURE(run_formula, formula_null_function, "null()");
BENCHMARK_CAPTURE(run_formula, formula_if_function, "if(4 > 5, 7, 8)");

}  // namespace

BENCHMARK_MAIN();
