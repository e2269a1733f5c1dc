// A device element for the request engine's tests: it completes the requests
// the worker hands it at once with a chosen result, or holds them until the
// test completes them, fails the prepare on demand, can refuse to take
// requests, and records every call the engine makes of it. An Engine bundles
// it with a test device and a running driver object and calls the driver's
// methods through the store, as an application does.
#pragma once

#include "AppTestSupport.h"
#include "driver/DeviceFuncObj.h"
#include "driver/ProcHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace drivertest {

class EngineDevice : public zk::CDeviceFuncObj {
public:
    struct Control {
        int32_t code;
        std::vector<uint64_t> parameters;
    };

    explicit EngineDevice(zk::CDriver* driver);
    ~EngineDevice() override;

    int32_t Prepare(zk::CProcHead* request) override;
    int32_t Execute(zk::CProcHead* request) override;
    int32_t ExecuteTrial(zk::CProcHead* request) override;
    int32_t SetupRequestBuffer(zk::CProcHead* request) override;
    CFuncObjData* CreateData() override;
    uint32_t GetRawFormat(uint32_t settingList) override;
    bool IsReadyForRequests() override { return ready; }
    int32_t DeviceControl(int32_t code, const uint64_t* parameters, int32_t count) override;
    void RequestUnlocked(zk::CProcHead* request) override;
    void RequestDoneWithoutCapture(zk::CProcHead* request) override;
    void OnAllRequestsProcessed() override { ++allProcessed; }

    // ---- what the test sets -------------------------------------------------------
    std::atomic<bool> ready{true};         // takes requests (Engine::SetDeviceReady); controls
                                           // of code dcUNDEFINED are not recorded
    std::atomic<bool> hold{false};         // keeps requests until CompleteHeld
    std::atomic<int32_t> result{0};        // the result a completed request gets
    std::atomic<int32_t> prepareStatus{0}; // non-zero: the prepare fails with it
    std::atomic<int32_t> setupStatus{0};   // the per-request buffer set-up's status
    std::atomic<bool> throwOnExecute{false};
    std::atomic<bool> abortCompletesHeld{false}; // dcAbort returns held requests aborted (3)
    std::atomic<bool> holdDeviceControls{false}; // DeviceControl waits for ReleaseDeviceControls
    // Device time stamps: 0 none, otherwise the step in µs per request; frame
    // ids count up from 1 when set.
    std::atomic<int64_t> timeStampStep_us{0};
    std::atomic<bool> frameIds{false};
    // Geometry of the image layout each request gets (0: none).
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<double> missingData_pc{0.0};
    // Prepare locks the buffer of the request's layout this many times.
    std::atomic<int> prepareLocks{0};
    // A completed request runs the chain behind the device (whose tail
    // posts it) instead of being posted at once.
    std::atomic<bool> runChain{false};

    // Completes up to `count` held requests (oldest first) with `withResult`
    // from the calling thread; returns how many.
    size_t CompleteHeld(int32_t withResult, size_t count = SIZE_MAX);
    // Waits until at least `count` requests are held; false after 5 s.
    bool WaitForHeld(size_t count);
    size_t HeldCount();
    // Sets the next device time stamp (µs) and frame id directly.
    void SetNextStamp(int64_t timeStamp_us, int64_t frameId);
    void ReleaseDeviceControls();
    bool WaitForDeviceControls(size_t count);
    std::vector<Control> Controls();

    // ---- what the test reads ------------------------------------------------------
    std::atomic<int> prepared{0};
    std::atomic<int> executed{0};
    std::atomic<int> trials{0};
    std::atomic<int> setups{0};
    std::atomic<int> unlocked{0};
    std::atomic<int> doneWithoutCapture{0};
    std::atomic<int> allProcessed{0};

private:
    void Take(zk::CProcHead* request);
    void Complete(zk::CProcHead* request, int32_t withResult);

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<zk::CProcHead*> held_;
    std::vector<Control> controls_;
    bool controlsReleased_ = false;
    int64_t nextTimeStamp_ = 0;
    int64_t nextFrameId_ = 0;
};

// A running driver object with an EngineDevice as its device element.
class Engine {
public:
    explicit Engine(const DeviceOptions& options = DeviceOptions(), bool start = true);
    ~Engine();

    TestDriver& Driver() { return *driver_; }
    EngineDevice& Device() { return *device_; }

    // Makes the device take requests or not, once the worker has seen it.
    void SetDeviceReady(bool ready);

    // The driver's methods through the store.
    int32_t Single(int32_t requestControl = 0);
    int32_t WaitFor(int32_t timeout_ms, int32_t queue = 0);
    int32_t Unlock(int32_t requestNumber);
    int32_t Configure(int32_t requestNumber);
    int32_t Reset();
    int32_t ResultCount(int32_t queue = 0);
    int32_t ResetStatistics();

    // "Entry n" of "Requests" and its State and Result.
    Handle RequestList(int32_t requestNumber);
    int32_t State(int32_t requestNumber);
    int32_t Result(int32_t requestNumber);
    // A property of "Statistics" by name.
    Handle Statistic(const char* name);
    // "RequestCount" of "System", with the driver's system-settings method
    // as its changed method (as a concrete driver object binds it).
    Handle RequestCountProperty();
    // A request control copied from "Base" with its result queue and mode.
    int32_t AddRequestControl(const std::string& name, int32_t resultQueue, int32_t mode = 0);
    Handle RequestControl(int32_t number);

    // True when every request is Idle and in the free list and no result waits.
    ::testing::AssertionResult AllRequestsFree();

private:
    TestDevice testDevice_;
    std::unique_ptr<TestDriver> driver_;
    EngineDevice* device_ = nullptr;
};

} // namespace drivertest
