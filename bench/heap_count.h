// Live heap bytes of a benchmark program, counted by replacing the global
// operator new and delete. Include it from the one source file of a program
// that reports its heap.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kvbench {

inline std::atomic<size_t> gLive{0}, gPeak{0};

inline void* countedAlloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const size_t size = malloc_usable_size(p);
    const size_t live = gLive.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

inline void countedFree(void* p) noexcept {
    if (!p) return;
    gLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

inline double mib(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Starts counting the peak from what is live now; returns that.
inline size_t startPeak() {
    const size_t live = gLive.load();
    gPeak.store(live);
    return live;
}

// Peak heap growth, in MiB, of one call of f.
template <class F>
double peakMiB(F&& f) {
    const size_t base = startPeak();
    f();
    return mib(gPeak.load() - base);
}

}  // namespace kvbench

// They pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) { return kvbench::countedAlloc(n); }
void* operator new[](size_t n) { return kvbench::countedAlloc(n); }
void operator delete(void* p) noexcept { kvbench::countedFree(p); }
void operator delete[](void* p) noexcept { kvbench::countedFree(p); }
void operator delete(void* p, size_t) noexcept { kvbench::countedFree(p); }
void operator delete[](void* p, size_t) noexcept { kvbench::countedFree(p); }
