#include "driver/FramePeriodEstimator.h"

#include <cmath>

namespace zk {

void CFramePeriodEstimator::Update(uint64_t timeStamp_us, uint64_t frameId) {
    double dt = 0.0;
    if (timeStamp_us != 0) {
        if (frameId == kNoFrameId) {
            lastFrameId_ = kNoFrameId;
        } else if (lastFrameId_ != kNoFrameId) {
            // Frames missing between the two ids; a counter that went back
            // loses nothing.
            const int32_t gap = static_cast<int32_t>(static_cast<uint32_t>(frameId - lastFrameId_ - 1));
            if (gap > 0)
                lostFrames_ += static_cast<uint32_t>(gap);
        }
        const int64_t delta = static_cast<int64_t>(timeStamp_us - lastTimeStamp_);
        lastTimeStamp_ = timeStamp_us;
        stopWatch_.restart();
        if (delta < 0)
            return;
        dt = static_cast<double>(delta) / 1000000.0;
    } else {
        dt = stopWatch_.restart();
    }

    const bool frameIdKnown = lastFrameId_ != kNoFrameId;
    if (period_ != 0.0) {
        if (!frameIdKnown && dt >= 10.0 * period_ && dt >= 5.0) {
            // A pause this long starts a new estimate.
            period_ = candidate_ = 0.0;
            confirmations_ = 0;
            lostFrames_ = 0;
            lastTimeStamp_ = 0;
            lastFrameId_ = frameId;
            return;
        }
        if (!frameIdKnown && dt - period_ > period_)
            lostFrames_ += static_cast<uint32_t>(std::lround(dt / period_) - 1);
        period_ = 0.7 * period_ + 0.3 * dt;
    } else if (!frameIdKnown) {
        if (std::fabs(candidate_ - dt) > 0.2 * dt) {
            candidate_ = dt;
            confirmations_ = 0;
        } else if (++confirmations_ >= 5) {
            period_ = candidate_;
        }
    } else {
        period_ = dt;
    }
    lastFrameId_ = frameId;
}

void CFramePeriodEstimator::Clear() {
    period_ = candidate_ = 0.0;
    lostFrames_ = 0;
    lastTimeStamp_ = 0;
    lastFrameId_ = kNoFrameId;
}

bool CFramePeriodEstimator::IsIdle() const {
    return period_ != 0.0 && stopWatch_.elapsed() > 10.0 * period_;
}

} // namespace zk
