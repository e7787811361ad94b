#include "decode_gate.h"

#include <algorithm>

namespace kvhost {

DecodeGate::DecodeGate(size_t slots, size_t budget) : slots_(std::max<size_t>(1, slots)), budget_(budget) {}

DecodeGate::Pass DecodeGate::enter(size_t bytes) {
    size_t w = std::min(bytes, budget_);
    std::unique_lock<std::mutex> lock(mu_);
    uint64_t turn = issued_++;
    cv_.wait(lock, [&] {
        return turn == served_ && (running_ == 0 || (running_ < slots_ && held_ + w <= budget_));
    });
    ++served_;
    ++running_;
    held_ += w;
    lock.unlock();
    cv_.notify_all();  // the next in line may fit too
    return Pass(this, w);
}

void DecodeGate::leave(size_t w) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        --running_;
        held_ -= w;
    }
    cv_.notify_all();
}

}  // namespace kvhost
