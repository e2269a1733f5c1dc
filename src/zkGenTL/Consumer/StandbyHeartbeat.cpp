/*
 * Turns clock readings into reads of the device: Tick works out the period once from the node,
 * compares it with the time since the last beat, and reads the node when both the period and the
 * caller's callback allow it.
 */
#include "zkGenTL/Consumer/StandbyHeartbeat.h"

#include "foundation/LogMsgWriter.h"
#include "genapi/GenApi.h"

#include <chrono>

namespace zk {

StandbyHeartbeat::Clock StandbyHeartbeat::SystemClock() {
    return [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    };
}

StandbyHeartbeat::StandbyHeartbeat(GenApi::CIntegerPtr node, Clock clock, LogMsgWriter* log)
    : node_(std::move(node))
    , clock_(clock ? std::move(clock) : SystemClock())
    , log_(log)
    , start_ms_(clock_()) {}

bool StandbyHeartbeat::Tick(const std::function<bool()>& enabled) {
    if (!node_.IsValid())
        return false;
    if (period_s_ == kNotComputed) {
        if (!GenApi::IsReadable(node_))
            return false;
        const int64_t value = node_->GetValue(false, false);
        if (value < 1 && log_)
            log_->writeWarning("%s: The device reports a standby time-out of %lld s; a heartbeat is sent "
                               "every second.\n",
                               "zk::CGenTLFunc::ThreadEventListener", static_cast<long long>(value));
        // Half the time-out, rounded down: 10 gives 5 and 3 gives 1; 0 and 1 would give 0 and are
        // raised to 1.
        period_s_ = value < 2 ? 1 : static_cast<uint64_t>(value / 2);
    }
    // The clock first: this runs after every event of the device, and the
    // node's access mode is asked only when a beat is due.
    const uint64_t now = clock_();
    // Counted in whole seconds: 4999 ms are 4, short of a period of 5.
    if (now < start_ms_ || (now - start_ms_) / 1000 < period_s_)
        return false;
    if (!GenApi::IsReadable(node_))
        return false;
    // Restarted before enabled() is asked, so a switched-off heartbeat asks once per period, not
    // at every tick.
    start_ms_ = now;
    if (!enabled())
        return false;
    node_->GetValue(false, false);
    return true;
}

} // namespace zk
