/*
 * Exercises the element tree: nodes with attributes, comments, a written attribute order, child
 * elements and base elements, and the value type that carries text with its source file and line.
 * Attribute values and the attribute order are separate records on a node, so setting a value does
 * not add to the order and erasing touches both. Children are reachable in document order and by
 * name, and the cases check that each change keeps both views in step. Nodes are held by shared
 * pointers, so one child can stand under several parents. Very deep chains are built to show that
 * stripping and releasing a tree do not use stack for each level.
 */
#include "foundation/ksn_node.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/threading.hpp"

namespace {

ksn::node_ptr make(const std::string& name) {
    return std::make_shared<ksn::node>(name);
}

std::vector<std::string> order_of(const ksn::node& n) {
    return std::vector<std::string>(n.attr_order().begin(), n.attr_order().end());
}

// Returns raw pointers so that comparisons are by identity and not by name; they are valid only
// while the tree holds the nodes.
std::vector<ksn::node*> children_of(const ksn::node& n) {
    std::vector<ksn::node*> out;
    for (auto it = n.begin_children(); it != n.end_children(); ++it)
        out.push_back(it->get());
    return out;
}

// Walks the range for one name. Its iterators give name and child pairs, unlike begin_children,
// and each pair must carry the requested name.
std::vector<ksn::node*> named(const ksn::node& n, const std::string& name) {
    std::vector<ksn::node*> out;
    for (auto it = n.begin_child(name); it != n.end_child(name); ++it) {
        EXPECT_EQ(name, it->first);
        out.push_back(it->second.get());
    }
    return out;
}

TEST(KsnNode, AbsentAndEmptyAttributes) {
    ksn::node n("e");
    // An attribute set to empty text cannot be told from one never set: both read as empty,
    // without source, and has_attr is false.
    n.set_attr("empty", ksn::value(""));
    for (const char* name : {"missing", "empty"}) {
        EXPECT_EQ(n.attr(name).str(), "") << name;
        EXPECT_EQ(n[name].filename(), nullptr) << name;
        EXPECT_EQ(n[name].line(), -1) << name;
        EXPECT_FALSE(n.has_attr(name)) << name;
    }
    // The address shows that lookups of absent names share one static value instead of creating a
    // new one.
    EXPECT_EQ(&ksn::empty_value, &n.attr("missing"));
    EXPECT_EQ(n.get_attr_comment("missing"), "");
}

TEST(KsnNode, ValuesKeepSourceAndStreamTheirText) {
    const std::string file = "f.cfg";
    ksn::node n("e");
    n.set_attr("a", ksn::value("1", &file, 3));
    // Setting the name again replaces the text and its source line together.
    n.set_attr("a", ksn::value("42", &file, 7));
    EXPECT_EQ(n["a"].str(), "42");
    EXPECT_EQ(&file, n["a"].filename());
    EXPECT_EQ(n["a"].line(), 7);
    // set_attr leaves the order alone; a name enters it only through add_attr_to_order.
    EXPECT_TRUE(order_of(n).empty());
    std::ostringstream s;
    s << n["a"];
    EXPECT_EQ(s.str(), "42");
}

TEST(KsnNode, ValuesNameTheirFileOnEveryThread) {
    const std::string a = "a.cfg", b = "b.cfg";
    const ksn::value here("1", &a, 1);
    const std::string* there = nullptr;
    const std::string* other = nullptr;
    {
        // The inner block destroys the thread object before the pointers are read below, which
        // relies on its destructor waiting for the body to finish.
        threading::thread t([&] {
            there = ksn::value("2", &a, 2).filename();
            other = ksn::value("3", &b, 3).filename();
        });
    }
    EXPECT_EQ(&a, here.filename());
    EXPECT_EQ(&a, there);
    EXPECT_EQ(&b, other);
    EXPECT_EQ(&b, ksn::value("4", &b, 4).filename());
    EXPECT_EQ(nullptr, ksn::value("5", nullptr, 5).filename());
}

// Texts up to 23 bytes are held in the value, longer ones in a counted block the copies share.
TEST(KsnNode, TextsOfEveryLengthSurviveCopiesAndMoves) {
    const std::string file = "f.cfg";
    // 22, 23 and 24 lie around the limit for texts held in the value, and 70000 is more than a
    // 16-bit length could count.
    for (const size_t length : {0, 1, 22, 23, 24, 100, 70000}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        // A zero byte in the middle shows that the length is stored and not found by searching for
        // the end.
        if (length > 1) text[1] = '\0';
        ksn::value copy;
        {
            // This value is gone before the copy is read, so the copy has to keep the shared block
            // alive by itself.
            const ksn::value made(text, &file, 9);
            copy = made;
        }
        EXPECT_EQ(copy.str(), text);
        EXPECT_EQ(copy.str().c_str()[length], '\0');
        EXPECT_EQ(copy.line(), 9);
        ksn::value moved(std::move(copy));
        EXPECT_EQ(moved.str(), text);
        // A moved-from value reads as empty, a firmer rule than the one the standard gives for its
        // own strings.
        EXPECT_EQ(copy.str(), "");
        // Starts with a long text, so that assigning has to release a block and not only fill an
        // empty value.
        ksn::value assigned("other text, longer than any held in line");
        assigned = moved;
        // Self-assignment must not release the block before taking it again. The next line then
        // gives the other holder a new text, which must not change this one.
        assigned = assigned;
        moved = ksn::value("short");
        EXPECT_EQ(assigned.str(), text);
        EXPECT_EQ(assigned.filename(), &file);
        EXPECT_EQ(moved.str(), "short");
    }
}

TEST(KsnNode, AttributesIterateInByteOrder) {
    ksn::node n("e");
    for (const char* name : {"b", "a", "B", "ab"})
        n.set_attr(name, ksn::value(name));
    std::vector<std::string> seen;
    for (auto it = n.begin_attr(); it != n.end_attr(); ++it) {
        EXPECT_EQ(it->first, it->second.str());
        seen.push_back(it->first);
    }
    // Byte order puts upper case first: B is 0x42 and a is 0x61. A prefix comes before the longer
    // name, so a precedes ab.
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(KsnNode, EraseAttrRemovesFirstOrderEntryOnly) {
    ksn::node n("e");
    // The order may name an attribute more than once and may name one that has no value yet.
    for (const char* name : {"x", "y", "x"})
        n.add_attr_to_order(name);
    n.set_attr("x", ksn::value("1"));
    n.set_attr("z", ksn::value("2"));
    n.set_attr_comment("x", "#c\n");
    // z has a value but was never put in the order, so erasing it leaves the three entries as they
    // are.
    n.erase_attr("z");
    EXPECT_EQ(order_of(n), (std::vector<std::string>{"x", "y", "x"}));
    n.erase_attr("x");
    EXPECT_EQ(order_of(n), (std::vector<std::string>{"y", "x"}));
    EXPECT_FALSE(n.has_attr("x"));
    // The comment outlives the erased value.
    EXPECT_EQ(n.get_attr_comment("x"), "#c\n");
    n.set_attr("q", ksn::value("1"));
    // Clears the values only; the two entries still in the order remain.
    n.clear_attr();
    EXPECT_EQ(n.begin_attr(), n.end_attr());
    EXPECT_EQ(n.attr_order().size(), 2u);
}

// Four children added as b, x, c, y, where x and y share the name a. Other names stand between
// them, so a mistake in either the document order or the order within one name becomes visible.
struct KsnNodeChildren : testing::Test {
    ksn::node_ptr parent = make("p");
    ksn::node_ptr x = make("a"), y = make("a"), b = make("b"), c = make("c");
    void SetUp() override {
        for (const auto& child : {b, x, c, y})
            parent->add_child(child);
    }
};

TEST_F(KsnNodeChildren, ChildrenOfOneNameKeepTheirOrder) {
    EXPECT_EQ(x, parent->get_child("a"));
    EXPECT_EQ(parent->get_child("zz"), nullptr);
    EXPECT_EQ(named(*parent, "a"), (std::vector<ksn::node*>{x.get(), y.get()}));
    EXPECT_EQ(children_of(*parent), (std::vector<ksn::node*>{b.get(), x.get(), c.get(), y.get()}));
    ksn::const_node_ptr cp = parent;
    EXPECT_EQ(x, cp->get_child("a"));
}

TEST_F(KsnNodeChildren, EraseChildComparesPointers) {
    // A different node with the same name removes nothing, because erasing looks for the very node
    // passed in.
    parent->erase_child(make("a"));
    EXPECT_EQ(children_of(*parent).size(), 4u);
    parent->erase_child(y);
    EXPECT_EQ(named(*parent, "a"), (std::vector<ksn::node*>{x.get()}));
    EXPECT_EQ(children_of(*parent), (std::vector<ksn::node*>{b.get(), x.get(), c.get()}));
}

TEST_F(KsnNodeChildren, ClearChildrenNamedKeepsTheOthersInOrder) {
    parent->clear_children_named("a");
    EXPECT_TRUE(named(*parent, "a").empty());
    EXPECT_EQ(children_of(*parent), (std::vector<ksn::node*>{b.get(), c.get()}));
    // With b and c cleared as well, the list must end empty, which covers removing the first and
    // the last child.
    parent->clear_children_named("b");
    parent->clear_children_named("c");
    EXPECT_TRUE(children_of(*parent).empty());
}

TEST_F(KsnNodeChildren, OneElementAddedTwiceStandsTwice) {
    parent->add_child(x);
    EXPECT_EQ(named(*parent, "a"), (std::vector<ksn::node*>{x.get(), y.get(), x.get()}));
    // Erasing takes out the earlier of the two places in both views: b, x, c, y, x becomes b, c,
    // y, x.
    parent->erase_child(x);
    EXPECT_EQ(named(*parent, "a"), (std::vector<ksn::node*>{y.get(), x.get()}));
    EXPECT_EQ(children_of(*parent), (std::vector<ksn::node*>{b.get(), c.get(), y.get(), x.get()}));
}

TEST(KsnNode, SharedChildIsOneElement) {
    ksn::node_ptr p1 = make("p1"), p2 = make("p2"), shared = make("s");
    p1->add_child(shared);
    p2->add_child(shared);
    // Adding a child does not copy it, so a change made through one parent is seen through the
    // other.
    p1->get_child("s")->set_attr("v", ksn::value("changed"));
    EXPECT_EQ(p2->get_child("s")->attr("v").str(), "changed");
}

TEST(KsnNode, StripClearsWriterExtrasInTheWholeTree) {
    ksn::node_ptr root = make("r"), child = make("c"), base = make("c");
    for (const auto& n : {root, child}) {
        n->set_comment("#x\n");
        n->set_attr("a", ksn::value("1"));
        n->add_attr_to_order("a");
        n->set_attr_comment("a", "#y\n");
        n->set_base_element("c", base);
    }
    // The prefix belongs to the element itself and is no writer extra, so strip has to keep it, as
    // it keeps values and children.
    root->set_prefix("base");
    root->add_child(child);
    root->strip();
    for (const auto& n : {root, child}) {
        EXPECT_EQ(n->get_comment(), "");
        EXPECT_EQ(n->get_attr_comment("a"), "");
        EXPECT_TRUE(n->attr_order().empty());
        EXPECT_TRUE(n->base_elements().empty());
        EXPECT_EQ(n->attr("a").str(), "1");
    }
    EXPECT_EQ(root->prefix(), "base");
    EXPECT_EQ(child, root->get_child("c"));
}

TEST(KsnNode, StripWalksADeepChainWithoutRecursion) {
    ksn::node_ptr root = make("e");
    ksn::node_ptr n = root;
    for (int i = 0; i < 200000; ++i) {
        ksn::node_ptr child = make("e");
        child->set_comment("#c\n");
        n->add_child(child);
        // n ends up holding the deepest node, so the check after strip proves that the walk
        // reached the bottom. One stack frame for each of 200000 levels could exhaust the stack.
        n = child;
    }
    root->strip();
    EXPECT_EQ(n->get_comment(), "");
}

TEST(KsnNode, BaseElementsByName) {
    ksn::node n("e");
    ksn::node_ptr b1 = make("t"), b2 = make("t");
    n.set_base_element("t", b1);
    // A second base element under the same name replaces the first, so the size stays 1.
    n.set_base_element("t", b2);
    EXPECT_EQ(b2, n.get_base_element("t"));
    EXPECT_EQ(n.get_base_element("u"), nullptr);
    EXPECT_EQ(n.base_elements().size(), 1u);
}

TEST(KsnNode, DeepChainIsReleasedWithoutRecursion) {
    ksn::node_ptr root = make("r");
    ksn::node_ptr cur = root;
    for (int i = 0; i < 200000; ++i) {
        ksn::node_ptr next = make("r");
        cur->add_child(next);
        cur = next;
    }
    // Once cur lets go, root is the only outside holder, so the next line releases all 200001
    // nodes in one go. A destructor that freed its children by nested calls would go as deep as
    // the chain.
    cur.reset();
    root.reset();
}

}  // namespace
