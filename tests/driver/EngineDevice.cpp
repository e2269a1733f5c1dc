/*
 * Plays the device behind the request engine and wraps a driver that runs on it. Requests come in
 * through Prepare and then Execute or ExecuteTrial; Take either parks them in held_ or passes them
 * to Complete, which posts them to the driver or sends them down the chain. The mutex lock_ guards
 * the held requests, the recorded controls and the stamp counters, and changed_ wakes the threads
 * that wait on them. Engine builds device and driver together, and its destructor stops the worker
 * before it closes the function objects.
 */
#include "EngineDevice.h"

#include "driver/Buffer.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/MemMGR.h"
#include "foundation/PropertyAccess.h"
#include "foundation/SyncObjects.h"

#include <chrono>

namespace drivertest {
namespace prop = zk::prop;

EngineDevice::EngineDevice(zk::CDriver* driver)
    : CDeviceFuncObj(driver) {}

EngineDevice::~EngineDevice() = default;

int32_t EngineDevice::Prepare(zk::CProcHead* request) {
    ++prepared;
    zk::CImageLayout2D& layout = request->GetChainLayout();
    // Without a geometry the request's layout stays as it was.
    if (width > 0 && height > 0) {
        layout.Allocate(zk::ibpfMono8, width, height);
        request->SetImageLayout(&layout);
    }
    if (prepareLocks > 0) {
        // A layout without a buffer has nothing to lock, so a small heap buffer is attached first.
        // The locks are not released here: with prepareLocks 2 the buffer leaves Prepare holding
        // two more.
        if (!layout.GetBuffer()) {
            zk::CBuffer* buffer = GetDriver()->GetMemoryManager().CreateBuffer(zk::CMemMGR::kHeapBuffer);
            buffer->EnsureCapacity(64);
            layout.AttachBuffer(buffer);
        }
        for (int i = 0; i < prepareLocks; ++i)
            layout.GetBuffer()->Lock();
        request->SetImageLayout(&layout);
    }
    // The status comes last, so even a failing prepare has already set the layout and taken the
    // locks.
    return prepareStatus;
}

int32_t EngineDevice::Execute(zk::CProcHead* request) {
    ++executed;
    // The call is counted, but the request is neither held nor completed here: the exception
    // leaves before Take.
    if (throwOnExecute)
        throw zk::EInternalError("the test device refuses the request");
    Take(request);
    return 0;
}

int32_t EngineDevice::ExecuteTrial(zk::CProcHead* request) {
    ++trials;
    Take(request);
    return 0;
}

int32_t EngineDevice::SetupRequestBuffer(zk::CProcHead* request) {
    ++setups;
    // The base does the real set-up and its status is dropped; the caller sees the one the test
    // chose.
    CDeviceFuncObj::SetupRequestBuffer(request);
    return setupStatus;
}

zk::CFuncObj::CFuncObjData* EngineDevice::CreateData() {
    return new CDeviceFuncData();
}

uint32_t EngineDevice::GetRawFormat(uint32_t) {
    return zk::ibpfMono8;
}

int32_t EngineDevice::DeviceControl(int32_t code, const uint64_t* parameters, int32_t count) {
    // Returning before the lock keeps this code out of the record and lets it pass even while
    // holdDeviceControls is set.
    if (code == zk::dcUNDEFINED)
        return 0; // the tests' round trip through the worker
    {
        std::unique_lock<std::mutex> lock(lock_);
        controls_.push_back(Control{code, std::vector<uint64_t>(parameters, parameters + count)});
        // The notification comes before the wait, so WaitForDeviceControls sees the control while
        // this call is still blocked. The wait gives up lock_ meanwhile. controlsReleased_ is not
        // set back, so one release also lets later controls through.
        changed_.notify_all();
        if (holdDeviceControls)
            changed_.wait(lock, [this] { return controlsReleased_; });
    }
    // This must stay outside the locked block, because CompleteHeld takes lock_ itself and the
    // mutex is not recursive.
    if (code == zk::dcAbort && abortCompletesHeld)
        CompleteHeld(3);
    return 0;
}

void EngineDevice::RequestUnlocked(zk::CProcHead*) {
    ++unlocked;
}

void EngineDevice::RequestDoneWithoutCapture(zk::CProcHead*) {
    ++doneWithoutCapture;
}

void EngineDevice::Take(zk::CProcHead* request) {
    // Clearing hold later affects new requests only; those already held still need CompleteHeld.
    if (hold) {
        std::lock_guard<std::mutex> lock(lock_);
        held_.push_back(request);
        changed_.notify_all();
        return;
    }
    Complete(request, result);
}

void EngineDevice::Complete(zk::CProcHead* request, int32_t withResult) {
    {
        // Complete can run on the worker and on a test's thread, so the counters advance under the
        // lock. With a step of 100 the first stamps are 100 and 200.
        std::lock_guard<std::mutex> lock(lock_);
        if (timeStampStep_us > 0) {
            nextTimeStamp_ += timeStampStep_us;
            request->SetTimeStamp_us(nextTimeStamp_);
        }
        if (frameIds)
            request->SetFrameID(++nextFrameId_);
    }
    request->SetMissingData_pc(missingData_pc);
    // The chain's tail posts the request on this path, so returning here avoids posting it twice.
    // Without a next step the request is posted directly, even when runChain is set.
    if (runChain && GetNext()) {
        request->SetResult(withResult);
        request->GetStopWatch(zk::CProcHead::kProcessingStopWatch).restart();
        GetNext()->Execute(request);
        return;
    }
    GetDriver()->PostRequestDone(withResult, request, true);
}

size_t EngineDevice::CompleteHeld(int32_t withResult, size_t count) {
    std::vector<zk::CProcHead*> taken;
    {
        // The requests are only taken out under the lock and completed after it is released, since
        // Complete locks again. With three held and a count of 2, the two oldest complete and one
        // stays.
        std::lock_guard<std::mutex> lock(lock_);
        while (!held_.empty() && taken.size() < count) {
            taken.push_back(held_.front());
            held_.pop_front();
        }
    }
    for (zk::CProcHead* request : taken)
        Complete(request, withResult);
    return taken.size();
}

bool EngineDevice::WaitForHeld(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return held_.size() >= count; });
}

size_t EngineDevice::HeldCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return held_.size();
}

void EngineDevice::SetNextStamp(int64_t timeStamp_us, int64_t frameId) {
    std::lock_guard<std::mutex> lock(lock_);
    // Complete adds before it assigns, so both counters are set one step back: a step of 100 with
    // stamp 5000 and frame 7 stores 4900 and 6. Set timeStampStep_us first, as a later change
    // shifts the next stamp.
    nextTimeStamp_ = timeStamp_us - timeStampStep_us;
    nextFrameId_ = frameId - 1;
}

void EngineDevice::ReleaseDeviceControls() {
    std::lock_guard<std::mutex> lock(lock_);
    controlsReleased_ = true;
    changed_.notify_all();
}

bool EngineDevice::WaitForDeviceControls(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return controls_.size() >= count; });
}

std::vector<EngineDevice::Control> EngineDevice::Controls() {
    // Returns a copy, so the caller can walk through it while the worker records more.
    std::lock_guard<std::mutex> lock(lock_);
    return controls_;
}

// ---- the running driver ------------------------------------------------------------------

Engine::Engine(const DeviceOptions& options, bool start)
    : testDevice_(options) {
    DriverOptions driverOptions;
    // Runs inside TestDriver's constructor, so device_ is set by the time make_unique returns.
    driverOptions.device = [this](zk::CDriver* driver) {
        device_ = new EngineDevice(driver);
        return device_;
    };
    driver_ = std::make_unique<TestDriver>(testDevice_, driverOptions);
    zk::ApplyComponentOperation3(RequestCountProperty(), driver_->GetUpdateSystemSettingsMethod(), 0);
    // The settings are applied once before the worker starts, so this first update does not run
    // beside it.
    EXPECT_EQ(driver_->UpdateSystemSettings(), 0);
    if (start)
        driver_->StartWorkerThread();
}

Engine::~Engine() {
    // TestDriver's destructor waits for the worker again, so the wait has to work on one that has
    // ended, or that was never started when start is false.
    driver_->WaitForWorkerThreadEnd();
    driver_->CloseFuncObjects();
}

void Engine::SetDeviceReady(bool ready) {
    device_->ready = ready;
    // The worker decides before each wait whether it takes requests; one
    // item through its queue makes sure the next decision sees the change.
    zk::CEvent passed(false, false);
    // A failed ASSERT leaves only this method; the calling test goes on unless it checks for the
    // failure.
    ASSERT_TRUE(driver_->PostDeviceControl(zk::dcUNDEFINED, 0, &passed));
    ASSERT_EQ(passed.waitFor(5000), zk::kWaitSignalled);
}

int32_t Engine::Single(int32_t requestControl) {
    return Application(*driver_).Single(requestControl);
}

int32_t Engine::WaitFor(int32_t timeout_ms, int32_t queue) {
    return Application(*driver_).WaitFor(timeout_ms, queue);
}

int32_t Engine::Unlock(int32_t requestNumber) {
    return Application(*driver_).Unlock(requestNumber);
}

int32_t Engine::Configure(int32_t requestNumber) {
    return Application(*driver_).Configure(requestNumber);
}

int32_t Engine::Reset() {
    return prop::CallInt(Named(driver_->GetMethodsList(), "ImageRequestReset@iii"),
                         {prop::Int(0), prop::Int(0)});
}

int32_t Engine::ResultCount(int32_t queue) {
    return prop::CallInt(Named(driver_->GetMethodsList(), "ImageRequestResultQueueElementCount@ii"),
                         {prop::Int(queue)});
}

int32_t Engine::ResetStatistics() {
    return prop::CallInt(Child(driver_->GetStatisticsList(), 0));
}

Handle Engine::RequestList(int32_t requestNumber) {
    return Application(*driver_).RequestList(requestNumber);
}

int32_t Engine::State(int32_t requestNumber) {
    return prop::ReadInt(Child(RequestList(requestNumber), 0));
}

int32_t Engine::Result(int32_t requestNumber) {
    return prop::ReadInt(Child(RequestList(requestNumber), 1));
}

Handle Engine::Statistic(const char* name) {
    return Named(driver_->GetStatisticsList(), name);
}

Handle Engine::RequestCountProperty() {
    return Child(driver_->GetSystemList(), 1);
}

int32_t Engine::AddRequestControl(const std::string& name, int32_t resultQueue, int32_t mode) {
    uint32_t control = prop::kInvalid;
    driver_->CreateRequestControlFrom(control, name, "Base");
    prop::WriteInt(Child(control, zk::CDriver::kCtrlResultQueue), resultQueue);
    prop::WriteInt(Child(control, zk::CDriver::kCtrlMode), mode);
    // The lower 16 bits are the control's number in its list: handle 0x00340002 gives 2.
    // RequestControl goes the other way by adding the list's upper half.
    return static_cast<int32_t>(control & 0xFFFFu);
}

Handle Engine::RequestControl(int32_t number) {
    return (prop::ListId(driver_->GetRequestCtrlList()) & 0xFFFF0000u) | static_cast<uint32_t>(number);
}

::testing::AssertionResult Engine::AllRequestsFree() {
    // The values are read one after another without a common lock, so the answer holds only while
    // no request is moving. The first mismatch is the one reported.
    const int32_t count = driver_->GetRequestCount();
    if (driver_->GetFreeRequestCount() != count)
        return ::testing::AssertionFailure()
               << driver_->GetFreeRequestCount() << " of " << count << " requests in the free list";
    for (int32_t n = 0; n < count; ++n)
        if (State(n) != zk::rsIdle)
            return ::testing::AssertionFailure() << "request " << n << " is in state " << State(n);
    for (int32_t q = 0; q < driver_->GetResultQueueCount(); ++q)
        if (ResultCount(q) != 0)
            return ::testing::AssertionFailure() << ResultCount(q) << " results wait in queue " << q;
    return ::testing::AssertionSuccess();
}

} // namespace drivertest
