/*
 * Checks how formulas see a document element through a view, with and without a schema. A read on
 * the node view gives an attribute, converted by the schema's declared type if there is one and as
 * text otherwise, or goes on to the view of the children behind "elements". A write goes the other
 * way, turning a value into attribute text on the element itself. The views refer to the live
 * tree, so the tests compare the elements behind them rather than the view objects, which are made
 * anew by child lookups. The schema's conversion is also tested directly, without a view.
 */
#include "formula/ksn_node_callable.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_schema.hpp"

namespace {

// A schema for [thing] elements; rules are quoted so that brackets stay part of the text.
ksn::schema thing_schema() {
    // Names with a leading underscore declare child elements, the others attributes. So _item
    // allows many [item] children and _part at most one [part], and both are asked for without the
    // underscore.
    return ksn::schema(
        ksn::parse_ksn("[thing]\n"
                       "x=\"optional integer\"\n"
                       "flag=\"optional boolean\"\n"
                       "pair=\"optional list[2] integer\"\n"
                       "names=\"optional list string\"\n"
                       "label=\"optional string\"\n"
                       "code=\"optional formula\"\n"
                       "word=\"optional re [a-z]+\"\n"
                       "_item=\"repeated item\"\n"
                       "_part=\"optional part\"\n"
                       "[/thing]\n"));
}

// Each call makes a separate view object, so two views of one node are different callables.
ksn::node_callable_ptr view_of(const ksn::node_ptr& n) {
    return ksn::node_callable_ptr(new ksn::node_callable(n));
}

// Gives null for a value that is not a node view. The pointer does not own the element, so it is
// only good while the tree is alive.
const ksn::node* wrapped(const variant& v) {
    const ksn::node_callable* view = v.try_convert<const ksn::node_callable>();
    return view ? view->get_node().get() : nullptr;
}

TEST(KsnNodeCallable, WithoutSchemaAttributesAreTextsAndEmptyIsNull) {
    ksn::node_ptr n = ksn::parse_ksn("[thing]\nx=5\nblank=\"\"\n[/thing]\n");
    ksn::node_callable_ptr view = view_of(n);

    const variant x = view->query_value("x");
    // Without a declared type the digits stay a string; nothing is guessed from their look.
    ASSERT_TRUE(x.is_string());
    EXPECT_EQ(x.as_string(), "5");
    EXPECT_TRUE(view->query_value("y").is_null());
    // An attribute that is present but blank reads the same as one that is absent.
    EXPECT_TRUE(view->query_value("blank").is_null());
    EXPECT_TRUE(view->query_value("_type").is_null());
    // Both names give the very object that was asked, not a second view of the same element.
    EXPECT_EQ(view->query_value("node").as_callable(), view.get());
    EXPECT_EQ(view->query_value("self").as_callable(), view.get());

    const variant elements = view->query_value("elements");
    ASSERT_TRUE(elements.is_callable());
    // Unlike the views of single children, the elements view is kept and given again; the first
    // one is still held here, so equal addresses mean the same object.
    EXPECT_EQ(view->query_value("elements").as_callable(), elements.as_callable());
}

TEST(KsnNodeCallable, SchemaTypesDeclaredAttributesAndSendsOtherKeysToChildren) {
    const ksn::schema s = thing_schema();
    ksn::node_ptr n = ksn::parse_ksn(
        "[thing]\nx=5\nflag=yes\npair=\"3, 4\"\nlabel=hi\n[item]\n[/item]\n[/thing]\n");
    // The node is given the schema's address. The schema is declared before the node and so
    // outlives it.
    n->set_schema(&s);
    ksn::node_callable_ptr view = view_of(n);

    EXPECT_EQ(view->query_value("_type").as_string(), "thing");
    const variant x = view->query_value("x");
    ASSERT_TRUE(x.is_int());
    EXPECT_EQ(x.as_int(), 5);
    // Booleans arrive as the ints 1 and 0.
    EXPECT_EQ(view->query_value("flag").as_int(), 1);
    EXPECT_EQ(view->query_value("pair").string_cast(), "3, 4");
    EXPECT_EQ(view->query_value("label").as_string(), "hi");
    // A declared attribute that is absent converts the empty text.
    const variant names = view->query_value("names");
    // With a declared list type the absent attribute is an empty list, where a view without a
    // schema would answer null.
    ASSERT_TRUE(names.is_list());
    EXPECT_EQ(names.num_elements(), 0u);

    // No attribute of this name is declared, so the key goes to the children; a repeated child
    // gives a list even when there is just one.
    const variant items = view->query_value("item");
    ASSERT_TRUE(items.is_list());
    ASSERT_EQ(items.num_elements(), 1u);
    EXPECT_EQ(wrapped(items[0]), n->get_child("item").get());
    // Not declared and no such child: the children view answers null for a single child.
    EXPECT_TRUE(view->query_value("part").is_null());
}

TEST(KsnSchema, AttributeToVariantConvertsByTheDeclaredType) {
    const ksn::schema s = thing_schema();
    // Integers skip leading blanks, take a sign and stop at the first other character, giving 0 if
    // there were no digits. They wrap at 32 bits: 4294967301 is 4294967296 + 5, hence 5. Booleans
    // match exact lower-case words, so Yes is 0. Lists trim their items and drop empty ones, while
    // plain strings keep their blanks. Formulas stay unevaluated text.
    const struct {
        const char* name;
        const char* text;
        variant::TYPE type;
        const char* result;  // string_cast of the value
    } cases[] = {
        {"x", "5", variant::TYPE_INT, "5"},
        {"x", "  -12abc", variant::TYPE_INT, "-12"},
        {"x", "+7", variant::TYPE_INT, "7"},
        {"x", "abc", variant::TYPE_INT, "0"},
        {"x", "4294967301", variant::TYPE_INT, "5"},
        {"flag", "yes", variant::TYPE_INT, "1"},
        {"flag", "true", variant::TYPE_INT, "1"},
        {"flag", "no", variant::TYPE_INT, "0"},
        {"flag", "false", variant::TYPE_INT, "0"},
        {"flag", "Yes", variant::TYPE_INT, "0"},
        {"pair", "3, 4", variant::TYPE_LIST, "3, 4"},
        {"pair", ",3,, 4 ,", variant::TYPE_LIST, "3, 4"},
        {"names", " a , b c ", variant::TYPE_LIST, "a, b c"},
        {"label", " 5 ", variant::TYPE_STRING, " 5 "},
        {"code", "x+1", variant::TYPE_STRING, "x+1"},
        {"word", "abc", variant::TYPE_STRING, "abc"},
        {"undeclared", "12", variant::TYPE_STRING, "12"},
    };
    for (const auto& c : cases) {
        const variant v = s.attribute_to_variant(c.name, c.text);
        // The type is compared as well because the int 5 and the string "5" have the same
        // string_cast.
        EXPECT_EQ(v.type(), c.type) << c.name << "=" << c.text;
        EXPECT_EQ(v.string_cast(), c.result) << c.name << "=" << c.text;
    }
    const variant pair = s.attribute_to_variant("pair", "3, 4");
    // The printed form of a list hides the type of its items, so that is checked separately.
    EXPECT_TRUE(pair[0].is_int());
    EXPECT_TRUE(pair[1].is_int());
    EXPECT_TRUE(s.attribute_to_variant("names", "a")[0].is_string());
}

TEST(KsnNodeCallable, AssignmentStoresTheUserFacingText) {
    ksn::node_ptr n = ksn::parse_ksn("[thing]\nx=5\n[/thing]\n");
    ksn::node_callable_ptr view = view_of(n);
    std::vector<variant> items = {variant(1), variant("b")};
    // Decimals are held in thousandths, so raw 1500 is written 1.500. Strings get no quotes or
    // escapes, null becomes 0, and list items are joined with a comma and a blank.
    const struct {
        variant value;
        const char* text;
    } cases[] = {
        {variant(decimal::from_raw_value(1500)), "1.500"},
        {variant("a'b"), "a'b"},
        {variant(), "0"},
        {variant(&items), "1, b"},
    };
    for (const auto& c : cases) {
        view->set_value("x", c.value);
        EXPECT_EQ(n->attr("x").str(), c.text);
        // A value assigned by a formula has no place in a source file, which shows as a null file
        // name and line -1.
        EXPECT_EQ(n->attr("x").filename(), nullptr);
        EXPECT_EQ(n->attr("x").line(), -1);
    }
    // Assignments are not added to the attribute write order.
    view->set_value("fresh", variant(3));
    EXPECT_EQ(n->attr("fresh").str(), "3");
    EXPECT_EQ(n->attr_order().size(), 1u);
}

TEST(KsnNodeElementsCallable, WithoutSchemaNamesGiveListsOrNull) {
    ksn::node_ptr n = ksn::parse_ksn(
        "[thing]\n[item]\nn=1\n[/item]\n[other_kind]\n[/other_kind]\n[item]\nn=2\n[/item]\n"
        "[/thing]\n");
    const variant children = view_of(n)->query_value("elements");

    const variant items = children.query_value("item");
    ASSERT_TRUE(items.is_list());
    ASSERT_EQ(items.num_elements(), 2u);
    EXPECT_EQ(items[0].query_value("n").as_string(), "1");
    EXPECT_EQ(items[1].query_value("n").as_string(), "2");
    // Names are compared whole: other does not find [other_kind]. Without a schema, no match means
    // null rather than an empty list.
    EXPECT_TRUE(children.query_value("other").is_null());

    const variant all = children.query_value("_all");
    ASSERT_EQ(all.num_elements(), 3u);
    const char* order[] = {"item", "other_kind", "item"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(wrapped(all[i])->name(), order[i]);
    // The third child overall is the second [item], so both routes must reach the same element.
    EXPECT_EQ(wrapped(all[2]), wrapped(items[1]));

    // Every lookup makes fresh views: same element, distinct objects.
    const variant again = children.query_value("item");
    EXPECT_EQ(wrapped(again[0]), wrapped(items[0]));
    // Views compare by identity, so equality of two values does not tell whether they show the
    // same element.
    EXPECT_FALSE(again[0] == items[0]);

    // The node view and the node pointer are temporaries gone after this statement, so the
    // elements view has to keep what the next lookup reads.
    const variant none = view_of(ksn::parse_ksn("[empty]\n[/empty]\n"))->query_value("elements");
    const variant no_children = none.query_value("_all");
    ASSERT_TRUE(no_children.is_list());
    EXPECT_EQ(no_children.num_elements(), 0u);
}

TEST(KsnNodeElementsCallable, SchemaDecidesBetweenOneChildAndAList) {
    const ksn::schema s = thing_schema();
    ksn::node_ptr with = ksn::parse_ksn("[thing]\n[part]\nn=1\n[/part]\n[/thing]\n");
    ksn::node_ptr without = ksn::parse_ksn("[thing]\n[/thing]\n");
    with->set_schema(&s);
    without->set_schema(&s);
    const variant with_children = view_of(with)->query_value("elements");
    const variant without_children = view_of(without)->query_value("elements");

    // [part] is declared as not repeatable, so the answer is the child's view itself, or null when
    // there is none, and no list to index.
    const variant part = with_children.query_value("part");
    ASSERT_TRUE(part.is_callable());
    EXPECT_EQ(wrapped(part), with->get_child("part").get());
    EXPECT_TRUE(without_children.query_value("part").is_null());

    // Repeatable (declared or not): the empty list rather than null.
    for (const char* name : {"item", "undeclared"}) {
        const variant v = without_children.query_value(name);
        ASSERT_TRUE(v.is_list()) << name;
        EXPECT_EQ(v.num_elements(), 0u) << name;
    }
}

TEST(KsnNodeElementsCallable, ViewsOfChildrenChangeTheDocumentAndChildrenCannotBeSet) {
    ksn::node_ptr n = ksn::parse_ksn("[thing]\n[a]\n[/a]\n[b]\n[/b]\n[/thing]\n");
    const variant children = view_of(n)->query_value("elements");
    const variant all = children.query_value("_all");
    // Index 1 is [b], the second child. The cast is needed because as_callable gives a const
    // pointer, while set_value changes the element.
    const_cast<game_logic::formula_callable*>(all[1].as_callable())->set_value("k", variant(7));
    EXPECT_EQ(n->get_child("b")->attr("k").str(), "7");
    EXPECT_FALSE(n->get_child("a")->has_attr("k"));

    diagnostics::capture printed;
    const_cast<game_logic::formula_callable*>(children.as_callable())->set_value("a", variant(1));
    EXPECT_EQ(printed.take(), "ERROR: cannot set key 'a' on object\n");
    // The refused write must leave no trace, neither as a new child nor as an attribute of the
    // parent.
    EXPECT_EQ(n->end_children() - n->begin_children(), 2);
    EXPECT_FALSE(n->has_attr("a"));
}

TEST(KsnNodeCallableDeathTest, ViewOverNoElementIsFatal) {
    // This style runs the test program again for the dying statement instead of only forking,
    // which is more dependable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ksn::node_callable(ksn::node_ptr()), "a node view needs an element");
}

}  // namespace
