// One real client against a scripted server and peer, each case in a network namespace of its
// own: the start synchronisation's roads (leader, follower, an address translator, no replies),
// the replies it must refuse, and the confirms, advisories and datagrams it must not take.
#include <boost/regex.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "runtime/controls.hpp"
#include "runtime/multiplayer.hpp"
#include "runtime/multiplayer_test_support.hpp"

namespace {

using namespace multiplayer_test;
using namespace std::string_literals;

// The server's side of one client, and the client's one peer (at 127.0.0.1, slot `peer_slot`).
class script {
public:
    // The ports are bound before signal_ready, so a client started after the signal finds them
    // open. The peer binds port 0, which lets the kernel pick a free one that peer_port then reads
    // back.
    script()
        : listener_(tcp_listener("127.0.0.1", 17002)),
          udp_(udp_socket("127.0.0.1", 17001)),
          peer_(udp_socket("127.0.0.1", 0)) {
        signal_ready();
    }

    // The port the peer really sends from. A case that announces another port has to pass it to
    // start itself.
    int peer_port() const { return local_port(peer_); }
    int peer_socket() const { return peer_; }

    // Accepts the client and sends it the id bytes.
    void accept_client(const std::string& id = "\1\0\0\0"s) {
        pollfd p = {listener_, POLLIN, 0};
        // A failure here is logged and the script goes on, so the client still gets to show how it
        // ends.
        if (poll(&p, 1, 5000) != 1) fail("no client connected");
        client_ = accept(listener_, nullptr, nullptr);
        send(id);
    }

    // A short write counts as a failure too, since the rest of the text would be missing from the
    // script.
    void send(const std::string& text) {
        if (write(client_, text.data(), text.size()) != ssize_t(text.size())) fail("write");
    }
    void close_client() { close(client_); }

    // "greetings!" and the ready line, then the client's UDP endpoint from its "Z" datagrams.
    void read_ready() {
        // The greeting and the ready line may arrive in several reads, so they are gathered until
        // the whole text matches. A hundred passes of up to 50 ms bound the wait to about five
        // seconds.
        std::string in;
        static const boost::regex ready("greetings!READY/duel\\.cfg/[0-9]+/127\\.0\\.0\\.1 [0-9]+");
        for (int i = 0; i < 100 && !boost::regex_match(in, ready); ++i) {
            pollfd p = {client_, POLLIN, 0};
            char buf[256];
            ssize_t n;
            if (poll(&p, 1, 50) == 1 && (n = read(client_, buf, sizeof buf)) > 0) in.append(buf, n);
        }
        if (!boost::regex_match(in, ready)) fail("no ready line: " + in);
        std::string z;
        // The address the "Z" datagram came from is kept in client_udp_. run_peer and to_client
        // depend on it, so read_ready has to come before either.
        for (int i = 0; i < 100; ++i) {
            if (receive_from(udp_, &z, &client_udp_, 50) && z.size() == 5 && z[0] == 'Z') return;
        }
        fail("no Z datagram");
    }
    const sockaddr_in& client_udp() const { return client_udp_; }

    // The start reply naming the client's slot and the peer at `port` (the peer's own port unless
    // given).
    void start(int client_slot, int port = 0) {
        // The position of the SLOT line tells the client its slot. start(0) gives "START 2",
        // "SLOT" and the peer's line; start(1) puts the peer's line before SLOT, which makes the
        // peer slot 0.
        std::string reply = "START 2\n";
        for (int s = 0; s < 2; ++s)
            reply += s == client_slot ? "SLOT\n"
                                      : "127.0.0.1 " + std::to_string(port ? port : peer_port()) + "\n";
        send(reply);
    }

    // The peer for ms: handles each datagram it gets, and runs `tick` every 10 ms.
    void run_peer(int ms, const std::function<void(const std::string&)>& on_datagram,
                  const std::function<void()>& tick = nullptr) {
        // Time is counted in sleeps of 10 ms and not by a clock, so the peer runs for at least ms
        // and somewhat longer when its handlers take time.
        for (int t = 0; t < ms; t += 10) {
            std::string d;
            sockaddr_in from;
            // A timeout of 0 takes everything already waiting and returns as soon as the socket is
            // empty, so tick keeps its pace.
            while (receive_from(peer_, &d, &from, 0)) {
                if (same_endpoint(from, client_udp_)) on_datagram(d);
            }
            if (tick) tick();
            usleep(10000);
        }
    }

    // Sends from the peer's own socket unless another is given, which is how a case speaks as a
    // stranger.
    void to_client(const std::string& d, int from_socket = -1) {
        send_to(from_socket < 0 ? peer_ : from_socket, d, client_udp_);
    }

    // Does not stop the script. The exit status of a server process is not handed to the test, so
    // this line in server.log is what makes the test fail.
    static void fail(const std::string& why) {
        diagnostics::out() << "SCRIPT FAILED: " << why << "\n";
    }

private:
    int listener_, udp_, peer_;
    int client_ = -1;
    sockaddr_in client_udp_{};
};

// Four id bytes that follow the kind byte of a datagram. The payload therefore starts at offset 5,
// which is where the code below cuts.
const std::string peer_id = "\7\0\0\0"s;

// Six bytes: the kind, the id and the sender's slot in one byte. A slot of -1 goes out as the byte
// 0xff.
std::string confirm(char kind, int slot) {
    return std::string(1, kind) + peer_id + char(slot);
}

// A peer that confirms the client and, as a follower, echoes its advisories.
std::function<void(const std::string&)> confirming_peer(script& s, int peer_slot, bool echo) {
    // The returned function holds the script by reference and must not outlive it. It only
    // answers, so a peer whose announced port is wrong needs a tick that speaks first.
    return [&s, peer_slot, echo](const std::string& d) {
        if (d.size() == 6 && (d[0] == 'A' || d[0] == 'a')) s.to_client(confirm('a', peer_slot));
        if (d.size() > 5 && d[0] == 'P') {
            diagnostics::out() << "PEER GOT ADVISORY " << d.substr(5) << "\n";
            if (echo) s.to_client("P" + peer_id + d.substr(5));
        }
    };
}

// A case leaves serve null to run without any server process. The texts are looked for anywhere in
// the logs, so their order in the lists proves nothing about the order of events.
struct handshake_case {
    const char* name;
    std::function<void(script&)> serve;
    // The client's exit status: 0 when the game started and was played, 1 when a
    // multiplayer::error ended it.
    int status;
    std::vector<std::string> client_says;
    std::vector<std::string> client_never_says = {};
    std::vector<std::string> server_says = {};
    // Passes of the waiting room before it gives up.
    int idle_passes = 500;
};

// Makes a failure show the case's name; without it the test library would print the raw bytes of
// the struct.
void PrintTo(const handshake_case& c, std::ostream* out) {
    *out << c.name;
}

// The whole life of the client process: connect, wait for the start, play for a while. The level
// has two players, so a start reply for another number does not fit it.
int handshake_client(int idle_passes) {
    const level_ptr lvl = networked_level(2);
    multiplayer::manager network(true);
    try {
        multiplayer::setup_networked_game("127.0.0.1");
        int passes = 0;
        // The callback is one frame of the waiting room. With idle_passes 5 the fifth call returns
        // false, about 100 ms after the first.
        multiplayer::sync_start_time(*lvl, [&] {
            SDL_Delay(20);
            return ++passes < idle_passes;
        });
        diagnostics::out() << "STARTED AS SLOT " << multiplayer::slot() << "\n";
        // Two seconds of play, recording nothing: what reaches the controls.
        controls::new_level(0, 2, multiplayer::slot());
        for (int i = 0; i < 200; ++i) {
            multiplayer::send_and_receive();
            SDL_Delay(10);
        }
        diagnostics::out() << "PACKETS RECEIVED " << controls::num_packets_received() << "\n";
    } catch (const multiplayer::error&) {
        return 1;
    }
    return 0;
}

class Handshake : public testing::TestWithParam<handshake_case> {};

TEST_P(Handshake, GoesItsRoad) {
    const std::string unavailable = network_namespace_unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    // The packet counters are the process's.
    RUN_IN_OWN_PROCESS();
    const handshake_case& c = GetParam();
    test_folder folder;
    std::vector<process> servers;
    if (c.serve) {
        // The script is copied into the process entry, which runs it after a fork. The script
        // object itself is built in the child, so its sockets belong to the child's network
        // namespace.
        const auto serve = c.serve;
        servers.push_back({[serve] {
                               script s;
                               serve(s);
                               return 0;
                           },
                           folder / "server.log"});
    }
    const int idle = c.idle_passes;
    // The servers are killed once the client has ended, so a script may be cut off before its last
    // step. The 40 seconds leave room for the longest script, which runs a peer for 13.
    const std::vector<int> status = run_in_network_namespace(
        servers, {{[idle] { return handshake_client(idle); }, folder / "client.log"}}, 40000);
    const std::string log = read_file(folder / "client.log");
    const std::string server_log = c.serve ? read_file(folder / "server.log") : "";
    EXPECT_EQ(status[0], c.status) << log;
    for (const std::string& line : c.client_says)
        EXPECT_NE(log.find(line), std::string::npos) << "wanted: " << line << "\nin:\n" << log;
    for (const std::string& line : c.client_never_says)
        EXPECT_EQ(log.find(line), std::string::npos) << "unwanted: " << line << "\nin:\n" << log;
    for (const std::string& line : c.server_says)
        EXPECT_NE(server_log.find(line), std::string::npos) << line << "\nin:\n" << server_log;
    // Checked last so that a broken script is reported even when the client happened to behave as
    // wanted.
    EXPECT_EQ(server_log.find("SCRIPT FAILED"), std::string::npos) << server_log;
}

// The client leads; its reply comes in pieces.
void lead_to_a_confirming_peer(script& s, bool echo) {
    // Sends the same text as start(0), but cut up. The first seven bytes are "START 2" without its
    // line feed and the next are the line feed, "SLOT", its line feed and "1", so the client has
    // to join the pieces.
    s.accept_client();
    s.read_ready();
    const std::string reply = "START 2\nSLOT\n127.0.0.1 " + std::to_string(s.peer_port()) + "\n";
    for (size_t at = 0; at < reply.size(); at += 7) {
        s.send(reply.substr(at, 7));
        usleep(50000);
    }
    s.run_peer(3000, confirming_peer(s, 1, echo));
}

// The client follows; the peer, slot 0, confirms and then sends what `advise` makes every 10 ms.
void follow_a_leader(script& s, const std::function<void(script&, int tick)>& advise) {
    // The SLOT line comes second, so the client is slot 1 and the peer leads. Ticks count from 1
    // and come about 10 ms apart; tick 150 is thus roughly a second and a half in.
    s.accept_client();
    s.read_ready();
    s.start(1);
    int ticks = 0;
    s.run_peer(13000, confirming_peer(s, 0, false), [&] { advise(s, ++ticks); });
}

// The payload is three numbers in text: the ping number, the milliseconds until the start and the
// control delay.
std::string advisory(int ping, int start_in, int delay) {
    return "P" + peer_id + std::to_string(ping) + " " + std::to_string(start_in) + " " +
           std::to_string(delay);
}

// The fields are filled in the order of the struct, so a case that sets a later one has to write
// {} for those it skips, as QuittingTheWaitingRoom does to reach idle_passes.
const handshake_case handshake_cases[] = {
    {"LeaderBySlotFirst",
     [](script& s) { lead_to_a_confirming_peer(s, true); },
     0,
     {"ID: 1\n", "SLOT: 0\n", "CONFIRMED PLAYER: 1/ 0\n", "HANDSHAKING...\n",
      "RECEIVED PING FROM 1 IN ", "SET DELAY TO 2\n", "RANDOM SEED: 0\n", "STARTED AS SLOT 0\n"}},
    {"DelayStaysThreeWithoutReplies",
     [](script& s) { lead_to_a_confirming_peer(s, false); },
     0,
     {"SENDING ADVISORY TO START IN ", "STARTED AS SLOT 0\n"},
     {"SET DELAY TO"},
     {"PEER GOT ADVISORY 0 ", " 0\n"}},
    {"FollowerTakesTheLeadersAdvisoriesOnly",
     [](script& s) {
         const int stranger = udp_socket("127.0.0.2", 0);
         follow_a_leader(s, [stranger](script& leader, int tick) {
             script& s = leader;
             // The first ticks fall into the confirming passes, which drop advisories.
             if (tick < 150) {
                 // A stranger's start at once, and the leader's bad ones.
                 s.to_client(advisory(tick, 0, 7), stranger);
                 // The delay 4 is the one the good advisory uses later, so the start time 10001
                 // must be what gets this one refused. The next has the delay 51 instead, and the
                 // one after lacks its third number.
                 s.to_client(advisory(1001, 10001, 4));
                 s.to_client(advisory(1002, 100, 51));
                 s.to_client("P" + peer_id + "5 100");
                 s.to_client(confirm('A', 0), stranger);
             } else if (tick < 170) {
                 // Twenty good advisories with ping numbers 2150 to 2169. The delay 4 differs from
                 // the stranger's 7, so the log shows whose advisory was taken.
                 s.to_client(advisory(2000 + tick, 300, 4));
             }
         });
     },
     0,
     {"IGNORING ADVISORY FOR SLOT 0 FROM 127.0.0.2:", "BAD START ADVISORY: 1001 10001 4\n",
      "BAD START ADVISORY: 1002 100 51\n", "NO WHITE SPACE FOUND IN PING MESSAGE: 5 100\n",
      "IGNORING CONFIRM FOR SLOT 0 FROM 127.0.0.2:", "SET DELAY TO 4\n", "STARTED AS SLOT 1\n"},
     {"SET DELAY TO 7", "REASSIGNING"}},
    {"FollowerGivesUpWithoutAnAdvisory",
     [](script& s) { follow_a_leader(s, [](script&, int) {}); },
     1,
     {"CONFIRMED PLAYER: 0/ 1\n", "HANDSHAKING...\n", "ERROR: NO START ADVISORY FROM THE LEADER\n"},
     {"STARTED"}},
    {"ReassigningPort",
     [](script& s) {
         // The client sends to the announced port, where the peer does not listen, and can learn
         // the real one only from what the peer sends.
         s.accept_client();
         s.read_ready();
         // Announced one port above the one the peer sends from, as a translator does.
         s.start(0, s.peer_port() + 1);
         // The tick sends confirms unasked. Without them neither side would hear the other, since
         // the answering function waits for a datagram first.
         s.run_peer(3000, confirming_peer(s, 1, true),
                    [&s] { s.to_client(confirm('A', 1)); });
     },
     0,
     {"REASSIGNING PORT ", "CONFIRMED PLAYER: 1/ 0\n", "RECEIVED PING FROM 1", "STARTED AS SLOT 0\n"},
     {},
     {"PEER GOT ADVISORY "}},
    {"ConfirmsCountOnlyFromThePeersAddressForItsSlot",
     [](script& s) {
         s.accept_client();
         s.read_ready();
         s.start(0);
         const int stranger = udp_socket("127.0.0.2", 0);
         // The peer answers nothing and sends four confirms every tick: the client's own slot, a
         // slot past the last, the byte 0xff, and the right slot from the wrong address. None may
         // count, so the client has to give up.
         s.run_peer(12500, [](const std::string&) {}, [&s, stranger] {
             s.to_client(confirm('a', 0));
             s.to_client(confirm('a', 2));
             s.to_client(confirm('a', -1));
             s.to_client(confirm('a', 1), stranger);
         });
     },
     1,
     {"IGNORING CONFIRM FOR SLOT 0 FROM 127.0.0.1:", "IGNORING CONFIRM FOR SLOT 2 FROM",
      "IGNORING CONFIRM FOR SLOT 1 FROM 127.0.0.2:", "PORTSCANNING FOR PORTS...\n",
      "COULD NOT CONFIRM NETWORK CONNECTION TO ALL PEERS\n"},
     {"CONFIRMED PLAYER", "REASSIGNING", "HANDSHAKING"}},
    {"DatagramsAfterTheStart",
     [](script& s) {
         s.accept_client();
         s.read_ready();
         s.start(0);
         const int stranger = udp_socket("127.0.0.2", 0);
         bool sent = false;
         const auto answer = confirming_peer(s, 1, true);
         s.run_peer(5000, [&](const std::string& d) {
             answer(d);
             // The first "C" datagram shows that the client is playing. The flag makes the batch
             // go out once, which the exact packet count at the end relies on.
             if (d[0] != 'C' || sent) return;
             // Once the client plays: a slot 1 packet of count 0 at cycle 0, whole and cut short.
             const std::string packet = "C" + peer_id + "\1"s + std::string(16, '\0');
             // Five datagrams follow: three bytes, a header without a body, an empty one, a whole
             // packet from the stranger and the same packet from the peer. The log must show that
             // two of them were counted.
             s.to_client("C\1\2"s);
             s.to_client("C" + peer_id);
             s.to_client(""s);
             s.to_client(packet, stranger);
             s.to_client(packet);
             sent = true;
         });
     },
     0,
     {"UDP PACKET TOO SHORT: 3\n", "ERROR: CONTROL PACKET TOO SHORT: 0\n",
      "IGNORING CONTROL PACKET FOR SLOT 1 FROM 127.0.0.2:", "PACKETS RECEIVED 2\n"}},
    {"InitialResponseOfThreeBytes",
     [](script& s) {
         s.accept_client("\1\2\3"s);
         // The close tells the client that no fourth byte will come. Three bytes alone could be
         // the start of an id still under way, as in IdInPieces.
         s.close_client();
     },
     1,
     {"INITIAL RESPONSE HAS THE WRONG SIZE: 3\n"},
     {"ID:"}},
    {"IdInPieces",
     [](script& s) {
         // The bytes 1, 2, 3, 4 read as a little-endian number give 0x04030201, which is the
         // 67305985 wanted in the log.
         s.accept_client("\1\2"s);
         usleep(300000);
         s.send("\3\4"s);
         s.read_ready();
         s.close_client();
     },
     1,
     {"ID: 67305985\n", "LOCAL ENDPOINT: 127.0.0.1:", "ERROR READING FROM SOCKET\n"}},
    {"NoServer", nullptr, 1, {"NETWORK ERROR: Can't connect to host: 127.0.0.1\n"}},
    {"QuittingTheWaitingRoom",
     [](script& s) {
         s.accept_client();
         s.read_ready();
         // Keeps the connection open well past the client's five passes, so that giving up ends
         // the game and not a closed socket.
         usleep(2000000);
     },
     1,
     {"quitting game...\n"},
     {"SLOT"},
     {},
     5},
};

INSTANTIATE_TEST_SUITE_P(, Handshake, testing::ValuesIn(handshake_cases),
                         [](const testing::TestParamInfo<handshake_case>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Replies the client must refuse, each ending the game with the reply shown by its length.
struct reply_case {
    const char* name;
    std::string reply;
    // The server keeps the connection open after the reply.
    bool hold = false;
};

void PrintTo(const reply_case& c, std::ostream* out) {
    *out << c.name;
}

class RefusedReply : public testing::TestWithParam<reply_case> {};

TEST_P(RefusedReply, EndsTheGame) {
    const std::string unavailable = network_namespace_unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    const reply_case& c = GetParam();
    test_folder folder;
    // Plain copies, so that the server's function does not refer to the parameter.
    const std::string reply = c.reply;
    const bool hold = c.hold;
    const std::vector<int> status = run_in_network_namespace(
        {{[reply, hold] {
              script s;
              s.accept_client();
              s.read_ready();
              s.send(reply);
              // After 300 ms the process ends and its connection closes. When held, it stays open
              // for 12 seconds, and the client's 1000 passes of 20 ms outlast that, so the waiting
              // room does not give up first.
              usleep(hold ? 12000000 : 300000);
              return 0;
          },
          folder / "server.log"}},
        {{[] { return handshake_client(1000); }, folder / "client.log"}}, 30000);
    const std::string log = read_file(folder / "client.log");
    EXPECT_EQ(status[0], 1) << log;
    // Cuts the expected text where the client stops reading. A shorter reply is left whole, and a
    // zero byte in it is compared like any other.
    const std::string shown = reply.substr(0, multiplayer::max_start_reply_bytes);
    EXPECT_NE(log.find("UNEXPECTED RESPONSE: '" + shown + "'\n"), std::string::npos) << log;
    // The reply has to be refused before the client turns to any peer.
    EXPECT_EQ(log.find("CONFIRMING"), std::string::npos) << log;
}

std::string lines(int n) {
    // The SLOT line and n - 1 peers: lines(3) names the ports 5001 and 5002.
    std::string s = "SLOT\n";
    for (int i = 1; i < n; ++i)
        s += "127.0.0.1 " + std::to_string(5000 + i) + "\n";
    return s;
}

// SlotLineCutOff and SlotLineNeverEnds send the same text and differ in hold: one ends with a
// closed connection, the other with silence. The zero byte in ZeroByteInThePort needs the s
// suffix, or the string would end there.
const reply_case reply_cases[] = {
    {"NotStart", "HELLO 2\nSLOT\n127.0.0.1 5000\n"},
    {"MoreThanTheSlots", "START 9\n" + lines(9)},
    {"OnePlayer", "START 1\nSLOT\n"},
    {"NotTheLevelsPlayers", "START 3\n" + lines(3)},
    {"TwoSlotLines", "START 2\nSLOT\nSLOT\n"},
    {"NoSlotLine", "START 2\n127.0.0.1 5000\n127.0.0.1 5001\n"},
    {"CountWithoutLineFeed", "START 2 \nSLOT\n127.0.0.1 5000\n"},
    {"HostWithoutPort", "START 2\nSLOT\n127.0.0.1\n"},
    {"PortOutOfRange", "START 2\nSLOT\n127.0.0.1 65536\n"},
    {"ZeroByteInThePort", "START 2\nSLOT\n127.0.0.1 50\0\n"s},
    {"MoreAfterTheSlots", "START 2\nSLOT\n127.0.0.1 5000\nSLOT\n"},
    {"SlotLineCutOff", "START 2\nSLOT\n127.0.0.1 5000"},
    {"SlotLineNeverEnds", "START 2\nSLOT\n127.0.0.1 5000", true},
    {"OverTheLimit", "START 2\nSLOT\n" + std::string(1100, 'h') + " 5000\n"},
};

INSTANTIATE_TEST_SUITE_P(, RefusedReply, testing::ValuesIn(reply_cases),
                         [](const testing::TestParamInfo<reply_case>& info) {
                             return std::string(info.param.name);
                         });

// The capture starts after the manager is made, so it sees only what the calls below report. A
// confirm is still built for each slot asked, including -1 and the player's own, and carries the
// local slot 0 and not the slot asked for.
TEST(Multiplayer, AGameOfOnePlayerExchangesNothing) {
    multiplayer::manager network(false);
    diagnostics::capture report;
    multiplayer::send_and_receive();
    multiplayer::receive();
    EXPECT_EQ(multiplayer::slot(), 0);
    std::vector<char> buf;
    for (int slot : {0, 1, -1}) {
        multiplayer::send_confirm(slot, buf, slot == 1);
        EXPECT_EQ(buf.size(), 6u);
        EXPECT_EQ(buf[0], slot == 1 ? 'a' : 'A');
        EXPECT_EQ(buf[5], 0) << "the local slot";
    }
    EXPECT_EQ(report.take(), "") << "nothing sent";
}

}  // namespace
