// Character nodes: every key read and written back, the edge cases of reading and writing, the
// faults of the writer mended (masks of unnamed dimensions, variations renaming their type,
// values that cannot be saved), nodes a hand-edited level breaks, the object that last hit, and
// a level of characters written, read and written again.
#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "custom_object_support.hpp"
#include "formula/ksn_formula_callable.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/unit_test.hpp"
#include "level/level_hooks.hpp"
#include "objects/collision_utils.hpp"
#include "objects/object_events.hpp"
#include "objects/playable_custom_object.hpp"

namespace {

using namespace custom_object_support;

// The crate is the yardstick for the cases below. A key whose value equals the type's own is
// expected not to be written (hitpoints=3, zorder=5, a=1), so changing a number here changes which
// rows expect null. The two variations patch the type's node: "heavy" its hitpoints, "renamed" its
// id.
const char* const crate_body = R"ksn(hitpoints=3
zorder=5
solid_dimensions="box"
collide_dimensions="box"
tags="shiny"
[vars]
a=1
b="'x'"
[/vars]
[object_variation]
id=heavy
[set]
_target=node
hitpoints=9
[/set]
[/object_variation]
[object_variation]
id=renamed
[set]
_target=node
id="'crate_copy'"
[/set]
[/object_variation]
)ksn";

// The text passed in must end with a newline or be empty, because the closing tag is appended
// directly and has to start its own line.
ksn::const_node_ptr node_of(const std::string& inside) {
    return ksn::parse_ksn("[character]\n" + inside + "[/character]\n");
}

// An attribute, or "child/attribute" of the first child of that name; null when absent.
const ksn::value* lookup(const ksn::node& n, const std::string& path) {
    // The path is taken apart from the left, one child for each slash: "vars/a" finds the child
    // "vars" and then asks it for "a". The pointer leads into the node passed in, so the caller
    // has to hold that node while using the result.
    const std::size_t slash = path.find('/');
    if (slash != std::string::npos) {
        const ksn::const_node_ptr child = n.get_child(path.substr(0, slash));
        return child ? lookup(*child, path.substr(slash + 1)) : nullptr;
    }
    return n.has_attr(path) ? &n.attr(path) : nullptr;
}

// Reads characters of a few small types and compares what they write. Every type put here exists
// for particular tests: "crate" has values to differ from, "ghost" and "flat" have masks without
// named dimensions, "sign" an animation called "default", and "barrel" no variations.
class CharacterNodes : public objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        // Where the body brings its own animations, false is passed as the last argument. The
        // "lid" animation carries a velocity of its own, which the velocity_x rows of the big
        // table depend on.
        put_object("crate",
                   crate_body + body_animation() + body_animation("lid", "velocity_x=200\n"),
                   false);
        put_object("barrel");
        put_object("ghost");
        put_object("flat", "solid_dimensions=level_only\ncollide_dimensions=level_only\n");
        // "sign" serves two tests: respawns=no is to hold against a node saying otherwise, and the
        // animation "default" lets a node ask for that name without its being replaced.
        put_object("sign", "respawns=no\n" + body_animation("default"), false);
    }

    custom_object_ptr read(const std::string& inside) {
        // The constructor is called directly and not through the factory, so a node it refuses
        // throws to the test, and is_human plays no part.
        return custom_object_ptr(new custom_object(node_of(inside)));
    }
    // Objects are compared by their written text. Two objects that differ in something the writer
    // leaves out, such as hundredths of a pixel, therefore count as the same.
    static std::string text(const entity& e) { return ksn::output(e.write()); }
};

// Each row goes through read, write, read and write. The first write is checked for one attribute,
// the second must give the whole text again, so a key that is written but read differently fails
// even where its row looks at another key.
TEST_F(CharacterNodes, EveryKeyIsWrittenAndReadsBackTheSame) {
    // A bit is written by the first name of its number; a run that named 32 dimensions before
    // "box" gives its bit an earlier name, which reads back as the same bit.
    const std::string weak_box = "~" + get_solid_dimension_key(get_solid_dimension_id("box") % 32);
    // Some rows show a rule and not a plain copy. The schedule "1,2,x,4" ends at its first bad
    // entry and gives "1,2". With the frame "lid" and face_right=no, velocity_x=300 becomes -200:
    // the animation's 200 replaces the node's value and is turned round for facing left.
    // hitpoints=5 alone leaves max_hitpoints at the type's 3. The rows hold bare character
    // pointers, so weak_box must live as long as the table.
    const struct {
        const char* node;
        const char* path;
        // Null: not written.
        const char* written;
    } cases[] = {
        {"position_scale_x=400\nposition_scale_y=600\n", "position_scale_x", "400"},
        {"position_scale_x=400\nposition_scale_y=600\n", "position_scale_y", "600"},
        {"platform_area=\"0,2,15,3\"\n", "platform_area", "0,2,15,3"},
        {"always_active=yes\n", "always_active", "yes"},
        {"always_active=no\n", "always_active", nullptr},
        {"x_schedule=\"1,2,3\"\nschedule_speed=4\n", "schedule_speed", "4"},
        {"x_schedule=\"1,-2, 3\"\n", "x_schedule", "1,-2,3"},
        {"x_schedule=\"1,2,x,4\"\n", "x_schedule", "1,2"},
        {"y_schedule=\"5,6\"\n", "y_schedule", "5,6"},
        {"y_schedule=\"5,6\"\n", "x_schedule", nullptr},
        {"rotation_schedule=\"0,90\"\n", "rotation_schedule", "0,90"},
        {"variations=\"heavy, \"\n", "variations", "heavy"},
        {"draw_color=\"10,20,30\"\n", "draw_color", "10,20,30,255"},
        {"label=lid1\n", "label", "lid1"},
        {"cycle=1\n", "cycle", nullptr},
        {"cycle=2\n", "cycle", "2"},
        {"current_frame=lid\n", "current_frame", "lid"},
        {"", "current_frame", "normal"},
        {"", "custom", "yes"},
        {"", "type", "crate"},
        {"x=-3\ny=12\n", "x", "-3"},
        {"x=-3\ny=12\n", "y", "12"},
        {"velocity_x=250\n", "velocity_x", "250"},
        {"velocity_y=-40\n", "velocity_y", "-40"},
        {"current_frame=lid\nvelocity_x=300\nface_right=no\n", "velocity_x", "-200"},
        {"platform_motion_x=4\n", "platform_motion_x", "4"},
        {"", "solid_dim", nullptr},
        {"solid_dim=\"~box\"\n", "solid_dim", weak_box.c_str()},
        {"collide_dim=level_only\n", "collide_dim", "level_only"},
        {"hitpoints=5\n", "hitpoints", "5"},
        {"hitpoints=5\n", "max_hitpoints", "3"},
        {"hitpoints=3\nmax_hitpoints=8\n", "max_hitpoints", "8"},
        {"hitpoints=3\n", "hitpoints", nullptr},
        {"vertex_shaders=\"a.vert, b.vert\"\n", "vertex_shaders", "a.vert,b.vert"},
        {"fragment_shaders=\"glow.frag\"\n", "fragment_shaders", "glow.frag"},
        {"zorder=7\n", "zorder", "7"},
        {"zorder=5\n", "zorder", nullptr},
        {"zsub_order=2\n", "zsub_order", "2"},
        {"face_right=true\n", "face_right", "yes"},
        {"", "face_right", "no"},
        {"upside_down=yes\n", "upside_down", "yes"},
        {"time_in_frame=9\n", "time_in_frame", "0"},
        {"time_in_frame_delta=2\n", "time_in_frame_delta", "2"},
        {"has_feet=no\n", "has_feet", "no"},
        {"group=2\n", "group", "2"},
        {"on_die=\"note('gone')\"\n", "on_die", "note('gone')"},
        {"on_bump=\"note('bump')\"\n", "on_bump", "note('bump')"},
        {"draw_area=\"0,0,7,7\"\n", "draw_area", "0,0,7,7"},
        {"activation_area=\"-100,-100,200,200\"\n", "activation_area", "-100,-100,200,200"},
        {"pivot=hand\n", "pivot", "hand"},
        {"min_difficulty=1\n", "min_difficulty", "1"},
        {"max_difficulty=2\n", "max_difficulty", "2"},
        {"accel_x=5\naccel_y=6\ngravity_shift=7\n", "accel_x", nullptr},
        {"gravity_shift=7\n", "gravity_shift", nullptr},
        {"respawn=no\n", "respawn", nullptr},
        {"[vars]\na=2\n[/vars]\n", "vars/a", "2"},
        {"[vars]\na=2\n[/vars]\n", "vars/b", "'x'"},
        {"[vars]\na=1\n[/vars]\n", "vars/a", nullptr},
        {"[tags]\nwet=1\n[/tags]\n", "tags/wet", "1"},
        {"[tags]\nshiny=1\n[/tags]\n", "tags/shiny", nullptr},
        {"[text]\ntext=\"hi\"\nfont=default\nsize=3\ncentered=yes\n[/text]\n", "text/text", "hi"},
        {"[text]\ntext=\"hi\"\nfont=default\n[/text]\n", "text/size", "2"},
        {"[text]\ntext=\"hi\"\nfont=default\ncentered=yes\n[/text]\n", "text/centered", nullptr},
        {"[light]\ntype=circle\nradius=40\n[/light]\n", "light/radius", "40"},
        {"[light]\ntype=square\nradius=40\n[/light]\n", "light/radius", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " -> " + c.path);
        const custom_object_ptr o = read("type=crate\n" + std::string(c.node));
        const ksn::node_ptr written = o->write();
        const ksn::value* value = lookup(*written, c.path);
        if (c.written) {
            // This has to stop the test and not merely note a failure, since the next line reads
            // through the pointer.
            ASSERT_TRUE(value);
            EXPECT_EQ(value->str(), c.written);
        } else {
            // The message after << is evaluated only when the expectation fails, which is when the
            // pointer is not null, so reading through it here is sound.
            EXPECT_FALSE(value) << value->str();
        }
        const std::string first = ksn::output(written);
        // The second object is built from the node just written, not from the row's text, so it
        // sees nothing but what the writer kept.
        const custom_object_ptr again(new custom_object(written));
        EXPECT_EQ(text(*again), first);
    }
}

TEST_F(CharacterNodes, ANodeWithOnlyItsTypeTakesTheTypesValues) {
    const custom_object_ptr o = read("type=crate\n");
    EXPECT_EQ(o->x(), 0);
    EXPECT_EQ(o->y(), 0);
    EXPECT_FALSE(o->face_right());
    EXPECT_EQ(o->zorder(), 5);
    EXPECT_EQ(o->hitpoints(), 3);
    EXPECT_EQ(o->max_hitpoints(), 3);
    EXPECT_TRUE(o->has_feet());
    // Variables are written as formulas: the type's text 'x' in quotes is evaluated on reading and
    // gives the string x without them.
    EXPECT_EQ(o->vars()->query_value("b").as_string(), "x");
    EXPECT_EQ(o->tags().query_value("shiny").as_int(), 1);
    // Masks have 32 bits, so a dimension's number is taken modulo 32 to find its bit: number 5
    // gives 32, and so would number 37.
    EXPECT_EQ(o->solid_dimensions(), 1u << (get_solid_dimension_id("box") % 32));
    // The name of the frame and the id of the animation shown are two things: here the name
    // "normal" is shown by the animation "stand".
    EXPECT_EQ(o->frame_name(), "normal");
    EXPECT_EQ(o->current_frame().id(), "stand");
    // Without a label in the node one is made up, an underscore and lower-case hex digits. Its
    // digits vary, so only its form can be tested, and regex_match demands that the whole label
    // fits.
    EXPECT_TRUE(boost::regex_match(o->label(), boost::regex("_[0-9a-f]+"))) << o->label();
    EXPECT_EQ(o->group(), -1);
    EXPECT_TRUE(o->respawn());
    // Whether an object respawns is the type's to say: the node's "respawn=yes" does not override
    // respawns=no.
    EXPECT_FALSE(read("type=sign\nrespawn=yes\n")->respawn());
}

TEST_F(CharacterNodes, PairsListsAndMasksReadAsTheirKeysSay) {
    // The y scale alone is ignored; the x scale alone pairs with 0.
    EXPECT_EQ(read("type=crate\nposition_scale_y=500\n")->position_scale(), nullptr);
    const custom_object_ptr scaled = read("type=crate\nposition_scale_x=500\n");
    ASSERT_TRUE(scaled->position_scale());
    EXPECT_EQ(scaled->position_scale()[0], 500);
    EXPECT_EQ(scaled->position_scale()[1], 0);

    // A speed without a schedule is ignored; a schedule alone moves one entry a cycle.
    EXPECT_EQ(read("type=crate\nschedule_speed=4\n")->get_position_schedule(), nullptr);
    // One rotation entry is enough to create the schedule object, even without x or y entries.
    const custom_object_ptr scheduled = read("type=crate\nrotation_schedule=\"5\"\n");
    ASSERT_TRUE(scheduled->get_position_schedule());
    EXPECT_EQ(scheduled->get_position_schedule()->schedule_speed, 1);

    const std::uint32_t a = 1u << (get_solid_dimension_id("mask_a") % 32);
    const std::uint32_t b = 1u << (get_solid_dimension_id("mask_b") % 32);
    const std::uint32_t box = 1u << (get_solid_dimension_id("box") % 32);
    // A plain name sets its bit in both masks, a name after "~" only in the weak one. If mask_a
    // had bit 3 and mask_b bit 4, "mask_a,~mask_b" would give solid 8 and weak 8 + 16 = 24.
    // "level_only" clears both, while an empty value counts as no value and leaves the type's
    // "box".
    const struct {
        const char* solid_dim;
        std::uint32_t solid, weak;
    } masks[] = {{"level_only", 0, 0}, {"mask_a,~mask_b", a, a | b}, {"", box, box}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.solid_dim);
        const custom_object_ptr o =
            read("type=crate\nsolid_dim=\"" + std::string(m.solid_dim) + "\"\n");
        EXPECT_EQ(o->solid_dimensions(), m.solid);
        EXPECT_EQ(o->weak_solid_dimensions(), m.weak);
    }
}

TEST_F(CharacterNodes, TheFactoryMakesAPlayerOfAnyIsHuman) {
    // What counts is that is_human has some text, not what it says, so "no" and "0" make a player
    // too. Only the empty value below gives a plain object.
    for (const char* flag : {"yes", "no", "0"}) {
        const entity_ptr e =
            entity::build_from_ksn(node_of("type=crate\nis_human=" + std::string(flag) + "\n"));
        EXPECT_TRUE(dynamic_cast<playable_custom_object*>(e.get())) << flag;
        EXPECT_TRUE(e->is_human()) << flag;
    }
    const entity_ptr plain = entity::build_from_ksn(node_of("type=crate\nis_human=\"\"\n"));
    EXPECT_FALSE(dynamic_cast<playable_custom_object*>(plain.get()));
}

TEST_F(CharacterNodes, TheWriterDropsHundredthsAndSkipsAnimationDefault) {
    const custom_object_ptr o = make("crate");
    // Hundredths are rounded down, not toward zero: -150 is pixel -2, where a plain integer
    // division would give -1, and 199 is pixel 1.
    o->set_centi_x(-150);
    o->set_centi_y(199);
    const ksn::node_ptr n = o->write();
    EXPECT_EQ(n->attr("x").str(), "-2");
    EXPECT_EQ(n->attr("y").str(), "1");

    // The name is checked on the object first. That shows "default" was accepted when read, and
    // that its absence from the node is the writer's doing.
    const custom_object_ptr sign = read("type=sign\ncurrent_frame=default\n");
    EXPECT_EQ(sign->frame_name(), "default");
    EXPECT_FALSE(sign->write()->has_attr("current_frame"));
}

TEST_F(CharacterNodes, AnOwnTypeIsWrittenBesideItsIdAndReadFromTheChild) {
    // The node names "crate" and also carries a whole type. The child wins: id, hitpoints and
    // animation all come from it.
    const custom_object_ptr o = read("type=crate\n[type]\nid=blob\nhitpoints=11\n" +
                                     body_animation("wobble") + "[/type]\n");
    EXPECT_EQ(o->type()->id(), "blob");
    EXPECT_EQ(o->hitpoints(), 11);
    EXPECT_EQ(o->current_frame().id(), "wobble");
    // The written "type" now says "blob", an id this test defines only inside the child. The child
    // has to be written along with it, or reading the node again would find no such type.
    const ksn::node_ptr n = o->write();
    EXPECT_EQ(n->attr("type").str(), "blob");
    ASSERT_TRUE(n->get_child("type"));
    EXPECT_EQ(n->get_child("type")->attr("hitpoints").str(), "11");
    const custom_object_ptr again(new custom_object(n));
    EXPECT_EQ(again->type()->id(), "blob");
    EXPECT_EQ(text(*again), ksn::output(n));
}

// Types whose masks hold bits no named dimension gives: by default every bit, and a type that
// had them and has none now.
TEST_F(CharacterNodes, MasksOfUnnamedDimensionsReadBackTheSame) {
    const std::uint32_t box = 1u << (get_solid_dimension_id("box") % 32);
    // The second row has a weak bit, 31, that is not solid, so a writer that merged the two masks
    // would fail it. The third sets every bit on a type whose own masks are empty, the opposite of
    // "ghost".
    const struct {
        const char* type;
        std::uint32_t solid, weak;
    } cases[] = {{"ghost", 0xffffffffu & ~box, 0xffffffffu & ~box},
                 {"ghost", 1u << 30, 1u << 30 | 1u << 31},
                 {"flat", 0xffffffffu, 0xffffffffu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const custom_object_ptr o = make(c.type);
        o->set_solid_dimensions(c.solid, c.weak);
        // The weak value is passed for both collide masks, so in the second row they differ from
        // the solid ones and a mix-up of the two pairs would show.
        o->set_collide_dimensions(c.weak, c.weak);
        const ksn::node_ptr n = o->write();
        // The attribute is present because the masks differ from the type's. If it were missing,
        // the object read back would silently take the type's masks.
        ASSERT_TRUE(n->has_attr("solid_dim"));
        const custom_object_ptr again(new custom_object(n));
        EXPECT_EQ(again->solid_dimensions(), c.solid);
        EXPECT_EQ(again->weak_solid_dimensions(), c.weak);
        EXPECT_EQ(again->collide_dimensions(), c.weak);
        EXPECT_EQ(again->weak_collide_dimensions(), c.weak);
    }
    // Unnamed until a run has named 32 dimensions.
    if (num_solid_dimensions() < 32) {
        // A bit without a name is written as "#" and its number, once for the solid mask and once
        // more after "~" for the weak one.
        EXPECT_EQ(solid_dimension_list(1u << 31, 1u << 31), "#31,~#31");
    }
}

TEST_F(CharacterNodes, AVariationRenamingItsTypeWritesTheBaseTypesId) {
    // The variation changes the id of the type the object ends up with, but "crate_copy" cannot be
    // looked up as a type. The writer has to name the base type and list the variation, which then
    // renames it again on reading.
    const custom_object_ptr o = read("type=crate\nvariations=renamed\n");
    EXPECT_EQ(o->type()->id(), "crate_copy");
    const ksn::node_ptr n = o->write();
    EXPECT_EQ(n->attr("type").str(), "crate");
    EXPECT_EQ(n->attr("variations").str(), "renamed");
    const custom_object_ptr again(new custom_object(n));
    EXPECT_EQ(again->type()->id(), "crate_copy");

    // A "type" written by a formula names the object's type itself.
    const custom_object_ptr changed = make("crate");
    changed->set_value("type", variant("barrel"));
    EXPECT_EQ(changed->write()->attr("type").str(), "barrel");
}

TEST_F(CharacterNodes, ValuesThatCannotBeSavedAreWrittenAsNullWithAReport) {
    const custom_object_ptr o = make("crate");
    const custom_object_ptr other = make("crate");
    // The command is only the second element, yet the list as a whole is written as null: no
    // partial list is saved.
    std::vector<variant> holding = {variant(3), variant(new note_command("hi"))};
    o->vars()->set_value("cmd", variant(new note_command("hi")));
    o->vars()->set_value("list", variant(&holding));
    o->vars()->set_value("other", variant(other.get()));
    o->vars()->set_value("kept", variant(7));
    // Capturing starts after the variables are set, so the text holds what the write itself
    // reported.
    diagnostics::capture log;
    const ksn::node_ptr n = o->write();
    const std::string out = log.take();
    const ksn::const_node_ptr vars = n->get_child("vars");
    ASSERT_TRUE(vars);
    EXPECT_EQ(vars->attr("cmd").str(), "null()");
    EXPECT_EQ(vars->attr("list").str(), "null()");
    // Outside a level's write nothing can refer to another object.
    EXPECT_EQ(vars->attr("other").str(), "null()");
    // One variable that cannot be saved does not affect its neighbours.
    EXPECT_EQ(vars->attr("kept").str(), "7");
    EXPECT_NE(out.find("ERROR: CHARACTER OF TYPE 'crate': ITS VARIABLE 'cmd' HOLDS an object that "
                       "cannot be saved, such as a command: IT IS WRITTEN AS NULL\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ITS VARIABLE 'list' HOLDS"), std::string::npos) << out;
    EXPECT_NE(out.find("ITS VARIABLE 'other' HOLDS an object, which only the write of a whole "
                       "level can refer to"),
              std::string::npos)
        << out;

    // Within a level's write the object is referred to by its id.
    const ksn_formula_callable_serialization_scope scope;
    // Same object and same variables as in the first write. The difference is the scope alive
    // around it, which turns the null into a reference.
    const ksn::node_ptr in_level = o->write();
    // The id is made for the serializable base of the object. With several base classes that part
    // can lie at another address than the object itself, so the cast must name the same base as
    // the writer does.
    EXPECT_EQ(
        in_level->get_child("vars")->attr("other").str(),
        "deserialize('" +
            ksn_formula_callable_serialization_scope::address_id(
                static_cast<const game_logic::ksn_serializable_formula_callable*>(other.get())) +
            "')");
}

TEST_F(CharacterNodes, BrokenNodesAreRefusedOrReadWithoutTheirFault) {
    // The messages are compared in full, first as thrown by the constructor and then behind the
    // prefix that the level's hook puts before them.
    const struct {
        const char* node;
        const char* error;
    } refused[] = {
        {"x=5\n", "the character's \"type\" '' names no object type"},
        {"type=nosuch\n", "the character's \"type\" 'nosuch' names no object type"},
        {"type=crate.inner\n", "the character's \"type\" 'crate.inner' names no object type"},
        {"type=crate\n[type]\nid=blob\n[/type]\n",
         "the character's own [type] has no [animation]: a type needs one"},
    };
    const level_hooks& hooks = get_level_hooks();
    // The hook is a function that may be unset, so this must hold before the loops call it.
    ASSERT_TRUE(hooks.build_character);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.node);
        try {
            custom_object o(node_of(r.node));
            // Reached only if the constructor accepts the node. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << "built";
        } catch (const custom_object::node_error& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
        }
        diagnostics::capture log;
        // The hook turns the exception into a report and an empty result, so a broken character
        // does not throw through its caller.
        EXPECT_FALSE(hooks.build_character(node_of(r.node)));
        EXPECT_EQ(log.take(), "ERROR: A CHARACTER IS LEFT OUT: " + std::string(r.error) + "\n");
    }
    {
        diagnostics::capture log;
        // Positions are kept in hundredths of a pixel: 30,000,000 pixels would be 3,000,000,000,
        // beyond the 2,147,483,647 a 32-bit int can hold.
        EXPECT_FALSE(hooks.build_character(node_of("type=crate\nx=30000000\n")));
        EXPECT_NE(log.take().find("ERROR: A CHARACTER IS LEFT OUT: the character's \"x\" of "
                                  "30000000 pixels is out of range"),
                  std::string::npos);
    }

// A macro and not a constant, because adjacent string literals are joined at compile time and the
// rows need one literal each.
#define CHARACTER_ERROR "ERROR: CHARACTER OF TYPE 'crate': "
    // These nodes still give an object. Each row has the report expected and a check of what the
    // object holds in place of the faulty value.
    const struct {
        const char* node;
        const char* report;
        std::function<void(const custom_object&)> check;
    } read_without[] = {
        {"current_frame=nosuch\n",
         CHARACTER_ERROR
         "ITS \"current_frame\" 'nosuch' IS NO ANIMATION OF THE TYPE: IT SHOWS 'normal'",
         [](const custom_object& o) { EXPECT_EQ(o.current_frame().id(), "stand"); }},
        {"on_die=\"note('a'\"\non_bump=\"note('b')\"\n",
         CHARACTER_ERROR "ITS HANDLER on_die DOES NOT PARSE",
         [](const custom_object& o) {
             // A handler that does not parse is dropped alone: the one for "bump" in the same node
             // is still there. "die" has a constant of its own, "bump" is found by its name.
             EXPECT_FALSE(o.get_event_handler(OBJECT_EVENT_DIE));
             EXPECT_TRUE(o.get_event_handler(get_object_event_id("bump")));
         }},
        {"on_die=\"1 +\"\n", CHARACTER_ERROR "ITS HANDLER on_die DOES NOT PARSE",
         [](const custom_object& o) { EXPECT_FALSE(o.get_event_handler(OBJECT_EVENT_DIE)); }},
        {"[text]\ntext=hi\nfont=nosuch\n[/text]\n",
         CHARACTER_ERROR "ITS TEXT NAMES THE FONT 'nosuch', WHICH IS NONE: IT IS LEFT OUT",
         [](const custom_object& o) { EXPECT_FALSE(o.text()); }},
        {"x_schedule=\"1,2\"\nschedule_speed=0\n",
         "ERROR: OBJECT crate: A SCHEDULE SPEED OF 0 IS REFUSED: IT MUST BE AT LEAST 1",
         [](const custom_object& o) { EXPECT_EQ(o.get_position_schedule()->schedule_speed, 1); }},
        {"x_schedule=\"1,2\"\nschedule_speed=-3\n", "A SCHEDULE SPEED OF -3 IS REFUSED",
         [](const custom_object& o) { EXPECT_EQ(o.get_position_schedule()->schedule_speed, 1); }},
        // Shader names leading out of the shaders' folder are dropped, the others kept.
        {"fragment_shaders=\"glow.frag,../../etc/passwd\"\nvertex_shaders=\"/tmp/x.vert\"\n",
         "ERROR: SHADER NAME LEADS OUTSIDE data/shaders/ (absolute or with '..'): "
         "'../../etc/passwd'",
         [](const custom_object& o) {
             EXPECT_EQ(o.fragment_shaders(), std::vector<std::string>{"glow.frag"});
             EXPECT_TRUE(o.vertex_shaders().empty());
         }},
    };
#undef CHARACTER_ERROR
    for (const auto& r : read_without) {
        SCOPED_TRACE(r.node);
        diagnostics::capture log;
        const custom_object_ptr o = read("type=crate\n" + std::string(r.node));
        const std::string out = log.take();
        // The report is searched for and not compared whole, since some rows give only a part of
        // the line, as the one for the speed of -3 does.
        EXPECT_NE(out.find(r.report), std::string::npos) << out;
        r.check(*o);
    }
    // Variations of a type without any leave it as it is.
    const custom_object_ptr plain = read("type=barrel\nvariations=heavy\n");
    // The two pointers are equal because no varied type was made. The name "heavy" is still
    // written back, so saving does not lose what the level said.
    EXPECT_EQ(plain->type(), plain->base_type());
    EXPECT_EQ(plain->write()->attr("variations").str(), "heavy");
}

class hit_object : public custom_object {
public:
    using custom_object::custom_object;
    // Gives the test a way to set and read the inherited member directly, without staging a hit.
    void hit_by(const entity_ptr& e) { last_hit_by_ = e; }
    const entity_ptr& hitter() const { return last_hit_by_; }
};

TEST_F(CharacterNodes, OnlyTheObjectThatLastHitFollowsTheMapping) {
    const boost::intrusive_ptr<hit_object> o(new hit_object("crate", 0, 0, true));
    const custom_object_ptr a = make("crate"), b = make("crate"), c = make("crate");
    o->set_parent(a, "");
    // The mapping covers two cases: a is replaced by b, and c is known but has no replacement. An
    // object missing from the map is the third, tried at the end with an empty one.
    std::map<entity_ptr, entity_ptr> mapping = {{a, b}, {c, nullptr}};
    o->remap_entities(mapping);
    // With nobody recorded as the hitter, remapping leaves it empty.
    EXPECT_FALSE(o->hitter());
    o->hit_by(a);
    o->remap_entities(mapping);
    EXPECT_EQ(o->hitter(), b);
    // The parent is a as well, and a is in the mapping, yet it stays: remapping touches the hitter
    // alone.
    EXPECT_EQ(o->parent(), a);
    o->hit_by(c);
    o->remap_entities(mapping);
    // Being mapped to null clears the hitter, whereas an object the map does not contain, as
    // below, is kept.
    EXPECT_FALSE(o->hitter());
    o->hit_by(a);
    o->remap_entities({});
    EXPECT_EQ(o->hitter(), a);
}

}  // namespace

// Levels of the fixture folder, with its object types, read through the level's own reader.
class CharacterLevels : public objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        const std::filesystem::path fixtures = source_root() + "/tests/objects/fixtures";
        // copy_file makes no folders and throws if the target exists. data/objects must therefore
        // be there after the base SetUp, and no fixture may share a name with a file already in
        // it.
        for (const auto& f : std::filesystem::directory_iterator(fixtures / "objects"))
            std::filesystem::copy_file(f.path(), "data/objects" / f.path().filename());
        std::filesystem::create_directories("data/level");
    }

    void use_level(const std::string& file) {
        std::filesystem::copy_file(source_root() + "/tests/objects/fixtures/level/" + file,
                                   "data/level/" + file);
    }
    static level_ptr load(const std::string& file) {
        // The level is finished before it becomes the current one. A second load makes its own
        // level current, while the first lives on through the caller's pointer.
        const level_ptr l(new level(file, level::from_file()));
        l->finish_loading();
        l->set_as_current_level();
        return l;
    }
    // Address ids differ from write to write: each becomes its place among those met.
    static std::string without_addresses(const std::string& text) {
        // Replacing ids by order of appearance keeps who refers to whom: "0x1f 0x2a 0x1f" becomes
        // "@0 @1 @0". Blanking them all would hide a reference that came back pointing at the
        // wrong object.
        std::map<std::string, int> seen;
        std::string out;
        const boost::regex id("0x[0-9a-f]+");
        boost::sregex_iterator it(text.begin(), text.end(), id), end;
        std::size_t from = 0;
        for (; it != end; ++it) {
            out += text.substr(from, it->position() - from);
            // The size is taken before the insertion, so the first id gets 0. For an id already
            // met emplace inserts nothing and returns the existing entry with its old number.
            const auto found = seen.emplace(it->str(), int(seen.size())).first;
            out += "@" + std::to_string(found->second);
            from = it->position() + it->length();
        }
        // The rest after the last id, or the whole text if it holds none.
        return out + text.substr(from);
    }
};

TEST_F(CharacterLevels, ALevelOfCharactersIsWrittenReadAndWrittenAgainTheSame) {
    use_level("characters.cfg");
    const level_ptr first = load("characters.cfg");
    const std::string written = ksn::output(first->write());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the next line loads it.
    std::ofstream("data/level/again.cfg") << written;
    const level_ptr second = load("again.cfg");
    EXPECT_EQ(without_addresses(ksn::output(second->write())), without_addresses(written));

    const ksn::const_node_ptr doc = ksn::parse_ksn(written);
    std::map<std::string, ksn::const_node_ptr> by_label;
    for (auto c = doc->begin_child("character"); c != doc->end_child("character"); ++c)
        by_label[c->second->attr("label").str()] = c->second;
    // Two characters sharing a label would overwrite each other in the map, and the count would
    // show it. It also guards the lookups below, where operator[] would answer a missing label
    // with a null node.
    ASSERT_EQ(by_label.size(), 4u);
    const ksn::node& box = *by_label["box1"];
    EXPECT_EQ(box.attr("hitpoints").str(), "2");
    EXPECT_EQ(box.attr("on_die").str(), "note('box1 gone')");
    EXPECT_EQ(box.get_child("vars")->attr("a").str(), "5");
    EXPECT_EQ(box.get_child("text")->attr("text").str(), "FRAGILE");
    EXPECT_EQ(box.get_child("light")->attr("radius").str(), "30");
    const ksn::node& hero = *by_label["hero"];
    EXPECT_EQ(hero.attr("is_human").str(), "true");
    EXPECT_EQ(hero.attr("difficulty").str(), "2");
    EXPECT_EQ(hero.get_child("objects_destroyed")->attr("objects").str(), "5,9");
    // The carrier holds the box written before it; the crate written after it is not found.
    const ksn::node& carrier = *by_label["carrier"];
    EXPECT_EQ(carrier.attr("attached_objects").str(), box.attr("_addr").str());
    EXPECT_EQ(carrier.attr("pivot").str(), "top");
    // The object only a variable names is written with the level's serialized objects.
    const ksn::const_node_ptr saved = doc->get_child("serialized_objects");
    ASSERT_TRUE(saved && saved->get_child("character"));
    const ksn::const_node_ptr lantern = saved->get_child("character");
    EXPECT_EQ(lantern->attr("label").str(), "lantern");
    EXPECT_EQ(carrier.get_child("vars")->attr("friend").str(),
              "deserialize('" + lantern->attr("_addr").str() + "')");
    // Now the level that was read back: the variable must hold a live object again, found by
    // following the reference, and not merely the text checked above.
    const level_entity_ptr read_carrier = second->get_entity_by_label("carrier");
    ASSERT_TRUE(read_carrier);
    EXPECT_EQ(entity::of(*read_carrier)
                  .vars()
                  ->query_value("friend")
                  .as_callable()
                  ->query_value("label")
                  .as_string(),
              "lantern");
}

TEST_F(CharacterLevels, CorrectSolidityStandsAnObjectSunkInTheGround) {
    use_level("sunk.cfg");
    diagnostics::capture log;
    // The utility runs over the levels in data/level and leaves its results in a folder of its
    // own, which it names in its output.
    ASSERT_TRUE(test::run_utility("correct_solidity", {}));
    const std::string out = log.take();
    EXPECT_NE(out.find("\nLEVEL: sunk.cfg CORRECTED crate\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED TO CORRECT"), std::string::npos) << out;
    const std::string marker = "THE CORRECTED LEVEL FILES ARE IN ";
    const std::size_t at = out.find(marker);
    ASSERT_NE(at, std::string::npos) << out;
    // The folder is the rest of the line after the marker. It ends with a separator, as the file
    // name is appended to it directly.
    const std::string folder =
        out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
    // Copied under a new name before the folder is deleted, because the corrected level exists
    // nowhere else and sunk.cfg is still in place.
    std::filesystem::copy_file(folder + "sunk.cfg", "data/level/corrected.cfg");
    std::filesystem::remove_all(folder);
    const level_ptr corrected = load("corrected.cfg");
    // Moved up until its solid leaves the ground, where its feet stand on it; the other as it was.
    const struct {
        const char* label;
        int y;
    } expected[] = {{"sunk", 361}, {"standing", 361}};
    // Both objects end at the same height though only one was sunk, so the one that already stood
    // must not have been moved.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.label);
        const level_entity_ptr c = corrected->get_entity_by_label(e.label);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->y(), e.y);
        EXPECT_EQ(static_cast<const custom_object&>(*c).is_standing(*corrected), 2);
    }
}
