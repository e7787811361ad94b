// Counts the page's open liveness streams, so the program notices when a
// page it does not own (a browser app window) has gone away.
#pragma once

#include <chrono>
#include <mutex>

namespace kvhost {

class Alive {
public:
    using Clock = std::chrono::steady_clock;

    Alive() : changed_(Clock::now()) {}
    void add(int delta);
    // True when no stream is open and either the last one closed more than
    // afterClose ago, or none ever opened and start lies more than
    // neverConnected back.
    bool idle(Clock::time_point start, Clock::duration afterClose, Clock::duration neverConnected) const;
    int open() const;
    // True once any stream has been opened.
    bool ever() const;

private:
    mutable std::mutex mu_;
    int open_ = 0;
    bool ever_ = false;
    Clock::time_point changed_;
};

}  // namespace kvhost
