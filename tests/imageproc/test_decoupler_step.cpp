// The decoupler in a running chain over a device that allows user-controlled
// image processing: the steps behind it run on its own thread, in queue
// order; "ProcessLatestOnly" hands every request but the latest waiting one
// to the buffer step unprocessed, calibration requests excepted; a stop
// drains the queue with full processing; a request offered after the stop
// is refused with -2124 and still comes back; without the device property
// there is no decoupler. A gate step behind the decoupler holds the worker
// so that requests pile up in the queue without any timing.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ProcHead.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/DecouplerFunc.h"
#include "imageproc/PixelCorrectionFunc.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;
using zk::CDecouplerFunc;

constexpr int32_t kGateKey = 100;

// Records the requests it sees and, while closed, holds the first one until
// it is opened.
class GateStep : public zk::CFuncObj {
public:
    explicit GateStep(zk::CDriver* driver)
        : CFuncObj(driver, "Gate") {}
    int32_t Execute(zk::CProcHead* request) override {
        std::unique_lock<std::mutex> lock(mutex);
        seen.push_back(request->GetSequenceId());
        threads.push_back(std::this_thread::get_id());
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        std::function<void()> hook = std::move(beforeLeaving);
        beforeLeaving = nullptr;
        lock.unlock();
        if (hook)
            hook();
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    CFuncObjData* CreateData() override { return nullptr; }

    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
        seen.clear();
        threads.clear();
        arrived = 0;
    }
    size_t Seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    void WaitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return arrived >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int arrived = 0;
    std::vector<uint32_t> seen;
    std::vector<std::thread::id> threads;
    std::function<void()> beforeLeaving;
};

// Records the thread that delivers the requests.
class Source : public imageproctest::ImageSource {
public:
    using ImageSource::ImageSource;
    int32_t Execute(zk::CProcHead* request) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            deliverer = std::this_thread::get_id();
        }
        const int32_t status = ImageSource::Execute(request);
        // Counted once the request was handed on (into the queue).
        std::lock_guard<std::mutex> lock(mutex);
        ++delivered;
        lastStatus = status;
        return status;
    }
    std::thread::id Deliverer() {
        std::lock_guard<std::mutex> lock(mutex);
        return deliverer;
    }
    std::mutex mutex;
    std::thread::id deliverer;
    int delivered = 0;
    int32_t lastStatus = 0; // what the decoupler's Execute returned
};

class DecouplerStep : public ::testing::Test {
protected:
    void Open(int32_t userControlled) {
        DeviceOptions options;
        options.userControlledImageProcessing = userControlled;
        options.defaultRequestCount = 6;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        ChainOptions chain;
        chain.device = [this](zk::CDriver* d) {
            source_ = new Source(d);
            return source_;
        };
        chain.custom = [this](zk::CDriver* d) {
            gate_ = new GateStep(d);
            return std::vector<zk::CustomFuncObjRecord>{{gate_, zk::cpFormatConvertInternal, kGateKey}};
        };
        driver_ = std::make_unique<ChainDriver>(*device_, chain);
        app_ = std::make_unique<Application>(*driver_);
        const auto& steps = driver_->GetFuncObjects();
        const auto it = steps.find(zk::cpDecoupler);
        decoupler_ = it == steps.end() ? nullptr : dynamic_cast<CDecouplerFunc*>(it->second);
    }
    void SetLatestOnly(bool on) {
        const Handle control = Named(driver_->GetSystemList(), "ImageProcessingControl");
        zk::WriteStringProperty(Named(control, "ImageProcessingMode"), on ? "ProcessLatestOnly" : "Default");
        prop::CallInt(driver_->GetUpdateSystemSettingsMethod());
        ASSERT_EQ(driver_->GetImageProcessingMode(), on ? 1 : 0);
    }
    // Queues `count` requests with the gate closed, until all but the first
    // wait in the decoupler's queue; returns their numbers in queue order.
    std::vector<int32_t> QueueBehindAClosedGate(int count) {
        gate_->Close();
        {
            std::lock_guard<std::mutex> lock(source_->mutex);
            source_->delivered = 0;
        }
        std::vector<int32_t> numbers;
        // The first is in the worker's hands before the others are queued.
        for (int i = 0; i < count; ++i) {
            numbers.push_back(app_->Single());
            EXPECT_GE(numbers.back(), 0) << prop::LastErrorText();
            if (i == 0)
                gate_->WaitForArrivals(1);
        }
        // Each delivered request goes straight into the queue.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(source_->mutex);
                if (source_->delivered == count)
                    break;
            }
            std::this_thread::yield();
        }
        EXPECT_EQ(decoupler_->GetWaitingCount(), size_t(count - 1));
        return numbers;
    }
    std::vector<int32_t> Collect(size_t count) {
        std::vector<int32_t> got;
        for (size_t i = 0; i < count; ++i) {
            const int32_t n = app_->WaitFor(5000);
            EXPECT_GE(n, 0) << "request " << i << " did not come back";
            if (n < 0)
                break;
            got.push_back(n);
        }
        return got;
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    Source* source_ = nullptr;
    GateStep* gate_ = nullptr;
    CDecouplerFunc* decoupler_ = nullptr;
};

TEST_F(DecouplerStep, TheStepsBehindRunOnItsThreadInQueueOrder) {
    Open(1);
    ASSERT_NE(decoupler_, nullptr);
    const std::vector<int32_t> numbers = QueueBehindAClosedGate(4);
    gate_->Open();
    const std::vector<int32_t> got = Collect(4);
    EXPECT_EQ(got, numbers) << "the requests come back in the order they were queued";
    ASSERT_EQ(gate_->Seen(), 4u);
    for (size_t i = 1; i < gate_->Seen(); ++i)
        EXPECT_LT(gate_->seen[i - 1], gate_->seen[i]);
    for (const std::thread::id& id : gate_->threads) {
        EXPECT_NE(id, source_->Deliverer()) << "a step behind the decoupler ran on the delivering thread";
        EXPECT_EQ(id, gate_->threads.front()) << "one worker";
    }
    for (int32_t n : got) {
        EXPECT_EQ(app_->ProcessingResult(n, "Decoupler"), zk::iprApplied);
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

TEST_F(DecouplerStep, LatestOnlyDeliversTheWaitingOnesUnprocessedButNeverACalibration) {
    Open(1);
    SetLatestOnly(true);
    const std::vector<int32_t> numbers = QueueBehindAClosedGate(4);
    gate_->Open();
    const std::vector<int32_t> got = Collect(4);
    EXPECT_EQ(got, numbers);
    // The first was being processed; of the three that waited, only the
    // latest is processed.
    EXPECT_EQ(gate_->Seen(), 2u);
    for (size_t i = 0; i < got.size(); ++i) {
        const bool processed = i == 0 || i == 3;
        EXPECT_EQ(app_->ProcessingResult(got[i], "Decoupler"), zk::iprApplied) << i;
        EXPECT_EQ(app_->ProcessingResult(got[i], "Buffer"), zk::iprApplied) << i;
        if (!processed) {
            EXPECT_EQ(app_->ProcessingResult(got[i], "FormatConvertInternal"), zk::iprSkipped)
                << "request " << i << " was by-passed";
        }
        EXPECT_EQ(app_->Unlock(got[i]), 0);
    }

    // Calibration requests are always processed.
    const Handle dark = Child(Child(Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
                                    zk::CDarkCurrentFunc::kPosition),
                              0);
    const Handle count = Child(Child(Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
                                     zk::CDarkCurrentFunc::kPosition),
                               6);
    prop::WriteInt(count, 4);
    zk::WriteStringProperty(dark, "Calibrate");
    QueueBehindAClosedGate(4);
    gate_->Open();
    for (int32_t n : Collect(4))
        EXPECT_EQ(app_->Unlock(n), 0);
    EXPECT_EQ(gate_->Seen(), 4u) << "a calibration image was by-passed";
    EXPECT_EQ(zk::ReadStringProperty(dark), "Off");
}

TEST_F(DecouplerStep, AStopDrainsTheQueueAndALaterRequestIsRefusedButComesBack) {
    Open(1);
    // The first request leaves the gate only once the worker was told to
    // stop, so the three behind it are processed by the drain.
    gate_->beforeLeaving = [this] {
        while (decoupler_->IsWorkerRunning())
            std::this_thread::yield();
    };
    QueueBehindAClosedGate(4);
    std::thread closer([this] { decoupler_->Close(); });
    gate_->Open();
    closer.join();
    EXPECT_EQ(gate_->Seen(), 4u) << "the drain left requests unprocessed";
    for (int32_t n : Collect(4))
        EXPECT_EQ(app_->Unlock(n), 0);

    // After the stop: refused, recorded as failed, and posted all the same.
    int before = 0;
    {
        std::lock_guard<std::mutex> lock(source_->mutex);
        before = source_->delivered;
    }
    const int32_t n = app_->Single();
    ASSERT_GE(n, 0);
    EXPECT_EQ(app_->WaitFor(5000), n) << "the refused request was lost";
    EXPECT_EQ(app_->ProcessingResult(n, "Decoupler"), zk::iprFailed);
    // The request is posted before the decoupler returns to the deliverer.
    for (;;) {
        std::lock_guard<std::mutex> lock(source_->mutex);
        if (source_->delivered > before) {
            EXPECT_EQ(source_->lastStatus, -2124);
            break;
        }
    }
    EXPECT_NE(prop::ReadInt(Child(app_->RequestList(n), 1)), 0) << "the refused request came back as done";
    EXPECT_EQ(gate_->Seen(), 4u);
    EXPECT_EQ(app_->Unlock(n), 0);
}

TEST_F(DecouplerStep, ThereIsNoDecouplerWithoutUserControlledProcessing) {
    Open(0);
    EXPECT_EQ(decoupler_, nullptr);
    const int32_t n = app_->Single();
    ASSERT_GE(n, 0);
    EXPECT_EQ(app_->WaitFor(5000), n);
    ASSERT_EQ(gate_->threads.size(), 1u);
    EXPECT_EQ(gate_->threads[0], source_->Deliverer()) << "every step runs on the delivering thread";
    EXPECT_EQ(app_->Unlock(n), 0);
}

} // namespace
