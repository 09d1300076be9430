/*
 * Checks the value type of the formula language from outside, through its public operators and the
 * texts it prints. Values come from the short builders of the support header, and most results are
 * compared as text, because the debug and stored forms show the kind as well as the number. Misuse
 * of a value ends the program with a report, so those cases run as death tests that match the
 * whole message. The sharing tests watch reference counts, element addresses and a flag set by a
 * destructor to see when records are shared, reused or released. The call stack and the set of
 * loading values are global state, so a test that changes them in this process has to leave them
 * as it found them or account for each entry.
 */
#include "formula/variant.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formula/formula_callable.hpp"
#include "foundation/test_support.hpp"
#include "registered_test_support.hpp"
#include "variant_test_support.hpp"

namespace {

// Fixture for the tests that expect the process to end with a report on the error stream.
class VariantDeath : public testing::Test {
protected:
    // The threadsafe style starts the test program afresh for each death check, so statements
    // ahead of the check run again in the child. GoogleTest restores its flags after a test, which
    // is why the style is set before each one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Escapes the whole line, because messages contain brackets, dots and parentheses that a regular
// expression would interpret. The closing newline stops a longer message from matching.
std::string type_error_report(const std::string& message) {
    return regex_literal("ERROR: " + message + "\n");
}

// Builds the wording shared by the kind errors; found("int", "string", "'abc'") gives "type error:
// expected int but found string ('abc')". The two spaces after the colon are part of the expected
// text.
std::string found(const std::string& expected, const std::string& kind, const std::string& debug) {
    return "type error:  expected " + expected + " but found " + kind + " (" + debug + ")";
}

// Conversions between numbers drop the fraction toward zero, and null counts as zero.
TEST(VariantConversions, PlainValuesOfEveryKind) {
    bool destroyed = false;
    const variant object(new probe_callable(&destroyed));
    const variant loading = variant::create_object_loading(7);
    const std::vector<std::string> no_args;
    // The formula pointer is null, which is enough here because the function is only tested for
    // truth and never called.
    const variant function(game_logic::const_formula_ptr(), no_args, *object.as_callable());

    EXPECT_EQ(variant().as_int(), 0);
    // A decimal counts thousandths: -1500 is -1.5 and becomes -1, where rounding down would give
    // -2.
    EXPECT_EQ(dec(-1500).as_int(), -1);
    EXPECT_EQ(dec(2999).as_int(), 2);
    EXPECT_EQ(variant(3).as_decimal().value(), 3000);
    EXPECT_EQ(variant().as_decimal().value(), 0);
    // The product wraps at 32 bits: 2147483647 * 1000 leaves 0xFFFFFC18, which is -1000
    // thousandths.
    EXPECT_EQ(variant(INT_MAX).as_decimal().value(), static_cast<int>(0xFFFFFC18u));

    // Zero and emptiness are false for the kinds that have them.
    const variant falses[] = {variant(), variant(0), dec(0), list({}), str(""), map_of({})};
    for (const variant& v : falses)
        EXPECT_FALSE(v.as_bool()) << v.to_debug_string();
    // Objects, loading values and functions are true whatever they hold. A list or map needs just
    // one entry, even if that entry is null.
    const variant trues[] = {variant(-1), dec(1),
                             object,      loading,
                             function,    list({variant()}),
                             str("a"),    map_of({{variant(), variant()}})};
    for (const variant& v : trues)
        EXPECT_TRUE(v.as_bool()) << v.to_debug_string();

    EXPECT_EQ(str("abc").as_string(), "abc");
    // The cast selects the constructor taking a callable; a null pointer there gives the null
    // value, not an object without a callable.
    EXPECT_TRUE(variant(static_cast<const game_logic::formula_callable*>(nullptr)).is_null());
    EXPECT_EQ(loading.as_callable_loading(), 7);
}

// Each expected report names the wanted kind, the kind found and the debug text of the value.
TEST_F(VariantDeath, WrongKindsReportTheStandardTypeError) {
    EXPECT_DEATH(variant(5).as_string(), type_error_report(found("string", "int", "5")));
    EXPECT_DEATH(str("abc").as_int(), type_error_report(found("int", "string", "'abc'")));
    EXPECT_DEATH(list({variant(1)}).as_decimal(),
                 type_error_report(found("decimal", "list", "[1]")));
    EXPECT_DEATH(variant().as_callable(), type_error_report(found("object", "null", "(null)")));
    // A value that is not an object fails on its kind, before its class matters; the wrong class
    // of a real object has a different message.
    EXPECT_DEATH(variant(1).convert_to<probe_callable>(),
                 type_error_report(found("object", "int", "1")));
}

// A null frame is left out of the print but keeps its number, so the frames shown are 0 and 2.
TEST_F(VariantDeath, TypeErrorPrintsEveryFrameOfTheCallStack) {
    // The pushes have no matching pops because they happen in the child process, which ends in
    // as_int; the stack of the parent stays empty.
    const auto nested = [] {
        push_call_stack("outer + 1");
        push_call_stack(nullptr);
        push_call_stack("inner");
        str("x").as_int();
    };
    EXPECT_DEATH(nested(), type_error_report(found("int", "string", "'x'")) +
                               regex_literal("  FRAME 0: outer + 1\n  FRAME 2: inner\n"));
}

// The stack is global, so both frames are popped again; the last check proves that nothing is left
// for later tests.
TEST(VariantCallStack, PushAndPopBalance) {
    push_call_stack("a");
    push_call_stack("b");
    EXPECT_EQ(get_call_stack(), "  FRAME 0: a\n  FRAME 1: b\n");
    pop_call_stack();
    pop_call_stack();
    EXPECT_EQ(get_call_stack(), "");
}

// Copying a list or string adds a reference to one record instead of duplicating the contents.
// Ints and null have no counted record and report -1.
TEST(VariantSharing, CopiesShareRecordsAndCountReferences) {
    const variant a = list({variant(1), variant(2)});
    const variant b = a;
    EXPECT_EQ(a.refcount(), 2);
    // Equal addresses prove that both values reach the same element storage.
    EXPECT_EQ(&a[0], &b[0]);

    const variant s = str("x");
    variant t;
    // Assigns to an existing value on purpose, so that operator= is counted as well as the copy
    // constructor.
    t = s;
    EXPECT_EQ(s.refcount(), 2);
    EXPECT_EQ(variant(3).refcount(), -1);
    EXPECT_EQ(variant().refcount(), -1);
}

// Emptying a list in place would also empty its other holders, so a shared record is left alone
// and the caller gets a new one.
TEST(VariantSharing, MakeEmptyListReusesOnlyAnUnsharedRecord) {
    const variant first = list({variant(1)});
    variant copy = first;
    // The returned reference points into the record that copy now holds, so elements pushed
    // through it appear in copy and not in first.
    std::vector<variant>& fresh = copy.make_empty_list();
    fresh.push_back(variant(9));
    EXPECT_EQ(first.to_debug_string(), "[1]");
    EXPECT_EQ(copy.to_debug_string(), "[9]");

    variant alone = list({variant(1), variant(2)});
    // Clearing a vector keeps its capacity, so if the record is reused the next pushed element
    // lands at this same address.
    const variant* element = &alone[0];
    std::vector<variant>& reused = alone.make_empty_list();
    EXPECT_TRUE(reused.empty());
    reused.push_back(variant(5));
    EXPECT_EQ(&alone[0], element);

    // A value of another kind turns into an empty list.
    variant from_int(4);
    from_int.make_empty_list();
    EXPECT_TRUE(from_int.is_list());
    EXPECT_EQ(from_int.num_elements(), 0u);
}

// The flag is declared outside the block so that it outlives the callable whose destructor writes
// to it.
TEST(VariantSharing, ObjectValuesKeepTheirCallableAlive) {
    bool destroyed = false;
    {
        variant a(new probe_callable(&destroyed));
        EXPECT_EQ(a.refcount(), 1);
        {
            const variant b = list({a, a});
            // One reference from a and two from the list elements make 3; the temporaries of the
            // call are gone by now.
            EXPECT_EQ(a.refcount(), 3);
        }
        EXPECT_EQ(a.refcount(), 1);
        // Overwriting the last holder releases the object at once, before the end of the block.
        a = variant(1);
        EXPECT_TRUE(destroyed);
    }
}

// Assigning a value that lives inside the record being released must not read freed memory.
TEST(VariantSharing, AssigningAnElementOfTheOnlyReferenceToItsList) {
    // v holds the only reference to the list, so assigning v[0] to v releases the very record the
    // source lies in. The string has to be secured before the list goes.
    variant v = list({str("kept"), variant(2)});
    v = v[0];
    EXPECT_EQ(v.as_string(), "kept");

    variant w = list({list({variant(1)})});
    // Indexing gives a const element, and a move from that would fall back to copying. The cast
    // makes the move assignment itself face a source inside the released record.
    w = std::move(const_cast<variant&>(w[0]));
    EXPECT_EQ(w.to_debug_string(), "[1]");
}

// A function value counts as a holder of its closure: keep and f together make 2, and the count
// falls back to 1 when f ends.
TEST(VariantSharing, FunctionRecordHoldsItsClosure) {
    bool destroyed = false;
    const game_logic::formula_callable* closure = new probe_callable(&destroyed);
    // Without this second holder the end of f would destroy the closure, and the counts read
    // afterwards would touch freed memory.
    const variant keep(closure);
    {
        const std::vector<std::string> args = {"a", "b"};
        const variant f(game_logic::const_formula_ptr(), args, *closure);
        EXPECT_EQ(closure->refcount(), 2);
        // A function has a record, yet its reference count reads -1 as for an int, and both of its
        // texts are empty.
        EXPECT_EQ(f.refcount(), -1);
        EXPECT_EQ(f.to_debug_string(), "");
        EXPECT_EQ(f.string_cast(), "");
    }
    EXPECT_EQ(closure->refcount(), 1);
    EXPECT_FALSE(destroyed);
}

// Collects the addresses of the loading elements. They identify the elements only as long as the
// vector is not changed or reallocated.
std::set<const variant*> live_loading(const std::vector<variant>& values) {
    std::set<const variant*> res;
    for (const variant& v : values) {
        if (v.is_callable_loading()) res.insert(&v);
    }
    return res;
}

// The set holds addresses of values, so any operation that relocates, swaps or destroys a loading
// value has to update it. A missed update shows up as a dangling or absent address in the final
// comparison.
TEST(VariantLoadingSet, FollowsEveryCopyMoveAndRelocation) {
    const variant original = variant::create_object_loading(1);
    {
        // The copy registers under its own address and leaves when the block ends, without
        // removing the entry of the original.
        const variant copy = original;
        EXPECT_TRUE(variant_loading::contains(&copy));
    }
    EXPECT_TRUE(variant_loading::contains(&original));

    std::vector<variant> values;
    for (int i = 0; i < 40; ++i) {
        // Multiples of 3 become ints, so 14 ints and 26 loading values are mixed. No capacity is
        // reserved, so growth also relocates the elements already present.
        values.push_back(i % 3 ? variant::create_object_loading(100 - i) : variant(i));
    }
    // Puts the 14 ints before the 26 loading values, which makes the sort move elements of both
    // kinds across each other.
    std::sort(values.begin(), values.end(), [](const variant& a, const variant& b) {
        return a.is_callable_loading() < b.is_callable_loading();
    });
    // Exchanges an int with a loading value, so one address has to leave the set and another has
    // to enter it.
    std::swap(values[0], values[39]);
    std::rotate(values.begin(), values.begin() + 7, values.end());
    values.insert(values.begin(), variant::create_object_loading(5));
    // After the insertion, index 3 holds an int, so the 27 loading values in the vector remain.
    values.erase(values.begin() + 3);
    const auto loading_element = std::find_if(
        values.begin(), values.end(), [](const variant& v) { return v.is_callable_loading(); });
    // Moves the value through a construction and then an assignment. The emptied source becomes
    // null, so it must no longer be registered.
    variant moved = std::move(*loading_element);
    values.erase(loading_element);
    variant assigned;
    assigned = std::move(moved);
    ASSERT_TRUE(assigned.is_callable_loading());
    ASSERT_TRUE(moved.is_null());

    // Taken only after the last change to the vector. Its 26 loading elements together with
    // original and assigned make 28 expected addresses.
    std::set<const variant*> expected = live_loading(values);
    expected.insert(&original);
    expected.insert(&assigned);
    const std::set<variant*> all = variant_loading::take_all();
    EXPECT_EQ(std::set<const variant*>(all.begin(), all.end()), expected);
}

// One decimal operand makes +, -, *, / and ^ give a decimal, while % works on ints: 7 % 2.5 cuts
// the divisor to 2 and gives 1. Null acts as zero beside a number and as nothing beside a list or
// string.
TEST(VariantArithmetic, ResultsOfEveryOperator) {
    // Shares the key 'a' with the map it is added to, so the sum shows that the right operand wins
    // for a key on both sides.
    const variant ab = map_of({{str("a"), variant(2)}, {str("b"), variant(3)}});
    struct arithmetic_case {
        const char* formula;
        variant result;
        // Compared as debug text so that the kind counts too: an int result 2 would not match
        // "2.000".
        const char* debug;
    };
    // Decimal results are cut to thousandths: 1500 * 1500 / 1000 is 2250, shown as 2.250, and 1 *
    // 1 / 1000 is 0. Ints wrap at 32 bits, so 65536 * 65536 gives 0. INT_MIN / -1 has no int
    // result, and a plain C++ division of it is undefined, so the wrapped value is pinned here. A
    // list times -2 is repeated as often as times 2. A list or map joined to a string uses the
    // compact stored form, without spaces after commas.
    const arithmetic_case cases[] = {
        {"7 / 2", variant(7) / variant(2), "3"},
        {"-7 / 2", variant(-7) / variant(2), "-3"},
        {"-7 % 2", variant(-7) % variant(2), "-1"},
        {"7 % 2.5", variant(7) % dec(2500), "1"},
        {"1 / 0.5", variant(1) / dec(500), "2.000"},
        {"1.5 / 3", dec(1500) / variant(3), "0.500"},
        {"-1 / 3.0", variant(-1) / dec(3000), "-0.333"},
        {"null / 0.5", variant() / dec(500), "0.000"},
        {"1.5 * 1.5", dec(1500) * dec(1500), "2.250"},
        {"0.001 * 0.001", dec(1) * dec(1), "0.000"},
        {"-0.5 * 3", dec(-500) * variant(3), "-1.500"},
        {"2 ^ 10", variant(2) ^ variant(10), "1024"},
        {"2 ^ 0.5", variant(2) ^ dec(500), "1.414"},
        {"2 ^ -1", variant(2) ^ variant(-1), "0"},
        {"1.5 + 1", dec(1500) + variant(1), "2.500"},
        {"null + 0.25", variant() + dec(250), "0.250"},
        {"3 - 1.5", variant(3) - dec(1500), "1.500"},
        {"5 - null", variant(5) - variant(), "5"},
        {"null + [1]", variant() + list({variant(1)}), "[1]"},
        {"[1] + null", list({variant(1)}) + variant(), "[1]"},
        {"1 + null", variant(1) + variant(), "1"},
        {"null + 'a'", variant() + str("a"), "'a'"},
        {"null * 5", variant() * variant(5), "0"},
        {"[1, 2] + [3]", list({variant(1), variant(2)}) + list({variant(3)}), "[1, 2, 3]"},
        {"[1, 2] * 2", list({variant(1), variant(2)}) * variant(2), "[1, 2, 1, 2]"},
        {"[1, 2] * -2", list({variant(1), variant(2)}) * variant(-2), "[1, 2, 1, 2]"},
        {"[1] * 0", list({variant(1)}) * variant(0), "[]"},
        {"[1] * null", list({variant(1)}) * variant(), "[]"},
        {"{'a'->1} + {'a'->2, 'b'->3}", map_of({{str("a"), variant(1)}}) + ab, "{'a'->2,'b'->3}"},
        {"'x' + 'y'", str("x") + str("y"), "'xy'"},
        {"'x' + 5", str("x") + variant(5), "'x5'"},
        {"'x' + [1, 2]", str("x") + list({variant(1), variant(2)}), "'x[1,2]'"},
        {"'x' + {'a'->1}", str("x") + map_of({{str("a"), variant(1)}}), "'x{'a'->1}'"},
        {"[1] + 'x'", list({variant(1)}) + str("x"), "'[1]x'"},
        {"{'a'->1} + 'x'", map_of({{str("a"), variant(1)}}) + str("x"), "'{'a'->1}x'"},
        {"-1.5", -dec(1500), "-1.500"},
        {"-null", -variant(), "0"},
        {"-3", -variant(3), "-3"},
        {"INT_MAX + 1", variant(INT_MAX) + variant(1), "-2147483648"},
        {"INT_MIN - 1", variant(INT_MIN) - variant(1), "2147483647"},
        {"65536 * 65536", variant(65536) * variant(65536), "0"},
        {"-INT_MIN", -variant(INT_MIN), "-2147483648"},
        {"INT_MIN / -1", variant(INT_MIN) / variant(-1), "-2147483648"},
        {"INT_MIN % -1", variant(INT_MIN) % variant(-1), "0"},
        {"INT_MIN.000 / -1", dec(INT_MIN) / variant(-1), "-2147483.648"},
    };
    for (const arithmetic_case& c : cases)
        EXPECT_EQ(c.result.to_debug_string(), c.debug) << c.formula;
}

// The order of the checks decides which message appears when both operands are unsuitable.
TEST_F(VariantDeath, ArithmeticErrorsNameTheOperandExaminedFirst) {
    const std::string divide_by_zero = type_error_report("divide by zero error");
    EXPECT_DEATH(variant(7) / variant(0), divide_by_zero);
    // Null as a divisor counts as zero.
    EXPECT_DEATH(variant(7) % variant(), divide_by_zero);
    // The remainder works on ints, so a divisor of 0.5 is cut to 0.
    EXPECT_DEATH(variant(7) % dec(500), divide_by_zero);
    EXPECT_DEATH(dec(1500) / variant(0), divide_by_zero);
    // A zero decimal divisor is reported before the dividend's kind...
    EXPECT_DEATH(str("a") / dec(0), divide_by_zero);
    // ...but a decimal dividend has the divisor's kind checked before its value.
    EXPECT_DEATH(dec(1500) / str("a"), type_error_report(found("decimal", "string", "'a'")));
    // Repeating needs the list on the left; with an int on the left the list is reported as a bad
    // int.
    EXPECT_DEATH(variant(2) * list({variant(1)}), type_error_report(found("int", "list", "[1]")));
    // An int can be appended to a string, but a decimal operand makes the string be read as a
    // decimal, which ends in an error.
    EXPECT_DEATH(str("x") + dec(1500), type_error_report(found("decimal", "string", "'x'")));
    EXPECT_DEATH(variant(5) + str("x"), type_error_report(found("int", "string", "'x'")));
    EXPECT_DEATH(list({}) - variant(1), type_error_report(found("int", "list", "[]")));
    EXPECT_DEATH(variant(2) ^ str("x"), type_error_report(found("int", "string", "'x'")));
    EXPECT_DEATH(-str("x"), type_error_report(found("int", "string", "'x'")));
    // Comparing with a decimal converts the other side to a decimal, so a string or list stops the
    // program here, although other kinds can be ordered against each other.
    EXPECT_DEATH(dec(1500) == str("a"), type_error_report(found("decimal", "string", "'a'")));
    EXPECT_DEATH(list({}) < dec(1), type_error_report(found("decimal", "list", "[]")));
}

// Values of different kinds are ordered by kind: null before int, int before list, then string,
// then map, and an object before a loading value. A decimal is the exception and compares by
// number, so 0.0 equals null while the int 0 does not.
TEST(VariantComparison, EqualityAndOrderAcrossKinds) {
    const variant obj(new probe_callable());
    const variant other(new probe_callable());
    const variant loading = variant::create_object_loading(3);
    struct comparison_case {
        const char* formula;
        // Computed while the table is built, so only the outcome of the operator is kept here.
        bool result;
        bool expected;
    };
    // Lists compare element by element, then by length, and maps look at the key before its value.
    // Two distinct objects have no fixed order, so the case only asks that exactly one direction
    // holds. The large numbers guard against 32-bit scaling: 3000000 * 1000 would wrap to
    // -1294967296, which would make 3000000 equal to -1294967.296.
    const comparison_case cases[] = {
        {"1.0 = 1", dec(1000) == variant(1), true},
        {"1.5 = 1.5", dec(1500) == dec(1500), true},
        {"1.5 < 2.5", dec(1500) < dec(2500), true},
        {"0 = null", variant(0) == variant(), false},
        {"null < 0", variant() < variant(0), true},
        {"0.0 = null", dec(0) == variant(), true},
        {"[1, 2] < [1, 3]", list({variant(1), variant(2)}) < list({variant(1), variant(3)}), true},
        {"[1, 2] < [1, 2, 0]",
         list({variant(1), variant(2)}) < list({variant(1), variant(2), variant(0)}), true},
        {"[1, 2, 0] <= [1, 2]",
         list({variant(1), variant(2), variant(0)}) <= list({variant(1), variant(2)}), false},
        {"[1, 2] = [1, 2]", list({variant(1), variant(2)}) == list({variant(1), variant(2)}), true},
        {"[1] = [1.0]", list({variant(1)}) == list({dec(1000)}), true},
        {"'abc' < 'abd'", str("abc") < str("abd"), true},
        {"'ab' < 'abc'", str("ab") < str("abc"), true},
        {"'b' >= 'a'", str("b") >= str("a"), true},
        {"[] > 5", list({}) > variant(5), true},
        {"'a' > [9]", str("a") > list({variant(9)}), true},
        {"{} > 'z'", map_of({}) > str("z"), true},
        {"obj = obj", obj == obj, true},
        {"obj = other", obj == other, false},
        {"obj < other or other < obj", (obj < other) != (other < obj), true},
        {"obj < loading", obj < loading, true},
        {"loading = loading", loading == loading, false},
        // Element by element a[i] < b[i] is asked before b[i] < a[i]; of two loading values
        // both are true.
        {"[loading] <= [loading]", list({loading}) <= list({loading}), true},
        {"[loading, 1] <= [loading, 0]", list({loading, variant(1)}) <= list({loading, variant(0)}),
         true},
        {"{'a'->1} = {'a'->1}",
         map_of({{str("a"), variant(1)}}) == map_of({{str("a"), variant(1)}}), true},
        {"{'a'->1} < {'a'->2}", map_of({{str("a"), variant(1)}}) < map_of({{str("a"), variant(2)}}),
         true},
        {"{'a'->9} < {'b'->0}", map_of({{str("a"), variant(9)}}) < map_of({{str("b"), variant(0)}}),
         true},
        {"{'a'->1} < {'a'->1, 'b'->0}",
         map_of({{str("a"), variant(1)}}) <
             map_of({{str("a"), variant(1)}, {str("b"), variant(0)}}),
         true},
        {"1 != 2", variant(1) != variant(2), true},
        // An int compares with a decimal by value also where its thousandths leave 32 bits.
        {"3000000 = -1294967.296", variant(3000000) == dec(-1294967296), false},
        {"3000000 > 1.5", variant(3000000) > dec(1500), true},
        {"-3000000 < -1.5", variant(-3000000) < dec(-1500), true},
        {"2147483647 > 2147483.647", variant(2147483647) > dec(2147483647), true},
        {"-2147483648 <= -2147483.648", variant(-2147483647 - 1) <= dec(-2147483647 - 1), true},
        {"2147483.647 < 2147484", dec(2147483647) < variant(2147484), true},
        {"2147484 = 2147483.647", variant(2147484) == dec(2147483647), false},
    };
    for (const comparison_case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.formula;
}

// An index given as a value is converted to an int first, so 1.9 selects element 1 and null
// selects element 0.
TEST(VariantElements, IndexingListsMapsAndObjects) {
    const variant obj(new probe_callable());
    const variant l = list({variant(10), variant(20)});
    // The keys are of different kinds and given out of order; the map sorts the int before the
    // string, and get_keys and get_values both follow that order.
    const variant m = map_of({{str("a"), variant(1)}, {variant(2), str("two")}});

    EXPECT_EQ(variant().num_elements(), 0u);
    EXPECT_EQ(obj.num_elements(), 1u);
    EXPECT_EQ(l.num_elements(), 2u);
    EXPECT_EQ(m.num_elements(), 2u);

    EXPECT_EQ(l[1].as_int(), 20);
    EXPECT_EQ(l[variant(1)].as_int(), 20);
    EXPECT_EQ(l[dec(1900)].as_int(), 20);
    EXPECT_EQ(l[variant()].as_int(), 10);
    // An object acts as a list of one element that is itself, so index 0 gives back the same value
    // and not a copy.
    EXPECT_EQ(&obj[0], &obj);
    EXPECT_EQ(&obj[variant()], &obj);
    EXPECT_EQ(&obj[dec(500)], &obj);
    EXPECT_EQ(m[str("a")].as_int(), 1);
    EXPECT_EQ(m[variant(2)].as_string(), "two");
    // A missing key gives null, while a list index out of range ends the program.
    EXPECT_TRUE(m[str("b")].is_null());
    EXPECT_EQ(m.get_keys().to_debug_string(), "[2, 'a']");
    EXPECT_EQ(m.get_values().to_debug_string(), "['two', 1]");
}

// Indexing with a plain number and with a value report different errors for a string or int: the
// first asks for a list, the second for a list or a map.
TEST_F(VariantDeath, IndexingErrors) {
    const variant l = list({variant(10), variant(20)});
    const std::string invalid_index = type_error_report("invalid index");
    EXPECT_DEATH(l[2], invalid_index);
    // A negative index is refused and does not count from the end.
    EXPECT_DEATH(l[variant(-1)], invalid_index);
    EXPECT_DEATH(l[str("a")], type_error_report(found("int", "string", "'a'")));
    EXPECT_DEATH(
        str("abc").num_elements(),
        type_error_report("type error:  expected a list or a map but found string ('abc')"));
    EXPECT_DEATH(variant(1)[variant(0)],
                 type_error_report("type error:  expected a list or a map but found int (1)"));
    EXPECT_DEATH(str("abc")[0], type_error_report(found("list", "string", "'abc'")));
    EXPECT_DEATH(l.get_keys(), type_error_report(found("map", "list", "[10, 20]")));
}

// Any value answers "self" with itself; for other keys only objects have something to ask, and the
// rest give null.
TEST(VariantQuery, ObjectsAnswerThroughTheirCallableOthersOnlySelf) {
    probe_callable* probe = new probe_callable();
    probe->values.add("hp", variant(4));
    const variant obj(probe);
    EXPECT_EQ(obj.query_value("hp").as_int(), 4);
    // The answer is the probe, not the map of values inside it that serves "hp".
    EXPECT_EQ(obj.query_value("self").as_callable(), probe);
    EXPECT_EQ(variant(5).query_value("self").as_int(), 5);
    EXPECT_TRUE(variant(5).query_value("x").is_null());
}

// A callable of a class other than probe_callable.
class other_callable : public game_logic::formula_callable {
    variant get_value(const std::string&) const override { return variant(); }
};

// try_convert gives a null pointer both for another class and for a value that is not an object,
// so callers can test without risking the report that convert_to raises.
TEST(VariantConvert, TypedAccessToObjects) {
    const variant obj(new probe_callable());
    EXPECT_NE(obj.try_convert<probe_callable>(), nullptr);
    EXPECT_EQ(obj.try_convert<other_callable>(), nullptr);
    EXPECT_EQ(variant(1).try_convert<probe_callable>(), nullptr);
    EXPECT_EQ(obj.convert_to<probe_callable>(), obj.as_callable());
}

// Here the kind is right and only the class differs, so the message names no kinds.
TEST_F(VariantDeath, ConvertToAnotherClass) {
    const variant obj(new probe_callable());
    EXPECT_DEATH(obj.convert_to<other_callable>(), type_error_report("could not convert type"));
}

// The stored form keeps kinds apart, with quotes around strings and three decimals on decimals.
// Text with a single quote is put between tildes instead. Text with both marks is split into a
// sum: a'b~c becomes ~a'b~ plus '~c'.
TEST(VariantText, StoredForms) {
    struct stored_case {
        variant value;
        const char* text;
    };
    // -0.500 and -0.250 matter because their whole part is 0, which cannot carry the sign by
    // itself.
    const stored_case cases[] = {
        {variant(), "null()"},
        {variant(-12), "-12"},
        {dec(1500), "1.500"},
        {dec(-1500), "-1.500"},
        {dec(-500), "-0.500"},
        {dec(-250), "-0.250"},
        {dec(INT_MIN), "-2147483.648"},
        {str("abc"), "'abc'"},
        {str(""), "''"},
        {str("it's"), "~it's~"},
        {str("~x~"), "'~x~'"},
        {str("a'b~c"), "(~a'b~+'~c')"},
        {list({variant(1), str("a"), list({})}), "[1,'a',[]]"},
        {map_of({{str("a"), variant(1)}, {variant(), dec(10)}}), "{null()->0.010,'a'->1}"},
    };
    for (const stored_case& c : cases)
        EXPECT_EQ(shown(c.value), c.text);

    // Serializing appends to the string and keeps what is already there, which lets nested values
    // write into one buffer.
    std::string appended = "x=";
    variant(3).serialize_to_string(appended);
    EXPECT_EQ(appended, "x=3");
}

TEST_F(VariantDeath, ValuesWithoutStoredForm) {
    EXPECT_DEATH(shown(variant::create_object_loading(1)), "TRIED TO SERIALIZE A VARIANT LOADING");
    // The report shows the text written so far, here just the opening bracket, because the list
    // had begun when its element failed.
    EXPECT_DEATH(shown(list({variant(new probe_callable())})),
                 regex_literal("CONTENTS {{{[}}}\n") +
                     type_error_report("Tried to serialize type which cannot be serialized"));
}

// Unlike the stored form, this text has no quotes or brackets, and nested lists run together.
TEST(VariantText, UserFacingText) {
    const variant obj(new probe_callable());
    struct cast_case {
        variant value;
        const char* text;
    };
    // The separator is written only once there is some text, so an empty first element leaves no
    // comma while an empty last one leaves "a, ". Null reads as 0.
    const cast_case cases[] = {
        {variant(), "0"},
        {variant(-3), "-3"},
        {dec(-250), "-0.250"},
        {obj, "(object)"},
        {variant::create_object_loading(2), "(object loading)"},
        {str("it's"), "it's"},
        {list({str(""), str("a")}), "a"},
        {list({str("a"), str("")}), "a, "},
        {list({str("a"), list({str(""), str("b")})}), "a, b"},
        {map_of({{str("a"), variant(1)}, {str("b"), list({variant(1), variant(2)})}}),
         "a->1,b->1, 2"},
    };
    for (const cast_case& c : cases)
        EXPECT_EQ(c.value.string_cast(), c.text);
}

TEST(VariantText, DebugText) {
    probe_callable* probe = new probe_callable();
    const variant obj(probe);
    // The object now contains itself, so printing it without a guard would not end. The inner
    // occurrence is cut to its address and {...}.
    probe->values.add("me", obj);
    probe->values.add("n", variant(1));
    const std::string a = "(" + address_text(probe) + ")";

    EXPECT_EQ(obj.to_debug_string(),
              a + "{me (read-write) -> " + a + "{...}, n (read-write) -> 1}");
    EXPECT_EQ(variant().to_debug_string(), "(null)");
    EXPECT_EQ(list({variant(1), str("a")}).to_debug_string(), "[1, 'a']");
    EXPECT_EQ(map_of({{str("a"), dec(1500)}, {str("b"), variant()}}).to_debug_string(),
              "{'a'->1.500,'b'->(null)}");
    // Only the low 32 bits of the number are printed: 0x1234567890ab appears as 567890ab.
    EXPECT_EQ(variant::create_object_loading(0x1234567890abLL).to_debug_string(),
              "(loading 567890ab)");
    // Breaks the cycle; otherwise the object would hold a reference to itself and stay alive after
    // obj is gone.
    probe->values.add("me", variant());
}

// Read-only inputs carry no mark, unlike read-write and write-only ones.
TEST(VariantText, DebugTextMarksWriteOnlyAndReadOnlyInputs) {
    class access_callable : public game_logic::formula_callable {
        void get_inputs(std::vector<game_logic::formula_input>* inputs) const override {
            inputs->push_back(game_logic::formula_input("r", game_logic::FORMULA_READ_ONLY));
            inputs->push_back(game_logic::formula_input("w", game_logic::FORMULA_WRITE_ONLY));
        }
        // Answers with the key itself, so the text shows which input each value was fetched for.
        variant get_value(const std::string& key) const override { return str(key); }
    };
    const access_callable* c = new access_callable();
    // The temporary is the only holder, so the callable is gone after this statement and c must
    // not be used again.
    const std::string text = variant(c).to_debug_string();
    // The search starts at the closing parenthesis because the address before it changes from run
    // to run.
    EXPECT_NE(text.find("){r -> 'r', w (writeonly) -> 'w'}"), std::string::npos) << text;
}

// Runs a test kept in the program's own registry and passes its report on if it fails. The
// benchmark is only looked up by name here.
TEST(VariantRegistered, DecimalTestPasses) {
    const registered_run run = run_registered_tests({"variant_decimal"});
    EXPECT_TRUE(run.passed) << run.report;
    EXPECT_EQ(test::get_benchmark_map().count("variant_assign"), 1u);
}

}  // namespace
