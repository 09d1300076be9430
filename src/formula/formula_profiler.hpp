// Sampling profiler of object event handlers: every 10 ms of processor time it records which
// object type and event the main thread was handling, and whether it was evaluating the handler
// formula or carrying out the commands that formula returned.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Defined by the game objects, which also name it for the reports (formula_hooks); the profiler
// only holds pointers to it.
class custom_object_type;

namespace formula_profiler {

// One entry of the event stack, and one sample.
struct custom_object_event_frame {
    const custom_object_type* type = nullptr;
    int event_id = 0;
    // False while the handler formula is evaluated, true while its commands are carried out.
    bool executing_commands = false;

    // By type address, then event id, then the flag.
    bool operator<(const custom_object_event_frame& other) const;
};

// The object events being handled, innermost last. The signal handler samples it at any moment,
// so it never reallocates: a frame is written before the depth that makes it visible is raised.
class event_stack {
public:
    // Deeper nesting of events than this is a runaway chain of events.
    static constexpr int capacity = 4096;

    void push(const custom_object_event_frame& frame);
    // Of the innermost frame.
    void set_executing_commands(bool value);
    void pop();

    bool empty() const { return size() == 0; }
    int size() const { return depth_.load(std::memory_order_relaxed); }
    // Outermost first.
    const custom_object_event_frame& operator[](int index) const;
    const custom_object_event_frame& back() const;

    // Empties the stack and hands its frames to the caller (a modal dialog runs with none).
    std::vector<custom_object_event_frame> set_aside();
    // Replaces the stack by frames that were set aside.
    void restore(const std::vector<custom_object_event_frame>& frames);

    // Safe in a signal handler that interrupted the thread using the stack: copies the innermost
    // frame and returns true, or returns false when the stack is empty.
    bool sample_top(custom_object_event_frame* out) const;

private:
    custom_object_event_frame frames_[capacity];
    std::atomic<int> depth_{0};
};

// Pushed and popped by the game objects around every event handler they run.
extern event_stack event_call_stack;

// Null: the profiler stays off. Otherwise starts sampling; an empty name sends the report to
// the diagnostics stream, any other name is the report file.
void init_profiling(const char* output_file);
// Stops the timer and writes the report; nothing while the profiler is off.
void end_profiling();
void sigprof_handler(int);
// One line about the samples since the previous summary; empty while the profiler is off.
std::string get_profile_summary();

// Profiles for its lifetime (see init_profiling for the name).
class manager {
public:
    explicit manager(const char* output_file);
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;
};

}  // namespace formula_profiler
