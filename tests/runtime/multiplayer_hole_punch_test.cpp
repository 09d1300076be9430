// The utility hole_punch_test in a network namespace of its own, against a server of the test on
// the default host: it greets the server, shows what it gets by its length and sends "peer" only
// to the peers the server named. It never ends by itself: the test stops it by its pid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics.hpp"
#include "foundation/test_support.hpp"
#include "foundation/unit_test.hpp"
#include "runtime/multiplayer_test_support.hpp"

namespace {

using namespace multiplayer_test;
using namespace std::string_literals;

int hole_punch_server() {
    const int server = udp_socket("127.0.0.1", 17001);
    const int peer = udp_socket("127.0.0.1", 0);
    const int decoy = udp_socket("127.0.0.1", 0);
    const int stranger = udp_socket("127.0.0.2", 0);
    diagnostics::out() << "PEER PORT " << local_port(peer) << "\nDECOY PORT " << local_port(decoy)
                       << "\n";
    signal_ready();
    std::string d;
    sockaddr_in utility;
    if (!receive_from(server, &d, &utility, 5000)) return 1;
    diagnostics::out() << "SERVER GOT " << (d == "hello\0"s ? "hello" : "something else") << "\n";
    // A stranger names the decoy first: the utility then sends to nobody for its ten passes.
    send_to(stranger, "127.0.0.1 " + std::to_string(local_port(decoy)) + "\0tail"s, utility);
    send_to(server, "127.0.0.1 " + std::to_string(local_port(peer)), utility);
    sockaddr_in from;
    if (receive_from(peer, &d, &from, 13000) && d == "peer\0"s && same_endpoint(from, utility)) {
        diagnostics::out() << "PEER GOT peer\n";
    }
    if (receive_from(decoy, &d, &from, 0)) diagnostics::out() << "DECOY GOT SOMETHING\n";
    return 0;
}

std::string port_named(const std::string& log, const std::string& key) {
    const size_t at = log.find(key);
    return at == std::string::npos ? "?" : log.substr(at + key.size(), log.find('\n', at) - at - key.size());
}

TEST(HolePunchTest, SendsOnlyToThePeersTheServerNamed) {
    const std::string unavailable = network_namespace_unavailable();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    test_folder folder;
    const std::vector<int> status = run_in_network_namespace(
        {{hole_punch_server, folder / "server.log"}},
        {{[] { return test::run_utility("hole_punch_test", {}) ? 0 : 1; }, folder / "utility.log"}},
        14000);
    EXPECT_EQ(status[0], -1) << "stopped by its pid";
    const std::string log = read_file(folder / "utility.log");
    const std::string server = read_file(folder / "server.log");
    EXPECT_NE(server.find("SERVER GOT hello\n"), std::string::npos) << server;
    EXPECT_NE(server.find("PEER GOT peer\n"), std::string::npos) << server;
    EXPECT_EQ(server.find("DECOY GOT"), std::string::npos) << server;
    EXPECT_NE(log.find("RECEIVED {{{127.0.0.1 "), std::string::npos) << log;
    EXPECT_NE(log.find("\0tail}}}\n"s), std::string::npos) << "shown by its length:\n" << log;
    const std::string peer = "sending to 127.0.0.1 " + port_named(server, "PEER PORT ") + "\n";
    EXPECT_NE(log.find(peer), std::string::npos) << log;
    EXPECT_EQ(log.find("sending to 127.0.0.1 " + port_named(server, "DECOY PORT ") + "\n"),
              std::string::npos)
        << log;
}

}  // namespace
