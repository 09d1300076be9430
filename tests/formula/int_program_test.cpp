#include "formula/int_program.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "formula/formula_callable_utils.hpp"
#include "formula_test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using namespace game_logic;

// The same values as a slot scope, read only as values: an evaluation in ints fails at its first
// read, so that the formula runs node by node.
class values_only : public formula_callable {
public:
    values_only(const std::vector<std::string>& names, const std::vector<variant>& values)
        : names_(names), values_(values) {}

    variant get_value(const std::string& key) const override {
        for (size_t i = 0; i != names_.size(); ++i) {
            if (names_[i] == key) return values_[i];
        }
        return variant();
    }
    variant get_value_by_slot(int slot) const override { return values_[slot]; }

private:
    std::vector<std::string> names_;
    std::vector<variant> values_;
};

// One formula over the inputs, run in ints where it can and node by node.
struct both_ways {
    both_ways(const std::vector<std::string>& names) : names_(names) {
        def_ = create_formula_callable_definition(names_.begin(), names_.end());
    }

    // The value in ints; the value node by node must be the same. by_name: compiled without the
    // definition, so that the names are read by name, also from a map.
    std::string value(const std::string& text, function_symbol_table* symbols,
                      const std::vector<variant>& inputs, bool by_name = false) const {
        const formula_ptr f = parse(text, symbols, by_name ? nullptr : def_.get());
        const slot_formula_callable_ptr ints(new slot_formula_callable);
        ints->set_names(&names_);
        for (const variant& v : inputs)
            ints->add(v);
        const std::string in_ints = shown(f->execute(*ints));
        // Again, with the programs made: the second run of each must agree with the first.
        EXPECT_EQ(shown(f->execute(*ints)), in_ints) << text;
        if (by_name) {
            const map_formula_callable_ptr map(new map_formula_callable);
            for (size_t i = 0; i != inputs.size(); ++i)
                map->add(names_[i], inputs[i]);
            EXPECT_EQ(shown(parse(text, symbols)->execute(*map)), in_ints) << text;
        }
        const boost::intrusive_ptr<values_only> values(new values_only(names_, inputs));
        EXPECT_EQ(shown(parse(text, symbols, by_name ? nullptr : def_.get())->execute(*values)),
                  in_ints)
            << text;
        EXPECT_EQ(function_call_depth::depth(), 0) << text;
        return in_ints;
    }

    std::vector<std::string> names_;
    formula_callable_definition_ptr def_;
};

// Every form of every instruction against the node-by-node evaluation, with the operands as
// arguments of a call, as clauses of a where, as slots of the callable and as its names; the inputs
// go through wrapping, the smallest int, decimals and null, which leave ints midway.
TEST(IntProgram, GivesWhatTheNodesGive) {
    struct body_case {
        const char* body;
        // With a = 5 and b = 7.
        const char* value;
    };
    static const body_case cases[] = {
        {"a * 2 + b - 3", "14"},
        {"if(a < 2, a, b)", "7"},
        {"if(a * 2 >= b, a, b)", "5"},
        {"if(a + 1 = 6, 10, 20)", "10"},
        {"if(a < b, a, b) + if(a >= b, a, b)", "12"},
        {"if(a != 5, 1, 2) + if(a <= b, if(b > 6, 10, 20), 30)", "12"},
        {"if(not a, 1, 2)", "2"},
        {"if(a, b)", "7"},
        // The condition's last operator must not become the branch: and/or jump past it.
        {"if(a and b > 3, 1, 2)", "1"},
        {"if(a or b < 3, 1, 2)", "1"},
        {"(a and b) * 10 + (a or b)", "75"},
        {"-a + (-b)", "-12"},
        {"a / 2 + a / (-1)", "-3"},
        {"a * 65536 * 65536 + b", "7"},
        {"a + 2147483647", "-2147483644"},
        // Operators without an int form leave ints midway.
        {"a / 0", "2147483647"},
        {"a % 3 + b", "9"},
        {"(c * c where c = a + 1) + b", "43"},
        {"c + (c where c = b) where c = a", "12"},
        // A clause that calls, or may fail, is computed only when read; the others before the
        // body, between them.
        {"if(a = 12345, c, a) where c = endless(a)", "5"},
        {"if(a = 12345, c, a + q) where c = endless(a), q = b * 2", "19"},
        {"if(a > 0, 1, (c where c = g(a, b)))", "1"},
        {"s + (t where t = g(s, b)) where s = g(a, 1)", "568"},
        {"(c where c = if(b > a, g(a, b), b + 1)) * 2", "114"},
        {"h + k where h = if(a < b, g(b, a), a), k = if(a, b), m = a * a", "82"},
        {"g(a, g(b, a))", "125"},
        {"fib(a) + fib(b)", "18"},
    };
    struct round {
        variant a, b;
    };
    const round rounds[] = {
        {variant(5), variant(7)},       {variant(0), variant(3)}, {variant(INT_MIN), variant(-1)},
        {variant(INT_MAX), variant(2)}, {dec(1500), variant(2)},  {variant(3), variant()},
    };
    function_symbol_table symbols;
    run("def endless(n) endless(n + 1)", nullptr, &symbols);
    run("def g(p, q) p * 10 + q", nullptr, &symbols);
    run("def fib(n) if(n < 2, n, fib(n - 1) + fib(n - 2))", nullptr, &symbols);

    const both_ways over_xy({"x", "y"});
    const both_ways over_ab({"a", "b"});
    for (const body_case& c : cases) {
        const std::string body = c.body;
        const std::string as_arguments = "def f(a, b) " + body + "; f(x, y)";
        const std::string as_clauses = "(" + body + ") where a = x, b = y";
        const std::string as_slots = "(" + body + ") where unused = 0";
        const std::string as_names = "(" + body + ")";
        for (const round& r : rounds) {
            // fib of the smallest int would recurse as deep as fib of any negative number: once.
            if (r.a.is_int() && r.a.as_int() == INT_MAX && body.find("fib") != std::string::npos)
                continue;
            const std::string value = over_xy.value(as_arguments, &symbols, {r.a, r.b});
            EXPECT_EQ(over_xy.value(as_clauses, &symbols, {r.a, r.b}), value) << body;
            EXPECT_EQ(over_ab.value(as_slots, &symbols, {r.a, r.b}), value) << body;
            EXPECT_EQ(over_ab.value(as_names, &symbols, {r.a, r.b}, true), value) << body;
            if (r.a == variant(5) && r.b == variant(7)) {
                EXPECT_EQ(value, c.value) << body;
            }
        }
    }
}

// One formula read by name from scopes that name their slots differently, in turn: each read
// finds the name where the scope now keeps it, the first of two alike, also when the same names
// vector was changed and named again, and beyond the slots a read remembers.
TEST(IntProgram, ReadsByNameFollowTheScopesNaming) {
    struct scope_case {
        std::vector<std::string> names;
        std::vector<variant> values;
        const char* value;
    };
    std::vector<std::string> many;
    std::vector<variant> many_values;
    for (int i = 0; i != 300; ++i) {
        many.push_back(i == 299 ? "a" : i == 298 ? "b" : "n" + std::to_string(i));
        many_values.push_back(variant(i));
    }
    const scope_case cases[] = {
        {{"a", "b"}, {variant(1), variant(2)}, "12"},
        {{"b", "a"}, {variant(3), variant(4)}, "43"},
        {{"a", "b"}, {variant(1), variant(2)}, "12"},
        {{"b", "a", "a"}, {variant(5), variant(6), variant(7)}, "65"},
        {many, many_values, "3288"},
        {{"a", "b"}, {variant(1), variant(2)}, "12"},
        // Last: a value that is no int sends the formula node by node for good.
        {{"b", "a"}, {variant(3), dec(1500)}, "18.000"},
    };
    const formula_ptr f = parse("a * 10 + b", nullptr);
    std::vector<std::string> names;
    const slot_formula_callable_ptr scope(new slot_formula_callable);
    for (const scope_case& c : cases) {
        // The same vector, changed in place, names the reused scope each time.
        names = c.names;
        scope->clear();
        scope->set_names(&names);
        for (const variant& v : c.values)
            scope->add(v);
        EXPECT_EQ(shown(f->execute(*scope)), c.value) << names.size() << " names";
        const slot_formula_callable_ptr other(new slot_formula_callable);
        other->set_names(&c.names);
        for (const variant& v : c.values)
            other->add(v);
        EXPECT_EQ(shown(f->execute(*other)), c.value) << names.size() << " names";
    }
}

// Calls count their depth before their arguments are computed, as a call node does, so a call
// inside an argument is one level deeper; a limit reached in ints is the same error.
TEST(IntProgram, CallDepthAndItsErrors) {
    function_symbol_table symbols;
    run("def id(n) n", nullptr, &symbols);
    run("def down(n) if(n <= 1, n, id(down(n - 1)))", nullptr, &symbols);
    const both_ways over_x({"x"});
    EXPECT_EQ(over_x.value("down(x) where unused = 0", &symbols, {variant(500)}), "1");

    // Both ways: the same call names the same limit.
    const slot_formula_callable_ptr ints(new slot_formula_callable);
    ints->set_names(&over_x.names_);
    ints->add(variant(501));
    const boost::intrusive_ptr<values_only> values(new values_only(over_x.names_, {variant(501)}));
    const formula_ptr f = parse("down(x) where unused = 0", &symbols, over_x.def_.get());
    for (const formula_callable* vars : {static_cast<const formula_callable*>(ints.get()),
                                         static_cast<const formula_callable*>(values.get())}) {
        diagnostics::capture printed;
        EXPECT_THROW(f->execute(*vars), formula_error);
        EXPECT_NE(printed.take().find(
                      "ERROR: formula function calls nested more than 1000 deep: 'down(n - 1)'"),
                  std::string::npos);
        EXPECT_EQ(function_call_depth::depth(), 0);
        EXPECT_TRUE(variant_call_stack::entries.empty());
    }

    // Leaving ints inside an argument, after its call was counted, leaves the count as it was.
    EXPECT_EQ(over_x.value("id(if(x > 100, 1)) where unused = 0", &symbols, {variant(3)}),
              "null()");
}

// Beyond the locals, the stack or the nesting of a program the nodes evaluate it.
TEST(IntProgram, CalculationsBeyondItsLimits) {
    std::string clauses;
    std::string sum = "0";
    for (int i = 0; i != int_program::max_locals + 8; ++i) {
        const std::string name = "c" + std::to_string(i);
        clauses += (i ? ", " : "") + name + " = x + " + std::to_string(i);
        sum += " + " + name;
    }
    std::string deep_stack = "x";
    for (int i = 0; i != int_program::max_stack + 8; ++i)
        deep_stack = "x + (" + deep_stack + ")";
    std::string deep_tree = "x";
    for (int i = 0; i != int_program::max_nesting + 8; ++i)
        deep_tree = "(" + deep_tree + ") * 1 + 1";

    const both_ways over_x({"x"});
    function_symbol_table symbols;
    EXPECT_EQ(over_x.value(sum + " where " + clauses, &symbols, {variant(1)}), "820");
    EXPECT_EQ(over_x.value("(" + deep_stack + ") where unused = 0", &symbols, {variant(1)}), "41");
    EXPECT_EQ(over_x.value("(" + deep_tree + ") where unused = 0", &symbols, {variant(1)}), "73");

    // Refused from a leaf that is no slot read, in every form that looks at the code before it:
    // an operator over two refused operands, an if's branch and the end of the program.
    std::string deep_operands = "1";
    std::string deep_condition = "1";
    for (int i = 0; i != int_program::max_nesting + 8; ++i) {
        deep_operands = "(" + deep_operands + ") * (x - 1)";
        deep_condition = "if((" + deep_condition + ") < x, 1, 2)";
    }
    EXPECT_EQ(over_x.value("(" + deep_operands + ") where unused = 0", &symbols, {variant(2)}),
              "1");
    EXPECT_EQ(over_x.value("(" + deep_condition + ") where unused = 0", &symbols, {variant(2)}),
              "1");
    run("def deep(x) " + deep_operands, nullptr, &symbols);
    EXPECT_EQ(over_x.value("deep(x) where unused = 0", &symbols, {variant(2)}), "1");
}

}  // namespace
