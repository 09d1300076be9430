// Two velmorin processes play the duel against the test game server, as two people would: each
// in a window of its own on one X server, driven by real X input, inside a network namespace of
// the case's own, directly, relayed, through a relay that loses and reorders datagrams and under
// an attacker's forged datagrams. The first waits in the waiting room until the second joins; the
// keys held in one window move its player in both games; closing one window ends that game, and
// the other gives up waiting for the player who left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "program_test_support.hpp"
#include "runtime/multiplayer_test_server.hpp"
#include "runtime/multiplayer_test_support.hpp"

namespace {

using program_test_support::screen;

// The two windows side by side on the screen.
const int window_w = 800, window_h = 600, second_x = 820;

// The duel's players in the case's copy of the content: the hero's picture, walking three pixels
// a cycle while right or left is held, so that what the keys do stays the same whatever the
// hero's own behaviour becomes.
const char* const walker_type =
    "[object_type]\nid=\"duel_walker\"\nis_human=\"yes\"\nzorder=\"10\"\n"
    "on_process=\"if(ctrl_right, set(x, x + 3), if(ctrl_left, set(x, x - 3)))\"\n"
    "[animation]\nid=\"stand\"\nimage=\"characters/velmorin.png\"\nrect=\"3,3,42,38\"\n"
    "frames=\"4\"\nframes_per_row=\"4\"\npad=\"3\"\nduration=\"12\"\n[/animation]\n"
    "[/object_type]\n";

struct session_case {
    const char* name;
    bool relay;
    // Relayed datagrams dropped and held back, in percent; an attacker in the start and in play.
    int lost_percent;
    bool attacked;
};

void PrintTo(const session_case& c, std::ostream* out) {
    *out << c.name;
}

// "CHECKSUM MATCH FOR cycle: sum" lines of a log, by cycle.
std::map<int, long long> matched_checksums(const std::string& log) {
    std::map<int, long long> sums;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        int cycle = 0;
        long long sum = 0;
        if (std::sscanf(line.c_str(), "CHECKSUM MATCH FOR %d: %lld", &cycle, &sum) == 2)
            sums[cycle] = sum;
    }
    return sums;
}

// The share of pixels two captures of one size differ in, 0 to 1.
double differing(const screen& a, const screen& b) {
    if (a.w != b.w || a.h != b.h || a.words.empty()) return 1;
    size_t n = 0;
    for (size_t i = 0; i < a.words.size(); ++i)
        n += a.words[i] != b.words[i];
    return double(n) / double(a.words.size());
}

bool drawn(const screen& s) {
    if (s.w < window_w || s.h < window_h) return false;
    int lit = 0;
    for (int y = 0; y < s.h; y += 10) {
        for (int x = 0; x < s.w; x += 10)
            lit += s.red(x, y) + s.green(x, y) + s.blue(x, y) > 60;
    }
    return lit > (s.w / 10) * (s.h / 10) / 2;
}

class NetworkedSession : public program_test, public testing::WithParamInterface<session_case> {
protected:
    void SetUp() override {
        program_test::SetUp();
        const std::string unavailable = multiplayer_test::network_namespace_unavailable();
        if (!unavailable.empty()) GTEST_SKIP() << unavailable;
        server_.reset(new program_test_support::x_server("1640x620x24"));
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        content_ = here_ + "/game";
        program_test_support::copy_content(root_, content_, {"data"});
        const std::string duel = content_ + "/data/level/duel.cfg";
        std::string level = sys::read_file(duel);
        for (size_t at; (at = level.find("\"velmorin_playable\"")) != std::string::npos;)
            level.replace(at, std::string("\"velmorin_playable\"").size(), "\"duel_walker\"");
        ASSERT_TRUE(sys::write_file(duel, level));
        ASSERT_TRUE(sys::write_file(content_ + "/data/objects/duel_walker.cfg", walker_type));
    }
    void TearDown() override {
        // The games end by the namespace's time limit at the latest.
        if (session_.joinable()) session_.join();
        server_.reset();
        program_test::TearDown();
    }

    std::vector<std::string> environment(const std::string& home) const {
        return program_test_support::game_environment(server_->display(), home);
    }
    program_test_support::result tool(const std::string& name,
                                      const std::vector<std::string>& args) {
        return program_test_support::run(name, args, environment(here_), here_, 30);
    }
    // The game of player n, started in the namespace; the second waits for the case's word.
    multiplayer_test::process game(int n, bool relay) {
        const std::string root = content_, folder = here_ + "/player-" + std::to_string(n);
        const std::string go = here_ + "/second-may-start";
        std::filesystem::create_directories(folder + "/home");
        const std::vector<std::string> env = environment(folder);
        return {[=] {
                    for (int i = 0; n > 0 && i < 600 && !std::filesystem::exists(go); ++i)
                        usleep(100000);
                    if (chdir(root.c_str()) != 0) return 126;
                    dup2(2, 1);
                    for (const std::string& e : env)
                        putenv(strdup(e.c_str()));
                    std::vector<std::string> args = {"velmorin", "--config-path=" + folder + "/user",
                                                     "--level", "duel.cfg"};
                    if (relay) args.push_back("--relay");
                    std::vector<char*> argv;
                    for (std::string& a : args)
                        argv.push_back(&a[0]);
                    argv.push_back(nullptr);
                    execv(VELMORIN_EXECUTABLE, argv.data());
                    return 127;
                },
                folder + "/game.err"};
    }
    // The windows named Velmorin, oldest first; waits until there are n, at most 30 s.
    std::vector<std::string> windows(size_t n) {
        std::vector<std::string> found;
        for (int i = 0; i < 120 && found.size() < n; ++i) {
            found.clear();
            std::istringstream out(tool("xdotool", {"search", "--name", "^Velmorin$"}).out);
            for (std::string line; std::getline(out, line);)
                if (!line.empty()) found.push_back(line);
            if (found.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return found;
    }
    screen capture(const std::string& window) {
        return program_test_support::read_xwd(tool("xwd", {"-id", window, "-silent"}).out);
    }
    // Waits at most 30 s for the text in the log.
    static bool wait_for_text(const std::string& path, const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (std::filesystem::exists(path) && sys::read_file(path).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::unique_ptr<program_test_support::x_server> server_;
    // The namespace's processes, played on a thread of their own while the case drives them.
    std::vector<multiplayer_test::process> servers_, games_;
    std::vector<int> statuses_;
    std::thread session_;
    std::string content_;
};

}  // namespace

TEST_P(NetworkedSession, TwoPlayersPlayTheDuelTogether) {
    const bool relay = GetParam().relay;
    games_ = {game(0, relay), game(1, relay)};
    multiplayer_test::server_options options;
    options.drop_percent = options.reorder_percent = GetParam().lost_percent;
    options.attack_start = options.attack_play = GetParam().attacked;
    options.frame_ms = 20;
    options.time_limit_ms = 120000;
    servers_ = {{[=] { return multiplayer_test::run_test_server(options); }, here_ + "/server.log"}};
    session_ = std::thread(
        [this] { statuses_ = multiplayer_test::run_in_network_namespace(servers_, games_, 110000); });
    const std::string log0 = games_[0].log, log1 = games_[1].log;

    // The first player alone: the waiting room plays while the server waits for the second.
    std::vector<std::string> shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << "no window of the first player";
    const std::string first = shown[0];
    ASSERT_TRUE(wait_for_text(log0, "LOCAL ENDPOINT: ")) << sys::read_file(log0);
    screen waiting;
    for (int i = 0; i < 60 && !drawn(waiting); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        waiting = capture(first);
    }
    ASSERT_TRUE(drawn(waiting)) << "the waiting room never showed";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sys::read_file(log0).find("SLOT: "), std::string::npos)
        << "the game started with one player";
    waiting = capture(first);
    waiting.save("waiting-room", window_w, window_h);

    std::FILE* go = std::fopen((here_ + "/second-may-start").c_str(), "w");
    ASSERT_TRUE(go);
    std::fclose(go);
    shown = windows(2);
    ASSERT_EQ(shown.size(), 2u) << "no window of the second player";
    const std::string second = shown[0] == first ? shown[1] : shown[0];
    ASSERT_EQ(tool("xdotool", {"windowmove", second, std::to_string(second_x), "0"}).status, 0);

    // Both play the duel: each compares its checksums with the other's.
    ASSERT_TRUE(wait_for_text(log0, "CHECKSUM MATCH FOR")) << sys::read_file(log0);
    ASSERT_TRUE(wait_for_text(log1, "CHECKSUM MATCH FOR")) << sys::read_file(log1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const screen before0 = capture(first), before1 = capture(second);
    before0.save("first-before", window_w, window_h);
    before1.save("second-before", window_w, window_h);
    EXPECT_GT(differing(before0, waiting), 0.3) << "the first game still shows the waiting room";

    // The first player walks right for four seconds, into the second player's view; the keys
    // reach the window under the pointer.
    const std::map<int, long long> standing = matched_checksums(sys::read_file(log1));
    ASSERT_GT(standing.size(), 10u);
    ASSERT_EQ(tool("xdotool", {"mousemove", "400", "300", "keydown", "Right", "sleep", "4",
                               "keyup", "Right"})
                  .status,
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const screen after0 = capture(first), after1 = capture(second);
    after0.save("first-after", window_w, window_h);
    after1.save("second-after", window_w, window_h);

    // The checksum is the sum of the characters' places. Both stood still before; while the
    // first player walked, the second game computed new sums from its own state, each equal to
    // the first game's: the keys moved the first player in both games.
    const long long still = standing.rbegin()->second;
    for (auto s = std::prev(standing.end(), 10); s != standing.end(); ++s)
        EXPECT_EQ(s->second, still) << "cycle " << s->first << ": the players did not stand still";
    std::map<long long, int> walked;
    for (const auto& s : matched_checksums(sys::read_file(log1))) {
        if (s.first > standing.rbegin()->first && s.second != still) ++walked[s.second];
    }
    EXPECT_GT(walked.size(), 20u) << "the first player's keys did not move it in the second game";
    // There, the first player has come into the second's view, left of the middle, on the hills
    // where nothing else moves.
    int changed = 0;
    for (int y = 300; y < 390; ++y) {
        for (int x = 0; x < 400; ++x)
            changed += before1.at(x, y) != after1.at(x, y);
    }
    EXPECT_GT(changed, 800) << "the first player does not show in the second window";

    // The first leaves; the second waits a second for the bytes of a player who has gone, then
    // gives up through the full shutdown.
    ASSERT_TRUE(program_test_support::ask_window_to_close(server_->display(), std::stoul(first)));
    session_.join();
    const std::vector<int> statuses = statuses_;
    ASSERT_EQ(statuses.size(), 2u);
    const std::string err0 = sys::read_file(log0), err1 = sys::read_file(log1);
    EXPECT_EQ(statuses[0], 0) << err0.substr(err0.size() > 3000 ? err0.size() - 3000 : 0);
    EXPECT_EQ(statuses[1], 255) << err1.substr(err1.size() > 3000 ? err1.size() - 3000 : 0);
    EXPECT_NE(err1.find("ERROR: REMOTE HOST TIMED OUT. GAME ABORTED."), std::string::npos);
    for (const std::string* err : {&err0, &err1}) {
        EXPECT_EQ(err->find("CHECKSUM DID NOT MATCH"), std::string::npos);
        EXPECT_NE(err->find("SET DELAY TO "), std::string::npos);
        // The forged datagrams reached the game and were refused.
        if (GetParam().attacked) {
            EXPECT_NE(err->find("IGNORING "), std::string::npos);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(here_ + "/player-0/user/preferences.cfg"));
    EXPECT_TRUE(std::filesystem::exists(here_ + "/player-1/user/preferences.cfg"));
}

INSTANTIATE_TEST_SUITE_P(, NetworkedSession,
                         testing::Values(session_case{"Direct", false, 0, false},
                                         session_case{"Relayed", true, 0, false},
                                         session_case{"ThroughALossyRelay", true, 10, false},
                                         // From 127.0.0.2 and other ports: confirms,
                                         // advisories and packets for the peers.
                                         session_case{"DirectUnderAttack", false, 0, true}),
                         [](const testing::TestParamInfo<session_case>& info) {
                             return std::string(info.param.name);
                         });
