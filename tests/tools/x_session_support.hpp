// The program driven as a person drives it: an X server of the case's own, velmorin and the X
// tools (xdotool, xwd) started on it as processes with their output in files, every wait bounded,
// and the screen read back from the server.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/filesystem.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphics_test_support.hpp"
#include "graphics/png_writer.hpp"

namespace x_session {

// A process running the file (found on PATH without a "/") with the arguments and the
// environment additions, standard output and error into the file. Killed when dropped running.
class process {
public:
    process(const std::string& file, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& output) {
        pid_ = fork();
        if (pid_ != 0) return;
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(file.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(file.c_str(), argv.data());
        _exit(127);
    }
    ~process() {
        if (!running()) return;
        ::kill(pid_, SIGKILL);
        wait(5000);
    }
    process(const process&) = delete;
    process& operator=(const process&) = delete;

    bool running() const { return pid_ > 0 && !ended_; }
    // True once it has ended, waiting at most the milliseconds.
    bool wait(int milliseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (running()) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || r < 0) {
                ended_ = true;
                status_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The exit status; -1 when killed by a signal or never started.
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// An X server of 1024 x 768 at 24 bits on the first free display, for the case alone.
class x_server {
public:
    x_server() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~x_server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // Empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The screen as xwd writes it, read back as opaque words of the GL layout, top row first.
struct screen {
    int w = 0, h = 0;
    std::vector<std::uint32_t> words;

    std::uint32_t at(int x, int y) const { return words[size_t(y) * w + x]; }
    int red(int x, int y) const { return int(at(x, y) & 0xff); }
    int green(int x, int y) const { return int(at(x, y) >> 8 & 0xff); }
    int blue(int x, int y) const { return int(at(x, y) >> 16 & 0xff); }
    bool white(int x, int y) const {
        return red(x, y) > 200 && green(x, y) > 200 && blue(x, y) > 200;
    }
    bool light(int x, int y) const {
        return red(x, y) > 150 && green(x, y) > 150 && blue(x, y) > 150;
    }
    bool yellow(int x, int y) const {
        return red(x, y) > 200 && green(x, y) > 200 && blue(x, y) < 80;
    }
    // Whether any pixel of the area passes.
    bool any(int x, int y, int aw, int ah, bool (screen::*test)(int, int) const) const {
        for (int py = y; py < y + ah && py < h; ++py) {
            for (int px = x; px < x + aw && px < w; ++px) {
                if ((this->*test)(px, py)) return true;
            }
        }
        return false;
    }
    // The top-left part of the screen as frames/SUITE.TEST-LABEL.png beside the test program.
    void save(const std::string& label, int sw, int sh) const {
        std::vector<std::uint32_t> part;
        for (int y = 0; y < sh && y < h; ++y)
            part.insert(part.end(), words.begin() + size_t(y) * w,
                        words.begin() + size_t(y) * w + sw);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        graphics::save_png(gl_test_support::frames_dir() + "/" + info->test_suite_name() + "." +
                               info->name() + "-" + label + ".png",
                           make_gl_surface(sw, int(part.size()) / sw, part).get(), 5);
    }
};

// A ZPixmap dump of a 24-bit TrueColor screen (pixels stored blue, green, red); empty otherwise.
inline screen read_xwd(const std::string& data) {
    screen s;
    if (data.size() < 100) return s;
    const auto field = [&data](int n) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * n;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    };
    const std::uint32_t header = field(0), w = field(4), h = field(5), bits = field(11),
                        line = field(12), colours = field(19);
    const size_t start = header + size_t(colours) * 12, step = bits / 8;
    if ((step != 3 && step != 4) || w > 4096 || h > 4096 || data.size() < start + size_t(line) * h)
        return s;
    s.w = int(w);
    s.h = int(h);
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(data.data()) + start + y * line;
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* p = row + x * step;
            s.words.push_back(0xff000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 |
                              p[2]);
        }
    }
    return s;
}

}  // namespace x_session
