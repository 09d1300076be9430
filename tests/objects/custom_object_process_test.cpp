// The update of a custom object cycle by cycle: inert image-collision types, becoming active,
// the lifecycle events before the schedules, position and rotation schedules (and the speeds
// they refuse), timers, animation time, falling out of the level, the child mirrored when its
// parent turns, the animation change failures reported once, activity, shifting, particle
// systems, water, the driver and the sound volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "level/level.hpp"
#include "level/water.hpp"
#include "objects/custom_object.hpp"
#include "custom_object_support.hpp"
#include "test_entity.hpp"

namespace {

using namespace custom_object_support;

// The variant is built from the address of a vector that ends with this call, so callers rely on
// the variant holding the items itself once the function returns.
variant ints(std::initializer_list<int> items) {
    std::vector<variant> v;
    for (int i : items)
        v.push_back(variant(i));
    return variant(&v);
}

// Compares whole notes, so s must carry the object's id and the colon, as in "thing:timer". The
// int result suits the signed counts in the test tables and also serves as a truth value.
int count(const std::vector<std::string>& v, const std::string& s) {
    return int(std::count(v.begin(), v.end(), s));
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". An empty s would match at each position and at the end, giving 3 for "ab";
// callers pass a real message.
std::size_t occurrences(const std::string& text, const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1))
        ++n;
    return n;
}

// Handlers of the lifecycle noting their names.
const char* const lifecycle_handlers =
    "on_load=\"note('load')\"\n"
    "on_create=\"note('create')\"\n"
    "on_done_create=\"note('done_create')\"\n"
    "on_become_active=\"note('become_active')\"\n"
    "on_process=\"note('process')\"\n"
    "on_timer=\"note('timer')\"\n"
    "on_enter_water=\"note('enter_water')\"\n"
    "on_exit_water=\"note('exit_water')\"\n";

// What only character nodes and vehicles set.
class exposed_object : public custom_object {
public:
    using custom_object::custom_object;
    // Writes the two protected bounds directly, without checking that min is not above max.
    void set_difficulties(int min, int max) {
        min_difficulty_ = min;
        max_difficulty_ = max;
    }
    // Replaces the whole pair at once. The factors are in thousandths, so 1000 leaves the object
    // moving with the level and 500 at half its pace.
    void set_position_scale(int x, int y) { position_scale_.reset(new std::array<int, 2>{{x, y}}); }
    // Stores the driver and nothing more; its position and facing change when the vehicle is next
    // processed.
    void set_driver(const entity_ptr& e) { driver_ = e; }
};
typedef boost::intrusive_ptr<exposed_object> exposed_object_ptr;

// Tests drive the object's own process() directly instead of letting the level do it, so the
// object's cycle and the level's cycle move independently and can be set against each other.
class CustomObjectProcess : public objects_fixture {
protected:
    // gtest calls this before each test, so "thing" with its noting handlers is registered anew
    // whatever an earlier test did.
    void SetUp() override {
        objects_fixture::SetUp();
        put_object("thing", lifecycle_handlers);
    }

    // A level of its own, and no notes yet.
    void fresh_level() {
        // Tests with several rows count notes per row, so what the previous row left must go
        // first.
        notes().clear();
        // A new level counts its cycles from the start. advance_level_to() cannot go back, so a
        // row that needs cycle 10 could not follow one that ended at 17 in the same level.
        lvl_.reset(new level("objects"));
        lvl_->set_boundaries(rect(0, 0, 1024, 640));
        lvl_->set_as_current_level();
    }
    // Creates the object without adding it to the level; a test that needs it there calls
    // add_character() itself.
    exposed_object_ptr exposed(const std::string& type, int x = 0, int y = 0, bool right = true) {
        return exposed_object_ptr(new exposed_object(type, x, y, right));
    }

    // The level's cycle moves on without processing anything: it has no player.
    void advance_level_to(int cycle) {
        // Does nothing when the level is already at or past the wanted cycle, so callers must ask
        // for rising numbers.
        while (lvl_->cycle() < cycle)
            lvl_->do_processing();
    }
    // The level's cycle stands still during these updates; what moves on is the object's own.
    // Anything that depends on the level's cycle, such as a scheduled command, needs
    // advance_level_to() as well.
    void run(custom_object& o, int cycles) {
        for (int i = 0; i != cycles; ++i)
            o.process(*lvl_);
    }
};

TEST_F(CustomObjectProcess, AnImageCollisionTypeStaysAsItIs) {
    put_object("rock", std::string(lifecycle_handlers) + "use_image_for_collisions=yes\n");
    const custom_object_ptr o = place("rock", 100, 100);
    // A velocity is given so that an update that moved the object would show in its x below.
    o->set_value("velocity_x", variant(300));
    run(*o, 5);
    EXPECT_EQ(o->x(), 100);
    EXPECT_EQ(o->time_in_frame(), 0);
    EXPECT_EQ(o->velocity_x(), 300);
    // Even the object's own cycle stays at 0, so the update ends before counting; the empty notes
    // show that loading and creation are skipped as well.
    EXPECT_EQ(o->cycle(), 0);
    EXPECT_TRUE(notes().empty());
}

TEST_F(CustomObjectProcess, AnObjectAwayMoreThanFiveCyclesBecomesActiveAgain) {
    struct row {
        int second_cycle;
        // The total over both updates. The first one always adds 1, being 10 cycles after cycle 0.
        // The second adds another only beyond five: 16 - 10 = 6 gives 2 in all, while 15 - 10 = 5
        // stays at 1.
        int become_active;
    };
    // The first update, at level cycle 10, finds it away since cycle 0.
    for (const row& r : {row{17, 2}, row{16, 2}, row{15, 1}, row{11, 1}}) {
        fresh_level();
        const custom_object_ptr o = place("thing", 100, 100);
        advance_level_to(10);
        o->process(*lvl_);
        advance_level_to(r.second_cycle);
        o->process(*lvl_);
        EXPECT_EQ(count(notes(), "thing:become_active"), r.become_active) << r.second_cycle;
    }
}

TEST_F(CustomObjectProcess, TheFirstUpdateLoadsAndCreatesBeforeTheCommandsDue) {
    const custom_object_ptr o = place("thing", 100, 100);
    // Commands are due by the level's cycle, not the object's, hence lvl_->cycle() here.
    o->add_scheduled_command(lvl_->cycle(), variant(new note_command("scheduled")));
    o->add_scheduled_command(lvl_->cycle() + 1, variant(new note_command("next cycle")));
    o->process(*lvl_);
    // The due command runs after the three creation events and before on_process. There is no
    // "become_active", since the level has not moved on while the object was waiting.
    EXPECT_EQ(notes(), (std::vector<std::string>{"thing:load", "thing:create",
                                                 "thing:done_create", "thing:scheduled",
                                                 "thing:process"}));
    notes().clear();
    // The object's update leaves the level's cycle alone, so without this step the second command
    // would not yet be due.
    advance_level_to(1);
    o->process(*lvl_);
    EXPECT_EQ(notes(), (std::vector<std::string>{"thing:next cycle", "thing:process"}));
    // Two updates, two cycles: creation does not use up one of its own.
    EXPECT_EQ(o->cycle(), 2);
}

TEST_F(CustomObjectProcess, SchedulesStepThroughTheirListsAtTheirSpeed) {
    struct row {
        // The object's cycle as the schedules see it during the update, not the value written
        // before it.
        int cycle;
        int x;
        int rotation;
    };
    // Between entries x moves from one to the next, but not from the last back to the first;
    // the rotation wraps. Cycles before 0 step back through the lists.
    const row rows[] = {{0, 0, 0},    {5, 50, 50},   {10, 100, 100}, {15, 100, 50},
                        {20, 0, 0},   {25, 50, 50},  {-5, 50, 50},   {-15, 50, 50},
                        {-10, 100, 100}};
    // The entries are positions in the level, not offsets: x starts at 7 to show that the schedule
    // replaces it instead of adding to it.
    const custom_object_ptr o = place("thing", 7, 8);
    o->set_value("x_schedule", ints({0, 100}));
    o->set_value("rotation_schedule", ints({0, 100}));
    // Ten cycles lead from one entry to the next. At cycle 25 two full steps have come round to
    // the first entry again, and 5 of 10 cycles towards 100 give 50.
    o->set_value("schedule_speed", variant(10));
    for (const row& r : rows) {
        // An update raises the cycle before it reads the schedules, so one less is written here.
        o->set_value("cycle", variant(r.cycle - 1));
        o->process(*lvl_);
        EXPECT_EQ(o->x(), r.x) << r.cycle;
        EXPECT_EQ(o->rotation(), decimal::from_int(r.rotation)) << r.cycle;
        // Without a y list the y stays.
        EXPECT_EQ(o->y(), 8);
    }
}

TEST_F(CustomObjectProcess, ASpeedBelowOneIsRefusedAndTheOldOneStays) {
    const custom_object_ptr o = place("thing", 0, 0);
    o->set_value("y_schedule", ints({0, 100}));
    o->set_value("schedule_speed", variant(10));
    for (const int speed : {0, -3}) {
        // A capture for each speed, so that a message about 0 cannot satisfy the check for -3.
        diagnostics::capture captured;
        o->set_value("schedule_speed", variant(speed));
        EXPECT_NE(captured.take().find("ERROR: OBJECT thing: A SCHEDULE SPEED OF " +
                                       std::to_string(speed) + " IS REFUSED"),
                  std::string::npos);
        // The refused write must not reach the schedule at all; the interpolation below still uses
        // this 10.
        EXPECT_EQ(o->get_position_schedule()->schedule_speed, 10);
    }
    // The update raises 4 to 5, which is half of the ten cycles between 0 and 100, so y becomes
    // 50.
    o->set_value("cycle", variant(4));
    o->process(*lvl_);
    EXPECT_EQ(o->y(), 50);
}

TEST_F(CustomObjectProcess, TimersFireOnMultiplesOfTheirFrequency) {
    for (const int frequency : {0, 3}) {
        put_object("ticker" + std::to_string(frequency),
                   std::string(lifecycle_handlers) + "timer_frequency=" + std::to_string(frequency) +
                       "\n");
    }
    for (const int frequency : {0, 3}) {
        fresh_level();
        const std::string id = "ticker" + std::to_string(frequency);
        const custom_object_ptr o = place(id, 0, 0);
        // The loop starts with a new object at cycle 1 and makes one update per pass, so its
        // counter equals the object's own cycle and the list holds the cycles at which the timer
        // fired.
        std::vector<int> fired;
        for (int cycle = 1; cycle <= 9; ++cycle) {
            notes().clear();
            o->process(*lvl_);
            if (count(notes(), id + ":timer")) fired.push_back(cycle);
        }
        // A frequency of 0 means no timer at all, although every cycle might seem a multiple of
        // it.
        EXPECT_EQ(fired, frequency == 0 ? std::vector<int>{} : std::vector<int>({3, 6, 9}));
    }
}

TEST_F(CustomObjectProcess, AnimationTimeStopsAtItsEndsByItsDelta) {
    // Needs a type of its own, because the time is checked against an animation with a known
    // number of frames and cycles.
    put_type("blinker", "[object_type]\nid=blinker\n" + std::string(lifecycle_handlers) +
                            "on_end_anim=\"note('end_anim')\"\n" +
                            body_animation("stand", "duration=2\nframes=2\n") +
                            "[/object_type]\n");
    struct row {
        int delta;
        int cycles;
        int time;
        int end_events;
    };
    // Two pictures of two cycles: the end is at 4, and the end events fire every cycle spent
    // there.
    for (const row& r : {row{1, 6, 4, 3}, row{0, 6, 0, 0}, row{-1, 6, 0, 0}, row{2, 3, 4, 2}}) {
        fresh_level();
        const custom_object_ptr o = place("blinker", 0, 0);
        // With a delta of 1 the time runs 1, 2, 3, 4, 4, 4, so updates four to six fire the end
        // event: 3. With 2 it runs 2, 4, 4 and fires twice. With -1 it is held at 0, and reaching
        // the start is not an end.
        o->set_value("time_in_animation_delta", variant(r.delta));
        run(*o, r.cycles);
        EXPECT_EQ(o->time_in_frame(), r.time) << r.delta;
        EXPECT_EQ(count(notes(), "blinker:end_anim"), r.end_events) << r.delta;
    }
}

TEST_F(CustomObjectProcess, TheNextAnimationFollowsTheEndOfOne) {
    put_type("hopper", "[object_type]\nid=hopper\non_enter_anim=\"note('enter ' + animation)\"\n"
                       "next_animation=\"'land'\"\n" +
                           body_animation("stand", "duration=2\n") +
                           body_animation("land", "duration=5\n") + "[/object_type]\n");
    const custom_object_ptr o = place("hopper", 0, 0);
    // The second update brings "stand" to its duration of 2 and changes to "land" within the same
    // update, which is why the time reads 0 and not 1.
    run(*o, 2);
    EXPECT_EQ(o->frame_name(), "land");
    EXPECT_EQ(o->time_in_frame(), 0);
    // No "enter stand" is expected: the animation an object begins with raises no event here, only
    // the change does.
    EXPECT_EQ(notes(), std::vector<std::string>{"hopper:enter land"});
}

TEST_F(CustomObjectProcess, BelowTheLevelAnObjectLosesAHitpointEachCycle) {
    put_object("frail", "hitpoints=3\n");
    const custom_object_ptr o = place("frail", 100, 700);
    run(*o, 2);
    // Two updates take 3 down to 1; the third takes the last hitpoint and destroys the object.
    EXPECT_EQ(o->hitpoints(), 1);
    o->process(*lvl_);
    EXPECT_TRUE(o->destroyed());

    // The same type inside the level keeps its 3 hitpoints over as many updates, so the loss above
    // comes from the position and not from the type.
    const custom_object_ptr inside = place("frail", 100, 600);
    run(*inside, 3);
    EXPECT_EQ(inside->hitpoints(), 3);
}

TEST_F(CustomObjectProcess, AChildFollowsItsParentAndIsMirroredWhenItTurns) {
    // 10 x 20 pixels, without a solid.
    put_type("tag", "[object_type]\nid=tag\n[animation]\nid=stand\nrect=0,0,4,9\n[/animation]\n"
                    "[/object_type]\n");
    const custom_object_ptr parent = place("thing", 100, 100);
    // The middle of the parent is taken before it moves or turns; all expected positions below are
    // counted from it.
    const int pivot = parent->midpoint().x;
    // The rect 0,0,4,9 includes its last pixels and is drawn at twice its size, which makes 5 x 2
    // = 10 by 10 x 2 = 20.
    const custom_object_ptr child = place("tag", pivot + 20, 90);
    child->set_parent(parent, "");

    // 3000 hundredths of a pixel are 30 pixels, so the child that stood 20 right of the point must
    // end at pivot + 50.
    parent->set_centi_x(parent->centi_x() + 3000);
    // The position was written directly, so the rectangles that go with it are brought up to date
    // before anything reads them.
    parent->calculate_solid_rect();
    child->process(*lvl_);
    EXPECT_EQ(child->x(), pivot + 50);
    EXPECT_EQ(child->y(), 90);

    parent->set_face_right(false);
    // The check after the turn relies on the middle staying put when the parent turns, so the test
    // stops here if it does not.
    ASSERT_EQ(parent->midpoint().x, pivot + 30);
    child->process(*lvl_);
    // The left edge 20 right of the point; the right edge now 20 left of it.
    EXPECT_EQ(child->x() + 10, pivot + 30 - 20);
    EXPECT_EQ(child->y(), 90);
    // The mirroring belongs to the turn and not to each update: pivot + 10 is the same place as
    // after the previous one.
    child->process(*lvl_);
    EXPECT_EQ(child->x() + 10, pivot + 10);
}

TEST_F(CustomObjectProcess, AnimationChangeFailuresAreReportedOncePerObject) {
    // "wide" overlaps the wall beside the object; its failure handler takes "wide" again.
    put_type("stretch",
             "[object_type]\nid=stretch\nsolid_dimensions=body\n"
             "on_change_animation_failure=\"[note('failure'), put('animation', 'wide')]\"\n" +
                 body_animation("stand") +
                 "[animation]\nid=wide\nrect=0,0,31,23\nsolid_area=0,0,31,19\n[/animation]\n"
                 "[/object_type]\n");
    lvl_->add_solid_rect(150, 0, 200, 400, 0, 0, 0);
    const custom_object_ptr o = place("stretch", 100, 100);
    // The first round must report, the second must run the handlers just as often but stay silent,
    // which separates the limit on nesting from the limit on reports.
    for (int round = 0; round != 2; ++round) {
        notes().clear();
        diagnostics::capture captured;
        o->set_value("animation", variant("wide"));
        const std::string report = captured.take();
        // A sixth failure inside five runs no handler.
        EXPECT_EQ(count(notes(), "stretch:failure"), 5);
        EXPECT_EQ(occurrences(report, "OBJECT stretch FAILS TO RESOLVE ANIMATION CHANGE FAILURES"),
                  round == 0 ? 1u : 0u);
        EXPECT_EQ(occurrences(report, "Object 'stretch' has different solid areas when changing "
                                      "from frame "),
                  round == 0 ? 1u : 0u);
        EXPECT_NE(report.find(round == 0 ? " ASSERTION FAILED: OBJECT stretch" : ""),
                  std::string::npos);
        // Returns to the narrow animation so that both rounds start from the same state, clear of
        // the wall.
        o->set_value("animation", variant("stand"));
    }

    // The overlap at an update's start too, and the game goes on.
    o->set_value("animation", variant("wide"));
    diagnostics::capture captured;
    // Three updates meet the same overlap; the message comes once, and the cycle below shows that
    // none of the updates was cut short.
    run(*o, 3);
    const std::string report = captured.take();
    EXPECT_EQ(occurrences(report, " ASSERTION FAILED: ENTITY stretch COLLIDES AT START OF PROCESS"),
              1u);
    EXPECT_EQ(o->cycle(), 3);
}

TEST_F(CustomObjectProcess, ActivityFollowsTheFirstRuleThatApplies) {
    // Covers x from 1000 to 1799 and y from 1000 to 1599. With the border of 100 an object at x
    // 1900 is just out. On the left its right edge counts: 868 + 32 = 900 is out, 869 + 32 = 901
    // is in. With a border of 50 the limit on the right is 1850.
    const rect screen(1000, 1000, 800, 600);
    put_object("always", "always_active=yes\n");
    put_object("bordered", "activation_border=50\n");
    put_object("hanger", "goes_inactive_only_when_standing=yes\n");
    struct row {
        const char* type;
        int x, y;
        // Names one extra write made before asking; an empty name leaves the object as its type
        // defines it.
        const char* setup;
        bool active;
    };
    // The frame is 32 x 48; the default border is 100.
    const row rows[] = {
        {"thing", 1799, 1599, "", true},
        {"thing", 1900, 1000, "", false},
        {"thing", 1000 - 132, 1000, "", false},
        {"thing", 1000 - 131, 1000, "", true},
        {"bordered", 1849, 1000, "", true},
        {"bordered", 1850, 1000, "", false},
        {"always", 9000, 9000, "", true},
        // Off the ground it counts as active wherever it is.
        {"hanger", 9000, 9000, "", true},
        {"thing", 1200, 1200, "activation_area", false},
        {"thing", 9000, 9000, "activation_area_on_screen", true},
        {"thing", 9000, 1200, "draw_area", false},
        {"thing", 5000, 1200, "text", false},
        {"thing", 1700, 1200, "text", true},
        // The level moves on under the object by the difference of the scales: with 500 the
        // screen at 1000 shows it from 1500, with 2000 from 0.
        {"thing", 1600, 1600, "scale", true},
        {"thing", 1000, 1000, "scale", false},
        {"thing", 100, 100, "scale_far", true},
    };
    for (const row& r : rows) {
        // Asked straight after creation: the object is neither in the level nor updated, so the
        // answer rests on its position and settings alone.
        const exposed_object_ptr o = exposed(r.type, r.x, r.y);
        // Turned into a std::string because == between two const char* would compare addresses
        // instead of text.
        const std::string setup = r.setup;
        // The area lies far off the screen while the object itself is on it, so a false answer
        // shows that the area replaces the frame. The next setup is the reverse.
        if (setup == "activation_area") o->set_value("activation_area", ints({0, 0, 10, 10}));
        if (setup == "activation_area_on_screen") {
            o->set_value("activation_area", ints({1500, 1500, 10, 10}));
        }
        if (setup == "draw_area") o->set_value("draw_area", ints({0, 0, 1000, 10}));
        if (setup == "text") o->set_text("a long line of text", "default", 2, false);
        // The shift is 1000 * (1000 - 500) / 1000 = 500, so an object at 1600 is in view and one
        // at 1000, even with its frame and border, is not.
        if (setup == "scale") o->set_position_scale(500, 500);
        if (setup == "scale_far") o->set_position_scale(2000, 2000);
        EXPECT_EQ(o->is_active(screen), r.active) << r.type << " at " << r.x << "," << r.y << " "
                                                 << setup;
    }
}

TEST_F(CustomObjectProcess, EveryObjectIsActiveInAGameOfSeveralPlayers) {
    // Starts from a copy of the hooks in place, so that replacing one of them leaves the others as
    // they were.
    objects_hooks hooks = get_objects_hooks();
    hooks.num_players = [] { return 2; };
    set_objects_hooks(hooks);
    // At 9000 the object is far outside the screen and its border, so only the number of players
    // can make it active.
    EXPECT_TRUE(make("thing", 9000, 9000)->is_active(rect(0, 0, 800, 600)));
}

TEST_F(CustomObjectProcess, AShiftMovesTheSchedulesAndTheActivationAreaAlong) {
    const custom_object_ptr o = place("thing", 100, 100);
    o->set_value("x_schedule", ints({100, 200}));
    o->set_value("y_schedule", ints({100}));
    o->set_value("activation_area", ints({0, 0, 10, 10}));
    // Never processed: its first velocity since the last cycle stays 0.
    o->shift_position(30, -20);
    EXPECT_EQ(o->x(), 130);
    EXPECT_EQ(o->y(), 80);
    EXPECT_EQ(o->get_position_schedule()->x_schedule, (std::vector<int>{130, 230}));
    EXPECT_EQ(o->get_position_schedule()->y_schedule, (std::vector<int>{80}));
    // Only the corner moves; the width and height of the area stay 10.
    EXPECT_EQ(*o->activation_area(), rect(30, -20, 10, 10));
    // The qualified call runs the base class's update alone. The full update would follow the
    // schedules, and the movement could then come from them.
    o->entity::process(*lvl_);
    EXPECT_EQ(o->velocity_since_last_cycle_x(), 0);
    EXPECT_EQ(o->velocity_since_last_cycle_y(), 0);

    // Processed: the velocity since the last cycle ignores the shift.
    o->shift_position(5, 0);
    EXPECT_EQ(o->velocity_since_last_cycle_x(), 0);
}

TEST_F(CustomObjectProcess, ParticleSystemsRunWithTheirObjectUntilTheyEnd) {
    put_type("fizz", "[object_type]\nid=fizz\n" + body_animation() +
                         "[particle_system]\nid=puff\ntype=simple\nspawn_rate=1000\n"
                         "system_time_to_live=3\n[animation]\nid=p\nimage=characters/"
                         "velmorin-spritesheet1.png\nrect=5,5,8,8\nduration=1\n[/animation]\n"
                         "[/particle_system]\n[/object_type]\n");
    const custom_object_ptr o = place("fizz", 0, 0);
    {
        diagnostics::capture captured;
        // "fog" is no particle system of this type: the call reports it and adds nothing under
        // "smoke".
        o->add_particle_system("smoke", "fog");
        EXPECT_NE(captured.take().find(" ASSERTION FAILED: Unknown particle system type in fizz: fog"),
                  std::string::npos);
    }
    EXPECT_TRUE(o->particle_systems().empty());
    o->add_particle_system("smoke", "puff");
    // Keeping this pointer holds the first system alive, so the second cannot be given the same
    // address and the comparison below is a real one.
    const particle_system_ptr first = o->particle_systems().at("smoke");
    o->add_particle_system("smoke", "puff");
    ASSERT_EQ(o->particle_systems().size(), 1u);
    EXPECT_NE(o->particle_systems().at("smoke"), first);
    // The system in place has had no update yet. Its life is three cycles: two updates leave it,
    // and the third ends it and removes it from the map.
    run(*o, 2);
    EXPECT_EQ(o->particle_systems().size(), 1u);
    o->process(*lvl_);
    EXPECT_TRUE(o->particle_systems().empty());
}

TEST_F(CustomObjectProcess, WaterIsEnteredAndLeftOnce) {
    const unsigned char blue[4] = {0, 0, 255, 128};
    // The water begins at y 200, between the two heights the object is put at.
    lvl_->get_or_create_water().add_area(rect(0, 200, 1024, 440), blue, variant());
    const custom_object_ptr o = place("thing", 100, 100);
    std::vector<std::string> seen;
    for (const int y : {100, 300, 300, 100, 100}) {
        notes().clear();
        // The height is written anew on each pass, so whatever the previous update did to it has
        // no effect on the next.
        o->set_centi_y(y * 100);
        o->calculate_solid_rect();
        o->process(*lvl_);
        for (const std::string& n : notes()) {
            // Updates also note "process" and the creation events; the filter keeps the two water
            // events in the order they came.
            if (n.find("water") != std::string::npos) seen.push_back(n);
        }
    }
    // The second pass in the water and the second one out of it add nothing: the events mark the
    // crossing, not the state.
    EXPECT_EQ(seen, (std::vector<std::string>{"thing:enter_water", "thing:exit_water"}));
}

TEST_F(CustomObjectProcess, TheDriverRidesAtThePassengerPoint) {
    put_object("cart", "vehicle=yes\npassenger_x=4\npassenger_y=-10\n");
    put_type("rider", "[object_type]\nid=rider\n[animation]\nid=stand\nrect=0,0,4,9\n"
                      "[/animation]\n[/object_type]\n");
    for (const bool right : {true, false}) {
        const exposed_object_ptr cart = exposed("cart", 200, 300, right);
        lvl_->add_character(cart);
        // The rider starts facing the other way, so the check below fails unless the cart's update
        // turns it.
        const custom_object_ptr rider = make("rider", 0, 0, !right);
        cart->set_driver(rider);
        cart->process(*lvl_);
        EXPECT_EQ(rider->face_right(), right);
        // Facing left the rider sits as far from the cart's right edge (32 wide; the rider 10).
        EXPECT_EQ(rider->x(), right ? 204 : 200 + 32 - 4 - 10) << right;
        // The passenger point's -10 goes up from the cart's y of 300, and turning does not change
        // it.
        EXPECT_EQ(rider->y(), 290);
    }
}

TEST_F(CustomObjectProcess, TheSoundVolumeReachesThePlayingSounds) {
    // Static, so that the lambda below can use it without a capture. It outlives the test, hence
    // the clear() in case the test runs again in the same process.
    static std::vector<std::pair<const void*, int>> changes;
    changes.clear();
    objects_hooks hooks = get_objects_hooks();
    hooks.change_volume = [](const void* object, int volume) {
        changes.emplace_back(object, volume);
    };
    set_objects_hooks(hooks);
    const custom_object_ptr o = make("thing");
    o->set_sound_volume(40);
    ASSERT_EQ(changes.size(), 1u);
    // The hook is given the object's address, by which the sounds of one object can be told from
    // those of another.
    EXPECT_EQ(changes[0].first, static_cast<const void*>(o.get()));
    EXPECT_EQ(changes[0].second, 40);
    EXPECT_EQ(o->sound_volume(), 40);
}

TEST_F(CustomObjectProcess, DifficultyRangesAdmitTheirBounds) {
    // Without a range set, the object appears at all the difficulties tried, including -1.
    const exposed_object_ptr o = exposed("thing");
    for (int d = -1; d <= 4; ++d)
        EXPECT_TRUE(o->appears_at_difficulty(d)) << d;
    o->set_difficulties(1, 2);
    std::vector<int> admitted;
    for (int d = -1; d <= 4; ++d) {
        if (o->appears_at_difficulty(d)) admitted.push_back(d);
    }
    // Both ends belong to the range: 1 and 2 are admitted, 0 and 3 are not.
    EXPECT_EQ(admitted, (std::vector<int>{1, 2}));
}

}  // namespace
