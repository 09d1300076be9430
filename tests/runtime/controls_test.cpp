/*
 * Drives the process-wide control state, which holds for each player one byte per cycle with a bit
 * for each control. Local bytes are recorded from held keys; remote ones are predicted until
 * packets, built by hand or written by the controls themselves, bring the real ones. Bytes are
 * indexed from 0 but level cycles from 1, so with starting cycle 0 and no delay cycle 1 reads byte
 * 0. The state carries over from case to case, so a case that reads bytes first starts a game.
 * Much is checked through the diagnostics, whose exact text is part of what the tests expect.
 */
#include "runtime/controls.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "level/level.hpp"
#include "level/level_hooks.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"
#include "runtime/keyboard_test_support.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/multiplayer.hpp"
#include "runtime/runtime_hooks.hpp"

namespace {

using bytes = std::vector<unsigned char>;

// Control n is bit n, both in status() and in a packet: left is control 2 and has the value 4,
// jump is control 5 and has 32.
const unsigned char up = 1 << controls::CONTROL_UP;
const unsigned char left = 1 << controls::CONTROL_LEFT;
const unsigned char jump = 1 << controls::CONTROL_JUMP;

// The state lives for the whole run: every case starts its own game.
void start_game(int players, int local, int starting_cycle = 0) {
    // new_level takes the starting cycle first, unlike this helper. The next two calls clear what
    // an earlier case may have left: the delay, and the first invalid cycle, which then reads -1.
    controls::new_level(starting_cycle, players, local);
    controls::set_delay(0);
    controls::mark_valid();
}

// One recorded cycle per byte, the byte's controls held on the default keys.
void record(const bytes& cycles) {
    // In the order of the control numbers. The codes must be the keys bound at the time, so a case
    // that binds others has to put these back.
    static const int keys[controls::NUM_CONTROLS] = {273, 274, 276, 275, 100, 97, 115};
    for (unsigned char byte : cycles) {
        // Made anew for each byte, so that the keys of one cycle are let go before the next is
        // recorded.
        held_keys held;
        for (int n = 0; n < controls::NUM_CONTROLS; ++n) {
            if (byte & (1 << n)) held.press(keys[n]);
        }
        controls::read_local_controls();
    }
}

// Packs the controls of a level cycle into a byte that can be compared with a recorded one. The
// cycle is not an index: without a delay and from starting cycle 0, cycle 3 is byte 2. For a
// remote byte that never arrives the call waits and then throws.
unsigned char status(int cycle, int player) {
    bool out[controls::NUM_CONTROLS];
    controls::get_control_status(cycle, player, out);
    unsigned char byte = 0;
    for (int n = 0; n < controls::NUM_CONTROLS; ++n)
        byte |= out[n] << n;
    return byte;
}

// A control packet put together by hand, for comparing with a written one or for feeding to the
// reader. The constructor takes the confirmation before the checksum, while on the wire the
// checksum comes first, so mind the order when adding a case.
struct packet {
    // count: the count field when it lies.
    packet(int slot, int cycle, bytes controls, int confirmed = 0, int checksum = 0,
           std::optional<int> count = std::nullopt)
        : slot(slot),
          cycle(cycle),
          controls(controls),
          confirmed(confirmed),
          checksum(checksum),
          count(count) {}

    int slot;
    // The index of the last byte carried, not of the first: cycle 3 with four bytes covers indices
    // 0 to 3, and cycle 5 with three covers 3 to 5.
    int cycle;
    bytes controls;
    // The index from which the receiver still has to send its own bytes; with several remote slots
    // the lowest one counts.
    int confirmed;
    // Compared with the sum kept for cycle - 1, although the report names cycle itself.
    int checksum;
    std::optional<int> count;

    std::vector<char> wire() const {
        std::vector<char> out{char(slot)};
        for (int v : {cycle, checksum, confirmed, count.value_or(int(controls.size()))}) {
            // The highest byte goes first. The cast to unsigned makes the shift of a negative
            // value well defined: -2 goes out as ff, ff, ff, fe.
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(char((unsigned(v) >> shift) & 0xff));
        }
        out.insert(out.end(), controls.begin(), controls.end());
        return out;
    }
};

// What the reader reports about a packet.
std::string read(const std::vector<char>& wire) {
    // Made just before the call, so that the text returned comes from this one packet.
    diagnostics::capture report;
    controls::read_control_packet(wire.data(), wire.size());
    return report.take();
}

std::string read(const packet& p) {
    return read(p.wire());
}

std::vector<char> written() {
    std::vector<char> out;
    controls::write_control_packet(out);
    return out;
}

// A player's object of the game objects, for the level.
class player_object : public test_entity {
public:
    player_object() { player.reset(new player_info(*this)); }
};

std::string dump() {
    diagnostics::capture report;
    controls::debug_dump();
    return report.take();
}

TEST(Controls, KeysStartAtTheDefaultsAndOnlyControlsBind) {
    // The keys are those of the process's start only until loaded preferences set others.
    RUN_IN_OWN_PROCESS();
    const int defaults[controls::NUM_CONTROLS] = {273, 274, 276, 275, 100, 97, 115};
    for (int i = 0; i < controls::NUM_CONTROLS; ++i)
        EXPECT_EQ(defaults[i], controls::get_keycode(i)) << i;

    controls::set_keycode(controls::CONTROL_JUMP, 32);
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_JUMP), 32);
    // Outside the controls a key is not stored and reads as 0. The tongue key, the last control,
    // is checked afterwards, since a write just past the end would land beside it.
    for (int outside : {-1, int(controls::NUM_CONTROLS), 1000}) {
        controls::set_keycode(outside, 5);
        EXPECT_EQ(controls::get_keycode(outside), 0);
    }
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_TONGUE), 115);
    controls::set_keycode(controls::CONTROL_JUMP, 97);
}

TEST(Controls, BoundKeysOutsideSdlReadReleasedAndAreKeptForThePreferences) {
    test_folder home;
    const std::string file = home.put("preferences.cfg",
                                      "[preferences]\nkey_up=\"5000\"\nkey_down=\"-1\"\n"
                                      "key_jump=\"32\"\n[/preferences]\n");
    preferences::set_preferences_path(home.path());
    preferences::load_preferences();
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_UP), 5000);
    EXPECT_EQ(controls::get_keycode(controls::CONTROL_DOWN), -1);

    start_game(1, 0);
    {
        held_keys held;
        held.press_all();
        controls::read_local_controls();
    }
    // With all keys held, every control bound to a key SDL knows reads as pressed: 0x7f less bit 0
    // for up and bit 1 for down is 0x7c. The codes 5000 and -1 must not be used to index the key
    // states.
    EXPECT_EQ(status(1, 0), 0x7f & ~up & ~(1 << controls::CONTROL_DOWN));

    // The odd codes are written back as they were loaded, neither dropped nor replaced by a
    // default.
    preferences::save_preferences();
    const std::string saved = sys::read_file(file);
    EXPECT_NE(saved.find("key_up=\"5000\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("key_down=\"-1\""), std::string::npos) << saved;
    const int defaults[controls::NUM_CONTROLS] = {273, 274, 276, 275, 100, 97, 115};
    // Loading has changed the bindings of the whole process, and record() relies on the defaults.
    for (int i = 0; i < controls::NUM_CONTROLS; ++i)
        controls::set_keycode(i, defaults[i]);
}

// Each level cycle reads the byte recorded that many cycles after the start, less the delay.
TEST(Controls, BytesReadBackByLevelCycle) {
    // The index read is cycle - starting_cycle - 1 - delay, and below 0 no control is held. For
    // {100, 1, 103, left} that is 103 - 100 - 1 - 1 = 1, the second byte. INT_MIN has to be turned
    // into 0 before it is subtracted, or the sum would overflow.
    struct {
        int starting_cycle;
        int delay;
        int cycle;
        unsigned char expected;
    } cases[] = {
        {0, 0, 1, up},          // the first cycle reads its own byte
        {0, 0, 3, jump},        //
        {0, 0, 0, 0},           // before the first recorded cycle
        {0, 2, 1, 0},           // the delay has not passed
        {0, 2, 2, 0},           //
        {0, 2, 3, up},          // the first byte, two cycles late
        {0, 2, 5, jump},        //
        {100, 0, 101, up},      // a level saved at cycle 100
        {100, 0, 50, 0},        //
        {100, 1, 103, left},    //
        {0, -5, 1, up},         // a negative delay counts as none
        {0, INT_MIN, 3, jump},  //
        {0, INT_MAX, 3, 0},     //
    };
    for (const auto& c : cases) {
        start_game(1, 0, c.starting_cycle);
        record({up, left, jump});
        // Set after start_game, which puts the delay back to 0. The bytes are recorded by then, so
        // the delay acts on the reading alone.
        controls::set_delay(c.delay);
        EXPECT_EQ(status(c.cycle, 0), c.expected)
            << c.starting_cycle << " + " << c.delay << " at " << c.cycle;
    }
    start_game(1, 0);
    record({up});
    for (int player : {-1, 1, 8})
        EXPECT_EQ(status(1, player), 0) << "a player outside the game: " << player;
    // One player: nothing is predicted for any other slot.
    EXPECT_EQ(dump(), "CONTROLS: 0:01\nCTRL PLAYER 0 CYCLE 0: 1000000\n");
}

TEST(ControlsDeathTest, ALocalCycleNotRecordedIsFatal) {
    // Local bytes come from this process alone, so waiting for one would be of no use and the
    // program stops instead. Cycle 3 asks for index 2 while one byte is held. EXPECT_DEATH runs
    // the call in a child process, so the other tests go on.
    start_game(1, 0);
    record({up});
    EXPECT_DEATH(status(3, 0),
                 "ASSERT INDEX INTO VECTOR FAILED: cycle = 2, controls\\[player\\]"
                 "\\.size\\(\\) = 1");
}

TEST(Controls, LocksForceTheByteAndHeldKeysWaitForARelease) {
    start_game(1, 0);
    {
        held_keys held{SDLK_UP};
        {
            // A lock without an argument forces an empty byte. The inner lock wins while it lives,
            // and when it ends the outer one holds again: cycles 1 to 3 read 0, jump and left, 0.
            controls::local_controls_lock released;
            controls::read_local_controls();
            {
                controls::local_controls_lock forced(jump | left);
                controls::read_local_controls();
            }
            controls::read_local_controls();
        }
        // Up was held when the last lock went: it waits for a release.
        controls::read_local_controls();
        // This key was not down when the lock went, so it counts at once, while up is still left
        // out.
        held.press(SDLK_a);
        controls::read_local_controls();
        // The cycle recorded next sees up released, which ends its wait; the press after it counts
        // again.
        held.release(SDLK_UP);
        controls::read_local_controls();
        held.press(SDLK_UP);
        controls::read_local_controls();
    }
    const unsigned char expected[] = {0, jump | left, 0, 0, jump, jump, jump | up};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(status(i + 1, 0), expected[i]) << "cycle " << i + 1;
}

TEST(Controls, ALevelStartsTheControlsOfItsPlayers) {
    install_runtime_hooks();
    level_ptr lvl(new level("duel.cfg"));
    for (int i = 0; i < 2; ++i)
        lvl->add_multi_player(new player_object);
    diagnostics::capture report;
    // Does here what start_game does elsewhere: the controls take their number of players from the
    // level, so both players have to be added before.
    lvl->set_multiplayer_slot(1);
    EXPECT_EQ(report.take(), "SET STARTING CYCLES: 0\n");
    EXPECT_EQ(controls::num_players(), 2);
    // The slot is the first byte of a packet.
    EXPECT_EQ(written()[0], 1) << "the local slot";
}

TEST(Controls, ALevelCycleRecordsTheControlsAndItsChecksum) {
    install_runtime_hooks();
    level_ptr lvl(new level("walk.cfg"));
    boost::intrusive_ptr<player_object> hero(new player_object);
    // Positions are in hundredths: 1250 counts as 12 and -150 as -2, rounded down and not towards
    // zero. The checksum of the cycle is their sum, 10.
    hero->set_centi_x(1250);
    hero->set_centi_y(-150);
    lvl->add_player(hero);
    start_game(1, 0);
    {
        held_keys held{SDLK_LEFT};
        lvl->process();
        lvl->process();
    }
    for (int cycle : {1, 2}) {
        EXPECT_EQ(controls::get_checksum(cycle), 12 - 2) << cycle;
        EXPECT_EQ(status(cycle, 0), left) << cycle;
    }
    // Two cycles were processed, so the third has no sum and reads 0.
    EXPECT_EQ(controls::get_checksum(3), 0);
}

TEST(Controls, OnlyTheLastThousandCyclesKeepTheirChecksums) {
    for (int cycle = 1; cycle <= 3000; ++cycle)
        controls::set_checksum(cycle, cycle * 7);
    // After cycle 3000 the oldest sum kept is that of 3000 - 1000 + 1 = 2001; an older one reads
    // 0, the same as one never set.
    EXPECT_EQ(controls::get_checksum(2000), 0);
    EXPECT_EQ(controls::get_checksum(2001), 2001 * 7);
    EXPECT_EQ(controls::get_checksum(3000), 3000 * 7);
    controls::set_checksum(3000, 1);
    EXPECT_EQ(controls::get_checksum(3000), 1) << "replaced";

    // A level starting again at cycle 1 drops the last level's sums.
    controls::set_checksum(1, 9);
    EXPECT_EQ(controls::get_checksum(2500), 0);
    EXPECT_EQ(controls::get_checksum(1), 9);
    // The distance from INT_MIN to INT_MAX does not fit an int, so working out a sum's age must
    // not overflow. Once INT_MAX is set, INT_MIN is far outside the thousand kept and reads 0.
    for (int extreme : {INT_MIN, INT_MAX}) {
        controls::set_checksum(extreme, 3);
        EXPECT_EQ(controls::get_checksum(extreme), 3);
    }
    EXPECT_EQ(controls::get_checksum(INT_MIN), 0);
}

TEST(Controls, PacketsAreWrittenByteForByte) {
    start_game(3, 1);
    // The cycle field is the index of the last byte, so with no bytes it is -1.
    EXPECT_EQ(written(), (packet{1, -1, {}, 0, 0}.wire())) << "nothing recorded yet";
    record({up, left | jump, 0});
    // Three bytes make the cycle field 2, and the sum sent with it is the one kept for cycle 1.
    controls::set_checksum(1, -2);
    // Before any confirmation every byte goes; the confirmed field is the lowest held count.
    EXPECT_EQ(written(), (packet{1, 2, {up, left | jump, 0}, 0, -2}.wire()));
    EXPECT_EQ(controls::last_packet_size(), 3);

    // Spelled out by hand, so that a mistake made alike in the writer and in packet::wire() would
    // show: slot 1, then cycle 2, checksum -2, confirmed 0 and count 3 in four bytes each, then
    // the controls.
    const std::vector<char> exact = {1, 0, 0, 0, 2, -1, -1, -1, -2,          0,
                                     0, 0, 0, 0, 0, 0,  3,  up, left | jump, 0};
    EXPECT_EQ(written(), exact);

    // Slots 0 and 2 confirm: the lowest of them decides where the bytes start.
    read(packet{0, 0, {0}, 2});
    read(packet{2, 0, {0}, 1});
    EXPECT_EQ(written(), (packet{1, 2, {left | jump, 0}, 0, -2}.wire()));
    EXPECT_EQ(controls::last_packet_size(), 2);
    EXPECT_EQ(controls::remote_cycles(), 1);
    // Slot 2 goes from 1 to 3, which leaves the 2 of slot 0 as the lowest, so the bytes start at
    // index 2.
    read(packet{2, 0, {0}, 3});
    EXPECT_EQ(written(), (packet{1, 2, {0}, 0, -2}.wire()));
    read(packet{0, 1, {0, 0}, 9});
    read(packet{2, 1, {0, 0}, 9});
    EXPECT_EQ(written(), (packet{1, 2, {up, left | jump, 0}, 1, -2}.wire()))
        << "a confirmation past the bytes sends them all";
    // Counts the bytes recorded less the lowest confirmation, 3 - 9, and not the three bytes
    // really sent.
    EXPECT_EQ(controls::last_packet_size(), -6);

    // Two players have the slots 0 and 1, so slot 2 leaves the game without a local player:
    // nothing is written but the report.
    start_game(2, 2);
    diagnostics::capture report;
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(report.take(), "NO VALID LOCAL PLAYER\n");
}

TEST(Controls, TheNetworkOverlayCountsFromTheControls) {
    install_runtime_hooks();
    start_game(3, 1);
    record({0, 0, 0});
    // The counts run on through all games of the process, so the checks look at how much they
    // grow.
    const int received = controls::num_packets_received();
    const int errors = controls::num_errors();
    read(packet{0, 1, {0, 0}, 2});
    // Slot 9 is not in a game of three: the packet counts as received and also as an error.
    read(packet{9, 1, {}});
    written();
    int counters[6] = {};
    get_level_hooks().network_counters(counters);
    // Slot 2 has sent nothing: the local player is three cycles ahead of it, and none of its
    // bytes are confirmed.
    const int expected[6] = {3, received + 2, errors + 1, 3, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(counters[i], expected[i]) << i;
}

TEST(Controls, APacketWrittenIsReadBackByThePeer) {
    start_game(2, 0);
    const bytes sent = {up, up | jump, left, 0x7f};
    record(sent);
    controls::set_checksum(2, 55);
    const std::vector<char> wire = written();

    // Both ends share one state, so the packet had to be written before this call makes the
    // process the peer in slot 1. The checksums outlive the new game: the 55 kept for cycle 2 is
    // what the packet of cycle 3 is compared with.
    start_game(2, 1);
    record({0, 0, 0, 0});
    // The peer had predicted 0 for slot 0 in its four cycles, and all four bytes differ from that,
    // hence four corrections.
    EXPECT_EQ(read(wire),
              "CHECKSUM MATCH FOR 3: 55\nRECEIVED CORRECTION\nRECEIVED CORRECTION\n"
              "RECEIVED CORRECTION\nRECEIVED CORRECTION\n");
    for (int cycle = 1; cycle <= 4; ++cycle)
        EXPECT_EQ(status(cycle, 0), sent[cycle - 1]) << cycle;
    EXPECT_EQ(controls::first_invalid_cycle(), 0);
    // Four cycles recorded less 3, the index of the newest byte received.
    EXPECT_EQ(controls::cycles_behind(), 1);
}

// Each case: the local player in slot 1 of two has recorded four cycles, slot 0 sent two
// bytes (index 0 and 1); then the packet of the case arrives.
TEST(Controls, PacketsAreReadByteForByte) {
    struct {
        const char* name;
        packet p;
        std::string report;
        // Slot 0's bytes afterwards.
        bytes stored;
        // The lowest index whose stored byte the packet changed, or -1. Bytes added past the
        // stored ones do not count: the packet for cycle 5 changes index 3 and adds 4 and 5, which
        // gives 3.
        int first_invalid;
        // The index of the newest byte received from slot 0. Later ones are predictions that
        // repeat it, and cycles_behind is 4 less this, but not below 0.
        int held;
    } cases[] = {
        {"count 0 reports and re-predicts",
         {0, 1, {}, 3, 70},
         "CHECKSUM MATCH FOR 1: 70\n",
         {up, left, left, left},
         -1,
         1},
        {"the held cycle again",
         {0, 1, {jump}, 0, 71},
         "CHECKSUM DID NOT MATCH FOR 1: 71 VS 70\nRECEIVED CORRECTION\n",
         {up, jump, jump, jump},
         1,
         1},
        {"out of order",
         {0, 0, {jump}},
         "DISCARDING PACKET -- OUT OF ORDER: 0 < 1\n",
         {up, left, left, left},
         -1,
         1},
        {"overlap: only differing bytes",
         {0, 3, {up, left, jump, up}},
         "RECEIVED CORRECTION\nRECEIVED CORRECTION\n",
         {up, left, jump, up},
         2,
         3},
        {"beyond the stored bytes",
         {0, 5, {jump, up, left}},
         "RECEIVED CORRECTION\nRECEIVED FUTURE PACKET!\nRECEIVED FUTURE PACKET!\n",
         {up, left, left, jump, up, left},
         3,
         5},
        {"a gap is filled with the first byte beyond",
         {0, 7, {jump, up}},
         "RECEIVED FUTURE PACKET!\nRECEIVED FUTURE PACKET!\n",
         {up, left, left, left, jump, jump, jump, up},
         -1,
         7},
        {"count 0 within the stored bytes", {0, 3, {}}, "", {up, left, left, left}, -1, 3},
        {"count field against the length",
         {0, 3, {jump}, 0, 0, 2},
         "ERROR: BAD NUMBER OF CYCLES: 2 vs 1\n",
         {up, left, left, left},
         -1,
         1},
        {"negative count",
         {0, 3, {}, 0, 0, -1},
         "ERROR: BAD NUMBER OF CYCLES: -1 vs 0\n",
         {up, left, left, left},
         -1,
         1},
    };
    for (const auto& c : cases) {
        start_game(2, 1);
        record({0, 0, 0, 0});
        controls::set_checksum(0, 70);
        // Replaces the first two predicted bytes, and the two after them are predicted anew from
        // the newest: up, left, left, left is where each case starts.
        ASSERT_EQ(read(packet{0, 1, {up, left}}), "RECEIVED CORRECTION\nRECEIVED CORRECTION\n");
        // The corrections just made have marked bytes as invalid; without this call the cases that
        // change nothing would not read -1.
        controls::mark_valid();
        const int errors = controls::num_errors();

        EXPECT_EQ(read(c.p), c.report) << c.name;
        // The comparison adds 1 for a packet that was refused or discarded. A checksum that
        // differs is reported but is not counted as an error.
        EXPECT_EQ(controls::num_errors(),
                  errors + (c.report.find("ERROR") == 0 || c.report.find("DISCARDING") == 0))
            << c.name;
        EXPECT_EQ(controls::first_invalid_cycle(), c.first_invalid) << c.name;
        EXPECT_EQ(controls::cycles_behind(), std::max(0, 4 - c.held)) << c.name;
        // The bytes up to the newest received read at once; those after it are predictions,
        // which a packet of the same bytes leaves without a correction.
        for (int i = 0; i <= c.held; ++i)
            EXPECT_EQ(status(i + 1, 0), c.stored[i]) << c.name << ", byte " << i;
        EXPECT_EQ(read(packet{0, int(c.stored.size()) - 1, c.stored}), "") << c.name;
    }
}

TEST(Controls, HostilePacketsChangeNothing) {
    std::vector<std::pair<std::string, std::vector<char>>> cases;
    // The confirmation of INT_MAX is there to be noticed: if a refused packet left it behind, the
    // next packet written would start at another index.
    const std::vector<char> good = packet{0, 2, {jump}, INT_MAX}.wire();
    for (std::size_t len = 0; len < controls::packet_header_size; ++len) {
        cases.push_back({"ERROR: CONTROL PACKET TOO SHORT: " + std::to_string(len) + "\n",
                         std::vector<char>(good.begin(), good.begin() + len)});
    }
    // The limit of 1003 is the three cycles held plus 1000, so 1004 is refused while 1003 is taken
    // at the end of this case. An empty packet may only name a cycle already stored, here one
    // below 3.
    const struct {
        const char* report;
        packet p;
    } forged[] = {
        {"ERROR: CONTROL PACKET TOO FAR AHEAD: 2147483647 > 1003\n", {0, INT_MAX, {jump}, INT_MAX}},
        {"ERROR: CONTROL PACKET TOO FAR AHEAD: 1004 > 1003\n", {0, 1004, {jump}, INT_MAX}},
        {"ERROR: BAD SLOT NUMBER: -1/3\n", {-1, 2, {jump}, INT_MAX}},
        {"ERROR: BAD SLOT NUMBER: 3/3\n", {3, 2, {jump}, INT_MAX}},
        {"ERROR: BAD SLOT NUMBER: -128/3\n", {128, 2, {jump}, INT_MAX}},
        {"ERROR: NETWORK PLAYER SAYS THEY HAVE THE SAME SLOT AS US!\n", {1, 2, {jump}, INT_MAX}},
        {"ERROR: EMPTY CONTROL PACKET BEYOND THE STORED CYCLES: 3 >= 3\n", {0, 3, {}, INT_MAX}},
        {"ERROR: EMPTY CONTROL PACKET BEYOND THE STORED CYCLES: 1003 >= 3\n",
         {2, 1003, {}, INT_MAX}},
        {"DISCARDING PACKET -- OUT OF ORDER: -5 < 0\n", {2, -5, {jump}, INT_MAX}},
        {"DISCARDING PACKET -- OUT OF ORDER: -2147483648 < 0\n",
         {2, INT_MIN, {}, INT_MAX, 0, INT_MIN}},
    };
    for (const auto& f : forged)
        cases.push_back({f.report, f.p.wire()});

    start_game(3, 1);
    record({up, up, up});
    // Taken once before the loop, so a change that one packet leaves behind also fails the cases
    // after it.
    const std::string before = dump();
    const std::vector<char> packet_before = written();
    for (const auto& c : cases) {
        const int errors = controls::num_errors();
        const int received = controls::num_packets_received();
        EXPECT_EQ(read(c.second), c.first);
        EXPECT_EQ(controls::num_errors(), errors + 1) << c.first;
        EXPECT_EQ(controls::num_packets_received(), received + 1) << c.first;
        EXPECT_EQ(dump(), before) << c.first;
        EXPECT_EQ(written(), packet_before) << c.first;
        EXPECT_EQ(controls::first_invalid_cycle(), -1) << c.first;
    }
    // The game goes on: the next packet is taken, and the predicted bytes before it still read.
    EXPECT_EQ(read(packet{0, 1003, {jump}}), "RECEIVED FUTURE PACKET!\n");
    // The first three bytes were predicted as 0 and keep that value. Since byte 1003 has now been
    // received, they are read without waiting.
    EXPECT_EQ(status(1, 0), 0);
    EXPECT_EQ(status(5, 0), jump) << "the gap takes the byte";
    EXPECT_EQ(status(1004, 0), jump);
}

TEST(Controls, AMissingRemoteByteIsWaitedForThenTheGameIsAborted) {
    start_game(2, 0);
    record({up, up, up});
    ASSERT_EQ(read(packet{1, 1, {left, left}}), "RECEIVED CORRECTION\nRECEIVED CORRECTION\n");
    {
        diagnostics::capture report;
        EXPECT_EQ(status(2, 1), left);
        EXPECT_EQ(report.take(), "") << "a byte held is not waited for";
    }
    const struct {
        const char* name;
        int players;
        int local;
        int cycle;
        int player;
        // Starts a new game with one local byte recorded. The first case goes on with the game
        // above, where index 2 of slot 1 is only predicted.
        bool fresh;
    } cases[] = {
        {"beyond the newest byte received", 2, 0, 3, 1, false},
        // Index 0 is held before any packet came, but only as a prediction.
        {"the first byte, before any packet", 2, 0, 1, 1, true},
        // The server gave a slot the level has not: every player is remote and has sent nothing.
        {"no byte received at all", 2, 5, 1, 0, true},
    };
    for (const auto& c : cases) {
        if (c.fresh) {
            start_game(c.players, c.local);
            record({up});
        }
        // Read before the call, like the clock, since the paused time is a total over the whole
        // run.
        const int paused = paused_time_total();
        const Uint32 start = SDL_GetTicks();
        diagnostics::capture report;
        // The exception comes after the wait, so the time is taken below it; the throw is also
        // what ends the game for the caller.
        EXPECT_THROW(status(c.cycle, c.player), multiplayer::error) << c.name;
        const int waited = int(SDL_GetTicks() - start);
        EXPECT_EQ(report.take(),
                  "DELAYING AND WAITING\nERROR: REMOTE HOST TIMED OUT. GAME ABORTED.\n")
            << c.name;
        EXPECT_GE(waited, 1000) << c.name;
        EXPECT_GE(paused_time_total() - paused, 1000) << "left out of the schedule: " << c.name;
        // The pause may not be longer than the time that really passed, or the schedule would be
        // moved too far.
        EXPECT_LE(paused_time_total() - paused, waited) << c.name;
    }
}

}  // namespace
