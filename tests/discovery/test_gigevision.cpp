// The GVCP client against loopback responders: header bytes and limits, the
// register sizes, request ids, unicast discovery and every malformed answer.
#include "GvcpTestSupport.h"

#include "discovery/GigEVision.h"
#include "discovery/GigEVisionClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <set>

namespace gvcptest {
namespace {

using namespace zk::GigEVision;

// ---- header writer --------------------------------------------------------------------------

struct HeaderRow {
    // Says what the row protects and is printed with a failure, since the generated test names are
    // just Row0, Row1 and so on.
    const char* guards;
    uint16_t command;
    uint8_t flags;
    uint16_t requestId;
    // Counts the eight header bytes too, so the length field in the expected bytes is smaller by
    // 8.
    uint32_t totalLength;
    std::array<uint8_t, 8> expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// HeaderRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const HeaderRow& row, std::ostream* os) {
    *os << row.guards;
}

class GvcpHeader : public testing::TestWithParam<HeaderRow> {};

TEST_P(GvcpHeader, WritesBigEndianFieldsAndZeroesOnlyTheMessage) {
    const HeaderRow& row = GetParam();
    // The buffer is longer than the largest message of 548 bytes, and the filler is not zero. So
    // both a payload byte left uncleared and a byte written behind the message show up.
    std::vector<uint8_t> buffer(600, 0xAB);
    ASSERT_TRUE(
        PrepareGVCPHeader(row.command, nullptr, row.flags, row.requestId, buffer.data(), row.totalLength));
    EXPECT_TRUE(std::equal(row.expected.begin(), row.expected.end(), buffer.begin()));
    // For a message of 8 bytes this loop has nothing to check, and the next one begins right
    // behind the header.
    for (size_t i = 8; i < row.totalLength; ++i)
        ASSERT_EQ(buffer[i], 0) << "payload byte " << i << " not zeroed";
    for (size_t i = row.totalLength; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAB) << "byte " << i << " behind the message written";
}

// Bytes 4 and 5 hold the payload length, high byte first. A total of 20 gives 12, or 0x00 0x0C; a
// total of 548 gives 540, or 0x02 0x1C. Values above 255 in command, length and id are there to
// expose swapped bytes. The tests are named by index because the descriptions contain spaces and
// commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Rows, GvcpHeader,
    testing::Values(
        HeaderRow{"discovery, header only", 2, 0x01, 1, 8, {0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}},
        HeaderRow{"broadcast flag and a high id byte",
                  2,
                  0x11,
                  0xBEEF,
                  8,
                  {0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0xBE, 0xEF}},
        HeaderRow{"command above 255, payload length",
                  0x0100,
                  0x80,
                  0x0102,
                  20,
                  {0x42, 0x80, 0x01, 0x00, 0x00, 0x0C, 0x01, 0x02}},
        HeaderRow{"the largest message: 540 payload bytes",
                  0x0086,
                  0x01,
                  0xFFFF,
                  548,
                  {0x42, 0x01, 0x00, 0x86, 0x02, 0x1C, 0xFF, 0xFF}}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(GvcpHeaderLimits, AboveTheLargestMessageThrowsNamingBothLengths) {
    std::vector<uint8_t> buffer(600, 0xAB);
    try {
        // 549 is the first length refused; the last row of the table above shows that 548 still
        // passes.
        PrepareGVCPHeader(2, nullptr, 1, 1, buffer.data(), 549);
        FAIL() << "no exception";
    } catch (const zk::EGigEPacketTooLarge& e) {
        EXPECT_EQ(e.getMessage(), "Too much data. Allowed: 548, given: 549");
        EXPECT_EQ(e.getErrorCode(), -1);
    }
    EXPECT_EQ(buffer[0], 0xAB) << "nothing written";
    // The largest 32-bit length guards the comparison against overflow: had a header size been
    // added to it first, the sum would wrap to a small number and pass.
    EXPECT_THROW(PrepareGVCPHeader(2, nullptr, 1, 1, buffer.data(), 0xFFFFFFFFu), zk::EGigEVision);
}

TEST(GvcpHeaderLimits, BelowAHeaderIsRefusedWithALogLineAndNothingWritten) {
    GvcpLog log;
    // 7 is the largest length refused, as 8 is accepted in the first row of the header table; 0
    // would underflow if the header size were subtracted before the check.
    for (uint32_t length : {0u, 7u}) {
        std::vector<uint8_t> buffer(16, 0xAB);
        // Starts as true so that the false expected below can come from nowhere but the call.
        bool written = true;
        const std::string text =
            log.Capture([&] { written = PrepareGVCPHeader(2, log.writer(), 1, 1, buffer.data(), length); });
        EXPECT_FALSE(written);
        EXPECT_NE(text.find("zk::GigEVision::PrepareGVCPHeader: ERROR: Not enough data. Given: " +
                            std::to_string(length) + ", need at least(for header 8)"),
                  std::string::npos)
            << text;
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), 16);
    }
}

// ---- register sizes -------------------------------------------------------------------------

TEST(GvcpRegisterSize, TheBootstrapTableAndFourEverywhereElse) {
    struct Row {
        uint32_t address;
        uint32_t size;
    };
    // Only the exact start address of a block yields its size. 0x0200 gives 512, but 0x0204, which
    // lies inside that block, gives 4, and so does the highest address possible.
    const Row rows[] = {
        {0x0000, 4},    {0x0024, 4},   {0x0018, 12},    {0x8CCC, 12},  {0x00D8, 16},   {0x00E8, 16},
        {0x0D70, 16},   {0x0914, 24},  {0x0048, 32},    {0x0068, 32},  {0x0088, 32},   {0x00A8, 48},
        {0x0604, 72},   {0x0980, 124}, {0x0A18, 232},   {0x00F8, 264}, {0x07F4, 268},  {0x0B20, 480},
        {0x0200, 512},  {0x0400, 512}, {0x0204, 4},     {0x8CF0, 784}, {0x9200, 1536}, {0x9808, 8},
        {0x9818, 2008}, {0x0934, 4},   {0xFFFFFFFF, 4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GetRegisterSize(row.address), row.size) << std::hex << "address 0x" << row.address;
}

// ---- request ids ----------------------------------------------------------------------------

TEST(GvcpRequestId, CountsOnAcrossBroadcastsAndSkipsZeroWhenItWraps) {
    GvcpResponder responder(ResponderAt(1, 2));
    ASSERT_EQ(responder.error(), "");
    // Two ids before the end of the 16-bit range, so that the first call uses up 0xFFFE and 0xFFFF
    // and the second one has to wrap.
    SyncedClient client(nullptr, 0xFFFE);
    client.watch(responder, 2);
    const std::string to = Address(1, 2);
    // The same destination is named twice to send two requests in one call. Both answers describe
    // one device, hence the single record.
    EXPECT_EQ(UnicastDiscovery(client, 1, {to, to}).size(), 1u);
    EXPECT_EQ(UnicastDiscovery(client, 1, {to, to}).size(), 1u) << "the id after the wrap is answered";
    std::vector<uint16_t> ids;
    for (const auto& request : responder.requests())
        ids.push_back(request.requestId());
    EXPECT_EQ(ids, (std::vector<uint16_t>{0xFFFE, 0xFFFF, 1, 2}));
    // The client holds the id for its next request, not the one it used last.
    EXPECT_EQ(client.getRequestId(), 3);
}

TEST(GvcpRequestId, ZeroIsNeverTheFirstAndClientsDoNotAllStartAlike) {
    // A start value of 0 is moved on to 1, in line with the wrap above, where 0 is left out too.
    EXPECT_EQ(SyncedClient(nullptr, 0).getRequestId(), 1);
    std::set<uint16_t> first;
    for (int i = 0; i < 16; ++i) {
        const uint16_t id = zk::GigEVision::GigEVisionClient(nullptr).getRequestId();
        EXPECT_NE(id, 0);
        first.insert(id);
    }
    // Two different values among sixteen are enough, so a chance repeat does not fail the test.
    EXPECT_GT(first.size(), 1u) << "every client starts at the same id, so a stale answer matches";
}

// ---- unicast discovery ----------------------------------------------------------------------

TEST(GvcpUnicastDiscovery, DecodesEveryFieldOfTheDevice) {
    GvcpResponder::Options options = ResponderAt(2, 7);
    // A reference into the options, so the fields have to be filled in before the responder is
    // constructed from them further down.
    GvcpDevice& d = options.device;
    d.versionMajor = 1;
    d.versionMinor = 2;
    d.deviceMode = 0x80000001u;
    // The 48 bits of the MAC sit in the low end of the 64-bit value. On the wire they are split in
    // two: 0xA1B2 in the high field and 0xC3D4E5F6 in the low one, which are checked separately
    // below.
    d.mac = 0x0000A1B2C3D4E5F6ull;
    d.supportedIPConfig = 0x80000007u;
    d.currentIPConfig = 0x00000005u;
    d.subnetMask = 0xFFFFFF00u;
    d.gateway = Ipv4("127.24.2.254");
    // This text is 32 characters long and so fills the field without room for a NUL. It comes back
    // one letter shorter, ending in "nam".
    d.manufacturerName = "Manufacturer with a 31 char name";
    d.modelName = "Model X";
    d.deviceVersion = "v7.1 build 42";
    d.manufacturerInfo = "information of the maker";
    d.serialNumber = "SERIAL-0000077";
    d.userDefinedName = "bench camera";
    GvcpResponder responder(options);
    ASSERT_EQ(responder.error(), "");
    SyncedClient client(nullptr);
    client.watch(responder);
    std::vector<ReceivedAnswer> answers;
    const auto records = UnicastDiscovery(client, 2, {Address(2, 7)}, &answers);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    // 256 bytes are the 8 of the header and the 248 of payload that the length field announces
    // below.
    EXPECT_EQ(answers[0].data.size(), 256u);
    EXPECT_EQ(ntohl(answers[0].source.sin_addr.s_addr), Ipv4(Address(2, 7)));

    const DiscoveryRecord& r = records[0];
    EXPECT_EQ(r.u16(DiscoveryRecord::kStatus), 0);
    EXPECT_EQ(r.u16(DiscoveryRecord::kAnswer), 3);
    EXPECT_EQ(r.u16(DiscoveryRecord::kLength), 248);
    // The answer repeats the id of its request, and 0x1234 is what this client starts with when no
    // other id is given.
    EXPECT_EQ(r.u16(DiscoveryRecord::kAckId), 0x1234);
    EXPECT_EQ(r.u16(DiscoveryRecord::kVersionMajor), 1);
    EXPECT_EQ(r.u16(DiscoveryRecord::kVersionMinor), 2);
    EXPECT_EQ(r.u32(DiscoveryRecord::kDeviceMode), 0x80000001u);
    EXPECT_EQ(r.mac(), 0x0000A1B2C3D4E5F6ull);
    EXPECT_EQ(r.u16(DiscoveryRecord::kMACHigh), 0xA1B2);
    EXPECT_EQ(r.u32(DiscoveryRecord::kMACLow), 0xC3D4E5F6u);
    EXPECT_EQ(r.u32(DiscoveryRecord::kSupportedIPConfig), 0x80000007u);
    EXPECT_EQ(r.u32(DiscoveryRecord::kCurrentIPConfig), 0x00000005u);
    EXPECT_EQ(r.currentIP(), Ipv4("127.24.2.7"));
    EXPECT_EQ(r.subnetMask(), 0xFFFFFF00u);
    EXPECT_EQ(r.gateway(), Ipv4("127.24.2.254"));
    EXPECT_EQ(r.manufacturerName(), "Manufacturer with a 31 char nam") << "31 characters and the NUL";
    EXPECT_EQ(r.modelName(), "Model X");
    EXPECT_EQ(r.deviceVersion(), "v7.1 build 42");
    EXPECT_EQ(r.manufacturerInfo(), "information of the maker");
    EXPECT_EQ(r.serialNumber(), "SERIAL-0000077");
    EXPECT_EQ(r.userDefinedName(), "bench camera");
    // The texts stand unchanged at their offsets, where callers compare them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + 224)), "SERIAL-0000077");
}

TEST(GvcpUnicastDiscovery, SeveralRespondersAreFoundOnceEachInTheOrderAccepted) {
    // Pointers keep the responders in place while the vector grows, after the client has been told
    // of the earlier ones. Declared before the client, the vector is also destroyed after it.
    std::vector<std::unique_ptr<GvcpResponder>> responders;
    SyncedClient client(nullptr);
    std::vector<std::string> destinations;
    for (int host : {2, 3, 4}) {
        responders.push_back(std::make_unique<GvcpResponder>(ResponderAt(3, host)));
        ASSERT_EQ(responders.back()->error(), "");
        client.watch(*responders.back());
        destinations.push_back(Address(3, host));
    }
    const auto records = UnicastDiscovery(client, 3, destinations);
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Hosts start at 2, so index 0 belongs to SN3-2 and index 2 to SN3-4.
        EXPECT_EQ(records[i].serialNumber(), "SN3-" + std::to_string(i + 2));
        EXPECT_EQ(records[i].currentIP(), Ipv4(destinations[i]));
    }
}

TEST(GvcpUnicastDiscovery, OneDeviceAnsweringTwiceOrTwoAnswersOfOneMACGiveOneRecord) {
    GvcpResponder twice(ResponderAt(4, 2, GvcpFault::Duplicate));
    GvcpResponder::Options sameMAC = ResponderAt(4, 3);
    // Host 3 takes over the MAC of host 2 but keeps its own serial number, which tells below whose
    // answer was kept.
    sameMAC.device.mac = ResponderAt(4, 2).device.mac;
    GvcpResponder other(sameMAC);
    GvcpResponder distinct(ResponderAt(4, 4));
    // The joined text is empty only if none of the responders reports an error, so one check
    // covers all three.
    ASSERT_EQ(twice.error() + other.error() + distinct.error(), "");
    SyncedClient client(nullptr);
    client.watch(twice);
    client.watch(other);
    client.watch(distinct);
    std::vector<ReceivedAnswer> answers;
    const auto records = UnicastDiscovery(client, 4, {Address(4, 2), Address(4, 3), Address(4, 4)}, &answers);
    // Two answers from the first responder and one from each of the others. Duplicates are still
    // present in this list; they are merged by MAC when the records are made, which leaves two.
    EXPECT_EQ(answers.size(), 4u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].serialNumber(), "SN4-2") << "the first answer of a MAC stays";
    EXPECT_EQ(records[1].serialNumber(), "SN4-4");
}

// The device's own address counts, not the address its answer came from: a
// device whose answers leave from another address of the host is not
// reported there. The source stands in only where the device says 0.
TEST(GvcpUnicastDiscovery, TheCurrentAddressIsTheDevicesOwnUnlessItIsZero) {
    GvcpResponder::Options elsewhere = ResponderAt(5, 2);
    // The device names an address other than the one it is asked at, and that one has to be
    // reported.
    elsewhere.device.ip = Ipv4("127.24.5.77");
    GvcpResponder::Options unset = ResponderAt(5, 3);
    unset.device.ip = 0;
    GvcpResponder::Options replyingFromOther = ResponderAt(5, 4);
    // This answer leaves from the address of the first responder. If the source were trusted, the
    // third device would be reported at the first one's address.
    replyingFromOther.replyFrom = Ipv4("127.24.5.2");
    GvcpResponder a(elsewhere), b(unset), c(replyingFromOther);
    ASSERT_EQ(a.error() + b.error() + c.error(), "");
    SyncedClient client(nullptr);
    client.watch(a);
    client.watch(b);
    client.watch(c);
    std::vector<ReceivedAnswer> answers;
    const auto records = UnicastDiscovery(client, 5, {Address(5, 2), Address(5, 3), Address(5, 4)}, &answers);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].currentIP(), Ipv4("127.24.5.77"));
    EXPECT_EQ(records[1].currentIP(), Ipv4("127.24.5.3")) << "the source when the field is 0";
    // Confirms that the third answer really came from the other address; otherwise the check after
    // it would prove nothing.
    EXPECT_EQ(ntohl(answers[2].source.sin_addr.s_addr), Ipv4("127.24.5.2"));
    EXPECT_EQ(records[2].currentIP(), Ipv4("127.24.5.4")) << "not the first device's address";
}

TEST(GvcpUnicastDiscovery, TextsFillingTheirFieldsAreReadWithinTheirWidths) {
    GvcpResponder responder(ResponderAt(6, 2, GvcpFault::UnterminatedTexts));
    ASSERT_EQ(responder.error(), "");
    SyncedClient client(nullptr);
    client.watch(responder);
    const auto records = UnicastDiscovery(client, 6, {Address(6, 2)});
    ASSERT_EQ(records.size(), 1u) << "a device whose serial fills its field is still found";
    const DiscoveryRecord& r = records[0];
    // The letter at a position follows from its offset in the record, so a text also shows where
    // it was read from. Offset 80 gives 80 % 26 = 2 and starts with C, offset 224 gives 16 and
    // starts with Q. A field read from the wrong place, or one character too long, does not match.
    const auto pattern = [](size_t offset, size_t width) {
        std::string s;
        for (size_t i = 0; i < width; ++i)
            s += char('A' + (offset + i) % 26);
        return s;
    };
    EXPECT_EQ(r.manufacturerName(), pattern(80, 32));
    EXPECT_EQ(r.modelName(), pattern(112, 32));
    EXPECT_EQ(r.deviceVersion(), pattern(144, 32));
    EXPECT_EQ(r.manufacturerInfo(), pattern(176, 48));
    EXPECT_EQ(r.serialNumber(), pattern(224, 16));
    // 240 + 16 is 256, the size of the whole answer, so reading on in search of a NUL would leave
    // the record.
    EXPECT_EQ(r.userDefinedName(), pattern(240, 16)) << "the last field ends with the record";
}

// ---- answers that are dropped ---------------------------------------------------------------

struct DropRow {
    const char* guards;
    int group; // each row its own addresses, so rows may run side by side
    GvcpFault fault;
    // Size in bytes of the datagram the faulty responder sends; 256 is the correct size, used by
    // the rows whose fault lies elsewhere.
    size_t answerSize;
    // The part of the log line after the common prefix. It is searched for as a substring, so a
    // row may give just its beginning.
    const char* logged;
    // Defaults to false, so the rows that do not concern the source address can leave it out.
    bool fromOutsideTheSubnet = false;
};
void PrintTo(const DropRow& row, std::ostream* os) {
    *os << row.guards;
}

// Each row: a faulty responder and a sound one, asked together. The faulty
// answer is logged and dropped without ending the call; the sound one is
// found. Under AddressSanitizer this also shows that no length is read past.
class GvcpDroppedAnswer : public testing::TestWithParam<DropRow> {};

TEST_P(GvcpDroppedAnswer, IsLoggedAndDroppedWhileTheSoundDeviceIsFound) {
    const DropRow& row = GetParam();
    GvcpResponder::Options faulty = ResponderAt(row.group, 2, row.fault);
    faulty.answerSize = row.answerSize;
    // The second number of the reply address differs from that of the adapter, so the subnet does
    // not match although the rest of the answer is sound.
    if (row.fromOutsideTheSubnet)
        faulty.replyFrom = Ipv4("127.25." + std::to_string(row.group) + ".2");
    GvcpResponder bad(faulty);
    // The sound device is always host 3 of the group, which fixes the serial number expected at
    // the end.
    GvcpResponder good(ResponderAt(row.group, 3));
    ASSERT_EQ(bad.error() + good.error(), "");
    GvcpLog log;
    SyncedClient client(log.writer());
    client.watch(bad);
    client.watch(good);
    std::vector<DiscoveryRecord> records;
    const std::string text = log.Capture([&] {
        records = UnicastDiscovery(client, row.group, {Address(row.group, 2), Address(row.group, 3)});
    });
    EXPECT_NE(text.find(std::string("zk::GigEVision::GigEVisionClient::Broadcast: ") + row.logged),
              std::string::npos)
        << row.guards << "\n"
        << text;
    // Stops here on a wrong count, because the next check reads the first record.
    ASSERT_EQ(records.size(), 1u) << row.guards;
    EXPECT_EQ(records[0].serialNumber(), "SN" + std::to_string(row.group) + "-3");
}

// The sizes sit on both sides of two borders. 255 and 257 surround the 256 expected; 548 still
// fits the receive buffer and is reported as a wrong size, while 549 is reported as too large. The
// ids in the log are decimal: 4660 is 0x1234 and 4661 the one after it. The length of 248 expected
// is 256 less the header.
INSTANTIATE_TEST_SUITE_P(
    Rows, GvcpDroppedAnswer,
    testing::Values(
        DropRow{"an empty datagram", 10, GvcpFault::WrongSize, 0,
                "Wrong message size. Got: 0 bytes, expected: 256"},
        DropRow{"shorter than a header", 11, GvcpFault::WrongSize, 7, "Wrong message size. Got: 7 bytes"},
        DropRow{"a bare header", 12, GvcpFault::WrongSize, 8, "Wrong message size. Got: 8 bytes"},
        DropRow{"one byte short", 13, GvcpFault::WrongSize, 255, "Wrong message size. Got: 255 bytes"},
        DropRow{"one byte long", 14, GvcpFault::WrongSize, 257, "Wrong message size. Got: 257 bytes"},
        DropRow{"the whole receive buffer", 15, GvcpFault::WrongSize, 548,
                "Wrong message size. Got: 548 bytes"},
        DropRow{"one byte more than the receive buffer", 16, GvcpFault::WrongSize, 549,
                "Message too large. Got: 549 bytes, buffer: 548"},
        DropRow{"an Ethernet frame's worth", 17, GvcpFault::WrongSize, 1500,
                "Message too large. Got: 1500 bytes, buffer: 548"},
        DropRow{"an answer to another request", 18, GvcpFault::WrongAckId, 256,
                "Wrong ack_id. Got: 4661, expected: 4660"},
        DropRow{"an answer that is not DISCOVERY_ACK", 19, GvcpFault::WrongAnswer, 256,
                "Wrong response. Got: 5, expected: 3"},
        DropRow{"an acknowledge with an error status", 20, GvcpFault::ErrorStatus, 256,
                "Error status 0x8006 in the acknowledge"},
        DropRow{"a length field that disagrees with the datagram", 21, GvcpFault::WrongLengthField, 256,
                "Wrong length field. Got: 200, expected: 248"},
        DropRow{"an answer from outside the adapter's subnet", 22, GvcpFault::None, 256,
                "Answer from 127.25.22.2, outside the sending adapter's subnet", true}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

// A datagram longer than the buffer must not pass as an answer of the
// buffer's size: with 548 bytes expected, 548 are accepted and 1500 not.
TEST(GvcpOversizedAnswer, ADatagramCutToTheBufferIsNotTakenForAFullAnswer) {
    struct Row {
        int host;
        size_t size;
        size_t accepted;
    };
    // 549 exceeds the buffer by a single byte, the narrowest case in which a cut datagram has
    // exactly the size expected.
    const Row rows[] = {{2, 548, 1}, {3, 549, 0}, {4, 1500, 0}};
    for (const Row& row : rows) {
        GvcpResponder::Options options = ResponderAt(30, row.host, GvcpFault::WrongSize);
        options.answerSize = row.size;
        // 540 is 548 less the 8 header bytes, so neither the size nor the length field would give
        // the cut datagram away.
        options.lengthField = 540; // the cut datagram would look whole
        GvcpResponder responder(options);
        ASSERT_EQ(responder.error(), "");
        SyncedClient client(nullptr);
        client.watch(responder);
        std::vector<ReceivedAnswer> answers;
        // Called directly, because here the expected answer size has to be 548 and not the 256 of
        // a discovery answer.
        client.Broadcast({{Address(30, 1), "255.255.255.0", {}, Ipv4(Address(30, row.host))}}, answers, 548,
                         kDiscoveryCommand, 50, kFlagAcknowledge);
        EXPECT_EQ(answers.size(), row.accepted) << row.size << " bytes";
        for (const auto& answer : answers)
            EXPECT_EQ(answer.data.size(), 548u);
    }
}

// ---- no, late and stale answers -------------------------------------------------------------

TEST(GvcpNoAnswer, NobodyListeningGivesNoRecordAfterTheWait) {
    // No responder exists to be watched, so this test uses the plain client and lets the wait run
    // out.
    zk::GigEVision::GigEVisionClient client(nullptr);
    EXPECT_TRUE(UnicastDiscovery(client, 40, {Address(40, 2)}).empty());
}

TEST(GvcpNoAnswer, ASilentDeviceGivesNoRecord) {
    GvcpResponder silent(ResponderAt(41, 2, GvcpFault::Silent));
    ASSERT_EQ(silent.error(), "");
    SyncedClient client(nullptr);
    client.watch(silent);
    EXPECT_TRUE(UnicastDiscovery(client, 41, {Address(41, 2)}).empty());
    // The request did arrive, so the empty result is due to the missing answer and not to a
    // request that was lost.
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(GvcpLateAnswer, AnAnswerAfterTheWaitIsLostAndDoesNotReachTheNextCall) {
    GvcpResponder late(ResponderAt(42, 2, GvcpFault::Late));
    GvcpResponder sound(ResponderAt(42, 3));
    ASSERT_EQ(late.error() + sound.error(), "");
    SyncedClient client(nullptr);
    client.watch(late);
    EXPECT_TRUE(UnicastDiscovery(client, 42, {Address(42, 2)}).empty());
    // The answer is released after the first call has returned, when that call can no longer
    // collect it.
    late.releaseLate();
    // Starts at an id far from the first client's 0x1234, so the late answer could not match a
    // request of this client even by number.
    SyncedClient second(nullptr, 0x2000);
    second.watch(sound);
    const auto records = UnicastDiscovery(second, 42, {Address(42, 3)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].serialNumber(), "SN42-3");
}

TEST(GvcpLateAnswer, AnAnswerCarryingTheIdOfTheRequestBeforeIsDropped) {
    GvcpResponder stale(ResponderAt(43, 2, GvcpFault::OldAckId));
    ASSERT_EQ(stale.error(), "");
    GvcpLog log;
    SyncedClient client(log.writer());
    client.watch(stale);
    // Both calls use one client, so their ids follow each other: this one sends 4660 and the next
    // 4661, to which the responder replies with 4660 again.
    EXPECT_EQ(UnicastDiscovery(client, 43, {Address(43, 2)}).size(), 1u)
        << "the first answer carries its own id";
    std::vector<DiscoveryRecord> records;
    const std::string text = log.Capture([&] { records = UnicastDiscovery(client, 43, {Address(43, 2)}); });
    EXPECT_TRUE(records.empty());
    EXPECT_NE(text.find("Wrong ack_id. Got: 4660, expected: 4661"), std::string::npos) << text;
}

// ---- bad input ------------------------------------------------------------------------------

TEST(GvcpDiscoverDevices, AnEmptyAddressOrMaskIsRefusedBeforeAnythingIsSent) {
    zk::GigEVision::GigEVisionClient client(nullptr);
    // Address missing, mask missing and both missing: each alone must be enough for the refusal.
    const std::pair<std::string, std::string> rows[] = {{"", "255.0.0.0"}, {"127.24.44.1", ""}, {"", ""}};
    for (const auto& [ip, mask] : rows) {
        // Filled with two records beforehand, so the check for emptiness shows that old results
        // are cleared even when the call throws.
        std::vector<DiscoveryRecord> records(2);
        try {
            DiscoverDevices(client, records, 10, ip, mask, true);
            // Records the failure without leaving the test, so the remaining rows are still tried.
            ADD_FAILURE() << "no exception for '" << ip << "' '" << mask << "'";
        } catch (const zk::EGigEInvalidInputData& e) {
            EXPECT_EQ(e.getErrorCode(), -1);
            EXPECT_EQ(e.getMessage(), "Either the IP or netmask needed for this call is empty");
        }
        EXPECT_TRUE(records.empty());
    }
}

TEST(GvcpBroadcast, APayloadAboveTheLimitThrowsAndTheNextRequestStillWorks) {
    GvcpResponder responder(ResponderAt(45, 2));
    ASSERT_EQ(responder.error(), "");
    SyncedClient client(nullptr);
    client.watch(responder);
    std::vector<ReceivedAnswer> answers;
    // 541 payload bytes are one more than the largest message can carry, since 8 + 541 is 549.
    BroadcastTarget tooLarge{Address(45, 1), "255.255.255.0", std::vector<uint8_t>(541, 1),
                             Ipv4(Address(45, 2))};
    EXPECT_THROW(client.Broadcast({tooLarge}, answers, 256, kDiscoveryCommand, 10, kFlagAcknowledge),
                 zk::EGigEPacketTooLarge);
    // The same client is used again on purpose: a lock still held after the exception would keep
    // this call from finishing.
    EXPECT_EQ(UnicastDiscovery(client, 45, {Address(45, 2)}).size(), 1u) << "the lock was given back";
}

TEST(GvcpBroadcast, WithoutTheAcknowledgeFlagNothingIsCollected) {
    GvcpResponder responder(ResponderAt(46, 2));
    ASSERT_EQ(responder.error(), "");
    SyncedClient client(nullptr);
    // The three old answers have to be gone afterwards, so an empty list means cleared and not
    // merely untouched.
    std::vector<ReceivedAnswer> answers(3);
    client.Broadcast({{Address(46, 1), "255.255.255.0", {}, Ipv4(Address(46, 2))}}, answers, 256,
                     kDiscoveryCommand, 1000, 0x00);
    EXPECT_TRUE(answers.empty());
    // The call collects no answer, so its return does not tell that the request has arrived. The
    // test has to wait for it before looking at the first request.
    ASSERT_TRUE(responder.waitForRequests(1));
    EXPECT_EQ(responder.requests()[0].flags(), 0x00);
}

TEST(GvcpBroadcast, ABindThatFailsIsLoggedAndTheCommandStillSent) {
    GvcpResponder responder(ResponderAt(47, 2));
    ASSERT_EQ(responder.error(), "");
    GvcpLog log;
    SyncedClient client(log.writer());
    client.watch(responder);
    std::vector<ReceivedAnswer> answers;
    // 192.0.2.1 is no address of this host; the answer then comes from
    // outside that adapter's subnet.
    const std::string text = log.Capture([&] {
        client.Broadcast({{"192.0.2.1", "255.255.255.0", {}, Ipv4(Address(47, 2))}}, answers, 256,
                         kDiscoveryCommand, 50, kFlagAcknowledge);
    });
    EXPECT_NE(text.find("zk::GigEVision::GigEVisionClient::Broadcast: ERROR during call to bind"),
              std::string::npos)
        << text;
    // The request reached the responder although the bind failed, so the empty answer list below
    // comes from the subnet check and not from a command that was never sent.
    EXPECT_EQ(responder.requests().size(), 1u);
    EXPECT_TRUE(answers.empty());
    EXPECT_NE(text.find("Answer from 127.24.47.2, outside the sending adapter's subnet"), std::string::npos)
        << text;
}

// A socket bound to no adapter has no subnet of its own: the destination's
// with the target's mask counts, and without a mask only the destination.
TEST(GvcpBroadcast, AnUnboundTargetAcceptsTheDestinationsSubnetOrOnlyTheDestination) {
    struct Row {
        const char* guards;
        int host;
        // Null leaves the responder answering from its own address, the one the request was sent
        // to.
        const char* replyFrom;
        const char* mask;
        size_t accepted;
    };
    const Row rows[] = {
        {"no mask, the destination answers", 2, nullptr, "", 1},
        {"no mask, another address answers", 3, "127.24.48.9", "", 0},
        {"a mask, another address of that subnet answers", 4, "127.24.48.9", "255.255.255.0", 1},
        {"a mask, an address outside it answers", 5, "127.24.49.9", "255.255.255.0", 0},
    };
    for (const Row& row : rows) {
        // A host of its own for each row keeps the responders of different rows at separate
        // addresses.
        GvcpResponder::Options options = ResponderAt(48, row.host);
        if (row.replyFrom)
            options.replyFrom = Ipv4(row.replyFrom);
        GvcpResponder responder(options);
        ASSERT_EQ(responder.error(), "") << row.guards;
        SyncedClient client(nullptr);
        client.watch(responder);
        std::vector<ReceivedAnswer> answers;
        // The empty first field is the adapter address: it leaves the socket unbound, which is the
        // case under test.
        client.Broadcast({{"", row.mask, {}, Ipv4(Address(48, row.host))}}, answers, 256, kDiscoveryCommand,
                         50, kFlagAcknowledge);
        EXPECT_EQ(answers.size(), row.accepted) << row.guards;
    }
}

} // namespace
} // namespace gvcptest
