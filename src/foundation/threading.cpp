#include "foundation/threading.hpp"

#include <SDL.h>
#include <SDL_thread.h>

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "foundation/asserts.hpp"
#include "foundation/diagnostics.hpp"

namespace threading {

namespace {

// The lowest address of the calling thread's stack; 0 when the system does not say.
std::uintptr_t stack_bottom() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<std::uintptr_t>(low) : 0;
}

}  // namespace

std::size_t stack_room() {
    // Each thread asks once: the answer reads the process's memory map for the main thread.
    static thread_local const std::uintptr_t bottom = stack_bottom();
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (bottom == 0) return SIZE_MAX;
    return here > bottom ? here - bottom : 0;
}

mutex::mutex() : m_(SDL_CreateMutex()) {}
mutex::~mutex() {
    SDL_DestroyMutex(m_);
}

lock::lock(mutex& m) : m_(m) {
    SDL_mutexP(m_.m_);
}
lock::~lock() {
    SDL_mutexV(m_.m_);
}

condition::condition() : cond_(SDL_CreateCond()) {}
condition::~condition() {
    SDL_DestroyCond(cond_);
}

bool condition::wait(mutex& m) {
    return SDL_CondWait(cond_, m.m_) == 0;
}

condition::wait_result condition::wait_timeout(mutex& m, unsigned int timeout_ms) {
    const int result = SDL_CondWaitTimeout(cond_, m.m_, timeout_ms);
    if (result == 0) return signalled;
    if (result == SDL_MUTEX_TIMEDOUT) return timed_out;
    diagnostics::out() << "SDL_CondWaitTimeout: " << SDL_GetError() << "\n";
    return wait_failed;
}

bool condition::notify_one() {
    if (SDL_CondSignal(cond_) < 0) {
        diagnostics::out() << "SDL_CondSignal: " << SDL_GetError() << "\n";
        return false;
    }
    return true;
}

bool condition::notify_all() {
    if (SDL_CondBroadcast(cond_) < 0) {
        diagnostics::out() << "SDL_CondBroadcast: " << SDL_GetError() << "\n";
        return false;
    }
    return true;
}

namespace {

std::vector<SDL_Thread*>& detached_threads() {
    static std::vector<SDL_Thread*> threads;
    return threads;
}

// The running thread owns its own copy of the function, so it outlives a detached thread object.
int thread_entry(void* data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    delete fn;
    return 0;
}

}  // namespace

thread::thread(const std::function<void()>& f) : fn_(f), thread_(nullptr) {
    // An empty function would only fail later, on the new thread, where nothing can report it.
    FATAL_CHECK(fn_, "threading::thread started with an empty function");
    auto* copy = new std::function<void()>(fn_);
    thread_ = SDL_CreateThread(thread_entry, copy);
    if (!thread_) delete copy;
}

thread::~thread() {
    join();
}

void thread::join() {
    if (!thread_) return;
    SDL_WaitThread(thread_, nullptr);
    thread_ = nullptr;
}

void thread::kill() {
    if (!thread_) return;
    SDL_KillThread(thread_);
    thread_ = nullptr;
}

void thread::detach() {
    if (!thread_) return;
    detached_threads().push_back(thread_);
    thread_ = nullptr;
}

void wait_for_detached_threads() {
    // A waited-for SDL thread is freed, so each handle may be waited on only once.
    std::vector<SDL_Thread*> threads;
    threads.swap(detached_threads());
    for (SDL_Thread* t : threads) {
        SDL_WaitThread(t, nullptr);
    }
}

}  // namespace threading
