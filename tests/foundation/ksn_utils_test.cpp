/*
 * Exercises the helpers that copy, merge and search KSN trees. Trees come from parsed text or are
 * built node by node, helpers run on them, and the result is read back through the node interface.
 * Comparing pointers is central, because it tells a child that was copied from a base element that
 * is shared. Where copying prints a report, a diagnostics capture collects it, and taking the text
 * empties the capture for the next check.
 */
#include "foundation/ksn_utils.hpp"

#include <gtest/gtest.h>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"

namespace {

// Renders a child as name and id, so one vector comparison covers the number, order and origin of
// the children.
std::vector<std::string> child_names(const ksn::const_node_ptr& n) {
    std::vector<std::string> names;
    for (auto it = n->begin_children(); it != n->end_children(); ++it) {
        names.push_back((*it)->name() + "=" + (*it)->attr("id").str());
    }
    return names;
}

TEST(KsnUtils, DeepCopyReportsAndSharesBaseElements) {
    ksn::node_ptr doc = ksn::parse_ksn(
        "# top\n[doc]\na=1\n[base:t]\nz=3\n[/t]\n[t]\n[/t]\n"
        "[mid]\n[base:u]\n[/u]\n[leaf]\nb=2\n[/leaf]\n[/mid]\n[/doc]\n");
    diagnostics::capture printed;
    ksn::node_ptr copy = ksn::deep_copy(doc);
    // A line names the parent, then the base element, with the outer parent first: doc holds t,
    // and mid, one level down, holds u.
    EXPECT_EQ(printed.take(), "COPY: doc -> t\nCOPY: mid -> u\n");

    EXPECT_NE(doc, copy);
    EXPECT_EQ(copy->get_comment(), "# top\n");
    EXPECT_EQ(copy->attr("a").str(), "1");
    // The base element is the same object in both trees, while the child of that name is a new
    // one.
    EXPECT_EQ(doc->get_base_element("t"), copy->get_base_element("t"));
    EXPECT_NE(doc->get_child("t"), copy->get_child("t"));
    EXPECT_EQ(copy->get_child("mid")->get_child("leaf")->attr("b").str(), "2");
    EXPECT_EQ(copy->attr_order().size(), 1u);

    // A copy of a base element is a plain element.
    ksn::node_ptr base = std::const_pointer_cast<ksn::node>(doc->get_base_element("t"));
    EXPECT_EQ(ksn::deep_copy(base)->prefix(), "");
    EXPECT_EQ(printed.take(), "");
    // Writing through the original's pointer shows in the copy, because both trees hold this node.
    base->set_attr("z", ksn::value("changed"));
    EXPECT_EQ(copy->get_base_element("t")->attr("z").str(), "changed");

    // The line names the base element itself, not the name it is held under.
    ksn::node_ptr holder = std::make_shared<ksn::node>("h");
    holder->set_base_element("held", std::make_shared<ksn::node>("real"));
    EXPECT_NE(ksn::deep_copy(holder)->get_base_element("held"), nullptr);
    EXPECT_EQ(printed.take(), "COPY: h -> real\n");
}

// A walk that called itself for a child would nest 200000 calls here, which can exhaust the stack.
TEST(KsnUtils, DeepCopyWalksADeepChainWithoutRecursion) {
    const int depth = 200000;
    ksn::node_ptr root = std::make_shared<ksn::node>("e");
    ksn::node_ptr n = root;
    for (int i = 1; i < depth; ++i) {
        ksn::node_ptr child = std::make_shared<ksn::node>("e");
        n->add_child(child);
        n = child;
    }
    n->set_attr("leaf", ksn::value("yes"));
    ksn::const_node_ptr copy = ksn::deep_copy(root);
    // Counting starts at 1 for the root, and 199999 descents bring it to the full depth.
    int levels = 1;
    while (copy->begin_children() != copy->end_children()) {
        // The assignment takes its reference to the child before it releases the parent, so the
        // rest of the chain survives.
        copy = *copy->begin_children();
        ++levels;
    }
    EXPECT_EQ(depth, levels);
    EXPECT_EQ(copy->attr("leaf").str(), "yes");
}

TEST(KsnUtils, MergeOverAppendsCopiesAndKeepsTheSource) {
    ksn::node_ptr source =
        ksn::parse_ksn("[s]\nx=new\n# cx\ny=2\n[c]\nid=s1\n[/c]\n[base:b]\n[/b]\n[/s]\n");
    ksn::node_ptr target = ksn::parse_ksn("# keep\n[t]\nx=old\nw=1\n[c]\nid=t1\n[/c]\n[/t]\n");
    ksn::merge_over(source, target);
    EXPECT_EQ(target->get_comment(), "# keep\n");
    EXPECT_EQ(target->attr("x").str(), "new");
    EXPECT_EQ(target->attr("w").str(), "1");
    EXPECT_EQ(target->get_attr_comment("y"), "# cx\n");
    EXPECT_EQ(source->get_base_element("b"), target->get_base_element("b"));
    EXPECT_EQ(child_names(target), (std::vector<std::string>{"c=t1", "c=s1"}));
    EXPECT_NE(source->get_child("c"), *(target->begin_children() + 1));
    EXPECT_EQ(child_names(source), (std::vector<std::string>{"c=s1"}));
    // The merged y is set but not added to the order list, which still holds the target's own two
    // names.
    EXPECT_EQ(std::vector<std::string>(target->attr_order().begin(), target->attr_order().end()),
              (std::vector<std::string>{"x", "w"}));

    // The first merge left "# keep" alone because the source had no comment; now it has one, which
    // replaces it.
    source->set_comment("# replaced\n");
    ksn::merge_over(source, target);
    EXPECT_EQ(target->get_comment(), "# replaced\n");

    // The target holds t1 and two copies of s1. Merging it into itself must append copies of just
    // those three, giving 6, and not chase its own growing list.
    ksn::merge_over(target, target);
    EXPECT_EQ(child_names(target).size(), 6u);
}

TEST(KsnUtils, CopyAttributesReplacesCommentsOnlyWhenGiven) {
    ksn::node_ptr source = ksn::parse_ksn("[s]\na=1\n# cb\nb=2\n[/s]\n");
    ksn::node_ptr target = ksn::parse_ksn("[t]\n# ta\na=0\n# tb\nb=0\n[/t]\n");
    ksn::copy_attributes(source, target);
    EXPECT_EQ(target->attr("a").str(), "1");
    EXPECT_EQ(target->attr("a").line(), 2);
    EXPECT_EQ(target->get_attr_comment("a"), "# ta\n");
    EXPECT_EQ(target->get_attr_comment("b"), "# cb\n");
}

TEST(KsnUtils, CopyOverReplacesAttributesAndChildren) {
    ksn::node_ptr source = ksn::parse_ksn("[s]\na=1\n[c]\nid=s\n[/c]\n[/s]\n");
    ksn::node_ptr target = ksn::parse_ksn("# own\n[t]\nb=1\n[c]\nid=t\n[/c]\n[/t]\n");
    ksn::copy_over(source, target);
    EXPECT_FALSE(target->has_attr("b"));
    EXPECT_EQ(target->attr("a").str(), "1");
    EXPECT_EQ(child_names(target), (std::vector<std::string>{"c=s"}));
    EXPECT_EQ(target->get_comment(), "# own\n");
    EXPECT_EQ(target->attr_order().size(), 1u);
}

TEST(KsnUtils, GetVectorInt) {
    ksn::node_ptr n = std::make_shared<ksn::node>("n");
    // Blank pieces are dropped, and a piece gives the number it starts with: 0 for "abc", 5 for
    // "5x". 4294967297 is 2^32 + 1 and keeps its low 32 bits, 1.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {" 1 , 2,, 3 ", {1, 2, 3}},
        {"4,abc,5x", {4, 0, 5}},
        {"-7", {-7}},
        {"4294967297", {1}},
        {"", {}},
    };
    for (const auto& c : cases) {
        n->set_attr("v", ksn::value(c.first));
        EXPECT_EQ(c.second, ksn::get_vector_int(n, "v")) << c.first;
    }
    EXPECT_TRUE(ksn::get_vector_int(n, "absent").empty());
}

TEST(KsnUtils, ChildrenByName) {
    ksn::node_ptr doc = ksn::parse_ksn(
        "[doc]\n[c]\nid=1\n[/c]\n[d]\n[/d]\n[c]\nid=2\nk=v\n[/c]\n[c]\nid=3\nk=v\n[/c]\n[/doc]\n");
    EXPECT_EQ(ksn::find_child_with_attribute(doc, "c", "k", "v")->attr("id").str(), "2");
    // The first c has no k at all, and an absent attribute matches the empty value.
    EXPECT_EQ(ksn::find_child_with_attribute(doc, "c", "k", "")->attr("id").str(), "1");
    EXPECT_EQ(ksn::find_child_with_attribute(doc, "c", "k", "w"), nullptr);

    const std::vector<ksn::node_ptr> c = ksn::child_nodes(doc, "c");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[2]->attr("id").str(), "3");
    const std::vector<ksn::const_node_ptr> d = ksn::child_nodes(ksn::const_node_ptr(doc), "d");
    EXPECT_EQ(d.size(), 1u);
    EXPECT_TRUE(ksn::child_nodes(ksn::node_ptr(), "c").empty());
    EXPECT_TRUE(ksn::child_nodes(ksn::const_node_ptr(), "c").empty());

    auto range = ksn::child_range(doc, "c");
    // The d between the first and second c does not break up the range.
    EXPECT_EQ(std::distance(range.first, range.second), 3);
}

}  // namespace
