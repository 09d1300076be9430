// Every heap allocation of the program counted, for the benchmarks that report theirs. The global
// operators are replaced here, so one source file of a program includes it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, as GL and the benchmark library allocate on threads of their own.
std::atomic<long> allocations(0);

}  // namespace

// The replaced global operators pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The library's temporary buffers take this one, and give it back through the plain delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
