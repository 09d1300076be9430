// The program itself under test, for every test program that runs it: velmorin and the X tools
// started as processes of their own, their output in files, every wait bounded; an X server of the
// case's own for input the case sends; the screen read back from it; and a session of the game on
// that server, as the end-to-end cases of the game, the editor and the utilities drive it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/filesystem.hpp"
#include "foundation/test_support.hpp"
#include "graphics/gl_test_support.hpp"
#include "graphics/graphics_test_support.hpp"
#include "graphics/png_writer.hpp"

namespace program_test_support {

// Called in a forked child: a test process that crashes or is killed by its timeout takes the
// games and X servers it started with it, instead of leaving them running on the machine.
inline void die_with_parent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
}

// A process started with its argument list (the first the file to run, found on PATH when it
// has no "/"; argv[0] may be named apart), in the folder (the current one when empty), the
// environment with the additions, standard output and error into the files (one file may take
// both). Killed and waited for when dropped still running.
class process {
public:
    process(const std::string& file, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& folder,
            const std::string& out_file, const std::string& err_file,
            const std::string& argv0 = "") {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        die_with_parent(parent);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = err_file == out_file
                            ? out
                            : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(strdup((argv0.empty() ? file : argv0).c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(file.c_str(), argv.data());
        _exit(127);
    }
    ~process() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(5000);
        }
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
    // The exit status; -1 when it was killed by a signal or never started.
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

struct result {
    int status = -1;
    std::string out, err;
};

// Runs the file to its end, at most the seconds.
inline result run(const std::string& file, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& folder,
                  int seconds = 120, const std::string& argv0 = "") {
    const std::string out = std::filesystem::current_path().string() + "/run.out";
    const std::string err = std::filesystem::current_path().string() + "/run.err";
    result r;
    {
        process p(file, args, env, folder, out, err, argv0);
        EXPECT_TRUE(p.wait(seconds * 1000)) << file << " did not end in " << seconds << " s";
        r.status = p.status();
    }
    r.out = sys::read_file(out);
    r.err = sys::read_file(err);
    return r;
}

// Each of the texts in the output, in this order; the first missing one named.
inline testing::AssertionResult in_order(const std::string& output,
                                         const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = output.find(t, at);
        if (found == std::string::npos) {
            return testing::AssertionFailure() << "no \"" << t << "\" after byte " << at << " of:\n"
                                               << output;
        }
        at = found + t.size();
    }
    return testing::AssertionSuccess();
}

// An X server of the case's own on the first free display, 1024 x 768 at 24 bits unless told.
class x_server {
public:
    // The screen as Xvfb takes it: width x height x depth.
    explicit x_server(const std::string& screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            die_with_parent(parent);
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections; bounded by a poll.
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                number.append(buf, size_t(n));
            } else if (n == 0) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) {
            display_ = ":" + number.substr(0, number.find('\n'));
        }
    }
    ~x_server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // Empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The screen of an X server as opaque words of the GL layout, top row first, read with xwd.
struct screen {
    int w = 0, h = 0;
    std::vector<std::uint32_t> words;

    std::uint32_t at(int x, int y) const { return words[size_t(y) * w + x]; }
    int red(int x, int y) const { return int(at(x, y) & 0xff); }
    int green(int x, int y) const { return int((at(x, y) >> 8) & 0xff); }
    int blue(int x, int y) const { return int((at(x, y) >> 16) & 0xff); }
    bool white(int x, int y) const {
        return red(x, y) > 200 && green(x, y) > 200 && blue(x, y) > 200;
    }
    bool light(int x, int y) const {
        return red(x, y) > 150 && green(x, y) > 150 && blue(x, y) > 150;
    }
    bool yellow(int x, int y) const {
        return red(x, y) > 200 && green(x, y) > 200 && blue(x, y) < 80;
    }
    bool dark(int x, int y) const { return red(x, y) + green(x, y) + blue(x, y) < 40; }
    // Whether any pixel of the area passes.
    bool any(int x, int y, int aw, int ah, bool (screen::*test)(int, int) const) const {
        for (int py = y; py < y + ah && py < h; ++py) {
            for (int px = x; px < x + aw && px < w; ++px) {
                if ((this->*test)(px, py)) return true;
            }
        }
        return false;
    }

    // The part (0, 0, width, height) as frames/SUITE.TEST-LABEL.png beside the test program.
    void save(const std::string& label, int width, int height) const {
        std::vector<std::uint32_t> part;
        height = std::min(height, h);
        for (int y = 0; y < height; ++y)
            part.insert(part.end(), words.begin() + size_t(y) * w,
                        words.begin() + size_t(y) * w + width);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised case's name holds a "/".
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '.');
        const std::string path = gl_test_support::frames_dir() + "/" + info->test_suite_name() +
                                 "." + name + "-" + label + ".png";
        graphics::save_png(path, make_gl_surface(width, height, part).get(), 5);
    }
};

// Sends the window the message a window manager sends when its close button is pressed
// (window_manager_support.cpp); false when the display cannot be opened.
bool ask_window_to_close(const std::string& display, unsigned long window);

// Reads an xwd dump of the root window (TrueColor, 24 or 32 bits a pixel); empty on failure.
inline screen read_xwd(const std::string& data) {
    screen s;
    const auto field = [&data](size_t i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    };
    if (data.size() < 100) return s;
    const std::uint32_t header = field(0), w = field(4), h = field(5), order = field(7),
                        bits = field(11), line = field(12), colours = field(19);
    const size_t offset = header + size_t(colours) * 12;
    if ((bits != 24 && bits != 32) || w > 8192 || h > 8192 ||
        data.size() < offset + size_t(line) * h)
        return s;
    s.w = int(w);
    s.h = int(h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(data.data()) + offset + y * line + x * (bits / 8);
            // Least significant byte first: blue, green, red.
            const int b = order == 0 ? p[0] : p[bits / 8 - 1];
            const int g = order == 0 ? p[1] : p[bits / 8 - 2];
            const int r = order == 0 ? p[2] : p[bits / 8 - 3];
            s.words.push_back(rgba_word(r, g, b));
        }
    }
    return s;
}

}  // namespace program_test_support

// A case in a folder of its own beside the repository root, where the program runs, with an empty
// home folder in which nothing may appear.
namespace program_test_support {

// The game's environment on the X server of the display, with its home in the folder. At its
// full shutdown the game unloads the GL library, so that a leak checker of an instrumented build
// meets the driver's own allocations without a library name to suppress them by; the game's exit
// status is what is asked for here.
inline std::vector<std::string> game_environment(const std::string& display,
                                                 const std::string& folder) {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return {"DISPLAY=" + display, "HOME=" + folder + "/home", "SDL_AUDIODRIVER=dummy",
            "LSAN_OPTIONS=" + std::string(lsan ? lsan : "") + ":detect_leaks=0"};
}

// A copy of the game's content in the folder for a case to change: the parts named copied,
// the others of data/, images/, sounds/ and music/ linked.
inline void copy_content(const std::string& root, const std::string& folder,
                         const std::vector<std::string>& copied) {
    std::filesystem::create_directories(folder);
    for (const char* part : {"data", "images", "sounds", "music"}) {
        const bool copy = std::find(copied.begin(), copied.end(), part) != copied.end();
        if (copy) {
            std::filesystem::copy(root + "/" + part, folder + "/" + part,
                                  std::filesystem::copy_options::recursive);
        } else {
            std::filesystem::create_directory_symlink(root + "/" + part, folder + "/" + part);
        }
    }
}

}  // namespace program_test_support

class program_test : public in_test_folder {
protected:
    void SetUp() override {
        root_ = std::filesystem::current_path().string();
        in_test_folder::SetUp();
        here_ = std::filesystem::current_path().string();
        std::filesystem::create_directories("home");
    }

    std::string root_, here_;
};

// A case that plays velmorin on an X server of its own, of the screen size given (width x height x
// depth): the game is started in a folder, driven by xdotool, read from its standard error
// ("game.err" of the case's folder) and from the screen.
class program_session : public program_test {
protected:
    explicit program_session(std::string screen_size = "1024x768x24")
        : screen_size_(std::move(screen_size)) {}
    void SetUp() override {
        program_test::SetUp();
        server_.reset(new program_test_support::x_server(screen_size_));
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        game_.reset();
        server_.reset();
        program_test::TearDown();
    }

    std::vector<std::string> environment() const {
        return program_test_support::game_environment(server_->display(), here_);
    }
    // The tool run to its end, at most 30 s, in the case's folder.
    program_test_support::result tool(const std::string& name,
                                      const std::vector<std::string>& args) {
        return program_test_support::run(name, args, environment(), here_, 30);
    }
    // Starts velmorin in the folder (the repository when empty) with its preferences in the case's
    // folder.
    void start_program(const std::vector<std::string>& options, const std::string& folder = "") {
        std::vector<std::string> args = {"--config-path=" + here_ + "/user"};
        args.insert(args.end(), options.begin(), options.end());
        game_.reset(new program_test_support::process(
            VELMORIN_EXECUTABLE, args, environment(), folder.empty() ? root_ : folder,
            here_ + "/game.out", here_ + "/game.err", "velmorin"));
    }
    // ... and waits for its window, whose id is then window_.
    void launch(const std::vector<std::string>& options, const std::string& folder = "") {
        start_program(options, folder);
        const program_test_support::result found =
            tool("xdotool", {"search", "--sync", "--name", "^Velmorin$"});
        ASSERT_EQ(found.status, 0) << "no window named Velmorin";
        window_ = found.out.substr(0, found.out.find('\n'));
    }
    program_test_support::screen capture() {
        return program_test_support::read_xwd(tool("xwd", {"-root", "-silent"}).out);
    }
    // Captures the screen into last_ until it shows what is waited for; at most 15 s.
    bool wait_for(const std::function<bool(const program_test_support::screen&)>& shows) {
        for (int i = 0; i < 60; ++i) {
            last_ = capture();
            if (last_.w >= 800 && last_.h >= 600 && shows(last_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    // How often the text stands in the game's standard error.
    int count_output(const std::string& text) const {
        const std::string err = sys::read_file(here_ + "/game.err");
        int found = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++found;
        return found;
    }
    // Waits up to 15 s for the game's standard error to hold the text, count times.
    bool wait_for_output(const std::string& text, int count = 1) {
        for (int i = 0; i < 150; ++i) {
            if (count_output(text) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void click(int x, int y) {
        ASSERT_EQ(
            tool("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}).status,
            0);
    }
    void key(const std::string& keys) { ASSERT_EQ(tool("xdotool", {"key", keys}).status, 0); }
    // The text typed as a hand types it, then Return.
    void type(const std::string& text) {
        ASSERT_EQ(tool("xdotool", {"type", "--delay", "40", text}).status, 0);
        ASSERT_NO_FATAL_FAILURE(key("Return"));
    }

    std::string window_;
    std::unique_ptr<program_test_support::x_server> server_;
    std::unique_ptr<program_test_support::process> game_;
    program_test_support::screen last_;

private:
    std::string screen_size_;
};
