// The player's object: control events from the states the controls report cycle by cycle, the
// control lock, the interaction countdown, what it tells the on-screen controls, its properties,
// its character node, copies and saved copies, and boarding and leaving vehicles.
#include "objects/playable_custom_object.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "custom_object_support.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"

namespace {

using namespace custom_object_support;

// ORDER MATTERS: the control bits.
enum { up, down, left, right, attack, jump, tongue };

// What the controls report: the held controls of the slot, by the test's step.
std::vector<int> held;
// The cycle passed in the latest control query; -1 until there has been one.
int asked_cycle = -1;
// What the touch hooks were told, one word per call in call order, with "-" standing for false
// from the last three hooks.
std::vector<std::string> told;
// The control locks in order: the state for each lock taken and -1 for each one released.
std::vector<int> locks;

// Sets only the held entries and leaves the rest of the array as the caller passed it.
void report_held(int cycle, int, bool out[7]) {
    asked_cycle = cycle;
    for (int c : held)
        out[c] = true;
}

// Puts recording hooks in place of the installed ones and defines three types: a hero that notes
// its control events, a cart that is a vehicle and a plain barrel.
class PlayableObject : public objects_fixture {
protected:
    void SetUp() override {
        objects_fixture::SetUp();
        // Kept so that TearDown can put the same hooks back; the copy below changes only the hooks
        // these tests watch and leaves the others working.
        saved_ = get_objects_hooks();
        objects_hooks hooks = saved_;
        hooks.get_control_status = &report_held;
        // The address of the list serves as the lock's handle, which lets the unlock hook check
        // that it gets back exactly what was handed out here.
        hooks.lock_local_controls = [](unsigned char state) -> void* {
            locks.push_back(state);
            return &locks;
        };
        hooks.unlock_local_controls = [](void* lock) {
            EXPECT_EQ(lock, &locks);
            locks.push_back(-1);
        };
        hooks.touch_set_underwater_scheme = [](bool b) { told.push_back(b ? "water" : "land"); };
        hooks.touch_set_can_interact = [](bool b) { told.push_back(b ? "interact" : "-"); };
        hooks.touch_set_on_platform = [](bool b) { told.push_back(b ? "platform" : "-"); };
        hooks.touch_set_standing = [](bool b) { told.push_back(b ? "standing" : "-"); };
        set_objects_hooks(hooks);
        // These lists are globals and outlive a test, so each test has to start by emptying them.
        held.clear();
        told.clear();
        locks.clear();
        // Gives the hero a press and a release handler per control: for "up", on_ctrl_up notes
        // 'up' and on_end_ctrl_up notes 'end up'.
        std::string handlers;
        for (const char* c : {"up", "down", "left", "right", "attack", "jump", "tongue"}) {
            handlers += "on_ctrl_" + std::string(c) + "=\"note('" + c + "')\"\n";
            handlers += "on_end_ctrl_" + std::string(c) + "=\"note('end " + c + "')\"\n";
        }
        put_object("hero", handlers);
        put_object("cart", "vehicle=yes\n");
        put_object("barrel");
    }
    // The hooks are restored before the base fixture is taken down, so the recording ones do not
    // reach the next test.
    void TearDown() override {
        set_objects_hooks(saved_);
        objects_fixture::TearDown();
    }

    // Builds a human hero; the text in "more" goes inside the character node, so it can hold
    // attributes as well as child nodes.
    boost::intrusive_ptr<playable_custom_object> player(const std::string& more = "") {
        return boost::intrusive_ptr<playable_custom_object>(new playable_custom_object(
            ksn::parse_ksn("[character]\ntype=hero\nis_human=yes\n" + more + "[/character]\n")));
    }

    objects_hooks saved_;
};

// GoogleTest runs suites whose names end in DeathTest before the others; the alias gives that
// order with the same fixture.
typedef PlayableObject PlayableObjectDeathTest;

TEST_F(PlayableObject, EachPressAndReleaseFiresOnceInControlOrder) {
    const struct {
        std::vector<int> held;
        std::vector<std::string> events;
    } cycles[] = {
        {{}, {}},
        {{jump, attack}, {"hero:attack", "hero:jump"}},
        {{jump, attack}, {}},
        {{jump}, {"hero:end attack"}},
        {{jump, up, tongue}, {"hero:up", "hero:tongue"}},
        {{}, {"hero:end up", "hero:end jump", "hero:end tongue"}},
        {{down, left}, {"hero:down", "hero:left"}},
        // Left and right together are neither.
        {{left, right}, {"hero:end down", "hero:end left"}},
    };
    const auto p = player();
    lvl_->add_player(p);
    int n = 0;
    for (const auto& c : cycles) {
        SCOPED_TRACE(n++);
        held = c.held;
        // Emptied before every cycle, so a control that is still held must add nothing: the second
        // cycle with jump and attack expects no events.
        notes().clear();
        p->process(*lvl_);
        EXPECT_EQ(notes(), c.events);
        EXPECT_EQ(asked_cycle, lvl_->cycle());
        for (int i = 0; i != entity::num_controls; ++i) {
            // The query must agree with the events: with left and right both held, each of them
            // reads 0 although the hook reports it.
            const bool both = c.held == std::vector<int>{left, right};
            const bool down = !both && std::find(c.held.begin(), c.held.end(), i) != c.held.end();
            EXPECT_EQ(p->query_value(std::string("ctrl_") +
                                     std::vector<const char*>{"up", "down", "left", "right",
                                                              "attack", "jump", "tongue"}[i])
                          .as_int(),
                      down ? 1 : 0);
        }
    }
    // Outside the loop the name means the control index again, not the loop's bool.
    held = {down};
    p->process(*lvl_);
    // Down is positive and up is negative.
    EXPECT_EQ(p->up_down_control(), 1);
    held = {up};
    p->process(*lvl_);
    EXPECT_EQ(p->up_down_control(), -1);
    EXPECT_EQ(p->is_human()->current_level(), "objects");
}

TEST_F(PlayableObject, TheControlLockForcesTheListedControls) {
    auto p = player();
    diagnostics::capture log;
    std::vector<variant> keys = {variant("ctrl_left"), variant("ctrl_jump")};
    p->set_value("control_lock", variant(&keys));
    // The state has one bit per control: left is bit 2 and jump is bit 5, so 4 + 32 = 36.
    EXPECT_EQ(log.take(), "SET CONTROL STATE: 36\n");
    EXPECT_EQ(locks, (std::vector<int>{36}));
    p->set_value("control_lock", variant());
    EXPECT_EQ(locks, (std::vector<int>{36, -1}));
    // Setting null with no lock held releases nothing: the list checked further down has no second
    // -1 at this place.
    p->set_value("control_lock", variant());
    std::vector<variant> none;
    // An empty list is not the same as null: it takes a lock with state 0, one that holds no
    // control down.
    p->set_value("control_lock", variant(&none));
    EXPECT_EQ(log.take(), "SET CONTROL STATE: 0\n");
    keys = {variant("ctrl_tongue")};
    // A new list takes the place of the lock the object holds.
    p->set_value("control_lock", variant(&keys));
    // The -1 before 64 shows that the old lock is released before the new one is taken; tongue is
    // bit 6, hence 64.
    EXPECT_EQ(locks, (std::vector<int>{36, -1, 0, -1, 64}));
    // Dropping the last reference destroys the object, which must give back the lock it still
    // holds, or the controls would stay forced.
    p.reset();
    EXPECT_EQ(locks, (std::vector<int>{36, -1, 0, -1, 64, -1}));
}

TEST_F(PlayableObjectDeathTest, BadControlLocksEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto p = player();
    std::vector<variant> number = {variant(3)};
    EXPECT_DEATH(p->set_value("control_lock", variant(&number)),
                 "ASSERTION FAILED: MEMBER OF control_lock LIST NOT A STRING");
    // The expected message is a regular expression, so the brackets and bars that belong to its
    // text are escaped.
    std::vector<variant> bad = {variant("ctrl_fly")};
    EXPECT_DEATH(p->set_value("control_lock", variant(&bad)),
                 "ASSERTION FAILED: ILLEGAL STRING SET FOR control_lock: 'ctrl_fly' LEGAL KEYS "
                 "ARE ctrl_\\(up\\|down\\|left\\|right\\|attack\\|jump\\)");
    // A plain number is neither a list nor null and is refused before any lock is considered.
    EXPECT_DEATH(p->set_value("control_lock", variant(5)),
                 "ASSERTION FAILED: BAD VALUE WHEN SETTING control_lock KEY. A LIST OR NULL IS "
                 "REQUIRED: 5");
}

TEST_F(PlayableObject, TheInteractionCountdownRunsDownToZero) {
    const auto p = player();
    lvl_->add_player(p);
    p->set_value("can_interact", variant(3));
    std::vector<int> read = {p->query_value("can_interact").as_int()};
    for (int i = 0; i != 4; ++i) {
        // Cleared in each round, so that after the loop only the fourth cycle's reports are left.
        told.clear();
        p->process(*lvl_);
        read.push_back(p->query_value("can_interact").as_int());
    }
    EXPECT_EQ(read, (std::vector<int>{3, 2, 1, 0, 0}));
    // The last cycle's report: on land, no interaction, standing on nothing.
    EXPECT_EQ(told, (std::vector<std::string>{"land", "-", "-", "-"}));
    // A negative value is not counted down: it is still -2 after a cycle, and the on-screen
    // controls are told that interaction is possible.
    p->set_value("can_interact", variant(-2));
    p->set_value("underwater_controls", variant(1));
    told.clear();
    p->process(*lvl_);
    EXPECT_EQ(p->query_value("can_interact").as_int(), -2);
    EXPECT_EQ(told, (std::vector<std::string>{"water", "interact", "-", "-"}));
}

TEST_F(PlayableObject, PlayerPropertiesReadAsTheirValues) {
    // Starts from the fixture's hooks, so the controls still come from report_held while tilt and
    // steering get fixed values. The tilt reads with its sign turned, 250 as -250, and steering
    // reads in thousandths, 0.5 as 500.
    objects_hooks hooks = get_objects_hooks();
    hooks.touch_tilt = [] { return 250; };
    hooks.touch_water_dir = [](float* x, float* y) {
        *x = 0.5f;
        *y = -0.25f;
        return true;
    };
    set_objects_hooks(hooks);
    // The object takes this preference over in process(): the property still reads 0 before the
    // first cycle, and it reads 1 afterwards although the preference has been switched off again
    // by then.
    preferences::set_reverse_ab(true);
    const auto p = player();
    lvl_->add_player(p);
    EXPECT_EQ(p->query_value("ctrl_reverse_ab").as_int(), 0);
    p->set_value("difficulty", variant(2));
    p->set_value("vertical_look", variant(-30));
    p->set_value("underwater_controls", variant(1));
    p->process(*lvl_);
    preferences::set_reverse_ab(false);
    const struct {
        const char* key;
        int value;
    } ints[] = {{"difficulty", 2},      {"vertical_look", -30}, {"underwater_controls", 1},
                {"ctrl_tilt", -250},    {"ctrl_x", 500},        {"ctrl_y", -250},
                {"ctrl_reverse_ab", 1}, {"player", 1},          {"hitpoints", 1}};
    for (const auto& i : ints)
        EXPECT_EQ(p->query_value(i.key).as_int(), i.value) << i.key;
    EXPECT_EQ(p->vertical_look(), -30);
    EXPECT_EQ(lvl_->current_difficulty(), 2);
    EXPECT_EQ(p->query_value("control_scheme").as_string(), preferences::control_scheme());
    const variant mice = p->query_value("ctrl_mice");
    ASSERT_EQ(mice.num_elements(), 1u);
    EXPECT_GE(mice[0].num_elements(), 2u);
    EXPECT_TRUE(mice[0][0].is_int());

    // Without a tilt the property reads 0; steering is 0 once underwater controls are off.
    set_objects_hooks(saved_);
    // Only the control reporter is replaced here, so this test's tilt and steering functions are
    // no longer called.
    objects_hooks plain = saved_;
    plain.get_control_status = &report_held;
    set_objects_hooks(plain);
    p->set_value("underwater_controls", variant(0));
    p->process(*lvl_);
    EXPECT_EQ(p->query_value("ctrl_tilt").as_int(), 0);
    EXPECT_EQ(p->query_value("ctrl_x").as_int(), 0);
}

TEST_F(PlayableObject, ItsNodeKeepsDifficultyUnderwaterControlsAndTheRecord) {
    // The attributes are read leniently: "2x" gives difficulty 2. The record drops the repeated 7
    // and is written back sorted, as "3,7".
    const auto p = player(
        "difficulty=\"2x\"\nunderwater_controls=true\n"
        "[objects_destroyed]\nlevel=a.cfg\nobjects=\"7,3,7\"\n"
        "[/objects_destroyed]\n");
    EXPECT_EQ(p->difficulty(), 2);
    const ksn::node_ptr n = p->write();
    EXPECT_EQ(n->attr("is_human").str(), "true");
    EXPECT_EQ(n->attr("difficulty").str(), "2");
    EXPECT_EQ(n->attr("underwater_controls").str(), "true");
    ASSERT_TRUE(n->get_child("objects_destroyed"));
    EXPECT_EQ(n->get_child("objects_destroyed")->attr("objects").str(), "3,7");
    // Building an entity from the written node and writing it again must give the same text, so
    // nothing in the node is lost or changed by loading.
    const entity_ptr again = entity::build_from_ksn(n);
    EXPECT_EQ(ksn::output(again->write()), ksn::output(n));

    // A player with nothing set writes none of the three, so their absence has to load as the
    // defaults.
    const ksn::node_ptr plain = player()->write();
    EXPECT_FALSE(plain->has_attr("difficulty"));
    EXPECT_FALSE(plain->has_attr("underwater_controls"));
    EXPECT_FALSE(plain->get_child("objects_destroyed"));
}

TEST_F(PlayableObject, CopiesKeepTheRecordAndTheSavedCopyButNotTheDifficulty) {
    const auto p = player("label=hero1\n");
    p->set_value("difficulty", variant(2));
    p->is_human()->object_destroyed("a.cfg", 4);
    EXPECT_FALSE(p->saved_game());
    p->save_game();
    const entity_ptr saved = p->saved_game();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->is_human());
    // Both ways of copying have to share the saved copy by pointer, start again at difficulty 0
    // and carry the destroyed objects along.
    for (const entity_ptr& copy : {p->clone(), p->backup()}) {
        const auto* c = dynamic_cast<const playable_custom_object*>(copy.get());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->difficulty(), 0);
        EXPECT_EQ(c->saved_game(), saved);
        // The copied record must refer to the copy itself; if it kept the source, controls read
        // for the copy would land on the original object.
        EXPECT_EQ(&c->is_human()->get_entity(), c);
        EXPECT_EQ(copy->get_player_info()->get_objects_destroyed("a.cfg"), std::vector<int>{4});
    }
    EXPECT_EQ(p->backup()->label(), "hero1");
    // Saving again puts a new copy in place of the earlier one, which lives on here only through
    // the local pointer.
    p->save_game();
    EXPECT_NE(p->saved_game(), saved);
}

TEST_F(PlayableObject, RidersLeaveVehiclesFacingAwayFromTheirMotion) {
    // At 150 the rider is turned left and at -150 right, against the motion. At 50 the vehicle is
    // too slow to matter, and the rider keeps the facing it started with.
    const struct {
        int velocity;
        bool started_right, ends_right;
    } cases[] = {{150, true, false}, {50, true, true}, {50, false, false}, {-150, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.velocity);
        const custom_object_ptr cart = place("cart", 0, 0);
        const custom_object_ptr rider = place("barrel", 0, 0, c.started_right);
        // Boarding takes the rider out of the level; until it leaves, the vehicle's driver pointer
        // is the link to it.
        cart->board_vehicle(*lvl_, rider);
        EXPECT_EQ(cart->driver(), rider);
        EXPECT_FALSE(object_in_current_level(rider.get()));
        cart->set_value("velocity_x", variant(c.velocity));
        cart->unboard_vehicle(*lvl_);
        EXPECT_EQ(rider->face_right(), c.ends_right);
        EXPECT_FALSE(cart->driver());
        EXPECT_TRUE(object_in_current_level(rider.get()));
    }
}

TEST_F(PlayableObject, AHumanRiderBoardsAsAPlayerCopyOfTheVehicle) {
    const auto p = player();
    lvl_->add_player(p);
    p->is_human()->object_destroyed("a.cfg", 1);
    const custom_object_ptr cart = place("cart", 50, 0);
    cart->board_vehicle(*lvl_, p);
    // The level's player is now a new object of the cart's type: the placed cart cannot act as a
    // human, so it leaves the level together with the rider.
    const level_entity_ptr driven = lvl_->player();
    ASSERT_TRUE(driven && driven != p);
    auto* vehicle = dynamic_cast<playable_custom_object*>(driven.get());
    ASSERT_TRUE(vehicle);
    EXPECT_EQ(vehicle->type()->id(), "cart");
    EXPECT_EQ(vehicle->driver(), p);
    EXPECT_FALSE(object_in_current_level(cart.get()));
    EXPECT_FALSE(object_in_current_level(p.get()));
    // The destroyed objects travel with the vehicle.
    EXPECT_EQ(vehicle->is_human()->get_objects_destroyed("a.cfg"), std::vector<int>{1});
    // The record is moved, not copied: while the vehicle is driven, the rider's own table is
    // empty.
    EXPECT_TRUE(p->is_human()->get_objects_destroyed("a.cfg").empty());

    vehicle->unboard_vehicle(*lvl_);
    EXPECT_EQ(lvl_->player(), p);
    EXPECT_EQ(p->is_human()->get_objects_destroyed("a.cfg"), std::vector<int>{1});
    // Leaving must put exactly one ordinary cart back: not human, without a driver, and with no
    // player copy left beside it.
    int carts = 0;
    for (const level_entity_ptr& c : lvl_->get_chars()) {
        const auto& o = static_cast<const custom_object&>(*c);
        if (o.type()->id() != "cart") continue;
        ++carts;
        EXPECT_FALSE(o.is_human());
        EXPECT_FALSE(o.driver());
    }
    EXPECT_EQ(carts, 1);
}

}  // namespace
