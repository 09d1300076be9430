// A statistics server for the tests: HTTP/1.1 on 127.0.0.1 at a port of its own, one connection
// at a time. It takes lines ended by a bare line feed as well as by a carriage return and line
// feed, records each raw request, answers a GET of a path from its canned replies and every POST
// with its upload reply; it can also close at once or never answer. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class stats_test_server {
public:
    enum class behaviour { answer, close_at_once, never_answer };

    // A request is given up after this long without its end.
    static constexpr int request_limit_ms = 5000;

    explicit stats_test_server(behaviour b = behaviour::answer) : behaviour_(b) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
            ADD_FAILURE() << "the test statistics server cannot listen on 127.0.0.1";
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~stats_test_server() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

    stats_test_server(const stats_test_server&) = delete;
    stats_test_server& operator=(const stats_test_server&) = delete;

    // The statistics server setting that reaches it.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // The raw reply to a GET of the path.
    void set_reply(const std::string& path, const std::string& reply) {
        std::lock_guard<std::mutex> hold(mutex_);
        replies_[path] = reply;
    }
    void set_upload_reply(const std::string& reply) {
        std::lock_guard<std::mutex> hold(mutex_);
        upload_reply_ = reply;
    }

    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }
    // True once count requests have come, false when they have not within ms.
    bool wait_for_requests(size_t count, int ms) const {
        std::unique_lock<std::mutex> hold(mutex_);
        return arrived_.wait_for(hold, std::chrono::milliseconds(ms),
                                 [&] { return requests_.size() >= count; });
    }

private:
    typedef std::chrono::steady_clock clock;

    // Ticks of 20 ms until the server stops.
    void serve() {
        while (!stop_) {
            pollfd p = {listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }

    void handle(int fd) {
        if (behaviour_ == behaviour::close_at_once) return;
        const std::string request = read_request(fd);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            requests_.push_back(request);
        }
        arrived_.notify_all();
        if (behaviour_ == behaviour::never_answer) {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        const std::string reply = reply_to(request);
        size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n =
                ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
    }

    std::string reply_to(const std::string& request) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (request.compare(0, 4, "GET ") == 0) {
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            const auto it = replies_.find(path);
            return it != replies_.end() ? it->second : "HTTP/1.1 404 Not Found\r\n\r\n";
        }
        return upload_reply_;
    }

    // The header block, ended by an empty line of either kind, and as many bytes of body as its
    // "Content-length" names; or what came before the client closed or the limit passed.
    std::string read_request(int fd) {
        std::string in;
        const clock::time_point deadline =
            clock::now() + std::chrono::milliseconds(request_limit_ms);
        while (!stop_ && clock::now() < deadline && !complete(in)) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char piece[65536];
            const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n <= 0) break;
            in.append(piece, size_t(n));
        }
        return in;
    }

    static bool complete(const std::string& in) {
        std::string::size_type end = in.find("\n\n");
        size_t skip = 2;
        const std::string::size_type crlf = in.find("\r\n\r\n");
        if (crlf != std::string::npos && (end == std::string::npos || crlf < end)) {
            end = crlf;
            skip = 4;
        }
        if (end == std::string::npos) return false;
        std::string head = in.substr(0, end);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string::size_type length = head.find("content-length:");
        const size_t body =
            length == std::string::npos ? 0 : std::strtoul(head.c_str() + length + 15, nullptr, 10);
        return in.size() >= end + skip + body;
    }

    const behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> requests_;
    std::map<std::string, std::string> replies_;
    std::string upload_reply_ = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
};
