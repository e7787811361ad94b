#include "spare_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kvhost {

namespace {

std::atomic<unsigned>& inUse() {
    static std::atomic<unsigned> n{0};
    return n;
}

unsigned allowance() {
    static const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    return n;
}

}  // namespace

bool takeSpareThread() {
    unsigned n = inUse().load();
    while (n < allowance())
        if (inUse().compare_exchange_weak(n, n + 1)) return true;
    return false;
}

void giveBackSpareThreads(unsigned n) { inUse() -= n; }

}  // namespace kvhost
