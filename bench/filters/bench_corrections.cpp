// The pixel corrections on one thread against their OpenCV peers at
// 2448 x 2048: dark-current correction against a saturating subtraction,
// flat-field correction against a scaled multiplication, calibration
// summing against a 32-bit accumulation, and the defective-pixel detection
// against a box filter of its window. The frame cost of Execute is measured
// against the bare correction loop at 640 x 480.
//
// The corrections read the narrow copy of their correction image (8-bit dark
// values, 16-bit gains) as the steps do; it is built by the first Execute,
// which runs before the timing (the copy is made once per correction image,
// not per frame).
//
// Each benchmark times ours and the baseline in the same run, alternating,
// and reports "to_baseline" (our time / the baseline's).
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltDarkCurrent.h"
#include "filters/FltDefectivePixel.h"
#include "filters/FltFlatField.h"
#include "foundation/CCriticalSection.h"

#include "CompareWithBaseline.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using zkbench::Compare;
using zkbench::kH;
using zkbench::kW;

struct Rig {
    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);

    // A layout over its own buffer, filled from `m` (same geometry, no padding).
    std::unique_ptr<zk::CImageLayout2D> Layout(int format, const cv::Mat& m) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        driver.InstallLayoutBuffer(layout.get(), format, m.cols, m.rows, 0, 0, 0, 0, false);
        for (int y = 0; y < m.rows; ++y)
            std::memcpy(layout->GetBufferPointer() + int64_t(y) * layout->GetLinePitch(0), m.ptr(y),
                        m.cols * m.elemSize());
        return layout;
    }
    int32_t Run(zk::CFltBase& filter, zk::CImageLayout2D* layout) {
        int32_t result = zk::iprSkipped;
        filter.Execute(&driver, request.get(), layout, result);
        return result;
    }
};

cv::Mat Random(int type, int low, int high, int w = kW, int h = kH) {
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

void BM_DarkCurrentVsSubtract(benchmark::State& state) {
    Rig rig;
    cv::Mat image = Random(CV_8U, 0, 256), dark8 = Random(CV_8U, 0, 8);
    cv::Mat dark32;
    dark8.convertTo(dark32, CV_32S);
    auto layout = rig.Layout(zk::ibpfMono8, image);
    auto correction = rig.Layout(zk::ibpfMono32, dark32);
    zk::CFltDarkCurrent dark(correction.get());
    zk::CCorrectionCopy copy;
    dark.AttachCorrectionCopy(&copy);
    dark.SetActive(true);
    dark.SetState(zk::CFltPixelCorrectionBase::stOn);
    rig.Run(dark, layout.get());
    Compare(
        state, [&] { benchmark::DoNotOptimize(rig.Run(dark, layout.get())); },
        [&] { cv::subtract(image, dark8, image); });
}
BENCHMARK(BM_DarkCurrentVsSubtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlatFieldVsMultiply(benchmark::State& state) {
    Rig rig;
    const int bits = 12;
    cv::Mat image = Random(CV_16U, 0, 4096), gain16 = Random(CV_16U, 3500, 4700);
    cv::Mat gain32;
    gain16.convertTo(gain32, CV_32S);
    auto layout = rig.Layout(zk::ibpfMono12, image);
    auto correction = rig.Layout(zk::ibpfMono32, gain32);
    zk::CFltFlatField flat(correction.get());
    zk::CCorrectionCopy copy;
    flat.AttachCorrectionCopy(&copy);
    flat.SetActive(true);
    flat.SetState(zk::CFltPixelCorrectionBase::stOn);
    rig.Run(flat, layout.get());
    Compare(
        state, [&] { benchmark::DoNotOptimize(rig.Run(flat, layout.get())); },
        [&] { cv::multiply(image, gain16, image, 1.0 / (1 << bits)); });
}
BENCHMARK(BM_FlatFieldVsMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalibrationSumVsAdd(benchmark::State& state) {
    Rig rig;
    cv::Mat image = Random(CV_8U, 0, 256);
    cv::Mat accumulator(kH, kW, CV_32S, cv::Scalar(0));
    auto layout = rig.Layout(zk::ibpfMono8, image);
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    dark.SumCorrectionData(layout.get(), &rig.driver, true);
    Compare(
        state, [&] { dark.SumCorrectionData(layout.get(), &rig.driver, false); },
        [&] { cv::add(accumulator, image, accumulator, cv::noArray(), CV_32S); });
}
BENCHMARK(BM_CalibrationSumVsAdd)->Unit(benchmark::kMillisecond)->UseRealTime();

// Calibration only: reported, no target.
void BM_DefectiveDetectionVsBoxFilter(benchmark::State& state) {
    Rig rig;
    cv::Mat image = Random(CV_8U, 100, 110);
    auto layout = rig.Layout(zk::ibpfMono8, image);
    zk::CCriticalSection lock;
    std::vector<int32_t> xs, ys;
    uint32_t maximum = 1u << 30;
    zk::CFltDefectivePixel filter(&lock, &xs, &ys, &maximum);
    filter.mode = zk::CFltDefectivePixel::dpmCalibrateHotAndColdPixel;
    cv::Mat means;
    Compare(
        state,
        [&] {
            xs.clear();
            ys.clear();
            benchmark::DoNotOptimize(rig.Run(filter, layout.get()));
        },
        [&] { cv::boxFilter(image, means, CV_32F, cv::Size(20, 20)); });
    state.counters["found"] = double(xs.size());
}
BENCHMARK(BM_DefectiveDetectionVsBoxFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Execute around the dark-current loop against the same loop written bare.
void BM_DarkCurrentExecuteVsBareLoop(benchmark::State& state) {
    Rig rig;
    const int w = 640, h = 480;
    cv::Mat image = Random(CV_8U, 0, 256, w, h), dark8 = Random(CV_8U, 0, 8, w, h);
    cv::Mat dark32;
    dark8.convertTo(dark32, CV_32S);
    auto layout = rig.Layout(zk::ibpfMono8, image);
    auto correction = rig.Layout(zk::ibpfMono32, dark32);
    zk::CFltDarkCurrent dark(correction.get());
    zk::CCorrectionCopy copy;
    dark.AttachCorrectionCopy(&copy);
    dark.SetActive(true);
    dark.SetState(zk::CFltPixelCorrectionBase::stOn);
    std::vector<uint8_t> bare(image.begin<uint8_t>(), image.end<uint8_t>());
    // The bare loop reads the same 8-bit values as the narrow copy.
    cv::Mat dark8s;
    dark8.convertTo(dark8s, CV_8S);
    rig.Run(dark, layout.get());
    Compare(
        state, [&] { benchmark::DoNotOptimize(rig.Run(dark, layout.get())); },
        [&] {
            for (int y = 0; y < h; ++y) {
                uint8_t* __restrict p = bare.data() + size_t(y) * w;
                const int8_t* __restrict c = dark8s.ptr<int8_t>(y);
#pragma omp simd
                for (int x = 0; x < w; ++x) {
                    const int32_t d = int32_t(p[x]) - c[x];
                    p[x] = static_cast<uint8_t>(std::clamp(d, 0, 255));
                }
            }
            benchmark::DoNotOptimize(bare.data());
        });
}
BENCHMARK(BM_DarkCurrentExecuteVsBareLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
