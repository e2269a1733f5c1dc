// Threads around data streams: a stream destroyed while another thread waits
// for its next buffer, two streams with their own delivery threads feeding
// one delivered-buffer queue, and the name functions' per-thread texts.
#include "zkGenTL/Consumer/DeliveredBufferQueue.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include "DriverTestSupport.h"
#include "GenTLTestSupport.h"
#include "driver/Buffer.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/TreeUtilities.h"
#include "genapi/GenApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using gentltest::OpenedDevice;
using gentltest::Producer;
using zk::ProcHeadTorvaneRemoteDriver;
using zk::StreamChannelData;

// The third-party producer's camera with two streams and a driver object for the requests.
class StreamThreads : public ::testing::Test {
protected:
    StreamThreads()
        : producer_(gentltest::kThirdProducer) {
        producer_.ctl.Call(producer_.ctl.SetCameraOption, gentltest::kThirdCamera, "Unlimited", "1");
        producer_.ctl.Call(producer_.ctl.SetCameraOption, gentltest::kThirdCamera, "StreamCount", "2");
        adapter_ = &producer_.Load();
        device_ = std::make_unique<OpenedDevice>(*adapter_, "Custom0", gentltest::kThirdCamera);
        port_ = std::make_unique<zk::GenTLPortRemoteDevice>(adapter_, device_->RemotePort());
        map_._LoadXMLFromString(producer_.ctl.Description(gentltest::kThirdCamera).c_str());
        map_._Connect(port_.get(), "Device");
        driver_ = std::make_unique<drivertest::TestDriver>(testDevice_);
    }
    ~StreamThreads() override {
        streams_.clear();
        requests_.clear();
    }
    StreamChannelData& NewStream(uint32_t index) {
        streams_.push_back(std::make_unique<zk::StreamChannelData3rdParty>(adapter_, producer_.log.writer(),
                                                                           index, &owner_));
        return *streams_.back();
    }
    ProcHeadTorvaneRemoteDriver& NewRequest(uint64_t size) {
        const int n = static_cast<int>(requests_.size());
        uint32_t list = zk::prop::kInvalid;
        zk::CopyListIntoParent(driver_->GetRequestsList(), list, driver_->GetRequestTemplate(),
                               "Entry " + std::to_string(n), static_cast<uint16_t>(n));
        requests_.push_back(std::make_unique<ProcHeadTorvaneRemoteDriver>(list, driver_.get()));
        zk::CImageLayout2D& layout = requests_.back()->GetCaptureLayout();
        layout.AttachBuffer(new zk::CPoolBuffer(64));
        layout.GetBuffer()->EnsureCapacity(size);
        layout.GetBuffer()->Lock();
        requests_.back()->SetImageLayout(&layout);
        return *requests_.back();
    }
    void Execute(const char* command) {
        GenApi::CCommandPtr node = map_._GetNode(command);
        node->Execute();
    }
    uint64_t PayloadSize() {
        GenApi::CIntegerPtr node = map_._GetNode("PayloadSize");
        return static_cast<uint64_t>(node->GetValue());
    }

    Producer producer_;
    zk::GenTLProducerAdapter* adapter_;
    std::unique_ptr<OpenedDevice> device_;
    std::unique_ptr<zk::GenTLPortRemoteDevice> port_;
    GenApi::CNodeMapRef map_;
    drivertest::TestDevice testDevice_;
    std::unique_ptr<drivertest::TestDriver> driver_;
    zk::DeliveredBufferQueue queue_{64};
    zk::StreamChannelOwner owner_{&queue_};
    std::vector<std::unique_ptr<ProcHeadTorvaneRemoteDriver>> requests_;
    std::vector<std::unique_ptr<StreamChannelData>> streams_;
};

TEST_F(StreamThreads, DestroyEndsAnotherThreadsWaitBeforeTheEventGoes) {
    StreamChannelData& stream = NewStream(0);
    stream.Create(false, 0, device_->device, false);
    ProcHeadTorvaneRemoteDriver& request = NewRequest(PayloadSize());
    ASSERT_EQ(stream.AnnounceAndQueueBuffer(&request, 0), 0);
    // No acquisition: the waiter would wait a minute.
    std::atomic<GenTL::GC_ERROR> result{1};
    std::thread waiter([&] {
        zk::GenTLBufferInfo info;
        result = stream.GetNextFilledBuffer(60000, info);
    });
    while (!stream.HasWaiters())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stream.Destroy();
    waiter.join();
    EXPECT_EQ(result.load(), GenTL::GC_ERR_ABORT) << "woken by the destruction, not by its time-out";
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(producer_.ctl.CallCount("GCUnregisterEvent"), 1u);
}

TEST_F(StreamThreads, TwoStreamsFeedTheDeliveredBufferQueue) {
    StreamChannelData& first = NewStream(0);
    StreamChannelData& second = NewStream(1);
    first.Create(false, 0, device_->device, true);
    second.Create(false, 0, device_->device, true);
    EXPECT_NE(first.GetStreamID(device_->device), second.GetStreamID(device_->device));
    const uint64_t payload = PayloadSize();
    for (StreamChannelData* stream : {&first, &second}) {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(stream->AnnounceAndQueueBuffer(&NewRequest(payload), 0), 0);
        ASSERT_EQ(adapter_->pDSStartAcquisition_(stream->GetStreamHandle(), GenTL::ACQ_START_FLAGS_DEFAULT,
                                                 GENTL_INFINITE),
                  0);
    }
    Execute("AcquisitionStart");
    std::map<StreamChannelData*, int> delivered;
    // Frames come as fast as buffers are queued: on a loaded machine one
    // stream's thread may hand on many records before the other's runs, so
    // the records are taken until both streams have been seen.
    auto bothSeen = [&] { return delivered[&first] >= 1 && delivered[&second] >= 1; };
    for (int taken = 0; taken < 12 || (!bothSeen() && taken < 2000); ++taken) {
        zk::GenTLBufferInfoPtr record;
        ASSERT_EQ(queue_.WaitForData(5000, record), zk::DeliveredBufferQueue::kTaken) << taken;
        ASSERT_NE(record->stream, nullptr);
        ++delivered[record->stream];
        auto* request = static_cast<ProcHeadTorvaneRemoteDriver*>(record->GetUserPointer());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->stream, record->stream) << "delivered on the stream it was announced on";
        EXPECT_EQ(record->block.width, 640u);
        ASSERT_EQ(record->stream->AnnounceAndQueueBuffer(request, 0), 0);
    }
    EXPECT_GE(delivered[&first], 1);
    EXPECT_GE(delivered[&second], 1);
    // Destroyed while frames arrive and buffers are queued.
    first.Destroy();
    queue_.SetClosing(true); // later records are refused and freed by the stream
    Execute("AcquisitionStop");
    second.Destroy();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(first.GetPendingBufferCount(), 0);
    zk::GenTLBufferInfoPtr record;
    while (queue_.WaitForData(0, record) == zk::DeliveredBufferQueue::kTaken)
        record.reset();
}

TEST(DeliveredBufferQueue, BoundedAndClosable) {
    zk::DeliveredBufferQueue queue(2);
    auto record = std::make_shared<zk::GenTLBufferInfo>();
    EXPECT_EQ(queue.Push(record), zk::DeliveredBufferQueue::kQueued);
    EXPECT_EQ(queue.Push(record), zk::DeliveredBufferQueue::kQueued);
    EXPECT_EQ(queue.Push(record), zk::DeliveredBufferQueue::kFull);
    EXPECT_EQ(record.use_count(), 3) << "the queue holds two handles";
    zk::GenTLBufferInfoPtr taken;
    EXPECT_EQ(queue.WaitForData(0, taken), zk::DeliveredBufferQueue::kTaken);
    EXPECT_EQ(queue.GetCount(), 1u);
    queue.SetClosing(true);
    EXPECT_EQ(queue.Push(record), zk::DeliveredBufferQueue::kClosing);
    EXPECT_EQ(queue.WaitForData(0, taken), zk::DeliveredBufferQueue::kTaken)
        << "what is queued can still be taken";
    std::thread waiter([&] {
        zk::GenTLBufferInfoPtr none;
        EXPECT_EQ(queue.WaitForData(60000, none), zk::DeliveredBufferQueue::kAbandoned);
    });
    queue.SetClosing(true);
    waiter.join();
}

TEST(GenTLNames, FallbackTextsArePerThread) {
    // Two threads formatting different unknown values at once each read their own text.
    std::atomic<int> mismatches{0};
    auto run = [&](int32_t value) {
        const std::string expected = "UNKNOWN OR CUSTOM GC_ERROR(" + std::to_string(value) + ")";
        for (int i = 0; i < 2000; ++i)
            if (expected != zk::GCErrorToString(value))
                ++mismatches;
    };
    std::thread a(run, 11111);
    std::thread b(run, -22222);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
