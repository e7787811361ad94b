// Admission of upload requests. Files up to `smallFile` bytes (every card,
// every ordinary unit download) and larger ones queue in two lanes of their
// own, each with its count of requests at once and its share of the upload
// bytes held; in each lane the waiting ones go in arrival order. So a few
// large unit downloads never hold the cards behind them, on any number of
// cores, and the memory that files and their decoded output take stays
// bounded (a request alone in its lane is always let in).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace kvhost {

struct GateLimits {
    size_t smallFile;    // the largest request of the small lane
    size_t smallSlots;   // small requests at once
    size_t smallBudget;  // upload bytes they hold together
    size_t largeSlots;   // larger requests at once
    size_t largeBudget;  // upload bytes they hold together
};

class DecodeGate {
public:
    // `idle` runs, outside the gate's lock, when the last running request
    // has left after at least `idleAfter` upload bytes were let in since
    // it last ran.
    explicit DecodeGate(const GateLimits& limits, std::function<void()> idle = {}, size_t idleAfter = 0);

    // Held while a request runs; leaving the scope lets the next one in.
    class Pass {
    public:
        Pass(DecodeGate* g, bool large, size_t w) : g_(g), large_(large), w_(w) {}
        Pass(Pass&& o) noexcept : g_(o.g_), large_(o.large_), w_(o.w_) { o.g_ = nullptr; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        Pass& operator=(Pass&&) = delete;
        ~Pass() {
            if (g_) g_->leave(large_, w_);
        }

    private:
        DecodeGate* g_;
        bool large_;
        size_t w_;
    };

    // Waits for a turn for a request of that many upload bytes.
    Pass enter(size_t bytes);
    // A turn now, if no one of its lane waits and it fits.
    std::optional<Pass> tryEnter(size_t bytes);

    // Requests of ordinary size let in at once.
    size_t smallSlots() const { return small_.slots; }

private:
    struct Lane {
        size_t slots, budget;
        size_t running = 0, held = 0;
        uint64_t issued = 0, served = 0;
        bool fits(size_t w) const { return running == 0 || (running < slots && held + w <= budget); }
    };

    Lane& laneOf(size_t bytes) { return bytes > smallFile_ ? large_ : small_; }
    Pass admit(Lane& lane, size_t w);
    void leave(bool large, size_t w);

    const size_t smallFile_;
    Lane small_, large_;
    const std::function<void()> idle_;
    const size_t idleAfter_;
    std::mutex mu_;
    std::condition_variable cv_;
    size_t sinceIdle_ = 0;
};

}  // namespace kvhost
