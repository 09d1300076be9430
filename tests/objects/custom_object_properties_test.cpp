// The properties of custom objects as formulas read and write them: by slot and by name, the
// order in which a name is looked up, the writes with their checks and events, and the errors
// the game survives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula.hpp"
#include "foundation/diagnostics.hpp"
#include "objects/custom_object.hpp"
#include "objects/custom_object_callable.hpp"
#include "objects/object_events.hpp"
#include "custom_object_support.hpp"

namespace {

using namespace custom_object_support;

// Takes the vector by value: the variant is made from the address of this function's own copy, so
// callers can pass a braced list or another function's result.
variant list(std::vector<variant> items) {
    return variant(&items);
}

// Returns the plain vector and not a variant, so the result still has to go through list() before
// it can be written to a property.
std::vector<variant> strings(std::initializer_list<const char*> items) {
    std::vector<variant> v;
    for (const char* s : items)
        v.emplace_back(std::string(s));
    return v;
}

// The slots that may be written but not read.
bool write_only(int slot) {
    // The two ranges follow the order of the slot enumeration. A slot inserted between their ends
    // counts as write-only here, so a readable one must be placed outside them or this condition
    // adjusted.
    return (slot >= CUSTOM_OBJECT_SOLID_DIMENSIONS_NOT_IN && slot <= CUSTOM_OBJECT_CURRENT_GENERATOR) ||
           slot == CUSTOM_OBJECT_DRAW_AREA || slot == CUSTOM_OBJECT_FALL_THROUGH_PLATFORMS ||
           (slot >= CUSTOM_OBJECT_X_SCHEDULE && slot <= CUSTOM_OBJECT_PLATFORM_AREA);
}

class CustomObjectProperties : public objects_fixture {
protected:
    // "legs" is 4 in vars and 6 in tmp so that a read tells which of them answered. "spare" is
    // declared as null, and "still" has a duration of 0 for the test of animation time.
    void SetUp() override {
        objects_fixture::SetUp();
        put_type("newt", "[object_type]\nid=newt\nhitpoints=3\nmass=7\n"
                         "[vars]\nlegs=4\nname=\"'newt'\"\nspare=null\n[/vars]\n"
                         "[tmp]\nlegs=6\n[/tmp]\n"
                         "[properties]\ndouble_legs=\"vars.legs * 2\"\n[/properties]\n" +
                             body_animation() + body_animation("swim", "duration=10\n") +
                             body_animation("still", "duration=0\n") + "[/object_type]\n");
    }
};

TEST_F(CustomObjectProperties, SlotsAndNamesReadTheSameValues) {
    const custom_object_ptr o = place("newt", 0, 0, false);
    // Positions are held in hundredths and round down, not towards zero: -150 reads as x -2, while
    // 1250 reads as y 12.
    o->set_centi_x(-150);
    o->set_centi_y(1250);
    // The table below also reads values that come from the solid and body, such as x1, x2 and w,
    // so they must match the position just written.
    o->calculate_solid_rect();
    o->set_value("velocity_x", variant(-30));
    o->set_group(2);
    const struct {
        const char* key;
        const char* value;
    } reads[] = {
        {"x", "-2"},         {"y", "12"},           {"type", "'newt'"},     {"hitpoints", "3"},
        {"mass", "7"},       {"facing", "-1"},      {"upside_down", "-1"},  {"up", "-1"},
        {"down", "1"},       {"velocity_x", "-30"}, {"group", "2"},         {"animation", "'stand'"},
        {"img_w", "32"},     {"img_h", "48"},       {"w", "20"},            {"h", "40"},
        {"x1", "-2"},        {"x2", "18"},          {"midpoint_x", "14"},   {"red", "255"},
        {"text_alpha", "255"}, {"has_feet", "1"},   {"is_human", "0"},      {"destroyed", "0"},
        {"variations", "[]"}, {"activation_area", "(null)"}, {"ctrl_jump", "0"}, {"rotate", "0.000"},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(o->query_value(r.key).to_debug_string(), r.value) << r.key;
        // The second way to the same value: formulas that know the object's type can use the slot,
        // others the name, and the two must not drift apart.
        const int slot = custom_object_callable::get_key_slot(r.key);
        EXPECT_EQ(o->get_value_by_slot(slot).to_debug_string(), r.value) << r.key;
    }
    // The driver of an object without one is the object; "me" and "self" are the object.
    for (const char* key : {"driver", "me", "self"})
        EXPECT_EQ(o->query_value(key).as_callable(), o.get()) << key;
    // Facing left, the front is the body's left edge.
    EXPECT_EQ(o->query_value("front").as_int(), o->body_rect().x());
    // The two swap with the facing: for an object facing left the back is the right edge.
    EXPECT_EQ(o->query_value("back").as_int(), o->body_rect().x2());
    EXPECT_EQ(o->query_value("level").as_callable(), lvl_.get());
    // The rectangle is an object of its own that answers names, so its x2 must agree with the 18
    // read directly above.
    EXPECT_EQ(o->query_value("solid_rect").query_value("x2").as_int(), 18);
}

TEST_F(CustomObjectProperties, NamesAreLookedUpInOrder) {
    const custom_object_ptr o = place("newt", 0, 0);
    // A type property, then tmp before vars, then the type's declared default.
    EXPECT_EQ(o->query_value("double_legs").as_int(), 8);
    // Both containers have the name; the 6 shows that tmp is asked first.
    EXPECT_EQ(o->query_value("legs").as_int(), 6);
    o->set_value("tmp", variant());  // read-only: nothing changes
    EXPECT_EQ(o->query_value("legs").as_int(), 6);
    // A variable holding null does not end the search: the type's declared default answers
    // instead.
    o->vars()->set_value("name", variant());
    EXPECT_EQ(o->query_value("name").as_string(), "newt");
    // The declared default is itself null, so the search ends with null and no report.
    EXPECT_TRUE(o->query_value("spare").is_null());
    // A name nobody answers, and the argument of the event being handled.
    EXPECT_TRUE(o->query_value("colour").is_null());
    // No event is being handled here, so there is no argument to give.
    EXPECT_TRUE(o->query_value("arg").is_null());
    // Any other name written is a variable.
    o->set_value("score", variant(12));
    EXPECT_EQ(o->query_value("score").as_int(), 12);
    // Read from vars itself, to show where the value was stored and not merely that it can be
    // found.
    EXPECT_EQ(o->vars()->query_value("score").as_int(), 12);
}

TEST_F(CustomObjectProperties, AnUnreadableSlotIsReportedAndReadsNull) {
    const custom_object_ptr o = place("newt", 0, 0);
    // The area is given a value first, so the null read below comes from the slot being unreadable
    // and not from an unset area.
    o->set_value("draw_area", list({variant(0), variant(0), variant(4), variant(4)}));
    ASSERT_TRUE(o->draw_area());
    // Goes two past the last slot: numbers outside the enumeration must be reported like the
    // write-only ones.
    for (int slot = 0; slot != NUM_CUSTOM_OBJECT_PROPERTIES + 2; ++slot) {
        const bool readable = slot < NUM_CUSTOM_OBJECT_PROPERTIES && !write_only(slot);
        // A new capture for each slot keeps one slot's report from being taken for the next one's.
        diagnostics::capture captured;
        const variant v = o->get_value_by_slot(slot);
        const std::string report = captured.take();
        if (readable) {
            EXPECT_EQ(report, "") << slot;
        } else {
            EXPECT_NE(report.find(" ASSERTION FAILED: UNKNOWN SLOT QUERIED FROM OBJECT: " +
                                  std::to_string(slot)),
                      std::string::npos)
                << report;
            EXPECT_TRUE(v.is_null()) << slot;
        }
    }
    diagnostics::capture captured;
    // The name leads to the same slot and so to the same report as the number does.
    EXPECT_TRUE(o->query_value("draw_area").is_null());
    // 88 is the number of the draw_area slot, so this text has to change when slots are added or
    // moved before it.
    EXPECT_NE(captured.take().find("UNKNOWN SLOT QUERIED FROM OBJECT: 88"), std::string::npos);
}

// Each write and what it leaves: the value read back, or the field it changed.
TEST_F(CustomObjectProperties, WritesStoreWhatThePropertySays) {
    // One object takes all the writes in order, so later rows and the checks after the loop see
    // what earlier rows left. "up" stays 1 after 5 is written because it follows upside_down, set
    // a few rows before.
    const custom_object_ptr o = place("newt", 100, 100);
    const struct {
        const char* key;
        variant value;
        const char* read;
        const char* expected;
    } writes[] = {
        {"rotate", variant(45), "rotate", "45.000"},
        {"rotate", variant(decimal::from_raw_value(1500)), "rotate", "1.500"},
        {"rotate", variant(), "rotate", "0.000"},
        {"red", variant(300), "red", "255"},
        {"green", variant(-4), "green", "0"},
        {"brightness", variant(300), "blue", "300"},
        {"alpha", variant(128), "alpha", "128"},
        {"max_hitpoints", variant(2), "hitpoints", "2"},
        {"zorder", variant(4), "z", "4"},
        {"facing", variant(-1), "facing", "-1"},
        {"upside_down", variant(1), "up", "1"},
        {"time_in_animation_delta", variant(3), "time_in_animation_delta", "3"},
        {"tags", list(strings({"a", "b"})), "tags", ""},
        {"tags", variant("a"), "tags", ""},
        {"variations", variant(), "variations", "[]"},
        {"solid_dimensions_in", list(strings({"ghost", "~mist"})), "solid_dimensions_in", ""},
        {"text_alpha", variant(300), "text_alpha", "300"},
        {"has_feet", variant(0), "has_feet", "0"},
        {"up", variant(5), "up", "1"},
        {"level", variant(5), "level", ""},
        {"cycle", variant(9), "cycle", "9"},
        {"invincible", variant(20), "invincible", "20"},
        {"velocity_y", variant(-250), "velocity_y", "-250"},
        {"always_active", variant(1), "always_active", "1"},
    };
    for (const auto& w : writes) {
        o->set_value(w.key, w.value);
        // An empty text marks rows whose result has no simple printed form; those are checked
        // after the loop or just have to pass without harm.
        if (*w.expected) {
            EXPECT_EQ(o->query_value(w.read).to_debug_string(), w.expected) << w.key;
        }
    }
    // Written alone, red was held to 255 and green to 0. The brightness row then set the three
    // colours together to 300, without that limit.
    EXPECT_EQ(o->draw_color().r(), 300);
    EXPECT_EQ(o->draw_color().g(), 300);
    // Both tags are still there although "a" alone was written afterwards: a value that is not a
    // list leaves the tags as they are.
    EXPECT_EQ(o->tags().query_value("a").as_int(), 1);
    EXPECT_EQ(o->tags().query_value("b").as_int(), 1);
    const variant dims = o->query_value("solid_dimensions_in");
    // A dimension's id picks one bit of a 32-bit mask, wrapping at 32. The first number read is
    // the strict mask, the second the weak one.
    const std::uint32_t ghost = 1u << (get_solid_dimension_id("ghost") % 32),
                        mist = 1u << (get_solid_dimension_id("mist") % 32);
    EXPECT_EQ(static_cast<std::uint32_t>(dims[0].as_int()), ghost);
    // "ghost" is in both masks, while the name with "~" is added to the weak mask alone.
    EXPECT_EQ(static_cast<std::uint32_t>(dims[1].as_int()), ghost | mist);

    o->set_value("solid_dimensions_not_in", list(strings({"player"})));
    // The "not_in" form starts from all bits set and clears those named, so all dimensions but
    // "player" remain.
    EXPECT_EQ(o->solid_dimensions(), ~(1u << (get_solid_dimension_id("player") % 32)));
    o->set_value("collide_dimensions_not_in", list(strings({"player", "~mist"})));
    // "~mist" does not clear its bit in the strict mask: "player" is the one missing there, and
    // the weak mask keeps all its bits.
    EXPECT_EQ(o->collide_dimensions(), ~(1u << (get_solid_dimension_id("player") % 32)));
    EXPECT_EQ(o->weak_collide_dimensions(), ~0u);

    // The area is given in picture pixels and drawn at twice the size: 10 by 20 becomes 20 by 40,
    // starting at the object's corner.
    o->set_value("draw_area", list({variant(0), variant(0), variant(10), variant(20)}));
    EXPECT_EQ(o->draw_rect(), rect(o->x(), o->y(), 20, 40));
    // A list without four numbers clears the area instead of keeping the old one.
    o->set_value("draw_area", list({variant(0), variant(0), variant(10)}));
    EXPECT_FALSE(o->draw_area());
    // Positions are whole pixels, so 2.5 is cut to 2. Rotations on the next line keep their
    // thousandths: 1 becomes 1000 and 2.5 becomes 2500.
    o->set_value("x_schedule", list({variant(1), variant(decimal::from_raw_value(2500))}));
    o->set_value("rotation_schedule", list({variant(1), variant(decimal::from_raw_value(2500))}));
    o->set_value("schedule_speed", variant(4));
    ASSERT_TRUE(o->get_position_schedule());
    EXPECT_EQ(o->get_position_schedule()->x_schedule, (std::vector<int>{1, 2}));
    EXPECT_EQ(o->get_position_schedule()->rotation_schedule, (std::vector<int>{1000, 2500}));
    EXPECT_EQ(o->get_position_schedule()->schedule_speed, 4);
    // Doubled like the draw area: 2 down becomes 4 and a width of 8 becomes 16. The fourth number
    // is accepted but does not set the height, which stays 1.
    o->set_value("platform_area", list({variant(0), variant(2), variant(8), variant(9)}));
    EXPECT_EQ(o->platform_rect(), rect(o->x(), o->y() + 4, 16, 1));
    o->set_value("fall_through_platforms", variant(5));
    EXPECT_EQ(o->fall_through_platforms(), 5);
}

TEST_F(CustomObjectProperties, TimeInAnimationWrapsAtTheDuration) {
    const custom_object_ptr o = place("newt", 0, 0);
    o->set_value("animation", variant("swim"));
    const struct {
        int written, read;
    } cases[] = {{25, 5}, {-3, -3}, {10, 0}, {9, 9}, {INT_MIN, -8}};
    for (const auto& c : cases) {
        // Wraps by the remainder, which in C++ keeps the sign of the number divided: 25 gives 5
        // and 10 gives 0, but -3 stays -3 and INT_MIN gives -8.
        o->set_value("time_in_animation", variant(c.written));
        EXPECT_EQ(o->time_in_frame(), c.read) << c.written;
    }
    // An animation that lasts no time has only its start.
    o->set_value("animation", variant("still"));
    // A remainder by a duration of 0 is undefined in C++, so this case has to be answered without
    // dividing.
    o->set_value("time_in_animation", variant(7));
    EXPECT_EQ(o->time_in_frame(), 0);
}

TEST_F(CustomObjectProperties, HitpointsToZeroFiresDieOnce) {
    put_object("slug", "hitpoints=3\non_die=\"note('die')\"\n");
    const custom_object_ptr o = place("slug", 0, 0);
    o->set_value("hitpoints", variant(0));
    // The repeated zero and the negative value below it reach an object that is already dead and
    // must not raise the event again.
    o->set_value("hitpoints", variant(0));
    o->set_value("hitpoints", variant(-5));
    EXPECT_EQ(notes(), std::vector<std::string>{"slug:die"});
    EXPECT_TRUE(o->destroyed());
}

// A move into level solid is taken back while the object is in the current level; out of it,
// the move stands.
TEST_F(CustomObjectProperties, APositionInAWallIsUndone) {
    // The wall starts at x 200. The newt's solid begins 12 right of its x and is 20 wide, so it
    // stands clear at 100.
    lvl_->add_solid_rect(200, 0, 264, 640, 100, 100, 0);
    const custom_object_ptr in_level = place("newt", 100, 100);
    const custom_object_ptr outside = make("newt", 100, 100);
    for (const char* key : {"x", "midpoint_x"}) {
        // As x, 190 puts the solid at 202, inside the wall. As the midpoint, 16 right of x, it
        // means x 174 and a solid from 186 to beyond 200. Both are taken back.
        in_level->set_value(key, variant(190));
        EXPECT_EQ(in_level->x(), 100) << key;
        EXPECT_EQ(in_level->y(), 100) << key;
    }
    outside->set_value("x", variant(190));
    EXPECT_EQ(outside->x(), 190);
    in_level->set_value("x", variant(150));
    EXPECT_EQ(in_level->x(), 150);
    // The solid follows the write without a call to calculate_solid_rect(): 150 + 12 = 162.
    EXPECT_EQ(in_level->solid_rect().x(), 162);
    // Relative to the parent's point.
    in_level->set_parent(outside, "");
    // The parent stands at 190, so its midpoint is 206 and the object goes to 106, where its solid
    // is clear of the wall and the move stands.
    in_level->set_value("relative_x", variant(-100));
    EXPECT_EQ(in_level->x(), outside->midpoint().x - 100);
}

TEST_F(CustomObjectProperties, TheParallaxScaleMovesTheObject) {
    const custom_object_ptr o = place("newt", 200, 80);
    EXPECT_FALSE(o->position_scale());
    // The factor is in thousandths and the position is scaled with it, so that 200 * 500 / 1000 =
    // 100.
    o->set_value("xscale", variant(500));
    EXPECT_EQ(o->x(), 100);
    ASSERT_TRUE(o->position_scale());
    EXPECT_EQ(o->position_scale()[0], 500);
    // Writing one factor creates the pair; the other starts at 1000, which means unscaled.
    EXPECT_EQ(o->position_scale()[1], 1000);
    o->set_value("xscale", variant(1000));
    EXPECT_EQ(o->x(), 50);
    o->set_value("yscale", variant(2000));
    // Only y moves with its own factor: 80 * 2000 / 1000 = 160.
    EXPECT_EQ(o->y(), 160);
}

TEST_F(CustomObjectProperties, BadAreasAreReportedAndChangeNothing) {
    const custom_object_ptr o = place("newt", 0, 0);
    // A good area is set first, so that there is something a refused write could damage.
    o->set_value("activation_area", list({variant(0), variant(0), variant(50), variant(60)}));
    ASSERT_TRUE(o->activation_area());
    EXPECT_EQ(o->query_value("activation_area").to_debug_string(), "[0, 0, 50, 60]");
    // Three numbers are enough for a platform: this write is accepted, while the table below shows
    // that 2 and 5 are refused.
    o->set_value("platform_area", list({variant(0), variant(0), variant(8)}));
    const rect platform = o->platform_rect();
    const struct {
        const char* key;
        variant value;
        const char* report;
    } cases[] = {
        {"activation_area", list({variant(1), variant(2), variant(3)}),
         " ASSERTION FAILED: BAD ACTIVATION AREA: [1, 2, 3]"},
        {"activation_area", variant("all"), " ASSERTION FAILED: BAD ACTIVATION AREA: 'all'"},
        {"platform_area", list({variant(1), variant(2)}),
         " ASSERT GE FAILED: value.num_elements() < 3: 2 < 3"},
        {"platform_area", list({variant(1), variant(2), variant(3), variant(4), variant(5)}),
         " ASSERT LE FAILED: value.num_elements() > 4: 5 > 4"},
    };
    for (const auto& c : cases) {
        // The capture also lets the test go on after each report, since the game is meant to
        // survive these errors.
        diagnostics::capture captured;
        o->set_value(c.key, c.value);
        EXPECT_NE(captured.take().find(c.report), std::string::npos) << c.report;
        // Both areas are checked after each write, whichever of them the bad value was meant for.
        EXPECT_EQ(o->query_value("activation_area").to_debug_string(), "[0, 0, 50, 60]");
        EXPECT_EQ(o->platform_rect(), platform);
    }
    // Null is no bad value but the way to remove the area, so it is not among the reported cases.
    o->set_value("activation_area", variant());
    EXPECT_FALSE(o->activation_area());
}

// A change of solid dimensions that would put the object in another is taken back and the object
// hears of it; one that cannot be taken back is reported and leaves the object as it was.
TEST_F(CustomObjectProperties, SolidDimensionsThatWouldOverlapAreTakenBack) {
    put_object("rock", "on_change_solid_dimensions_fail=\"note('fail ' + collide_with.type)\"\n"
                       "solid_dimensions=stone\ncollide_dimensions=stone\n");
    const custom_object_ptr a = place("rock", 100, 100);
    const custom_object_ptr b = place("rock", 300, 100);
    // Now a collides with nothing, and below both become solid in "air", where b does not collide
    // either. This lets a be put on top of b without a conflict.
    a->set_value("collide_dimensions_in", list({}));
    a->set_value("solid_dimensions_in", list(strings({"air"})));
    b->set_value("solid_dimensions_in", list(strings({"air"})));
    a->set_centi_x(b->centi_x());
    a->calculate_solid_rect();
    // Solid where b collides: a would stand in b.
    a->set_value("solid_dimensions_in", list(strings({"ghost"})));
    EXPECT_TRUE(notes().empty());
    // b collides in "stone", so this would make the two overlap. The event names b as
    // collide_with, and its type is what the handler notes.
    a->set_value("solid_dimensions_in", list(strings({"stone", "~fog"})));
    EXPECT_EQ(notes(), std::vector<std::string>{"rock:fail rock"});
    // The write is undone as a whole: a is back to "ghost", the last dimension it was given
    // without conflict.
    EXPECT_EQ(a->solid_dimensions(), 1u << (get_solid_dimension_id("ghost") % 32));

    // Both in a wall already: nothing can be undone.
    lvl_->add_solid_rect(600, 0, 700, 640, 100, 100, 0);
    // The wall begins at 600, so at 620 the object is in it whatever its dimensions are.
    b->set_centi_x(620 * 100);
    b->calculate_solid_rect();
    // Both masks are kept for comparison, since a write of dimensions can touch the strict and the
    // weak one together.
    const std::uint32_t solid = b->solid_dimensions(), weak = b->weak_solid_dimensions();
    notes().clear();
    diagnostics::capture captured;
    b->set_value("solid_dimensions_in", list(strings({"stone"})));
    // The old dimensions collide as well, so taking the write back does not help and this is
    // reported instead. The text holds the checked expression itself and changes if that
    // expression is reworded.
    EXPECT_NE(captured.take().find(" ASSERT EQ FAILED: entity_collides(level::current(), *this, "
                                   "MOVE_NONE) != false: 1 != 0"),
              std::string::npos);
    EXPECT_EQ(b->solid_dimensions(), solid);
    EXPECT_EQ(b->weak_solid_dimensions(), weak);
    // The event belongs to a change that was undone successfully; this one ends in the report
    // alone.
    EXPECT_TRUE(notes().empty());
}

TEST_F(CustomObjectProperties, WritingTheTypeKeepsTheVariables) {
    put_type("tadpole", "[object_type]\nid=tadpole\n[vars]\nlegs=0\ntail=1\n[/vars]\n" +
                            body_animation("wriggle") + "[/object_type]\n");
    const custom_object_ptr o = place("newt", 0, 0);
    o->set_value("score", variant(3));
    o->set_value("type", variant("tadpole"));
    EXPECT_EQ(o->type()->id(), "tadpole");
    // The type the object was made with is remembered even after the change.
    EXPECT_EQ(o->base_type()->id(), "newt");
    // The new type has no "stand", so the object takes the animation that the tadpole does have.
    EXPECT_EQ(o->frame_name(), "wriggle");
    EXPECT_EQ(o->query_value("legs").as_int(), 6);  // tmp, kept from the newt
    // The newt's 4 wins over the tadpole's default of 0, while "tail", which the newt did not
    // have, is filled in from the new type.
    EXPECT_EQ(o->vars()->query_value("legs").as_int(), 4);
    EXPECT_EQ(o->query_value("tail").as_int(), 1);
    EXPECT_EQ(o->query_value("score").as_int(), 3);
    // An id without a file leaves the object as it is; the game goes on.
    for (const char* id : {"toad", "toad.egg", "tadpole.egg", ""}) {
        o->set_value("type", variant(id));
        EXPECT_EQ(o->type()->id(), "tadpole") << id;
    }
}

TEST_F(CustomObjectProperties, VariationsChangeTheTypeBetweenTheirEvents) {
    put_type("frog", "[object_type]\nid=frog\nhitpoints=2\n"
                     "on_reset_variations=\"note('reset')\"\n"
                     "on_set_variations=\"note('set ' + str(size(variations)))\"\n" +
                         body_animation() +
                         "[object_variation]\nid=big\n[set]\n_target=node\nzorder=5\n[/set]\n"
                         "[/object_variation]\n[/object_type]\n");
    // The handlers note around the change: the reset comes before it, and the set event afterwards
    // sees the number of variations now in force.
    const custom_object_ptr o = place("frog", 0, 0);
    o->set_value("variations", list(strings({"big"})));
    EXPECT_EQ(o->query_value("variations").to_debug_string(), "['big']");
    EXPECT_NE(o->type(), o->base_type());
    // The 5 comes from the variation's [set] block, so the object now uses a type built from the
    // base with that block applied.
    EXPECT_EQ(o->type()->zorder(), 5);
    EXPECT_EQ(o->base_type()->id(), "frog");
    EXPECT_EQ(o->current_frame().id(), "stand");
    // A single string counts as a list of one. The same variation is written again, and both
    // events still run, as the notes below show.
    o->set_value("variations", variant("big"));
    EXPECT_EQ(o->query_value("variations").to_debug_string(), "['big']");
    // A number names no variation, so the object goes back to its base type; the events run here
    // too, ending with a size of 0.
    o->set_value("variations", variant(5));
    EXPECT_EQ(o->type(), o->base_type());
    EXPECT_EQ(notes(), (std::vector<std::string>{"frog:reset", "frog:set 1", "frog:reset",
                                                 "frog:set 1", "frog:reset", "frog:set 0"}));
    // A type without variations stays itself.
    o->set_value("type", variant("newt"));
    const custom_object_ptr newt = place("newt", 0, 0);
    newt->set_value("variations", list(strings({"big"})));
    EXPECT_EQ(newt->type(), newt->base_type());
}

TEST_F(CustomObjectProperties, ListsTakeTheirObjectsOfTheRightKind) {
    const custom_object_ptr o = place("newt", 0, 0), other = make("newt");
    // The number and the string are left out without a report, so the list may mix kinds and keeps
    // the one object.
    o->set_value("attached_objects", list({variant(other.get()), variant(3), variant("x")}));
    ASSERT_EQ(o->attached_objects().size(), 1u);
    EXPECT_EQ(o->attached_objects()[0], other);
    EXPECT_EQ(o->query_value("attached_objects").num_elements(), 1u);
    // The pointer keeps the light alive while it is passed as a bare address in the variant.
    const light_ptr l(new circle_light(*o, 20));
    // An object that is not a light is dropped here, although the list of attached objects above
    // would take it.
    o->set_value("lights", list({variant(l.get()), variant(other.get())}));
    EXPECT_EQ(o->lights(), std::vector<light_ptr>{l});
    o->set_value("parent", variant(other.get()));
    EXPECT_EQ(o->parent(), other);
    // Changes the point of attachment alone; the parent set before must remain.
    o->set_value("pivot", variant("hand"));
    EXPECT_EQ(o->parent(), other);
    EXPECT_EQ(o->parent_pivot(), "hand");
    // A value that is not an object detaches from the parent instead of leaving the old one in
    // place.
    o->set_value("parent", variant(7));
    EXPECT_FALSE(o->parent());
    o->set_value("fragment_shaders", list(strings({"glow.frag"})));
    EXPECT_EQ(o->query_value("fragment_shaders").to_debug_string(), "['glow.frag']");
}

}  // namespace
