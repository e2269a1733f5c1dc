// Streams under bad input and faults: refused calls, flush modes, faulty
// frames, buffers too small or timed out, a device lost or reset while it
// streams, two streams on one device, and start/stop cycles racing a
// consumer. Nothing may crash and no buffer may be lost.
#include "StreamRig.h"

#include <atomic>
#include <thread>

namespace zktest {
namespace {

using namespace GenTL;

constexpr const char* kU3V = "U3V0";

class StreamFaults : public ::testing::Test {
protected:
    Sim sim;
    void SetUp() override {
        sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
        sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    }
};

TEST_F(StreamFaults, BadCallsAreRefusedAndLoseNothing) {
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    rig.Buffers(2);
    const BUFFER_HANDLE b = rig.buffers[0];
    GC_ERROR rc = 0;
    uint8_t memory[16];
    BUFFER_HANDLE h = nullptr;
    struct Row {
        const char* call;
        GC_ERROR actual, expected;
    } rows[] = {
        {"queueing a queued buffer", sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_RESOURCE_IN_USE},
        {"revoking a queued buffer", sim.gentl.DSRevokeBuffer(rig.ds, b, nullptr, nullptr),
         GC_ERR_RESOURCE_IN_USE},
        {"announcing NULL memory", sim.gentl.DSAnnounceBuffer(rig.ds, nullptr, 16, nullptr, &h),
         GC_ERR_INVALID_PARAMETER},
        {"announcing 0 bytes", sim.gentl.DSAnnounceBuffer(rig.ds, memory, 0, nullptr, &h),
         GC_ERR_INVALID_PARAMETER},
        {"allocating 0 bytes", sim.gentl.DSAllocAndAnnounceBuffer(rig.ds, 0, nullptr, &h),
         GC_ERR_INVALID_PARAMETER},
        {"announcing without a handle", sim.gentl.DSAnnounceBuffer(rig.ds, memory, 16, nullptr, nullptr),
         GC_ERR_INVALID_PARAMETER},
        {"queueing a made-up buffer", sim.gentl.DSQueueBuffer(rig.ds, memory), GC_ERR_INVALID_HANDLE},
        {"a buffer on the wrong stream", sim.gentl.DSQueueBuffer(rig.dev, b), GC_ERR_INVALID_HANDLE},
        {"starting with 0 frames", sim.gentl.DSStartAcquisition(rig.ds, ACQ_START_FLAGS_DEFAULT, 0),
         GC_ERR_INVALID_PARAMETER},
        {"starting with unknown flags", sim.gentl.DSStartAcquisition(rig.ds, 7, GENTL_INFINITE),
         GC_ERR_INVALID_PARAMETER},
        {"an unknown flush", sim.gentl.DSFlushQueue(rig.ds, 42), GC_ERR_INVALID_PARAMETER},
        {"an unknown stop", sim.gentl.DSStopAcquisition(rig.ds, 9), GC_ERR_INVALID_PARAMETER},
        {"buffer ID past the end", sim.gentl.DSGetBufferID(rig.ds, 2, &h), GC_ERR_INVALID_INDEX},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.actual, r.expected) << r.call;

    // Information of a buffer never filled: what it is, yes; what it holds, no.
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_SIZE), int64_t(rig.PayloadSize()));
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_IS_QUEUED), 1);
    rig.Item(b, BUFFER_INFO_FRAMEID, &rc);
    EXPECT_EQ(rc, GC_ERR_NO_DATA);
    rig.Item(b, BUFFER_INFO_TIMESTAMP_NS, &rc);
    EXPECT_EQ(rc, GC_ERR_NO_DATA);
    size_t chunks = 0;
    EXPECT_EQ(sim.gentl.DSGetBufferChunkData(rig.ds, b, nullptr, &chunks), GC_ERR_NO_DATA);

    rig.Start();
    EXPECT_EQ(sim.gentl.DSStartAcquisition(rig.ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE),
              GC_ERR_RESOURCE_IN_USE)
        << "starting twice";
    ASSERT_NE(rig.Next(), nullptr);
    rig.Stop();
    EXPECT_EQ(sim.gentl.DSStopAcquisition(rig.ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS)
        << "stopping is idempotent";
    EXPECT_TRUE(rig.RevokeAll()) << "every buffer comes back";
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_ANNOUNCED), 0u);
}

TEST_F(StreamFaults, FlushModesMoveBuffersAsTheStandardSays) {
    struct Row {
        ACQ_QUEUE_TYPE op;
        uint64_t queued, waiting; // NUM_QUEUED, NUM_AWAIT_DELIVERY afterwards
        const char* what;
    } rows[] = {
        {ACQ_QUEUE_INPUT_TO_OUTPUT, 0, 3, "queued buffers come back undelivered"},
        {ACQ_QUEUE_OUTPUT_DISCARD, 2, 0, "delivered buffers are dropped"},
        {ACQ_QUEUE_ALL_TO_INPUT, 4, 0, "everything goes to the input pool"},
        {ACQ_QUEUE_UNQUEUED_TO_INPUT, 3, 1, "buffers held by the consumer go back to the pool"},
        {ACQ_QUEUE_ALL_DISCARD, 0, 0, "pool and queue are emptied"},
    };
    for (const Row& r : rows) {
        Sim local;
        local.ctl.Call(local.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
        StreamRig rig(local, kU3V, kMakerStdCamera);
        // Four buffers: two delivered (one of them taken by the consumer), two queued.
        rig.Buffers(2);
        rig.Start(2);
        const BUFFER_HANDLE taken = rig.Next();
        ASSERT_NE(taken, nullptr);
        for (int i = 0; i < 100 && rig.Stream(STREAM_INFO_NUM_AWAIT_DELIVERY) < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rig.Stop();
        rig.Buffers(2);
        ASSERT_EQ(rig.Stream(STREAM_INFO_NUM_QUEUED), 2u);
        ASSERT_EQ(rig.Stream(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);
        ASSERT_EQ(local.gentl.DSFlushQueue(rig.ds, r.op), GC_ERR_SUCCESS) << r.what;
        EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_QUEUED), r.queued) << r.what;
        EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_AWAIT_DELIVERY), r.waiting) << r.what;
        if (r.op == ACQ_QUEUE_INPUT_TO_OUTPUT) {
            rig.Next(); // the one delivered before
            const BUFFER_HANDLE back = rig.Next(500);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(rig.Item(back, BUFFER_INFO_NEW_DATA), 0) << "a flushed buffer holds no new data";
            EXPECT_EQ(rig.Item(back, BUFFER_INFO_SIZE_FILLED), 0);
        }
        EXPECT_TRUE(rig.RevokeAll()) << r.what;
    }
}

TEST_F(StreamFaults, FaultyFramesAreMarked) {
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("Width", 512), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 256), GC_ERR_SUCCESS);
    rig.Buffers(4);
    ASSERT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "incomplete", 1, 0), 0);
    ASSERT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "drop", 1, 0), 0);
    ASSERT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "corrupt", 1, 0), 0);
    ASSERT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "late", 1, 30), 0);
    ASSERT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "resend", 1, 5), 0);
    EXPECT_EQ(sim.ctl.InjectFrameFault(kMakerCamera, "melt", 1, 0), GC_ERR_INVALID_PARAMETER);
    rig.Start();
    auto next = [&] {
        const BUFFER_HANDLE b = rig.Next();
        EXPECT_NE(b, nullptr);
        ZK_BUFFER_INFO_FULL full{};
        size_t size = sizeof full;
        EXPECT_EQ(sim.gentl.DSGetBufferInfo(rig.ds, b, BUFFER_INFO_FULL, nullptr, &full, &size),
                  GC_ERR_SUCCESS);
        sim.gentl.DSQueueBuffer(rig.ds, b);
        return std::make_pair(b, full);
    };
    auto [b1, incomplete] = next();
    EXPECT_EQ(incomplete.frameID, 1u);
    EXPECT_TRUE(incomplete.isIncomplete);
    EXPECT_EQ(incomplete.sizeFilled, 512u * 256u / 2u) << "half the image arrived";
    EXPECT_GT(incomplete.numPacketsMissing, 0u);
    auto [b2, corrupt] = next();
    EXPECT_EQ(corrupt.frameID, 3u) << "frame 2 was dropped: its number is missing";
    EXPECT_EQ(corrupt.frameCorrupt & 0xFF, 1u);
    auto [b3, late] = next();
    EXPECT_EQ(late.frameID, 4u) << "a late frame still comes";
    EXPECT_FALSE(late.isIncomplete);
    auto [b4, resent] = next();
    EXPECT_EQ(resent.numPacketsRecovered, 5u);
    EXPECT_EQ(resent.numResendRequests, 5u);
    rig.Stop();
    EXPECT_TRUE(rig.RevokeAll());
}

TEST_F(StreamFaults, BuffersTooSmallAreFilledOnlyAsFarAsTheyReach) {
    StreamRig rig(sim, "GEV0", kMakerCamera);
    const size_t payload = rig.PayloadSize();
    rig.Buffers(1, payload / 3);
    rig.Start(1);
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED)), payload / 3);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_IS_INCOMPLETE), 1);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_DATA_LARGER_THAN_BUFFER), 1);
    EXPECT_EQ(size_t(rig.Item(b, BUFFER_INFO_DATA_SIZE)), payload);
    ZK_BUFFER_INFO_FULL full{};
    size_t size = sizeof full;
    ASSERT_EQ(sim.gentl.DSGetBufferInfo(rig.ds, b, BUFFER_INFO_FULL, nullptr, &full, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(full.bufferTooSmall);
    EXPECT_TRUE(rig.GuardsIntact()) << "nothing is written past the buffer";
    rig.Stop();
}

// TLIZK_DSQueueBufferEx: a buffer that no frame filled within its time-out
// comes back empty with the time-out mark.
TEST_F(StreamFaults, QueueTimeOutsReturnUnfilledBuffers) {
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("TriggerMode", 1), GC_ERR_SUCCESS); // no trigger will come
    rig.Buffers(1);
    ASSERT_EQ(sim.gentl.DSFlushQueue(rig.ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    ASSERT_EQ(sim.gentl.TLIZK_DSQueueBufferEx(rig.ds, rig.buffers[0], 40), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.gentl.TLIZK_DSQueueBufferEx(rig.ds, rig.buffers[0], 40), GC_ERR_RESOURCE_IN_USE);
    rig.Start();
    const BUFFER_HANDLE b = rig.Next(3000);
    ASSERT_EQ(b, rig.buffers[0]);
    ZK_BUFFER_INFO_FULL full{};
    size_t size = sizeof full;
    ASSERT_EQ(sim.gentl.DSGetBufferInfo(rig.ds, b, BUFFER_INFO_FULL, nullptr, &full, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(full.timedOut);
    EXPECT_TRUE(full.noNewData);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_NEW_DATA), 0);
    rig.Stop();
    EXPECT_TRUE(rig.RevokeAll());
}

// The device goes away while it streams: the stream stops, the device is
// lost, the consumer hears of it, and every buffer can still be taken back.
TEST_F(StreamFaults, DeviceLostWhileStreaming) {
    StreamRig rig(sim, "GEV0", kMakerCamera);
    EVENT_HANDLE moduleEvent = nullptr;
    ASSERT_EQ(sim.gentl.GCRegisterEvent(rig.dev, EVENT_MODULE, &moduleEvent), GC_ERR_SUCCESS);
    rig.Buffers(3);
    rig.Start();
    ASSERT_NE(rig.Next(), nullptr);
    ASSERT_EQ(sim.ctl.Unplug(kMakerCamera), 0);
    EXPECT_EQ(rig.Stream(STREAM_INFO_IS_GRABBING), 0u);
    uint8_t data[512];
    size_t size = sizeof data;
    ASSERT_EQ(sim.gentl.EventGetData(moduleEvent, data, &size, 1000), GC_ERR_SUCCESS);
    char id[16];
    size_t idSize = sizeof id;
    ASSERT_EQ(sim.gentl.EventGetDataInfo(moduleEvent, data, size, EVENT_DATA_ID, nullptr, id, &idSize),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "A001") << "the device module's DeviceLost event port";
    EXPECT_EQ(sim.gentl.DSStartAcquisition(rig.ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE),
              GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(sim.gentl.DSStopAcquisition(rig.ds, ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
    EXPECT_TRUE(rig.RevokeAll());
    EXPECT_EQ(sim.gentl.DSClose(rig.ds), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.gentl.DevClose(rig.dev), GC_ERR_SUCCESS);
}

// Back with the same serial after an unplug: found on the next update,
// opened afresh and streaming from its first frame number.
TEST_F(StreamFaults, ReplugAndStreamAgain) {
    const IF_HANDLE iface = sim.Interface("GEV0");
    {
        StreamRig rig(sim, iface, kMakerCamera);
        rig.Buffers(2);
        rig.Start();
        ASSERT_NE(rig.Next(), nullptr);
        ASSERT_EQ(sim.ctl.Unplug(kMakerCamera), 0);
        EXPECT_TRUE(rig.RevokeAll());
        EXPECT_EQ(sim.gentl.DSClose(rig.ds), GC_ERR_SUCCESS);
        EXPECT_EQ(sim.gentl.DevClose(rig.dev), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(sim.ctl.Replug(kMakerCamera), 0);
    bool8_t changed = false;
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(iface, &changed, 1100), GC_ERR_SUCCESS);
    StreamRig again(sim, iface, kMakerCamera);
    again.Buffers(2);
    again.Start(1);
    const BUFFER_HANDLE b = again.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(again.Item(b, BUFFER_INFO_FRAMEID), 1) << "a fresh connection numbers frames from 1";
    again.Stop();
    EXPECT_TRUE(again.RevokeAll());
}

// DeviceReset while streaming: the stream ends; after the vanish time the
// camera is found again and streams from its power-up settings.
TEST_F(StreamFaults, DeviceResetWhileStreaming) {
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerStdCamera, "ResetVanishMs", "100"), 0);
    const IF_HANDLE iface = sim.Interface(kU3V);
    {
        StreamRig rig(sim, iface, kMakerStdCamera);
        ASSERT_EQ(rig.Set("Width", 320), GC_ERR_SUCCESS);
        rig.Buffers(2);
        rig.Start();
        ASSERT_NE(rig.Next(), nullptr);
        ASSERT_EQ(rig.Set("DeviceReset", 1), GC_ERR_SUCCESS);
        EXPECT_EQ(rig.Stream(STREAM_INFO_IS_GRABBING), 0u);
        EXPECT_TRUE(rig.RevokeAll());
        EXPECT_EQ(sim.gentl.DSClose(rig.ds), GC_ERR_SUCCESS);
        EXPECT_EQ(sim.gentl.DevClose(rig.dev), GC_ERR_SUCCESS);
    }
    bool8_t changed = false;
    for (int i = 0; i < 200; ++i) {
        sim.gentl.IFUpdateDeviceList(iface, &changed, 100);
        if (!sim.gentl.DeviceIds(iface).empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StreamRig again(sim, iface, kMakerStdCamera);
    EXPECT_EQ(again.Get("Width"), 640u) << "power-up settings";
    again.Buffers(2);
    again.Start(1);
    const BUFFER_HANDLE b = again.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size_t(again.Item(b, BUFFER_INFO_SIZE_FILLED)), size_t(640 * 480));
    again.Stop();
    EXPECT_TRUE(again.RevokeAll());
}

// Two streams of one camera see the same frames, each in its own buffers.
TEST_F(StreamFaults, TwoStreamsShareTheFrames) {
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerStdCamera, "StreamCount", "2"), 0);
    EXPECT_EQ(sim.ctl.SetCameraOption(kMakerStdCamera, "StreamCount", "9"), GC_ERR_INVALID_PARAMETER);
    StreamRig first(sim, kU3V, kMakerStdCamera);
    uint32_t streams = 0;
    ASSERT_EQ(sim.gentl.DevGetNumDataStreams(first.dev, &streams), GC_ERR_SUCCESS);
    ASSERT_EQ(streams, 2u);
    StreamRig second(first, 1);
    EXPECT_NE(first.ds, second.ds);
    first.Buffers(4);
    second.Buffers(4);
    ASSERT_EQ(sim.gentl.DSStartAcquisition(second.ds, ACQ_START_FLAGS_DEFAULT, 3), GC_ERR_SUCCESS);
    first.Start(3);
    for (int64_t frame = 1; frame <= 3; ++frame) {
        const BUFFER_HANDLE a = first.Next();
        const BUFFER_HANDLE b = second.Next();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(first.Item(a, BUFFER_INFO_FRAMEID), frame);
        EXPECT_EQ(second.Item(b, BUFFER_INFO_FRAMEID), frame);
        EXPECT_EQ(first.Stamp(a), second.Stamp(b)) << "the same frame in both";
    }
    first.Stop();
    second.Stop();
    EXPECT_TRUE(first.RevokeAll());
    EXPECT_TRUE(second.RevokeAll());
    EXPECT_EQ(sim.gentl.DSClose(second.ds), GC_ERR_SUCCESS);
}

// A consumer thread waits for and requeues buffers while the main thread
// starts and stops the stream and flushes its queues: nothing crashes, no
// buffer is lost, and the counters add up.
TEST_F(StreamFaults, StartStopCyclesRaceTheConsumer) {
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    ASSERT_EQ(rig.Set("Width", 64), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 32), GC_ERR_SUCCESS);
    rig.Buffers(6);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> taken{0};
    std::thread consumer([&] {
        while (!done) {
            const BUFFER_HANDLE b = rig.Next(20);
            if (!b)
                continue;
            ++taken;
            rig.sim.gentl.DSQueueBuffer(rig.ds, b);
        }
    });
    for (int cycle = 0; cycle < 40; ++cycle) {
        rig.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cycle % 3 == 0)
            sim.gentl.DSFlushQueue(rig.ds, ACQ_QUEUE_UNQUEUED_TO_INPUT);
        rig.Stop();
        if (cycle % 5 == 0)
            sim.gentl.DSFlushQueue(rig.ds, ACQ_QUEUE_ALL_TO_INPUT);
    }
    done = true;
    consumer.join();
    sim.gentl.DSFlushQueue(rig.ds, ACQ_QUEUE_ALL_TO_INPUT);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_ANNOUNCED), 6u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_QUEUED), 6u) << "every buffer is back in the pool";
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    EXPECT_GT(taken.load(), 0u);
    EXPECT_TRUE(rig.RevokeAll());
}

} // namespace
} // namespace zktest
