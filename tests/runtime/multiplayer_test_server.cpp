/*
 * Serves on loopback from a single loop that polls the listener, the UDP socket and the open
 * client connections. A client's ready line arrives over TCP and its address over UDP; once enough
 * clients have both, start_games binds them into a game. Clients and games refer to each other by
 * index, so entries are appended and not removed. Datagrams between members pass through relay,
 * which may drop one or keep one back in held_, while attack sends forged ones to members of
 * started games every 10 ms or so.
 */
#include "runtime/multiplayer_test_server.hpp"

#include <SDL.h>
#include <arpa/inet.h>
#include <boost/regex.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/multiplayer_test_support.hpp"

namespace multiplayer_test {

namespace {

// The game and slot stay -1 until start_games picks the client. The udp address stays empty until
// its first "Z" datagram, and no game starts without it.
struct client {
    int fd = -1;
    std::int32_t id = 0;
    std::string in;
    bool ready = false;
    std::string level;
    int players = 0;
    std::optional<sockaddr_in> udp;
    int game = -1;
    int slot = -1;
};

// The members are indexes into clients_, and a member's place in the list is its slot.
struct game {
    std::vector<int> members;
    Uint32 started = 0;
};

struct held_datagram {
    std::string data;
    sockaddr_in to;
    Uint32 since;
};

// Ids travel in the machine's own byte order, and take_datagram copies them back the same way,
// which works because both ends run on one machine.
std::string host_order(std::int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Control packets carry their numbers with the highest byte first: 1001 becomes 00 00 03 E9. The
// shifts are done on an unsigned value, so negative numbers are well defined too.
std::string big_endian(std::int32_t v) {
    const std::uint32_t u = std::uint32_t(v);
    const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    return std::string(b, 4);
}

// A "C" datagram of a control packet.
std::string control_datagram(int slot, int cycle, int count, const std::string& bytes) {
    // The slot is at offset 5, the cycle at 6 and the count at 18, so 22 bytes come before the
    // control bytes.
    return "C" + host_order(0) + std::string(1, char(slot)) + big_endian(cycle) + big_endian(0) +
           big_endian(0) + big_endian(count) + bytes;
}

std::string endpoint_text(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + " " + std::to_string(ntohs(a.sin_port));
}

class server {
public:
    explicit server(const server_options& o)
        : options_(o),
          random_(o.seed),
          listener_(tcp_listener("127.0.0.1", 17002)),
          udp_(udp_socket("127.0.0.1", 17001)),
          stranger_(udp_socket("127.0.0.2", 0)),
          other_port_(udp_socket("127.0.0.1", 0)) {}

    void run() {
        signal_ready();
        const Uint32 end = SDL_GetTicks() + Uint32(options_.time_limit_ms);
        Uint32 last_attack = 0;
        // The signed difference keeps the comparison right when the tick counter wraps around.
        while (Sint32(SDL_GetTicks() - end) < 0) {
            serve(5);
            const Uint32 now = SDL_GetTicks();
            // A held datagram normally leaves behind the next one. If none follows within 20 ms it
            // goes alone, so holding back does not turn into a loss.
            if (held_ && now - held_->since > 20) flush_held();
            if (now - last_attack >= 10) {
                last_attack = now;
                attack(now);
            }
        }
    }

private:
    void serve(int timeout_ms) {
        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {udp_, POLLIN, 0}};
        // Entry i + 2 of fds belongs to client i, so closed clients are listed too; poll skips
        // their negative descriptors.
        for (const client& c : clients_)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
        if (fds[0].revents & POLLIN) accept_client();
        if (fds[1].revents & POLLIN) take_datagram();
        // The bound is the size of fds, not of clients_: a client accepted just above has no entry
        // yet and is read on the next pass.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP)) read_client(clients_[i - 2]);
        }
        start_games();
    }

    void accept_client() {
        client c;
        c.fd = accept(listener_, nullptr, nullptr);
        if (c.fd < 0) return;
        c.id = next_id_++;
        const std::string id = host_order(c.id);
        if (write(c.fd, id.data(), 4) != 4) return;
        clients_.push_back(c);
    }

    void read_client(client& c) {
        char buf[1024];
        const ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0) {
            // Keep the entry (the slots refer to it), but poll it no more.
            c.fd = -1;
            return;
        }
        c.in.append(buf, size_t(n));
        static const boost::regex ready("greetings!READY/([^/]*)/([0-9]+)/(\\S+) ([0-9]+)");
        boost::smatch m;
        if (!c.ready && boost::regex_match(c.in, m, ready)) {
            c.ready = true;
            c.level = m[1];
            c.players = std::stoi(m[2]);
        }
    }

    void take_datagram() {
        char buf[4096];
        sockaddr_in from;
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) return;
        // The address is overwritten by every "Z", so the latest one counts.
        if (buf[0] == 'Z' && n == 5) {
            std::int32_t id;
            std::memcpy(&id, buf + 1, 4);
            for (client& c : clients_) {
                if (c.id == id) c.udp = from;
            }
            return;
        }
        if (buf[0] == '.' || buf[0] == 'Z') return;
        // The sender is recognised by its UDP endpoint. Datagrams from an unknown sender, or from
        // a client not yet in a game, go nowhere.
        for (const client& c : clients_) {
            if (c.game < 0 || !c.udp || !same_endpoint(*c.udp, from)) continue;
            for (int other : games_[c.game].members) {
                if (clients_[other].slot != c.slot) relay(std::string(buf, size_t(n)), *clients_[other].udp);
            }
            return;
        }
    }

    void relay(const std::string& data, const sockaddr_in& to) {
        if (int(random_() % 100) < options_.drop_percent) return;
        // At most one datagram is held. While one is, the next goes out first and the held one
        // after it: with A held, B then A are sent. A dropped datagram returns earlier and leaves
        // A waiting.
        if (!held_ && int(random_() % 100) < options_.reorder_percent) {
            held_ = held_datagram{data, to, SDL_GetTicks()};
            return;
        }
        send_to(udp_, data, to);
        flush_held();
    }

    void flush_held() {
        if (!held_) return;
        send_to(udp_, held_->data, held_->to);
        held_.reset();
    }

    void start_games() {
        // Clients are grouped by level and number of players, so those who ask for different games
        // do not meet. Clients whose connection has closed are left out.
        std::map<std::pair<std::string, int>, std::vector<int>> waiting;
        for (int i = 0; i < int(clients_.size()); ++i) {
            const client& c = clients_[i];
            if (c.fd >= 0 && c.ready && c.udp && c.game < 0) waiting[{c.level, c.players}].push_back(i);
        }
        for (auto& w : waiting) {
            const int n = w.first.second;
            if (n < 1 || int(w.second.size()) < n) continue;
            game g;
            // The first n to connect make the game. Of five clients asking for two players, two
            // start now and the other three wait for a later call.
            g.members.assign(w.second.begin(), w.second.begin() + n);
            g.started = SDL_GetTicks();
            for (int s = 0; s < n; ++s) {
                // The index the game will get when it is appended below, so nothing may be added
                // to games_ in between.
                clients_[g.members[s]].game = int(games_.size());
                clients_[g.members[s]].slot = s;
            }
            for (int s = 0; s < n; ++s) {
                std::string reply = "START " + std::to_string(n) + "\n";
                for (int t = 0; t < n; ++t)
                    reply += (t == s ? "SLOT" : endpoint_text(*clients_[g.members[t]].udp)) + "\n";
                if (write(clients_[g.members[s]].fd, reply.data(), reply.size()) < 0) continue;
            }
            games_.push_back(g);
        }
    }

    void attack(Uint32 now) {
        for (const game& g : games_) {
            const int n = int(g.members.size());
            const Uint32 age = now - g.started;
            for (int m : g.members) {
                const client& c = clients_[m];
                if (options_.attack_start && age < 4000) attack_start(*c.udp, n);
                // The start takes about a second and a half.
                const int cycle = (int(age) - 1500) / options_.frame_ms;
                if (options_.attack_play && cycle > 0) attack_play(*c.udp, n, c.slot, cycle);
            }
        }
    }

    void attack_start(const sockaddr_in& to, int n) {
        // Confirms of both kinds for each slot, then an advisory to start at once with delay 7 and
        // one with delay 0, and last an empty datagram.
        for (int s = 0; s < n; ++s) {
            send_to(stranger_, "A" + host_order(7) + char(s), to);
            send_to(stranger_, "a" + host_order(7) + char(s), to);
        }
        send_to(stranger_, "P" + host_order(7) + "0 0 7", to);
        send_to(stranger_, "P" + host_order(7) + "1 3000 0", to);
        send_to(stranger_, "", to);
    }

    void attack_play(const sockaddr_in& to, int n, int own, int cycle) {
        for (int p = 0; p < n; ++p) {
            if (p == own) continue;
            // Whole packets that would be taken, were their sender not checked.
            for (int k = -2; k <= 4; ++k) {
                // Seven cycles around the estimate, from two before to four after, so that some
                // fall on cycles the client still wants.
                const std::string forged = control_datagram(p, cycle + k, 1, "\x55");
                send_to(stranger_, forged, to);
                // This sender has the server's address but another port, so a check of the address
                // alone would let it through.
                send_to(other_port_, forged, to);
            }
            // What even the trusted relay's port may not make the controls take.
            send_to(udp_, control_datagram(p, INT_MAX, 1, "\x55"), to);
            // An empty packet for a cycle 500 ahead of the estimate.
            send_to(udp_, control_datagram(p, cycle + 500, 0, ""), to);
        }
        // The client's own slot, the first slot past the game, a larger one, and -1, which goes
        // out as the byte 0xff.
        for (int forged_slot : {own, n, 9, -1})
            send_to(udp_, control_datagram(forged_slot, cycle, 1, "\x55"), to);
        const std::string whole = control_datagram((own + 1) % n, cycle, 1, "\x55");
        // Cuts the packet to 5 up to 21 bytes, so each one ends before the 22-byte header is
        // complete.
        for (size_t len = 0; len <= 16; ++len)
            send_to(udp_, whole.substr(0, 5 + len), to);
        send_to(stranger_, "", to);
        send_to(udp_, "", to);
    }

    server_options options_;
    std::mt19937 random_;
    int listener_, udp_, stranger_, other_port_;
    std::int32_t next_id_ = 1001;
    std::vector<client> clients_;
    std::vector<game> games_;
    std::optional<held_datagram> held_;
};

}  // namespace

int run_test_server(const server_options& options) {
    server(options).run();
    return 0;
}

}  // namespace multiplayer_test
