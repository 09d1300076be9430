/*
 * Checks the text the KSN writer produces in two ways. Small trees built in code are compared with
 * the exact text expected; other trees are parsed, written, parsed again and compared through
 * ksn_compare::difference. The second way also writes the reread tree and requires the same text,
 * so one pass through the writer must settle the form. Its input is the .cfg files under data and
 * documents that a seeded generator composes as raw text.
 */
#include "foundation/ksn_writer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_tree_compare.hpp"

namespace {

ksn::node_ptr make(const std::string& name) {
    return std::make_shared<ksn::node>(name);
}

void set(const ksn::node_ptr& n, const std::string& name, const std::string& text) {
    n->set_attr(name, ksn::value(text));
}

// Registers the element under its own name and returns it; attributes set afterwards still count,
// since the parent holds the same object.
ksn::node_ptr add_base(const ksn::node_ptr& parent, const std::string& name) {
    ksn::node_ptr base = make(name);
    base->set_prefix("base");
    parent->set_base_element(name, base);
    return base;
}

TEST(KsnWriter, LayoutWithBaseElements) {
    ksn::node_ptr level = make("level");
    set(level, "id", "x");
    set(add_base(level, "tile"), "zorder", "3");
    // No child is called water, so the expected text has no [base:water].
    add_base(level, "water");
    // The base tile has zorder 3. The first tile repeats it and the attribute is left out; the
    // second has 4, which is written.
    for (const char* x : {"0", "1"}) {
        ksn::node_ptr tile = make("tile");
        set(tile, "x", x);
        set(tile, "zorder", x == std::string("0") ? "3" : "4");
        level->add_child(tile);
    }
    EXPECT_EQ(ksn::output(level),
              "[level]\nid=\"x\"\n"
              "\t[base:tile]\n\tzorder=\"3\"\n\t[/tile]\n\n"
              "\t[tile]\n\tx=\"0\"\n\t[/tile]\n\n"
              "\t[tile]\n\tx=\"1\"\n\tzorder=\"4\"\n\t[/tile]\n\n"
              "[/level]\n\n");
}

TEST(KsnWriter, AttributesAgainstABaseElement) {
    ksn::node_ptr parent = make("p");
    ksn::node_ptr base = add_base(parent, "c");
    set(base, "same", "1");
    set(base, "differs", "1");
    ksn::node_ptr child = make("c");
    set(child, "same", "1");
    set(child, "differs", "2");
    set(child, "empty", "");
    parent->add_child(child);
    ksn::node_ptr other = make("d");
    set(other, "empty", "");
    parent->add_child(other);
    // Against the base element, same is left out as equal and empty as absent there, so only
    // differs remains. The d element has no base element, and its empty attribute is written.
    // Without an order list, names come out alphabetically, whatever order they were set in.
    EXPECT_EQ(ksn::output(parent),
              "[p]\n\t[base:c]\n\tdiffers=\"1\"\n\tsame=\"1\"\n\t[/c]\n\n"
              "\t[c]\n\tdiffers=\"2\"\n\t[/c]\n\n"
              "\t[d]\n\tempty=\"\"\n\t[/d]\n\n[/p]\n\n");
}

TEST(KsnWriter, AttributeOrderAndComments) {
    ksn::node_ptr e = make("e");
    for (const char* name : {"b", "z", "a", "m"})
        set(e, name, name);
    // The list reads z, b, z, gone. Listed names come first, each once, and gone is written with
    // an empty value though it was not set; the unlisted a and m follow by name.
    e->add_attr_to_order("z");
    e->add_attr_to_order("b");
    e->add_attr_to_order("z");
    e->add_attr_to_order("gone");
    e->set_attr_comment("b", "# about b\n   \n# more\n");
    e->set_comment("# one\n\n  # two  \n");
    // A name listed twice is written once: twice would read back as a repeated attribute.
    EXPECT_EQ(ksn::output(e),
              "# one\n# two\n[e]\nz=\"z\"\n# about b\n# "
              "more\nb=\"b\"\ngone=\"\"\na=\"a\"\nm=\"m\"\n[/e]\n\n");
}

TEST(KsnWriter, EmptyElementAndIndentation) {
    ksn::node_ptr root = make("r");
    ksn::node_ptr child = make("c");
    ksn::node_ptr grandchild = make("g");
    set(grandchild, "v", "1");
    child->add_child(grandchild);
    root->add_child(child);
    EXPECT_EQ(ksn::output(root),
              "[r]\n\t[c]\n\t\t[g]\n\t\tv=\"1\"\n\t\t[/g]\n\n\t[/c]\n\n[/r]\n\n");
    std::string out = "before\n";
    // Appends to the string and keeps what it holds, so two calls build one text.
    ksn::write(make("x"), out);
    ksn::write(make("y"), out);
    EXPECT_EQ(out, "before\n[x]\n[/x]\n\n[y]\n[/y]\n\n");
}

TEST(KsnWriter, EscapesReadBackUnchanged) {
    // The first text is the value, the second what stands between the quotes. A quote gets a
    // backslash, and a backslash is doubled unless n follows directly: two backslashes and n
    // become three and n. Line breaks go out as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"ends\\", "ends\\\\"},
        {"\\n stays", "\\n stays"},
        {"\\\\n", "\\\\\\n"},
        {"\\\"", "\\\\\\\""},
        {"two\nlines # = [x]", "two\nlines # = [x]"},
        {"   ", "   "},
    };
    for (const auto& c : cases) {
        ksn::node_ptr e = make("e");
        set(e, "v", c.first);
        const std::string text = ksn::output(e);
        EXPECT_EQ("[e]\nv=\"" + c.second + "\"\n[/e]\n\n", text);
        EXPECT_EQ(c.first, ksn::parse_ksn(text)->attr("v").str()) << text;
    }
}

TEST(KsnWriter, NamesTheTagSyntaxWouldMisread) {
    // The leading colon marks an empty prefix, so that ns:item is read as one name and not as item
    // with the prefix ns. The closing tag carries the bare name.
    const std::pair<std::string, std::string> cases[] = {
        {"ns:item", "[:ns:item]\n[/ns:item]\n\n"},
        {"/odd", "[:/odd]\n[//odd]\n\n"},
        {" lead", "[: lead]\n[/ lead]\n\n"},
        {"", "[:]\n[/]\n\n"},
    };
    for (const auto& c : cases) {
        const std::string text = ksn::output(make(c.first));
        EXPECT_EQ(c.second, text);
        EXPECT_EQ(c.first, ksn::parse_ksn(text)->name());
    }
}

TEST(KsnWriter, ChildrenCopiedFromABaseElementAreNotRepeated) {
    const std::string text =
        "[p]\n[base:c]\nv=1\n[part]\nk=1\n[/part]\n[/c]\n[c]\n[own]\n[/own]\n[/c]\n[/p]\n";
    ksn::const_node_ptr first = ksn::parse_ksn(text);
    const std::string written = ksn::output(first);
    ksn::const_node_ptr again = ksn::parse_ksn(written);
    // If part were written under [c] and reading copied it from the base element again, the reread
    // c would have a child too many and the comparison would report the two counts.
    EXPECT_EQ(ksn_compare::difference(*first, *again), "") << written;
    EXPECT_EQ(written, ksn::output(again));
}

// The tree comparison passes over some things, such as empty attributes, so the two outputs are
// also compared as text.
void expect_round_trip(const ksn::const_node_ptr& tree, const std::string& what) {
    const std::string written = ksn::output(tree);
    ksn::const_node_ptr again = ksn::parse_ksn(written);
    EXPECT_EQ(ksn_compare::difference(*tree, *again), "") << what << "\n" << written;
    EXPECT_EQ(written, ksn::output(again)) << what;
}

// Deeper than any document may be: built in code, written without recursion, and indented no
// further than 64 levels.
TEST(KsnWriter, DeepTreeIsWrittenWithoutRecursion) {
    const int depth = 100000;
    ksn::node_ptr root = make("e");
    ksn::node_ptr n = root;
    for (int i = 1; i < depth; ++i) {
        ksn::node_ptr child = make("e");
        n->add_child(child);
        n = child;
    }
    set(n, "leaf", "yes");
    // Without a limit on indentation, the tabs before the opening tags alone would add up to about
    // 5 billion (0 + 1 + ... + 99999).
    const std::string text = ksn::output(root);
    // This search would also succeed with more than 64 tabs, so the next one rules out 65.
    EXPECT_NE(std::string::npos, text.find(std::string(64, '\t') + "leaf=\"yes\"\n"));
    EXPECT_EQ(std::string::npos, text.find(std::string(65, '\t')));
    // Closing tags read [/e] and do not match, so this counts elements.
    size_t opened = 0;
    for (size_t pos = text.find("[e]"); pos != std::string::npos; pos = text.find("[e]", pos + 1))
        ++opened;
    EXPECT_EQ(static_cast<size_t>(depth), opened);
}

TEST(KsnWriter, EveryDataFileRoundTrips) {
    std::map<std::string, std::string> files;
    sys::get_unique_filenames_under_dir("data", &files);
    int checked = 0;
    for (const auto& f : files) {
        // The length is tested first: for a shorter name size() - 4 would wrap around and compare
        // would throw.
        if (f.second.size() < 4 || f.second.compare(f.second.size() - 4, 4, ".cfg") != 0) continue;
        expect_round_trip(ksn::parse_ksn_from_file(f.second), f.second);
        ++checked;
    }
    // An empty listing would otherwise pass without checking a file.
    EXPECT_GT(checked, 0);
}

// Documents of every value form, written by hand rather than by the writer.
class document_generator {
public:
    // The seed repeats a document only with the same standard library: mt19937 is fixed by the
    // standard, but what the distribution and shuffle draw from it is not.
    explicit document_generator(unsigned seed) : rng_(seed) {}

    std::string document() {
        std::string out = "[template:unit gen_unit(v)]\nval={v}\nfixed=1\n[/unit]\n";
        element(out, "doc", 0);
        return out;
    }

private:
    // Gives 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void comments(std::string& out) {
        for (int i = pick(3); i > 0; --i)
            out += "# comment " + std::to_string(pick(100)) + "\n";
    }

    std::string value() {
        // These stand after the equals sign as typed, with their own quotes and escapes. Quoted
        // forms may span lines.
        static const char* const forms[] = {
            "plain",
            "   padded words   ",
            "\"  quoted and trimmed \"",
            "\"say \\\"hi\\\" and \\\\ slash\"",
            "\"multi\nline\n\tvalue\"",
            "\"#, = and [brackets]\"",
            "   ",
            "",
            "\"a\\nb\"",
            "\"ends with \\\\\"",
            "part \"quoted\" part",
            "\xc3\xbcnicode",
            "value # trailing comment",
            "\"\r\n\"",
            "\\unquoted\\",
        };
        return forms[pick(sizeof(forms) / sizeof(forms[0]))];
    }

    void attributes(std::string& out, int count) {
        static const char* const names[] = {"a", "b", "id", "x_1", "zorder", "Name", "on_die"};
        // Shuffling indices keeps a name from occurring twice in one element. The count may be at
        // most 7; callers ask for 5 or fewer.
        std::vector<int> chosen = {0, 1, 2, 3, 4, 5, 6};
        std::shuffle(chosen.begin(), chosen.end(), rng_);
        for (int i = 0; i < count; ++i) {
            if (pick(4) == 0) comments(out);
            out += std::string(pick(2) ? "" : "  ") + names[chosen[i]] + (pick(2) ? "=" : " = ") +
                   value() + "\n";
        }
    }

    void element(std::string& out, const std::string& name, int depth) {
        comments(out);
        out += "[" + name + "]\n";
        attributes(out, pick(6));
        // Recursion ends here: an element at depth 3 or more gets attributes but no children.
        if (depth < 3) {
            // One base element per name and parent: the tree records only the last one.
            bool has_base = false;
            for (int i = pick(4); i > 0; --i) {
                const int kind = pick(5);
                // A second draw of 0 becomes 4, which lands in the default branch as an ordinary
                // element.
                switch (kind == 0 && has_base ? 4 : kind) {
                    case 0: {
                        has_base = true;
                        out += "[base:tile]\n";
                        attributes(out, 1 + pick(3));
                        if (pick(2)) element(out, "part", depth + 2);
                        out += "[/tile]\n";
                        // At least one tile follows, so the base element has a child it applies
                        // to.
                        for (int n = 1 + pick(3); n > 0; --n) {
                            comments(out);
                            out += "[tile]\n";
                            attributes(out, pick(4));
                            out += "[/tile]\n";
                        }
                        break;
                    }
                    case 1:
                        out += "[gen_unit(" + std::to_string(pick(9)) + ")]\n";
                        break;
                    case 2:
                        element(out, pick(2) ? ":ns:item" : ":plain", depth + 1);
                        break;
                    default:
                        element(out, pick(2) ? "item" : "obj", depth + 1);
                }
            }
        }
        // A leading colon belongs to the opening tag only: ":ns:item" is closed by [/ns:item].
        out += "[/" + (name[0] == ':' ? name.substr(1) : name) + "]\n";
    }

    std::mt19937 rng_;
};

TEST(KsnWriter, GeneratedDocumentsRoundTrip) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::string text = document_generator(seed).document();
        ksn::const_node_ptr tree;
        // A parse error here means that the generator's text was refused, not that the writer
        // failed, so the seed and text are printed and the test ends.
        try {
            tree = ksn::parse_ksn(text);
        } catch (const ksn::parse_error& e) {
            FAIL() << "seed " << seed << ": " << e.message << "\n" << text;
        }
        expect_round_trip(tree, "seed " + std::to_string(seed) + "\n" + text);
        // Stops at the first failing seed, as a failure prints whole documents.
        if (HasFailure()) break;
    }
}

}  // namespace
