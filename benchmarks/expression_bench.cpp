// Speed of evaluating parsed expression trees: slot reads with the integer nodes, the general
// operator node, name reads, user function calls, where scopes, string building, list members and
// the string shapes of object handlers: comparisons with constants, switch on a string, a filter on
// a field.
// "allocs" counts the heap allocations of one evaluation, which the integer paths, the calls and
// the where scopes must keep at zero. expression_bench.lua computes the same values in Lua.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "formula/formula.hpp"
#include "formula/formula_callable.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_callable_utils.hpp"
#include "formula/formula_function.hpp"
#include "formula/variant.hpp"

namespace {

using namespace game_logic;

const std::vector<std::string> slot_names = {"x", "y", "kind", "items"};

// 50 maps whose kinds go coin, gem, key, heart in turn: 13 coins.
variant item_list() {
    static const char* const kinds[] = {"coin", "gem", "key", "heart"};
    std::vector<variant> items;
    for (int i = 0; i < 50; ++i) {
        std::map<variant, variant> item;
        item[variant("kind")] = variant(kinds[i % 4]);
        item[variant("value")] = variant(i);
        items.emplace_back(&item);
    }
    return variant(&items);
}

// x = 5, y = 7, kind = 'heart' and the items, readable by slot and by name.
const slot_formula_callable_ptr& inputs() {
    static const slot_formula_callable_ptr scope = [] {
        const slot_formula_callable_ptr s(new slot_formula_callable);
        s->set_names(&slot_names);
        s->add(variant(5));
        s->add(variant(7));
        s->add(variant("heart"));
        s->add(item_list());
        return s;
    }();
    return scope;
}

// expected is the value's text, checked once before timing.
void evaluate(benchmark::State& state, const char* text, bool slots, const char* expected) {
    static const formula_callable_definition_ptr def =
        create_formula_callable_definition(slot_names.begin(), slot_names.end());
    function_symbol_table symbols;
    const formula f(ksn::value(text), &symbols, slots ? def.get() : nullptr);
    const formula_callable& vars = *inputs();
    if (f.execute(vars).string_cast() != expected) {
        state.SkipWithError("wrong value");
        return;
    }
    const long before = allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.execute(vars));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                  benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(evaluate, slot_integer_nodes, "x*2 + y - 3", true, "14");
BENCHMARK_CAPTURE(evaluate, slot_comparison, "x < 10 and y >= 7", true, "1");
BENCHMARK_CAPTURE(evaluate, slot_general_node, "x*y - y/x", true, "34");
BENCHMARK_CAPTURE(evaluate, name_integer_nodes, "x*2 + y - 3", false, "14");
BENCHMARK_CAPTURE(evaluate, user_function, "def f(a, b) a*2 + b - 3; f(x, y)", true, "14");
// 21,891 calls of fib.
BENCHMARK_CAPTURE(evaluate, recursive_function,
                  "def fib(n) if(n < 2, n, fib(n-1) + fib(n-2)); fib(x*4)", true, "6765");
BENCHMARK_CAPTURE(evaluate, where_clause, "a + a where a = x*2", true, "20");
BENCHMARK_CAPTURE(evaluate, where_two_bindings, "a*b + a where a = x + 1, b = y - 1", true, "42");
BENCHMARK_CAPTURE(evaluate, string_building, "'hero_' + x + '_' + y", true, "hero_5_7");
BENCHMARK_CAPTURE(evaluate, list_member, "[x, y].size", true, "2");
BENCHMARK_CAPTURE(evaluate, string_if_chain,
                  "if(kind = 'coin', 10, if(kind = 'gem', 50, if(kind = 'key', 100, "
                  "if(kind = 'heart', 5, 0))))",
                  true, "5");
BENCHMARK_CAPTURE(evaluate, string_switch,
                  "switch(kind, 'coin', 10, 'gem', 50, 'key', 100, 'heart', 5, 0)", true, "5");
BENCHMARK_CAPTURE(evaluate, filter_on_field, "size(filter(items, 'it', it.kind = 'coin'))", true,
                  "13");

}  // namespace

BENCHMARK_MAIN();
