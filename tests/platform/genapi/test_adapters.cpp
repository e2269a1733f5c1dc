// Chunk adapters (GigE Vision trailers and GenTL chunk lists) and the generic
// event adapter, over fixture chunks.xml.
#include <gtest/gtest.h>

#include <cstring>

#include "GenApiTestSupport.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/EventAdapter.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

void Put32(std::vector<uint8_t>& bytes, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

void Put64(std::vector<uint8_t>& bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (56 - 8 * i)));
}

struct ChunkBuffer {
    std::vector<uint8_t> bytes;
    std::vector<SingleChunkData_t> list;

    // Appends a chunk with its GigE Vision trailer.
    void Add(uint32_t id, const std::vector<uint8_t>& data) {
        list.push_back({id, static_cast<ptrdiff_t>(bytes.size()), data.size()});
        bytes.insert(bytes.end(), data.begin(), data.end());
        Put32(bytes, id, true);
        Put32(bytes, static_cast<uint32_t>(data.size()), true);
    }
};

std::vector<uint8_t> Info(uint32_t width, uint32_t height, uint32_t format) {
    std::vector<uint8_t> data;
    Put32(data, width, false);
    Put32(data, height, false);
    Put32(data, format, false);
    return data;
}

std::vector<uint8_t> Timestamp(uint64_t value) {
    std::vector<uint8_t> data;
    Put64(data, value);
    return data;
}

ChunkBuffer Frame(uint32_t width, uint64_t timestamp) {
    ChunkBuffer buffer;
    buffer.Add(1, std::vector<uint8_t>(16, 0x55)); // the image
    buffer.Add(0xA0000001, Info(width, 480, 0x01100007));
    buffer.Add(0xA0000002, Timestamp(timestamp));
    return buffer;
}

class Chunks : public ::testing::Test {
protected:
    void SetUp() override { map = TestMap::FromFixture("chunks.xml"); }
    std::unique_ptr<TestMap> map;
};

TEST_F(Chunks, ChunkFeaturesAreNotAvailableWithoutABuffer) {
    EXPECT_EQ(map->Node("ChunkWidth")->GetAccessMode(), NA);
    EXPECT_THROW(map->Integer("ChunkWidth")->GetValue(), GenICam::AccessException);
}

TEST_F(Chunks, GevTrailersAttachTheChunksByTheirIds) {
    CChunkAdapterGEV adapter(map->ref._Ptr);
    ChunkBuffer frame = Frame(640, 0x0102030405060708ull);
    EXPECT_TRUE(adapter.CheckBufferLayout(frame.bytes.data(), int64_t(frame.bytes.size())));
    AttachStatistics_t statistics{};
    adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()), &statistics);
    EXPECT_EQ(statistics.NumChunkPorts, 3);
    EXPECT_EQ(statistics.NumChunks, 3);
    EXPECT_EQ(statistics.NumAttachedChunks, 2);
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 640);
    EXPECT_EQ(map->Integer("ChunkHeight")->GetValue(), 480);
    EXPECT_EQ(map->Enumeration("ChunkPixelFormat")->ToString(), "Mono16");
    EXPECT_EQ(map->Integer("ChunkTimestamp")->GetValue(), 0x0102030405060708);
    EXPECT_EQ(map->Node("ChunkName")->GetAccessMode(), NA); // its chunk is not in the buffer
    adapter.DetachBuffer();
    EXPECT_EQ(map->Node("ChunkWidth")->GetAccessMode(), NA);
}

TEST_F(Chunks, AChangedLayoutIsParsedAgain) {
    CChunkAdapterGEV adapter(map->ref._Ptr);
    ChunkBuffer first = Frame(640, 1);
    adapter.AttachBuffer(first.bytes.data(), int64_t(first.bytes.size()));
    CIntegerPtr width = map->Node("ChunkWidth");
    EXPECT_EQ(width->GetValue(), 640);

    ChunkBuffer same = Frame(800, 2); // same layout, other values, other address
    adapter.UpdateBuffer(same.bytes.data());
    EXPECT_EQ(width->GetValue(), 800);
    EXPECT_EQ(map->Integer("ChunkTimestamp")->GetValue(), 2);

    ChunkBuffer other; // as long as the first, its chunks in another order
    other.Add(1, {});
    other.Add(0xA0000002, Timestamp(3));
    other.Add(0xA0000003, {'f', 'r', 'o', 'n', 't', 0, 0, 0});
    other.Add(0xA0000001, Info(1024, 768, 0x01080001));
    ASSERT_EQ(other.bytes.size(), first.bytes.size());
    adapter.UpdateBuffer(other.bytes.data()); // the trailers differ: parsed anew
    EXPECT_EQ(width->GetValue(), 1024);
    EXPECT_EQ(map->Integer("ChunkTimestamp")->GetValue(), 3);
    EXPECT_EQ(map->String("ChunkName")->GetValue(), "front");

    adapter.AttachBuffer(first.bytes.data(), int64_t(first.bytes.size()));
    EXPECT_EQ(width->GetValue(), 640);
    EXPECT_EQ(map->Node("ChunkName")->GetAccessMode(), NA);
}

TEST_F(Chunks, GenericListsAttachByIdWithNumbersOrText) {
    CChunkAdapterGeneric adapter(map->ref._Ptr);
    ChunkBuffer frame = Frame(320, 9);
    adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()), frame.list.data(),
                         int64_t(frame.list.size()));
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 320);
    EXPECT_EQ(map->Integer("ChunkTimestamp")->GetValue(), 9);

    ChunkBuffer next = Frame(336, 10);
    adapter.UpdateBuffer(next.bytes.data());
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 336);

    std::vector<SingleChunkDataStr_t> named;
    for (const auto& chunk : frame.list) {
        char id[32];
        std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(chunk.ChunkID));
        named.push_back({id, chunk.ChunkOffset, chunk.ChunkLength});
    }
    adapter.AttachBuffer(frame.bytes.data(), named.data(), int64_t(named.size()));
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 320);
    named[0].ChunkID = "not hex";
    EXPECT_THROW(adapter.AttachBuffer(frame.bytes.data(), named.data(), int64_t(named.size())),
                 GenICam::InvalidArgumentException);
}

TEST_F(Chunks, ANewBufferDropsTheCachesAndFiresTheCallbacks) {
    CChunkAdapterGeneric adapter(map->ref._Ptr);
    int calls = 0;
    Register(
        map->Node("ChunkWidth"), [&](INode*) { ++calls; }, cbPostOutsideLock);
    ChunkBuffer a = Frame(100, 1), b = Frame(200, 2);
    adapter.AttachBuffer(a.bytes.data(), int64_t(a.bytes.size()), a.list.data(), int64_t(a.list.size()));
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 100);
    adapter.AttachBuffer(b.bytes.data(), int64_t(b.bytes.size()), b.list.data(), int64_t(b.list.size()));
    EXPECT_EQ(map->Integer("ChunkWidth")->GetValue(), 200);
    EXPECT_EQ(calls, 2);
}

struct BadLayout {
    const char* guards;
    std::vector<SingleChunkData_t> list;
};

TEST_F(Chunks, ChunksOutsideTheBufferAreRefused) {
    ChunkBuffer frame = Frame(640, 1);
    int64_t size = int64_t(frame.bytes.size());
    const BadLayout cases[] = {
        {"offset beyond the end", {{0xA0000001, static_cast<ptrdiff_t>(size + 4), 12}}},
        {"length beyond the end", {{0xA0000001, static_cast<ptrdiff_t>(size - 8), 12}}},
        {"negative offset", {{0xA0000001, -4, 12}}},
        {"length that wraps", {{0xA0000001, 4, ~size_t(0)}}},
    };
    CChunkAdapterGeneric adapter(map->ref._Ptr);
    for (const BadLayout& c : cases) {
        SCOPED_TRACE(c.guards);
        std::vector<SingleChunkData_t> list = c.list;
        adapter.AttachBuffer(frame.bytes.data(), size, frame.list.data(), int64_t(frame.list.size()));
        EXPECT_THROW(adapter.AttachBuffer(frame.bytes.data(), size, list.data(), int64_t(list.size())),
                     GenICam::RuntimeException);
        EXPECT_EQ(map->Node("ChunkWidth")->GetAccessMode(), NA); // nothing stays attached
    }
    EXPECT_THROW(adapter.AttachBuffer(frame.bytes.data(), size, static_cast<SingleChunkData_t*>(nullptr), 3),
                 GenICam::InvalidArgumentException);
}

TEST_F(Chunks, ACorruptTrailerIsRefused) {
    CChunkAdapterGEV adapter(map->ref._Ptr);
    ChunkBuffer frame = Frame(640, 1);
    std::vector<uint8_t> bytes = frame.bytes;
    bytes[bytes.size() - 1] = 0xFF; // the last chunk claims 255 bytes more than there are
    bytes[bytes.size() - 2] = 0xFF;
    EXPECT_FALSE(adapter.CheckBufferLayout(bytes.data(), int64_t(bytes.size())));
    EXPECT_THROW(adapter.AttachBuffer(bytes.data(), int64_t(bytes.size())), GenICam::RuntimeException);
    EXPECT_EQ(map->Node("ChunkTimestamp")->GetAccessMode(), NA);
    uint8_t tiny[5] = {};
    EXPECT_FALSE(adapter.CheckBufferLayout(tiny, 5));
    EXPECT_FALSE(adapter.CheckBufferLayout(nullptr, 16));
}

TEST_F(Chunks, ARegisterBeyondItsChunkIsRefused) {
    CChunkAdapterGEV adapter(map->ref._Ptr);
    ChunkBuffer frame = Frame(640, 1);
    adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()));
    EXPECT_THROW(map->Integer("ChunkBeyond")->GetValue(), GenICam::AccessException);
}

// ---- Events ----

std::vector<uint8_t> ExposureEnd(uint16_t frame, uint64_t timestamp) {
    std::vector<uint8_t> data = {0, 0, 0x90, 0x01, 0, 0};
    data.push_back(static_cast<uint8_t>(frame >> 8));
    data.push_back(static_cast<uint8_t>(frame));
    Put64(data, timestamp);
    return data;
}

TEST_F(Chunks, EventsUpdateTheirFeaturesAndFireCallbacks) {
    CEventAdapterGeneric adapter(map->ref._Ptr);
    EXPECT_EQ(map->Node("EventExposureEndFrameID")->GetAccessMode(), NA);
    int frameCalls = 0, timestampCalls = 0, overrunCalls = 0;
    Register(
        map->Node("EventExposureEndFrameID"), [&](INode*) { ++frameCalls; }, cbPostOutsideLock);
    Register(
        map->Node("EventExposureEndTimestamp"), [&](INode*) { ++timestampCalls; }, cbPostOutsideLock);
    Register(
        map->Node("EventOverrunCount"), [&](INode*) { ++overrunCalls; }, cbPostOutsideLock);

    std::vector<uint8_t> first = ExposureEnd(7, 1000);
    EXPECT_TRUE(adapter.DeliverMessage(first.data(), uint32_t(first.size()), "9001"));
    EXPECT_EQ(map->Integer("EventExposureEndFrameID")->GetValue(), 7);
    EXPECT_EQ(map->Integer("EventExposureEndTimestamp")->GetValue(), 1000);
    EXPECT_EQ(frameCalls, 1);
    EXPECT_EQ(timestampCalls, 1);
    EXPECT_EQ(overrunCalls, 0);

    std::vector<uint8_t> second = ExposureEnd(8, 2000);
    EXPECT_TRUE(adapter.DeliverMessage(second.data(), uint32_t(second.size()), "0x9001"));
    EXPECT_EQ(map->Integer("EventExposureEndFrameID")->GetValue(), 8);
    EXPECT_EQ(frameCalls, 2);
    EXPECT_TRUE(adapter.DeliverMessage(second.data(), uint32_t(second.size()), uint64_t(0xFFFF)));
    EXPECT_EQ(overrunCalls, 1);
}

TEST_F(Chunks, UnknownEventsAndShortDataAreReported) {
    CEventAdapterGeneric adapter(map->ref._Ptr);
    std::vector<uint8_t> data = ExposureEnd(1, 1);
    EXPECT_FALSE(adapter.DeliverMessage(data.data(), uint32_t(data.size()), "1234"));
    EXPECT_EQ(map->Node("EventExposureEndFrameID")->GetAccessMode(), NA);
    EXPECT_THROW(adapter.DeliverMessage(data.data(), uint32_t(data.size()), "ninety"),
                 GenICam::InvalidArgumentException);
    EXPECT_THROW(adapter.DeliverMessage(nullptr, 4, "9001"), GenICam::InvalidArgumentException);
    // Data too short for the timestamp at offset 8: reading it is refused.
    EXPECT_TRUE(adapter.DeliverMessage(data.data(), 10, "9001"));
    EXPECT_EQ(map->Integer("EventExposureEndFrameID")->GetValue(), 1);
    EXPECT_THROW(map->Integer("EventExposureEndTimestamp")->GetValue(), GenICam::AccessException);
    CEventAdapterGeneric detached;
    EXPECT_THROW(detached.DeliverMessage(data.data(), uint32_t(data.size()), "9001"),
                 GenICam::LogicalErrorException);
}

} // namespace
