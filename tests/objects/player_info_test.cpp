// The player record: the objects destroyed per level as the level reports and asks for them, the
// "objects_destroyed" children it reads and writes, and the controls it reads with the tilt.
#include "objects/player_info.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "objects/objects_hooks.hpp"
#include "objects/test_entity.hpp"

namespace {

// Each child written as "level:objects".
std::vector<std::string> written(const player_info& info) {
    // The record adds its children to a node it is given, so an empty one is made for each call.
    const ksn::node_ptr n(new ksn::node("character"));
    info.write(n);
    std::vector<std::string> out;
    for (auto c = n->begin_children(); c != n->end_children(); ++c) {
        EXPECT_EQ((*c)->name(), "objects_destroyed");
        out.push_back((*c)->attr("level").str() + ":" + (*c)->attr("objects").str());
    }
    return out;
}

std::string written_text(const player_info& info) {
    const ksn::node_ptr n(new ksn::node("character"));
    info.write(n);
    return ksn::output(n);
}

typedef std::vector<std::string> texts;

// Wraps the children in the character node that the record reads them from.
ksn::const_node_ptr character(const std::string& children) {
    return ksn::parse_ksn("[character]\n" + children + "[/character]\n");
}

TEST(PlayerInfo, ObjectsDestroyedAreKeptPerLevelAndWrittenSortedOnce) {
    const entity_ptr self(new test_entity);
    player_info info(*self);
    EXPECT_EQ(&info.get_entity(), self.get());
    EXPECT_EQ(info.player_slot(), 0);
    EXPECT_EQ(info.current_level(), "");
    for (int id : {7, 3, 7})
        info.object_destroyed("forest.cfg", id);
    EXPECT_EQ(written(info), texts{"forest.cfg:3,7"});
    EXPECT_EQ(info.get_objects_destroyed("forest.cfg"), (std::vector<int>{3, 7}));
    // A level entered once keeps an empty list from then on, which is written too.
    EXPECT_TRUE(info.get_objects_destroyed("cave.cfg").empty());
    // Asking about cave.cfg above was enough to create its entry, so a query changes what is
    // written next.
    EXPECT_EQ(written(info), (texts{"cave.cfg:", "forest.cfg:3,7"}));
}

TEST(PlayerInfo, ChildrenReadBackAsTheyWereWritten) {
    const entity_ptr self(new test_entity);
    // Spaces around a number and empty pieces are accepted: " 5 , 2,,9" gives 2, 5 and 9.
    player_info read(*self,
                     character("[objects_destroyed]\nlevel=\"a.cfg\"\nobjects=\" 5 , 2,,9\"\n"
                               "[/objects_destroyed]\n"
                               "[objects_destroyed]\nlevel=\"b.cfg\"\nobjects=\"1\"\n"
                               "[/objects_destroyed]\n"
                               "[objects_destroyed]\nlevel=\"b.cfg\"\nobjects=\"4,4\"\n"
                               "[/objects_destroyed]\n"
                               "[objects_destroyed]\nobjects=\"6\"\n[/objects_destroyed]\n"));
    // Written sorted; the second child of a level wins.
    EXPECT_EQ(written(read), (texts{":6", "a.cfg:2,5,9", "b.cfg:4"}));
    // A child without "level" is the empty level's.
    EXPECT_EQ(read.get_objects_destroyed("b.cfg"), (std::vector<int>{4}));
    EXPECT_EQ(read.get_objects_destroyed(""), (std::vector<int>{6}));

    // Goes through text and the parser, not just through nodes, so the written form itself must be
    // readable.
    player_info again(*self, ksn::parse_ksn(written_text(read)));
    EXPECT_EQ(written(again), written(read));
    EXPECT_TRUE(written(player_info(*self, character(""))).empty());
}

TEST(PlayerInfo, PiecesThatAreNoNumberAreReportedAndSkipped) {
    const entity_ptr self(new test_entity);
    diagnostics::capture log;
    // A piece counts only if all of it is a number that fits an int: 4.5 is not cut to 4 and
    // 99999999999 is too large, while the signs in -2 and +8 are fine.
    player_info info(*self, character("[objects_destroyed]\nlevel=\"a.cfg\"\n"
                                      "objects=\"3,x7,4.5,99999999999,-2,+8\"\n"
                                      "[/objects_destroyed]\n"));
    EXPECT_EQ(info.get_objects_destroyed("a.cfg"), (std::vector<int>{-2, 3, 8}));
    const std::string out = log.take();
    // Each bad piece gets a report of its own; searching the output leaves their order open.
    for (const char* piece : {"x7", "4.5", "99999999999"}) {
        EXPECT_NE(out.find("ERROR: THE PLAYER'S OBJECTS DESTROYED IN LEVEL 'a.cfg' LIST '" +
                           std::string(piece) + "', WHICH IS NO NUMBER: IT IS SKIPPED\n"),
                  std::string::npos)
            << out;
    }
}

TEST(PlayerInfo, ACopyKeepsTheRecordForItsOwnObjectAndTablesCanBeSwapped) {
    const entity_ptr a(new test_entity), b(new test_entity);
    player_info first(*a);
    first.object_destroyed("x.cfg", 1);
    first.set_player_slot(2);
    first.set_current_level("x.cfg");
    // The owner is passed separately because a record belongs to one object: slot, level and table
    // come from the source, the entity does not.
    player_info copy(*b, first);
    EXPECT_EQ(&copy.get_entity(), b.get());
    EXPECT_EQ(copy.player_slot(), 2);
    EXPECT_EQ(copy.current_level(), "x.cfg");
    EXPECT_EQ(copy.get_objects_destroyed("x.cfg"), (std::vector<int>{1}));

    player_info other(*b);
    other.object_destroyed("y.cfg", 5);
    // Only the tables change places; owner and slot stay, as the last two checks show. Vehicles
    // rely on such an exchange when a player boards.
    first.swap_objects_destroyed(other);
    EXPECT_EQ(first.get_objects_destroyed("y.cfg"), (std::vector<int>{5}));
    EXPECT_TRUE(other.get_objects_destroyed("y.cfg").empty());
    EXPECT_EQ(&first.get_entity(), a.get());
    EXPECT_EQ(first.player_slot(), 2);
}

// The controls the hooks report for every slot and cycle, and the device's tilt.
bool reported[entity::num_controls];
int reported_tilt = 0;
// Noted by the hook so that the test can compare them with the slot and cycle it asked for.
int asked_cycle = -1, asked_slot = -1;

TEST(PlayerInfo, ControlsComeFromTheSlotsStatesWithTheTilt) {
    const objects_hooks saved = get_objects_hooks();
    objects_hooks hooks = saved;
    // Fills the whole array, false entries included, so nothing from an earlier case is left in
    // it.
    hooks.get_control_status = [](int cycle, int player, bool out[7]) {
        asked_cycle = cycle;
        asked_slot = player;
        std::copy(reported, reported + entity::num_controls, out);
    };
    hooks.touch_tilt = [] { return reported_tilt; };
    set_objects_hooks(hooks);

    enum { up, down, left, right, attack, jump, tongue };
    // A tilt of 400 or more presses left and one of -400 or less presses right, while 399 does
    // nothing. The tilt is added before opposite directions cancel: left held at -400 becomes left
    // and right, so neither is pressed.
    const struct {
        std::vector<int> held;
        int tilt;
        std::vector<int> pressed;
    } cases[] = {
        {{up, jump}, 0, {up, jump}}, {{left}, -400, {}},
        {{left}, -399, {left}},      {{}, -400, {right}},
        {{}, 400, {left}},           {{right}, 399, {right}},
        {{right}, 400, {}},          {{left, right, attack}, 0, {attack}},
    };
    const entity_ptr self(new test_entity);
    player_info info(*self);
    info.set_player_slot(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << ", " << c.held.size() << " held");
        std::fill(reported, reported + entity::num_controls, false);
        for (int h : c.held)
            reported[h] = true;
        reported_tilt = c.tilt;
        // The results go to the owning entity, which is why the states are read from self below.
        info.read_controls(41);
        EXPECT_EQ(asked_cycle, 41);
        EXPECT_EQ(asked_slot, 3);
        std::vector<int> pressed;
        for (int i = 0; i != entity::num_controls; ++i) {
            if (self->control_state(i)) pressed.push_back(i);
        }
        EXPECT_EQ(pressed, c.pressed);
    }
    // Without the controls nothing is held.
    set_objects_hooks(objects_hooks());
    // The last case left attack pressed, so this read must actively clear the old states and not
    // merely add none.
    info.read_controls(42);
    for (int i = 0; i != entity::num_controls; ++i)
        EXPECT_FALSE(self->control_state(i));
    // The hooks are global to the process; without this, later tests would run with the empty set.
    set_objects_hooks(saved);
}

}  // namespace
