#include "runtime/stats.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "foundation/diagnostics.hpp"

namespace stats {

namespace {

// The statistics server: a built-in setting, never taken from the command line.
const char* const server_host = "localhost";
const char* const server_port = "80";

// A connected socket to the first address that takes the connection, or -1.
int connect_to_server() {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (getaddrinfo(server_host, server_port, &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

bool upload(const std::string& body, const std::string& command) {
    const std::string request = "POST /cgi-bin/" + command + " HTTP/1.1\nHost: " + server_host +
                                "\nUser-Agent: Velmorin 0.1\nContent-Type: text/plain\n" +
                                "Content-length: " + std::to_string(body.size()) + "\n\n" + body;
    const int fd = connect_to_server();
    if (fd < 0) {
        diagnostics::out() << "STATS ERROR: Can't resolve stats upload\n";
        return false;
    }
    const bool sent = send_all(fd, request);
    close(fd);
    if (!sent) diagnostics::out() << "STATS ERROR: Couldn't upload stats buffer\n";
    return sent;
}

}  // namespace stats
