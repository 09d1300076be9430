/*
 * Runs real threads against the thread, mutex, lock and condition wrappers and checks what they
 * leave in locals captured by reference. Results are read after the threads have ended, mostly
 * because the thread destructor joins at the end of an inner block. A detached thread has no such
 * join, so its test must call wait_for_detached_threads before its locals go out of scope.
 */
#include "foundation/threading.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(Thread, DestructionWaitsForTheFunction) {
    std::atomic<bool> finished{false};
    {
        threading::thread t([&] {
            std::this_thread::sleep_for(milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

TEST(Thread, JoiningTwiceAndThenDestroyingIsHarmless) {
    // A plain int is enough here, because the join orders the thread's write before the read
    // below.
    int runs = 0;
    threading::thread t([&] { ++runs; });
    t.join();
    t.join();
    EXPECT_EQ(runs, 1);
}

// The running thread keeps its own copy of the function, so it outlives the thread object and the
// objects the caller's copy held.
TEST(Thread, DetachedThreadRunsOnAndIsWaitedFor) {
    std::atomic<bool> release{false}, finished{false};
    auto owned = std::make_shared<int>(7);
    {
        threading::thread t([owned, &release, &finished] {
            while (!release)
                std::this_thread::sleep_for(milliseconds(1));
            finished = (*owned == 7);
        });
        t.detach();
    }
    owned.reset();
    // This cannot race: the thread spins until release is set, which happens on the next line.
    EXPECT_FALSE(finished);
    release = true;
    threading::wait_for_detached_threads();
    EXPECT_TRUE(finished);
    // Each handle is waited for once; the list is empty now.
    threading::wait_for_detached_threads();
}

TEST(Thread, EmptyFunctionIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(threading::thread t{std::function<void()>()},
                 "ASSERTION FAILED: threading::thread started with an empty function");
}

TEST(Lock, CounterStaysExactUnderContention) {
    threading::mutex m;
    long counter = 0;
    const auto add = [&] {
        for (int i = 0; i < 1000000; ++i) {
            threading::lock l(m);
            ++counter;
        }
    };
    { threading::thread a(add), b(add); }
    EXPECT_EQ(counter, 2000000);
}

TEST(Condition, WaitWithTimeOutTimesOutOrIsSignalled) {
    threading::mutex m;
    threading::condition c;
    {
        threading::lock l(m);
        const auto start = steady_clock::now();
        EXPECT_EQ(c.wait_timeout(m, 10), threading::condition::timed_out);
        EXPECT_GE(steady_clock::now() - start, milliseconds(9));
    }

    bool flag = false;
    threading::lock l(m);
    // The notifier can take the mutex only once the wait has released it.
    threading::thread notifier([&] {
        threading::lock inner(m);
        flag = true;
        EXPECT_TRUE(c.notify_one());
    });
    // The mutex is held from before the notifier starts, so flag is still false at the first loop
    // test and at least one wait overwrites this value.
    threading::condition::wait_result result = threading::condition::signalled;
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (!flag && steady_clock::now() < deadline)
        result = c.wait_timeout(m, 10000);
    EXPECT_TRUE(flag);
    EXPECT_EQ(result, threading::condition::signalled);
}

TEST(Condition, BroadcastWakesEveryWaiter) {
    threading::mutex m;
    threading::condition c;
    bool go = false;
    int woken = 0;
    const auto waiter = [&] {
        threading::lock l(m);
        // Testing go under the mutex covers both a waiter that arrives after the broadcast and a
        // wake-up without one.
        while (!go)
            EXPECT_TRUE(c.wait(m));
        ++woken;
    };
    {
        threading::thread a(waiter), b(waiter), d(waiter);
        std::this_thread::sleep_for(milliseconds(20));
        // Declared after the threads, so it is destroyed first. The waiters need the mutex to
        // return from wait, and the thread destructors then join them.
        threading::lock l(m);
        go = true;
        EXPECT_TRUE(c.notify_all());
    }
    EXPECT_EQ(woken, 3);
}

}  // namespace
