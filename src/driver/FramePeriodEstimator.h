// Estimates the frame period of a device from the requests it delivers: from
// the device's time stamps when it sends them, otherwise from the time
// between deliveries on the monotonic clock. With frame ids the first
// interval is taken as the period; without them a period is accepted once
// five intervals in a row lie within 20 % of a candidate. Later intervals
// are smoothed in (0.7 old, 0.3 new).
//
// Differences of time stamps and frame ids are signed: a device whose clock
// or frame counter goes back (reset, reconnect) ends that update instead of
// producing a huge interval or billions of lost frames.
//
// Thread safety: none; the driver guards its estimator with its statistics
// lock.
#pragma once

#include "foundation/CStopWatch.h"

#include <cstdint>

namespace zk {

class CFramePeriodEstimator {
public:
    static constexpr uint64_t kNoFrameId = ~uint64_t(0);

    // One delivered request: the device's time stamp in µs (0: the device
    // sends none) and its frame id (kNoFrameId: none).
    void Update(uint64_t timeStamp_us, uint64_t frameId);
    // Forgets period, candidate, lost frames, last time stamp and last frame
    // id; the confirmations of the candidate are kept.
    void Clear();
    // True when a period is known and more than ten periods have passed
    // since the last update.
    bool IsIdle() const;

    // The estimated period in seconds; 0 while unknown.
    double GetPeriod() const { return period_; }
    double GetCandidate() const { return candidate_; }
    uint32_t GetConfirmations() const { return confirmations_; }
    uint32_t GetLostFrames() const { return lostFrames_; }
    uint64_t GetLastFrameId() const { return lastFrameId_; }

private:
    CStopWatch stopWatch_;
    double period_ = 0.0;
    double candidate_ = 0.0;
    uint32_t confirmations_ = 0;
    uint32_t lostFrames_ = 0;
    uint64_t lastTimeStamp_ = 0;
    uint64_t lastFrameId_ = kNoFrameId;
};

} // namespace zk
