// Runs the decodes of one request side by side: at most `jobs` at once and,
// together, at most `budget` bytes of input (a job alone is always let in),
// so that only a few small files are held at a time and a large one goes by
// itself. Jobs that cannot start yet wait in order, up to `ahead` bytes of
// them, so that the request can read on meanwhile; past that, run() waits.
// The destructor waits for every job.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kvhost {

class SideBySide {
public:
    SideBySide(unsigned jobs, size_t budget, size_t ahead = 0);
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Starts job (which must not throw) once there is room for `bytes` more,
    // and until then keeps it waiting when there is room for it there; else
    // waits. Without a thread to be had a job runs in the thread that starts it.
    void run(size_t bytes, std::function<void()> job);
    // Jobs still waiting are dropped, never to run.
    void dropWaiting();
    // Waits for every job started and waiting.
    void wait();

private:
    struct Waiting {
        size_t bytes;
        std::function<void()> job;
    };
    bool roomFor(size_t bytes) const { return running_ == 0 || (running_ < jobs_ && held_ + bytes <= budget_); }
    void startWaiting(std::unique_lock<std::mutex>& lock);
    void finished(size_t bytes);

    const unsigned jobs_;
    const size_t budget_, ahead_;
    std::mutex mu_;
    std::condition_variable cv_;
    unsigned running_ = 0;
    size_t held_ = 0;
    std::deque<Waiting> waiting_;
    size_t queued_ = 0;  // bytes of the waiting jobs
    std::vector<std::thread> threads_;
};

}  // namespace kvhost
