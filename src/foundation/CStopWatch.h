// Measures elapsed time on the monotonic clock, so that setting the system
// clock does not change a measured time (time-outs and heartbeats use it).
#pragma once

#include <chrono>

namespace zk {

class CStopWatch {
public:
    CStopWatch()
        : start_(Clock::now()) {}

    // Seconds since construction or the last restart.
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    // The same, then starts again from now.
    double restart() {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return seconds;
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_;
};

} // namespace zk
