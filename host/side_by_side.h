// Runs the decodes of one request side by side: at most `jobs` at once and,
// together, at most `budget` bytes of input (a job alone is always let in),
// so that only a few small files are held at a time and a large one goes by
// itself. run() waits for a turn; the destructor waits for every job.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kvhost {

class SideBySide {
public:
    SideBySide(unsigned jobs, size_t budget);
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Starts job (which must not throw) once there is room for `bytes` more;
    // without a thread to be had it runs here.
    void run(size_t bytes, std::function<void()> job);
    // Waits for every job started.
    void wait();

private:
    void finished(size_t bytes);

    const unsigned jobs_;
    const size_t budget_;
    std::mutex mu_;
    std::condition_variable cv_;
    unsigned running_ = 0;
    size_t held_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace kvhost
