/*
 * Runs servers and clients as separate processes in a network namespace of their own, and gives
 * them sockets and a scripted game. One forked child enters the namespace, starts the servers one
 * by one as each reports ready, then the clients, and sends the clients' exit statuses back
 * through a pipe. play_scripted_game feeds bytes from scripted_byte through the real controls and
 * network and writes a record. expected_checksums works out the same checksums without a network,
 * so that the two can be compared.
 */
#include "runtime/multiplayer_test_support.hpp"

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "level/level.hpp"
#include "objects/player_info.hpp"
#include "objects/test_entity.hpp"
#include "runtime/controls.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/multiplayer.hpp"

namespace multiplayer_test {

namespace {

// The write end of the pipe the parent waits on. It is set in the child after the fork and stays
// -1 in clients, where signal_ready does nothing.
int ready_fd = -1;

// Leaves by _exit, so a forked child does not run the exit handlers it inherited from the test
// program.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "TEST SET-UP FAILED: %s: %s\n", what.c_str(), std::strerror(errno));
    std::fflush(stderr);
    _exit(90);
}

// A fresh network namespace with its loopback up; false when the kernel refuses one.
bool enter_network_namespace() {
    // A network namespace alone needs privileges; the second attempt also makes a user namespace,
    // in which an ordinary user has them. The calling process itself is moved, so callers fork
    // first.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strcpy(ifr.ifr_name, "lo");
    // The loopback of a new namespace starts down. Its flags are read first and written back with
    // IFF_UP added, which keeps the others as they were.
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 &&
                    (ifr.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
    if (fd >= 0) close(fd);
    return up;
}

// The parent gets the pid; the child never returns from here. Its standard error goes to the log
// file, which is what the tests read.
pid_t start(const process& p, int extra_fd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int log = open(p.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, 2);
    ready_fd = extra_fd;
    diagnostics::redirect(nullptr);
    SDL_InitSubSystem(SDL_INIT_TIMER);
    // Status 3 remains when main throws, so an uncaught exception differs from the 0 and 1 of a
    // client that ended by itself.
    int status = 3;
    try {
        status = p.main();
    } catch (...) {
        std::fprintf(stderr, "TEST PROCESS: UNCAUGHT EXCEPTION\n");
    }
    // _exit flushes no buffers, so whatever is still unwritten has to be pushed into the log here.
    std::cerr.flush();
    std::fflush(stderr);
    _exit(status);
}

// A process ended by a signal gives -1. The test of the hole punch utility expects just that.
int exit_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for every pid until the deadline (SDL ticks); those still running are killed.
std::vector<int> wait_all(const std::vector<pid_t>& pids, Uint32 deadline) {
    std::vector<int> statuses(pids.size(), -1);
    std::vector<bool> done(pids.size(), false);
    for (size_t left = pids.size(); left > 0;) {
        for (size_t i = 0; i < pids.size(); ++i) {
            int status;
            // WNOHANG keeps one slow process from blocking the others. A deadline already reached
            // still allows one round, which collects those that have ended before the rest are
            // killed.
            if (!done[i] && waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                done[i] = true;
                statuses[i] = exit_status(status);
                --left;
            }
        }
        if (left == 0 || Sint32(SDL_GetTicks() - deadline) >= 0) break;
        SDL_Delay(5);
    }
    for (size_t i = 0; i < pids.size(); ++i) {
        if (done[i]) continue;
        kill(pids[i], SIGKILL);
        // Collects the killed process so that no zombie is left. Its status is not looked at and
        // stays -1.
        waitpid(pids[i], nullptr, 0);
    }
    return statuses;
}

}  // namespace

std::string network_namespace_unavailable() {
    const pid_t pid = fork();
    // The attempt is made in a child, because the test process has to stay in its own namespace.
    if (pid == 0) _exit(enter_network_namespace() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return exit_status(status) == 0 ? "" : "this machine makes no network namespace";
}

void signal_ready() {
    if (ready_fd >= 0 && write(ready_fd, "r", 1) != 1) die("signal ready");
}

std::vector<int> run_in_network_namespace(const std::vector<process>& servers,
                                          const std::vector<process>& clients, int time_limit_ms) {
    int results[2];
    if (pipe(results) != 0) die("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(results[0]);
        // -2 means that the client never ran, as when the namespace could not be made, and so
        // differs from the -1 of a killed one.
        std::vector<int> statuses(clients.size(), -2);
        if (enter_network_namespace()) {
            SDL_InitSubSystem(SDL_INIT_TIMER);
            // The time spent starting servers counts against the limit too.
            const Uint32 deadline = SDL_GetTicks() + Uint32(time_limit_ms);
            std::vector<pid_t> server_pids;
            for (const process& s : servers) {
                int ready[2];
                if (pipe(ready) != 0) die("pipe");
                server_pids.push_back(start(s, ready[1]));
                // With the parent's copy closed, the server holds the last write end. If it dies
                // before signalling, the pipe closes and the read fails at once instead of after
                // five seconds.
                close(ready[1]);
                pollfd p = {ready[0], POLLIN, 0};
                char c;
                if (poll(&p, 1, 5000) != 1 || read(ready[0], &c, 1) != 1) {
                    std::fprintf(stderr, "A TEST SERVER DID NOT START\n");
                }
                close(ready[0]);
            }
            std::vector<pid_t> client_pids;
            for (const process& c : clients)
                client_pids.push_back(start(c, -1));
            // The clients decide when the run is over. Servers may run on without end, so they are
            // killed afterwards and their statuses are dropped.
            statuses = wait_all(client_pids, deadline);
            for (pid_t s : server_pids)
                kill(s, SIGKILL);
            wait_all(server_pids, SDL_GetTicks());
        }
        const ssize_t size = ssize_t(statuses.size() * sizeof(int));
        if (write(results[1], statuses.data(), size_t(size)) != size) die("write results");
        _exit(0);
    }
    // Leaves the child as the only writer, so its death ends the wait below and gives -2 for each
    // client.
    close(results[1]);
    std::vector<int> statuses(clients.size(), -2);
    pollfd p = {results[0], POLLIN, 0};
    // Ten seconds more than the limit leave time to start the servers and collect the processes.
    if (poll(&p, 1, time_limit_ms + 10000) == 1) {
        const ssize_t size = ssize_t(statuses.size() * sizeof(int));
        if (read(results[0], statuses.data(), size_t(size)) != size) statuses.assign(clients.size(), -2);
    } else {
        kill(pid, SIGKILL);
    }
    close(results[0]);
    waitpid(pid, nullptr, 0);
    return statuses;
}

sockaddr_in address(const char* ip, int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, ip, &a.sin_addr) != 1) die(std::string("address ") + ip);
    return a;
}

// Port 0 binds to a free port chosen by the kernel; local_port tells which.
int udp_socket(const char* ip, int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = address(ip, port);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        die(std::string("udp socket on ") + ip + ":" + std::to_string(port));
    }
    return fd;
}

int tcp_listener(const char* ip, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Lets the port be bound again while old connections on it are still in their closing wait.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = address(ip, port);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, 16) != 0) {
        die("tcp listener on port " + std::to_string(port));
    }
    return fd;
}

int local_port(int fd) {
    sockaddr_in a;
    socklen_t size = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) die("getsockname");
    return ntohs(a.sin_port);
}

void send_to(int fd, const std::string& data, const sockaddr_in& to) {
    // The result is ignored, as a lost datagram is something the protocol has to bear. Empty data
    // sends an empty datagram, which some cases want.
    sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool receive_from(int fd, std::string* data, sockaddr_in* from, int timeout_ms) {
    pollfd p = {fd, POLLIN, 0};
    // A timeout of 0 only looks whether something is waiting. An empty datagram gives true with
    // empty data, so callers must not take the size as a sign of success.
    if (poll(&p, 1, timeout_ms) != 1) return false;
    char buf[4096];
    socklen_t size = sizeof *from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &size);
    if (n < 0) return false;
    data->assign(buf, size_t(n));
    return true;
}

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned char scripted_byte(int slot, int recorded) {
    // Dividing by 4 holds each byte for up to four cycles: 1 to 3 share one, 4 to 7 the next. Slot
    // 0 at cycle 1 gives 63. Unsigned arithmetic wraps, so every process computes the same bytes.
    const unsigned h = unsigned(recorded / 4 + 1) * 2654435761u ^ unsigned(slot + 1) * 40503u;
    return static_cast<unsigned char>((h >> 13) & 0x7f);
}

namespace {

class networked_player : public test_entity {
public:
    networked_player() { player.reset(new player_info(*this)); }
};

unsigned fold(unsigned state, unsigned char byte) {
    // The added 1 lets even a zero byte change the state: two zeros take it from 0 to 1 and then
    // to 32. A missing or swapped byte therefore tends to show in the checksum.
    return state * 31u + byte + 1u;
}

}  // namespace

std::vector<int> expected_checksums(int players, int delay, int cycles) {
    std::vector<int> sums;
    unsigned state = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // Stored before the cycle's bytes are folded in, just as the game sets its checksum before
        // it reads the controls. The first is thus 0, and with two players the second is 32 while
        // the delay still yields zeros.
        sums.push_back(int(state));
        // With delay 3, cycles 1 to 3 fold zeros and cycle 4 folds the bytes recorded in cycle 1.
        const int recorded = cycle - delay;
        for (int p = 0; p < players; ++p)
            state = fold(state, recorded >= 1 ? scripted_byte(p, recorded) : 0);
    }
    return sums;
}

level_ptr networked_level(int players) {
    level_ptr lvl(new level("duel.cfg"));
    for (int i = 0; i < players; ++i)
        lvl->add_multi_player(new networked_player);
    return lvl;
}

int play_scripted_game(const game_options& options, const std::string& record_file) {
    preferences::set_relay_through_server(options.relay);
    // A peer stalled for a second by the other tests is no lost player here; a game that lost
    // one still ends, its client's process bounded by the namespace's time limit.
    controls::set_remote_wait(10000);
    const level_ptr lvl = networked_level(options.players);
    std::ofstream record(record_file);
    multiplayer::manager network(true);
    try {
        multiplayer::setup_networked_game("127.0.0.1");
        int passes = 0;
        // The waiting room's frames, for at most a minute.
        multiplayer::sync_start_time(*lvl, [&passes] {
            SDL_Delay(20);
            return ++passes < 3000;
        });
        const int slot = multiplayer::slot();
        record << "slot " << slot << "\n";
        controls::new_level(0, options.players, slot);
        // Scripted bytes are pushed over this one, so no key is ever read.
        controls::local_controls_lock released;
        unsigned state = 0;
        const Uint32 start = SDL_GetTicks();
        for (int cycle = 1; cycle <= options.cycles; ++cycle) {
            {
                // The inner block ends this lock as soon as the byte has been read, which leaves
                // the outer one in force for the rest of the cycle.
                controls::local_controls_lock input(scripted_byte(slot, cycle));
                controls::read_local_controls();
            }
            multiplayer::send_and_receive();
            // Must come before this cycle's controls are folded in, or the sums would be one cycle
            // off from expected_checksums.
            controls::set_checksum(cycle, int(state));
            record << "checksum " << cycle << " " << int(state) << "\n";
            // The wait line records how much the paused time grew while the controls of all
            // players were fetched.
            const int paused = paused_time_total();
            for (int p = 0; p < options.players; ++p) {
                bool out[controls::NUM_CONTROLS];
                controls::get_control_status(cycle, p, out);
                unsigned char byte = 0;
                for (int n = 0; n < controls::NUM_CONTROLS; ++n)
                    byte |= static_cast<unsigned char>(out[n] << n);
                state = fold(state, byte);
            }
            record << "wait " << cycle << " " << paused_time_total() - paused << "\n";
            // Each cycle aims at a time counted from the start: with 10 ms frames cycle 5 ends at
            // 50 ms. A late cycle is thus made up by shorter sleeps and does not shift the later
            // ones.
            const Sint32 ahead = Sint32(start + Uint32(cycle * options.frame_ms) - SDL_GetTicks());
            if (ahead > 0) SDL_Delay(Uint32(ahead));
        }
        record << "packets " << controls::num_packets_received() << "\n";
        record << "played_ms " << SDL_GetTicks() - start << "\n";
        // The peers may still need the last bytes: keep answering for a second, and on while one
        // has not confirmed them all (the newest byte always goes again), for at most ten.
        const Uint32 finished = SDL_GetTicks();
        for (Uint32 spent = 0; spent < 10000; spent = SDL_GetTicks() - finished) {
            multiplayer::send_and_receive();
            if (spent >= 1000 && controls::last_packet_size() <= 1) break;
            SDL_Delay(Uint32(options.frame_ms));
        }
    } catch (const multiplayer::error&) {
        // The record then ends where the game did, without the packets and played_ms lines.
        return 1;
    }
    return 0;
}

game_record read_game_record(const std::string& path) {
    game_record r;
    std::istringstream in(read_file(path));
    std::string word;
    int a, b;
    // Words it does not know are skipped. The cycle numbers are read but not kept, so entry i of
    // the checksums belongs to cycle i + 1, provided the record has no gaps.
    while (in >> word) {
        if (word == "slot") {
            in >> r.slot;
        } else if (word == "checksum" && in >> a >> b) {
            r.checksums.push_back(b);
        } else if (word == "wait" && in >> a >> b) {
            r.waits.push_back(b);
        } else if (word == "packets") {
            in >> r.packets;
        } else if (word == "played_ms") {
            in >> r.played_ms;
        }
    }
    return r;
}

int delay_from_log(const std::string& log) {
    // A client that logs no change plays with 3. When several changes are logged the last one
    // holds: 2 followed by 4 gives 4.
    int delay = 3;
    const std::string key = "SET DELAY TO ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        delay = std::atoi(log.c_str() + at + key.size());
    return delay;
}

}  // namespace multiplayer_test
