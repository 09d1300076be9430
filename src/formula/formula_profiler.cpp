/*
 * Copies the innermost frame of event_call_stack into a fixed array when SIGPROF interrupts the
 * profiled thread, and later turns that array into text. Events are pushed and popped on that
 * thread; the handler only reads the stack and advances recorded_count or empty_count.
 * get_profile_summary covers what has arrived since its previous call, end_profiling the whole
 * array. init_profiling has to run first, on the thread to be profiled: until then the handler and
 * both reports return at once.
 */
#include "formula/formula_profiler.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <utility>

#include "formula/formula_hooks.hpp"
#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"

namespace formula_profiler {

static_assert(ATOMIC_INT_LOCK_FREE == 2 && ATOMIC_BOOL_LOCK_FREE == 2,
              "the signal handler needs lock-free atomics");

// Type comes first so that sorting puts the samples of one type side by side, which
// get_profile_summary needs to count them as runs. The addresses are compared as integers because
// < on unrelated pointers has no specified order.
bool custom_object_event_frame::operator<(const custom_object_event_frame& other) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(type);
    const uintptr_t b = reinterpret_cast<uintptr_t>(other.type);
    if (a != b) return a < b;
    if (event_id != other.event_id) return event_id < other.event_id;
    return executing_commands < other.executing_commands;
}

// At depth 2 the new frame goes into slot 2, then the depth becomes 3; a tick between the two
// steps still samples slot 1.
void event_stack::push(const custom_object_event_frame& frame) {
    const int depth = size();
    FATAL_CHECK(depth < capacity, "object events nested more than " << capacity << " deep");
    frames_[depth] = frame;
    depth_.store(depth + 1, std::memory_order_release);
}

void event_stack::set_executing_commands(bool value) {
    FATAL_CHECK(!empty(), "no object event is being handled");
    frames_[size() - 1].executing_commands = value;
}

void event_stack::pop() {
    FATAL_CHECK(!empty(), "pop of an empty object event stack");
    depth_.store(size() - 1, std::memory_order_release);
}

const custom_object_event_frame& event_stack::operator[](int index) const {
    FATAL_CHECK(index >= 0 && index < size(),
                "object event stack index " << index << " outside 0 to " << size() - 1);
    return frames_[index];
}

const custom_object_event_frame& event_stack::back() const {
    return (*this)[size() - 1];
}

// The frames are copied while they still count. Once the depth is 0, ticks go to empty_count until
// something is pushed or restored.
std::vector<custom_object_event_frame> event_stack::set_aside() {
    std::vector<custom_object_event_frame> frames(frames_, frames_ + size());
    depth_.store(0, std::memory_order_release);
    return frames;
}

void event_stack::restore(const std::vector<custom_object_event_frame>& frames) {
    FATAL_CHECK(frames.size() <= static_cast<size_t>(capacity),
                "object events nested more than " << capacity << " deep");
    // Hides the slots while they are overwritten, so that a tick during the copy counts as empty
    // instead of sampling a half-written frame.
    depth_.store(0, std::memory_order_release);
    std::copy(frames.begin(), frames.end(), frames_);
    depth_.store(static_cast<int>(frames.size()), std::memory_order_release);
}

bool event_stack::sample_top(custom_object_event_frame* out) const {
    // Read once, so that the test for empty and the index below agree.
    const int depth = depth_.load(std::memory_order_acquire);
    if (depth == 0) return false;
    *out = frames_[depth - 1];
    return true;
}

event_stack event_call_stack;

namespace {

// At one tick per 10 ms this is 100 seconds of processor time spent inside events.
const int max_samples = 10000;

// Sized once by init_profiling and never reallocated, so the handler may write into it.
std::vector<custom_object_event_frame> samples;

// Shared with the signal handler, which only interrupts the profiled thread.
std::atomic<int> recorded_count{0};
std::atomic<int> empty_count{0};
std::atomic<bool> profiler_on{false};
std::atomic<bool> handler_paused{false};
pthread_t profiled_thread;

// What earlier summaries have already reported. It is subtracted from the running counters, which
// are not reset because end_profiling reports the totals.
int count_at_last_summary = 0;
int empty_count_at_last_summary = 0;
std::string output_file_name;

// Called only for a sample or a run of samples, so a profile that recorded none can end without
// the hooks.
const formula_hooks& object_names() {
    const formula_hooks& hooks = get_formula_hooks();
    FATAL_CHECK(hooks.object_type_id && hooks.object_event_name,
                "the profiler has samples but no object names were installed");
    return hooks;
}

// The interval rearms the timer after each tick; 0 in both fields stops it. The value has to stay
// below 1000000, the limit of tv_usec.
void set_timer(long microseconds) {
    itimerval timer = {};
    timer.it_interval.tv_usec = microseconds;
    timer.it_value.tv_usec = microseconds;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

// A summary reorders the samples it covers; ticks meanwhile are dropped.
struct pause_handler {
    pause_handler() { handler_paused.store(true); }
    ~pause_handler() { handler_paused.store(false); }
};

}  // namespace

void init_profiling(const char* output_file) {
    if (!output_file) return;
    // The array and the thread id must be ready before profiler_on is set and the timer starts,
    // since the handler uses both without further checks.
    samples.resize(max_samples);
    profiled_thread = pthread_self();
    diagnostics::out() << "SETTING UP PROFILING...\n";
    profiler_on.store(true);
    output_file_name = output_file;
    signal(SIGPROF, sigprof_handler);
    set_timer(10000);
}

// Allocates nothing and calls nothing but pthread_self.
void sigprof_handler(int) {
    if (!profiler_on.load() || handler_paused.load()) return;
    // The timer counts the processor time of the whole process, so the signal can arrive on
    // another thread, where the stack might be changing under the read.
    if (!pthread_equal(pthread_self(), profiled_thread)) return;
    const int recorded = recorded_count.load();
    // Once the array is full neither counter moves, so empty ticks are no longer counted either.
    if (recorded == max_samples) return;
    if (event_call_stack.sample_top(&samples[recorded])) {
        recorded_count.store(recorded + 1);
    } else {
        empty_count.fetch_add(1);
    }
}

std::string get_profile_summary() {
    if (!profiler_on.load()) return "";
    const pause_handler paused;
    const int recorded = recorded_count.load();
    const int empty = empty_count.load();
    // With 40 samples at the last summary and 100 now, 60 are fresh; if the empty count went from
    // 10 to 25, the line reports 75 CPU and 60 IN DRQ.
    const int fresh = recorded - count_at_last_summary;
    const auto first = samples.begin() + count_at_last_summary;
    const auto last = samples.begin() + recorded;
    std::sort(first, last);

    std::ostringstream text;
    text << "PROFILE: " << (empty - empty_count_at_last_summary + fresh) << " CPU. " << fresh
         << " IN DRQ ";
    std::vector<std::pair<int, std::string>> runs;
    for (auto run = first; run != last;) {
        auto run_end = run;
        while (run_end != last && run_end->type == run->type)
            ++run_end;
        runs.emplace_back(static_cast<int>(run_end - run),
                          object_names().object_type_id(run->type));
        run = run_end;
    }
    // Longest first; equal lengths in descending id order.
    std::sort(runs.begin(), runs.end());
    // Runs of 3 "ant", 3 "bat" and 5 "frog" come out as frog 5, bat 3, ant 3.
    std::reverse(runs.begin(), runs.end());
    for (const auto& run : runs)
        text << run.second << " " << run.first << " ";

    count_at_last_summary = recorded;
    empty_count_at_last_summary = empty;
    return text.str();
}

void end_profiling() {
    if (!profiler_on.load()) return;
    set_timer(0);

    // Samples that a summary has covered are listed in its sorted order, the later ones in the
    // order they were taken.
    const int recorded = recorded_count.load();
    std::ostringstream text;
    text << "SAMPLES EMPTY: " << empty_count.load() << "\n";
    for (int i = 0; i < recorded; ++i) {
        const custom_object_event_frame& sample = samples[i];
        text << object_names().object_type_id(sample.type) << ":"
             << object_names().object_event_name(sample.event_id) << ":"
             << (sample.executing_commands ? "CMD" : "DRQ") << "\n";
    }

    if (!output_file_name.empty()) {
        sys::write_file(output_file_name, text.str());
    } else {
        diagnostics::out() << "===\n=== PROFILE REPORT ===\n"
                           << text.str() << "=== END PROFILE REPORT ===\n";
    }
}

manager::manager(const char* output_file) {
    init_profiling(output_file);
}

manager::~manager() {
    end_profiling();
}

}  // namespace formula_profiler
