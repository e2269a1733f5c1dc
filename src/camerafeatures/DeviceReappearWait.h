// The wait for a GigE Vision device to come back after it restarted (after
// a firmware or description-file update): GVCP discovery on every host
// adapter until an answer carries the device's serial number.
//
// A device still answering right after the restart was asked for has not
// gone down yet: an answer counts only once a round found the device gone,
// or once the minimum delay has passed since the wait began.
//
// The adapter list, the discovery round, the clock and the limits are
// injectable, so tests run it on loopback responders and a clock of their own.
//
// Thread safety: one wait per call; nothing is shared between calls.
#pragma once

#include "foundation/NetworkAdapters.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zk {

class LogMsgWriter;

struct DeviceReappearEnvironment {
    using Clock = std::function<std::chrono::milliseconds()>;
    using Adapters = std::function<std::vector<NetworkAdapterInfo>()>;
    // The serial numbers that answered one discovery from the adapter
    // address `ip` with subnet mask `mask`.
    using Discover = std::function<std::vector<std::string>(const std::string& ip, const std::string& mask)>;

    Adapters adapters; // default: the host's adapters
    Discover discover; // default: DISCOVERY with a wait of kDiscoveryWait_ms
    Clock clock;       // default: a steady clock
    std::chrono::milliseconds limit{300000};
    std::chrono::milliseconds minimumDelay{10000};
    LogMsgWriter* log = nullptr; // not owned; null: no log lines

    static constexpr uint32_t kDiscoveryWait_ms = 1100;
    // The default discovery round.
    static std::vector<std::string> DiscoverSerials(const std::string& ip, const std::string& mask);
};

constexpr int32_t kDeviceDidNotReappear = -2134;

// 0 once the device with `serial` answers again, kDeviceDidNotReappear when
// it has not after the limit.
int32_t WaitForDeviceToReappear(const std::string& serial, const DeviceReappearEnvironment& environment);

} // namespace zk
