// A few threads kept for work a request can hand on and do side by side
// (compressing pieces of its answer, writing its parts): about one per
// core, started as first needed and kept. Work is only handed to a thread
// that is idle; when none is, the request does the work itself, so a busy
// machine runs no more than it would without them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kvhost {

// Whether a spare thread is idle now (a hint: another request may take it first).
bool spareThreadIdle();
// Hands job (which must not throw) to an idle spare thread; false, with
// nothing done, when none is idle.
bool trySpareThread(std::function<void()> job);

// Jobs handed on by one owner, counted so that it can wait for them.
class JobsDone {
public:
    void started();
    void finished();
    void wait();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    unsigned open_ = 0;
};

}  // namespace kvhost
