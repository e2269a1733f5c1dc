// The request engine through the driver's methods: request states, the
// codes of every method, result queues, resets, device controls, the
// statistics and the request array.
#include "EngineDevice.h"

#include "driver/Buffer.h"
#include "driver/CameraFeatureSet.h"
#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "foundation/SyncObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace drivertest;
namespace prop = zk::prop;

std::string LastErrorText() {
    return prop::LastErrorText();
}

// Waits until the condition holds; false after 5 s.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

DeviceOptions Requests(int32_t count, int32_t resultQueues = 1) {
    DeviceOptions options;
    options.defaultRequestCount = count;
    options.resultQueueCount = resultQueues;
    return options;
}

// ---- the round trip and the states ---------------------------------------------------------

TEST(RequestEngine, ARequestControlThatDoesNotExistTakesNoRequest) {
    Engine engine(Requests(2));
    for (const int32_t number : {1, 7, 0xFFFE, 0xFFFF, 0x10000}) {
        EXPECT_EQ(engine.Single(number), -2029) /* the invalid-input status */
            << number;
        EXPECT_NE(LastErrorText().find("There is no request control with the number"), std::string::npos)
            << LastErrorText();
    }
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), 2) << "a refused call took a request";
    EXPECT_EQ(engine.Single(0), 0) << "the base request control still works";
}

TEST(RequestEngine, ARequestGoesWaitingCapturingReadyIdle) {
    Engine engine(Requests(2));
    EngineDevice& device = engine.Device();
    engine.SetDeviceReady(false);
    device.hold = true;

    const int32_t n = engine.Single();
    ASSERT_GE(n, 0) << LastErrorText();
    EXPECT_EQ(engine.State(n), zk::rsWaiting) << "queued while the device takes no requests";
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), 1);

    engine.SetDeviceReady(true);
    ASSERT_TRUE(device.WaitForHeld(1));
    EXPECT_EQ(engine.State(n), zk::rsCapturing);
    EXPECT_EQ(engine.WaitFor(0), -2119) << "a result before the capture ended";

    ASSERT_EQ(device.CompleteHeld(0), 1u);
    EXPECT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.State(n), zk::rsReady);
    EXPECT_EQ(prop::ReadText(Child(engine.RequestList(n), 1)), "OK");
    EXPECT_EQ(engine.Driver().GetRequest(n)->GetLockCount(), 1) << "the application holds it";

    EXPECT_EQ(engine.Unlock(n), 0);
    EXPECT_EQ(engine.State(n), zk::rsIdle);
    EXPECT_EQ(engine.Unlock(n), -2115) << "a second unlock succeeded";
    EXPECT_NE(LastErrorText().find("was already unlocked or is in use"), std::string::npos);
    EXPECT_EQ(device.executed, 1);
    EXPECT_EQ(device.allProcessed, 1);
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestEngine, ResultsCarryTheDevicesResultAndTheRequestsSetting) {
    Engine engine(Requests(1));
    engine.Device().result = 4; // Frame incomplete
    const int32_t n = engine.Single();
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(prop::ReadText(Child(engine.RequestList(n), 1)), "Frame incomplete");
    const Handle settingUsed = Child(Child(engine.RequestList(n), zk::CProcHead::kInfo), 2);
    EXPECT_EQ(static_cast<Handle>(prop::ReadInt(settingUsed, 0, prop::kDriver)),
              engine.Driver().GetBaseSetting());
    EXPECT_EQ(prop::ReadText(Child(engine.Driver().GetBaseRequestCtrl(), zk::CDriver::kCtrlSetting)), "Base")
        << "a request control without a chosen setting acquires with 'Base'";
    EXPECT_EQ(engine.Unlock(n), 0);
}

TEST(RequestEngine, TakingARequestReportsWhyItCannot) {
    Engine engine(Requests(2));
    EngineDevice& device = engine.Device();
    device.hold = true;
    const Handle requestToUse = Child(engine.Driver().GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse);

    prop::WriteInt(requestToUse, 1);
    ASSERT_EQ(engine.Single(), 1) << "the request asked for";
    struct Row {
        int32_t requestToUse;
        int32_t status;
        const char* text;
    };
    const Row rows[] = {
        {1, -2137, "Request 1 is already in use"},
        {2, -2116, "Request number 2 is invalid"},
        {100, -2116, "Request number 100 is invalid"},
    };
    for (const Row& row : rows) {
        prop::WriteInt(requestToUse, row.requestToUse);
        EXPECT_EQ(engine.Single(), row.status) << row.requestToUse;
        EXPECT_NE(LastErrorText().find(row.text), std::string::npos) << LastErrorText();
    }
    prop::WriteInt(requestToUse, -1);
    ASSERT_EQ(engine.Single(), 0);
    EXPECT_EQ(engine.Single(), -2118);
    EXPECT_EQ(LastErrorText(), "There is currently no free request available");
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), 0)
        << "a refused call returned a request it did not take";

    ASSERT_TRUE(device.WaitForHeld(2));
    device.CompleteHeld(0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(engine.Unlock(engine.WaitFor(5000)), 0);
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestEngine, BadNumbersAndQueueIndexesAreRefused) {
    Engine engine(Requests(2, 3));
    struct Row {
        const char* call;
        int32_t (*run)(Engine&);
        int32_t status;
    };
    const Row rows[] = {
        {"Unlock(-1)", [](Engine& e) { return e.Unlock(-1); }, -2116},
        {"Unlock(count)", [](Engine& e) { return e.Unlock(2); }, -2116},
        {"Unlock(free request)", [](Engine& e) { return e.Unlock(0); }, -2115},
        {"WaitFor(0, empty)", [](Engine& e) { return e.WaitFor(0, 2); }, -2119},
        {"WaitFor(queue -1)", [](Engine& e) { return e.WaitFor(0, -1); }, -2144},
        {"WaitFor(queue count)", [](Engine& e) { return e.WaitFor(0, 3); }, -2144},
        {"ResultCount(queue -1)", [](Engine& e) { return e.ResultCount(-1); }, -2144},
        {"ResultCount(queue count)", [](Engine& e) { return e.ResultCount(3); }, -2144},
        {"Single(no such control)", [](Engine& e) { return e.Single(7); }, -2029},
        {"Configure(count)", [](Engine& e) { return e.Configure(2); }, -2116},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.run(engine), row.status) << row.call;
    EXPECT_NE(LastErrorText().find("Exception caught while processing request number 2"), std::string::npos);
    zkPropLib_SetLastError(0, "untouched");
    EXPECT_EQ(engine.WaitFor(0), -2119);
    EXPECT_EQ(LastErrorText(), "untouched") << "a plain time-out set the last error";
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestEngine, ResultsGoToTheQueueTheirControlNames) {
    Engine engine(Requests(3, 3));
    const int32_t control = engine.AddRequestControl("ToQueue2", 2);
    const int32_t n = engine.Single(control);
    ASSERT_GE(n, 0) << LastErrorText();
    ASSERT_TRUE(Eventually([&] { return engine.ResultCount(2) == 1; }));
    EXPECT_EQ(engine.ResultCount(0), 0);
    EXPECT_EQ(engine.WaitFor(0, 0), -2119);
    EXPECT_EQ(engine.WaitFor(0, 2), n);
    EXPECT_EQ(engine.Unlock(n), 0);
}

TEST(RequestEngine, TrialRequestsGoToTheDevicesTrialExecution) {
    Engine engine(Requests(2));
    const int32_t control = engine.AddRequestControl("Trial", 0, 3);
    const int32_t n = engine.Single(control);
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.Device().trials, 1);
    EXPECT_EQ(engine.Device().executed, 0);
    EXPECT_EQ(engine.Unlock(n), 0);
}

// ---- failures on the way to the device --------------------------------------------------------

TEST(RequestEngine, AFailedPrepareReturnsTheRequestAndReleasesItsBufferOnce) {
    Engine engine(Requests(2));
    EngineDevice& device = engine.Device();
    device.prepareStatus = -2127;
    device.prepareLocks = 2; // one for the request, one held elsewhere
    const int32_t before = engine.Driver().GetFreeRequestCount();
    EXPECT_EQ(engine.Single(), -2127);
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), before) << "the request was lost";
    EXPECT_TRUE(engine.AllRequestsFree());
    EXPECT_EQ(device.doneWithoutCapture, 1) << "the device was not told";
    EXPECT_EQ(device.executed, 0);
    // The free list hands out the oldest first: request 1, then request 0.
    const zk::CProcHead* failed = engine.Driver().GetRequest(0);
    ASSERT_NE(failed->GetImageLayout(), nullptr);
    ASSERT_NE(failed->GetImageLayout()->GetBuffer(), nullptr);
    EXPECT_EQ(failed->GetImageLayout()->GetBuffer()->GetUsers(), 1) << "the buffer was released twice";
}

TEST(RequestEngine, ARequestTheQueueRefusesIsReturnedWithAnError) {
    Engine engine(Requests(2));
    engine.Driver().WaitForWorkerThreadEnd(); // the request queue is closed now
    const int32_t status = engine.Single();
    EXPECT_EQ(status, -2122) << "a request that was not queued was reported as queued";
    EXPECT_NE(LastErrorText().find("has not been queued"), std::string::npos) << LastErrorText();
    EXPECT_TRUE(engine.AllRequestsFree());
    EXPECT_EQ(engine.Device().doneWithoutCapture, 1);
    EXPECT_EQ(engine.Reset(), -2122) << "a reset without a worker";
}

TEST(RequestEngine, ARequestTheDeviceDoesNotTakeComesBackFailed) {
    Engine engine(Requests(1));
    engine.Device().throwOnExecute = true;
    const int32_t n = engine.Single();
    ASSERT_EQ(engine.WaitFor(5000), n) << "the request stayed in the device";
    EXPECT_EQ(prop::ReadText(Child(engine.RequestList(n), 1)),
              "The request couldn't be processed(internal error)");
    EXPECT_EQ(engine.Unlock(n), 0);
}

TEST(RequestEngine, AFreeRequestInAWrongStateIsReportedButNotLost) {
    Engine engine(Requests(2));
    const Handle requestToUse = Child(engine.Driver().GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse);
    struct Row {
        const char* call;
        int32_t (*run)(Engine&);
    };
    const Row rows[] = {
        {"ImageRequestConfigure", [](Engine& e) { return e.Configure(1); }},
        {"ImageRequestSingle", [](Engine& e) { return e.Single(); }},
    };
    prop::WriteInt(requestToUse, 1);
    for (const Row& row : rows) {
        // Something outside the engine wrote the state of a free request.
        prop::WriteInt(Child(engine.RequestList(1), 0), zk::rsReady, 0, prop::kDriver);
        EXPECT_EQ(row.run(engine), -2124) << row.call;
        EXPECT_NE(
            LastErrorText().find("Unexpected error while trying to modify the request state of request 1"),
            std::string::npos)
            << LastErrorText();
        EXPECT_TRUE(engine.AllRequestsFree()) << row.call << " lost the request";
    }
}

// ---- layout requests and configuring ------------------------------------------------------------

TEST(RequestEngine, UpdateBufferLayoutTakesNoRequestAndPostsNothing) {
    Engine engine(Requests(2));
    EngineDevice& device = engine.Device();
    device.width = 32;
    device.height = 4;
    const int32_t control = engine.AddRequestControl("Layout", 0, 4);
    EXPECT_EQ(engine.Single(control), 0);
    EXPECT_EQ(device.setups, 1);
    EXPECT_EQ(device.executed, 0) << "a layout request reached the device's execution";
    EXPECT_TRUE(engine.AllRequestsFree());
    const Handle layout = engine.Driver().GetCurrentRequestLayoutList();
    ASSERT_NE(layout, prop::kInvalid);
    EXPECT_EQ(Named(engine.Driver().GetInfoList(), "CurrentRequestLayout"), layout);
    EXPECT_EQ(engine.Driver().GetLayoutRequest()->GetRequestNumber(), -1);
    const Handle image = Child(layout, zk::CProcHead::kImage);
    EXPECT_EQ(prop::ReadInt(Child(image, zk::CImageBuffer::kWidth)), 32) << "the layout was not published";

    struct Row {
        int32_t prepare;
        int32_t setup;
        int32_t expected;
    };
    for (const Row row : {Row{-2127, 0, -2127}, Row{0, -2130, -2130}}) {
        device.prepareStatus = row.prepare;
        device.setupStatus = row.setup;
        EXPECT_EQ(engine.Single(control), row.expected);
    }
    EXPECT_EQ(device.executed, 0);
    EXPECT_EQ(device.doneWithoutCapture, 0);
}

TEST(RequestEngine, AConfiguredRequestStaysOutUntilItsBufferIsAccepted) {
    Engine engine(Requests(2));
    ASSERT_EQ(engine.Configure(1), 0);
    EXPECT_EQ(engine.State(1), zk::rsBeingConfigured);
    EXPECT_EQ(engine.Configure(1), -2137);
    const Handle requestToUse = Child(engine.Driver().GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse);
    prop::WriteInt(requestToUse, 1);
    EXPECT_EQ(engine.Single(), -2137) << "a request being configured was queued";
    prop::WriteInt(requestToUse, -1);

    const Handle image = Child(engine.RequestList(1), zk::CProcHead::kImage);
    prop::WriteString(Child(image, zk::CImageBuffer::kMemoryMode), "User"); // without an address
    EXPECT_EQ(engine.Unlock(1), -2138);
    EXPECT_EQ(engine.State(1), zk::rsBeingConfigured) << "a refused buffer left the configuring state";
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), 1);

    alignas(64) static unsigned char memory[4096];
    prop::WritePointer(Child(image, zk::CImageBuffer::kData), memory);
    prop::WriteInt64(Child(image, zk::CImageBuffer::kSize), sizeof(memory));
    EXPECT_EQ(engine.Unlock(1), 0);
    EXPECT_EQ(engine.State(1), zk::rsIdle);
    EXPECT_TRUE(engine.AllRequestsFree());

    // Configuring it again tells the device that its user buffer is let go.
    ASSERT_EQ(engine.Configure(1), 0);
    EXPECT_EQ(engine.Unlock(1), 0);
    EXPECT_EQ(engine.Device().unlocked, 1);
    ASSERT_EQ(engine.Configure(-1), 0) << "any request";
    EXPECT_EQ(engine.Driver().GetFreeRequestCount(), 1);
}

// ---- resets ---------------------------------------------------------------------------------------

TEST(RequestEngine, AResetReturnsQueuedRequestsAndDeletesResults) {
    Engine engine(Requests(4));
    EngineDevice& device = engine.Device();
    ASSERT_GE(engine.Single(), 0);
    ASSERT_TRUE(Eventually([&] { return engine.ResultCount() == 1; }));
    engine.SetDeviceReady(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(engine.Single(), 0);
    EXPECT_EQ(engine.Reset(), 0);
    EXPECT_TRUE(engine.AllRequestsFree()) << "a reset left requests outside the free list";
    EXPECT_EQ(device.doneWithoutCapture, 3);
    const auto controls = device.Controls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].code, zk::dcAbort);
    EXPECT_EQ(controls[0].parameters, (std::vector<uint64_t>{0, 0}));
    // The engine goes on afterwards.
    engine.SetDeviceReady(true);
    const int32_t n = engine.Single();
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.Unlock(n), 0);
}

TEST(RequestEngine, AResetWaitsForRequestsInTheDeviceAndAbandonsWaiters) {
    Engine engine(Requests(3));
    EngineDevice& device = engine.Device();
    device.hold = true;
    for (int i = 0; i < 2; ++i)
        ASSERT_GE(engine.Single(), 0);
    ASSERT_TRUE(device.WaitForHeld(2));

    auto waiter = std::async(std::launch::async, [&] { return engine.WaitFor(30000); });
    auto reset = std::async(std::launch::async, [&] { return engine.Reset(); });
    ASSERT_TRUE(device.WaitForDeviceControls(1)) << "the reset did not reach the device";
    EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the reset returned while requests were still in the device";

    ASSERT_EQ(device.CompleteHeld(3), 2u); // the device's answer to the abort
    EXPECT_EQ(reset.get(), 0);
    EXPECT_EQ(waiter.get(), -2135) << "a waiter was not told that its wait was abandoned";
    EXPECT_TRUE(engine.AllRequestsFree())
        << "requests finished during a reset must be unlocked, not delivered";
    EXPECT_EQ(prop::ReadInt(engine.Statistic("FrameCount")), 2);
    EXPECT_EQ(prop::ReadInt(engine.Statistic("ErrorCount")), 0) << "deleted results counted as errors";
}

TEST(RequestEngine, AResetWaitingForTheDeviceEndsWhenTheWorkerLeaves) {
    Engine engine(Requests(2));
    EngineDevice& device = engine.Device();
    device.hold = true;
    ASSERT_GE(engine.Single(), 0);
    ASSERT_TRUE(device.WaitForHeld(1));
    auto reset = std::async(std::launch::async, [&] { return engine.Reset(); });
    ASSERT_TRUE(device.WaitForDeviceControls(1));
    engine.Driver().WaitForWorkerThreadEnd(); // the request never comes back
    EXPECT_EQ(reset.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the reset would wait for ever";
    EXPECT_EQ(reset.get(), 0);
}

TEST(RequestEngine, ADeviceThatAnswersTheAbortAtOnceEndsTheResetAtOnce) {
    Engine engine(Requests(3));
    EngineDevice& device = engine.Device();
    device.hold = true;
    device.abortCompletesHeld = true;
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(engine.Single(), 0);
    ASSERT_TRUE(device.WaitForHeld(3));
    EXPECT_EQ(engine.Reset(), 0);
    EXPECT_TRUE(engine.AllRequestsFree());
    EXPECT_EQ(prop::ReadInt(engine.Statistic("AbortedRequestsCount")), 3);
}

// ---- device controls and the worker's end ---------------------------------------------------------

TEST(RequestEngine, DeviceControlsReachTheDeviceAndSetTheirEvent) {
    Engine engine(Requests(1));
    zk::CEvent done(false, false);
    ASSERT_TRUE(engine.Driver().PostDeviceControl(zk::dcArrival, 7, &done));
    EXPECT_EQ(done.waitFor(5000), zk::kWaitSignalled);
    ASSERT_TRUE(engine.Driver().PostDeviceControl(zk::dcRemoval, 0, nullptr));
    ASSERT_TRUE(engine.Device().WaitForDeviceControls(2));
    const auto controls = engine.Device().Controls();
    EXPECT_EQ(controls[0].code, zk::dcArrival);
    EXPECT_EQ(controls[0].parameters, std::vector<uint64_t>{7});
    EXPECT_EQ(controls[1].code, zk::dcRemoval);
}

TEST(RequestEngine, TheWorkerSetsTheEventsOfControlsItLeavesBehind) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    device.holdDeviceControls = true;
    ASSERT_TRUE(engine.Driver().PostDeviceControl(zk::dcArrival, 1, nullptr));
    ASSERT_TRUE(device.WaitForDeviceControls(1)); // the worker is inside the first control
    zk::CEvent done(false, false);
    ASSERT_TRUE(engine.Driver().PostDeviceControl(zk::dcRemoval, 2, &done));
    auto stop = std::async(std::launch::async, [&] { engine.Driver().WaitForWorkerThreadEnd(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the stop clear the running flag
    device.ReleaseDeviceControls();
    stop.get();
    EXPECT_EQ(done.waitFor(0), zk::kWaitSignalled) << "the poster of a control would wait for ever";
    EXPECT_EQ(device.Controls().size(), 1u) << "a control was executed after the worker was told to stop";
    EXPECT_FALSE(engine.Driver().PostDeviceControl(zk::dcArrival, 3, nullptr)) << "posted to a closed queue";
}

TEST(RequestEngine, RequestsQueuedWhenTheWorkerStopsGoBackToTheFreeList) {
    Engine engine(Requests(3));
    engine.SetDeviceReady(false);
    for (int i = 0; i < 2; ++i)
        ASSERT_GE(engine.Single(), 0);
    engine.Driver().WaitForWorkerThreadEnd();
    EXPECT_TRUE(engine.AllRequestsFree());
    // A new worker serves requests again.
    engine.Device().ready = true;
    engine.Driver().StartWorkerThread();
    const int32_t n = engine.Single();
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.Unlock(n), 0);
}

TEST(RequestEngine, AReturnedRequestIsDeliveredReadyButNotCounted) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    device.hold = true;
    const int32_t n = engine.Single();
    ASSERT_TRUE(device.WaitForHeld(1));
    device.hold = false;
    // The device hands the request back without a capture; the buffer step
    // would post it as returned.
    zk::CProcHead* request = engine.Driver().GetRequest(n);
    engine.Driver().PostRequestReturned(0, request, true);
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.State(n), zk::rsReady);
    EXPECT_EQ(engine.Unlock(n), 0) << "a returned request could not be unlocked";
    EXPECT_EQ(prop::ReadInt(engine.Statistic("FrameCount")), 0);
}

// ---- statistics -------------------------------------------------------------------------------------

TEST(RequestStatistics, CountersFollowTheResults) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    struct Row {
        int32_t result;
        double missing;
    };
    const Row rows[] = {{0, 0.0}, {1, 0.0}, {3, 0.0}, {4, 50.0}, {4, 25.0}, {4, -1.0}, {2, 0.0}};
    for (const Row& row : rows) {
        device.result = row.result;
        device.missingData_pc = row.missing;
        const int32_t n = engine.Single();
        ASSERT_EQ(engine.WaitFor(5000), n);
        ASSERT_EQ(engine.Unlock(n), 0);
    }
    struct Expected {
        const char* name;
        double value;
    };
    const Expected expected[] = {
        {"FrameCount", 7},
        {"ErrorCount", 6},
        {"TimedOutRequestsCount", 1},
        {"AbortedRequestsCount", 1},
        {"FramesIncompleteCount", 3},
        {"MissingDataAverage_pc", 37.5},
    };
    for (const Expected& e : expected) {
        const Handle h = engine.Statistic(e.name);
        const double value = e.name[0] == 'M' ? prop::ReadDouble(h) : static_cast<double>(prop::ReadInt(h));
        EXPECT_DOUBLE_EQ(value, e.value) << e.name;
    }
    EXPECT_GT(prop::ReadDouble(engine.Statistic("CaptureTime_s")), 0.0);
    EXPECT_EQ(engine.Driver().statisticsUpdates, 7);
}

TEST(RequestStatistics, FrameRateAndBandwidthFromDeviceTimeStamps) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    device.timeStampStep_us = 10000; // 100 frames per second
    device.frameIds = true;
    device.width = 100;
    device.height = 10; // 1000 bytes
    device.SetNextStamp(1000000, 1);
    auto capture = [&] {
        const int32_t n = engine.Single();
        ASSERT_EQ(engine.WaitFor(5000), n);
        ASSERT_EQ(engine.Unlock(n), 0);
    };
    capture();
    capture();
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 100.0);
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("BandwidthConsumed")), 100.0);

    // A device whose clock and frame counter restart (reset, reconnect).
    device.SetNextStamp(500, 1);
    capture();
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 100.0)
        << "a clock going back corrupted the frame rate";
    capture();
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 100.0);

    // Aborted requests leave the frame rate alone.
    device.result = 3;
    device.timeStampStep_us = 1000;
    capture();
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 100.0);
}

TEST(RequestStatistics, ResetStatisticsZeroesEveryValue) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    device.timeStampStep_us = 20000;
    device.frameIds = true;
    device.result = 1;
    for (int i = 0; i < 3; ++i) {
        const int32_t n = engine.Single();
        ASSERT_EQ(engine.WaitFor(5000), n);
        ASSERT_EQ(engine.Unlock(n), 0);
    }
    // Values that other parts of the driver write are zeroed too.
    prop::WriteInt(engine.Statistic("LostImagesCount"), 5, 0, prop::kDriver);
    prop::WriteInt64(engine.Statistic("RetransmitCount"), 9, 0, prop::kDriver);
    ASSERT_NE(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 0.0);

    EXPECT_EQ(engine.ResetStatistics(), 0);
    EXPECT_EQ(engine.Driver().statisticsResets, 1);
    for (const Handle h : prop::Children(engine.Driver().GetStatisticsList())) {
        switch (prop::Type(h)) {
        case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32:
            EXPECT_EQ(prop::ReadInt(h), 0) << prop::Name(h);
            break;
        case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT64:
            EXPECT_EQ(prop::ReadInt64(h), 0) << prop::Name(h);
            break;
        case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_DOUBLE:
            EXPECT_EQ(prop::ReadDouble(h), 0.0) << prop::Name(h);
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(engine.Driver().GetBandwidthConsumed(), 0.0);
    // Counting starts again; the next two frames give the rate again.
    device.result = 0;
    for (int i = 0; i < 2; ++i) {
        const int32_t n = engine.Single();
        ASSERT_EQ(engine.WaitFor(5000), n);
        ASSERT_EQ(engine.Unlock(n), 0);
    }
    EXPECT_EQ(prop::ReadInt(engine.Statistic("FrameCount")), 2);
    EXPECT_DOUBLE_EQ(prop::ReadDouble(engine.Statistic("FramesPerSecond")), 50.0);
}

TEST(RequestStatistics, AnIdleDeviceLosesItsFrameRate) {
    Engine engine(Requests(1));
    EngineDevice& device = engine.Device();
    device.timeStampStep_us = 1000; // 10 periods are 10 ms
    device.frameIds = true;
    for (int i = 0; i < 2; ++i) {
        const int32_t n = engine.Single();
        ASSERT_EQ(engine.WaitFor(5000), n);
        ASSERT_EQ(engine.Unlock(n), 0);
    }
    // With nothing in process the worker's next idle slice forgets the rate.
    EXPECT_TRUE(Eventually([&] { return prop::ReadDouble(engine.Statistic("FramesPerSecond")) == 0.0; }));
    EXPECT_EQ(engine.Driver().GetFramePeriod(), 0.0);
}

// ---- the request array ------------------------------------------------------------------------------

TEST(RequestArray, RequestsFollowRequestCount) {
    Engine engine(Requests(2));
    TestDriver& driver = engine.Driver();
    EXPECT_EQ(driver.GetRequestCount(), 2);
    EXPECT_EQ(prop::Children(driver.GetRequestsList()).size(), 2u);
    EXPECT_EQ(driver.GetDeviceFuncObj()->GetDataCount(), 2u) << "the chain's data did not follow";

    prop::WriteInt(engine.RequestCountProperty(), 5);
    EXPECT_EQ(driver.GetRequestCount(), 5);
    EXPECT_EQ(driver.GetFreeRequestCount(), 5);
    EXPECT_NE(engine.RequestList(4), prop::kInvalid);
    EXPECT_EQ(driver.GetRequest(4)->GetRequestNumber(), 4);
    EXPECT_EQ(driver.GetDeviceFuncObj()->GetDataCount(), 5u);

    prop::WriteInt(engine.RequestCountProperty(), 1);
    EXPECT_EQ(driver.GetRequestCount(), 1);
    EXPECT_EQ(prop::Children(driver.GetRequestsList()).size(), 1u) << "lists of removed requests remain";
    EXPECT_EQ(driver.GetDeviceFuncObj()->GetDataCount(), 1u);
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestArray, ARequestInUseIsNeverRemoved) {
    Engine engine(Requests(3));
    TestDriver& driver = engine.Driver();
    EngineDevice& device = engine.Device();
    device.hold = true;
    const int32_t n = engine.Single();
    ASSERT_TRUE(device.WaitForHeld(1));

    // Growing while a request is in the device works.
    prop::WriteInt(engine.RequestCountProperty(), 4);
    EXPECT_EQ(driver.GetRequestCount(), 4);

    try {
        prop::WriteInt(engine.RequestCountProperty(), 1);
        ADD_FAILURE() << "a reduction with a request in use was accepted";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2137) << e.what();
    }
    EXPECT_EQ(driver.GetRequestCount(), 4) << "a request in use was deleted";
    EXPECT_EQ(prop::ReadInt(engine.RequestCountProperty()), 4) << "RequestCount no longer tells the truth";

    device.CompleteHeld(0);
    ASSERT_EQ(engine.WaitFor(5000), n);
    EXPECT_EQ(engine.Unlock(n), 0);
    prop::WriteInt(engine.RequestCountProperty(), 1);
    EXPECT_EQ(driver.GetRequestCount(), 1);
    EXPECT_TRUE(engine.AllRequestsFree());
}

// ---- camera feature sets ----------------------------------------------------------------------------

class FeatureSetDevice : public EngineDevice, public zk::CCameraFeatureSet {
public:
    using EngineDevice::EngineDevice;
    void OnBaseSettingCreated(uint32_t setting) override { base = setting; }
    uint32_t base = 0;
};

TEST(CameraFeatureSets, TheDriverRecognisesThem) {
    TestDevice device;
    TestDriver driver(device);
    FeatureSetDevice featureSet(&driver);
    EngineDevice plain(&driver);
    zk::CDeviceFuncObj* asDevice = &featureSet;
    ASSERT_EQ(zk::AsCameraFeatureSet(asDevice), static_cast<zk::CCameraFeatureSet*>(&featureSet));
    EXPECT_EQ(zk::AsCameraFeatureSet(static_cast<zk::CDeviceFuncObj*>(&plain)), nullptr);
    zk::AsCameraFeatureSet(asDevice)->OnBaseSettingCreated(driver.GetBaseSetting());
    EXPECT_EQ(featureSet.base, driver.GetBaseSetting());
}

} // namespace
