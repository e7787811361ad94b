// Admission of upload requests: at most `slots` run at once, and together
// they hold at most `budget` bytes of upload (a request alone is always let
// in). The others wait in arrival order. This bounds both the decoder
// processes and the memory that files and their decoded output take.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kvhost {

class DecodeGate {
public:
    DecodeGate(size_t slots, size_t budget);

    // Held while a request runs; leaving the scope lets the next one in.
    class Pass {
    public:
        Pass(DecodeGate* g, size_t w) : g_(g), w_(w) {}
        Pass(Pass&& o) noexcept : g_(o.g_), w_(o.w_) { o.g_ = nullptr; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        Pass& operator=(Pass&&) = delete;
        ~Pass() {
            if (g_) g_->leave(w_);
        }

    private:
        DecodeGate* g_;
        size_t w_;
    };

    // Waits for a turn for a request of that many upload bytes.
    Pass enter(size_t bytes);

    size_t slots() const { return slots_; }

private:
    void leave(size_t w);

    const size_t slots_, budget_;
    std::mutex mu_;
    std::condition_variable cv_;
    size_t running_ = 0, held_ = 0;
    uint64_t issued_ = 0, served_ = 0;
};

}  // namespace kvhost
