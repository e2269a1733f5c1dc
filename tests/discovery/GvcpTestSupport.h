// Helpers of the GigE Vision discovery tests: a client whose wait ends when
// the responders have handled the commands (so no test depends on how fast
// the machine is), unicast discovery, and the log capture.
#pragma once

#include "GvcpResponder.h"
#include "LogCapture.h"
#include "discovery/GigEVisionClient.h"

#include <string>
#include <utility>
#include <vector>

namespace gvcptest {

using zk::GigEVision::DiscoveryRecord;
using zk::GigEVision::ReceivedAnswer;
using zktest::GvcpDevice;
using zktest::GvcpFault;
using zktest::GvcpResponder;
using zktest::Ipv4;

// Every test has a /24 of its own below 127.24.0.0: "127.24.<group>.<host>".
std::string Address(int group, int host);

// A client whose wait lasts until each watched responder has handled its
// share of commands of every broadcast so far.
class SyncedClient : public zk::GigEVision::GigEVisionClient {
public:
    explicit SyncedClient(zk::LogMsgWriter* log, uint16_t firstRequestId = 0x1234)
        : GigEVisionClient(log, firstRequestId) {}
    // `responder` receives `perBroadcast` commands from each broadcast.
    void watch(GvcpResponder& responder, size_t perBroadcast = 1) {
        watched_.push_back({&responder, perBroadcast});
    }

protected:
    void waitForAnswers(uint32_t milliseconds) override;

private:
    std::vector<std::pair<GvcpResponder*, size_t>> watched_;
    size_t broadcasts_ = 0;
};

// A responder on Address(group, host) with the device's own address there too.
GvcpResponder::Options ResponderAt(int group, int host, GvcpFault fault = GvcpFault::None);

// Sends DISCOVERY straight to each destination from Address(group, 1) with
// the group's /24 as subnet; returns the records, the answers in `answers`.
std::vector<DiscoveryRecord> UnicastDiscovery(zk::GigEVision::GigEVisionClient& client, int group,
                                              const std::vector<std::string>& destinations,
                                              std::vector<ReceivedAnswer>* answers = nullptr);

// A log writer with every level on, writing to standard output.
class GvcpLog : public zktest::LogCapture {
public:
    GvcpLog();
};

} // namespace gvcptest
