// Whole networked games: clients in processes of their own play the start and 1000 lock-step
// cycles against the test server, directly and through its relay, also when the relay loses and
// reorders datagrams and when an attacker sends into the game. Every client must end with the
// checksums of a game whose every byte was used exactly the input delay after it was recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/test_support.hpp"
#include "runtime/multiplayer_test_server.hpp"
#include "runtime/multiplayer_test_support.hpp"

namespace {

using namespace multiplayer_test;

struct game_case {
    const char* name;
    int players;
    bool relay;
    server_options server;
};

void PrintTo(const game_case& c, std::ostream* out) {
    *out << c.name;
}

server_options lossy() {
    server_options o;
    o.drop_percent = 10;
    o.reorder_percent = 10;
    return o;
}

server_options attacking() {
    server_options o;
    o.attack_start = true;
    o.attack_play = true;
    return o;
}

void play(const game_case& c) {
    const std::string unavailable = network_namespace_unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    test_folder folder;
    game_options game;
    game.players = c.players;
    game.relay = c.relay;
    const server_options server = c.server;
    std::vector<process> clients;
    for (int i = 0; i < c.players; ++i) {
        const std::string record = folder / ("record-" + std::to_string(i));
        clients.push_back({[=] { return play_scripted_game(game, record); },
                           folder / ("client-" + std::to_string(i) + ".log")});
    }
    const std::vector<int> statuses = run_in_network_namespace(
        {{[=] { return run_test_server(server); }, folder / "server.log"}}, clients, 90000);

    std::vector<int> slots;
    for (int i = 0; i < c.players; ++i) {
        const std::string log = read_file(clients[i].log);
        const std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        EXPECT_EQ(statuses[i], 0) << "client " << i << "; its log ends:\n" << tail;
        EXPECT_EQ(log.find("CHECKSUM DID NOT MATCH"), std::string::npos) << "client " << i;
        EXPECT_NE(log.find("CHECKSUM MATCH FOR"), std::string::npos) << "client " << i;
        const game_record r = read_game_record(folder / ("record-" + std::to_string(i)));
        slots.push_back(r.slot);
        const int delay = delay_from_log(log);
        EXPECT_GE(delay, 2) << "client " << i;
        EXPECT_EQ(r.checksums, expected_checksums(c.players, delay, game.cycles))
            << "client " << i << " (slot " << r.slot << ", delay " << delay << ")";
    }
    std::sort(slots.begin(), slots.end());
    for (int i = 0; i < c.players; ++i)
        EXPECT_EQ(slots[i], i) << "every slot is played once";
}

class NetworkedGame : public testing::TestWithParam<game_case> {};

TEST_P(NetworkedGame, EveryPeerPlaysTheSameCycles) {
    play(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    , NetworkedGame,
    testing::Values(game_case{"TwoDirect", 2, false, {}}, game_case{"TwoRelayed", 2, true, {}},
                    game_case{"EightDirect", 8, false, {}},
                    game_case{"EightRelayed", 8, true, {}},
                    game_case{"TwoThroughALossyRelay", 2, true, lossy()},
                    game_case{"EightThroughALossyRelay", 8, true, lossy()},
                    // From 127.0.0.2 and another port: confirms, advisories and packets for
                    // the peers; from the server's port: packets the controls must refuse.
                    game_case{"TwoDirectUnderAttack", 2, false, attacking()},
                    game_case{"TwoRelayedUnderAttack", 2, true, attacking()}),
    [](const testing::TestParamInfo<game_case>& info) { return std::string(info.param.name); });

}  // namespace
