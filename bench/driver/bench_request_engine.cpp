// A request's round trip through the request engine against a minimal
// hand-off between two threads over two condition-variable queues.
//
// Engine: the application thread calls "ImageRequestSingle@ii",
// "ImageRequestWaitFor@iii" and "ImageRequestUnlock@ii" through the property
// store; the worker hands the request to a device element that completes it
// at once, and turns the capture-done item into a result (state changes,
// published information, statistics). Baseline: the application thread
// pushes a number into one queue, a second thread moves it into another,
// the application thread takes it back; every push signals a condition
// variable. Both are timed in the same run in alternating batches.
//
// Counters: engine_ns and baseline_ns per round trip, to_baseline (engine
// time divided by baseline time), and allocs_per_request: heap allocations
// per engine round trip, counted over the whole process. through_store:1
// calls the methods as an application does (the store's dispatch copies each
// method's name, one allocation per call); through_store:0 calls the
// driver's handlers directly and shows the engine's own share.
#include "../../tests/driver/DriverTestSupport.h"
#include "driver/DeviceFuncObj.h"
#include "driver/ImageBufferPixelFormat.h"
#include "foundation/PropertyAccess.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};

} // namespace

// The replacements pair malloc with free; the compiler cannot see that once
// it inlines them into code that uses new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
namespace prop = zk::prop;
constexpr int kBatch = 64;

// Completes every request it is given at once, as a device with a frame
// always ready would.
class InstantDevice : public zk::CDeviceFuncObj {
public:
    using CDeviceFuncObj::CDeviceFuncObj;
    int32_t Execute(zk::CProcHead* request) override {
        GetDriver()->PostRequestDone(0, request, true);
        return 0;
    }
    CFuncObjData* CreateData() override { return new CDeviceFuncData(); }
    uint32_t GetRawFormat(uint32_t) override { return zk::ibpfMono8; }
};

class EngineRoundTrip {
public:
    EngineRoundTrip() {
        drivertest::DeviceOptions options;
        options.defaultRequestCount = 4;
        device_ = std::make_unique<drivertest::TestDevice>(options);
        drivertest::DriverOptions driverOptions;
        driverOptions.device = [](zk::CDriver* driver) { return new InstantDevice(driver); };
        driver_ = std::make_unique<drivertest::TestDriver>(*device_, driverOptions);
        driver_->UpdateSystemSettings();
        driver_->StartWorkerThread();
        single_ = drivertest::Named(driver_->GetMethodsList(), "ImageRequestSingle@ii");
        waitFor_ = drivertest::Named(driver_->GetMethodsList(), "ImageRequestWaitFor@iii");
        unlock_ = drivertest::Named(driver_->GetMethodsList(), "ImageRequestUnlock@ii");
    }
    ~EngineRoundTrip() {
        driver_->WaitForWorkerThreadEnd();
        driver_->CloseFuncObjects();
    }

    // One round trip through the store's method calls; false when a call
    // failed.
    bool Run() {
        zkPropValue args[2] = {prop::Int(0), prop::Int(0)};
        const int32_t n = Call(single_, args, 1);
        if (n < 0)
            return false;
        args[0] = prop::Int(5000);
        args[1] = prop::Int(0);
        if (Call(waitFor_, args, 2) != n)
            return false;
        args[0] = prop::Int(n);
        return Call(unlock_, args, 1) == 0;
    }

    // The same round trip calling the driver's handlers directly, without
    // the store's method dispatch.
    bool RunDirect() {
        const int32_t n = driver_->ImageRequestSingle(0);
        if (n < 0)
            return false;
        zkPropValue params[3] = {prop::Pointer(driver_.get()), prop::Int(5000), prop::Int(0)};
        zkPropValue result{};
        if (driver_->ImageRequestWaitFor(nullptr, params, 3, &result) != n)
            return false;
        return driver_->ImageRequestUnlock(static_cast<uint32_t>(n)) == 0;
    }

private:
    static int32_t Call(prop::Handle method, zkPropValue* args, int32_t count) {
        zkPropSlot result{};
        if (zkPropLib_CallMethod(method, args, count, &result, prop::kApplication) != 0)
            return -1;
        return result.i32;
    }

    std::unique_ptr<drivertest::TestDevice> device_;
    std::unique_ptr<drivertest::TestDriver> driver_;
    prop::Handle single_ = prop::kInvalid;
    prop::Handle waitFor_ = prop::kInvalid;
    prop::Handle unlock_ = prop::kInvalid;
};

// Two queues of numbers, each with a mutex and a condition variable, and a
// thread that moves every number from the first to the second.
class Baseline {
public:
    Baseline()
        : mover_([this] { Move(); }) {}
    ~Baseline() {
        {
            std::lock_guard<std::mutex> lock(in_.mutex);
            stop_ = true;
        }
        in_.cv.notify_one();
        mover_.join();
    }
    void Run() {
        in_.Push(1);
        benchmark::DoNotOptimize(out_.Take(nullptr));
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<int> items = std::vector<int>(16);
        size_t count = 0;
        void Push(int value) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                items[count++] = value;
            }
            cv.notify_one();
        }
        // False when `stop` was set while the queue was empty.
        bool Take(const bool* stop, int* value = nullptr) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return count > 0 || (stop && *stop); });
            if (count == 0)
                return false;
            if (value)
                *value = items[0];
            --count;
            return true;
        }
    };
    void Move() {
        int value = 0;
        while (in_.Take(&stop_, &value))
            out_.Push(value);
    }

    Queue in_;
    Queue out_;
    bool stop_ = false;
    std::thread mover_;
};

// state.range(0): 1 through the store's method calls, 0 the handlers directly.
void RequestRoundTrip(benchmark::State& state) {
    EngineRoundTrip engine;
    Baseline baseline;
    const bool throughStore = state.range(0) != 0;
    auto run = [&] { return throughStore ? engine.Run() : engine.RunDirect(); };
    for (int i = 0; i < kBatch; ++i) // warm both up, so rings and caches exist
        run(), baseline.Run();
    double engineSeconds = 0;
    double baselineSeconds = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        gAllocations = 0;
        gCounting = true;
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (!run()) {
                gCounting = false;
                state.SkipWithError("a request method failed");
                return;
            }
        }
        const auto t1 = Clock::now();
        gCounting = false;
        allocations += gAllocations;
        for (int i = 0; i < kBatch; ++i)
            baseline.Run();
        const auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["engine_ns"] = engineSeconds / n * 1e9;
    state.counters["baseline_ns"] = baselineSeconds / n * 1e9;
    state.counters["to_baseline"] = baselineSeconds > 0 ? engineSeconds / baselineSeconds : 0;
    state.counters["allocs_per_request"] = double(allocations) / n;
}
BENCHMARK(RequestRoundTrip)->ArgName("through_store")->Arg(1)->Arg(0)->UseRealTime()->MinTime(1.0);

} // namespace
