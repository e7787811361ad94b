/*
 * Runs jobs on detached threads that start on demand and then loop for good. A job is queued only
 * when a thread is free for it or one more can start; otherwise the caller keeps the work.
 * JobsDone is a separate counter: call started() before handing a job on, finished() at its end,
 * and wait() in the owner.
 */
#include "spare_threads.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

namespace kvhost {

namespace {

class Spares {
public:
    explicit Spares(unsigned most) : most_(most) {}

    bool idle() {
        std::lock_guard<std::mutex> lock(mu_);
        return idle_ > jobs_.size() || started_ < most_;
    }

    bool tryRun(std::function<void()>& job) {
        std::unique_lock<std::mutex> lock(mu_);
        // A notified thread counts as idle until it wakes, so queued jobs are set against idle
        // ones: two idle and two queued means none is free.
        if (idle_ <= jobs_.size()) {
            if (started_ >= most_) return false;
            try {
                std::thread([this] { work(); }).detach();
            } catch (const std::system_error&) {
                return false;
            }
            ++started_;
        }
        jobs_.push_back(std::move(job));
        lock.unlock();
        cv_.notify_one();
        return true;
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            // Destroys the job's captures outside the lock, and before a possibly long wait for
            // the next one.
            job = nullptr;
            lock.lock();
        }
    }

    const unsigned most_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    unsigned idle_ = 0, started_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
Spares& spares() {
    // hardware_concurrency may return 0, which becomes 1; 64 cores give 16.
    static Spares* s = new Spares(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    return *s;
}

}  // namespace

bool spareThreadIdle() { return spares().idle(); }

bool trySpareThread(std::function<void()> job) { return spares().tryRun(job); }

void JobsDone::started() {
    std::lock_guard<std::mutex> lock(mu_);
    ++open_;
}

void JobsDone::finished() {
    std::lock_guard<std::mutex> lock(mu_);
    // Notified under the lock, since the owner may destroy this object once wait() returns.
    if (--open_ == 0) cv_.notify_all();
}

void JobsDone::wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return open_ == 0; });
}

}  // namespace kvhost
