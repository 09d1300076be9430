// The program from its start to the first drawn frame of the title screen swapped to the window,
// beside a bare SDL GL window opened and one frame swapped, the floor no start goes below. Each
// start is a process of its own: this program run again (so the time includes loading it),
// which plays through the program entry, reads the shared data, runs the registered unit tests,
// loads the title screen and, at that frame, tells the time through a pipe and quits as if
// the window were closed. Run under Xvfb from the repository root.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "interleaved_main.hpp"
#include "runtime/level_runner.hpp"
#include "runtime/program_entry.hpp"
#include "runtime/runtime_hooks.hpp"

namespace {

typedef std::chrono::steady_clock steady;

// What a child sends its parent: when its first frame was swapped, and whether it showed the
// title screen's daylight sky.
struct report {
    long long at = 0;
    bool right = false;
};

const int report_fd = 3;

void send(const report& r) {
    if (write(report_fd, &r, sizeof r) != ssize_t(sizeof r)) std::perror("report");
}

long long now() {
    return static_cast<long long>(steady::now().time_since_epoch().count());
}

// SDL's time; at the first swapped frame that shows the title screen: the time sent, the window
// asked to close. The play loop's first frame with a human player only places the camera and
// draws nothing, so the frames before the sky appears are passed over, a few at most.
class first_frame_clock : public play_clock {
public:
    Uint32 ticks() override { return SDL_GetTicks(); }
    void delay(int milliseconds) override { SDL_Delay(Uint32(milliseconds)); }
    long long seconds() override { return static_cast<long long>(std::time(nullptr)); }
    void swap_buffers() override {
        if (sent_) {
            SDL_GL_SwapBuffers();
            return;
        }
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(100, 600 - 200 - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        SDL_GL_SwapBuffers();
        report r;
        r.right = p[2] > 200 && p[1] > 160 && p[0] > 120;
        if (!r.right && ++passed_over_ < max_passed_over) return;
        sent_ = true;
        r.at = now();
        send(r);
        SDL_Event quit = SDL_Event();
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

private:
    static const int max_passed_over = 3;
    bool sent_ = false;
    int passed_over_ = 0;
};

int play_child(const std::string& preferences) {
    install_runtime_hooks();
    first_frame_clock clock;
    set_play_clock(&clock);
    return run_program({"velmorin", "--config-path=" + preferences});
}

int bare_child() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(800, 600, 0, SDL_OPENGL)) return 1;
    glClearColor(0.2f, 0.4f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    report r;
    r.at = now();
    r.right = true;
    send(r);
    SDL_Quit();
    return 0;
}

std::string& self() {
    static std::string path;
    return path;
}

std::string preferences_folder() {
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("startup_bench." + std::to_string(::getpid())))
            .string();
    return folder;
}

// Runs this program as the child of the mode; the seconds to its first frame, or a negative
// number when it failed.
double time_child(const char* mode) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const long long start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], report_fd);
        // The full shutdown unloads the GL library, whose own allocations a leak checker of an
        // instrumented build would then report without a library name to suppress them by.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":detect_leaks=0").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(self().c_str(), self().c_str(), mode, preferences_folder().c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    report r;
    const bool read_all = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read_all || !r.right || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(steady::duration(r.at - start)).count();
}

void measure(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        const double seconds = time_child(mode);
        if (seconds < 0) {
            state.SkipWithError("the child failed or did not show its frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void start_to_title_screen(benchmark::State& state) {
    measure(state, "--play-child");
}

void bare_gl_window(benchmark::State& state) {
    measure(state, "--bare-child");
}

BENCHMARK(start_to_title_screen)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(bare_gl_window)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--play-child") == 0) return play_child(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--bare-child") == 0) return bare_child();
    self() = std::filesystem::read_symlink("/proc/self/exe").string();
    const int status = run_interleaved(argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(preferences_folder(), ignored);
    return status;
}
