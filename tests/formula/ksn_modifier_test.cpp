/*
 * Builds modifiers from script text, applies them to small parsed trees and checks the trees
 * afterwards. Most tests go through one helper that parses the script, constructs the modifier,
 * parses a new document and changes it in place. The expectations pin down an order of work:
 * [children] elements first, then [set], then [set_str], each seeing what the earlier ones left.
 * Formulas are parsed when the modifier is constructed, so a bad one fails before there is a tree
 * to change.
 */
#include "formula/ksn_modifier.hpp"

#include <gtest/gtest.h>

#include "formula/formula_expression.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"

namespace {

// Keeps document order and repeated names, so a comparison also catches a child added twice or in
// the wrong place.
std::vector<std::string> child_names(const ksn::const_node_ptr& n) {
    std::vector<std::string> names;
    for (auto it = n->begin_children(); it != n->end_children(); ++it)
        names.push_back((*it)->name());
    return names;
}

// Applies a script (the body of a [variation]) to a document and gives the changed document.
ksn::node_ptr modified(const std::string& script, const std::string& document) {
    // The closing tag is appended directly, so a script has to end with a newline for the tag to
    // start its own line.
    const ksn::modifier m(ksn::parse_ksn("[variation]\n" + script + "[/variation]\n"));
    ksn::node_ptr doc = ksn::parse_ksn(document);
    m.modify(doc);
    return doc;
}

// The single written attribute and the two children are counted on below: expected child lists
// start from item and other, and the write order holds one entry.
const char* const base_doc = "[root]\nx=1\n[item]\n[/item]\n[other]\n[/other]\n[/root]\n";

TEST(KsnModifier, ChildrenAddAddIfNotPresentAndRemove) {
    const struct {
        const char* attributes;
        std::vector<std::string> children;
    } cases[] = {
        {"add=\"a, b\"", {"item", "other", "a", "b"}},
        {"add=\"a,a\"", {"item", "other", "a", "a"}},
        {"add_if_not_present=\"item, a, a\"", {"item", "other", "a"}},
        {"remove=\"item\"", {"other"}},
        {"add=\"item, a\"\nremove=\"item, missing\"", {"other", "a"}},
        {"add=\",, \"", {"item", "other"}},
    };
    // With "item, a" added and "item, missing" removed, the children grow to item, other, item, a,
    // then both items go and the unknown name is ignored, leaving other, a. Removing first would
    // have left the new item in place. In "item, a, a" for add_if_not_present, the second a finds
    // the one just added.
    for (const auto& c : cases) {
        const ksn::node_ptr doc = modified(
            std::string("[children]\n_target=node\n") + c.attributes + "\n[/children]\n", base_doc);
        EXPECT_EQ(child_names(doc), c.children) << c.attributes;
    }

    // Added elements are empty: no attributes, children or schema.
    const ksn::node_ptr doc = modified("[children]\n_target=node\nadd=a\n[/children]\n", base_doc);
    const ksn::const_node_ptr added = doc->get_child("a");
    EXPECT_EQ(added->begin_attr(), added->end_attr());
    EXPECT_EQ(added->begin_children(), added->end_children());
    EXPECT_EQ(added->get_schema(), nullptr);
}

// A target formula may give a node view or lists nested to some depth; numbers and texts select
// nothing, so 'node' in quotes is not looked up as a name.
TEST(KsnModifier, TargetsAreWalkedThroughListsAndOtherValuesAreLeftAlone) {
    const char* doc_text = "[root]\n[item]\n[/item]\n[item]\n[/item]\n[other]\n[/other]\n[/root]\n";
    const struct {
        const char* target;
        std::vector<std::string> marked;  // names of the children that got k=1
        bool root_marked;
    } cases[] = {
        {"elements.item", {"item", "item"}, false},
        {"[[node], [elements.other]]", {"other"}, true},
        {"elements._all", {"item", "item", "other"}, false},
        {"0", {}, false},
        {"'node'", {}, false},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        // Both elements use the same target, so each selected node should gain a child and an
        // attribute together.
        const ksn::node_ptr doc = modified(std::string("[children]\n_target=\"") + c.target +
                                               "\"\nadd=new\n[/children]\n" + "[set]\n_target=\"" +
                                               c.target + "\"\nk=1\n[/set]\n",
                                           doc_text);
        std::vector<std::string> marked;
        for (auto it = doc->begin_children(); it != doc->end_children(); ++it) {
            if ((*it)->attr("k").str() == "1") marked.push_back((*it)->name());
            // The root's own added child is visited here too; it has neither mark, so the two
            // sides still agree.
            EXPECT_EQ((*it)->attr("k").str() == "1", (*it)->get_child("new") != nullptr)
                << c.target;
        }
        EXPECT_EQ(marked, c.marked) << c.target;
        EXPECT_EQ(doc->has_attr("k"), c.root_marked) << c.target;
        EXPECT_EQ(doc->get_child("new") != nullptr, c.root_marked) << c.target;
    }
}

TEST(KsnModifier, OtherCallablesGetOnlyTheirAttributesThroughTheirOwnSetValue) {
    diagnostics::capture printed;
    const ksn::node_ptr doc = modified(
        "[children]\n_target=elements\nadd=a\n[/children]\n"
        "[set]\n_target=elements\nk=1\n[/set]\n",
        base_doc);
    // Comparing the whole output shows that [children] passes over the elements view silently,
    // while [set] hands it the key and the view itself refuses.
    EXPECT_EQ(printed.take(), "ERROR: cannot set key 'k' on object\n");
    EXPECT_EQ(child_names(doc), (std::vector<std::string>{"item", "other"}));
    EXPECT_FALSE(doc->has_attr("k"));
}

TEST(KsnModifier, SetsRunInNameOrderAfterEveryChildrenElement) {
    // The script lists its elements in the reverse of the order they run in, and b before a, so
    // running it as written would give different values.
    const ksn::node_ptr doc = modified(
        "[set_str]\n_target=node\nlabel=\"x is {x}\"\nplain=\"just text\"\n[/set_str]\n"
        "[set]\n_target=\"elements.a\"\nk=1\n[/set]\n"
        "[set]\n_target=node\nb=a\na=7\nx=b\n[/set]\n"
        "[children]\n_target=node\nadd=a\n[/children]\n",
        base_doc);
    // [children] first: the new [a] exists when [set] looks for it.
    EXPECT_EQ(doc->get_child("a")->attr("k").str(), "1");
    // In name order: b reads the 7 that a has just stored, and x the b after it.
    EXPECT_EQ(doc->attr("a").str(), "7");
    EXPECT_EQ(doc->attr("b").str(), "7");
    EXPECT_EQ(doc->attr("x").str(), "7");
    // [set_str] last: it sees the x that [set] wrote.
    EXPECT_EQ(doc->attr("label").str(), "x is 7");
    // Text without braces is stored as it stands.
    EXPECT_EQ(doc->attr("plain").str(), "just text");
    // Set attributes stay out of the write order.
    EXPECT_EQ(doc->attr_order().size(), 1u);
}

TEST(KsnModifier, OneModifierChangesEveryTreeItIsAppliedTo) {
    const ksn::modifier m(ksn::parse_ksn(
        "[variation]\n[children]\n_target=node\nadd=a\n[/children]\n[/variation]\n"));
    for (int n = 0; n != 2; ++n) {
        // A new tree for each round, because modify changes the tree it gets; on a shared one the
        // second round would find an a already there.
        const ksn::node_ptr doc = ksn::parse_ksn(base_doc);
        m.modify(doc);
        EXPECT_EQ(child_names(doc), (std::vector<std::string>{"item", "other", "a"}));
    }
}

TEST(KsnModifier, FormulaThatDoesNotParseMakesNoModifier) {
    for (const char* script : {"[children]\n_target=\"1 +\"\n[/children]\n",
                               "[set]\n_target=node\nk=\"1 +\"\n[/set]\n"}) {
        // One capture per script, so each must write its own parse report and cannot pass on the
        // previous one's.
        diagnostics::capture printed;
        EXPECT_THROW(ksn::modifier(ksn::parse_ksn("[v]\n" + std::string(script) + "[/v]\n")),
                     game_logic::formula_error)
            << script;
        EXPECT_NE(printed.take().find("ERROR WHILE PARSING AT "), std::string::npos);
    }
}

}  // namespace
