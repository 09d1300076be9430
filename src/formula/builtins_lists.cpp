// The list, map and string built-ins: sort, flatten, filter, find, map, transform, sum, range,
// head, size, slice, mapping, keys, values, str and strstr.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formula/builtins_common.hpp"
#include "formula/formula.hpp"
#include "formula/formula_operators.hpp"
#include "formula/formula_optimizer.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/unit_test.hpp"

namespace game_logic {

namespace {

builtin_list family_builtins;

// A merge sort that stays within the list and ends whatever less answers, even when it is no
// strict order or changes its mind; a strict order gives the ascending order.
template <typename Less>
void sort_safely(std::vector<variant>& items, Less less) {
    const size_t n = items.size();
    const size_t run = 16;
    for (size_t lo = 0; lo < n; lo += run) {
        const size_t hi = std::min(n, lo + run);
        for (size_t i = lo + 1; i < hi; ++i) {
            variant x = std::move(items[i]);
            size_t j = i;
            for (; j > lo && less(x, items[j - 1]); --j)
                items[j] = std::move(items[j - 1]);
            items[j] = std::move(x);
        }
    }
    if (n <= run) return;
    std::vector<variant> merged(n);
    for (size_t width = run; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width);
            const size_t hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                merged[k++] = std::move(less(items[j], items[i]) ? items[j++] : items[i++]);
            while (i < mid)
                merged[k++] = std::move(items[i++]);
            while (j < hi)
                merged[k++] = std::move(items[j++]);
        }
        items.swap(merged);
    }
}

std::vector<variant> copy_elements(const variant& list) {
    const element_range elements(list);
    return std::vector<variant>(elements.begin(), elements.end());
}

FORMULA_BUILTIN(sort, 1, 2) {
    std::vector<variant> items = copy_elements(arg(0, variables));
    if (args().size() == 1) {
        sort_safely(items, [](const variant& x, const variant& y) { return x < y; });
    } else {
        const scope_holder<variant_comparator> comparator(
            new variant_comparator(args()[1], variables));
        sort_safely(items, [&comparator](const variant& x, const variant& y) {
            return (*comparator)(x, y);
        });
    }
    return variant(&items);
}

// Depth first, without recursion, so that no nesting depth exhausts the stack.
FORMULA_BUILTIN(flatten, 1, 1) {
    const variant top = arg(0, variables);
    struct level {
        const variant* list;
        size_t next;
        size_t count;
    };
    std::vector<level> levels(1, level{&top, 0, top.num_elements()});
    std::vector<variant> result;
    // A list holding one list many times over, at many levels, is short but has no end of
    // elements to walk: the walk is bounded like a list.
    size_t walked = top.num_elements();
    while (!levels.empty()) {
        level& current = levels.back();
        if (current.next == current.count) {
            levels.pop_back();
            continue;
        }
        const variant& element = (*current.list)[current.next++];
        if (element.is_list()) {
            walked += element.num_elements();
            check_list_size(walked);
            levels.push_back(level{&element, 0, element.num_elements()});
        } else {
            result.push_back(element);
        }
    }
    return variant(&result);
}

// Evaluates the condition of filter or find for each element in order, in the element scope or,
// with an element name, in the named scope; stops when keep returns false.
template <typename Keep>
void walk_conditions(const function_expression::args_list& args, const formula_callable& variables,
                     Keep keep) {
    const variant list = args[0]->evaluate(variables);
    const bool named = args.size() == 3;
    const std::string name = named ? args[1]->evaluate(variables).as_string() : std::string();
    const element_range elements(list);
    inner_scopes scopes(named ? inner_scope::NAMED_THEN_ELEMENT : inner_scope::ELEMENT, list,
                        variables, name);
    const expression_ptr& condition = args.back();
    const auto* test = dynamic_cast<const string_comparison_expression*>(condition.get());
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!keep(elements[i], condition_holds(*condition, test, scopes.scope_of(i)))) return;
    }
}

FORMULA_BUILTIN(filter, 2, 3) {
    std::vector<variant> kept;
    walk_conditions(args(), variables, [&kept](const variant& element, bool truth) {
        if (truth) kept.push_back(element);
        return true;
    });
    return variant(&kept);
}

FORMULA_BUILTIN(find, 2, 3) {
    variant found;
    walk_conditions(args(), variables, [&found](const variant& element, bool truth) {
        if (truth) found = element;
        return !truth;
    });
    return found;
}

// The element counter of the named form is its own: an element named "index" (or "context")
// shadows that name without disturbing the walk.
FORMULA_BUILTIN(map, 2, 3) {
    const variant list = arg(0, variables);
    const bool named = args().size() == 3;
    const std::string name = named ? arg(1, variables).as_string() : std::string();
    const size_t n = element_range(list).size();
    inner_scopes scopes(named ? inner_scope::NAMED_WITH_INDEX : inner_scope::ELEMENT, list,
                        variables, name);
    const expression_ptr& formula = args().back();
    std::vector<variant> values;
    values.reserve(n);
    for (size_t i = 0; i < n; ++i)
        values.push_back(formula->evaluate(scopes.scope_of(i)));
    return variant(&values);
}

FORMULA_BUILTIN(transform, 2, 2) {
    const variant list = arg(0, variables);
    const element_range elements(list);
    const size_t n = elements.size();
    std::vector<variant> values;
    values.reserve(n);
    const scope_holder<transform_callable> scope(new transform_callable(variables));
    for (size_t i = 0; i < n; ++i) {
        scope->set(elements[i], static_cast<int>(i));
        values.push_back(args()[1]->evaluate(*scope));
    }
    return variant(&values);
}

FORMULA_BUILTIN(sum, 1, 2) {
    const variant list = arg(0, variables);
    variant total = args().size() == 2 ? arg(1, variables) : variant(0);
    for (const variant& element : element_range(list))
        total = total + element;
    return total;
}

// Counts from start toward end, end excluded, in either direction.
FORMULA_BUILTIN(range, 1, 2) {
    int64_t start = 0;
    int64_t end = 0;
    if (args().size() == 2) {
        start = arg(0, variables).as_int();
        end = arg(1, variables).as_int();
    } else {
        end = arg(0, variables).as_int();
    }
    const int64_t step = end >= start ? 1 : -1;
    check_list_size(static_cast<size_t>((end - start) * step));
    std::vector<variant> numbers;
    numbers.reserve(static_cast<size_t>((end - start) * step));
    for (int64_t n = start; n != end; n += step)
        numbers.emplace_back(static_cast<int>(n));
    return variant(&numbers);
}

FORMULA_BUILTIN(head, 1, 1) {
    return arg(0, variables)[0];
}

FORMULA_BUILTIN(size, 1, 1) {
    return variant(static_cast<int>(arg(0, variables).num_elements()));
}

// Bounds are reduced modulo the count + 1 as unsigned 64-bit numbers, as the [:] operator does.
FORMULA_BUILTIN(slice, 3, 3) {
    const variant list = arg(0, variables);
    const size_t n = list.num_elements();
    if (n == 0) return variant();
    const auto reduce = [n](int index) {
        return static_cast<size_t>(static_cast<uint64_t>(static_cast<int64_t>(index)) %
                                   (static_cast<uint64_t>(n) + 1));
    };
    const size_t begin = reduce(arg(1, variables).as_int());
    const size_t end = reduce(arg(2, variables).as_int());
    if (end < begin) return variant();
    std::vector<variant> items;
    items.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        items.push_back(list[i]);
    return variant(&items);
}

FORMULA_BUILTIN(mapping, -1, -1) {
    // Every call makes an object of its own, which formulas may change: never one shared object
    // made when the formula is parsed.
    fail_if_static_evaluation();
    const map_formula_callable_ptr result(new map_formula_callable);
    for (size_t i = 0; i + 1 < args().size(); i += 2) {
        const variant value = arg(i + 1, variables);
        const variant key = arg(i, variables);
        result->add(key.as_string(), value);
    }
    return variant(result.get());
}

FORMULA_BUILTIN(keys, 1, 1) {
    return arg(0, variables).get_keys();
}

FORMULA_BUILTIN(values, 1, 1) {
    return arg(0, variables).get_values();
}

FORMULA_BUILTIN(str, 1, 1) {
    std::string text;
    arg(0, variables).serialize_to_string(text);
    return variant(std::move(text));
}

FORMULA_BUILTIN(strstr, 2, 2) {
    const variant text = arg(0, variables);
    const variant part = arg(1, variables);
    return variant(text.as_string().find(part.as_string()) != std::string::npos ? 1 : 0);
}

std::string result_of(const char* text) {
    return formula(ksn::value(text)).execute().to_debug_string();
}

UNIT_TEST(flatten_function) {
    check_same_result(__LINE__, "flatten([1,[2,3]])", "[1,2,3]");
    check_same_result(__LINE__, "flatten([1,2,3,[[4,5],6]])", "[1,2,3,4,5,6]");
    check_same_result(__LINE__, "flatten([[1,2,3,4],5,6])", "[1,2,3,4,5,6]");
    check_same_result(__LINE__, "flatten([[[0,2,4],6,8],10,[12,14]])", "[0,2,4,6,8,10,12,14]");
}

BENCHMARK(map_function) {
    static const map_formula_callable_ptr callable = [] {
        const map_formula_callable_ptr item(new map_formula_callable);
        item->add("x", variant(0));
        std::vector<variant> items(1000, variant(item.get()));
        const map_formula_callable_ptr result(new map_formula_callable);
        result->add("items", variant(&items));
        return result;
    }();
    static const formula f(ksn::value("map(items, 'obj', 0)"));
    BENCHMARK_LOOP {
        f.execute(*callable);
    }
}

}  // namespace

void check_same_result(int line, const char* text, const char* expected) {
    if (result_of(text) == result_of(expected)) return;
    diagnostics::out() << __FILE__ << ":" << line << ": TEST CHECK FAILED: result_of(\"" << text
                       << "\") == result_of(\"" << expected << "\"): test failed\n";
    throw test::failure_exception();
}

void add_list_builtins(functions_map& table) {
    add_builtins(family_builtins, table);
}

}  // namespace game_logic
