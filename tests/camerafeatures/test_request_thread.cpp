// The request thread of the camera feature set on both maker cameras: what
// a request's setting writes to the device, in which order, and when it
// writes nothing; what happens to requests at Close and when the streams
// never run empty.
#include "FeatureTestSupport.h"

#include "gentl/GenTLExtensions.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace cftest {
namespace {

using Setting = zk::CTorvaneFunc::CAppliedSetting;
using L = zk::CTorvaneFunc::ParameterLayout;

const std::vector<std::string> kSettingFeatures = {
    "OffsetX",         "OffsetY",           "Width",
    "Height",          "GainSelector",      "Gain",
    "BlackLevel",      "ExposureTime",      "BinningHorizontal",
    "BinningVertical", "TestImageSelector", "ChunkSelector",
    "ChunkEnable",     "ChunkModeActive"};

class RequestThread : public ::testing::TestWithParam<CameraModel> {
protected:
    void SetUp() override {
        rig = std::make_unique<FeatureRig>(GetParam());
        rig->func().Want(BaseSetting());
        ASSERT_GE(rig->Capture(), 0);
        ASSERT_EQ(rig->app().Unlock(0), 0);
        rig->Writes();
    }
    // One request with `setting`; its writes of the setting's features.
    std::vector<std::string> Apply(const Setting& setting) {
        rig->func().Want(setting);
        const int32_t request = rig->Capture();
        EXPECT_GE(request, 0);
        if (request >= 0) {
            EXPECT_EQ(rig->app().Unlock(request), 0);
        }
        return WriteLog::Only(rig->Writes(), kSettingFeatures);
    }
    std::unique_ptr<FeatureRig> rig;
};

TEST_P(RequestThread, AnUnchangedSecondRequestWritesNothing) {
    const int before = rig->func().customUpdates();
    EXPECT_EQ(Apply(BaseSetting()), std::vector<std::string>{});
    EXPECT_EQ(Apply(BaseSetting()), std::vector<std::string>{});
    EXPECT_EQ(rig->func().customUpdates(), before) << "the model line's writes ran for an unchanged setting";
}

TEST_P(RequestThread, AnAOIChangeMovesTheOffsetsOutOfTheWayFirst) {
    Setting s = BaseSetting();
    s.camera.offsetX = 32;
    s.camera.offsetY = 16;
    s.camera.width = 320;
    s.camera.height = 240;
    EXPECT_EQ(WriteLog::Only(Apply(s), {"OffsetX", "OffsetY", "Width", "Height"}),
              (std::vector<std::string>{"OffsetY=0", "OffsetX=0", "Width=320", "Height=240", "OffsetY=16",
                                        "OffsetX=32"}));
}

TEST_P(RequestThread, ATooWideAOIIsClippedToTheMaximumMinusItsOffset) {
    GenApi::CIntegerPtr widthMax = rig->nodeMap()._GetNode("WidthMax");
    GenApi::CIntegerPtr heightMax = rig->nodeMap()._GetNode("HeightMax");
    const int64_t wm = widthMax->GetValue(), hm = heightMax->GetValue();
    Setting s = BaseSetting();
    s.camera.offsetX = 64;
    s.camera.offsetY = 32;
    s.camera.width = 100000;
    s.camera.height = 100000;
    EXPECT_EQ(WriteLog::Only(Apply(s), {"OffsetX", "OffsetY", "Width", "Height"}),
              (std::vector<std::string>{"OffsetY=0", "OffsetX=0", "Width=" + std::to_string(wm - 64),
                                        "Height=" + std::to_string(hm - 32), "OffsetY=32", "OffsetX=64"}));
}

TEST_P(RequestThread, EachGainFollowsItsSelectorEntry) {
    Setting s = BaseSetting();
    s.camera.gain_dB[0] = 9.5;
    EXPECT_EQ(WriteLog::Only(Apply(s), {"GainSelector", "Gain"}),
              (std::vector<std::string>{"GainSelector=0", "Gain=9.5"}));
}

TEST_P(RequestThread, TheBlackLevelFollowsTheOffsetAndIsClamped) {
    // Offsets against the node's range 0..255, base -100 %.
    Setting s = BaseSetting();
    s.Set<double>(L::kOffset_pc, -50.0);
    EXPECT_EQ(WriteLog::Only(Apply(s), {"BlackLevel"}), std::vector<std::string>{"BlackLevel=50"})
        << "the offset is not measured from the base";
    s.Set<double>(L::kOffset_pc, -100.0);
    EXPECT_EQ(WriteLog::Only(Apply(s), {"BlackLevel"}), std::vector<std::string>{"BlackLevel=0"})
        << "-100 % is not the node's minimum";
    rig->func().SetOffsetMapping(2.0, -100.0);
    s.Set<double>(L::kOffset_pc, 0.0);
    EXPECT_EQ(WriteLog::Only(Apply(s), {"BlackLevel"}), std::vector<std::string>{"BlackLevel=200"})
        << "the scale is ignored";
    s.Set<double>(L::kOffset_pc, 100.0);
    EXPECT_EQ(WriteLog::Only(Apply(s), {"BlackLevel"}), std::vector<std::string>{"BlackLevel=255"})
        << "a value beyond the maximum is written unclamped";
}

TEST_P(RequestThread, ChunksAreSwitchedOffBeforeAnyIsSwitchedOn) {
    Setting s = BaseSetting();
    s.SetChunkFlag(1, 1); // Timestamp
    s.SetChunkFlag(3, 1); // ExposureTime
    s.Set<unsigned char>(L::kChunkMode, 1);
    const std::vector<std::string> writes = WriteLog::Only(Apply(s), {"ChunkEnable", "ChunkModeActive"});
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "ChunkModeActive=1");
    const auto firstOn = std::find_if(writes.begin(), writes.end(), [](const std::string& w) {
        return w.rfind("ChunkEnable", 0) == 0 && w.back() == '1';
    });
    ASSERT_NE(firstOn, writes.end());
    EXPECT_EQ(std::count_if(firstOn, writes.end(), [](const std::string& w) { return w.back() == '0'; }), 0)
        << "a chunk was switched off after one was switched on";
    EXPECT_NE(std::find(writes.begin(), writes.end(), "ChunkEnable[1]=1"), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "ChunkEnable[3]=1"), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "ChunkEnable[2]=0"), writes.end());
}

TEST_P(RequestThread, AfterResetAppliedSettingEverythingIsWrittenAgain) {
    ASSERT_EQ(Apply(BaseSetting()), std::vector<std::string>{});
    rig->func().ResetAppliedSetting();
    const std::vector<std::string> writes = Apply(BaseSetting());
    for (const char* feature : {"Gain", "BlackLevel", "ExposureTime"})
        EXPECT_EQ(WriteLog::Only(writes, {feature}).size(), 1u) << feature;
}

TEST_P(RequestThread, AWriteTheCameraRefusesIsWrittenAgainByTheNextRequest) {
    Setting s = BaseSetting();
    s.camera.gain_dB[0] = 12.0;
    const uint64_t gain = rig->log().Address("Gain");
    ASSERT_NE(gain, 0u);
    rig->producer.ctl.Call(rig->producer.ctl.InjectErrorWhen, "GCWritePort", 1, gain, -1010, 1);
    rig->func().Want(s);
    const int32_t request = rig->Capture();
    ASSERT_GE(request, 0) << "the refused write lost the request";
    ASSERT_EQ(rig->app().Unlock(request), 0);
    rig->Writes();
    EXPECT_EQ(WriteLog::Only(Apply(s), {"Gain"}), std::vector<std::string>{"Gain=12"})
        << "the refused write was recorded as applied";
    EXPECT_EQ(Apply(s), std::vector<std::string>{});
}

TEST_P(RequestThread, SingleFrameRequestsEachGetTheirImage) {
    rig->func().Want(BaseSetting());
    rig->func().StopAcquisition(true, true, false);
    GenApi::CEnumerationPtr mode = rig->nodeMap()._GetNode("AcquisitionMode");
    mode->FromString("SingleFrame");
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(rig->app().Single(), 0);
    for (int i = 0; i < 3; ++i) {
        const int32_t request = rig->app().WaitFor(10000);
        ASSERT_GE(request, 0) << "request " << i;
        EXPECT_EQ(zk::prop::ReadInt(drivertest::Child(rig->app().RequestList(request), 1)), 0);
        rig->app().Unlock(request);
    }
}

// In SingleFrame mode the camera stops after one frame: the request thread
// hands the next request to capture (its buffer queued, its acquisition
// started) only after the previous request's buffer came back. The
// producer's call log shows the order of buffer queueing, AcquisitionStart
// writes and buffer deliveries (successful EventGetData calls).
TEST_P(RequestThread, SingleFrameHandsTheNextRequestOnOnlyAfterTheBufferArrived) {
    constexpr int kRequests = 3;
    rig->func().Want(BaseSetting());
    rig->func().StopAcquisition(true, true, false);
    GenApi::CEnumerationPtr mode = rig->nodeMap()._GetNode("AcquisitionMode");
    mode->FromString("SingleFrame");
    const uint64_t startAddress = rig->log().Address("AcquisitionStart");
    ASSERT_NE(startAddress, 0u);
    char start[64];
    std::snprintf(start, sizeof start, ", 0x%llx, ", static_cast<unsigned long long>(startAddress));
    // The producer's own count of buffers queued and not yet filled, asked
    // on the request thread right before each request goes to capture. The
    // consumer's EventGetData may return a filled buffer later than that
    // (the buffer then waits in the output queue), so the call log alone
    // cannot show when a buffer arrived.
    std::mutex lock;
    std::vector<int64_t> pendingAtHandOff;
    rig->func().beforeHandOff = [&](zk::CProcHead*) {
        int64_t pending = 0;
        for (size_t i = 0; i < rig->func().GetStreamCount(); ++i) {
            uint64_t count = 0;
            size_t size = sizeof count;
            if (rig->func().GetStream(i)->GetStreamInfo(
                    static_cast<GenTL::STREAM_INFO_CMD>(GenTL::STREAM_INFO_NUM_PENDING), &count, &size) !=
                GenTL::GC_ERR_SUCCESS)
                pending = -1; // reported as a failure below
            else if (pending >= 0)
                pending += static_cast<int64_t>(count);
        }
        std::lock_guard<std::mutex> guard(lock);
        pendingAtHandOff.push_back(pending);
    };
    rig->producer.ctl.Call(rig->producer.ctl.ClearLogs);
    // All requests queued at once: the request thread has the next one at
    // hand while the first is still being captured.
    for (int i = 0; i < kRequests; ++i)
        ASSERT_GE(rig->app().Single(), 0);
    for (int i = 0; i < kRequests; ++i) {
        const int32_t request = rig->app().WaitFor(10000);
        ASSERT_GE(request, 0) << "request " << i;
        EXPECT_EQ(zk::prop::ReadInt(drivertest::Child(rig->app().RequestList(request), 1)), 0);
        rig->app().Unlock(request);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(pendingAtHandOff, std::vector<int64_t>(kRequests, 0))
            << "a request went to capture while the previous buffer was still queued or being filled";
    }
    rig->func().beforeHandOff = nullptr;
    // 'Q' a buffer queued, 'S' AcquisitionStart written, 'D' a buffer delivered.
    std::istringstream calls(rig->producer.ctl.CallLog());
    std::string order;
    for (std::string line; std::getline(calls, line);) {
        const bool ok = line.size() > 4 && line.compare(line.size() - 4, 4, "-> 0") == 0;
        if (!ok)
            continue;
        if (line.rfind("DSQueueBuffer(", 0) == 0 || line.rfind("TLIZK_DSQueueBufferEx(", 0) == 0)
            order += 'Q';
        else if (line.rfind("GCWritePort(", 0) == 0 && line.find(start) != std::string::npos)
            order += 'S';
        else if (line.rfind("EventGetData(", 0) == 0)
            order += 'D';
    }
    EXPECT_EQ(std::count(order.begin(), order.end(), 'Q'), kRequests) << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), 'S'), kRequests)
        << "every single-frame request needs its own start: " << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), 'D'), kRequests) << order;
    // Each start follows the buffer it fills: the request thread writes it
    // after queueing, or the post-processing thread once the previous frame
    // is in (both under the engine lock that the queueing holds). With the
    // previous buffer done before the next one is queued (above), no start
    // comes while a frame is on its way.
    int queued = 0, started = 0;
    for (char c : order) {
        if (c == 'Q') {
            ++queued;
        } else if (c == 'S') {
            ++started;
            EXPECT_LE(started, queued) << "an acquisition started before its buffer was queued: " << order;
        }
    }
}

// A camera waiting for a trigger that never comes keeps its buffers queued:
// the streams never run empty.
void HoldStreams(FeatureRig& rig) {
    rig.func().StopAcquisition(true, true, false); // the camera takes its trigger settings at the start
    GenApi::CEnumerationPtr selector = rig.nodeMap()._GetNode("TriggerSelector");
    selector->FromString("FrameStart");
    GenApi::CEnumerationPtr mode = rig.nodeMap()._GetNode("TriggerMode");
    mode->FromString("On");
    GenApi::CEnumerationPtr source = rig.nodeMap()._GetNode("TriggerSource");
    source->FromString("Software");
}

TEST_P(RequestThread, ARequestThatCannotBeWrittenInTimeEndsWithATimeOut) {
    auto queuedBuffers = [&] {
        return rig->producer.ctl.CallCount("DSQueueBuffer") +
               rig->producer.ctl.CallCount("TLIZK_DSQueueBufferEx");
    };
    HoldStreams(*rig);
    rig->func().Want(BaseSetting());
    const uint32_t before = queuedBuffers();
    ASSERT_GE(rig->app().Single(), 0); // waits for its trigger on the stream
    for (int i = 0; i < 2000 && queuedBuffers() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint32_t queued = queuedBuffers();
    ASSERT_GT(queued, before);
    Setting s = BaseSetting();
    s.camera.gain_dB[0] = 3.0;
    rig->func().Want(s, 300);
    ASSERT_GE(rig->app().Single(), 0);
    const int32_t request = rig->app().WaitFor(20000);
    ASSERT_GE(request, 0) << "the request thread still waits for the streams";
    EXPECT_EQ(zk::prop::ReadInt(drivertest::Child(rig->app().RequestList(request), 1)), zk::grrTimeout);
    EXPECT_EQ(queuedBuffers(), queued)
        << "the request went to capture although its setting was never written";
    EXPECT_EQ(WriteLog::Only(rig->Writes(), {"Gain"}), std::vector<std::string>{})
        << "the setting was written while the streams were busy";
}

TEST_P(RequestThread, CloseReturnsEveryQueuedRequestAndDoesNotHang) {
    HoldStreams(*rig);
    rig->func().Want(BaseSetting());
    const uint32_t before =
        rig->producer.ctl.CallCount("DSQueueBuffer") + rig->producer.ctl.CallCount("TLIZK_DSQueueBufferEx");
    ASSERT_GE(rig->app().Single(), 0);
    for (int i = 0; i < 2000 && rig->producer.ctl.CallCount("DSQueueBuffer") +
                                        rig->producer.ctl.CallCount("TLIZK_DSQueueBufferEx") ==
                                    before;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Setting s = BaseSetting();
    s.camera.gain_dB[0] = 3.0;
    rig->func().Want(s); // no time-out: waits until Close
    ASSERT_GE(rig->app().Single(), 0);
    ASSERT_GE(rig->app().Single(), 0);
    // The worker hands requests on as the device object accepts them; wait
    // until all three reached it.
    for (int i = 0; i < 1000 && rig->func().GetOutstandingRequestCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig->func().Close();
    EXPECT_EQ(rig->func().GetOutstandingRequestCount(), 0);
    rig->CloseDriver(); // must not hang on the returned requests
}

TEST_P(RequestThread, RemovalWithAnOutstandingRequestWaitsForItsEndOnly) {
    HoldStreams(*rig);
    rig->func().Want(BaseSetting());
    ASSERT_GE(rig->app().Single(), 0);
    Setting s = BaseSetting();
    s.camera.gain_dB[0] = 3.0;
    rig->func().Want(s, 300); // waits for the busy streams, then ends with a time-out
    ASSERT_GE(rig->app().Single(), 0);
    for (int i = 0; i < 1000 && rig->func().GetOutstandingRequestCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The drain needs the request thread to count down under the request
    // lock; the removal must not hold it while it waits.
    EXPECT_EQ(rig->func().DeviceControl(zk::dcRemoval, nullptr, 0), 0);
    EXPECT_EQ(rig->func().GetOutstandingRequestCount(), 0);
}

TEST_P(RequestThread, ExecuteAfterCloseCountsTheRequestDown) {
    rig->func().Close();
    rig->func().Want(BaseSetting());
    rig->app().Single();
    for (int i = 0; i < 400 && rig->func().GetOutstandingRequestCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(rig->func().GetOutstandingRequestCount(), 0);
    rig->func().ReleaseRequestWaiters(); // must not wait for a refused request
}

INSTANTIATE_TEST_SUITE_P(Cameras, RequestThread, ::testing::Values(kCameraX, kCameraS), PrintCamera);

TEST(RequestedChunks, OnlySelectorValuesWithAFlagAreSet) {
    FeatureRig rig(kCameraX);
    struct Row {
        const char* fault;
        std::vector<std::pair<int64_t, bool>> requested;
        std::pair<int64_t, int64_t> fixed;
        std::vector<size_t> flags;
        bool mode;
    };
    const Row rows[] = {
        {"a value beyond 31 writes past the flags", {{40, true}, {2, true}}, {-1, -1}, {2}, true},
        {"a negative value writes before the flags", {{-3, true}}, {-1, -1}, {}, false},
        {"fixed ids of -1 write before the flags", {{5, true}}, {-1, -1}, {5}, true},
        {"fixed ids are not enabled with a chunk", {{5, true}}, {0, 9}, {0, 5, 9}, true},
        {"fixed ids are enabled without any chunk", {{5, false}}, {0, 9}, {}, false},
    };
    for (const Row& row : rows) {
        zk::CTorvaneFunc::CTorvaneData data;
        data.setting.Reset();
        for (size_t i = 0; i < L::kChunkFlagCount; ++i)
            data.setting.SetChunkFlag(i, 7); // stale values must go
        rig.func().SetFixedChunkIds(row.fixed.first, row.fixed.second);
        rig.func().CollectRequestedChunks(data, row.requested);
        std::vector<size_t> set;
        for (size_t i = 0; i < L::kChunkFlagCount; ++i)
            if (data.setting.ChunkFlag(i) != 0)
                set.push_back(i);
        EXPECT_EQ(set, row.flags) << row.fault;
        EXPECT_EQ(data.setting.Get<unsigned char>(L::kChunkMode) != 0, row.mode) << row.fault;
    }
}

} // namespace
} // namespace cftest
