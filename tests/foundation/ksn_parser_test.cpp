/*
 * Checks the parser that turns KSN text, from memory or from a file, into a tree of nodes. Text
 * goes through quoting and escapes, comments, base elements, templates, imports and an optional
 * schema, and the cases follow each of these into the resulting attributes, orders and line
 * numbers. Failures take two routes: a text parsed from memory throws a parse_error with a message
 * and perhaps a position, while a file that fails, even one imported by such a text, ends the
 * process with a report, so those cases are death tests. File cases run in a folder of their own
 * with a data tree. Large generated texts probe the limits on depth, elements, text and imported
 * files.
 */
#include "foundation/ksn_parser.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/ksn_schema.hpp"
#include "foundation/test_support.hpp"
#include "foundation/threading.hpp"

namespace {

std::vector<std::string> order_of(const ksn::const_node_ptr& n) {
    return std::vector<std::string>(n->attr_order().begin(), n->attr_order().end());
}

// Subtracts the iterators of the document-order list, so base elements, which are kept apart, are
// not counted.
size_t child_count(const ksn::const_node_ptr& n) {
    return n->end_children() - n->begin_children();
}

TEST(KsnParser, AttributeValues) {
    const std::string text =
        "[doc]\n"
        "  spaced   =   some value   \n"
        "cut=before # the rest is a comment\n"
        "quoted=\"  inner blanks  \"\n"
        "blanks=   \n"
        "empty=\n"
        "mixed= a \"b # = [c]\" d\n"
        "escapes=\"\\n \\\" \\\\ \\q\"\n"
        "outside=a\\b\n"
        "[/doc]\n";
    ksn::const_node_ptr doc = ksn::parse_ksn(text);
    // Blanks around a value are dropped, even those inside quotes, but a value of blanks alone is
    // kept. Inside quotes # and [ are plain text. A backslash there is removed before a quote, a
    // backslash or q, but stays before n; outside quotes it is an ordinary character.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"spaced", "some value"},   {"cut", "before"},   {"quoted", "inner blanks"},
        {"blanks", "   "},          {"empty", ""},       {"mixed", "a b # = [c] d"},
        {"escapes", "\\n \" \\ q"}, {"outside", "a\\b"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.second, doc->attr(e.first).str()) << e.first;
    // The comment stands behind the value of cut but belongs to the attribute that follows.
    EXPECT_EQ(doc->get_attr_comment("quoted"), "# the rest is a comment\n");
    // Values parsed from memory still have a file name object, an empty one, so the pointer is not
    // null as it is for an absent attribute.
    ASSERT_NE(doc->attr("cut").filename(), nullptr);
    EXPECT_EQ(*doc->attr("cut").filename(), "");
}

// The long texts of a document share blocks: copies taken out keep theirs after the tree is gone,
// across more texts than one block holds and past a text that has a block of its own.
TEST(KsnParser, ValuesOutliveTheirDocument) {
    std::string text = "[doc]\n";
    // Each text is 37 to 40 bytes long, too long to be held in the value itself, and 3000 of them
    // make more than 100000 bytes.
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        text += "a" + n + "=\"a text of forty bytes or so, number " + n + "\"\n";
    }
    text += "huge=" + std::string(40000, 'h') + "\nsmall=7\n[/doc]\n";
    std::vector<ksn::value> kept;
    {
        // The tree is destroyed at the end of this block, so the kept copies must own a share of
        // the text.
        ksn::const_node_ptr doc = ksn::parse_ksn(text);
        for (const char* name : {"a0", "a1500", "a2999", "huge", "small"})
            kept.push_back(doc->attr(name));
    }
    EXPECT_EQ(kept[0].str(), "a text of forty bytes or so, number 0");
    EXPECT_EQ(kept[1].str(), "a text of forty bytes or so, number 1500");
    EXPECT_EQ(kept[2].str(), "a text of forty bytes or so, number 2999");
    EXPECT_EQ(kept[2].line(), 3001);
    EXPECT_EQ(kept[3].str(), std::string(40000, 'h'));
    EXPECT_EQ(kept[4].str(), "7");
}

TEST(KsnParser, AttributesAreKeptInNameOrder) {
    // Small elements find a repeated name by a scan, large ones by an index.
    for (int count : {9, 40}) {
        std::string text = "[doc]\n";
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // 7 has no factor in common with 9 or 40, so each name appears exactly once, in mixed
            // order: for 9 it starts a0, a7, a5, a3.
            names.push_back("a" + std::to_string((i * 7) % count));
            text += names.back() + "=" + std::to_string(i) + "\n";
        }
        ksn::const_node_ptr doc = ksn::parse_ksn(text + "[/doc]\n");
        std::vector<std::string> seen;
        for (auto it = doc->begin_attr(); it != doc->end_attr(); ++it)
            seen.push_back(it->first);
        std::vector<std::string> sorted = names;
        // Names sort as text, so a10 comes before a2; the tree has to agree with this and not with
        // the numbers.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, seen) << count;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(std::to_string(i), doc->attr(names[i]).str());
        // Sorting the values must not disturb the recorded order, which stays as written.
        EXPECT_EQ(names, order_of(doc));
    }
}

// Parsed children are ordered by name when their parent closes; changes made afterwards keep
// each name's children in the order they were added.
TEST(KsnParser, ChildrenAreFoundByNameInDocumentOrder) {
    ksn::node_ptr doc = ksn::parse_ksn(
        "[doc]\n[c]\nn=1\n[/c]\n[a]\nn=2\n[/a]\n[b]\nn=3\n[/b]\n[a]\nn=4\n[/a]\n"
        "[c]\nn=5\n[/c]\n[/doc]\n");
    // Joins the n values of all children with one name, so a single string shows both which
    // children were found and in what order.
    auto texts = [&doc](const std::string& name) {
        std::string out;
        for (auto it = doc->begin_child(name); it != doc->end_child(name); ++it) {
            EXPECT_EQ(name, it->first);
            out += it->second->attr("n").str();
        }
        return out;
    };
    // Joins the child names in document order, the view that sorting by name must leave alone.
    auto all = [&doc] {
        std::string out;
        for (auto it = doc->begin_children(); it != doc->end_children(); ++it)
            out += (*it)->name();
        return out;
    };
    EXPECT_EQ("24", texts("a"));
    EXPECT_EQ("3", texts("b"));
    EXPECT_EQ("15", texts("c"));
    // bb would sort between b and c, so a search among the sorted names has to return an empty
    // range there and not a neighbour.
    EXPECT_EQ("", texts("bb"));
    EXPECT_EQ("cabac", all());

    ksn::node_ptr late = std::make_shared<ksn::node>("a");
    late->set_attr("n", ksn::value("6"));
    doc->add_child(late);
    EXPECT_EQ("246", texts("a"));
    // get_child gives the first child of that name, so the one with n=2 goes and 4 and 6 remain.
    doc->erase_child(doc->get_child("a"));
    EXPECT_EQ("46", texts("a"));
    EXPECT_EQ("15", texts("c"));
    // Removing the whole group in the middle must not shift the ranges of a and c on either side.
    doc->clear_children_named("b");
    EXPECT_EQ("46", texts("a"));
    EXPECT_EQ("15", texts("c"));
    // From c a b a c plus the late a, the first a and the b are gone, which leaves c a c a.
    EXPECT_EQ("caca", all());
    EXPECT_EQ("4", doc->get_child("a")->attr("n").str());
}

// Siblings that name the same attributes share one order; changing one leaves the others alone.
TEST(KsnParser, SiblingsKeepTheirOwnAttributeOrder) {
    // The first two elements have equal orders, the third is a prefix of them and the fourth has
    // the same names in another order, so neither length nor set of names is enough to treat two
    // orders as one.
    ksn::node_ptr doc = ksn::parse_ksn(
        "[doc]\n[e]\nx=1\ny=2\nz=3\n[/e]\n[e]\nx=1\ny=2\nz=3\n[/e]\n[e]\nx=1\ny=2\n[/e]\n"
        "[e]\nx=1\nz=3\ny=2\n[/e]\n[/doc]\n");
    std::vector<ksn::node_ptr> e(doc->begin_children(), doc->end_children());
    // An assertion that stops here, because the lines below index the vector.
    ASSERT_EQ(4u, e.size());
    typedef std::vector<std::string> names;
    EXPECT_EQ((names{"x", "y", "z"}), order_of(e[0]));
    EXPECT_EQ((names{"x", "y", "z"}), order_of(e[1]));
    EXPECT_EQ((names{"x", "y"}), order_of(e[2]));
    EXPECT_EQ((names{"x", "z", "y"}), order_of(e[3]));
    // Each change has to work on a private copy. A shared order changed in place would show up as
    // an extra q, a missing x or a doubled x in a sibling.
    e[2]->add_attr_to_order("q");
    e[1]->erase_attr("x");
    e[0]->add_attr_to_order("x");
    EXPECT_EQ((names{"x", "y", "z", "x"}), order_of(e[0]));
    EXPECT_EQ((names{"y", "z"}), order_of(e[1]));
    EXPECT_EQ((names{"x", "y", "q"}), order_of(e[2]));
    EXPECT_EQ((names{"x", "z", "y"}), order_of(e[3]));
}

// Attributes in reverse name order, each with its comment, from a base element that has some of
// them already: the order most costly for a table kept sorted while it fills.
TEST(KsnParser, ManyAttributesInReverseOrder) {
    const int count = 20000;
    std::string text = "[doc]\n[base:e]\n";
    // The base supplies the even names only, so the element overrides half of its attributes and
    // adds the other half.
    for (int i = 0; i < count; i += 2)
        text += "#base " + std::to_string(i) + "\na" + std::to_string(i) + "=base\n";
    text += "[/e]\n[e]\n";
    for (int i = count - 1; i >= 0; --i)
        text += "#own " + std::to_string(i) + "\na" + std::to_string(i) + "=" + std::to_string(i) +
                "\n";
    ksn::const_node_ptr e = ksn::parse_ksn(text + "[/e]\n[/doc]\n")->get_child("e");
    ASSERT_TRUE(e);
    int seen = 0;
    std::string previous;
    for (auto it = e->begin_attr(); it != e->end_attr(); ++it, ++seen) {
        // Strictly rising names prove the table is sorted and also that no inherited name stands
        // in it twice.
        EXPECT_LT(previous, it->first);
        previous = it->first;
    }
    EXPECT_EQ(count, seen);
    // 0 and 10000 are names the base also has, 1 and 19999 are not. In both groups the element's
    // own value and comment must win.
    for (int i : {0, 1, count / 2, count - 1}) {
        const std::string name = "a" + std::to_string(i);
        EXPECT_EQ(std::to_string(i), e->attr(name).str());
        EXPECT_EQ("#own " + std::to_string(i) + "\n", e->get_attr_comment(name));
    }

    // A repeated name is still found among many.
    std::string repeated = "[doc]\n";
    for (int i = 0; i < 100; ++i)
        repeated += "a" + std::to_string(i) + "=1\n";
    repeated += "a7=2\n[/doc]\n";
    try {
        ksn::parse_ksn(repeated);
        // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE();
    } catch (const ksn::parse_error& e) {
        EXPECT_EQ(e.message, " line 102: attribute appears multiple times");
    }
}

TEST(KsnParser, LinesOfValues) {
    ksn::const_node_ptr doc = ksn::parse_ksn(
        "[doc]\n"
        "a=\"one\n"
        "two\n"
        "three\"\n"
        "b=2\n"
        "c=\"\n\n  late\"\n"
        // Escaped line breaks are kept in the value and still counted.
        "d=\"x\\\ny\"\n"
        "e=\"p\\\rq\"\n"
        "f=6\n"
        "[/doc]\n");
    EXPECT_EQ(doc->attr("a").line(), 2);
    EXPECT_EQ(doc->attr("a").str(), "one\ntwo\nthree");
    EXPECT_EQ(doc->attr("b").line(), 5);
    EXPECT_EQ(doc->attr("c").line(), 8);
    EXPECT_EQ(doc->attr("c").str(), "late");
    EXPECT_EQ(doc->attr("d").line(), 9);
    EXPECT_EQ(doc->attr("d").str(), "x\ny");
    // The escaped carriage return counts as a line of its own, so e takes 11 and 12 and f lands on
    // 13. The backslash is dropped and the break stays in the value.
    EXPECT_EQ(doc->attr("e").line(), 11);
    EXPECT_EQ(doc->attr("e").str(), "p\rq");
    EXPECT_EQ(doc->attr("f").line(), 13);
}

TEST(KsnParser, RepeatedAttributeReplacesAnEmptyOne) {
    // Setting a name twice is an error only when the earlier value has text. Here it is empty, so
    // the second one is taken and the order records both.
    ksn::const_node_ptr doc = ksn::parse_ksn("[doc]\na=\na=text\n[/doc]\n");
    EXPECT_EQ(doc->attr("a").str(), "text");
    EXPECT_EQ(order_of(doc), (std::vector<std::string>{"a", "a"}));
}

TEST(KsnParser, CommentsGoToTheNextItem) {
    // A comment in front of a closing tag waits for the next item that opens, so it passes from a
    // to b. The last one has no later item and is lost.
    ksn::const_node_ptr doc = ksn::parse_ksn(
        "# one\n# two\n[doc]\n  [a]\n  # before close\n  [/a]\n  [b]\n  [/b]\n# dropped\n[/doc]\n");
    EXPECT_EQ(doc->get_comment(), "# one\n# two\n");
    EXPECT_EQ(doc->get_child("a")->get_comment(), "");
    EXPECT_EQ(doc->get_child("b")->get_comment(), "# before close\n");
}

TEST(KsnParser, Tags) {
    // Blanks around a tag name are ignored, and an empty prefix before the colon equals no prefix.
    ksn::const_node_ptr doc = ksn::parse_ksn("[ doc ]\n[:plain]\n[/plain]\n[/doc]\n");
    EXPECT_EQ(doc->name(), "doc");
    ASSERT_NE(doc->get_child("plain"), nullptr);
    EXPECT_EQ(doc->get_child("plain")->prefix(), "");
}

TEST(KsnParser, RootMayBeOptional) {
    // With false as second argument a text without any element gives a null pointer; by default
    // the same text is an error.
    EXPECT_EQ(ksn::parse_ksn("# only a comment\n\n", false), nullptr);
    EXPECT_EQ(ksn::parse_ksn("", false), nullptr);
}

TEST(KsnParser, BaseElementsSupplyDefaultsToLaterSiblings) {
    // A base acts only on siblings after it, so the first t gets nothing and the t inside other
    // gets nothing either. The second base:t itself starts from the first, which is why the last t
    // has a=5 and still b=2.
    ksn::const_node_ptr doc = ksn::parse_ksn(
        "[doc]\n"
        "  [t]\n  [/t]\n"
        "  [base:t]\n  a=1\n  b=2\n    [inner]\n    [/inner]\n  [/t]\n"
        "  [t]\n  b=3\n  b=4\n  [/t]\n"
        "  [other]\n    [t]\n    [/t]\n  [/other]\n"
        "  [base:t]\n  a=5\n  [/t]\n"
        "  [t]\n  [/t]\n"
        "[/doc]\n");
    std::vector<ksn::const_node_ptr> t;
    for (auto it = doc->begin_child("t"); it != doc->end_child("t"); ++it)
        t.push_back(it->second);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0]->attr("a").str(), "");
    EXPECT_EQ(t[1]->attr("a").str(), "1");
    EXPECT_EQ(t[1]->attr("b").str(), "4");
    // a and the first b come from the base, the other two from the element. A name the base
    // supplied may be set again, so b=3 and b=4 raise no error for a repeated attribute.
    EXPECT_EQ(order_of(t[1]), (std::vector<std::string>{"a", "b", "b", "b"}));
    // Children of the base are inherited along with its attributes, but its prefix is not.
    EXPECT_EQ(child_count(t[1]), 1u);
    EXPECT_EQ(t[1]->prefix(), "");
    EXPECT_EQ(doc->get_child("other")->get_child("t")->attr("a").str(), "");
    EXPECT_EQ(t[2]->attr("a").str(), "5");
    EXPECT_EQ(t[2]->attr("b").str(), "2");
    ksn::const_node_ptr base = doc->get_base_element("t");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->prefix(), "base");
    EXPECT_EQ(base->attr("a").str(), "5");
    // t, t, other and t: the base elements are kept aside and do not appear among the children.
    EXPECT_EQ(child_count(doc), 4u);
}

// Loader threads parse while the main thread does: the name, file-name and template tables are
// shared by all of them.
TEST(KsnParser, ParsesOnSeveralThreadsAtOnce) {
    const int thread_count = 4;
    std::vector<int> good(thread_count, 0);
    {
        // Destroying the vector at the end of this block has to wait for the threads, because the
        // counts are read right after it.
        std::vector<std::unique_ptr<threading::thread>> threads;
        for (int t = 0; t < thread_count; ++t) {
            // t is captured by value since the loop changes it, while good is shared; each thread
            // writes only its own slot, so no lock is needed.
            threads.emplace_back(new threading::thread([t, &good] {
                const std::string id = std::to_string(t);
                for (int i = 0; i < 200; ++i) {
                    const std::string n = std::to_string(i);
                    // The names contain thread and round, so every parse adds new entries to the
                    // shared tables while the other threads use them. For thread 0 and round 5 the
                    // call t_thread0_5(5) makes an element e with v=5.
                    ksn::const_node_ptr doc =
                        ksn::parse_ksn("[template:e t_thread" + id + "_" + n +
                                       "(v)]\nv={v}\n[/e]\n[doc]\nname" + id + "_" + n + "=" + n +
                                       "\n[t_thread" + id + "_" + n + "(" + n + ")]\n[/doc]\n");
                    // Results are counted instead of asserted here, and the main thread compares
                    // the totals once.
                    if (doc->attr("name" + id + "_" + n).str() == n &&
                        doc->get_child("e")->attr("v").str() == n) {
                        ++good[t];
                    }
                }
            }));
        }
    }
    EXPECT_EQ(std::vector<int>(thread_count, 200), good);
}

struct error_case {
    const char* text;
    std::string message;
    int position;  // offset into the text; -1 for none
    // False lets a case parse a text that is allowed to have no root element.
    bool must_have_root = true;
};

TEST(KsnParser, Errors) {
    const error_case cases[] = {
        {"[doc", "unexpected end of ksn document while parsing element", 0},
        {"[ ]", "empty element", 0},
        {"[a]\n[/a]\n[b]\n[/b]\n", " line 3: multiple root elements found", 9},
        {"[/a]", " line 1: close element found when there are no elements", 0},
        {"[a]\n[/b]\n", " line 2: mismatch between open and close elements: 'a' vs 'b'", 4},
        {"[a]\r\n[/b]\n", " line 3: mismatch between open and close elements: 'a' vs 'b'", 5},
        {"[a]\n[x:b]\n[/b]\n[/a]\n", " line 2: unrecognized element prefix", 9},
        {"x=1\n", " line 1: attributes found at root", 0},
        {"[a]\nx\n", "unexpected end of ksn document while parsing name", 4},
        {"[a]\nx y=1\n", "illegal character in ksn attribute name", 5},
        {"[a]\nx=1", "unexpected end of ksn document while parsing value '1'", 6},
        {"[a]\nx=\"open\n[/a]\n",
         "unexpected end of ksn document while parsing value '\"open\n[/a]\n'", 6},
        {"[a]\nx=1\nx=2\n[/a]\n", " line 3: attribute appears multiple times", 8},
        {"[a]\n@includes x\n[/a]\n", " line 2: unrecognized @ instruction: 'includes'", 13},
        {"[a]\n@import", " line 2: unexpected document end while importing", 11},
        {"@import x.cfg\n", " line 1: @import statement at top level", 13},
        {"[a]\n$x\n[/a]\n", " line 2: unexpected characters in ksn document", 4},
        {"[a]\n", " line 2: unexpected end of ksn document", -1},
        {"# only\n", " line 2: empty ksn document for filename ''", -1},
        {"[base:t]\n[/t]\n", " line 1: base element outside of any element", 0},
        {"[a]\n@import /etc/x.cfg\n[/a]\n",
         " line 2: @import of '/etc/x.cfg' refused: the path must be relative and stay inside "
         "data/",
         22},
        {"[a]\n@include sub/../../x.cfg\n[/a]\n",
         " line 2: @include of 'sub/../../x.cfg' refused: the path must be relative and stay "
         "inside "
         "data/",
         28},
    };
    for (const error_case& c : cases) {
        // The error position is a pointer into the parsed text, so the string has to live outside
        // the try block for the subtraction below to be valid.
        const std::string text = c.text;
        try {
            ksn::parse_ksn(text, c.must_have_root);
            ADD_FAILURE() << "no error for: " << text;
        } catch (const ksn::parse_error& e) {
            EXPECT_EQ(c.message, e.message) << text;
            EXPECT_EQ(c.position, e.pos ? e.pos - text.data() : -1) << text;
        }
    }
}

// Builds depth elements inside each other, one tag on each line, with the given text in the
// innermost. Line k of the result therefore opens level k.
std::string nested(int depth, const std::string& inside = std::string()) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "[e]\n";
    text += inside;
    for (int i = 0; i < depth; ++i)
        text += "[/e]\n";
    return text;
}

// Templates named t<prefix>0 ... t<prefix>N, each calling the one before it twice. With args, each
// passes its own parameter on, so that every call makes elements of its own.
std::string doubling_templates(const std::string& prefix, int count, bool args) {
    // Gives the parameter list used in the definitions, such as (x3), or () when nothing is passed
    // on.
    auto param = [&](int i) { return args ? "(x" + std::to_string(i) + ")" : "()"; };
    std::string text =
        "[template:e t" + prefix + "0" + param(0) + "]\nv=" + (args ? "{x0}" : "1") + "\n[/e]\n";
    // Every template holds one element and two calls of the one before, so number i stands for
    // 2^(i+1) - 1 elements: 1, 3, 7 and so on. With args the calls in number 1 are passed {x1}, so
    // a result cannot simply be reused.
    for (int i = 1; i <= count; ++i) {
        const std::string call = "[t" + prefix + std::to_string(i - 1) +
                                 (args ? "({x" + std::to_string(i) + "})" : "()") + "]\n";
        text += "[template:e t" + prefix + std::to_string(i) + param(i) + "]\n" + call + call +
                "[/e]\n";
    }
    return text;
}

// Texts far smaller than what they would stand for end in a parse error at a documented limit.
TEST(KsnParser, LimitsEndRunawayDocuments) {
    const std::string deep_base = "[doc]\n[base:b]\n" + nested(1200) + "[/b]\n[b]\n[/b]\n[/doc]\n";
    std::string deep_template = "[doc]\n";
    // Each body is 500 deep and holds the previous template: nesting grows through the calls.
    for (int i = 0; i < 4; ++i) {
        const std::string call = i ? "[t_deep" + std::to_string(i - 1) + "()]\n" : "";
        deep_template +=
            "[template:e t_deep" + std::to_string(i) + "()]\n" + nested(499, call) + "[/e]\n";
    }
    deep_template += "[t_deep3()]\n[/doc]\n";
    // Each b that follows stands for three elements, itself and the two it inherits.
    const std::string wide = "[doc]\n[base:b]\n" + nested(1, nested(1, "x=1\n")) + "[/b]\n";
    std::string copies = wide;
    for (int i = 0; i < 400000; ++i)
        copies += "[b]\n[/b]\n";
    const std::string elements_limit =
        "the document expands to more than 1048576 elements through template calls and base "
        "elements";
    const std::string text_limit =
        "the document expands to more than 67108864 bytes of attribute text through template "
        "calls and base elements";
    const std::string depth_limit = "elements nested more than 1000 levels deep";
    // Errors raised while a template is expanded name the element it makes, e, and not the
    // template.
    const std::string calling = " when calling 'e'\n";
    const struct {
        const char* what;
        std::string text, message;
    } cases[] = {
        {"nesting", nested(60000), " line 1001: " + depth_limit},
        {"base element", deep_base, " line 1001: " + depth_limit},
        {"template body", "[doc]\n[template:e t_nest()]\n" + nested(20000) + "[/e]\n[/doc]\n",
         " line 1001: " + depth_limit},
        {"template calls", deep_template, " line 1502: " + depth_limit + calling},
        {"shared calls",
         "[doc]\n" + doubling_templates("_shared", 28, false) + "[t_shared28()]\n[/doc]\n",
         " line 78: " + elements_limit + calling},
        {"substituted calls",
         "[doc]\n" + doubling_templates("_arg", 28, true) + "[t_arg28(1)]\n[/doc]\n",
         " line 78: " + elements_limit + calling},
        {"base copies", copies + "[/doc]\n", " line 699059: " + elements_limit},
        {"argument text",
         "[doc]\n[template:e t_text(x)]\nv=" + std::string(3000, 'a') + "{x}\n[/e]\n" +
             [] {
                 // Called on the spot, so that the long run of calls can be built inside the
                 // initializer.
                 std::string calls;
                 for (int i = 0; i < 30000; ++i)
                     calls += "[t_text(" + std::string(300, 'b') + ")]\n";
                 return calls;
             }() +
             "[/doc]\n",
         " line 20341: " + text_limit + calling},
    };
    // Each case must end with its exact message, and the line number in it shows that the parser
    // stops at the limit instead of finishing the expansion first.
    for (const auto& c : cases) {
        try {
            ksn::parse_ksn(c.text);
            ADD_FAILURE() << c.what;
        } catch (const ksn::parse_error& e) {
            EXPECT_EQ(c.message, e.message) << c.what;
        }
    }
    // The limits are per document: the next one starts afresh.
    EXPECT_EQ(ksn::parse_ksn(nested(1000))->name(), "e");
}

// Runs a test inside its own folder holding a data/ tree, so imports read only its files.
class KsnParserFiles : public in_test_folder {
protected:
    // Names are relative to the test's own folder, which is also the working folder, so
    // "data/a.cfg" is the path the parser opens.
    void write(const std::string& name, const std::string& text) { folder_.put(name, text); }
};

TEST_F(KsnParserFiles, ImportAddsTheRootAsLastChild) {
    // The import names the file as sub/part.cfg, because such paths start at data/.
    write("data/sub/part.cfg", "[part]\nv=1\n[/part]\n");
    write("data/none.cfg", "# nothing here\n");
    ksn::const_node_ptr doc = ksn::parse_ksn(
        "[doc]\n[first]\n[/first]\n@import sub/part.cfg\n@include none.cfg\n[last]\n[/last]\n"
        "[/doc]\n");
    // first, part and last: the included none.cfg has no element and adds nothing, without an
    // error.
    ASSERT_EQ(child_count(doc), 3u);
    // The imported root takes the place of the statement, between first and last.
    ksn::const_node_ptr part = *(doc->begin_children() + 1);
    EXPECT_EQ(part->name(), "part");
    EXPECT_EQ(part->attr("v").str(), "1");
    // Values from an imported file keep that file's own path and line numbers, not those of the
    // importing text.
    EXPECT_EQ(*part->attr("v").filename(), "data/sub/part.cfg");
    EXPECT_EQ(part->attr("v").line(), 2);

    // At the top level nothing can receive an included element.
    EXPECT_EQ(ksn::parse_ksn("@include none.cfg\n[doc]\n[/doc]\n")->name(), "doc");
    try {
        // A file that does contain an element is an error here, since no open element can take it
        // as a child.
        ksn::parse_ksn("@include sub/part.cfg\n");
        ADD_FAILURE();
    } catch (const ksn::parse_error& e) {
        EXPECT_EQ(e.message, " line 1: @include statement at top level");
    }
}

TEST_F(KsnParserFiles, FileValuesShareOneFileName) {
    write("data/a.cfg", "[a]\nx=1\n[b]\ny=2\n[/b]\n[/a]\n");
    ksn::const_node_ptr a = ksn::parse_ksn_from_file("data/a.cfg");
    ksn::const_node_ptr again = ksn::parse_ksn_from_file("data/a.cfg");
    // Compares pointers, not text: values in nested elements, and in a second parse of the same
    // file, all point to one stored name.
    EXPECT_EQ(a->attr("x").filename(), a->get_child("b")->attr("y").filename());
    EXPECT_EQ(a->attr("x").filename(), again->attr("x").filename());
    EXPECT_EQ("data/a.cfg", *a->attr("x").filename());
    EXPECT_EQ(a->get_child("b")->attr("y").line(), 4);
}

TEST_F(KsnParserFiles, IncludeStepRunsOnFiles) {
    // The quoted form works on the text before parsing: the lines are put in place of the
    // statement, so they need no element of their own. The path is taken from the working folder
    // and not from data/.
    write("piece.txt", "inner=yes\n");
    write("data/a.cfg", "[a]\n@include \"piece.txt\"\n[/a]\n");
    EXPECT_EQ(ksn::parse_ksn_from_file("data/a.cfg")->attr("inner").str(), "yes");
}

TEST_F(KsnParserFiles, UnreadableFileStops) {
    // In this style the child process runs the test again from its start, so the files written
    // before the death check are created there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ksn::parse_ksn_from_file("data/missing.cfg"),
                 "ASSERTION FAILED: Could not read file: data/missing.cfg");
}

TEST_F(KsnParserFiles, ErrorReportPointsAtTheLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Carriage returns count as lines in the parser's own prefix, not in the report.
    write("data/crlf.cfg", "[doc]\r\na=1\r\n  [/dox]\r\n");
    EXPECT_DEATH(ksn::parse_ksn_from_file("data/crlf.cfg"),
                 "ERROR PARSING KSN IN data/crlf.cfg on line 3:\n\\[/dox\\]\r?\n\\^\n.*ASSERTION "
                 "FAILED: data/crlf.cfg line 5: mismatch between open and close elements: 'doc' "
                 "vs 'dox'");
    // The end of a document has no position in the text, so the report with the quoted line and
    // caret is left out and only the message remains.
    write("data/open.cfg", "[doc]\n");
    EXPECT_DEATH(ksn::parse_ksn_from_file("data/open.cfg"),
                 "ASSERTION FAILED: Error parsing KSN in data/open.cfg: data/open.cfg line 2: "
                 "unexpected end of ksn document");
}

TEST_F(KsnParserFiles, CaretSitsUnderThePosition) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The leading tab is removed from the quoted line, and the caret has to move with it: the bad
    // character is the blank after x, one column in.
    write("data/bad.cfg", "[doc]\n\tx y=1\n[/doc]\n");
    EXPECT_DEATH(ksn::parse_ksn_from_file("data/bad.cfg"),
                 "on line 2:\nx y=1\n \\^\n.*illegal character in ksn attribute name");
}

TEST_F(KsnParserFiles, FilesThatImportThemselvesStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The file is opened as data/self.cfg and imported as self.cfg; both must be recognised as one
    // file for the loop to be seen.
    write("data/self.cfg", "[a]\n@import self.cfg\n[/a]\n");
    EXPECT_DEATH(ksn::parse_ksn_from_file("data/self.cfg"),
                 "@import of 'self.cfg' refused: the file imports itself");
    // A loop over two files, with @include on one side and @import on the other. The error belongs
    // to sub/two.cfg, whose statement closes the loop.
    write("data/one.cfg", "[one]\n@include sub/two.cfg\n[/one]\n");
    write("data/sub/two.cfg", "[two]\n@import one.cfg\n[/two]\n");
    // The outer text comes from memory and would throw for an error of its own, but a failure
    // inside an imported file still ends the process.
    EXPECT_DEATH(
        ksn::parse_ksn("[doc]\n@import one.cfg\n[/doc]\n"),
        "IN data/sub/two.cfg on line 2:.*ASSERTION FAILED: data/sub/two.cfg line 2: @import "
        "of 'one.cfg' refused: the file imports itself");
}

// Twenty files each importing (or including) the next twice would read a million files.
TEST_F(KsnParserFiles, ImportsEndAtTheFileLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string word : {"import", "include"}) {
        for (int i = 0; i < 20; ++i) {
            // File i names file i + 1 twice. No file imports itself, so the check for loops does
            // not apply and only the count of files can end this.
            const std::string next = "@" + word + " " + word + std::to_string(i + 1) + ".cfg\n";
            write(
                "data/" + word + std::to_string(i) + ".cfg",
                "[f" + std::to_string(i) + "]\n" + next + next + "[/f" + std::to_string(i) + "]\n");
        }
        // The last file imports nothing, so the chain is finite and each file correct by itself.
        write("data/" + word + "20.cfg", "[last]\n[/last]\n");
        // The number in the name is matched by a pattern, because which file reaches the limit
        // depends on the order of reading.
        EXPECT_DEATH(ksn::parse_ksn_from_file("data/" + word + "0.cfg"),
                     "@" + word + " of '" + word +
                         "[0-9]+.cfg' refused: the document already imports 1000 files");
    }
}

TEST_F(KsnParserFiles, LinksOutOfDataAreRefused) {
    test_folder outside;
    outside.put("secret.cfg", "[secret]\n[/secret]\n");
    write("data/inside/part.cfg", "[part]\n[/part]\n");
    // The statement's path looks relative and has no dots in it, so only resolving the link shows
    // that it leaves data/.
    std::filesystem::create_symlink(outside.path(), folder_ / "data/escape");
    // A link whose target stays inside data/ is still accepted.
    std::filesystem::create_symlink("inside/part.cfg", folder_ / "data/alias.cfg");
    EXPECT_EQ((*ksn::parse_ksn("[doc]\n@include alias.cfg\n[/doc]\n")->begin_children())->name(),
              "part");
    try {
        // The message is the same as for a path with too many dots, and it is thrown here because
        // the statement stands in a text from memory.
        ksn::parse_ksn("[doc]\n@include escape/secret.cfg\n[/doc]\n");
        ADD_FAILURE();
    } catch (const ksn::parse_error& e) {
        EXPECT_EQ(
            e.message,
            " line 2: @include of 'escape/secret.cfg' refused: the path must be relative and stay "
            "inside data/");
    }
}

// A FIFO would never end a read, a device never stop growing one.
TEST_F(KsnParserFiles, OnlyRegularFilesAreDocuments) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Opening a FIFO for reading blocks until a writer appears, so the kind of file has to be
    // checked before it is opened.
    ASSERT_EQ(::mkfifo((folder_ / "fifo.cfg").c_str(), 0600), 0);
    // Reached through a link, so the check has to look at the target and not at the link itself.
    std::filesystem::create_symlink("/dev/zero", folder_ / "zero.cfg");
    for (const std::string name : {"fifo.cfg", "zero.cfg"}) {
        EXPECT_DEATH(ksn::parse_ksn_from_file(name),
                     "Could not read file: " + name + " is not a regular file");
    }
}

TEST_F(KsnParserFiles, SchemaViolationsBecomeParseErrors) {
    write("data/schema.cfg",
          "[schema]\n"
          "[doc]\n_item=repeated item\nsize=required integer\n[/doc]\n"
          "[item]\nflag=optional boolean\n[/item]\n"
          "[/schema]\n");
    // The schemas are set up once for the whole process and then found by element name, so this
    // has to come before the lookups and parses below.
    ksn::schema::init(ksn::parse_ksn_from_file("data/schema.cfg"));
    const ksn::schema* doc_schema = ksn::schema::get("doc");
    ASSERT_NE(doc_schema, nullptr);

    // The caller passes only the schema of the root. The one for each child is found from its
    // element name, as the pointer comparison for item shows.
    ksn::const_node_ptr ok =
        ksn::parse_ksn("[doc]\nsize=3\n[item]\nflag=yes\n[/item]\n[/doc]\n", true, doc_schema);
    EXPECT_EQ(doc_schema, ok->get_schema());
    EXPECT_EQ(ksn::schema::get("item"), ok->get_child("item")->get_schema());

    // Each error carries the line where the violation becomes known: a bad value at its own
    // attribute, a missing attribute at the closing tag, since it could still have followed until
    // then, and an unknown element at its opening tag.
    const std::pair<const char*, const char*> cases[] = {
        {"[doc]\nsize=x\n[/doc]\n",
         " line 2: Value for attribute size is x which is not an integer"},
        {"[doc]\n[item]\nflag=maybe\n[/item]\nsize=1\n[/doc]\n",
         " line 3: Value for attribute flag is maybe which is not a boolean."},
        {"[doc]\n[/doc]\n", " line 2: Required attribute size not found"},
        {"[doc]\nsize=1\n[thing]\n[/thing]\n[/doc]\n", " line 3: Unrecognized element: thing"},
    };
    for (const auto& c : cases) {
        try {
            ksn::parse_ksn(c.first, true, doc_schema);
            ADD_FAILURE() << "no error for: " << c.first;
        } catch (const ksn::parse_error& e) {
            EXPECT_EQ(c.second, e.message) << c.first;
            // Schema errors have a line number in the message but no position in the text.
            EXPECT_EQ(e.pos, nullptr);
        }
    }
}

}  // namespace
