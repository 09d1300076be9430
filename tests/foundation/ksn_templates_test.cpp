/*
 * Checks how template definitions are stored, expanded by calls and refused, and tests the
 * underlying text substitution directly. The parsing tests supply a definition, then a call that
 * uses it, and inspect the resulting nodes or the parse error. Pointer comparisons show which
 * nodes are shared between calls. A definition has to be complete before its first call.
 */
#include "foundation/ksn_templates.hpp"

#include <gtest/gtest.h>

#include "foundation/ksn_parser.hpp"

namespace {

// Templates stay registered for the whole process, so every test uses names of its own.
ksn::node_ptr parse(const std::string& text) {
    return ksn::parse_ksn(text);
}
// Meant for texts holding only a template definition, which leave no element to return, hence the
// false argument and the dropped result.
void define(const std::string& text) {
    ksn::parse_ksn(text, false);
}

TEST(KsnTemplates, ArgumentsFillEveryPattern) {
    define("[template:unit t_fill( x , y )]\nname={x} and {x}\nplain=keep\nnested={y}\n[/unit]\n");
    ksn::const_node_ptr u = parse("[t_fill( a b ,4)]\n");
    EXPECT_EQ(u->name(), "unit");
    EXPECT_EQ(u->attr("name").str(), "a b and a b");
    EXPECT_EQ(u->attr("nested").str(), "4");
    EXPECT_EQ(u->attr("name").filename(), nullptr);
    EXPECT_EQ(u->attr("name").line(), -1);
    ASSERT_NE(u->attr("plain").filename(), nullptr);
    EXPECT_EQ(u->attr("plain").line(), 3);
    EXPECT_TRUE(u->attr_order().empty());
}

TEST(KsnTemplates, UnchangedBodiesAreShared) {
    ksn::const_node_ptr doc = parse(
        "[doc]\n"
        "[template:fixed t_share()]\na=1\n[inner]\n[/inner]\n[/fixed]\n"
        "[template:half t_half(v)]\n[same]\nq=1\n[/same]\n[changes]\nw={v}\n[/changes]\n[/half]\n"
        "[t_share()]\n[t_share()]\n[t_half(9)]\n"
        "[/doc]\n");
    // The two definitions add no children; only the three calls do.
    ASSERT_EQ(doc->end_children() - doc->begin_children(), 3);
    EXPECT_EQ(*doc->begin_children(), *(doc->begin_children() + 1));
    ksn::const_node_ptr half = *(doc->begin_children() + 2);
    EXPECT_EQ(half->get_child("changes")->attr("w").str(), "9");
    ksn::const_node_ptr again = parse("[t_half(9)]\n");
    // The changed attribute sits below the root, so each call builds a new root and a new changes
    // node, while the untouched same node is reused.
    EXPECT_NE(half, again);
    EXPECT_EQ(half->get_child("same"), again->get_child("same"));
}

TEST(KsnTemplates, NamesAreNeverSubstituted) {
    ksn::const_node_ptr u =
        parse("[template:e{p} t_names(p)]\nv={p}\n[c{p}]\n[/c{p}]\n[/e{p}]\n[t_names(1)]\n");
    EXPECT_EQ(u->name(), "e{p}");
    EXPECT_EQ(u->attr("v").str(), "1");
    EXPECT_NE(u->get_child("c{p}"), nullptr);
}

TEST(KsnTemplates, InsertedTextIsSearchedByLaterParameters) {
    // Parameters are applied in order: a turns <{a}> into <{b}>, then b turns that into <2>.
    ksn::const_node_ptr u = parse("[template:e t_later(a,b)]\nv=<{a}>\n[/e]\n[t_later({b},2)]\n");
    EXPECT_EQ(u->attr("v").str(), "<2>");
}

TEST(KsnTemplates, PrefixedCallOpensAnElement) {
    // The element takes its name from the prefix, not from body, and stays open until [/item], so
    // own joins the attributes that came from the template.
    ksn::const_node_ptr doc = parse(
        "[doc]\n[template:body t_open(n)]\nn={n}\nkept=1\n[part]\n[/part]\n[/body]\n"
        "# note\n[item:t_open(5)]\nown=2\n[/item]\n[/doc]\n");
    ksn::const_node_ptr item = doc->get_child("item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->attr("n").str(), "5");
    EXPECT_EQ(item->attr("kept").str(), "1");
    EXPECT_EQ(item->attr("own").str(), "2");
    EXPECT_NE(item->get_child("part"), nullptr);
    EXPECT_EQ(item->get_comment(), "# note\n");
}

TEST(KsnTemplates, Errors) {
    define("[template:e t_err(a,b)]\nv={a}{b}\n[/e]\n");
    // The extra brace lets inserted text complete the pattern again: with the argument {a, x{a}}y
    // becomes x{a}y, which still contains {a}.
    define("[template:e t_loop(a)]\nv=x{a}}y\n[/e]\n");
    // Argument count errors name the element e, not the template, and carry no line prefix. A
    // space before the parenthesis belongs to the looked-up name. A template is unknown inside its
    // own body, which rules out recursive calls.
    const std::pair<std::string, std::string> cases[] = {
        {"[t_err(1,,)]\n", "incorrect number of arguments when calling 'e'\n"},
        {"[t_err(1)]\n", "incorrect number of arguments when calling 'e'\n"},
        {"[t_err (1,2)]\n", " line 1: unrecognized template call: 't_err '\n"},
        {"[t_nowhere()]\n", " line 1: unrecognized template call: 't_nowhere'\n"},
        {"[template:nospace]\n[/nospace]\n",
         " line 1: no template name found for template 'nospace'"},
        {"[template:e t_noargs]\n[/e]\n", " line 1: no arg list found for template 'e t_noargs'"},
        {"[template:e t_back)(]\n[/e]\n", " line 1: no arg list found for template 'e t_back)('"},
        {"[template:e t_self()]\n[t_self()]\n[/e]\n",
         " line 2: unrecognized template call: 't_self'\n"},
        {"[a]\n[/a]\n[template:e t_late()]\n[/e]\n", " line 3: multiple root elements found"},
        {"[t_loop({a})]\n",
         " line 1: template argument '{a}' keeps matching its own pattern '{a}' when calling "
         "'e'\n"},
        {"[t_loop({a)]\n",
         " line 1: template argument '{a' keeps matching its own pattern '{a}' when calling "
         "'e'\n"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.first);
            ADD_FAILURE() << "no error for: " << c.first;
        } catch (const ksn::parse_error& e) {
            EXPECT_EQ(c.second, e.message) << c.first;
        }
    }
}

TEST(KsnTemplates, SubstituteAttrReportsReplacements) {
    std::string out;
    EXPECT_TRUE(ksn::substitute_attr("{x}-{x}", {"{x}"}, {"1"}, out));
    EXPECT_EQ(out, "1-1");
    // With no match the result is false, but out still receives the text.
    EXPECT_FALSE(ksn::substitute_attr("none", {"{x}"}, {"1"}, out));
    EXPECT_EQ(out, "none");
    // A match made of inserted text and text after it, or of text before it and inserted text:
    // refused, not repeated.
    EXPECT_THROW(ksn::substitute_attr("{x}}", {"{x}"}, {"}}{x{x"}, out), ksn::template_error);
    // Here the first brace stays and x} is inserted after it, giving {x} again.
    EXPECT_THROW(ksn::substitute_attr("{{x}", {"{x}"}, {"x}"}, out), ksn::template_error);
    // Each parameter works on the text the previous one left.
    EXPECT_TRUE(ksn::substitute_attr("{a}{b}", {"{a}", "{b}"}, {"{b}", "2"}, out));
    // The first parameter gives {b}{b}, and the second then replaces both.
    EXPECT_EQ(out, "22");

    // Many replacements in a long text take linear time; the result may not exceed its bound.
    std::string many;
    for (int i = 0; i < 300000; ++i)
        many += "{x}.";
    EXPECT_TRUE(ksn::substitute_attr(many, {"{x}"}, {"ab"}, out));
    // Each four-character "{x}." shrinks to the three characters "ab.", so 1,200,000 characters
    // become 900,000.
    EXPECT_EQ(many.size() / 4 * 3, out.size());
    EXPECT_EQ(out.substr(0, 6), "ab.ab.");
    // Now each piece grows to five characters, 1,500,000 in all, above the 1,200,000 passed as the
    // bound.
    EXPECT_THROW(ksn::substitute_attr(many, {"{x}"}, {"abcd"}, out, many.size()),
                 ksn::template_error);
}

TEST(KsnTemplates, ArgumentCountsMustMatch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string out;
    // A count mismatch ends the process instead of throwing template_error. The parentheses are
    // escaped because the expected text is a regular expression.
    EXPECT_DEATH(ksn::substitute_attr("{x}", {"{x}"}, {}, out),
                 "arg_names.size\\(\\) == arg_values.size\\(\\)");
    EXPECT_DEATH(ksn::substitute(std::make_shared<ksn::node>("e"), {}, {"1"}),
                 "arg_names.size\\(\\) == arg_values.size\\(\\)");
}

}  // namespace
