/*
 * A ticket queue for each lane under one shared mutex. A request takes the next number and waits
 * until that number is served and its bytes fit; its Pass gives the bytes back through leave().
 */
#include "decode_gate.h"

#include <algorithm>

namespace kvhost {

namespace {

size_t atLeastOne(size_t n) { return std::max<size_t>(1, n); }

}  // namespace

DecodeGate::DecodeGate(const GateLimits& limits, std::function<void()> idle, size_t idleAfter)
    : smallFile_(limits.smallFile),
      small_{atLeastOne(limits.smallSlots), limits.smallBudget},
      large_{atLeastOne(limits.largeSlots), limits.largeBudget},
      idle_(std::move(idle)),
      idleAfter_(idleAfter) {}

DecodeGate::Pass DecodeGate::admit(Lane& lane, size_t w) {
    ++lane.served;
    ++lane.running;
    lane.held += w;
    sinceIdle_ += w;
    return Pass(this, &lane == &large_, w);
}

DecodeGate::Pass DecodeGate::enter(size_t bytes) {
    std::unique_lock<std::mutex> lock(mu_);
    Lane& lane = laneOf(bytes);
    // Capped at the budget, so held never exceeds it, even for an oversized request running alone.
    const size_t w = std::min(bytes, lane.budget);
    const uint64_t turn = lane.issued++;
    cv_.wait(lock, [&] { return turn == lane.served && lane.fits(w); });
    Pass pass = admit(lane, w);
    lock.unlock();
    // All are woken because only the holder of the next ticket can go on, and notify_one might
    // wake another.
    cv_.notify_all();  // the next in line may fit too
    return pass;
}

std::optional<DecodeGate::Pass> DecodeGate::tryEnter(size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    Lane& lane = laneOf(bytes);
    const size_t w = std::min(bytes, lane.budget);
    if (lane.issued != lane.served || !lane.fits(w)) return std::nullopt;
    // admit() raises served, so issued must rise too or later tickets would never match.
    ++lane.issued;
    return admit(lane, w);
}

void DecodeGate::leave(bool large, size_t w) {
    bool nowIdle = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Lane& lane = large ? large_ : small_;
        --lane.running;
        lane.held -= w;
        if (small_.running == 0 && large_.running == 0 && idle_ && sinceIdle_ >= idleAfter_ && sinceIdle_ > 0) {
            sinceIdle_ = 0;
            nowIdle = true;
        }
    }
    cv_.notify_all();
    if (nowIdle) idle_();
}

}  // namespace kvhost
