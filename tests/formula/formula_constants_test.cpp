/*
 * Tests the named constants that formulas read: built-in ones, taken from hooks and preferences,
 * and sets loaded from nodes. A loader pushes its set on a shared stack when constructed and pops
 * it when destroyed, and get_constant sees only the topmost set. Each loader also compares its set
 * with the one beneath and prints the differences. Formulas take the value while they are parsed,
 * so a parsed formula is not touched by later changes to hooks or sets.
 */
#include "formula/formula_constants.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula_hooks.hpp"
#include "formula_test_support.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/i18n.hpp"
#include "foundation/preferences.hpp"

namespace {

using namespace game_logic;

// Each attribute value is formula text that the loader evaluates: "2 * 3" becomes the constant 6.
ksn::const_node_ptr consts(std::initializer_list<std::pair<const char*, const char*>> attrs) {
    const ksn::node_ptr node(new ksn::node("consts"));
    for (const auto& attr : attrs)
        node->set_attr(attr.first, ksn::value(attr.second));
    return node;
}

// Restores the hooks a test replaces.
class ConstantHooks : public testing::Test {
protected:
    // The hooks are shared by the whole program, so a test that left its own in place would change
    // the results of later tests.
    void SetUp() override { saved_ = get_formula_hooks(); }
    void TearDown() override { set_formula_hooks(saved_); }

private:
    formula_hooks saved_;
};

TEST_F(ConstantHooks, BuiltinConstants) {
    // With no hooks filled in, the screen size comes from the preferences and a key name is the
    // empty string.
    formula_hooks hooks;
    set_formula_hooks(hooks);
    EXPECT_EQ(shown(get_constant("SCREEN_WIDTH")),
              std::to_string(preferences::virtual_screen_width()));
    EXPECT_EQ(shown(get_constant("SCREEN_HEIGHT")),
              std::to_string(preferences::virtual_screen_height()));
    EXPECT_EQ(shown(get_constant("UP_KEY")), "''");

    hooks.screen_width = [] { return 2048; };
    hooks.screen_height = [] { return 1536; };
    // Putting the control number in the name shows which control each key constant asks for.
    hooks.control_key_name = [](int control) { return "K" + std::to_string(control); };
    // The constants see a changed hooks object only once it has been installed, so this call is
    // repeated after every edit.
    set_formula_hooks(hooks);
    static const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"SCREEN_WIDTH", "2048"},
        {"SCREEN_HEIGHT", "1536"},
        {"LOW_END_SYSTEM", "0"},
        {"HIGH_END_SYSTEM", "1"},
        {"DOUBLE_SCALE", preferences::double_scale() ? "1" : "0"},
        {"IPHONE_SYSTEM", preferences::sim_iphone() ? "1" : "0"},
        {"UP_KEY", "'K0'"},
        {"DOWN_KEY", "'K1'"},
        {"LEFT_KEY", "'K2'"},
        {"RIGHT_KEY", "'K3'"},
        {"ATTACK_KEY", "'K4'"},
        {"JUMP_KEY", "'K5'"},
        {"TONGUE_KEY", "'K6'"},
        {"LOCALE", shown(variant(i18n::get_locale()))},
        {"MAX_SPEED", "null()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(get_constant(c.name)), c.value) << c.name;
    // A formula reads the value when it is parsed.
    const formula_ptr f = parse("SCREEN_WIDTH / 2");
    hooks.screen_width = [] { return 10; };
    set_formula_hooks(hooks);
    // 2048 / 2 = 1024, from the width at parse time; the width of 10 installed since would give 5.
    EXPECT_EQ(shown(f->execute()), "1024");
}

TEST(ConstantsLoader, TopSetAnswersWhileItLives) {
    // Loaders print a report when constructed; the capture keeps those reports out of the test
    // output.
    const diagnostics::capture quiet;
    {
        const constants_loader a(consts({{"MAX_SPEED", "5"}, {"speed", "3"}, {"MAX", "2 * 3"}}));
        EXPECT_EQ(shown(run("MAX_SPEED")), "5");
        EXPECT_EQ(shown(run("MAX")), "6");
        // Names in lower case are skipped while loading.
        EXPECT_EQ(shown(get_constant("speed")), "null()");
        const formula_ptr parsed_with_a = parse("MAX_SPEED + 1");
        {
            const constants_loader b(consts({{"OTHER", "'x'"}, {"SCREEN_WIDTH", "1"}}));
            // Only the top set is searched: while b lives, the constants of a are hidden, not
            // merged with those of b.
            EXPECT_EQ(shown(get_constant("MAX_SPEED")), "null()");
            EXPECT_EQ(shown(get_constant("OTHER")), "'x'");
            // A built-in name cannot be overridden by a loaded set.
            EXPECT_NE(shown(get_constant("SCREEN_WIDTH")), "1");
            // 5 + 1 was settled while a was on top, so the value stays 6 under b.
            EXPECT_EQ(shown(parsed_with_a->execute()), "6");
        }
        EXPECT_EQ(shown(get_constant("MAX_SPEED")), "5");
        EXPECT_EQ(shown(get_constant("OTHER")), "null()");
    }
    EXPECT_EQ(shown(run("MAX_SPEED")), "null()");
}

// Each loader of the table stays alive under the next one.
TEST(ConstantsLoader, ReportsDifferencesFromTheTop) {
    // Each row is compared with the row before it. NOT FOUND marks a name missing beneath,
    // INSERTED one that only the set beneath has, and DIFF a changed value; the last line lists
    // the names of the new set. From A=1 B=2 C=3 to A=1 B=5 D=4 that gives DIFF B, NOT FOUND D,
    // INSERTED C. The order of attributes does not count, and 5 equals 5.0. The first row is not
    // the same as the top although it is empty, because no set lies beneath it.
    static const struct {
        std::initializer_list<std::pair<const char*, const char*>> attrs;
        bool same_as_top;
        const char* report;
    } cases[] = {
        {{}, false, "\n"},
        {{{"lower", "1"}}, true, "\n"},
        {{{"A", "1"}, {"B", "2"}, {"C", "3"}},
         false,
         "CONSTANTS ARE DIFFERENT: NOT FOUND A NOT FOUND B NOT FOUND C \nA B C \n"},
        {{{"C", "3"}, {"B", "2"}, {"A", "1"}}, true, "A B C \n"},
        {{{"A", "1"}, {"B", "5"}, {"D", "4"}},
         false,
         "CONSTANTS ARE DIFFERENT: DIFF B NOT FOUND D INSERTED C \nA B D \n"},
        {{{"A", "'one'"}, {"B", "5.0"}, {"D", "[4.5]"}},
         false,
         "CONSTANTS ARE DIFFERENT: DIFF A DIFF D \nA B D \n"},
        // A decimal and a text, which the language's equality cannot compare, differ.
        {{{"A", "1.5"}, {"B", "5.0"}, {"D", "['x']"}},
         false,
         "CONSTANTS ARE DIFFERENT: DIFF A DIFF D \nA B D \n"},
        {{{"A", "1.5"}, {"B", "5"}, {"D", "['x']"}}, true, "A B D \n"},
    };
    std::vector<std::unique_ptr<constants_loader>> loaders;
    for (const auto& c : cases) {
        // Opened before the loader is made, because the constructor does the printing.
        diagnostics::capture printed;
        loaders.emplace_back(new constants_loader(consts(c.attrs)));
        EXPECT_EQ(loaders.back()->same_as_top, c.same_as_top) << c.report;
        EXPECT_EQ(printed.take(), c.report);
    }
    diagnostics::capture printed;
    // A null node gives an empty set, so all the names of the last row, A, B and D, are reported
    // as INSERTED.
    const constants_loader from_null(nullptr);
    EXPECT_EQ(printed.take(), "CONSTANTS ARE DIFFERENT: INSERTED A INSERTED B INSERTED D \n\n");
}

// Only a loader destroyed twice can meet an empty stack.
TEST(ConstantsLoaderDeath, PoppingAnEmptyStackIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Raw storage, so that the destructor runs only where it is called by hand and not again at
    // the end of the test.
    alignas(constants_loader) unsigned char storage[sizeof(constants_loader)];
    constants_loader* loader;
    {
        const diagnostics::capture quiet;
        loader = new (storage) constants_loader(nullptr);
        loader->~constants_loader();
    }
    // The message holds the position of the assertion in its source, so moving that assertion
    // changes the expected text. "1 vs 0" is empty() being true against the expected false.
    EXPECT_DEATH(loader->~constants_loader(),
                 "src/formula_constants:121 ASSERT EQ FAILED: constants_stack.empty\\(\\) == "
                 "false: 1 vs 0\n");
}

}  // namespace
