// The wait for a restarted device: rounds of discovery on injected adapters
// with an injected clock, and one run over real GVCP inside a loopback-only
// network namespace.
#include "GvcpResponder.h"
#include "LoopbackNamespace.h"
#include "camerafeatures/DeviceReappearWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zk::DeviceReappearEnvironment;

// A single adapter with a single address means one discover call per round, which lets the tests
// count rounds by counting calls.
std::vector<zk::NetworkAdapterInfo> LoopbackAdapter() {
    zk::NetworkAdapterInfo lo;
    lo.adapterName = "lo";
    lo.addAddress("127.0.0.1", "0.0.0.0", "255.255.255.0");
    return {lo};
}

// A device that answers in the rounds marked true; each round takes `step`
// of the injected clock.
struct ScriptedDevice {
    // The last entry repeats once the list is used up, so {false} is a device that stays down. The
    // list must not be empty, since back() is called on it.
    std::vector<bool> answers;
    std::chrono::milliseconds step{1000};
    size_t rounds = 0;
    std::chrono::milliseconds now{0};

    // The lambdas hold this, so the device must stay in place for as long as the environment is
    // used.
    DeviceReappearEnvironment Environment() {
        DeviceReappearEnvironment env;
        env.adapters = LoopbackAdapter;
        env.clock = [this] { return now; };
        env.discover = [this](const std::string& ip, const std::string& mask) {
            EXPECT_EQ(ip, "127.0.0.1");
            EXPECT_EQ(mask, "255.255.255.0");
            const bool up = rounds < answers.size() ? answers[rounds] : answers.back();
            ++rounds;
            now += step;
            // OTHER01 answers in every round, so a non-empty reply is not enough; the serial
            // number has to match.
            return up ? std::vector<std::string>{"OTHER01", "TS000001"} : std::vector<std::string>{"OTHER01"};
        };
        return env;
    }
};

TEST(DeviceReappear, RoundsOfDiscovery) {
    struct Row {
        const char* fault;
        std::vector<bool> answers;
        int32_t result;
        size_t rounds;
    };
    // Each round takes 1 s under the default limits. {true} is accepted after 10 rounds, with the
    // clock at 10 s, though it was never seen down; {false} is given up after 301 rounds, at 301
    // s. In {true, false, true} the first answer does not count, because the device has not yet
    // been away.
    const Row rows[] = {
        {"the return after the vanish is missed", {false, false, true}, 0, 3},
        {"an answer before the device went down counts as its return", {true, false, true}, 0, 3},
        {"a device that never returns is waited for without end", {false}, zk::kDeviceDidNotReappear, 301},
        {"a device that stays up past the minimum delay is not accepted", {true}, 0, 10},
    };
    for (const Row& row : rows) {
        ScriptedDevice device{row.answers};
        EXPECT_EQ(zk::WaitForDeviceToReappear("TS000001", device.Environment()), row.result) << row.fault;
        EXPECT_EQ(device.rounds, row.rounds) << row.fault;
    }
}

TEST(DeviceReappear, AnotherDevicesAnswerIsNoReturn) {
    DeviceReappearEnvironment env;
    std::chrono::milliseconds now{0};
    env.adapters = LoopbackAdapter;
    env.clock = [&] { return now; };
    env.discover = [&](const std::string&, const std::string&) {
        // Big steps reach the default limit in a few rounds.
        now += 100s;
        // One serial is longer than the wanted one and the other is its beginning, so a comparison
        // by prefix in either direction would fail here.
        return std::vector<std::string>{"TS0000011", "TS00000"};
    };
    EXPECT_EQ(zk::WaitForDeviceToReappear("TS000001", env), zk::kDeviceDidNotReappear);
}

TEST(DeviceReappear, OverGvcpInALoopbackNamespace) {
    ZK_IN_LOOPBACK_NAMESPACE([] {
        std::chrono::milliseconds now{0};
        DeviceReappearEnvironment env;
        env.adapters = LoopbackAdapter;
        env.clock = [&] { return now; };
        // Two rounds take only 2.2 s of the injected clock, far below both 60 s values. Success in
        // round 2 can therefore come only from the device having been seen down first.
        env.limit = 60000ms;
        env.minimumDelay = 60000ms;
        zktest::GvcpResponder::Options options;
        options.device.serialNumber = "TS000001";
        options.device.ip = 0x7F000007; // 127.0.0.7
        options.device.subnetMask = 0xFFFFFF00u;
        options.replyFrom = 0x7F000001;
        // Declared outside the lambda so that the responder made in round 1 is still answering in
        // round 2.
        std::unique_ptr<zktest::GvcpResponder> responder;
        int rounds = 0;
        // Round 1 finds nobody (the device is down); then it is back.
        env.discover = [&](const std::string& ip, const std::string& mask) {
            // Discovery has to run before the responder is created, or round 1 would already find
            // the device.
            const auto serials = DeviceReappearEnvironment::DiscoverSerials(ip, mask);
            if (++rounds == 1) {
                responder = std::make_unique<zktest::GvcpResponder>(options);
                EXPECT_EQ(responder->error(), "");
            }
            now += 1100ms;
            return serials;
        };
        EXPECT_EQ(zk::WaitForDeviceToReappear("TS000001", env), 0);
        EXPECT_EQ(rounds, 2);
    });
}

} // namespace
