/*
 * Runs short formulas and compares the printed form of their results, with cases for each kind of
 * expression. Most go as tables of text and expected value through expect_values(), read against
 * the callable that values() builds. Where the number of reads or the call stack matters more than
 * the result, recording_callable takes its place. Other cases build nodes and scopes by hand, or
 * parse against a callable definition so that names are read by slot. Failures show in three
 * forms, each checked in its own way: printed error text, a thrown formula_error, or the end of
 * the process in a death test.
 */
#include "formula/expression_nodes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_callable_utils.hpp"
#include "formula_test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using namespace game_logic;

// Counts its reads of "tick" and keeps the call stack as it was at the last read of "probe".
class recording_callable : public formula_callable {
public:
    // Mutable because get_value() is const, yet each read has to leave a trace. The count lasts as
    // long as the object, so a case with several runs sees it go on.
    mutable int ticks = 0;
    mutable std::vector<std::string> stack;

    variant get_value(const std::string& key) const override {
        if (key == "tick") return variant(++ticks);
        if (key == "probe") {
            // Copied during the read, as the entries are popped again before the caller gets its
            // result.
            stack.assign(variant_call_stack::entries.begin(), variant_call_stack::entries.end());
            return variant(3);
        }
        // Other names read as null, which lets a case name something this callable lacks without
        // an error.
        return variant();
    }
};

// Builds a new callable on each call, so a case may add names or check reference counts without
// touching another's. The entry "m" is a map within the callable, not the callable itself.
map_formula_callable_ptr values() {
    map_formula_callable_ptr m = vars();
    m->add("seven", variant(7));
    m->add("l3", list({variant(1), variant(2), variant(3)}));
    m->add("l5", list({variant(0), variant(1), variant(2), variant(3), variant(4)}));
    m->add("empty_list", list({}));
    m->add("m", map_of({{str("foo"), variant(1)}}));
    m->add("s", str("abc"));
    return m;
}

// The parameter hides the helper vars() in this function. A wrong value does not stop the loop,
// and the formula's text is printed to tell which row failed.
void expect_values(const formula_callable& vars, std::initializer_list<text_case> cases) {
    for (const text_case& c : cases)
        EXPECT_EQ(shown(run(c.text, &vars)), c.value) << c.text;
}

TEST(SliceExpression, BoundsAndWrapping) {
    const map_formula_callable_ptr m = values();
    // The end is exclusive. Results for bounds outside the list fit a remainder by the size plus
    // one: 10 in l3 acts as 10 % 4 = 2, and -1 in l5 acts as 3, which is 4294967295 % 6, so two
    // elements come back and not just the last. Decimals are cut and null counts as 0, so
    // l3[1.9:nothing] is [1:0]. A start past the end gives null, while equal bounds give an empty
    // list, except that slicing an empty list gives null.
    expect_values(*m, {
                          {"myList[2:4] where myList = [1,2,3,4,5,6]", "[3,4]"},
                          {"myList[0:2] where myList = [1,2,3,4,5,6]", "[1,2]"},
                          {"myList[1:4] where myList = [0,2,4,6,8,10,12,14]", "[2,4,6]"},
                          {"l3[0:10]", "[1,2]"},
                          {"l5[-1:]", "[3,4]"},
                          {"l3[2:1]", "null()"},
                          {"l3[1:1]", "[]"},
                          {"empty_list[0:0]", "null()"},
                          {"empty_list[:]", "null()"},
                          {"l3[:]", "[1,2,3]"},
                          {"l3[1:]", "[2,3]"},
                          {"l3[:2]", "[1,2]"},
                          {"l3[1.9:nothing]", "null()"},
                          {"l3[nothing:2.5]", "[1,2]"},
                      });
}

TEST(SliceExpression, KindsWithoutSlices) {
    const map_formula_callable_ptr m = values();
    // Maps and null give an error whose text can be captured. A string as the sliced value or as a
    // bound ends the process instead, so those two need death tests.
    EXPECT_EQ(formula_error_output("m[0:1]", m.get()), "illegal usage of operator [:]'\n");
    EXPECT_EQ(formula_error_output("nothing[:]", m.get()), "illegal usage of operator [:]'\n");
    // In this style the child process starts the test program anew and runs this case from its
    // beginning, so the lines above the death checks run there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(run("s[0:1]", m.get()), "type error");
    EXPECT_DEATH(run("l3['a':1]", m.get()), "expected int but found string");
}

TEST(SquareBracketExpression, ListsMapsAndOtherKinds) {
    const map_formula_callable_ptr m = values();
    expect_values(*m, {{"l3[2]", "3"}, {"m['foo']", "1"}, {"m['bar']", "null()"}});
    // The error quotes the whole formula as well as the value and the text of the operand that
    // could not be indexed, here 7 and seven.
    const std::string out = formula_error_output("seven[0]", m.get());
    EXPECT_NE(out.find("FORMULA: seven[0]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("illegal usage of operator []: called on 7 value: seven'\n"),
              std::string::npos)
        << out;
    // The error unwound the call stack.
    EXPECT_TRUE(variant_call_stack::entries.empty());
}

TEST(MapExpression, LaterKeyReplacesEarlier) {
    const map_formula_callable_ptr m = values();
    // Keys are evaluated before they are compared: seven and 7 are the same key, so the second
    // entry replaces the first and its value, seven, is stored as 7.
    expect_values(*m, {
                          {"{'a' -> 1, 'a' -> 2}", "{'a'->2}"},
                          {"{seven -> 1, 7 -> seven}", "{7->7}"},
                          {"{}", "{}"},
                      });
}

TEST(DotExpression, MapsListsAndOtherKinds) {
    const map_formula_callable_ptr m = values();
    // Size, first and last are all different (2, 4 and 5), so mixing up two of these names would
    // show.
    m->add("pair", list({variant(4), variant(5)}));
    // The names size, empty, first and last have a meaning on lists only, and any other name on a
    // list is null. On a number or string the name is ignored and the left value comes back, so
    // s.size is 'abc' and not 3.
    expect_values(*m, {
                          {"m.foo", "1"},
                          {"m.bar", "null()"},
                          {"seven.foo", "7"},
                          {"s.size", "'abc'"},
                          {"nothing.x", "null()"},
                          {"pair.size", "2"},
                          {"pair.empty", "0"},
                          {"pair.first", "4"},
                          {"pair.last", "5"},
                          {"pair.other", "null()"},
                          {"empty_list.first", "null()"},
                          {"empty_list.last", "null()"},
                          {"empty_list.empty", "1"},
                      });
}

TEST(DotExpression, ObjectsAndIndexing) {
    const map_formula_callable_ptr obj = vars();
    std::vector<variant> items;
    for (int i = 0; i != 10; ++i) {
        // Each item's value equals its index, so the result tells which element was picked.
        const map_formula_callable_ptr item = vars();
        item->add("value", variant(i));
        items.push_back(variant(item.get()));
    }
    obj->add("item", variant(&items));
    const map_formula_callable_ptr m = vars();
    m->add("obj", variant(obj.get()));
    // The index n stands after a dot but must still be found in the where clause, not looked up in
    // obj.
    EXPECT_EQ(shown(run("obj.item[n].value where n = 2", m.get())), "2");
}

TEST(DotExpression, MemberTargets) {
    const map_formula_callable_ptr inner = vars();
    const map_formula_callable_ptr obj = vars();
    obj->add("inner", variant(inner.get()));
    const map_formula_callable_ptr m = values();
    m->add("obj", variant(obj.get()));

    static const struct {
        const char* text;
        const formula_callable* object;
        const char* id;
    } cases[] = {
        {"obj.hp", obj.get(), "hp"},
        {"obj.inner.hp", inner.get(), "hp"},
    };
    for (const auto& c : cases) {
        // Declared anew for each row, so a name left by the row before cannot make the check pass.
        std::string id;
        const variant target = parse(c.text)->expression()->evaluate_with_member(*m, id);
        // Compares addresses: the target has to be the very object, not an equal one. For
        // obj.inner.hp that is inner, the object just before the last name.
        EXPECT_EQ(target.as_callable(), c.object) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
    // A plain name names an attribute of the callable itself, as its "self".
    std::string id;
    const boost::intrusive_ptr<recording_callable> rec(new recording_callable);
    EXPECT_EQ(parse("hp")->expression()->evaluate_with_member(*rec, id).as_callable(), rec.get());
    EXPECT_EQ(id, "hp");
    // A plain name on the right gives the left value whatever its kind.
    EXPECT_EQ(shown(parse("seven.hp")->expression()->evaluate_with_member(*m, id)), "7");
    EXPECT_EQ(id, "hp");
    // A sum names no attribute, so there is no target to return, and this is a thrown error that a
    // caller can catch.
    EXPECT_THROW(parse("seven + 1")->expression()->evaluate_with_member(*m, id), formula_error);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A right side that is no plain name needs an object on the left.
    const expression_ptr a(new identifier_expression("a", nullptr));
    const expression_ptr b(new identifier_expression("b", nullptr));
    // Put together by hand as 7.(a.b), so that the right side is itself a dot expression. Its left
    // value must then be an object to look a up in, and 7 is not.
    const dot_expression nested(expression_ptr(new variant_expression(variant(7))),
                                expression_ptr(new dot_expression(a, b)));
    EXPECT_DEATH(nested.evaluate_with_member(*m, id), "expected object but found int");
}

TEST(WhereExpression, ClausesAreLazyOnceAndSeeTheEnclosingCallable) {
    // A clause does not see its neighbours: the a in b's clause is read from the enclosing
    // callable, where it is null, and null + 1 is 1. Seeing a = 1 would give 2.
    EXPECT_EQ(shown(run("b where a = 1, b = a + 1")), "1");

    const boost::intrusive_ptr<recording_callable> rec(new recording_callable);
    // One read used twice gives 1 + 1 = 2; reading tick at each use would give 1 + 2 = 3.
    EXPECT_EQ(shown(run("t + t where t = tick", rec.get())), "2");
    EXPECT_EQ(rec->ticks, 1);
    // The body never uses t, so its clause is not evaluated and the count stays at 1.
    EXPECT_EQ(shown(run("seven where t = tick", rec.get())), "null()");
    EXPECT_EQ(rec->ticks, 1);
    // Each evaluation has a scope of its own.
    const formula_ptr f = parse("t where t = tick");
    // The count stands at 1 from the runs above, so these executions read 2 and then 3. A value
    // kept from the first would show as 2 again.
    EXPECT_EQ(shown(f->execute(*rec)), "2");
    EXPECT_EQ(shown(f->execute(*rec)), "3");

    // The scope made for the clauses must not show through: self is still the enclosing callable.
    EXPECT_EQ(run("self where a = 1", rec.get()).as_callable(), rec.get());
}

// The body reads its clauses by slot, after the slots of the callable's definition; what each
// name means stays as it was by name.
TEST(WhereExpression, ClausesReadBySlotMeanWhatTheirNamesDo) {
    const std::vector<std::string> names = {"x", "y"};
    const formula_callable_definition_ptr def =
        create_formula_callable_definition(names.begin(), names.end());
    const slot_formula_callable_ptr inputs(new slot_formula_callable);
    inputs->set_names(&names);
    // Values are added in the order of the names, x = 5 in slot 0 and y = 7 in slot 1. The
    // definition numbers the slots the same way, so a different order would swap them.
    inputs->add(variant(5));
    inputs->add(variant(7));
    function_symbol_table symbols;
    // With x = 5 and y = 7 the first row has a = 6 and b = 6, so 6 * 6 + 6 = 42. The second is 5 +
    // 1, where the clause's x would give 101. In the third the inner b sees the outer a: 7 + 70.
    // In the fourth the inner a = 1 hides the outer one only within its brackets: 5 + 1. The
    // recursion adds 7 down to 1, and needs m to keep its value at each level while deeper calls
    // set their own.
    static const text_case cases[] = {
        {"a*b + a where a = x + 1, b = y - 1", "42"},
        // A clause name that the definition knows still reads the callable's own value.
        {"x + a where x = 100, a = 1", "6"},
        {"(a + b where b = a * 10) where a = y", "77"},
        {"a + (a where a = 1) where a = x", "6"},
        // Names read through an interpolated string or a built-in's own scope go by name.
        {"'{a}-{x}' where a = y", "'7-5'"},
        {"map([1, 2], 'v', v + a) where a = x", "[6,7]"},
        // Each level of a recursion has a scope of its own.
        {"def sum(n) if(n <= 0, 0, m + sum(n - 1) where m = n); sum(y)", "28"},
    };
    for (const text_case& c : cases) {
        const formula_ptr f = parse(c.text, &symbols, def.get());
        // Again, with the scope reused.
        EXPECT_EQ(shown(f->execute(*inputs)), c.value) << c.text;
        EXPECT_EQ(shown(f->execute(*inputs)), c.value) << c.text;
    }
}

// A function value made in the body keeps its scope, with the values it has and the clauses it
// has not read yet, after the expression and its formula are gone.
TEST(WhereExpression, ScopesHeldByValuesStayIntact) {
    const map_formula_callable_ptr m = values();
    variant first;
    variant second;
    {
        const formula_ptr f = parse("def(n) n + a + b where a = seven, b = 100");
        // Executed twice so that two function values come from one formula, each with a scope that
        // must not be shared or reused while the value lives.
        first = f->execute(*m);
        second = f->execute(*m);
    }
    // The sums are the argument + 7 + 100. This call is the first to read a and b, when the
    // formula that held their clauses is already gone, and the last one returns to the first value
    // after the second was used.
    EXPECT_EQ(shown(first(std::vector<variant>{variant(1)})), "108");
    EXPECT_EQ(shown(second(std::vector<variant>{variant(2)})), "109");
    EXPECT_EQ(shown(first(std::vector<variant>{variant(3)})), "110");
}

TEST(WhereVariables, Inputs) {
    const map_formula_callable_ptr m = values();
    const expression_table_ptr table(new expression_table);
    (*table)["b"] = expression_ptr(new null_expression);
    (*table)["a"] = expression_ptr(new null_expression);
    const boost::intrusive_ptr<where_variables> scope(new where_variables(*m, table));
    std::vector<formula_input> inputs;
    scope->get_inputs(&inputs);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].name, "a");
    EXPECT_EQ(inputs[1].name, "b");
    EXPECT_EQ(inputs[1].access, FORMULA_READ_ONLY);
    // The scope keeps the enclosing callable alive.
    EXPECT_EQ(m->refcount(), 2);
}

TEST(FunctionValues, CallsClosuresAndNonFunctions) {
    function_symbol_table symbols;
    // The function value is called through the parameter's name: 5 * 5 + 1 = 26.
    EXPECT_EQ(shown(run("def f(g) g(5) + 1; f(def(n) n*n)", nullptr, &symbols)), "26");

    const map_formula_callable_ptr m = values();
    // In the first row the function reads seven from where it was made, so 7 + 2 = 9. Neither a
    // missing nor a surplus argument is an error: the missing one reads as null and the surplus
    // one is dropped.
    expect_values(*m, {
                          {"f(2) where f = def(y) seven + y", "9"},
                          {"f(1, 2) where f = def(a, b) a + b", "3"},
                          // Arguments bind pairwise up to the shorter list.
                          {"f(1) where f = def(a, b) b", "null()"},
                          {"f(1, 2) where f = def(a) a", "1"},
                      });
    // The value keeps its closure alive.
    const int before = m->refcount();
    // The formula itself is gone after this line, so the one reference gained below can only be
    // the function value's.
    const variant fn = run("def(y) y", m.get());
    EXPECT_EQ(m->refcount(), before + 1);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Calling something that is no function ends the process, and the message names the text that
    // was called, not its value.
    EXPECT_DEATH(run("seven(1)", m.get()), "ERROR: seven IS NOT A VALID FUNCTION\n");
}

TEST(FunctionListExpression, BuiltinsThenUserFunctions) {
    std::vector<variant> names;
    for (const std::string& name : builtin_function_names())
        names.push_back(str(name));
    const variant builtins(&names);
    // With no symbol table there are no user functions, so the built-in names make up the whole
    // list.
    EXPECT_EQ(shown(run("functions")), shown(builtins));

    function_symbol_table symbols;
    // Defined as b, then a, while the list expected below ends in a, b: user functions come in
    // name order.
    run("def b() 1; def a() 2", nullptr, &symbols);
    // Making the list variant took the names out of the vector, so they are copied back from it
    // before the user functions are added.
    for (size_t i = 0; i != builtins.num_elements(); ++i)
        names.push_back(builtins[i]);
    names.push_back(str("a"));
    names.push_back(str("b"));
    EXPECT_EQ(shown(run("functions", nullptr, &symbols)), shown(variant(&names)));
}

// Names known to the callable definition are read by slot, and a member read on a typed name
// compiles against that name's definition.
TEST(IdentifierExpression, SlotReadsAndTypeDefinitions) {
    const std::vector<std::string> item_names = {"value"};
    const formula_callable_definition_ptr item_def =
        create_formula_callable_definition(item_names.begin(), item_names.end());
    const std::vector<std::string> names = {"x", "obj"};
    const formula_callable_definition_ptr def =
        create_formula_callable_definition(names.begin(), names.end());
    // Entry 1 is obj. This link is what lets the parser resolve value in obj.value by slot; x has
    // no such link, hence the null checked below.
    def->get_mutable_entry(1)->type_definition = item_def.get();

    const slot_formula_callable_ptr item(new slot_formula_callable);
    item->set_names(&item_names);
    item->add(variant(40));
    const slot_formula_callable_ptr scope(new slot_formula_callable);
    scope->set_names(&names);
    scope->add(variant(2));
    scope->add(variant(item.get()));

    const formula_ptr x = parse("x", nullptr, def.get());
    // The value would be the same when read by name, so only the type of the node shows that the
    // slot is used.
    EXPECT_TRUE(dynamic_cast<const slot_identifier_expression*>(x->expression().get()));
    EXPECT_EQ(shown(x->execute(*scope)), "2");
    // The slot of value is looked up in item_def and that of x in def: 40 + 2.
    EXPECT_EQ(shown(parse("obj.value + x", nullptr, def.get())->execute(*scope)), "42");
    EXPECT_EQ(parse("obj", nullptr, def.get())->expression()->get_type_definition(),
              item_def.get());
    EXPECT_EQ(parse("x", nullptr, def.get())->expression()->get_type_definition(), nullptr);

    std::string id;
    // A slot read still reports its name, so code that asks for an identifier does not have to
    // know how it is read.
    EXPECT_TRUE(x->expression()->is_identifier(&id));
    EXPECT_EQ(id, "x");
    EXPECT_FALSE(parse("1 + y")->expression()->is_identifier(&id));
    // Without the definition the name stays a read by name.
    EXPECT_FALSE(dynamic_cast<const slot_identifier_expression*>(parse("x")->expression().get()));
}

TEST(FormulaExpression, CallStackHoldsTheTextsBeingEvaluated) {
    const boost::intrusive_ptr<recording_callable> rec(new recording_callable);
    EXPECT_EQ(shown(run("1 + probe * 2", rec.get())), "7");
    // Outermost first: the sum, its right operand and the read itself. Just what is still being
    // evaluated is there; the left operand 1 is not.
    const std::vector<std::string> expected = {"1 + probe * 2", "probe * 2", "probe"};
    EXPECT_EQ(rec->stack, expected);
    EXPECT_TRUE(variant_call_stack::entries.empty());
}

TEST(StringExpression, EscapesTabsAndInterpolation) {
    const map_formula_callable_ptr m = vars();
    m->add("x", variant(1));
    m->add("y", variant(2));
    // The doubled backslashes are for C++: the first row holds a backslash and an n, which become
    // a newline, while the second holds a real tab, which is dropped. A part runs from an opening
    // brace to the first closing one, so '{x}}' gives 1 and a brace. A brace with no partner stays
    // as text.
    expect_values(*m, {
                          {"'a\\nb'", "'a\nb'"},
                          {"'a\tb'", "'ab'"},
                          {"'a\\\\nb'", "'a\\\nb'"},
                          {"'x = {x}, y = {y}'", "'x = 1, y = 2'"},
                          {"'{x}{y}'", "'12'"},
                          {"'{x + y * 10}!'", "'21!'"},
                          {"'a}b{x}'", "'a}b1'"},
                          {"'{x} and {'", "'1 and {'"},
                          {"'{x}}'", "'1}'"},
                          {"'{ x }{'", "'1{'"},
                          {"~plain~", "'plain'"},
                      });
    // The text with its parts cut out, each value inserted where its part was.
    m->add("x", str(""));
    m->add("y", str(""));
    EXPECT_EQ(shown(run("'x = {x}, y = {y}'", m.get())), "'x = , y = '");
}

TEST(StringExpression, LiteralStringOnlyWithoutParts) {
    EXPECT_EQ(shown(string_expression("abc").literal_string()), "'abc'");
    // A string with parts has no value until it is evaluated, so it gives null; an opening brace
    // that is never closed makes no part and leaves the string literal.
    EXPECT_EQ(shown(string_expression("a{b}").literal_string()), "null()");
    EXPECT_EQ(shown(string_expression("a{b").literal_string()), "'a{b'");
}

TEST(StringExpression, VerbatimKeepsTheText) {
    // The setting is global and is read when a string expression is made: both strings are
    // evaluated after it is off and still keep their text. It is turned off before the checks so
    // that later cases do not inherit it.
    set_verbatim_strings(true);
    const string_expression tilde("Hello", true);
    const string_expression braces("a{b}\\n");
    set_verbatim_strings(false);
    const map_formula_callable_ptr m = vars();
    EXPECT_EQ(shown(tilde.evaluate(*m)), "'~Hello~'");
    EXPECT_EQ(shown(braces.evaluate(*m)), "'a{b}\\n'");
    EXPECT_EQ(shown(braces.literal_string()), "'a{b}\\n'");
}

TEST(StringExpression, PartsThatDoNotParse) {
    // Parts are parsed by the constructor, so a bad one throws there, before anything is
    // evaluated.
    EXPECT_THROW(string_expression("{1 +}"), formula_error);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The part ends at the first closing brace, which leaves the map's own opening brace without a
    // partner. The expected text is a regular expression, hence the escaped brace.
    EXPECT_DEATH(string_expression("{ {'a' -> 1} }"), "UNMATCHED BRACKET: \\{");
}

}  // namespace
