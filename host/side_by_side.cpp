/*
 * Jobs enter through run(), and startWaiting moves them from the queue to threads of their own.
 * Each finished job calls startWaiting again, so the queue drains without further calls. mu_
 * guards the counters, queue and thread list, and cv_ wakes callers blocked in run() or wait().
 */
#include "side_by_side.h"

#include <memory>
#include <system_error>

namespace kvhost {

SideBySide::SideBySide(unsigned jobs, size_t budget, size_t ahead)
    : jobs_(jobs < 1 ? 1 : jobs), budget_(budget), ahead_(ahead) {}

SideBySide::~SideBySide() { wait(); }

void SideBySide::run(size_t bytes, std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mu_);
    // An empty queue is required so that a small job cannot overtake earlier ones. With a budget
    // of 100, 60 held and ahead 0, a job of 50 blocks here until the 60 are released.
    cv_.wait(lock, [&] { return (waiting_.empty() && roomFor(bytes)) || queued_ + bytes <= ahead_; });
    waiting_.push_back({bytes, std::move(job)});
    queued_ += bytes;
    startWaiting(lock);
}

// Under the lock: the waiting jobs start in order while there is room.
void SideBySide::startWaiting(std::unique_lock<std::mutex>& lock) {
    while (!waiting_.empty() && roomFor(waiting_.front().bytes)) {
        const size_t bytes = waiting_.front().bytes;
        // Shared, so the job still exists for the catch block when the thread cannot be created.
        auto job = std::make_shared<std::function<void()>>(std::move(waiting_.front().job));
        waiting_.pop_front();
        queued_ -= bytes;
        ++running_;
        held_ += bytes;
        try {
            threads_.emplace_back([this, bytes, job] {
                (*job)();
                finished(bytes);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the job runs here.
            lock.unlock();
            (*job)();
            lock.lock();
            --running_;
            held_ -= bytes;
        }
    }
    cv_.notify_all();
}

void SideBySide::finished(size_t bytes) {
    std::unique_lock<std::mutex> lock(mu_);
    --running_;
    held_ -= bytes;
    startWaiting(lock);
}

void SideBySide::dropWaiting() {
    std::lock_guard<std::mutex> lock(mu_);
    waiting_.clear();
    queued_ = 0;
    cv_.notify_all();
}

void SideBySide::wait() {
    std::vector<std::thread> started;
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return running_ == 0 && waiting_.empty(); });
        started.swap(threads_);
    }
    for (auto& t : started) t.join();
}

}  // namespace kvhost
