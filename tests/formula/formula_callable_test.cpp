/*
 * Pins down how callables answer queries by name: the base defaults, the map with its optional
 * fallback, and the two scopes that put a backup behind a callable or a plain value. The cases
 * differ mainly in what a null answer means and in who answers to "self". Reference counts are
 * tested too, because a callable wrapped in a variant or an intrusive pointer is deleted when its
 * last holder lets go.
 */
#include "formula/formula_callable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_node.hpp"
#include "foundation/test_support.hpp"
#include "variant_test_support.hpp"

namespace {

using game_logic::formula_callable_with_backup;
using game_logic::formula_input;
using game_logic::formula_variant_callable_with_backup;
using game_logic::map_formula_callable;

// Lists the inputs in the order the callable reports them, repeats included, and marks those that
// can be written with "/rw".
std::vector<std::string> input_names(const game_logic::formula_callable& c) {
    std::vector<formula_input> inputs;
    c.get_inputs(&inputs);
    std::vector<std::string> names;
    for (const formula_input& input : inputs) {
        names.push_back(input.name + (input.access == game_logic::FORMULA_READ_WRITE ? "/rw" : ""));
    }
    return names;
}

TEST(ReferenceCountedObject, CopiesStartUncountedAndTheLastReleaseDeletes) {
    bool destroyed = false;
    {
        boost::intrusive_ptr<probe_callable> a(new probe_callable(&destroyed));
        boost::intrusive_ptr<probe_callable> b = a;
        EXPECT_EQ(a->refcount(), 2);
        // The count belongs to the object and not to its value. A copied count of 2 would claim
        // holders that the copy does not have.
        const probe_callable copy(*a);
        EXPECT_EQ(copy.refcount(), 0);
        // b still holds the object, so the count falls from 2 to 1 and nothing is destroyed yet.
        a.reset();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(FormulaCallable, DefaultsOfTheInterface) {
    probe_callable c;
    diagnostics::capture printed;
    // Neither default setter throws: each writes one line and returns, so both lines are found in
    // the capture, in call order.
    c.set_value("hp", variant(1));
    c.set_value_by_slot(3, variant(1));
    EXPECT_EQ(printed.take(),
              "ERROR: cannot set key 'hp' on object\nERROR: cannot set slot '3' on object\n");
    EXPECT_TRUE(c.query_value("hp").is_null());

    probe_callable other;
    // By address: -1 for the lower one.
    const int way = c.compare(&other);
    // Which of the two locals has the lower address is up to the compiler, so the expected sign is
    // worked out here; swapping the operands must flip it.
    EXPECT_EQ(way, &c < &other ? -1 : 1);
    EXPECT_EQ(other.compare(&c), -way);
    EXPECT_EQ(c.compare(&c), 0);
}

TEST(FormulaCallable, SelfIsTheObjectOnlyWithHasSelf) {
    const variant with(new probe_callable(nullptr, true));
    const variant without(new probe_callable(nullptr, false));
    EXPECT_EQ(with.query_value("self").as_callable(), with.as_callable());
    EXPECT_TRUE(without.query_value("self").is_null());
    // A plain map without a fallback does not offer itself as "self".
    EXPECT_TRUE(map_formula_callable().query_value("self").is_null());
}

TEST(FormulaCallableDeath, DefaultsThatStopTheProgram) {
    // In this style the death check runs in a newly started copy of the test program instead of a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const probe_callable c;
    EXPECT_DEATH(c.get_value_by_slot(4), "Could not get value by slot from formula callable 4");
    std::string out = "abc";
    // The text gathered so far, "abc", is part of the message. The expected text holds braces,
    // which a regular expression would treat as operators, hence the escaping helper.
    EXPECT_DEATH(
        c.serialize_to_string(out),
        regex_literal(
            "CONTENTS {{{abc}}}\nERROR: Tried to serialize type which cannot be serialized\n"));
}

// Callables that hand out "self" must be counted, or the released answer deletes them.
boost::intrusive_ptr<probe_callable> probe() {
    return new probe_callable();
}

TEST(MapFormulaCallable, FallbackAnswersWhatTheMapDoesNotHold) {
    const auto fallback = probe();
    fallback->values.add("hp", variant(3)).add("name", str("ghost"));
    map_formula_callable m(fallback.get());
    m.add("x", variant(1));

    EXPECT_EQ(m.query_value("hp").as_int(), 3);
    EXPECT_EQ(m.query_value("x").as_int(), 1);
    // The fallback's names come first, then the map's own.
    EXPECT_EQ(input_names(m), (std::vector<std::string>{"hp/rw", "name/rw", "x/rw"}));

    m.add("hp", variant(9));
    EXPECT_EQ(m.query_value("hp").as_int(), 9);
    // A stored null is the answer: the fallback is not asked.
    m.set_value("name", variant());
    EXPECT_TRUE(m.query_value("name").is_null());
    // The map holds no "self", so the question goes on to the fallback, which names itself.
    EXPECT_EQ(m.query_value("self").as_callable(), fallback.get());

    // The returned reference is the stored value itself, so assigning to it changes the map: first
    // 5, then 5 + 1 = 6.
    m.add_direct_access("count") = variant(5);
    m.add_direct_access("count") = m.query_value("count") + variant(1);
    EXPECT_EQ(m.query_value("count").as_int(), 6);
}

TEST(MapFormulaCallable, CopyKeepsValuesAndDropsFallback) {
    probe_callable fallback;
    fallback.values.add("hp", variant(3));
    const game_logic::map_formula_callable_ptr m(new map_formula_callable(&fallback));
    m->add("x", variant(1));

    const map_formula_callable copy(*m);
    EXPECT_EQ(copy.refcount(), 0);
    EXPECT_EQ(copy.query_value("x").as_int(), 1);
    // "hp" was known only to the fallback, so the copy answers null.
    EXPECT_TRUE(copy.query_value("hp").is_null());
}

TEST(MapFormulaCallable, WritesEveryValueAsItsStoredForm) {
    map_formula_callable m;
    m.add("b", str("x")).add("a", variant(1)).add("c", str("it's"));
    ksn::node_ptr node(new ksn::node("tags"));
    m.write(node);
    // Numbers are written bare and strings in single quotes; a string that itself holds a single
    // quote is put between tildes.
    EXPECT_EQ(node->attr("a").str(), "1");
    EXPECT_EQ(node->attr("b").str(), "'x'");
    EXPECT_EQ(node->attr("c").str(), "~it's~");
    // These values were made in memory and not parsed from a file, so they carry no position.
    EXPECT_EQ(node->attr("a").line(), -1);
    EXPECT_EQ(node->attr("a").filename(), nullptr);
}

TEST(BackupScopes, NullAnswersFallThroughToTheBackup) {
    probe_callable backup;
    backup.values.add("hp", variant(3)).add("name", str("ghost"));
    map_formula_callable main_part;
    // The null "hp" is deliberate: unlike the fallback of a map, a backup is asked when the main
    // part answers null, so 3 comes through.
    main_part.add("hp", variant()).add("speed", variant(2));

    const formula_callable_with_backup scope(main_part, backup);
    EXPECT_EQ(scope.query_value("hp").as_int(), 3);
    EXPECT_EQ(scope.query_value("speed").as_int(), 2);
    EXPECT_EQ(scope.query_value("name").as_string(), "ghost");
    // The two lists are joined without merging: "hp" appears once for the main part and once for
    // the backup.
    EXPECT_EQ(input_names(scope),
              (std::vector<std::string>{"hp/rw", "speed/rw", "hp/rw", "name/rw"}));

    // "self" names the main callable when it answers to it.
    const auto self_main = probe();
    const formula_callable_with_backup self_scope(*self_main, backup);
    EXPECT_EQ(self_scope.query_value("self").as_callable(), self_main.get());
}

TEST(BackupScopes, ValueScopeAnswersSelfWithTheValue) {
    probe_callable backup;
    backup.values.add("hp", variant(3));
    // 5 is no object and can answer no name but "self", so every other query here goes to the
    // backup. For the same reason it adds nothing to the inputs.
    const formula_variant_callable_with_backup scope(variant(5), backup);
    EXPECT_EQ(scope.query_value("self").as_int(), 5);
    EXPECT_EQ(scope.query_value("hp").as_int(), 3);
    EXPECT_EQ(input_names(scope), (std::vector<std::string>{"hp/rw"}));

    probe_callable* element = new probe_callable();
    element->values.add("hp", variant(7));
    const formula_variant_callable_with_backup object_scope(variant(element), backup);
    // When the value is an object it is asked first: its 7 hides the 3 of the backup.
    EXPECT_EQ(object_scope.query_value("hp").as_int(), 7);
    EXPECT_EQ(object_scope.query_value("self").as_callable(), element);
}

}  // namespace
