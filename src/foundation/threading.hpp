// Threads, mutexes, scoped locks and condition variables over SDL's threads.
#pragma once

#include <cstddef>
#include <functional>

struct SDL_mutex;
struct SDL_cond;
struct SDL_Thread;

namespace threading {

class mutex {
public:
    mutex();
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

private:
    friend class lock;
    friend class condition;
    SDL_mutex* m_;
};

class lock {
public:
    explicit lock(mutex& m);
    ~lock();
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;

private:
    mutex& m_;
};

class condition {
public:
    enum wait_result { signalled = 0, timed_out = 1, wait_failed = 2 };

    condition();
    ~condition();
    condition(const condition&) = delete;
    condition& operator=(const condition&) = delete;

    // The caller holds m; it is released while waiting and held again on return.
    bool wait(mutex& m);
    wait_result wait_timeout(mutex& m, unsigned int timeout_ms);
    bool notify_one();
    bool notify_all();

private:
    SDL_cond* cond_;
};

// Runs a copy of the function on a new thread; destruction joins it.
class thread {
public:
    explicit thread(const std::function<void()>& f);
    ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    void join();
    void kill();
    // Destruction no longer waits; wait_for_detached_threads does.
    void detach();

private:
    std::function<void()> fn_;
    SDL_Thread* thread_;
};

// Bytes of machine stack left below the caller on the calling thread (the stack grows toward
// lower addresses); for recursions that input drives, to stop before the stack runs out.
std::size_t stack_room();

// Waits, in the order they were detached, for every detached thread. Main thread only.
void wait_for_detached_threads();

}  // namespace threading
