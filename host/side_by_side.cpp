#include "side_by_side.h"

#include <memory>
#include <system_error>

namespace kvhost {

SideBySide::SideBySide(unsigned jobs, size_t budget) : jobs_(jobs < 1 ? 1 : jobs), budget_(budget) {}

SideBySide::~SideBySide() { wait(); }

void SideBySide::run(size_t bytes, std::function<void()> job) {
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return running_ == 0 || (running_ < jobs_ && held_ + bytes <= budget_); });
        ++running_;
        held_ += bytes;
    }
    auto held = std::make_shared<std::function<void()>>(std::move(job));
    try {
        threads_.emplace_back([this, bytes, held] {
            (*held)();
            finished(bytes);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the job runs here.
        (*held)();
        finished(bytes);
    }
}

void SideBySide::finished(size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    --running_;
    held_ -= bytes;
    cv_.notify_all();
}

void SideBySide::wait() {
    for (auto& t : threads_) t.join();
    threads_.clear();
}

}  // namespace kvhost
