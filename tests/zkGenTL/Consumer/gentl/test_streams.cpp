// Data-stream channels over the simulated producers: announce, queue,
// receive, buffer information with chunks and parts, revoke and destroy (also
// while buffers are queued and while another thread waits), on one stream
// and on two with their own delivery threads.
#include "zkGenTL/Consumer/DeliveredBufferQueue.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include "DriverTestSupport.h"
#include "GenTLTestSupport.h"
#include "driver/Buffer.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/TreeUtilities.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GenApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gentltest::CountLines;
using gentltest::OpenedDevice;
using gentltest::Producer;
using zk::GenTLBufferInfo;
using zk::ProcHeadTorvaneRemoteDriver;
using zk::StreamChannelData;

constexpr uint32_t kMono8 = 0x01080001;

// Selects what the fixture opens. Open keeps a copy of the struct but not of the strings, so the
// pointers must refer to text that lives for the whole test run, as the constants below do.
struct Camera {
    const char* producer;
    const char* interfaceId;
    const char* serial;
    // Decides in NewStream which channel class drives the stream. It is set by hand and not
    // derived from the producer, so a new entry must pair it with the right library.
    bool maker;
};
const Camera kThirdParty{gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera, false};
const Camera kMakersU3V{gentltest::kMakerProducer, "U3V0", "SC000001", true};
const Camera kMakersGEV{gentltest::kMakerProducer, "GEV0", gentltest::kMakerCamera, true};

// An opened camera with its node map (over the remote-device port), a driver
// object whose requests carry the capture buffers, and the owner's
// delivered-buffer queue.
class StreamTest : public ::testing::Test {
protected:
    // Builds the chain from the producer library up to the driver object, each step using the one
    // before. The camera options go to the simulated producer before it is loaded for the adapter
    // and before the device is opened. A stream count of 1 is not passed on, which leaves the
    // camera's own default in force.
    void Open(const Camera& camera, uint32_t streamCount = 1) {
        camera_ = camera;
        producer_ = std::make_unique<Producer>(camera.producer);
        producer_->ctl.Call(producer_->ctl.SetCameraOption, camera.serial, "Unlimited", "1");
        if (streamCount > 1)
            producer_->ctl.Call(producer_->ctl.SetCameraOption, camera.serial, "StreamCount",
                                std::to_string(streamCount).c_str());
        adapter_ = &producer_->Load();
        device_ = std::make_unique<OpenedDevice>(*adapter_, camera.interfaceId, camera.serial);
        port_ = std::make_unique<zk::GenTLPortRemoteDevice>(adapter_, device_->RemotePort());
        // The description is loaded first and then connected under the port name "Device". From
        // then on Int, SetBool, SetEnum and Execute reach the camera through the remote-device
        // port and not through the driver.
        map_._LoadXMLFromString(producer_->ctl.Description(camera.serial).c_str());
        map_._Connect(port_.get(), "Device");
        driver_ = std::make_unique<drivertest::TestDriver>(testDevice_);
    }
    // Releases in the reverse order of use: streams while their adapter and requests still exist,
    // requests before the driver whose list holds their entries, the node map before the port it
    // is connected to, and the producer last. Tests also call it in the middle to open another
    // camera. On a fixture that holds nothing yet it has no effect, so a loop can begin with it.
    void TearDown() override {
        streams_.clear();
        requests_.clear();
        driver_.reset();
        map_ = GenApi::CNodeMapRef();
        port_.reset();
        device_.reset();
        producer_.reset();
    }

    // Constructs the channel without opening it, so a test can prepare a hook, an injected error
    // or a cleared log before it calls Create. The vector holds pointers, so the returned
    // reference stays valid when more streams are added, until streams_ is cleared.
    StreamChannelData& NewStream(uint32_t index = 0) {
        if (camera_.maker)
            streams_.push_back(std::make_unique<zk::StreamChannelDataZK>(adapter_, Log(), index, &owner_));
        else
            streams_.push_back(
                std::make_unique<zk::StreamChannelData3rdParty>(adapter_, Log(), index, &owner_));
        return *streams_.back();
    }
    // A new stream, created on the device's first data stream.
    StreamChannelData& CreatedStream() {
        StreamChannelData& stream = NewStream();
        // Auto-negotiation is off here. Tests that are about the arguments of Create start from
        // NewStream and call it themselves.
        stream.Create(false, 0, device_->device, false);
        return stream;
    }
    zk::LogMsgWriter* Log() { return producer_->log.writer(); }

    int64_t Int(const char* feature) {
        GenApi::CIntegerPtr node = map_._GetNode(feature);
        return node->GetValue();
    }
    void SetBool(const char* feature, bool value) {
        GenApi::CBooleanPtr node = map_._GetNode(feature);
        node->SetValue(value);
    }
    void Execute(const char* command) {
        GenApi::CCommandPtr node = map_._GetNode(command);
        node->Execute();
    }
    // Starts the host side before the camera, so that the first frame finds a running stream. It
    // calls the producer directly and not the channel's StartAcquisition, so the channel is not
    // told of the start. A failed ASSERT leaves just this helper: the camera then stays idle, but
    // the calling test goes on.
    void Start(StreamChannelData& stream) {
        ASSERT_EQ(adapter_->pDSStartAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_START_FLAGS_DEFAULT,
                                                 GENTL_INFINITE),
                  0);
        Execute("AcquisitionStart");
    }
    // The reverse order of Start: the camera falls silent before its receiver stops. The buffers
    // stay announced and the stream stays open, so a test can still read the information of a
    // delivered buffer afterwards.
    void Stop(StreamChannelData& stream) {
        Execute("AcquisitionStop");
        adapter_->pDSStopAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_STOP_FLAGS_DEFAULT);
    }

    // A request whose capture layout holds a buffer of `size` bytes, in use
    // while it is captured.
    ProcHeadTorvaneRemoteDriver& NewRequest(uint64_t size, uint32_t alignment = 64) {
        // The number of requests so far gives both the name and the ID of the new list entry: the
        // first is "Entry 0" with ID 0, the next "Entry 1" with ID 1. Requests are not removed one
        // by one, so the names stay unique within one opened camera.
        const int n = static_cast<int>(requests_.size());
        uint32_t list = zk::prop::kInvalid;
        zk::CopyListIntoParent(driver_->GetRequestsList(), list, driver_->GetRequestTemplate(),
                               "Entry " + std::to_string(n), static_cast<uint16_t>(n));
        requests_.push_back(std::make_unique<ProcHeadTorvaneRemoteDriver>(list, driver_.get()));
        ProcHeadTorvaneRemoteDriver& request = *requests_.back();
        zk::CImageLayout2D& layout = request.GetCaptureLayout();
        layout.AttachBuffer(new zk::CPoolBuffer(alignment));
        layout.GetBuffer()->EnsureCapacity(size);
        // The lock counts as one user of the buffer, as in a real capture. Destroying a stream has
        // to undo it for the buffers it takes back, which the test of Destroy with queued buffers
        // checks through GetUsers.
        layout.GetBuffer()->Lock();
        request.SetImageLayout(&layout);
        return request;
    }
    // Asks the camera at each call. Tests that switch on chunks or further components do so before
    // they call it, so that the buffer is sized for the payload that will really arrive.
    uint64_t PayloadSize() { return static_cast<uint64_t>(Int("PayloadSize")); }

    Camera camera_{};
    // Members are destroyed from the bottom up, so streams and requests would go before the
    // driver, port, device and producer even without TearDown. Keep that order when adding a
    // member.
    std::unique_ptr<Producer> producer_;
    zk::GenTLProducerAdapter* adapter_ = nullptr;
    std::unique_ptr<OpenedDevice> device_;
    std::unique_ptr<zk::GenTLPortRemoteDevice> port_;
    GenApi::CNodeMapRef map_;
    drivertest::TestDevice testDevice_;
    std::unique_ptr<drivertest::TestDriver> driver_;
    zk::DeliveredBufferQueue queue_;
    // Holds the address of queue_, which therefore has to be declared before it. Each channel gets
    // the address of this one owner, so a change such as setting methodList is seen by channels
    // that were constructed earlier.
    zk::StreamChannelOwner owner_{&queue_};
    std::vector<std::unique_ptr<ProcHeadTorvaneRemoteDriver>> requests_;
    std::vector<std::unique_ptr<StreamChannelData>> streams_;
};

// Reads the frame number that the simulated camera puts into the first 8 bytes of the image. The
// copy by memcpy needs no alignment of the base address. A null base gives 0, which cannot pass
// for a frame in these tests, where frame IDs start at 1. The buffer must hold at least 8 bytes.
uint64_t Stamp(const GenTLBufferInfo& info) {
    uint64_t v = 0;
    const auto* base = reinterpret_cast<const void*>(static_cast<uintptr_t>(info.block.base));
    if (base)
        std::memcpy(&v, base, 8);
    return v;
}

// Three buffers serve six frames, so buffers have to go round. Queueing a delivered request again
// must reuse its handle, which is why DSAnnounceBuffer is counted 3 times and not 9.
TEST_F(StreamTest, AnnouncesQueuesAndReceivesFramesOfTheThirdPartyProducer) {
    Open(kThirdParty);
    StreamChannelData& stream = NewStream();
    stream.Create(true, 0, device_->device, false);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetGeneration(), 1u);
    EXPECT_EQ(stream.GetStreamID(device_->device), "Stream0");
    EXPECT_GE(stream.GetBufferAlignment(), 1u);
    const uint64_t payload = PayloadSize();
    // 640 x 480 pixels at one byte each make 307200 bytes. Chunks would add to this, so the check
    // also shows that the camera starts with plain images.
    ASSERT_EQ(payload, 640u * 480u);
    for (int i = 0; i < 3; ++i) {
        ProcHeadTorvaneRemoteDriver& request = NewRequest(payload);
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
        EXPECT_NE(request.bufferHandle, nullptr);
        EXPECT_EQ(request.stream, &stream);
        EXPECT_EQ(request.streamGeneration, 1u);
        EXPECT_GE(request.announcedSize, payload);
        EXPECT_EQ(request.announcedData, zk::align(*request.GetCaptureLayout().GetBuffer()))
            << "announced from the request's own layout";
        EXPECT_EQ(request.announcedFromCaptureLayout, 1);
    }
    EXPECT_EQ(stream.GetPendingBufferCount(), 3);
    EXPECT_TRUE(stream.HasQueuedBuffers());
    Start(stream);
    EXPECT_TRUE(stream.IsGrabbing());
    std::set<ProcHeadTorvaneRemoteDriver*> seen;
    for (uint64_t frame = 1; frame <= 6; ++frame) {
        GenTLBufferInfo info;
        ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0) << "frame " << frame;
        // The user pointer of the buffer is the request it was announced for. This is the one link
        // from a delivered buffer back to its owner, and the test uses it to queue the right
        // request again.
        auto* request = static_cast<ProcHeadTorvaneRemoteDriver*>(info.GetUserPointer());
        ASSERT_NE(request, nullptr);
        seen.insert(request);
        EXPECT_EQ(info.stream, &stream);
        EXPECT_EQ(info.block.frameID, frame);
        EXPECT_EQ(info.block.width, 640u);
        EXPECT_EQ(info.block.height, 480u);
        EXPECT_EQ(info.block.pixelFormat, kMono8);
        EXPECT_EQ(info.block.pixelFormatNamespace, 4u);
        EXPECT_EQ(info.block.payloadType, 1u);
        EXPECT_EQ(info.block.sizeFilled, payload);
        EXPECT_EQ(info.block.dataSize, payload) << "a copy of the size filled";
        EXPECT_EQ(info.block.noNewData, 0);
        EXPECT_EQ(info.block.isIncomplete, 0);
        EXPECT_TRUE(info.timestampInNanoseconds) << "a GenTL 1.5 producer answers TIMESTAMP_NS";
        EXPECT_TRUE(info.HasKnownImageGeometry());
        EXPECT_EQ(info.block.base, reinterpret_cast<uintptr_t>(request->announcedData));
        EXPECT_EQ(Stamp(info), frame) << "the image in the request's memory is this frame";
        EXPECT_EQ(info.GetPartCount(), 0u);
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(request, 0), 0) << "queued again without a new announcement";
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(producer_->ctl.CallCount("DSAnnounceBuffer"), 3u);
    // Each of the six frames took one buffer out and put it back, so the count is the same 3 as
    // before the start.
    EXPECT_EQ(stream.GetPendingBufferCount(), 3);
    Stop(stream);
    stream.Destroy();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetPendingBufferCount(), 0);
    EXPECT_EQ(producer_->ctl.CallCount("GCUnregisterEvent"), 1u) << "unregistered while the stream was open";
    EXPECT_EQ(producer_->ctl.CallCount("DSClose"), 1u);
}

// The stream module's own features are published as "Stream<index>" below a
// list of the caller's, bound to a changed method in the owner's method list,
// and they go with the stream.
TEST_F(StreamTest, PublishesTheStreamModulesFeaturesAndRemovesThemWithTheStream) {
    // The handle is set to invalid before the search, so a name that is not found gives
    // kInvalidHandle, whatever the search function returns.
    auto find = [](uint32_t list, const char* name) {
        uint32_t found = zk::kInvalidHandle;
        zkPropLib_SearchComponent(&found, list, name, 0, -1, 1);
        return found;
    };
    Open(kMakersU3V);
    // Must be set before CreateStreamFeatureList, which binds the features to a changed method in
    // this list.
    owner_.methodList = driver_->GetMethodsList();
    StreamChannelData& stream = CreatedStream();
    uint32_t list = zk::kInvalidHandle;
    stream.CreateStreamFeatureList(list, driver_->GetDeviceList());
    ASSERT_NE(list, zk::kInvalidHandle);
    EXPECT_EQ(find(driver_->GetDeviceList(), "Stream0"), list);
    const uint32_t announced = find(list, "StreamAnnouncedBufferCount");
    ASSERT_NE(announced, zk::kInvalidHandle);
    EXPECT_EQ(zk::ReadInt64Property(announced), 0);

    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    // Announcing changed the producer's count behind the node map's back. Without this call the
    // property could keep showing the 0 that was read when the list was created.
    stream.InvalidateNodes();
    EXPECT_EQ(zk::ReadInt64Property(announced), 1) << "the node map reads the module again";

    // Destroys the channel without a call to Destroy first, so the destructor by itself has to
    // take the feature list out of the caller's list.
    streams_.clear();
    EXPECT_EQ(find(driver_->GetDeviceList(), "Stream0"), zk::kInvalidHandle);
}

// The maker's channel has its own path at both ends: one extended call to queue, and one query
// that fills the whole information block. The call counts prove the path, the field values prove
// that the block is laid out as the channel expects.
TEST_F(StreamTest, MakersProducerFillsTheBlockInOneCall) {
    Open(kMakersU3V);
    StreamChannelData& stream = NewStream();
    stream.Create(true, 0, device_->device, false);
    const uint64_t payload = PayloadSize();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(payload);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    EXPECT_EQ(producer_->ctl.CallCount("TLIZK_DSQueueBufferEx"), 1u) << "the maker's queue call";
    EXPECT_EQ(producer_->ctl.CallCount("DSQueueBuffer"), 0u);
    Start(stream);
    GenTLBufferInfo info;
    // Resets the call counts after the start, so that the next expectation sees just the queries
    // made while this one buffer is received.
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    EXPECT_EQ(producer_->ctl.CallCount("DSGetBufferInfo"), 1u) << "BUFFER_INFO_FULL, nothing item by item";
    EXPECT_EQ(info.GetUserPointer(), &request);
    EXPECT_EQ(info.block.frameID, 1u);
    EXPECT_EQ(info.block.width, 640u);
    EXPECT_EQ(info.block.pixelFormat, kMono8);
    EXPECT_EQ(info.block.sizeFilled, payload);
    EXPECT_EQ(Stamp(info), 1u);
    EXPECT_TRUE(stream.HasQueuedBuffers() == false) << "nothing queued after the one buffer came";
    Stop(stream);
}

TEST_F(StreamTest, ThirdPartyReadsItemByItem) {
    Open(kThirdParty);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    EXPECT_EQ(producer_->ctl.CallCount("DSQueueBuffer"), 1u);
    Start(stream);
    GenTLBufferInfo info;
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    // A lower bound and not an exact number: the point is that the items are asked for separately,
    // and asking for one more item must not break the test.
    EXPECT_GE(producer_->ctl.CallCount("DSGetBufferInfo"), 15u);
    Stop(stream);
}

// A single item that cannot be read must not cost the whole buffer. Each row lets one query fail
// and checks the value put in its place, the result of GetBufferInfo and the number of log lines.
// An item that the producer does not implement counts as an answer of 0; a real failure gives
// false and one line.
TEST_F(StreamTest, ItemFailuresGiveFallbacksAndAFalseResult) {
    Open(kThirdParty);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    Start(stream);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    // The delivered buffer is not queued again, so its handle stays with the test and the same
    // buffer can be read once for each row.
    const GenTL::BUFFER_HANDLE hBuf = request.bufferHandle;
    struct Row {
        GenTL::BUFFER_INFO_CMD item;
        int32_t error;
        bool ok;
        // A pointer to a member of the block lets one loop check a different field in each row.
        uint64_t zk::GenTLBufferInfoBlock::*field;
        uint64_t expected;
        size_t lines;
        const char* fault;
    };
    using B = zk::GenTLBufferInfoBlock;
    const Row rows[] = {
        {GenTL::BUFFER_INFO_WIDTH, -1003, true, &B::width, 0, 0, "not implemented: 0, no line, still true"},
        {GenTL::BUFFER_INFO_WIDTH, -1010, false, &B::width, ~0ull, 1,
         "failed: unknown width, one line, false"},
        {GenTL::BUFFER_INFO_HEIGHT, -1010, false, &B::height, ~0ull, 1, "failed: unknown height"},
        {GenTL::BUFFER_INFO_PIXELFORMAT, -1010, false, &B::pixelFormat, ~0ull, 1, "failed: unknown format"},
        {GenTL::BUFFER_INFO_PAYLOADTYPE, -1010, false, &B::payloadType, 1, 1, "failed: taken as an image"},
        {GenTL::BUFFER_INFO_XOFFSET, -1010, false, &B::xOffset, 0, 1, "failed: offset 0"},
        {GenTL::BUFFER_INFO_PIXELFORMAT_NAMESPACE, -1003, true, &B::pixelFormatNamespace, 4, 0,
         "a namespace of 0 is read as PFNC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Makes just the query for this row's item fail. The 2 is the position of the command
        // among the arguments of DSGetBufferInfo, counted from 0 after the stream and the buffer
        // handle.
        producer_->ctl.Call(producer_->ctl.InjectErrorWhen, "DSGetBufferInfo", 2, uint64_t(row.item),
                            row.error, 1);
        producer_->log.Start();
        EXPECT_EQ(stream.GetBufferInfo(hBuf, info), row.ok);
        const std::string log = producer_->log.Text();
        EXPECT_EQ(info.block.*row.field, row.expected);
        EXPECT_EQ(CountLines(log, "zk::GetBufferPODInfo"), row.lines) << log;
        // All bits set marks a value as unknown. A width of 0 from an item that is not implemented
        // still counts as known geometry, whereas a failed width, height or pixel format does not.
        // A failed offset or payload type has a usable default and leaves the geometry known.
        EXPECT_EQ(info.HasKnownImageGeometry(), row.expected != ~0ull)
            << "unknown geometry is reported as such";
        producer_->ctl.Call(producer_->ctl.ClearInjections);
    }
    Stop(stream);
}

// Reading the chunk list costs two producer calls for each buffer, so the channel repeats them
// just when the layout ID or the chunk payload size differs from the last one it read.
TEST_F(StreamTest, ChunkListIsReadOnlyWhenTheLayoutChanges) {
    Open(kThirdParty);
    SetBool("ChunkModeActive", true);
    StreamChannelData& stream = CreatedStream();
    const uint64_t payload = PayloadSize();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(payload);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    Start(stream);
    // It has to live outside the loop: the list that is kept is the one in this record, and a
    // fresh record would be empty for the second and third frame.
    GenTLBufferInfo info; // one record for every buffer, as the post-processing thread keeps it
    std::vector<uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        const uint32_t listCallsBefore = producer_->ctl.CallCount("DSGetBufferChunkData");
        ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
        EXPECT_EQ(info.block.containsChunkData, 1);
        ASSERT_GT(info.GetChunkCount(), 1u) << "the image chunk and the enabled chunks";
        // Each chunk has to end within the filled part of the buffer, or a chunk parser would read
        // past the data. The offset is widened first so that the sum is made in 64 bits.
        for (size_t c = 0; c < info.GetChunkCount(); ++c)
            EXPECT_LE(uint64_t(info.chunks[c].ChunkOffset) + info.chunks[c].ChunkLength,
                      info.block.sizeFilled);
        const uint32_t listCalls = producer_->ctl.CallCount("DSGetBufferChunkData") - listCallsBefore;
        if (i == 0) {
            EXPECT_TRUE(info.chunkLayoutChanged);
            EXPECT_EQ(listCalls, 2u) << "count, then list";
        } else {
            EXPECT_FALSE(info.chunkLayoutChanged) << "same layout ID and payload size";
            EXPECT_EQ(listCalls, 0u) << "the previous list is kept";
        }
        ids.push_back(info.block.chunkLayoutID);
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    }
    // An ID of 0 would force the list to be read for each buffer, so the zero list calls for the
    // second and third frame rest on this.
    EXPECT_NE(ids[0], 0u);
    Stop(stream);
}

// Runs once over the item-by-item path and once over the maker's block, which must describe the
// same parts in the same order.
TEST_F(StreamTest, MultiPartBuffersDescribeEachPart) {
    for (const Camera& camera : {kThirdParty, kMakersU3V}) {
        SCOPED_TRACE(camera.producer);
        // Does nothing in the first round and closes the first camera in the second, so that Open
        // starts from an empty fixture both times.
        TearDown();
        Open(camera);
        SetBool("zkComponentSecondImageEnable", true);
        SetBool("zkComponentJpegEnable", true);
        StreamChannelData& stream = CreatedStream();
        ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
        Start(stream);
        GenTLBufferInfo info;
        ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
        EXPECT_EQ(info.block.payloadType, uint64_t(GenTL::PAYLOAD_TYPE_MULTI_PART));
        ASSERT_EQ(info.GetPartCount(), 3u) << "image, Mono8 copy, JPEG";
        EXPECT_EQ(info.parts[0].width, 640u);
        EXPECT_EQ(info.parts[0].dataFormat, kMono8);
        // The second part is a one-byte copy of the image, so it has the full 307200 bytes. The
        // JPEG part has its own small width, which shows that parts do not simply inherit the
        // geometry of the buffer.
        EXPECT_EQ(info.parts[1].dataSize, 640u * 480u);
        EXPECT_EQ(info.parts[2].width, 16u);
        EXPECT_NE(info.parts[2].base, 0u);
        Stop(stream);
        stream.Destroy();
    }
}

// Of four announced buffers the test holds one and leaves three with the stream. Destroy must get
// those three back, revoke them and unlock their memory before it closes the stream, or the
// requests would keep handles into a closed stream.
TEST_F(StreamTest, DestroyWhileBuffersAreQueuedTakesEveryBufferBack) {
    Open(kThirdParty);
    StreamChannelData& stream = CreatedStream();
    const uint64_t payload = PayloadSize();
    std::vector<ProcHeadTorvaneRemoteDriver*> requests;
    for (int i = 0; i < 4; ++i) {
        requests.push_back(&NewRequest(payload));
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(requests.back(), 0), 0);
    }
    Start(stream);
    // Two frames are delivered and not taken; two buffers stay queued.
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0); // registers the event and takes frame 1
    auto* first = static_cast<ProcHeadTorvaneRemoteDriver*>(info.GetUserPointer());
    // Polls the producer for at most 200 rounds of 5 ms, about one second. Running out of rounds
    // is no failure in itself; the checks after Destroy decide.
    for (int i = 0; i < 200; ++i) {
        uint64_t delivered = 0;
        size_t size = 8;
        stream.GetStreamInfo(GenTL::STREAM_INFO_NUM_AWAIT_DELIVERY, &delivered, &size);
        if (delivered >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Stop(stream);
    stream.Destroy();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetPendingBufferCount(), 0);
    size_t revoked = 0;
    for (ProcHeadTorvaneRemoteDriver* r : requests) {
        // This request was delivered to the test and not queued again, so it is the test's to
        // revoke and does not count among the three.
        if (r == first)
            continue;
        if (!r->bufferHandle) {
            ++revoked;
            // The one user was the lock set in NewRequest. If it stayed, the buffer would look as
            // if it were still being captured.
            EXPECT_EQ(r->GetCaptureLayout().GetBuffer()->GetUsers(), 0)
                << "a drained request's buffer is unlocked";
        }
    }
    EXPECT_EQ(revoked, 3u) << "every delivered buffer was taken back";
    EXPECT_EQ(producer_->ctl.CallCount("DSRevokeBuffer"), 3u);
    EXPECT_EQ(producer_->ctl.CallCount("DSClose"), 1u);
    // Revoking on the closed stream still clears the handle.
    EXPECT_EQ(stream.RevokeCaptureBuffer(first), GenTL::GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(first->bufferHandle, nullptr);
    producer_->log.Start();
    EXPECT_EQ(stream.RevokeCaptureBuffer(nullptr), GenTL::GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(producer_->log.Text(),
              "zk::StreamChannelData::RevokeCaptureBuffer: ERROR! Invalid CProcHead pointer.\n");
    // A closed stream answers nothing and waits without an event.
    EXPECT_FALSE(stream.IsGrabbing());
    EXPECT_FALSE(stream.HasQueuedBuffers());
    uint64_t value = 0;
    size_t size = 8;
    EXPECT_EQ(stream.GetStreamInfo(GenTL::STREAM_INFO_NUM_QUEUED, &value, &size),
              GenTL::GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(stream.GetNextFilledBuffer(1, info), GenTL::GC_ERR_INVALID_HANDLE);
}

// The generation goes up with each successful Create, here from 1 to 2, and is written into a
// request when it is announced. This tells a handle of the current opening from one left over from
// an earlier opening of the same channel object.
TEST_F(StreamTest, StreamIsCreatedAgainWithANewGeneration) {
    Open(kThirdParty);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    stream.Destroy();
    request.bufferHandle = nullptr; // the driver's requests forget a closed stream's buffer
    stream.Create(false, 0, device_->device, false);
    EXPECT_EQ(stream.GetGeneration(), 2u);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    EXPECT_EQ(request.streamGeneration, 2u);
    Start(stream);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0) << "the event is registered again on the new stream";
    Stop(stream);
}

TEST_F(StreamTest, FailuresToOpenThrow) {
    Open(kThirdParty);
    StreamChannelData& stream = NewStream();
    producer_->ctl.Call(producer_->ctl.InjectError, "DevOpenDataStream", -1005, 1, 0u);
    try {
        // The first argument is the auto-negotiation flag, which appears as "autoneg: 1" in the
        // message below. The injected error makes the open call fail before there is a stream
        // handle, so the channel stays closed and its generation stays 0.
        stream.Create(true, 0, device_->device, false);
        // Reached when Create returns normally. FAIL leaves the test at once, so a missing
        // exception cannot slip through.
        FAIL() << "no exception";
    } catch (const zk::EInternalError& e) {
        EXPECT_EQ(e.getErrorCode(), -2124);
        EXPECT_EQ(e.getMessage(), "Failed to create data stream 0(error code: -1005, autoneg: 1)");
    }
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetGeneration(), 0u);
}

// A DSGetInfo that reports the alignment the test sets and forwards the rest.
struct FakeAlignment {
    // The adapter holds plain function pointers, so the replacement can carry no state of its own
    // and everything it needs is static. The original has to be stored before the hook goes in,
    // because each other command is forwarded to it.
    static inline GenTL::PDSGetInfo original = nullptr;
    static inline uint64_t alignment = 0;
    static inline GenTL::GC_ERROR result = 0;
    static GenTL::GC_ERROR Get(GenTL::DS_HANDLE h, GenTL::STREAM_INFO_CMD cmd, GenTL::INFO_DATATYPE* type,
                               void* buffer, size_t* size) {
        if (cmd != GenTL::STREAM_INFO_BUF_ALIGNMENT)
            return original(h, cmd, type, buffer, size);
        // With an error the buffer is left untouched. The 77 in the row that is not answered
        // therefore never reaches the channel, and the expected 1 comes from its own fallback.
        if (result == 0)
            std::memcpy(buffer, &alignment, 8);
        return result;
    }
};

TEST_F(StreamTest, BufferAlignmentsFromTheProducer) {
    Open(kThirdParty);
    FakeAlignment::original = adapter_->pDSGetInfo_;
    adapter_->pDSGetInfo_ = &FakeAlignment::Get;
    struct Row {
        uint64_t alignment;
        GenTL::GC_ERROR result;
        uint64_t expected; // 0: refused
        const char* fault;
    };
    const Row rows[] = {
        {4096, 0, 4096, "a power of two is taken"},
        {0, 0, 1, "0 asks for no alignment"},
        {77, -1003, 1, "not answered: 1"},
        {3, 0, 0, "not a power of two: refused with a driver error, not std::invalid_argument"},
        {~0ull, 0, 0, "nonsense"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        FakeAlignment::alignment = row.alignment;
        FakeAlignment::result = row.result;
        // Each row uses a new channel, so neither an alignment nor a failed opening carries over
        // to the next row.
        StreamChannelData& stream = NewStream();
        // The count runs on over all rows, so the refused rows are judged by the difference.
        const uint32_t closes = producer_->ctl.CallCount("DSClose");
        if (row.expected == 0) {
            // The alignment can be asked for just after the stream is open. Refusing it therefore
            // has to close the handle before throwing, since nobody else knows it: IsOpen is false
            // and the count of DSClose has gone up by one.
            EXPECT_THROW(stream.Create(false, 0, device_->device, false), zk::EInternalError);
            EXPECT_FALSE(stream.IsOpen());
            EXPECT_EQ(producer_->ctl.CallCount("DSClose"), closes + 1) << "the opened stream is closed again";
        } else {
            stream.Create(false, 0, device_->device, false);
            EXPECT_EQ(stream.GetBufferAlignment(), row.expected);
            stream.Destroy();
        }
    }
    adapter_->pDSGetInfo_ = FakeAlignment::original;
}

// The same call of Create on three cameras: the maker's GigE Vision device gets two parameters,
// the flag and the mode, the maker's U3V device gets none, and the third-party channel just writes
// a line to the log.
TEST_F(StreamTest, PacketSizeNegotiationOnlyWithTheMakersGigEVisionDevices) {
    Open(kMakersGEV);
    StreamChannelData& stream = NewStream();
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    stream.Create(true, 1, device_->device, false);
    EXPECT_EQ(producer_->ctl.CallCount("TLIZK_DevSetParam"), 2u);
    EXPECT_EQ(producer_->ctl.Value(gentltest::kMakerCamera, "AutoNegotiate"), 1u);
    EXPECT_EQ(producer_->ctl.Value(gentltest::kMakerCamera, "AutoNegotiateMode"), 1u);
    stream.Destroy();
    // Closes everything by hand so that the next camera can be opened in the same test. The last
    // camera is left to the TearDown that the test framework calls.
    TearDown();

    Open(kMakersU3V);
    StreamChannelData& u3v = NewStream();
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    u3v.Create(true, 1, device_->device, false);
    EXPECT_EQ(producer_->ctl.CallCount("TLIZK_DevSetParam"), 0u) << "a U3V device is left alone";
    u3v.SetCustomStreamFlag();
    EXPECT_EQ(producer_->ctl.CallCount("TLIZK_DSSetStreamParam"), 1u) << "statistics reset";
    u3v.Destroy();
    TearDown();

    Open(kThirdParty);
    StreamChannelData& third = NewStream();
    producer_->log.Start();
    third.Create(true, 1, device_->device, false);
    const std::string log = producer_->log.Text();
    EXPECT_NE(
        log.find("zk::StreamChannelData3rdParty::ConfigureGEVAutoNegotiation: This GenTL producer(" +
                 producer_->path +
                 ") does not allow to configure auto negotiation of the max. packet size but might do this "
                 "internally.\n"),
        std::string::npos)
        << log;
    third.SetCustomStreamFlag(); // no maker's function: nothing happens
}

TEST_F(StreamTest, MakersQueueTimeoutDeliversAnEmptyBuffer) {
    Open(kMakersU3V);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    // The other tests pass 0 as the second argument. With a time-out the maker's producer gives
    // the buffer back even though no frame has come.
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 1), 0) << "queued with a 1 ms time-out";
    // Done by hand because the Start helper would also start the camera. With the camera idle, the
    // time-out is the one thing that can complete the buffer.
    ASSERT_EQ(adapter_->pDSStartAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_START_FLAGS_DEFAULT,
                                             GENTL_INFINITE),
              0); // the camera itself is not started
    GenTLBufferInfo info;
    // An empty buffer is still a delivery, so the call succeeds. A caller has to look at noNewData
    // before it uses the image, and no chunk or part list is given.
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    EXPECT_EQ(info.block.noNewData, 1);
    EXPECT_EQ(info.block.timedOut, 1);
    EXPECT_EQ(info.GetChunkCount(), 0u);
    EXPECT_EQ(info.GetPartCount(), 0u);
    adapter_->pDSStopAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_STOP_FLAGS_DEFAULT);
}

// The producer's own count of frames lost for want of a buffer.
uint64_t ProducerUnderruns(zk::GenTLProducerAdapter* adapter, GenTL::DS_HANDLE stream) {
    GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_UNKNOWN;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(adapter->pDSGetInfo_(stream, GenTL::STREAM_INFO_NUM_UNDERRUN, &type, &value, &size), 0);
    return value;
}

// Software-triggered frames at the camera's frame rate: a trigger without a
// queued buffer loses its frame.
class UnderrunTest : public StreamTest {
protected:
    // Open switches "Unlimited" on, and this takes it back before the trigger is set up. The
    // selector comes first because mode and source apply to the selected trigger.
    void OpenTriggered(const Camera& camera) {
        Open(camera);
        producer_->ctl.Call(producer_->ctl.SetCameraOption, camera.serial, "Unlimited", "0");
        SetEnum("TriggerSelector", "FrameStart");
        SetEnum("TriggerMode", "On");
        SetEnum("TriggerSource", "Software");
    }
    void SetEnum(const char* feature, const char* value) {
        GenApi::CEnumerationPtr node = map_._GetNode(feature);
        ASSERT_TRUE(node.IsValid()) << feature;
        node->FromString(value);
    }
    // Waits until the producer has lost `count` frames in all.
    void AwaitUnderruns(StreamChannelData& stream, uint64_t count) {
        // Waits at most 500 x 10 ms, about 5 seconds. The check that follows asks for the exact
        // number, so one frame too many lost fails as well as one too few.
        for (int i = 0; i < 500 && ProducerUnderruns(adapter_, stream.GetStreamHandle()) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ProducerUnderruns(adapter_, stream.GetStreamHandle()), count);
    }
    // A started stream with two buffers queued and three triggers fired:
    // frames 1 and 2 delivered, frame 3 lost.
    StreamChannelData& StartLosingTheThirdFrame(const Camera& camera, ProcHeadTorvaneRemoteDriver*& a,
                                                ProcHeadTorvaneRemoteDriver*& b) {
        OpenTriggered(camera);
        StreamChannelData& stream = CreatedStream();
        a = &NewRequest(PayloadSize());
        b = &NewRequest(PayloadSize());
        // EXPECT and not ASSERT, because a fatal assertion can leave just a function that returns
        // void. AwaitUnderruns may still fail fatally inside, so callers check HasFatalFailure
        // before they go on.
        EXPECT_EQ(stream.AnnounceAndQueueBuffer(a, 0), 0);
        EXPECT_EQ(stream.AnnounceAndQueueBuffer(b, 0), 0);
        Start(stream);
        // Frame 1 fills the first buffer, frame 2 the second, and frame 3 finds none. Neither
        // buffer is taken yet, so the loss has already been counted when the first one is
        // received.
        for (int i = 0; i < 3; ++i)
            Execute("TriggerSoftware");
        AwaitUnderruns(stream, 1);
        return stream;
    }
    // Takes the next buffer; returns its frame ID and how many stream items were asked for.
    std::pair<uint64_t, uint32_t> Take(StreamChannelData& stream) {
        // The count in the result covers just this one receive: 1 means the channel asked for the
        // underrun count, 0 that it relied on the frame IDs.
        producer_->ctl.Call(producer_->ctl.ClearLogs);
        GenTLBufferInfo info;
        EXPECT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
        return {info.block.frameID, producer_->ctl.CallCount("DSGetInfo")};
    }
};

// The maker's channel saves a query for each buffer by asking just when frames may have been lost:
// after a start, or when a frame ID does not follow the last one. GetUnderrunCount then returns
// the last number read, which can lag behind the producer until the next gap shows.
TEST_F(UnderrunTest, MakersStreamAsksForTheUnderrunCountAfterAGapInTheFrameIDsAndAfterEachStart) {
    ProcHeadTorvaneRemoteDriver *pa = nullptr, *pb = nullptr;
    StreamChannelData& stream = StartLosingTheThirdFrame(kMakersU3V, pa, pb);
    ASSERT_FALSE(HasFatalFailure());
    ProcHeadTorvaneRemoteDriver& a = *pa;
    ProcHeadTorvaneRemoteDriver& b = *pb;
    // The answer is already 1 with frame 1, because frame 3 was lost before anything was taken.
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(1), 1u)) << "the first buffer of a stream asks";
    EXPECT_EQ(stream.GetUnderrunCount(), 1u);
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(2), 0u)) << "no gap: nothing lost on the way";
    EXPECT_EQ(stream.GetUnderrunCount(), 1u);

    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    Execute("TriggerSoftware");
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(4), 1u)) << "a gap: frame 3 was lost";
    // Frames 5 and 6 fill the two buffers and frame 7 is lost, so the producer stands at 2. The
    // IDs 4, 5, 6 show no gap, so the channel keeps its 1. Frame 8 after frame 6 reveals the loss,
    // and the count is read as 2.
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&b, 0), 0);
    Execute("TriggerSoftware");
    Execute("TriggerSoftware");
    Execute("TriggerSoftware");
    AwaitUnderruns(stream, 2); // frames 5 and 6 delivered, frame 7 lost
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(5), 0u));
    EXPECT_EQ(stream.GetUnderrunCount(), 1u) << "as last read";
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(6), 0u));
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    Execute("TriggerSoftware");
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(8), 1u));
    EXPECT_EQ(stream.GetUnderrunCount(), 2u);

    // A new start counts from 0 again, even when the next frame follows the last without a gap.
    Execute("AcquisitionStop");
    ASSERT_EQ(adapter_->pDSStopAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_STOP_FLAGS_DEFAULT), 0);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    // Goes through the channel and not through the Start helper, because the channel has to learn
    // of the new start in order to ask again with the next buffer.
    ASSERT_EQ(stream.StartAcquisition(GENTL_INFINITE), 0);
    Execute("AcquisitionStart");
    Execute("TriggerSoftware");
    // Frame 9 follows frame 8, so the IDs alone would give no reason to ask. Without the query the
    // channel would keep reporting the 2 of the previous run.
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(9), 1u)) << "the first buffer after a start asks";
    EXPECT_EQ(stream.GetUnderrunCount(), 0u);
    Stop(stream);
}

TEST_F(UnderrunTest, ThirdPartyStreamAsksForTheUnderrunCountWithEveryBuffer) {
    ProcHeadTorvaneRemoteDriver *pa = nullptr, *pb = nullptr;
    StreamChannelData& stream = StartLosingTheThirdFrame(kThirdParty, pa, pb);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(1), 1u));
    // There is no gap between 1 and 2, yet this channel asks. It does not take consecutive IDs as
    // proof that nothing was lost.
    EXPECT_EQ(Take(stream), std::make_pair(uint64_t(2), 1u)) << "its frame IDs may skip no lost frame";
    EXPECT_EQ(stream.GetUnderrunCount(), 1u);
    Stop(stream);
}

// A producer without this counter must not be asked, and the log not filled, with each gap. The
// channel remembers the refusal until the next start, when it tries once more.
TEST_F(UnderrunTest, AProducerThatCannotCountUnderrunsIsAskedOncePerStart) {
    OpenTriggered(kMakersU3V);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& a = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    Start(stream);
    // The error applies to the underrun item alone, at position 1 after the stream handle, and
    // stays in force until the injections are cleared. Other stream items still get their real
    // answers.
    producer_->ctl.Call(producer_->ctl.InjectErrorWhen, "DSGetInfo", 1,
                        uint64_t(GenTL::STREAM_INFO_NUM_UNDERRUN), GenTL::GC_ERR_NOT_IMPLEMENTED, -1);
    producer_->log.Start();
    Execute("TriggerSoftware");
    EXPECT_EQ(Take(stream).second, 1u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
        Execute("TriggerSoftware");
        Execute("TriggerSoftware"); // lost: a gap in the frame IDs
        EXPECT_EQ(Take(stream).second, 0u) << "not asked again";
    }
    // The log has been recording since before the first trigger, so this one line covers all four
    // buffers. The count stays at 0 because no answer ever arrived.
    EXPECT_EQ(CountLines(producer_->log.Text(), "STREAM_INFO_NUM_UNDERRUN"), 1u) << producer_->log.Text();
    EXPECT_EQ(stream.GetUnderrunCount(), 0u);
    // Cleared before the restart, so that the query expected below gets a real answer.
    producer_->ctl.Call(producer_->ctl.ClearInjections);

    Execute("AcquisitionStop");
    ASSERT_EQ(adapter_->pDSStopAcquisition_(stream.GetStreamHandle(), GenTL::ACQ_STOP_FLAGS_DEFAULT), 0);
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&a, 0), 0);
    ASSERT_EQ(stream.StartAcquisition(GENTL_INFINITE), 0);
    Execute("AcquisitionStart");
    Execute("TriggerSoftware");
    EXPECT_EQ(Take(stream).second, 1u) << "asked again after the start";
    Stop(stream);
}

} // namespace

namespace {

// A DSGetBufferInfo that answers some items with values the test sets and
// forwards the rest to the producer.
struct FakeBufferItems {
    static inline GenTL::PDSGetBufferInfo original = nullptr;
    // The answers by command. Tests replace the whole map, and an empty map forwards each query,
    // which brings back the real buffer without removing the hook.
    static inline std::map<int32_t, uint64_t> values;
    static GenTL::GC_ERROR Get(GenTL::DS_HANDLE h, GenTL::BUFFER_HANDLE b, GenTL::BUFFER_INFO_CMD cmd,
                               GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
        const auto it = values.find(cmd);
        if (it == values.end())
            return original(h, b, cmd, type, buffer, size);
        // Copies no more than the caller has room for. A caller with a one-byte field gets the
        // first byte of the 64-bit value, which is the low one on a little-endian machine.
        std::memcpy(buffer, &it->second, std::min<size_t>(*size, 8));
        return 0;
    }
};

// The channel turns such a payload into a list of one part made from the block itself, so that
// later code can treat it like a multi-part buffer. The camera sends a plain image here; just the
// payload type is replaced while the same buffer is read again.
TEST_F(StreamTest, JpegPayloadsBecomeOnePart) {
    Open(kThirdParty);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    Start(stream);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    // Stopped before the hook goes in, so no new frame can change the buffer while it is read
    // several times.
    Stop(stream);
    FakeBufferItems::original = adapter_->pDSGetBufferInfo_;
    adapter_->pDSGetBufferInfo_ = &FakeBufferItems::Get;
    for (const auto& [payloadType, dataType] : {std::pair<uint64_t, uint64_t>{5, 1000}, {6, 1001}}) {
        FakeBufferItems::values = {{GenTL::BUFFER_INFO_PAYLOADTYPE, payloadType}};
        EXPECT_TRUE(stream.GetBufferInfo(request.bufferHandle, info));
        ASSERT_EQ(info.GetPartCount(), 1u) << payloadType;
        EXPECT_EQ(info.parts[0].dataType, dataType);
        EXPECT_EQ(info.parts[0].dataSize, info.block.sizeFilled);
        EXPECT_EQ(info.parts[0].base, info.block.base);
        EXPECT_EQ(info.parts[0].deliveredImageHeight, info.block.height);
    }
    FakeBufferItems::values.clear();
    EXPECT_TRUE(stream.GetBufferInfo(request.bufferHandle, info));
    EXPECT_EQ(info.GetPartCount(), 0u) << "a reused record does not keep the parts of an earlier buffer";
    // A buffer without new data reads no chunk or part list.
    FakeBufferItems::values = {{GenTL::BUFFER_INFO_NEW_DATA, 0}};
    const uint32_t chunkCalls = producer_->ctl.CallCount("DSGetBufferChunkData");
    EXPECT_FALSE(stream.GetBufferInfo(request.bufferHandle, info));
    EXPECT_EQ(info.block.noNewData, 1);
    EXPECT_EQ(producer_->ctl.CallCount("DSGetBufferChunkData"), chunkCalls);
    adapter_->pDSGetBufferInfo_ = FakeBufferItems::original;
}

// A BUFFER_INFO_FULL that answers only the first 100 bytes of the block and
// leaves garbage behind them.
struct ShortFullBlock {
    static inline GenTL::PDSGetBufferInfo original = nullptr;
    static GenTL::GC_ERROR Get(GenTL::DS_HANDLE h, GenTL::BUFFER_HANDLE b, GenTL::BUFFER_INFO_CMD cmd,
                               GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
        // The real answer is fetched first and then spoiled from byte 100 on. Shortening the
        // reported size tells the channel how much of the block is valid. The test for more than
        // 100 also keeps the subtraction from wrapping.
        const GenTL::GC_ERROR rc = original(h, b, cmd, type, buffer, size);
        if (rc == 0 && cmd == GenTL::BUFFER_INFO_FULL && *size > 100) {
            std::memset(static_cast<unsigned char*>(buffer) + 100, 0xAB, *size - 100);
            *size = 100;
        }
        return rc;
    }
};

TEST_F(StreamTest, AShorterBlockFromTheMakersProducerLeavesTheRestOfTheRecord0) {
    Open(kMakersU3V);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    Start(stream);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    Stop(stream);
    ASSERT_EQ(info.block.width, 640u);
    // Two patterns are in play: 0xFF stands for what an earlier buffer left in the record, 0xAB
    // for what the producer left behind its answer. A width of 0 below proves that neither
    // survived.
    std::memset(&info.block, 0xFF, sizeof info.block); // what a reused record held before
    ShortFullBlock::original = adapter_->pDSGetBufferInfo_;
    adapter_->pDSGetBufferInfo_ = &ShortFullBlock::Get;
    // The channel still reports success: a shorter block is accepted as an answer, and the fields
    // behind its end read as 0.
    EXPECT_TRUE(stream.GetBufferInfo(request.bufferHandle, info));
    adapter_->pDSGetBufferInfo_ = ShortFullBlock::original;
    EXPECT_EQ(info.block.frameID, 1u) << "within the answer";
    EXPECT_EQ(info.block.pixelFormat, kMono8);
    EXPECT_EQ(info.block.width, 0u) << "behind the answer: neither garbage nor the earlier record";
    EXPECT_EQ(info.block.userPointer, 0u);
    EXPECT_EQ(info.block.chunkLayoutID, 0u);
    // The full answer again.
    EXPECT_TRUE(stream.GetBufferInfo(request.bufferHandle, info));
    EXPECT_EQ(info.block.width, 640u);
    EXPECT_EQ(info.GetUserPointer(), &request);
}

// An ID of 0 names no particular layout, so two buffers that both carry it cannot be assumed to
// have the same chunks.
TEST_F(StreamTest, ChunkLayoutIDZeroAlwaysReadsTheList) {
    Open(kThirdParty);
    SetBool("ChunkModeActive", true);
    StreamChannelData& stream = CreatedStream();
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    Start(stream);
    GenTLBufferInfo info;
    ASSERT_EQ(stream.GetNextFilledBuffer(5000, info), 0);
    Stop(stream);
    FakeBufferItems::original = adapter_->pDSGetBufferInfo_;
    adapter_->pDSGetBufferInfo_ = &FakeBufferItems::Get;
    FakeBufferItems::values = {{GenTL::BUFFER_INFO_CHUNKLAYOUTID, 0}};
    for (int i = 0; i < 2; ++i) {
        const uint32_t before = producer_->ctl.CallCount("DSGetBufferChunkData");
        stream.GetBufferInfo(request.bufferHandle, info);
        EXPECT_TRUE(info.chunkLayoutChanged);
        // Two calls for each read, first for the count and then for the list, even in the second
        // round, where nothing has changed since the first.
        EXPECT_EQ(producer_->ctl.CallCount("DSGetBufferChunkData"), before + 2);
    }
    // A failed list read is not kept: the next buffer reads it again.
    FakeBufferItems::values.clear();
    stream.GetBufferInfo(request.bufferHandle, info); // remembers the real layout
    producer_->ctl.Call(producer_->ctl.InjectError, "DSGetBufferChunkData", -1010, 1, 1u);
    // The layout ID is the real one again and just the chunk payload size differs, which is enough
    // for the list to be read anew.
    FakeBufferItems::values = {{GenTL::BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, 12345}};
    stream.GetBufferInfo(request.bufferHandle, info); // a changed size: read, and the read fails
    EXPECT_EQ(info.GetChunkCount(), 0u) << "no list from a failed read";
    const uint32_t before = producer_->ctl.CallCount("DSGetBufferChunkData");
    // The ID and the size are the same as in the failed read. Had that read been remembered, this
    // call would take the layout as unchanged and leave the record without chunks.
    stream.GetBufferInfo(request.bufferHandle, info);
    EXPECT_EQ(producer_->ctl.CallCount("DSGetBufferChunkData"), before + 2);
    EXPECT_GT(info.GetChunkCount(), 0u);
    adapter_->pDSGetBufferInfo_ = FakeBufferItems::original;
}

} // namespace
