// Object types from their files: prototype merging, the cache and nested ids, the checks that
// stop a broken file, the type's keys, animations, variables, properties, functions and
// handlers, and the utility that prints a merged definition.
#include "objects/custom_object_type.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "formula/formula_callable_definition.hpp"
#include "formula/formula_profiler.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/test_support.hpp"
#include "foundation/unit_test.hpp"
#include "objects/collision_utils.hpp"
#include "objects/object_events.hpp"
#include "type_test_support.hpp"

namespace {

using testing::HasSubstr;

// A part of a node as text: "@key" an attribute of the root, "children" the root's children
// (animations with their ids), "NAME" or "animation#ID" the attributes of that child but "id".
std::string probe(const ksn::const_node_ptr& node, const std::string& query) {
    // The rest of the query after '@' is the key, so "@on_die" reads the root's on_die.
    if (query[0] == '@') return node->attr(query.substr(1)).str();
    std::string out;
    for (auto i = node->begin_children(); i != node->end_children(); ++i) {
        // Sibling animations share one node name, so the id is added to tell them apart:
        // "animation#stand", "animation#jump".
        const std::string name = (*i)->name() == "animation"
                                     ? "animation#" + (*i)->attr("id").str()
                                     : (*i)->name();
        // This query runs through the whole loop and gathers the names in file order, while a
        // query for one child ends at its first match.
        if (query == "children") {
            out += (out.empty() ? "" : ",") + name;
        } else if (query == name) {
            // The id is left out because it already stands in the query for an animation. The
            // remaining attributes are joined by single spaces in the order the node iterates
            // them, which the expected texts such as "jumps=1 speed=5" rely on.
            for (auto a = (*i)->begin_attr(); a != (*i)->end_attr(); ++a) {
                if (a->first != "id") out += (out.empty() ? "" : " ") + a->first + "=" + a->second.str();
            }
            // Only the first child of that name is reported, so with two [properties] blocks the
            // later one shows up in "children" alone.
            return out;
        }
    }
    // Reached by "children" and by a name that matched nothing. An absent child therefore gives
    // the same empty text as a child with no attribute but its id.
    return out;
}

// Writes two prototypes that overlap on purpose: both set hitpoints (3 and 9) and on_die, so a
// merged value tells which one won, while friction and the child blocks come from walker alone and
// traction from flyer alone.
class CustomObjectTypePrototypes : public type_files {
protected:
    // The files have to be written before the look-up at the end, since that scan is what makes
    // them known. A test that adds more prototypes must invalidate and scan again.
    void SetUp() override {
        type_files::SetUp();
        put_prototype("walker", R"ksn([object_type]
id=walker
hitpoints=3
friction=1000
on_die="walker_die()"
[vars]
speed=2
jumps=1
[/vars]
[properties]
p=1
[/properties]
[animation]
id=stand
x=1
y=2
[/animation]
[animation]
id=jump
x=5
[/animation]
[/object_type]

)ksn");
        put_prototype("flyer", "[object_type]\nid=flyer\nhitpoints=9\ntraction=7\n"
                               "on_die=\"flyer_die()\"\n[/object_type]\n");
        // Scans the folders, as every look-up of a type does first.
        custom_object_type::get_object_path("none.cfg");
    }
};

TEST_F(CustomObjectTypePrototypes, MergeInTheOrderOfTheList) {
    // The body is set between "id=mine" and the closing tag of an object; each expected pair is a
    // query for probe() and the text it must give.
    struct row {
        const char* body;
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // A marker with no prototype value left to fill it turns into "null()", as on_land shows,
    // because walker has no such key. With one prototype the second %PROTO% stays in the text;
    // with two, walker takes the first marker and flyer the second.
    const row rows[] = {
        // Only the first marker is replaced; the prototype's values fill in.
        {"prototype=walker\non_die=\"%PROTO% + %PROTO%\"\n",
         {{"@on_die", "walker_die() + %PROTO%"}, {"@hitpoints", "3"}, {"@id", "mine"}}},
        {"prototype=walker\non_land=\"%PROTO% or 1\"\n", {{"@on_land", "null() or 1"}}},
        // Of two prototypes the first wins; the second replaces the marker left.
        {"prototype=\"walker,flyer\"\non_die=\"%PROTO% + %PROTO%\"\n",
         {{"@on_die", "walker_die() + flyer_die()"},
          {"@hitpoints", "3"},
          {"@traction", "7"},
          {"@prototype", "walker,flyer"}}},
        {"prototype=\" walker , , flyer \"\n", {{"@hitpoints", "3"}, {"@traction", "7"}}},
        // An empty value blanks the prototype's.
        {"prototype=walker\nfriction=\"\"\n", {{"@friction", ""}}},
        // The object's animations come first, over the prototype's of the same id.
        {"prototype=walker\n[animation]\nid=walk\n[/animation]\n"
         "[animation]\nid=stand\ny=9\nw=4\n[/animation]\n",
         {{"children", "vars,properties,animation#walk,animation#stand,animation#jump"},
          {"animation#stand", "w=4 x=1 y=9"}}},
        // [vars] merged into one, [properties] appended.
        {"prototype=walker\n[vars]\nspeed=5\n[/vars]\n[properties]\nq=2\n[/properties]\n",
         {{"children", "vars,properties,animation#stand,animation#jump,properties"},
          {"vars", "jumps=1 speed=5"}}},
    };
    // Each body is merged as an object of its own, so no row depends on another. The object's id
    // "mine" must survive although walker has an id too.
    for (const row& r : rows) {
        const ksn::node_ptr merged = merge_prototype(
            ksn::parse_ksn(std::string("[object_type]\nid=mine\n") + r.body + "[/object_type]\n"));
        // The failure message carries the body and the query, as the table rows have no names.
        for (const auto& e : r.expected)
            EXPECT_EQ(probe(merged, e.first), e.second) << r.body << e.first;
    }
    // With no prototype key the very same node comes back, not an equal copy: the comparison is
    // between pointers. Callers therefore share the node they passed in.
    const ksn::node_ptr plain = ksn::parse_ksn("[object_type]\nid=mine\n[/object_type]\n");
    EXPECT_EQ(merge_prototype(plain), plain);
}

TEST_F(CustomObjectTypePrototypes, MergeFindsThePrototypesWithoutALookUpBefore) {
    // Undoes the look-up made in SetUp, so the merge has to find walker's file by itself.
    custom_object_type::invalidate_all_objects();
    const ksn::node_ptr merged = merge_prototype(
        ksn::parse_ksn("[object_type]\nid=mine\nprototype=walker\n[/object_type]\n"));
    EXPECT_EQ(merged->attr("hitpoints").str(), "3");
}

// The same fixture under a second name: googletest runs suites whose names end in "DeathTest"
// before the others.
typedef CustomObjectTypePrototypes CustomObjectTypePrototypesDeathTest;

// Covers the three ways a prototype chain is refused, a cycle, too much depth and a name without a
// file, and then the repeated prototypes that must still be accepted.
TEST_F(CustomObjectTypePrototypesDeathTest, ACycleOrAChainTooDeepIsRefusedShowingTheChain) {
    // The shortest cycle, one step long.
    put_prototype("self", "[object_type]\nid=self\nprototype=self\n[/object_type]\n");
    // The cycle goes through the second name of this list, so the check has to follow each entry
    // and not just the first. Walker, which is merged without trouble, does not appear in the
    // reported chain.
    put_prototype("ring_a", "[object_type]\nid=ring_a\nprototype=\"walker, ring_b\"\n"
                            "[/object_type]\n");
    put_prototype("ring_b", "[object_type]\nid=ring_b\nprototype=ring_c\n[/object_type]\n");
    put_prototype("ring_c", "[object_type]\nid=ring_c\nprototype=ring_a\n[/object_type]\n");
    // A chain of 40 prototypes, each naming the next.
    for (int i = 0; i != 40; ++i) {
        // Writes deep0 to deep39, where deep0 names deep1 and deep39 names deep40.
        put_prototype("deep" + std::to_string(i), "[object_type]\nprototype=deep" +
                                                      std::to_string(i + 1) + "\n[/object_type]\n");
    }
    // Ends the chain with a file that exists, so the refusal can only come from the depth and not
    // from a prototype that cannot be found.
    put_prototype("deep40", "[object_type]\n[/object_type]\n");
    // These files were written after the scan in SetUp; without dropping it and scanning again
    // they would not be found.
    custom_object_type::invalidate_all_objects();
    custom_object_type::get_object_path("none.cfg");
    // The quotes around the prototype value let a comma separated list through as one attribute.
    const auto merge = [](const std::string& prototype) {
        merge_prototype(ksn::parse_ksn("[object_type]\nid=mine\nprototype=\"" + prototype +
                                       "\"\n[/object_type]\n"));
    };
    EXPECT_DEATH(merge("self"), "PROTOTYPE 'self' NAMES ITSELF: self -> self");
    // Flyer is finished before ring_a is entered, so the chain in the message starts at ring_a: it
    // shows the nesting that leads to the repeat, not everything merged so far.
    EXPECT_DEATH(merge("flyer, ring_a"),
                 "PROTOTYPE 'ring_a' NAMES ITSELF: ring_a -> ring_b -> ring_c -> ring_a");
    // The chain stops at deep32, the 33rd name, which is 32 steps below deep0. The ".*" stands for
    // the names between deep1 and deep31.
    EXPECT_DEATH(merge("deep0"), "PROTOTYPES NESTED MORE THAN 32 DEEP: deep0 -> deep1 -> .* -> "
                                 "deep31 -> deep32");
    // The message quotes the whole list as it was written, not just the name that has no file.
    EXPECT_DEATH(merge("walker, missing"), "Could not find file for prototype 'walker, missing'");
    // The same prototype twice in one list, or under two others, is no cycle.
    put_prototype("both", "[object_type]\nprototype=\"walker, walker\"\n[/object_type]\n");
    // The file of "both" is new since the last scan, so the scan is repeated.
    custom_object_type::invalidate_all_objects();
    custom_object_type::get_object_path("none.cfg");
    // Needs no expectation: a false report of a cycle would stop the program here. Walker is
    // reached three times, twice through "both" and once directly, but never while it is itself
    // being merged.
    merge("both, walker");
}

class CustomObjectType : public type_files {};

// An object answering only the slot "vars", as handlers compiled against the property table
// read it.
class vars_object : public game_logic::formula_callable {
public:
    // Look-ups by name give null, so a formula that read "vars" by name instead of by slot would
    // not reach the value the test expects.
    variant get_value(const std::string&) const override { return variant(); }
    variant get_value_by_slot(int slot) const override {
        return slot == CUSTOM_OBJECT_VARS ? variant(vars.get()) : variant();
    }
    // The pointer is const but the map behind it is not, so a test can still add variables after
    // creating the object.
    const boost::intrusive_ptr<game_logic::map_formula_callable> vars{
        new game_logic::map_formula_callable};
};
typedef CustomObjectType CustomObjectTypeDeathTest;

// Compares pointers throughout: the same pointer means the cached type was handed out again, a
// different one means the file was loaded anew.
TEST_F(CustomObjectType, TypesAreCachedByIdUntilInvalidated) {
    put_type("frog", type_text("frog"));
    folder_.put("data/objects/pond/newt.cfg", type_text("newt"));
    const const_custom_object_type_ptr frog = custom_object_type::get("frog");
    ASSERT_TRUE(frog);
    EXPECT_EQ(frog->id(), "frog");
    EXPECT_EQ(custom_object_type::get("frog"), frog);
    // A file in a sub-folder is found by its name.
    EXPECT_EQ(custom_object_type::get("newt")->id(), "newt");

    // The old type is still held by "frog" while the new one is loaded. That keeps its address
    // from being reused, so the pointers below can differ only because there are two types.
    custom_object_type::invalidate_object("frog");
    const const_custom_object_type_ptr again = custom_object_type::get("frog");
    EXPECT_NE(again, frog);
    // Here "again" plays the same part, holding the second type while a third is made.
    custom_object_type::invalidate_all_objects();
    EXPECT_NE(custom_object_type::get("frog"), again);

    const std::vector<const_custom_object_type_ptr> all = custom_object_type::get_all();
    // Stops the test before the list is indexed if it does not hold exactly the two types.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], custom_object_type::get("frog"));
    EXPECT_EQ(all[1]->id(), "newt");
}

// An id with a full stop is split at the first one: the front names the type with a file, the rest
// a type nested in it.
TEST_F(CustomObjectType, NestedTypesAreFoundThroughTheirEnclosingType) {
    // "lily.pad" is a sibling of "lily" inside pond, not a child of it; the full stop is part of
    // its id.
    put_type("pond", type_text("pond", "[object_type]\nid=lily\n" + idle_animation("float") +
                                           "[/object_type]\n[object_type]\nid=\"lily.pad\"\n" +
                                           idle_animation("rest") + "[/object_type]\n"));
    const const_custom_object_type_ptr pond = custom_object_type::get("pond");
    const const_custom_object_type_ptr lily = custom_object_type::get("pond.lily");
    ASSERT_TRUE(lily);
    // The file says only "lily"; the nested type's own id carries that of its enclosing type in
    // front.
    EXPECT_EQ(lily->id(), "pond.lily");
    // Within the enclosing type the short id is used, and both ways lead to the same object.
    EXPECT_EQ(lily, pond->get_sub_object("lily"));
    EXPECT_EQ(custom_object_type::get("pond.lily"), lily);
    // An unknown nested id gives null, whereas an unknown id without a full stop ends the program,
    // as the next test shows with "missing".
    EXPECT_FALSE(custom_object_type::get("pond.frog"));
    // Two full stops: the rest is asked for as one nested id.
    ASSERT_TRUE(custom_object_type::get("pond.lily.pad"));
    EXPECT_EQ(custom_object_type::get("pond.lily.pad")->id(), "pond.lily.pad");
    EXPECT_FALSE(custom_object_type::get("pond.lily.stem"));
    // Nested ids never enter the cache: invalidating one changes nothing.
    custom_object_type::invalidate_object("pond.lily");
    EXPECT_EQ(custom_object_type::get("pond.lily"), lily);
}

// One file for each fault. The loads run inside EXPECT_DEATH, in a child process, so the end of
// one does not keep the others from being tried.
TEST_F(CustomObjectTypeDeathTest, BrokenFilesStopTheProgramNamingTheFault) {
    // The file is toad.cfg but the id inside it is "frog".
    put_type("toad", type_text("frog"));
    put_type("bare", "[object_type]\nid=bare\nhitpoints=2\n[/object_type]\n");
    put_type("odd", type_text("odd", "bogus=1\n"));
    // 1001 is one above the greatest number of duplicates allowed, 1000.
    put_type("copies", type_text("copies", idle_animation("blink", "duplicates=1001\n")));
    EXPECT_DEATH(custom_object_type::get("toad"),
                 "IN data/objects//toad.cfg OBJECT ID DOES NOT MATCH FILENAME");
    EXPECT_DEATH(custom_object_type::get("missing"), "Could not find file for object 'missing'");
    // The expected text is a regular expression, so the brackets of [animation] are escaped;
    // unescaped they would match a single letter.
    EXPECT_DEATH(custom_object_type::get("bare"),
                 "OBJECT TYPE 'bare' IN data/objects//bare.cfg HAS NO \\[animation\\]");
    EXPECT_DEATH(custom_object_type::get("odd"), "Error loading object 'odd': Unknown attribute: bogus");
    EXPECT_DEATH(custom_object_type::get("copies"),
                 "ANIMATION 'blink' OF OBJECT 'copies' FILES ITS FRAME 1001 TIMES: AT MOST 1000");
}

// First the values of a type that sets none of these keys, then how odd texts for numbers,
// booleans and lists are read.
TEST_F(CustomObjectType, KeysTakeTheirDefaults) {
    put_type("plain", type_text("plain"));

    const const_custom_object_type_ptr plain = custom_object_type::get("plain");
    EXPECT_EQ(plain->hitpoints(), 1);
    EXPECT_EQ(plain->timer_frequency(), -1);
    EXPECT_TRUE(plain->body_harmful());
    EXPECT_TRUE(plain->has_feet());
    EXPECT_TRUE(plain->respawns());
    EXPECT_EQ(plain->traction(), 1000);
    EXPECT_EQ(plain->surface_friction(), 100);
    EXPECT_EQ(plain->activation_border(), 100);
    EXPECT_EQ(plain->mass(), 0);  // the default animation has no collision rectangle
    EXPECT_FALSE(plain->editor_info());
    EXPECT_FALSE(plain->node());  // kept only for variations
    // The constants can be used without a null check even when the type has no [consts] block.
    EXPECT_TRUE(plain->consts());

    // Texts the schema of type files would refuse, as a nested type or an object's own may have.
    const const_custom_object_type_ptr set(new custom_object_type(ksn::parse_ksn(
        type_text("set", "hitpoints=letters\ntimer_frequency=\" 7 cycles\"\n"
                         "body_harmful=no\nalways_active=true\nvehicle=maybe\n"
                         "use_image_for_collisions=yes\nhas_feet=yes\nmass=5\n"
                         "tags=\"pretty, , green \"\n"))));
    // Text that is no number reads as 0, not as the default of 1 that an absent key gets.
    EXPECT_EQ(set->hitpoints(), 0);
    // The leading space is skipped and reading stops after the digits, so " 7 cycles" gives 7.
    EXPECT_EQ(set->timer_frequency(), 7);
    EXPECT_FALSE(set->body_harmful());
    EXPECT_TRUE(set->always_active());
    // A word that is neither "yes" nor "true" counts as false instead of stopping the load.
    EXPECT_FALSE(set->is_vehicle());
    EXPECT_FALSE(set->has_feet());  // an image for collisions takes the feet away
    EXPECT_TRUE(set->has_solid());
    EXPECT_EQ(set->mass(), 5);
    // "pretty, , green " makes two tags: the blank entry between the commas is dropped and the
    // spaces around names are trimmed, so "green" is found without its trailing space.
    EXPECT_EQ(set->tags().size(), 2u);
    EXPECT_EQ(set->tags().at("green").as_int(), 1);
}

// The solid area sits in ghost's animation but in the other types' own keys, except for ledge,
// which has a platform area instead. Which of these is present decides the default of the
// dimension masks.
TEST_F(CustomObjectType, SolidDimensionsFollowTheTypesOwnSolidity) {
    put_type("ghost", type_text("ghost", idle_animation("stand", "solid_area=\"10,10,20,20\"\n"),
                                false));
    put_type("box", type_text("box", "solid_area=\"10,10,20,20\"\n"));
    put_type("ledge", type_text("ledge", "platform_area=\"0,0,20,0\"\n"));
    put_type("mixed", type_text("mixed", "solid_area=\"10,10,20,20\"\n"
                                         "solid_dimensions=\"rock, ~water\"\n"
                                         "collide_dimensions=\"~rock\"\n"));
    put_type("level", type_text("level", "solid_area=\"10,10,20,20\"\n"
                                         "solid_dimensions=level_only\n"));
    // All 32 bits set: solid in, or colliding with, every dimension.
    const unsigned int all = 0xffffffffu;

    // Animations with solids make a solid type, but not one solid in any dimension.
    const const_custom_object_type_ptr ghost = custom_object_type::get("ghost");
    EXPECT_TRUE(ghost->has_solid());
    EXPECT_FALSE(ghost->solid());
    EXPECT_EQ(ghost->solid_dimensions(), 0u);
    EXPECT_EQ(ghost->weak_solid_dimensions(), 0u);
    EXPECT_EQ(ghost->collide_dimensions(), all);
    EXPECT_EQ(ghost->weak_collide_dimensions(), all);
    EXPECT_TRUE(custom_object_type::get("box")->solid());
    // With a solid area of its own and no solid_dimensions key, a type is solid in every
    // dimension.
    EXPECT_EQ(custom_object_type::get("box")->solid_dimensions(), all);
    EXPECT_TRUE(custom_object_type::get("ledge")->platform());
    EXPECT_EQ(custom_object_type::get("ledge")->solid_dimensions(), all);

    const const_custom_object_type_ptr mixed = custom_object_type::get("mixed");
    // A dimension's bit is its id modulo 32: id 3 gives 1u << 3 = 8, and id 35 would give the same
    // bit.
    const unsigned int rock = 1u << (get_solid_dimension_id("rock") % 32);
    const unsigned int water = 1u << (get_solid_dimension_id("water") % 32);
    // A plain name goes into both masks, a name after "~" into the weak one alone. So "rock,
    // ~water" gives rock here and rock | water in the weak mask.
    EXPECT_EQ(mixed->solid_dimensions(), rock);
    EXPECT_EQ(mixed->weak_solid_dimensions(), rock | water);
    // "~rock" is the only entry, so the strong mask is empty rather than falling back to all
    // dimensions.
    EXPECT_EQ(mixed->collide_dimensions(), 0u);
    EXPECT_EQ(mixed->weak_collide_dimensions(), rock);

    // The word level_only empties both masks even though the type has a solid area.
    EXPECT_EQ(custom_object_type::get("level")->solid_dimensions(), 0u);
    EXPECT_EQ(custom_object_type::get("level")->weak_solid_dimensions(), 0u);
}

// An animation with duplicates is filed several times under its id, which makes get_frame() pick
// it that much more often.
TEST_F(CustomObjectType, AnimationsAreFiledByIdAsOftenAsTheyAreDuplicated) {
    // The two "blink" animations start at x 56 and x 107 of their image, so the test can tell from
    // a frame's area which of them was picked.
    put_type("blinker", type_text("blinker", idle_animation("stand", "collide=\"0,0,9,19\"\n") +
                                                 idle_animation("blink", "duplicates=3\n", 56) +
                                                 idle_animation("blink", "", 107) +
                                                 idle_animation("once", "duplicates=1\n") +
                                                 idle_animation("none", "duplicates=0\n") +
                                                 idle_animation("empty", "duplicates=\"\"\n"),
                                      false));
    const const_custom_object_type_ptr t = custom_object_type::get("blinker");
    EXPECT_EQ(&t->default_frame(), t->frames().at("stand")[0].get());
    // The corners of 0,0,9,19 are inclusive, so the rectangle is 10 by 20; both sides are doubled
    // by the frame's scale, which gives 20 * 40 = 800.
    EXPECT_EQ(t->mass(), 10 * 20 * 2 * 2);
    // No animation here is called "normal", and for that name the default frame stands in.
    EXPECT_EQ(&t->get_frame("normal"), &t->default_frame());
    for (const char* id : {"stand", "once", "none", "empty"})
        EXPECT_EQ(t->frames().at(id).size(), 1u) << id;
    // Three entries for the first "blink" and one for the second.
    ASSERT_EQ(t->frames().at("blink").size(), 4u);

    // Seeds std::rand so that the picks are the same on each run.
    std::srand(1234);
    std::map<int, int> seen;
    for (int i = 0; i != 4000; ++i)
        ++seen[t->get_frame("blink").area().x()];
    // Checked before the counts are read, because indexing the map would add an absent key.
    EXPECT_EQ(seen.size(), 2u);
    // Three of the four entries start at 56, so 4000 * 3 / 4 = 3000 picks are expected. The
    // standard deviation is about 27, which leaves the tolerance of 150 more than five deviations
    // wide.
    EXPECT_NEAR(seen[56], 3000, 150);
    EXPECT_NEAR(seen[107], 1000, 150);
}

TEST_F(CustomObjectTypeDeathTest, AnUnknownAnimationOtherThanNormalStopsTheProgram) {
    put_type("frog", type_text("frog"));
    // Loaded outside the death tests, so what dies there is the look-up of the name and not the
    // load.
    const const_custom_object_type_ptr t = custom_object_type::get("frog");
    EXPECT_DEATH(t->get_frame("swim"), "UNKNOWN FRAME swim IN frog");
    EXPECT_DEATH(t->get_particle_system_factory("smoke"),
                 "Unknown particle system type in frog: smoke");
}

TEST_F(CustomObjectType, HandlersPropertiesAndFunctionsCompileWithTheTypesNames) {
    // Takes an event id before the type is loaded, to compare with the id that loading gives to
    // the new event name.
    const int probe_event = get_object_event_id("cat_type_test_probe");
    // The key "on_" has no event name after it and the type still loads. The constants reach the
    // property formulas, so strength is 4 * 10 = 40, and the handler of on_cat_type_test_meow uses
    // them through mew().
    put_type("cat", type_text("cat", R"ksn(on_=1
on_die="die_handler + SPEED"
on_cat_type_test_meow="mew(vars.lives)"
on_process=""
functions="def mew(n) n * TWICE; def lives_of(object_type o) o.vars.lives"
[consts]
SPEED="4"
TWICE="2"
[/consts]
[vars]
lives="9"
[/vars]
[tmp]
moves="0"
[/tmp]
[properties]
strength="SPEED * 10"
blank="1"
[/properties]
[properties]
blank=""
[/properties]

)ksn"));
    const const_custom_object_type_ptr t = custom_object_type::get("cat");
    ASSERT_TRUE(t->event_handler(OBJECT_EVENT_DIE));
    EXPECT_EQ(t->event_handler(OBJECT_EVENT_DIE)->str(), "die_handler + SPEED");
    // An empty handler text leaves no handler, just like an absent key.
    EXPECT_FALSE(t->event_handler(OBJECT_EVENT_PROCESS));
    // An id past the end of the handler table gives null, so callers need not check the range.
    EXPECT_FALSE(t->event_handler(100000));
    const int meow = get_object_event_id("cat_type_test_meow");
    EXPECT_GT(meow, probe_event);  // a name met for the first time gets a new id
    // The table is indexed by event id and reaches just to the highest id handled, here that of
    // meow.
    EXPECT_EQ(t->event_handlers().size(), static_cast<size_t>(meow) + 1);

    // The constants were pushed while the formulas compiled.
    EXPECT_EQ(t->properties().at("strength")->execute().as_int(), 40);
    EXPECT_FALSE(t->properties().at("blank"));  // the later, empty, definition
    EXPECT_EQ(t->consts()->query_value("SPEED").as_int(), 4);
    // The quoted "9" in the file arrives as a number.
    EXPECT_EQ(t->variables().at("lives").as_int(), 9);
    EXPECT_EQ(t->tmp_variables().at("moves").as_int(), 0);
    // The definition gives "vars" a type of its own, which lets formulas compile vars.lives to a
    // slot. Lives is the only variable, hence slot 0 below.
    const game_logic::formula_callable_definition* vars =
        t->callable_definition().get_entry(CUSTOM_OBJECT_VARS)->type_definition;
    ASSERT_TRUE(vars);
    EXPECT_EQ(vars->get_slot("lives"), 0);
    ASSERT_TRUE(t->callable_definition().get_entry(CUSTOM_OBJECT_TMP)->type_definition);

    // The type's own functions serve its handlers.
    ASSERT_NE(t->function_symbols(), nullptr);
    // The names come back sorted, although mew is defined first in the file.
    const std::vector<std::string> names = t->function_symbols()->get_function_names();
    EXPECT_EQ(names, (std::vector<std::string>{"lives_of", "mew"}));
    const boost::intrusive_ptr<vars_object> ob(new vars_object);
    ob->vars->add("lives", variant(9));
    // Calls mew(9), which is 9 * TWICE = 18. The result needs the handler, the type's function,
    // its constant and the slot of vars to work together.
    EXPECT_EQ(t->event_handler(meow)->execute(*ob).as_int(), 18);
}

// The name "object_type" is the type's while it is built, and nobody's afterwards: a type that
// is gone leaves nothing behind for later formulas to read.
TEST_F(CustomObjectTypeDeathTest, ObjectTypeNamesNoDefinitionOnceTheTypeIsBuilt) {
    // The function's parameter type is object_type, so loading this type succeeds only if the name
    // resolves during the build.
    put_type("cat", type_text("cat", "functions=\"def lives_of(object_type o) o.vars.lives\"\n"
                                     "[vars]\nlives=9\n[/vars]\n"));
    // The returned pointer is not kept, so after the cache is emptied nothing in this test holds
    // the type.
    custom_object_type::get("cat");
    custom_object_type::invalidate_all_objects();
    EXPECT_EQ(game_logic::get_formula_callable_definition("object_type"), nullptr);
    game_logic::function_symbol_table table;
    // Compiling alone is enough to stop the program, as the formula is never executed.
    EXPECT_DEATH(game_logic::formula(ksn::value("def f(object_type o) o.x; f(1)"), &table),
                 "TYPE NOT FOUND: object_type");
}

TEST_F(CustomObjectType, TheEditorInfoAndParticleSystemsAreRead) {
    // Both [child] blocks carry the id "sting", to show which of the two is kept.
    put_type("bee", type_text("bee", R"ksn([editor_info]
category="enemies"
[var]
name="home"
type="x"
[/var]
[/editor_info]
[child]
child_id="sting"
power="2"
[/child]
[child]
child_id="sting"
power="3"
[/child]

)ksn"));
    const const_custom_object_type_ptr t = custom_object_type::get("bee");
    ASSERT_TRUE(t->editor_info());
    EXPECT_EQ(t->editor_info()->category(), "enemies");
    // The short type name "x" in the file stands for a horizontal position.
    EXPECT_EQ(t->editor_info()->get_var_info("home")->type(), editor_variable_info::TYPE_XPOSITION);
    // The later of two children with the same id replaces the earlier one.
    EXPECT_EQ(t->children().at("sting")->attr("power").str(), "3");
}

TEST_F(CustomObjectType, ObjectDefinitionPrintsTheMergedDefinition) {
    put_prototype("walker", "[object_type]\nhitpoints=3\n[/object_type]\n");
    put_type("frog", type_text("frog", "prototype=walker\n"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(test::run_utility("object_definition", {"frog"}));
    const std::string out = testing::internal::GetCapturedStdout();
    // Merges the same text separately to get the expected output, so the utility's printing is
    // checked without fixing the writer's whole format here.
    const ksn::node_ptr merged = merge_prototype(ksn::parse_ksn(type_text("frog", "prototype=walker\n")));
    EXPECT_EQ(out, "OBJECT frog\n---\n" + ksn::output(merged) + "\n---\n");
    // The comparison above would also hold if both merges lost the prototype's values; this shows
    // that they arrived.
    EXPECT_THAT(out, HasSubstr("hitpoints=\"3\""));
}

TEST_F(CustomObjectTypeDeathTest, ObjectDefinitionNeedsATypeWithAFile) {
    // Lily can be loaded through pond but has no file, so it gets past the first check of the
    // utility and fails the second.
    put_type("pond", type_text("pond", "[object_type]\nid=lily\n" + idle_animation("float") +
                                           "[/object_type]\n"));
    EXPECT_DEATH(test::run_utility("object_definition", {"pond.frog"}), "NO OBJECT FOUND: pond.frog");
    EXPECT_DEATH(test::run_utility("object_definition", {"pond.lily"}),
                 "NO OBJECT FILE FOUND: pond.lily");
}

// The objects' install step names the profiler's samples.
TEST_F(CustomObjectTypeDeathTest, NamesTheProfilersSamples) {
    put_type("frog", type_text("frog"));
    // The statement runs in a child process. SIGPROF is blocked in its thread and the handler is
    // called by hand, so exactly one sample is taken, while the event is on the stack. The type is
    // held until the entry is popped because the entry has only a raw pointer to it. The output
    // joins the type's id, the event's name and the CMD mark.
    EXPECT_EXIT(
        {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPROF);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            const const_custom_object_type_ptr frog = custom_object_type::get("frog");
            formula_profiler::init_profiling("");
            formula_profiler::event_call_stack.push({frog.get(), OBJECT_EVENT_DIE, true});
            formula_profiler::sigprof_handler(SIGPROF);
            formula_profiler::event_call_stack.pop();
            formula_profiler::end_profiling();
            std::exit(0);
        },
        testing::ExitedWithCode(0), HasSubstr("SAMPLES EMPTY: 0\nfrog:die:CMD\n"));
}

class ShippedObjectTypes : public shipped_types {};

// Every shipped type loads through its prototypes and the schema; the first cuts carry what the
// benchmarks, the HUD and the editor read of them.
TEST_F(ShippedObjectTypes, EveryTypeLoads) {
    // Loading is itself the main check: a type that fails to load stops the program inside
    // get_all().
    std::vector<std::string> ids;
    for (const const_custom_object_type_ptr& t : custom_object_type::get_all())
        ids.push_back(t->id());
    for (const char* id : {"ant_black", "chain_base", "velmorin_playable"})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;

    const const_custom_object_type_ptr hero = custom_object_type::get("velmorin_playable");
    EXPECT_TRUE(hero->is_human());
    for (const char* anim : {"stand", "walk", "run", "jump", "fall", "land", "crouch", "attack",
                             "hurt", "die", "push"})
        EXPECT_TRUE(hero->has_frame(anim)) << anim;
    EXPECT_EQ(hero->default_frame().id(), "stand");
    for (const char* var : {"lives", "coins", "score"})
        EXPECT_EQ(hero->variables().count(var), 1u) << var;
    EXPECT_TRUE(hero->affected_by_currents());  // from the prototype
    EXPECT_GT(hero->mass(), 0);
    EXPECT_EQ(custom_object_type::get("ant_black")->editor_info()->category(), "enemies");
    EXPECT_FALSE(custom_object_type::get("chain_base")->has_feet());
}

// The first cuts drawn as the level will draw them, each picture inside its own area.
TEST_F(ShippedObjectTypes, TheFirstCutsDrawTheirPictures) {
    const struct {
        const char* type;
        const char* anim;
        int x, y, time;
    } pictures[] = {
        {"velmorin_playable", "stand", 4, 4, 0},   {"velmorin_playable", "walk", 88, 4, 10},
        {"velmorin_playable", "attack", 172, 4, 6}, {"ant_black", "walk", 4, 100, 0},
        {"ant_black", "squashed", 76, 100, 0},     {"chain_base", "normal", 148, 100, 0},
    };
    gl_test_support::clear_to(40, 60, 90);
    // Reads the cleared colour back from the frame, before anything is drawn, so that it is
    // compared in the same form as the pixels read later.
    const std::uint32_t background = gl_test_support::read_frame(0, 0, 1, 1)[0];
    for (const auto& p : pictures) {
        const frame& f = custom_object_type::get(p.type)->get_frame(p.anim);
        f.draw(p.x, p.y, true, false, p.time);
    }
    // Blits are batched, so they are flushed before the frame is saved and read.
    graphics::flush_blit_texture();
    gl_test_support::save_frame("first-cuts");
    for (const auto& p : pictures) {
        const frame& f = custom_object_type::get(p.type)->get_frame(p.anim);
        const std::vector<std::uint32_t> area =
            gl_test_support::read_frame(p.x, p.y, f.width(), f.height());
        // More than a twentieth of the frame's area has to differ from the background: in a frame
        // of 40 by 40 pixels, more than 80. That allows for transparent surroundings and still
        // catches an empty picture.
        EXPECT_GT(std::count_if(area.begin(), area.end(),
                                [&](std::uint32_t c) { return c != background; }),
                  f.width() * f.height() / 20)
            << p.type << " " << p.anim;
    }
}

}  // namespace
