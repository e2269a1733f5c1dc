// The heartbeat that keeps a device out of standby while it is open: the
// device's "zkDeviceStandbyTimeout" read every half of its value in whole
// seconds (at least every second) while the System setting
// "StandbyHeartbeatEnable" is on.
//
// The clock is given, so that a test turns it instead of waiting.
//
// Thread safety: one thread (the event listener) uses an object.
#pragma once

#include "genapi/Pointer.h"

#include <cstdint>
#include <functional>

namespace zk {

class LogMsgWriter;

class StandbyHeartbeat {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;
    static constexpr uint64_t kNotComputed = UINT64_MAX;

    // The steady clock of the system.
    static Clock SystemClock();

    // `node` may be null (the device has no such feature: no heartbeat).
    StandbyHeartbeat(GenApi::CIntegerPtr node, Clock clock, LogMsgWriter* log);

    // One look at the clock. When the period has passed since the last
    // beat, the stop-watch restarts and, when `enabled()` says so, the node
    // is read from the device: true then. GenICam exceptions pass on.
    bool Tick(const std::function<bool()>& enabled);
    // The period is computed again from the node at the next tick.
    void Recompute() { period_s_ = kNotComputed; }
    uint64_t GetPeriod_s() const { return period_s_; }

private:
    GenApi::CIntegerPtr node_;
    Clock clock_;
    LogMsgWriter* log_;
    uint64_t start_ms_;
    uint64_t period_s_ = kNotComputed;
};

} // namespace zk
