// The control, number and geometry built-ins: if, switch, query, choose, null, refcount,
// deserialize, dir, abs, sqrt, min, max, the trigonometric functions, wave, angle, orbit and the
// colour packing of rgb, transition and color_transition.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "formula/builtins_common.hpp"
#include "formula/expression_nodes.hpp"
#include "formula/formula_operators.hpp"
#include "formula/formula_optimizer.hpp"
#include "formula/int_program.hpp"

namespace game_logic {

namespace {

builtin_list family_builtins;

// The value of a node that only holds one: taking it needs no evaluation, which could show nobody
// anything.
const variant* constant_of(const formula_expression& node) {
    const auto* held = dynamic_cast<const held_value_expression*>(&node);
    return held ? &held->value() : nullptr;
}

// Colours pack three components of 0 to 99 in base 100.
int clamp_component(int c) {
    return c <= 0 ? 0 : (c >= 99 ? 99 : c);
}
int pack_colour(int red, int green, int blue) {
    return clamp_component(red) * 10000 + clamp_component(green) * 100 + clamp_component(blue);
}
int red_of(int c) {
    return (c / 10000) % 100;
}
int green_of(int c) {
    return (c / 100) % 100;
}
int blue_of(int c) {
    return c % 100;
}

class if_function final : public function_expression {
public:
    explicit if_function(const args_list& args)
        : function_expression("if", args, 2, 3),
          test_(dynamic_cast<const string_comparison_expression*>(args[0].get())) {
        for (size_t i = 1; i != args.size(); ++i)
            constants_[i - 1] = constant_of(*args[i]);
        if (args.size() == 3) chained_ = dynamic_cast<const if_function*>(args[2].get());
    }

    // A constant condition leaves only the branch it chooses.
    expression_ptr optimize() const override {
        variant condition;
        if (!args()[0]->can_reduce_to_variant(condition)) return expression_ptr();
        if (condition.as_bool()) return args()[1];
        if (args().size() == 3) return args()[2];
        return expression_ptr(new variant_expression(variant()));
    }

private:
    // An if in the else branch goes on in this loop instead of a call of its own, with its text
    // on the call stack as its evaluation would put it there.
    variant execute(const formula_callable& variables) const override {
        call_stack_frames entered;
        const if_function* node = this;
        for (;;) {
            const bool truth = condition_holds(*node->args()[0], node->test_, variables);
            if (!truth && node->chained_) {
                node = node->chained_;
                entered.push(node->str().c_str());
                continue;
            }
            const size_t chosen = truth ? 1 : 2;
            if (chosen >= node->args().size()) return variant();
            if (const variant* k = node->constants_[chosen - 1]) return *k;
            return node->args()[chosen]->evaluate(variables);
        }
    }
    bool compile_int(int_compiler& compiler) const override {
        compiler.compile_if(*args()[0], *args()[1], args().size() == 3 ? args()[2].get() : nullptr);
        return true;
    }

    const string_comparison_expression* test_;
    // The branches that are constants, null for the others.
    const variant* constants_[2] = {nullptr, nullptr};
    // The else branch when it is an if.
    const if_function* chained_ = nullptr;
};
FORMULA_BUILTIN_ENTRY(if)

// Case values and results that are constants are taken as kept when the call is parsed. A string
// is told apart from a constant string of another length without reading it.
class switch_function final : public function_expression {
public:
    explicit switch_function(const args_list& args) : function_expression("switch", args, 3, -1) {
        for (const expression_ptr& arg : args)
            constants_.push_back(constant_of(*arg));
    }

private:
    variant execute(const formula_callable& variables) const override {
        const variant value = args()[0]->evaluate(variables);
        const std::string* text = value.try_string();
        const size_t n = args().size();
        for (size_t i = 1; i + 1 < n; i += 2) {
            const variant* key = constants_[i];
            if (!key) {
                if (args()[i]->evaluate(variables) == value) return result(i + 1, variables);
                continue;
            }
            const std::string* key_text = key->try_string();
            if (text && key_text ? util::same_string(*text, *key_text) : *key == value) {
                return result(i + 1, variables);
            }
        }
        if (n % 2 == 0) return result(n - 1, variables);
        return variant();
    }

    variant result(size_t i, const formula_callable& variables) const {
        if (const variant* k = constants_[i]) return *k;
        return args()[i]->evaluate(variables);
    }

    // Per argument, its value when it is a constant; null for the others.
    std::vector<const variant*> constants_;
};
FORMULA_BUILTIN_ENTRY(switch)

FORMULA_BUILTIN(query, 2, 2) {
    const variant object = arg(0, variables);
    // The key's kind is checked before the object's, which as_callable checks.
    const std::string key = arg(1, variables).as_string();
    return object.as_callable()->query_value(key);
}

FORMULA_BUILTIN(choose, 1, 2) {
    // A random pick must be made anew at every evaluation, never once when the formula is parsed.
    if (args().size() == 1) fail_if_static_evaluation();
    const variant list = arg(0, variables);
    const element_range items(list);
    const size_t n = items.size();
    inner_scopes scopes(inner_scope::ELEMENT, list, variables);
    size_t best = 0;
    variant best_score;
    for (size_t i = 0; i < n; ++i) {
        variant score =
            args().size() == 1 ? variant(std::rand()) : args()[1]->evaluate(scopes.scope_of(i));
        if (i == 0 || score > best_score) {
            best = i;
            best_score = std::move(score);
        }
    }
    if (n == 0) return variant();
    return items[best];
}

FORMULA_BUILTIN(null, 0, 0) {
    return variant();
}

FORMULA_BUILTIN(refcount, 1, 1) {
    return variant(arg(0, variables).refcount());
}

FORMULA_BUILTIN(deserialize, 1, 1) {
    const variant id = arg(0, variables);
    return variant::create_object_loading(std::strtoll(id.as_string().c_str(), nullptr, 16));
}

FORMULA_BUILTIN(dir, 1, 1) {
    const variant object = arg(0, variables);
    std::vector<formula_input> inputs;
    object.as_callable()->get_inputs(&inputs);
    std::vector<variant> names;
    names.reserve(inputs.size());
    for (const formula_input& input : inputs)
        names.push_back(variant(input.name));
    return variant(&names);
}

FORMULA_BUILTIN(abs, 1, 1) {
    const int n = arg(0, variables).as_int();
    // The smallest int has no positive counterpart and stays itself.
    return variant(n < 0 ? static_cast<int>(0u - static_cast<unsigned>(n)) : n);
}

FORMULA_BUILTIN(sqrt, 1, 1) {
    return variant(truncate_to_int(std::sqrt(static_cast<double>(arg(0, variables).as_int()))));
}

// Offers the integers of the arguments (list elements one by one, ints themselves; other kinds
// are skipped) to keep, which keeps the better of the kept and the offered value.
template <typename Keep>
variant integer_extreme(const function_expression::args_list& args,
                        const formula_callable& variables, Keep keep) {
    bool kept = false;
    int result = 0;
    const auto offer = [&](int n) {
        result = kept ? keep(result, n) : n;
        kept = true;
    };
    for (const expression_ptr& a : args) {
        const variant v = a->evaluate(variables);
        if (v.is_list()) {
            for (const variant& element : element_range(v))
                offer(element.as_int());
        } else if (v.is_int()) {
            offer(v.as_int());
        }
    }
    return variant(result);
}

FORMULA_BUILTIN(min, 1, -1) {
    return integer_extreme(args(), variables, [](int kept, int n) { return n < kept ? n : kept; });
}

FORMULA_BUILTIN(max, 1, -1) {
    return integer_extreme(args(), variables, [](int kept, int n) { return n > kept ? n : kept; });
}

// A sine of period 1000 and amplitude 1000.
FORMULA_BUILTIN(wave, 1, 1) {
    const variant v = arg(0, variables);
    if (v.is_null()) return variant(0);
    const int r = v.as_int() % 1000;
    return variant(truncate_to_int(std::sin(r / 1000.0 * 6.283185307178) * 1000.0));
}

// The function of an angle in degrees; null gives the function's value at 0 degrees.
template <double (*Fn)(double)>
variant trigonometric(const variant& v, int value_of_null) {
    if (v.is_null()) return variant(decimal::from_raw_value(value_of_null));
    const float radians = single_precision(v) / radians_divisor;
    return decimal_result(Fn(static_cast<double>(radians)));
}

FORMULA_BUILTIN(sin, 1, 1) {
    return trigonometric<std::sin>(arg(0, variables), 0);
}

FORMULA_BUILTIN(cos, 1, 1) {
    return trigonometric<std::cos>(arg(0, variables), 1000);
}

FORMULA_BUILTIN(tan, 1, 1) {
    return trigonometric<std::tan>(arg(0, variables), 0);
}

FORMULA_BUILTIN(asin, 1, 1) {
    const float f = single_precision(arg(0, variables));
    return decimal_result(std::asin(static_cast<double>(f)) * degrees_per_radian);
}

FORMULA_BUILTIN(acos, 1, 1) {
    const float f = single_precision(arg(0, variables));
    return decimal_result(std::acos(static_cast<double>(f)) * degrees_per_radian);
}

// The direction of the vector (a, b), from -180 to 180 degrees.
FORMULA_BUILTIN(atan2, 2, 2) {
    const float a = single_precision(arg(0, variables));
    const float b = single_precision(arg(1, variables));
    return decimal_result(std::atan2(static_cast<double>(b), static_cast<double>(a)) *
                          degrees_per_radian);
}

// From the first point to the second: 0 to the right, -90 above, -180 to the left, -270 below.
FORMULA_BUILTIN(angle, 4, 4) {
    const float x1 = static_cast<float>(arg(0, variables).as_int());
    const float y1 = static_cast<float>(arg(1, variables).as_int());
    const float x2 = static_cast<float>(arg(2, variables).as_int());
    const float y2 = static_cast<float>(arg(3, variables).as_int());
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const double degrees =
        std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * degrees_per_radian;
    return variant(decimal::from_raw_value(truncate_to_int(std::round((degrees + 90) * -1000))));
}

// The point at the distance from (x, y) in the direction of the angle.
FORMULA_BUILTIN(orbit, 4, 4) {
    const float x = single_precision(arg(0, variables));
    const float y = single_precision(arg(1, variables));
    const float angle = single_precision(arg(2, variables));
    const float distance = single_precision(arg(3, variables));
    const float radians = angle / radians_divisor;
    const double s = std::sin(static_cast<double>(radians));
    const double c = std::cos(static_cast<double>(radians));
    const float nx = static_cast<float>(c * distance + x);
    const float ny = static_cast<float>(distance * s + y);
    std::vector<variant> point;
    point.reserve(2);
    point.push_back(decimal_result(nx));
    point.push_back(decimal_result(ny));
    return variant(&point);
}

FORMULA_BUILTIN(rgb, 3, 3) {
    const int red = arg(0, variables).as_int();
    const int green = arg(1, variables).as_int();
    const int blue = arg(2, variables).as_int();
    return variant(pack_colour(red, green, blue));
}

FORMULA_BUILTIN(transition, 5, 5) {
    const int x = arg(0, variables).as_int();
    const int begin = arg(1, variables).as_int();
    const int end = arg(3, variables).as_int();
    if (x > end || x < begin) return variant(0);
    const int value_at_begin = arg(2, variables).as_int();
    const int value_at_end = arg(4, variables).as_int();
    return variant(linear_interpolate(begin, value_at_begin, end, value_at_end, x));
}

// x, then position, colour, position, colour, ...: the colours of the segment holding x blend by
// component. A last position without a colour serves as its own colour.
FORMULA_BUILTIN(color_transition, 5, -1) {
    const int x = arg(0, variables).as_int();
    const size_t n = args().size();
    int start = arg(1, variables).as_int();
    for (size_t i = 3; i < n; i += 2) {
        const int end = arg(i, variables).as_int();
        if (start <= x && x <= end) {
            const int from = arg(i - 1, variables).as_int();
            const int to = i + 1 < n ? arg(i + 1, variables).as_int() : end;
            return variant(
                pack_colour(linear_interpolate(start, red_of(from), end, red_of(to), x),
                            linear_interpolate(start, green_of(from), end, green_of(to), x),
                            linear_interpolate(start, blue_of(from), end, blue_of(to), x)));
        }
        start = end;
    }
    return variant(0);
}

}  // namespace

void add_control_builtins(functions_map& table) {
    add_builtins(family_builtins, table);
}

}  // namespace game_logic
