/*
 * Waits for a restarted device by running discovery rounds over the host's adapters until its
 * serial number counts as back. Each round goes through Answers, which stops at the first match,
 * while WaitForDeviceToReappear remembers whether some round came back without the serial. Unset
 * functions in the environment are replaced by the real adapters, discovery and clock before the
 * first round.
 */
#include "camerafeatures/DeviceReappearWait.h"

#include "discovery/GigEVision.h"
#include "discovery/GigEVisionClient.h"
#include "foundation/Ezk.h"
#include "foundation/LogMsgWriter.h"

#include <thread>

namespace zk {
namespace {

std::vector<NetworkAdapterInfo> HostAdapters() {
    std::vector<NetworkAdapterInfo> adapters;
    EnumerateNetworkAdapters(adapters);
    return adapters;
}

std::chrono::milliseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Whether any adapter's discovery found the serial.
bool Answers(const std::string& serial, const DeviceReappearEnvironment::Adapters& adapters,
             const DeviceReappearEnvironment::Discover& discover, LogMsgWriter* log) {
    for (const NetworkAdapterInfo& adapter : adapters()) {
        // Addresses and masks are paired by index, so an address without a mask at the same index
        // is left out.
        for (size_t i = 0; i < adapter.ipAddresses.size() && i < adapter.subnetMasks.size(); ++i) {
            const std::string& ip = adapter.ipAddresses[i];
            if (ip.empty() || ip == "0.0.0.0")
                continue;
            // Caught per address, so one failing interface does not end the round for the others.
            try {
                for (const std::string& s : discover(ip, adapter.subnetMasks[i]))
                    if (s == serial)
                        return true;
            } catch (const Ezk& e) {
                if (log)
                    log->writeWarning("%s: discovery from %s failed: %s(%d)\n", "zk::WaitForDeviceToReappear",
                                      ip.c_str(), e.getMessage().c_str(), e.getErrorCode());
            }
        }
    }
    return false;
}

} // namespace

std::vector<std::string> DeviceReappearEnvironment::DiscoverSerials(const std::string& ip,
                                                                    const std::string& mask) {
    GigEVision::GigEVisionClient client(nullptr);
    std::vector<GigEVision::DiscoveryRecord> records;
    GigEVision::DiscoverDevices(client, records, kDiscoveryWait_ms, ip, mask, false);
    std::vector<std::string> serials;
    for (const auto& record : records)
        serials.push_back(record.serialNumber());
    return serials;
}

int32_t WaitForDeviceToReappear(const std::string& serial, const DeviceReappearEnvironment& environment) {
    const auto adapters =
        environment.adapters ? environment.adapters : DeviceReappearEnvironment::Adapters(HostAdapters);
    const auto discover =
        environment.discover
            ? environment.discover
            : DeviceReappearEnvironment::Discover(&DeviceReappearEnvironment::DiscoverSerials);
    const auto clock = environment.clock ? environment.clock : DeviceReappearEnvironment::Clock(SteadyNow);
    const std::chrono::milliseconds start = clock();
    bool gone = false;
    for (;;) {
        const bool answers = Answers(serial, adapters, discover, environment.log);
        // Measured after the round, so the time spent in discovery counts towards both limits.
        const std::chrono::milliseconds waited = clock() - start;
        if (!answers)
            gone = true;
        else if (gone || waited >= environment.minimumDelay)
            return 0;
        // Tested after the answer, so a device found in a round that overran the limit still
        // returns 0. With the defaults, an answer at 4 s without a gap keeps the loop going, and
        // one at 10 s is accepted.
        if (waited > environment.limit)
            return kDeviceDidNotReappear;
        if (answers && !environment.clock)
            // Still up: the answer came at once, so pace the rounds.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace zk
