#include "runtime/multiplayer.hpp"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/unit_test.hpp"
#include "level/level.hpp"
#include "runtime/controls.hpp"

namespace multiplayer {

const char* const default_server_host = "127.0.0.1";
const char* const server_tcp_port = "17002";
const char* const server_udp_port = "17001";

namespace {

using boost::asio::ip::tcp;
using boost::asio::ip::udp;
typedef std::shared_ptr<udp::endpoint> endpoint_ptr;

// The network state of the one networked game; main thread only.
std::shared_ptr<boost::asio::io_context> io_service;
std::shared_ptr<tcp::socket> tcp_socket;
std::shared_ptr<udp::socket> udp_socket;
endpoint_ptr server_udp_endpoint;
// Index = slot; the own slot's entry is empty. Relayed, every other entry is the server's.
std::vector<endpoint_ptr> peer_endpoints;
// The endpoints the server gave for each slot: confirms must come from their addresses.
std::vector<udp::endpoint> announced_endpoints;
std::int32_t player_id = 0;
int local_slot = 0;

// One waiting datagram is read per call; a flood cannot keep a cycle reading for ever.
const int max_datagrams_per_receive = 1024;

Uint32 ticks() {
    return SDL_GetTicks();
}

// Milliseconds from a to b, right across the tick counter's wrap.
int elapsed(Uint32 a, Uint32 b) {
    return int(Sint32(b - a));
}

std::string text_of(const udp::endpoint& e) {
    return e.address().to_string() + ":" + std::to_string(e.port());
}

// Whether the socket has bytes to read, or was closed, within timeout_ms.
bool readable(int fd, int timeout_ms) {
    pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

enum class read_end { done, closed, failed, timed_out };

// Reads from the server into out until finished(out) says so, out holds limit bytes, the server
// closes or the time runs out; a reply may come in any number of pieces.
read_end read_until(std::string& out, std::size_t limit, int time_limit_ms,
                    const std::function<bool(const std::string&)>& finished) {
    const Uint32 start = ticks();
    while (!finished(out) && out.size() < limit) {
        const int left = time_limit_ms - elapsed(start, ticks());
        if (left <= 0 || !readable(tcp_socket->native_handle(), left)) return read_end::timed_out;
        char buf[1024];
        boost::system::error_code ec;
        const std::size_t n =
            tcp_socket->read_some(boost::asio::buffer(buf, std::min(sizeof buf, limit - out.size())), ec);
        if (ec == boost::asio::error::eof) return read_end::closed;
        if (ec) return read_end::failed;
        out.append(buf, n);
    }
    return read_end::done;
}

// Resolves host and port for UDP over IPv4; the first result. A machine with no address but
// loopback finds none with the configured-address flag, so then it asks again without it.
bool resolve_udp(const std::string& host, const std::string& port, udp::endpoint* result) {
    udp::resolver resolver(*io_service);
    boost::system::error_code ec;
    auto found = resolver.resolve(udp::v4(), host, port, udp::resolver::address_configured, ec);
    if (ec || found.empty()) found = resolver.resolve(udp::v4(), host, port, ec);
    if (ec || found.empty()) return false;
    *result = found.begin()->endpoint();
    return true;
}

// A lost datagram is made good by the ones after it, so a failed send is only reported.
void send_datagram(const char* data, std::size_t size, const udp::endpoint& to) {
    boost::system::error_code ec;
    udp_socket->send_to(boost::asio::buffer(data, size), to, 0, ec);
    if (ec) {
        diagnostics::out() << "NETWORK ERROR: Could not send a datagram to " << text_of(to) << ": "
                           << ec.message() << "\n";
    }
}

void send_datagram(const std::vector<char>& data, const udp::endpoint& to) {
    send_datagram(data.data(), data.size(), to);
}

// One waiting datagram into buf: its length, or -1 when none is waiting.
long receive_datagram(char* buf, std::size_t size, udp::endpoint* from) {
    boost::system::error_code ec;
    const std::size_t n = udp_socket->receive_from(boost::asio::buffer(buf, size), *from, 0, ec);
    if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) return -1;
    if (ec) {
        diagnostics::out() << "NETWORK ERROR: Could not receive a datagram: " << ec.message()
                           << "\n";
        return -1;
    }
    return long(n);
}

// Hands every waiting datagram, with its length and sender, to take; a bounded number per call.
template <typename Take>
void take_waiting(char* buf, std::size_t size, Take take) {
    udp::endpoint from;
    long len;
    for (int i = 0; i < max_datagrams_per_receive && (len = receive_datagram(buf, size, &from)) >= 0;
         ++i) {
        take(len, from);
    }
}

// The kind byte and the id, as every datagram but "." begins.
std::vector<char> datagram(char kind) {
    std::vector<char> buf(5);
    buf[0] = kind;
    std::memcpy(&buf[1], &player_id, 4);
    return buf;
}

bool is_peer_slot(int s) {
    return s >= 0 && s < int(peer_endpoints.size()) && s != local_slot && peer_endpoints[s];
}

// Whether a datagram from `from` may speak for slot s: it comes from the slot's endpoint, which
// relayed is the server's.
bool from_slot(int s, const udp::endpoint& from) {
    return is_peer_slot(s) && *peer_endpoints[s] == from;
}

// The slots and peers of a start reply; an empty host is the own slot.
struct slot_line {
    std::string host, port;
};

enum class reply_state { incomplete, complete, malformed };

bool is_decimal(const std::string& s, std::size_t max_digits) {
    if (s.empty() || s.size() > max_digits) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool is_port(const std::string& s) {
    return is_decimal(s, 5) && std::stoi(s) >= 1 && std::stoi(s) <= 65535;
}

// "START n\n" and n slot lines, one of them "SLOT" and the others "host port"; n from 2 to the
// slots, and the level's player count. Whether more bytes could still make it complete.
reply_state parse_start_reply(const std::string& reply, int player_count,
                              std::vector<slot_line>* slots) {
    static const std::string head = "START ";
    const std::size_t k = std::min(reply.size(), head.size());
    if (reply.compare(0, k, head, 0, k) != 0) return reply_state::malformed;
    if (reply.size() <= head.size()) return reply_state::incomplete;
    std::size_t pos = head.size();
    std::size_t end = pos;
    while (end < reply.size() && std::isdigit(static_cast<unsigned char>(reply[end])))
        ++end;
    if (end - pos > 2) return reply_state::malformed;
    if (end == reply.size()) return reply_state::incomplete;
    if (end == pos || reply[end] != '\n') return reply_state::malformed;
    const int n = std::stoi(reply.substr(pos, end - pos));
    if (n < 2 || n > controls::max_players || n != player_count) return reply_state::malformed;
    pos = end + 1;
    slots->clear();
    int own = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t lf = reply.find('\n', pos);
        if (lf == std::string::npos) return reply_state::incomplete;
        const std::string line = reply.substr(pos, lf - pos);
        pos = lf + 1;
        if (line == "SLOT") {
            ++own;
            slots->push_back(slot_line());
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0) return reply_state::malformed;
        slots->push_back(slot_line{line.substr(0, blank), line.substr(blank + 1)});
        if (!is_port(slots->back().port)) return reply_state::malformed;
    }
    return own == 1 && pos == reply.size() ? reply_state::complete : reply_state::malformed;
}

[[noreturn]] void fail(const std::string& message) {
    diagnostics::out() << message << "\n";
    throw error();
}

void announce(const level& lvl) {
    const char dot = '.';
    send_datagram(&dot, 1, *server_udp_endpoint);
    boost::system::error_code ec;
    const tcp::endpoint tcp_local = tcp_socket->local_endpoint(ec);
    const udp::endpoint udp_local = udp_socket->local_endpoint(ec);
    const std::string address = tcp_local.address().to_string();
    diagnostics::out() << "LOCAL ENDPOINT: " << address << ":" << udp_local.port() << "\n";
    const std::string ready = "READY/" + lvl.id() + "/" + std::to_string(lvl.players().size()) +
                              "/" + address + " " + std::to_string(udp_local.port());
    boost::asio::write(*tcp_socket, boost::asio::buffer(ready), ec);
    if (ec) fail("ERROR WRITING TO SOCKET");
}

void wait_for_start(const std::function<bool()>& idle) {
    const std::vector<char> z = datagram('Z');
    // Without a waiting room to pace it, the loop waits a frame for the reply itself.
    const int wait_ms = idle ? 0 : 20;
    while (!readable(tcp_socket->native_handle(), wait_ms)) {
        if (idle && !idle()) fail("quitting game...");
        send_datagram(z, *server_udp_endpoint);
    }
}

// The start reply, read until all its slot lines are in.
std::vector<slot_line> read_start_reply(int player_count) {
    std::string reply;
    std::vector<slot_line> slots;
    const read_end end = read_until(reply, max_start_reply_bytes, response_time_limit_ms,
                                    [&](const std::string& r) {
                                        return parse_start_reply(r, player_count, &slots) !=
                                               reply_state::incomplete;
                                    });
    if (reply.empty() && (end == read_end::failed || end == read_end::closed)) {
        fail("ERROR READING FROM SOCKET");
    }
    if (parse_start_reply(reply, player_count, &slots) != reply_state::complete) {
        fail("UNEXPECTED RESPONSE: '" + reply + "'");
    }
    return slots;
}

void take_slots(const std::vector<slot_line>& slots) {
    peer_endpoints.clear();
    announced_endpoints.clear();
    for (int i = 0; i < int(slots.size()); ++i) {
        const slot_line& line = slots[i];
        if (line.host.empty()) {
            local_slot = i;
            peer_endpoints.push_back(nullptr);
            announced_endpoints.push_back(udp::endpoint());
            diagnostics::out() << "SLOT: " << i << "\n";
            continue;
        }
        diagnostics::out() << "SLOT " << i << " = " << line.host << " " << line.port << "\n";
        udp::endpoint e;
        if (!resolve_udp(line.host, line.port, &e)) {
            fail("NETWORK ERROR: Can't resolve the player of slot " + std::to_string(i) + ": " +
                 line.host + " " + line.port);
        }
        if (preferences::relay_through_server()) e = *server_udp_endpoint;
        announced_endpoints.push_back(e);
        peer_endpoints.push_back(std::make_shared<udp::endpoint>(e));
    }
}

// A 6-byte "A" or "a" for slot s from `from`: taken from the server when relaying, else from the
// address the server gave for s, following a port that differs (an address translator) until s
// is confirmed.
bool take_confirm(int s, const udp::endpoint& from, bool already_confirmed) {
    if (!is_peer_slot(s)) return false;
    if (preferences::relay_through_server()) return from == *server_udp_endpoint;
    if (from.address() != announced_endpoints[s].address()) return false;
    if (from.port() == peer_endpoints[s]->port()) return true;
    if (already_confirmed) return false;
    diagnostics::out() << "REASSIGNING PORT " << from.port() << " TO " << peer_endpoints[s]->port()
                       << "\n";
    *peer_endpoints[s] = from;
    return true;
}

void report_ignored(const char* what, int s, const udp::endpoint& from) {
    diagnostics::out() << "IGNORING " << what << " FOR SLOT " << s << " FROM " << text_of(from)
                       << "\n";
}

void confirm_peers() {
    const int n = int(peer_endpoints.size());
    std::set<int> confirmed = {local_slot};
    diagnostics::out() << "PLAYER " << local_slot << " CONFIRMING...\n";
    std::vector<char> buf;
    int all_confirmed_at = 1000;
    // Below 1000, not "other than 1000": past it the loop would go on for ever for a peer that
    // stays silent; so it gives up after 1050 passes.
    for (int counter = 0; (counter < 1000 && int(confirmed.size()) < n) ||
                          counter <= all_confirmed_at + 49;
         ++counter) {
        for (int j = 0; j < n; ++j)
            send_confirm(j, buf, confirmed.count(j) != 0);

        char in[4096];
        take_waiting(in, sizeof in, [&](long len, const udp::endpoint& from) {
            if (len != 6 || (in[0] != 'A' && in[0] != 'a')) return;
            const int s = static_cast<signed char>(in[5]);
            if (!take_confirm(s, from, confirmed.count(s) != 0)) {
                report_ignored("CONFIRM", s, from);
                return;
            }
            confirmed.insert(s);
            if (int(confirmed.size()) >= n) all_confirmed_at = std::min(all_confirmed_at, counter);
            diagnostics::out() << "CONFIRMED PLAYER: " << s << "/ " << local_slot << "\n";
        });

        if (counter > 100 && counter % 100 == 0 && n != 0) {
            for (int j = 0; j < n; ++j) {
                if (j == local_slot || confirmed.count(j)) continue;
                diagnostics::out() << "PORTSCANNING FOR PORTS...\n";
                // Only round the address the server gave for the peer.
                for (int d = -5; d < 100; ++d) {
                    const int p = int(peer_endpoints[j]->port()) + d;
                    if (p < 1025 || p > 65535) continue;
                    send_datagram(buf, udp::endpoint(announced_endpoints[j].address(),
                                                     static_cast<unsigned short>(p)));
                }
            }
        }
        SDL_Delay(10);
    }
    if (int(confirmed.size()) < n) fail("COULD NOT CONFIRM NETWORK CONNECTION TO ALL PEERS");
}

// A 6-byte confirm request during the handshake is answered only when it comes from its slot.
void answer_confirm(const char* in, const udp::endpoint& from, std::vector<char>& buf) {
    const int s = static_cast<signed char>(in[5]);
    if (from_slot(s, from)) {
        send_confirm(s, buf, true);
    } else {
        report_ignored("CONFIRM", s, from);
    }
}

void set_delay(int delay) {
    diagnostics::out() << "SET DELAY TO " << delay << "\n";
    controls::set_delay(delay);
}

// Slot 0 sends start advisories for 1000 ms, measures the peers' echoes and sets the delay.
void lead() {
    struct peer_latency {
        int replies = 0;
        int total = 0;
    };
    struct advisory {
        Uint32 sent;
        int player;
    };
    const int n = int(peer_endpoints.size());
    std::vector<peer_latency> latency(n);
    // By the text after the id; at most one per player every 10 ms for a second.
    std::map<std::string, advisory> advisories;
    std::vector<char> buf;
    Uint32 now = ticks();
    const Uint32 deadline = now + 1000;
    int delay = 0;
    int ping = 0;
    bool sent_any = false;
    Uint32 last_advisory = 0;
    while (elapsed(now, deadline) > 0) {
        now = ticks();
        const int left = elapsed(now, deadline);
        if (left <= 499 && delay == 0) {
            for (const peer_latency& p : latency) {
                if (p.replies > 0) delay = std::max(delay, p.total / p.replies / 40 + 2);
            }
            if (delay) set_delay(delay);
        }
        if (!sent_any || elapsed(last_advisory, now) > 9) {
            for (int p = 0; p < n; ++p) {
                if (p == local_slot) continue;
                int v = latency[p].replies ? latency[p].total / latency[p].replies / 2 : 0;
                int start_in = left - v;
                if (start_in < 0) {
                    start_in = 0;
                    v = left;
                }
                diagnostics::out() << "SENDING ADVISORY TO START IN " << left << " - " << v
                                   << "\n";
                const std::string text = std::to_string(ping) + " " + std::to_string(start_in) +
                                         " " + std::to_string(delay);
                std::vector<char> out = datagram('P');
                out.insert(out.end(), text.begin(), text.end());
                send_datagram(out, *peer_endpoints[p]);
                advisories[text] = advisory{now, p};
                ++ping;
            }
            sent_any = true;
            last_advisory = now;
        }
        char in[1024];
        take_waiting(in, sizeof in, [&](long len, const udp::endpoint& from) {
            if (len > 5 && in[0] == 'P') {
                const std::string text(in + 5, len - 5);
                const auto a = advisories.find(text);
                if (a == advisories.end()) {
                    diagnostics::out() << "UNRECOGNIZED PING: " << text << "\n";
                } else if (!from_slot(a->second.player, from)) {
                    report_ignored("PING", a->second.player, from);
                } else {
                    peer_latency& p = latency[a->second.player];
                    const int l = elapsed(a->second.sent, now);
                    ++p.replies;
                    p.total += l;
                    diagnostics::out() << "RECEIVED PING FROM " << a->second.player << " IN " << l
                                       << " AVG LATENCY " << p.total / p.replies << "\n";
                }
                return;
            }
            if (len == 6 && in[0] == 'A') answer_confirm(in, from, buf);
            diagnostics::out() << "RECEIVED UDP PACKET: " << len << "/" << (len ? in[0] : '-')
                               << "\n";
        });
        SDL_Delay(1);
    }
}

// A whole decimal int, sign allowed.
bool parse_int(const std::string& s, int* out) {
    const std::size_t digits = s[0] == '-' ? 1 : 0;
    if (!is_decimal(s.substr(digits), 9)) return false;
    *out = std::stoi(s);
    return true;
}

// Every other slot follows slot 0's advisories and starts at the mean of its last five estimates.
void follow() {
    std::deque<Uint32> estimates;
    const Uint32 began = ticks();
    Uint32 last_advisory = began;
    int last_ping = -1;
    std::vector<char> buf;
    for (;;) {
        const Uint32 now = ticks();
        if (estimates.empty() && elapsed(last_advisory, now) >= advisory_wait_limit_ms) {
            fail("ERROR: NO START ADVISORY FROM THE LEADER");
        }
        char in[1024];
        udp::endpoint from;
        const long len = receive_datagram(in, sizeof in, &from);
        if (len >= 0) {
            diagnostics::out() << "GOT MESSAGE: " << (len ? in[0] : '-') << "\n";
            if (len <= 5) continue;
            if (in[0] == 'P') {
                if (!from_slot(0, from)) {
                    report_ignored("ADVISORY", 0, from);
                    continue;
                }
                std::memcpy(in + 1, &player_id, 4);
                const std::string text(in + 5, len - 5);
                const std::size_t first = text.find(' ');
                const std::size_t second =
                    first == std::string::npos ? first : text.find(' ', first + 1);
                if (second == std::string::npos) {
                    diagnostics::out() << "NO WHITE SPACE FOUND IN PING MESSAGE: " << text << "\n";
                    continue;
                }
                int ping = 0, start_in = 0, delay = 0;
                if (!parse_int(text.substr(0, first), &ping) ||
                    !parse_int(text.substr(first + 1, second - first - 1), &start_in) ||
                    !parse_int(text.substr(second + 1), &delay) || start_in < 0 ||
                    start_in > max_start_ahead_ms || delay < 0 || delay > max_input_delay) {
                    diagnostics::out() << "BAD START ADVISORY: " << text << "\n";
                    continue;
                }
                // Relayed, every follower's echo reaches every other follower too: each
                // advisory is taken and echoed once, the newest only.
                if (ping <= last_ping) continue;
                last_ping = ping;
                last_advisory = now;
                estimates.push_back(now + Uint32(start_in));
                while (estimates.size() > 5)
                    estimates.pop_front();
                if (delay != 0) set_delay(delay);
                send_datagram(in, std::size_t(len), *peer_endpoints[0]);
            } else if (len == 6 && in[0] == 'A') {
                answer_confirm(in, from, buf);
            }
            continue;
        }
        if (!estimates.empty()) {
            // The mean as an offset from the oldest, so that a wrap of the ticks is harmless.
            long long sum = 0;
            for (Uint32 e : estimates)
                sum += elapsed(estimates.front(), e);
            if (elapsed(estimates.front() + Uint32(sum / long(estimates.size())), now) >= 0) return;
        }
        SDL_Delay(1);
    }
}

}  // namespace

manager::manager(bool networked) {
    if (networked) io_service = std::make_shared<boost::asio::io_context>();
}

manager::~manager() {
    server_udp_endpoint.reset();
    tcp_socket.reset();
    udp_socket.reset();
    io_service.reset();
    local_slot = 0;
}

void setup_networked_game(const std::string& host) {
    FATAL_CHECK(io_service, "a networked game needs a networked multiplayer::manager");
    boost::system::error_code ec;
    tcp::resolver resolver(*io_service);
    const auto found = resolver.resolve(host, server_tcp_port, tcp::resolver::address_configured, ec);
    bool connected = false;
    for (auto i = found.begin(); !ec && i != found.end() && !connected; ++i) {
        tcp_socket = std::make_shared<tcp::socket>(*io_service);
        boost::system::error_code connect_ec;
        tcp_socket->connect(i->endpoint(), connect_ec);
        connected = !connect_ec;
    }
    if (!connected) {
        tcp_socket.reset();
        fail("NETWORK ERROR: Can't connect to host: " + host);
    }

    std::string id;
    const read_end end = read_until(id, 4, response_time_limit_ms,
                                    [](const std::string& r) { return r.size() >= 4; });
    if (end == read_end::failed) fail("ERROR READING INITIAL RESPONSE");
    if (id.size() < 4) fail("INITIAL RESPONSE HAS THE WRONG SIZE: " + std::to_string(id.size()));
    std::memcpy(&player_id, id.data(), 4);
    diagnostics::out() << "ID: " << player_id << "\n";

    udp::endpoint server;
    if (!resolve_udp(host, server_udp_port, &server)) {
        fail("NETWORK ERROR: Can't resolve host for UDP: " + host);
    }
    server_udp_endpoint = std::make_shared<udp::endpoint>(server);
    udp_socket = std::make_shared<udp::socket>(*io_service);
    udp_socket->open(udp::v4(), ec);
    if (!ec) udp_socket->non_blocking(true, ec);
    if (ec) fail("NETWORK ERROR: Can't open a UDP socket: " + ec.message());

    boost::asio::write(*tcp_socket, boost::asio::buffer("greetings!", 10), ec);
    if (ec) fail("NETWORK ERROR: Could not send data");
}

void sync_start_time(const level& lvl, const std::function<bool()>& idle) {
    if (!tcp_socket) return;
    announce(lvl);
    wait_for_start(idle);
    take_slots(read_start_reply(int(lvl.players().size())));
    confirm_peers();
    controls::set_delay(3);
    diagnostics::out() << "HANDSHAKING...\n";
    if (local_slot == 0) {
        lead();
    } else {
        follow();
    }
    rng::set_seed(0);
}

int slot() {
    return local_slot;
}

void send_and_receive() {
    if (!udp_socket || controls::num_players() == 1) return;
    std::vector<char> buf = datagram('C');
    controls::write_control_packet(buf);
    for (int s = 0; s < int(peer_endpoints.size()); ++s) {
        if (is_peer_slot(s)) send_datagram(buf, *peer_endpoints[s]);
    }
    receive();
}

void receive() {
    if (!udp_socket) return;
    char buf[4096];
    take_waiting(buf, sizeof buf, [&buf](long len, const udp::endpoint& from) {
        if (len == 0 || buf[0] != 'C') return;
        if (len <= 4) {
            diagnostics::out() << "UDP PACKET TOO SHORT: " << len << "\n";
            return;
        }
        // Without a slot byte the packet is refused by the controls, if a peer sent it.
        const bool from_a_peer =
            len > 5 ? from_slot(static_cast<signed char>(buf[5]), from)
                    : std::any_of(peer_endpoints.begin(), peer_endpoints.end(),
                                  [&](const endpoint_ptr& e) { return e && *e == from; });
        if (!from_a_peer) {
            report_ignored("CONTROL PACKET", len > 5 ? static_cast<signed char>(buf[5]) : -1, from);
            return;
        }
        controls::read_control_packet(buf + 5, std::size_t(len) - 5);
    });
}

void send_confirm(int slot, std::vector<char>& buf, bool ack) {
    buf = datagram(ack ? 'a' : 'A');
    buf.push_back(static_cast<char>(local_slot & 0xff));
    if (!is_peer_slot(slot)) return;
    diagnostics::out() << "SENDING CONFIRM TO " << peer_endpoints[slot]->port() << ": " << slot
                       << "\n";
    send_datagram(buf, *peer_endpoints[slot]);
}

namespace {

// Sends "peer" to every peer the server named, ten times a second apart, after each datagram.
UTILITY(hole_punch_test) {
    (void)args;
    io_service = std::make_shared<boost::asio::io_context>();
    udp::endpoint server;
    if (!resolve_udp(default_server_host, server_udp_port, &server)) {
        throw test::utility_error(std::string("cannot resolve ") + default_server_host);
    }
    boost::system::error_code ec;
    udp_socket = std::make_shared<udp::socket>(*io_service);
    udp_socket->open(udp::v4(), ec);
    if (!ec) udp_socket->send_to(boost::asio::buffer("hello", 6), server, 0, ec);
    if (ec) throw test::utility_error("cannot greet the game server: " + ec.message());
    std::vector<std::pair<std::string, std::string>> peers;
    for (;;) {
        char buf[1024];
        udp::endpoint from;
        const std::size_t len = udp_socket->receive_from(boost::asio::buffer(buf), from, 0, ec);
        if (ec) {
            diagnostics::out() << "NETWORK ERROR: Could not receive a datagram: " << ec.message()
                               << "\n";
            SDL_Delay(1000);
            continue;
        }
        // No zero byte need end it.
        const std::string text(buf, len);
        diagnostics::out() << "RECEIVED {{{" << text << "}}}\n";
        const std::size_t blank = text.find(' ');
        if (blank != std::string::npos && from == server &&
            int(peers.size()) < max_hole_punch_peers) {
            peers.emplace_back(text.substr(0, blank), text.substr(blank + 1));
        }
        for (int pass = 0; pass < 10; ++pass) {
            for (const auto& peer : peers) {
                diagnostics::out() << "sending to " << peer.first << " " << peer.second << "\n";
                udp::endpoint to;
                if (resolve_udp(peer.first, peer.second.c_str(), &to)) {
                    send_datagram("peer", 5, to);
                } else {
                    diagnostics::out() << "NETWORK ERROR: Can't resolve " << peer.first << " "
                                       << peer.second << "\n";
                }
            }
            SDL_Delay(1000);
        }
    }
}

}  // namespace

}  // namespace multiplayer
