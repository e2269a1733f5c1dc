// Discovery by broadcast, inside a network namespace of each test's own with
// only the loopback interface: the directed and the limited broadcast, and
// the Aravis fake camera as an independent device.
#include "GvcpTestSupport.h"
#include "LoopbackNamespace.h"

#include "discovery/GigEVisionClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace gvcptest {
namespace {

using namespace zk::GigEVision;

// A responder that hears every address of the namespace, broadcasts
// included, and answers from `from`.
GvcpResponder::Options BroadcastResponder(const std::string& from, uint64_t mac, const std::string& serial) {
    GvcpResponder::Options options;
    options.listenAddress = 0;
    options.replyFrom = Ipv4(from);
    options.device.ip = Ipv4(from);
    options.device.mac = mac;
    options.device.serialNumber = serial;
    return options;
}

struct DirectedRow {
    const char* guards;
    const char* mask;
    const char* destination;
    int responders; // a plain address reaches one of the shared listeners, a broadcast all
};
void PrintTo(const DirectedRow& row, std::ostream* os) {
    *os << row.guards;
}

class GvcpDirectedBroadcast : public testing::TestWithParam<DirectedRow> {};

TEST_P(GvcpDirectedBroadcast, GoesToAddressOrNotMaskAndFindsTheDevices) {
    const DirectedRow row = GetParam();
    ZK_IN_LOOPBACK_NAMESPACE([row] {
        std::vector<std::unique_ptr<GvcpResponder>> responders;
        for (int i = 0; i < row.responders; ++i) {
            responders.push_back(std::make_unique<GvcpResponder>(
                BroadcastResponder("127.0.0." + std::to_string(i + 2), 0x0c0f00000010ull + uint64_t(i),
                                   "DIR" + std::to_string(i))));
            ASSERT_EQ(responders.back()->error(), "");
        }
        SyncedClient client(nullptr);
        for (auto& responder : responders)
            client.watch(*responder);
        std::vector<DiscoveryRecord> records;
        DiscoverDevices(client, records, 50, "127.0.0.1", row.mask, false);
        ASSERT_EQ(records.size(), responders.size()) << row.guards;
        std::set<std::string> serials;
        for (const auto& record : records)
            serials.insert(record.serialNumber());
        EXPECT_EQ(serials.size(), responders.size());
        for (auto& responder : responders) {
            const auto requests = responder->requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].destination, Ipv4(row.destination)) << row.guards;
            EXPECT_EQ(requests[0].flags(), kFlagAcknowledge);
            EXPECT_EQ(requests[0].command(), kDiscoveryCommand);
            EXPECT_EQ(requests[0].bytes.size(), 8u);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, GvcpDirectedBroadcast,
                         testing::Values(DirectedRow{"the loopback network's broadcast", "255.0.0.0",
                                                     "127.255.255.255", 2},
                                         DirectedRow{"a /16 mask", "255.255.0.0", "127.0.255.255", 1},
                                         DirectedRow{"a /24 mask", "255.255.255.0", "127.0.0.255", 1}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(GvcpLimitedBroadcast, SendsBothTargetsInTwoRoundsAndKeepsOneRecordPerDevice) {
    ZK_IN_LOOPBACK_NAMESPACE([] {
        GvcpResponder first(BroadcastResponder("127.0.0.2", 0x0c0f00000021ull, "LIM-A"));
        GvcpResponder second(BroadcastResponder("127.0.0.3", 0x0c0f00000022ull, "LIM-B"));
        ASSERT_EQ(first.error() + second.error(), "");
        SyncedClient client(nullptr);
        client.watch(first, 2);
        client.watch(second, 2);
        std::vector<DiscoveryRecord> records;
        DiscoverDevices(client, records, 50, "127.0.0.1", "255.0.0.0", true);
        ASSERT_EQ(records.size(), 2u) << "eight answers, two devices";
        EXPECT_NE(records[0].serialNumber(), records[1].serialNumber());
        for (const GvcpResponder* responder : {&first, &second}) {
            std::vector<std::pair<uint32_t, uint8_t>> seen;
            for (const auto& request : responder->requests())
                seen.emplace_back(request.destination, request.flags());
            ASSERT_EQ(seen.size(), 4u);
            // Each round sends to both targets; the order of arrival within a
            // round is the sender's, but rounds do not mix.
            const std::set<std::pair<uint32_t, uint8_t>> round1(seen.begin(), seen.begin() + 2);
            const std::set<std::pair<uint32_t, uint8_t>> round2(seen.begin() + 2, seen.end());
            EXPECT_EQ(round1, (std::set<std::pair<uint32_t, uint8_t>>{{Ipv4("127.255.255.255"), 0x01},
                                                                      {0xFFFFFFFFu, 0x01}}));
            EXPECT_EQ(round2, (std::set<std::pair<uint32_t, uint8_t>>{{Ipv4("127.255.255.255"), 0x11},
                                                                      {0xFFFFFFFFu, 0x11}}));
        }
    });
}

TEST(GvcpLimitedBroadcast, AnAnswerFromAnotherNetworkIsDropped) {
    ZK_IN_LOOPBACK_NAMESPACE([] {
        ASSERT_EQ(zktest::AddLoopbackAddress(1, "10.24.0.5", "255.255.255.255"), "");
        GvcpResponder foreign(BroadcastResponder("10.24.0.5", 0x0c0f00000031ull, "FOREIGN"));
        GvcpResponder local(BroadcastResponder("127.0.0.2", 0x0c0f00000032ull, "LOCAL"));
        ASSERT_EQ(foreign.error() + local.error(), "");
        GvcpLog log;
        SyncedClient client(log.writer());
        client.watch(foreign, 2);
        client.watch(local, 2);
        std::vector<DiscoveryRecord> records;
        const std::string text =
            log.Capture([&] { DiscoverDevices(client, records, 50, "127.0.0.1", "255.0.0.0", true); });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].serialNumber(), "LOCAL");
        EXPECT_NE(text.find("Answer from 10.24.0.5, outside the sending adapter's subnet"), std::string::npos)
            << text;
    });
}

// ---- the Aravis fake camera -----------------------------------------------------------------

constexpr const char kFakeCamera[] = "/usr/bin/arv-fake-gv-camera-0.8";

pid_t StartFakeCamera(const char* address, const char* serial) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(kFakeCamera, kFakeCamera, "-i", address, "-s", serial, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(GvcpFakeCamera, IsFoundWithItsSerialModelAndOwnAddress) {
    if (::access(kFakeCamera, X_OK) != 0)
        GTEST_SKIP() << kFakeCamera << " is not installed (Debian package aravis-tools)";
    ZK_IN_LOOPBACK_NAMESPACE([] {
        ASSERT_EQ(zktest::AddLoopbackAddress(1, "127.0.0.2", "255.0.0.0"), "");
        const pid_t camera = StartFakeCamera("127.0.0.2", "ZK24FAKE");
        ASSERT_GT(camera, 0);
        zk::GigEVision::GigEVisionClient client(nullptr);
        std::vector<DiscoveryRecord> records;
        bool exited = false;
        // The camera needs a moment to listen; ask until it answers.
        for (int attempt = 0; attempt < 100 && records.empty() && !exited; ++attempt) {
            DiscoverDevices(client, records, 100, "127.0.0.1", "255.0.0.0", true);
            int status = 0;
            exited = ::waitpid(camera, &status, WNOHANG) == camera;
        }
        std::vector<ReceivedAnswer> answers;
        for (int attempt = 0; attempt < 20 && answers.empty() && !exited; ++attempt)
            client.Broadcast({{"127.0.0.1", "255.0.0.0", {}, kLimitedBroadcast}}, answers,
                             kDiscoveryAnswerSize, kDiscoveryCommand, 100,
                             kFlagAcknowledge | kFlagBroadcastAcknowledge);
        if (!exited) {
            ::kill(camera, SIGTERM);
            ::waitpid(camera, nullptr, 0);
        }
        ASSERT_FALSE(exited) << "the fake camera ended early";
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].serialNumber(), "ZK24FAKE");
        EXPECT_EQ(records[0].modelName(), "Fake");
        EXPECT_EQ(records[0].manufacturerName(), "Aravis");
        EXPECT_EQ(records[0].currentIP(), Ipv4("127.0.0.2")) << "the device's own address, not the source";
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(ntohl(answers[0].source.sin_addr.s_addr), Ipv4("127.0.0.1"))
            << "the camera answers the limited broadcast from the first loopback address";
    });
}

} // namespace
} // namespace gvcptest
