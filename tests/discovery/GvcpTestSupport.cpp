#include "GvcpTestSupport.h"

#include <gtest/gtest.h>

namespace gvcptest {

std::string Address(int group, int host) {
    return "127.24." + std::to_string(group) + "." + std::to_string(host);
}

void SyncedClient::waitForAnswers(uint32_t) {
    ++broadcasts_;
    for (auto& [responder, perBroadcast] : watched_)
        EXPECT_TRUE(responder->waitForRequests(perBroadcast * broadcasts_)) << "a responder got no command";
}

GvcpResponder::Options ResponderAt(int group, int host, GvcpFault fault) {
    GvcpResponder::Options options;
    options.listenAddress = Ipv4(Address(group, host));
    options.device.ip = options.listenAddress;
    options.device.subnetMask = 0xFFFFFF00u;
    options.device.mac = 0x00000c0f00000000ull | (uint64_t(group) << 8) | uint64_t(host);
    options.device.serialNumber = "SN" + std::to_string(group) + "-" + std::to_string(host);
    options.fault = fault;
    return options;
}

std::vector<DiscoveryRecord> UnicastDiscovery(zk::GigEVision::GigEVisionClient& client, int group,
                                              const std::vector<std::string>& destinations,
                                              std::vector<ReceivedAnswer>* answers) {
    std::vector<zk::GigEVision::BroadcastTarget> targets;
    for (const std::string& destination : destinations)
        targets.push_back({Address(group, 1), "255.255.255.0", {}, Ipv4(destination)});
    std::vector<ReceivedAnswer> received;
    client.Broadcast(targets, received, zk::GigEVision::kDiscoveryAnswerSize,
                     zk::GigEVision::kDiscoveryCommand, 50, zk::GigEVision::kFlagAcknowledge);
    std::vector<DiscoveryRecord> records;
    zk::GigEVision::AppendDiscoveryRecords(received, records);
    if (answers)
        *answers = received;
    return records;
}

GvcpLog::GvcpLog()
    : zktest::LogCapture("gvcptest", "zkGvcpTestFlags.zkd",
                         "<DebugWriter name=\"gvcptest\" flags=\"1111100\" outputmask=\"1\" />") {}

} // namespace gvcptest
