// The correction steps, the gain/offset step, the decoupler's hand-over and
// the defective-pixel merge, each against its baseline in the same run.
//
// Steps (one thread, 640 x 480 Mono8), measured as bench_steps measures
// (StepRounds.h): each round captures one request with the step on (setting
// "Base") and one with it off (a setting derived from it, so no handler
// runs between the captures), through "ImageRequestSingle@ii",
// "ImageRequestWaitFor@iii" and "ImageRequestUnlock@ii", the two captures
// swapping places every round; and runs the bare filter once on an image of
// the same size, its input written just before the run (warm, as the
// capture writes the step's input just before the step reads it) and an
// output of its own released inside the timed part. step_us is the median
// of the capture differences, bare_us that of the filter alone, to_baseline
// their ratio (target: at most 1.02); five repetitions, reported as their
// aggregates. Run with OMP_NUM_THREADS=1: the chain runs on the driver's
// worker, which omp_set_num_threads does not reach.
//
// Hand-over: one producer pushes requests into the decoupler's queue, one
// consumer pops them (100 ms time-out), against a plain mutex and
// condition-variable queue (target: at most 1.2).
//
// Merge: 65536 device pixels (half of them listed already) into 65536
// listed ones, against sorting both as vectors and merging them (target: at
// most 1.2).
#include "DriverTestSupport.h"
#include "ImageSource.h"
#include "StepRounds.h"

#include "driver/ImageBuffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "filters/FltDarkCurrent.h"
#include "filters/FltDefectivePixel.h"
#include "filters/FltFlatField.h"
#include "filters/FltGainOffsetKnee.h"
#include "foundation/CCriticalSection.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/DecouplerFunc.h"
#include "imageproc/DefectivePixelsFunc.h"
#include "imageproc/GainOffsetKneeFunc.h"
#include "imageproc/PixelCorrectionFunc.h"
#include "propstore/PropClient.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace prop = zk::prop;
using drivertest::Child;
constexpr int kW = 640, kH = 480;
constexpr int kListed = 1024;

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void ListedPixels(std::vector<int32_t>& xs, std::vector<int32_t>& ys) {
    xs.clear();
    ys.clear();
    for (int i = 0; i < kListed; ++i) {
        xs.push_back((i * 37) % (kW - 2) + 1);
        ys.push_back((i * 53) % (kH - 2) + 1);
    }
}

// A running chain with the step on in "Base" and off in the setting "Off".
struct Chain {
    drivertest::TestDevice device;
    imageproctest::ImageSource* source = nullptr;
    std::unique_ptr<drivertest::ChainDriver> driver;
    prop::Handle single, waitFor, unlock, setting;
    uint32_t offSetting = zk::kInvalidHandle;

    Chain() {
        drivertest::ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source = new imageproctest::ImageSource(d);
            return source;
        };
        driver = std::make_unique<drivertest::ChainDriver>(device, options);
        source->format = zk::ibpfMono8;
        source->width = kW;
        source->height = kH;
        const prop::Handle methods = driver->GetMethodsList();
        single = drivertest::Named(methods, "ImageRequestSingle@ii");
        waitFor = drivertest::Named(methods, "ImageRequestWaitFor@iii");
        unlock = drivertest::Named(methods, "ImageRequestUnlock@ii");
        setting = Child(driver->GetBaseRequestCtrl(), zk::CDriver::kCtrlSetting);
        driver->CreateSettingBasedOn(offSetting, "Off", "Base");
    }
    prop::Handle Step(uint32_t settingList, uint16_t position, uint16_t index) {
        return Child(Child(Child(settingList, zk::CDriver::kSettingImageProcessing), position), index);
    }
    prop::Handle Base(uint16_t position, uint16_t index) {
        return Step(driver->GetBaseSetting(), position, index);
    }
    prop::Handle Off(uint16_t position, uint16_t index) { return Step(offSetting, position, index); }
    double Capture(uint32_t with) {
        zk::WriteIntProperty(setting, static_cast<int32_t>(with));
        const auto t0 = Clock::now();
        prop::CallInt(single, {prop::Int(0)});
        const int32_t n = prop::CallInt(waitFor, {prop::Int(5000), prop::Int(0)});
        prop::CallInt(unlock, {prop::Int(n)});
        return Seconds(t0);
    }
};

// A driver for the bare filters and their request.
struct BareDriver {
    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D input{zk::ibpfMono8};
    BareDriver() { driver.InstallLayoutBuffer(&input, zk::ibpfMono8, kW, kH, 0, 0, 0, 0, false); }
    template <class Filter>
    double Run(Filter& filter) {
        stepbench::WriteImage(input);
        const auto t0 = Clock::now();
        int32_t result = zk::iprSkipped;
        zk::CImageLayout2D* out = filter.Execute(&driver, request.get(), &input, result);
        // An output of its own goes as the request's image goes at its
        // unlock.
        if (out && out != &input)
            out->UnlockBuffer();
        return Seconds(t0);
    }
};

template <class Filter>
void StepAgainstFilter(benchmark::State& state, Chain& chain, BareDriver& bare, Filter& filter) {
    stepbench::Rounds rounds;
    for (auto _ : state) {
        rounds.Captures([&] { return chain.Capture(chain.driver->GetBaseSetting()); },
                        [&] { return chain.Capture(chain.offSetting); });
        rounds.bare.push_back(bare.Run(filter));
    }
    rounds.Report(state);
}

// Dark current and flat field: calibrated on one image of the chain, then
// "On"; the bare filter corrects with a correction image of the same size.
template <class Filter, uint16_t Position>
void CorrectionAgainstFilter(benchmark::State& state, uint32_t neutral) {
    omp_set_num_threads(1);
    Chain chain;
    zk::WriteStringProperty(chain.Off(Position, 0), "Off");
    zk::WriteIntProperty(chain.Base(Position, 6), 1);
    zk::WriteStringProperty(chain.Base(Position, 0), "Calibrate");
    chain.Capture(chain.driver->GetBaseSetting());
    zk::WriteStringProperty(chain.Base(Position, 0), "On");

    BareDriver bare;
    zk::CImageLayout2D correction{zk::ibpfMono32};
    bare.driver.InstallLayoutBuffer(&correction, zk::ibpfMono32, kW, kH, 0, 0, 0, 0, false);
    auto* values = reinterpret_cast<uint32_t*>(correction.GetBufferPointer());
    std::fill(values, values + size_t(kW) * kH, neutral);
    Filter filter(&correction);
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.SetState(zk::CFltPixelCorrectionBase::stOn);
    filter.SetActive(true);
    StepAgainstFilter(state, chain, bare, filter);
}

void BM_DarkCurrent(benchmark::State& state) {
    CorrectionAgainstFilter<zk::CFltDarkCurrent, zk::CDarkCurrentFunc::kPosition>(state, 0);
}
void BM_FlatField(benchmark::State& state) {
    CorrectionAgainstFilter<zk::CFltFlatField, zk::CFlatFieldFunc::kPosition>(state, 256);
}

void BM_GainOffset(benchmark::State& state) {
    omp_set_num_threads(1);
    Chain chain;
    const uint16_t p = zk::CImageProcFuncGainOffsetKnee::kPosition;
    zk::WriteStringProperty(chain.Off(p, 0), "Off");
    zk::WriteStringProperty(chain.Base(p, 0), "On");
    zk::WriteDoubleProperty(Child(Child(chain.Base(p, 2), 0), 0), 1.5);
    BareDriver bare;
    zk::CFltGainOffsetKnee filter;
    filter.SetGains(1.5, 1.0, 1.0, 1.0);
    filter.SetOffsets(0, 0, 0, 0, 0);
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.SetActive(true);
    StepAgainstFilter(state, chain, bare, filter);
}

void BM_DefectivePixels1024(benchmark::State& state) {
    omp_set_num_threads(1);
    Chain chain;
    const uint16_t p = zk::CDefectivePixelsFunc::kPosition;
    std::vector<int32_t> xs, ys;
    ListedPixels(xs, ys);
    zk::WriteStringProperty(chain.Off(p, 0), "Off");
    zk::CPropertyAccess::SetValueCount(chain.Base(p, 5), kListed);
    zk::CPropertyAccess::WriteIntVector(chain.Base(p, 5), xs);
    zk::CPropertyAccess::SetValueCount(chain.Base(p, 6), kListed);
    zk::CPropertyAccess::WriteIntVector(chain.Base(p, 6), ys);
    zk::WriteStringProperty(chain.Base(p, 0), "Replace 3x1 average");
    BareDriver bare;
    zk::CCriticalSection lock;
    uint32_t maximum = 65536;
    zk::CFltDefectivePixel filter(&lock, &xs, &ys, &maximum);
    filter.mode = zk::CFltDefectivePixel::dpm3x1Average;
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.SetActive(true);
    StepAgainstFilter(state, chain, bare, filter);

    // The chain's image has the listed pixels replaced like the bare one's.
    zk::WriteIntProperty(chain.setting, static_cast<int32_t>(chain.driver->GetBaseSetting()));
    prop::CallInt(chain.single, {prop::Int(0)});
    const int32_t n = prop::CallInt(chain.waitFor, {prop::Int(5000), prop::Int(0)});
    const prop::Handle image =
        Child(drivertest::Named(chain.driver->GetRequestsList(), "Entry " + std::to_string(n)),
              zk::CProcHead::kImage);
    const auto* chained =
        static_cast<const uint8_t*>(prop::ReadPointer(Child(image, zk::CImageBuffer::kData)));
    int same = 0;
    for (int i = 0; chained && i < kListed; ++i) {
        const size_t at = size_t(ys[size_t(i)]) * kW + size_t(xs[size_t(i)]);
        same += chained[at] == bare.input.GetBufferPointer()[at];
    }
    prop::CallInt(chain.unlock, {prop::Int(n)});
    state.counters["same_pixels"] = double(same) / kListed;
}

// ---- hand-over ---------------------------------------------------------------------------

struct PlainQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<zk::CProcHead*> items;
    void Push(zk::CProcHead* r) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(r);
        }
        ready.notify_one();
    }
    zk::CProcHead* Pop() {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return !items.empty(); });
        if (items.empty())
            return nullptr;
        zk::CProcHead* r = items.front();
        items.pop_front();
        return r;
    }
};

template <class PushFn, class PopFn>
double HandOver(int count, PushFn push, PopFn pop) {
    auto* token = reinterpret_cast<zk::CProcHead*>(uintptr_t(0x1000));
    const auto t0 = Clock::now();
    std::thread consumer([&] {
        for (int got = 0; got < count;)
            got += pop() != nullptr;
    });
    for (int i = 0; i < count; ++i)
        push(token);
    consumer.join();
    return Seconds(t0);
}

void BM_DecouplerHandOver(benchmark::State& state) {
    constexpr int kCount = 20000;
    double ours = 0, plain = 0;
    for (auto _ : state) {
        zk::CDecouplerFunc::CRequestQueue queue;
        ours += HandOver(
            kCount, [&](zk::CProcHead* r) { queue.Push(r); },
            [&] {
                zk::CProcHead* r = nullptr;
                return queue.Pop(100, r) == 1 ? r : nullptr;
            });
        PlainQueue baseline;
        plain += HandOver(
            kCount, [&](zk::CProcHead* r) { baseline.Push(r); }, [&] { return baseline.Pop(); });
    }
    const double n = double(state.iterations()) * kCount;
    state.counters["handover_ns"] = ours / n * 1e9;
    state.counters["plain_ns"] = plain / n * 1e9;
    state.counters["to_baseline"] = plain > 0 ? ours / plain : 0;
}

// ---- merge ----------------------------------------------------------------------------------

void BM_DefectivePixelMerge65536(benchmark::State& state) {
    constexpr int kN = 65536;
    std::vector<int32_t> listedX, listedY, deviceX, deviceY;
    for (int i = 0; i < kN; ++i) {
        listedX.push_back((i * 7919) % 4096);
        listedY.push_back(i / 16);
        // Every second device pixel is listed already.
        const int j = i % 2 ? i : i + kN;
        deviceX.push_back((j * 7919) % 4096);
        deviceY.push_back(j / 16);
    }
    double ours = 0, sorted = 0;
    size_t resultOurs = 0, resultSorted = 0;
    for (auto _ : state) {
        std::vector<int32_t> xs = listedX, ys = listedY;
        auto t0 = Clock::now();
        zk::MergePixelList(xs, ys, deviceX, deviceY);
        ours += Seconds(t0);
        resultOurs = xs.size();

        t0 = Clock::now();
        std::vector<uint64_t> a(kN), b(kN), out;
        for (int i = 0; i < kN; ++i) {
            a[size_t(i)] = uint64_t(uint32_t(listedY[size_t(i)])) << 32 | uint32_t(listedX[size_t(i)]);
            b[size_t(i)] = uint64_t(uint32_t(deviceY[size_t(i)])) << 32 | uint32_t(deviceX[size_t(i)]);
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        out.reserve(a.size() + b.size());
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        sorted += Seconds(t0);
        resultSorted = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const double n = double(state.iterations());
    state.counters["merge_us"] = ours / n * 1e6;
    state.counters["sort_merge_us"] = sorted / n * 1e6;
    state.counters["to_baseline"] = sorted > 0 ? ours / sorted : 0;
    state.counters["same_result"] = resultOurs == resultSorted ? 1 : 0;
}

} // namespace

BENCHMARK(BM_DarkCurrent)->Apply(stepbench::Repeated);
BENCHMARK(BM_FlatField)->Apply(stepbench::Repeated);
BENCHMARK(BM_GainOffset)->Apply(stepbench::Repeated);
BENCHMARK(BM_DefectivePixels1024)->Apply(stepbench::Repeated);
BENCHMARK(BM_DecouplerHandOver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectivePixelMerge65536)->Unit(benchmark::kMicrosecond);
