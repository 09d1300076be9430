// The HTTP transfers of the statistics: one connection per transfer, HTTP/1.1 written and read by
// hand, every stage under the time limit.
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/diagnostics.hpp"
#include "foundation/preferences.hpp"
#include "runtime/stats.hpp"

namespace stats {

namespace {

using boost::asio::ip::tcp;
typedef std::chrono::steady_clock clock;

std::atomic<int> limit_ms(10000);

// Replies are refused beyond this, so that no server can fill the memory.
const size_t max_reply_size = 64u << 20;
// The one line an upload reads back.
const size_t max_status_line = 1024;

struct server_address {
    std::string host;
    std::string port = "80";
};

// "host", "host:port", "[v6 address]:port", or a bare v6 address.
server_address parse_server(const std::string& setting) {
    server_address a;
    a.host = setting;
    std::string::size_type colon = std::string::npos;
    if (!setting.empty() && setting[0] == '[') {
        const std::string::size_type close = setting.find(']');
        a.host = setting.substr(1, close == std::string::npos ? close : close - 1);
        if (close != std::string::npos && setting.compare(close + 1, 1, ":") == 0) colon = close + 1;
    } else if (setting.find(':') == setting.rfind(':')) {
        colon = setting.find(':');
        a.host = setting.substr(0, colon);
    }
    if (colon != std::string::npos) a.port = setting.substr(colon + 1);
    return a;
}

enum class outcome { done, closed, failed, timed_out, too_large };

// A blocking-looking connection whose every stage runs its asynchronous operation only until
// its deadline, then closes the socket.
class connection {
public:
    connection() : socket_(io_) {}

    // Resolution failures throw boost::system::system_error.
    outcome connect(const server_address& a) {
        tcp::resolver resolver(io_);
        const tcp::resolver::results_type found =
            resolver.resolve(a.host, a.port, tcp::resolver::address_configured);
        const clock::time_point deadline = start();
        for (const auto& entry : found) {
            const tcp::endpoint e = entry.endpoint();
            boost::system::error_code closing;
            socket_.close(closing);
            boost::system::error_code ec;
            const outcome o = run(deadline, [&](bool* finished) {
                socket_.async_connect(e, [&ec, finished](const boost::system::error_code& error) {
                    ec = error;
                    *finished = true;
                });
            });
            if (o == outcome::timed_out) return o;
            if (!ec) return outcome::done;
        }
        return outcome::failed;
    }

    outcome send(const std::string& data) {
        boost::system::error_code ec;
        const outcome o = run(start(), [&](bool* finished) {
            boost::asio::async_write(
                socket_, boost::asio::buffer(data),
                [&ec, finished](const boost::system::error_code& error, size_t) {
                    ec = error;
                    *finished = true;
                });
        });
        if (o != outcome::done) return o;
        return ec ? outcome::failed : outcome::done;
    }

    // Appends what arrives until the server closes the connection (closed), a line feed has come
    // when stop_at_line_end is set (done), or more than limit bytes have come (too_large).
    outcome receive(std::string* out, size_t limit, bool stop_at_line_end) {
        const clock::time_point deadline = start();
        char piece[4096];
        for (;;) {
            boost::system::error_code ec;
            size_t got = 0;
            const outcome o = run(deadline, [&](bool* finished) {
                socket_.async_read_some(
                    boost::asio::buffer(piece),
                    [&ec, &got, finished](const boost::system::error_code& error, size_t n) {
                        ec = error;
                        got = n;
                        *finished = true;
                    });
            });
            if (o != outcome::done) return o;
            const size_t before = out->size();
            out->append(piece, got);
            if (out->size() > limit) return outcome::too_large;
            if (stop_at_line_end && out->find('\n', before) != std::string::npos) {
                return outcome::done;
            }
            if (ec == boost::asio::error::eof) return outcome::closed;
            if (ec) return outcome::failed;
        }
    }

private:
    static clock::time_point start() { return clock::now() + std::chrono::milliseconds(limit_ms); }

    // Starts the operation and runs it to its end or the deadline; a late one is cancelled by
    // closing the socket, and its handler runs before this returns.
    template <typename F>
    outcome run(clock::time_point deadline, F begin) {
        bool finished = false;
        io_.restart();
        begin(&finished);
        io_.run_until(deadline);
        if (finished) return outcome::done;
        boost::system::error_code ignored;
        socket_.close(ignored);
        io_.restart();
        io_.run();
        return outcome::timed_out;
    }

    boost::asio::io_context io_;
    tcp::socket socket_;
};

void report_time_out(const char* stage) {
    diagnostics::out() << "STATS ERROR: TIMED OUT " << stage << " THE STATISTICS SERVER "
                       << preferences::stats_server() << " AFTER " << limit_ms << " MS\n";
}

// Bytes outside the unreserved ones, and "/" between a package and its level, are written as
// %XX, so that an id cannot change the request.
std::string percent_encoded(const std::string& id) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "HTTP/1.x 2xx ...": the status is in the 200s.
bool status_is_success(const std::string& line) {
    const std::string::size_type space = line.find(' ');
    if (line.compare(0, 5, "HTTP/") != 0 || space == std::string::npos) return false;
    const std::string code = line.substr(space + 1, 3);
    return code.size() == 3 && code[0] == '2' && std::isdigit((unsigned char)code[1]) &&
           std::isdigit((unsigned char)code[2]) &&
           (line.size() == space + 4 || line[space + 4] == ' ' || line[space + 4] == '\r');
}

std::string first_line(const std::string& reply) {
    std::string line = reply.substr(0, reply.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Reports the stage that failed with the caller's words for it.
bool connect_and_send(connection& c, const std::string& request, const char* cannot_connect,
                      const char* cannot_send) {
    outcome o = c.connect(parse_server(preferences::stats_server()));
    if (o == outcome::timed_out) report_time_out("CONNECTING TO");
    if (o != outcome::done) {
        diagnostics::out() << "STATS ERROR: " << cannot_connect << "\n";
        return false;
    }
    o = c.send(request);
    if (o == outcome::timed_out) report_time_out("SENDING TO");
    if (o != outcome::done) {
        diagnostics::out() << "STATS ERROR: " << cannot_send << "\n";
        return false;
    }
    return true;
}

bool upload_unguarded(const std::string& body, const std::string& command) {
    const std::string request = "POST /cgi-bin/" + command +
                                " HTTP/1.1\nHost: " + preferences::stats_server() +
                                "\nUser-Agent: Velmorin 0.1\nContent-Type: text/plain\n" +
                                "Content-length: " + std::to_string(body.size()) + "\n\n" + body;
    connection c;
    if (!connect_and_send(c, request, "Can't resolve stats upload",
                          "Couldn't upload stats buffer")) {
        return false;
    }
    std::string reply;
    const outcome o = c.receive(&reply, max_status_line, true);
    if (o == outcome::timed_out) report_time_out("WAITING FOR");
    if (o == outcome::too_large || (o == outcome::done && !status_is_success(first_line(reply)))) {
        diagnostics::out() << "STATS ERROR: STATS UPLOAD REFUSED: '"
                           << first_line(reply.substr(0, max_status_line)) << "'\n";
        return false;
    }
    if (o != outcome::done) {
        diagnostics::out() << "STATS ERROR: NO REPLY TO STATS UPLOAD\n";
        return false;
    }
    return true;
}

bool download_unguarded(const std::string& level_id) {
    // Refused before anything is sent when the id cannot name a local file.
    if (local_file_path(level_id).empty()) return false;
    const std::string request = "GET /files/tobu/velmorin-stats/" + percent_encoded(level_id) +
                                " HTTP/1.1\nHost: " + preferences::stats_server() +
                                "\nConnection: close\n\n";
    connection c;
    if (!connect_and_send(c, request, "Can't resolve stats download",
                          "Error sending HTTP request")) {
        return false;
    }
    std::string reply;
    const outcome o = c.receive(&reply, max_reply_size, false);
    if (o == outcome::timed_out) report_time_out("WAITING FOR");
    if (o == outcome::too_large) {
        diagnostics::out() << "STATS ERROR: HTTP RESPONSE OVER " << (max_reply_size >> 20)
                           << " MB\n";
        return false;
    }
    if (o != outcome::closed) {
        diagnostics::out() << "STATS ERROR: ERROR READING HTTP\n";
        return false;
    }
    diagnostics::out() << "REQUEST: {{{" << request << "}}}\n\nRESPONSE: {{{" << reply
                       << "}}}\n";
    if (reply.compare(0, 15, "HTTP/1.1 200 OK") != 0) {
        diagnostics::out() << "STATS ERROR: BAD HTTP RESPONSE\n";
        return false;
    }
    const char header[] = "Content-Length: ";
    const std::string::size_type at = reply.find(header);
    if (at == std::string::npos) {
        diagnostics::out() << "STATS ERROR: LENGTH NOT FOUND IN HTTP RESPONSE\n";
        return false;
    }
    const long long length = std::strtoll(reply.c_str() + at + sizeof header - 1, nullptr, 10);
    if (length <= 0 || static_cast<unsigned long long>(length) >= reply.size()) {
        diagnostics::out() << "STATS ERROR: BAD LENGTH IN HTTP RESPONSE\n";
        return false;
    }
    return replace_local_file(level_id, reply.substr(reply.size() - size_t(length)));
}

// Nothing is sent while no server is set. A failure to resolve the server's name, or any other
// exception, is reported here: the callers, on the main thread and the sender alike, go on.
template <typename F>
bool guarded(F transfer, const char* failure) {
    if (preferences::stats_server().empty()) {
        diagnostics::out() << "STATS ERROR: NO STATISTICS SERVER IS SET\n";
        return false;
    }
    try {
        return transfer();
    } catch (const std::exception&) {
        diagnostics::out() << "STATS ERROR: " << failure << "\n";
        return false;
    }
}

}  // namespace

void set_time_limit(int milliseconds) {
    limit_ms = milliseconds;
}

int time_limit() {
    return limit_ms;
}

bool upload(const std::string& body, const std::string& command) {
    return guarded([&] { return upload_unguarded(body, command); },
                   "ERROR PERFORMING HTTP UPLOAD!");
}

bool download(const std::string& level_id) {
    return guarded([&] { return download_unguarded(level_id); },
                   "ERROR PERFORMING STATS DOWNLOAD");
}

}  // namespace stats
