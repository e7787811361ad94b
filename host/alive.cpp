/*
 * Keeps a mutex-guarded count of open streams and the time of its last change, from which idle
 * tells whether the page has gone.
 */
#include "alive.h"

namespace kvhost {

void Alive::add(int delta) {
    std::lock_guard<std::mutex> lock(mu_);
    open_ += delta;
    if (delta > 0) ever_ = true;
    changed_ = Clock::now();
}

bool Alive::idle(Clock::time_point start, Clock::duration afterClose, Clock::duration neverConnected) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (open_ > 0) return false;
    auto now = Clock::now();
    // After a first stream the wait runs from the last change; start no longer matters.
    if (ever_) return now - changed_ > afterClose;
    return now - start > neverConnected;
}

int Alive::open() const {
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
}

bool Alive::ever() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ever_;
}

}  // namespace kvhost
