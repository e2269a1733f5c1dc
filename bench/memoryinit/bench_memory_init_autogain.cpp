// The driver's memory-init fill and the auto-gain mean against their
// baselines, at 1, 5 and 20 MPixel, each measured in the same run in
// alternating rounds.
//
// - BM_InitBufferMemory/Fixed: the fixed-value fill against std::fill_n on the
//   same buffer (to_baseline at most 1.1).
// - BM_InitBufferMemory/Ramp, Ramp16, Pattern: against memcpy of the same
//   size (to_baseline at most 2.0: at least half of memcpy's bandwidth).
// - BM_AutoGainMean/8u, 16u: CAutoGain::Calculate over a centred AOI of a
//   quarter of the pixels against cv::mean on a cv::Mat ROI (at most 1.5).
// - BM_AutoGainMean/Mono12PackedV1, V2: against unpacking the AOI to 16 bits
//   and cv::mean of that (at most 1.0).
// Counters: ours_ms, baseline_ms, to_baseline and MPix_s (of ours).
#include "driver/AutoGain.h"
#include "driver/Buffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ImageLayout.h"
#include "driver/MemoryInit.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Geometry {
    int width;
    int height;
};

// 1, 5 and 20 MPixel sensors.
Geometry Sensor(int64_t megapixel) {
    switch (megapixel) {
    case 1:
        return {1280, 800};
    case 5:
        return {2592, 1944};
    default:
        return {5472, 3648};
    }
}

template <typename Ours, typename Baseline>
void Compare(benchmark::State& state, double pixels, Ours&& ours, Baseline&& baseline) {
    double oursSeconds = 0;
    double baselineSeconds = 0;
    // One untimed round of each: the pages are touched and the caches warm.
    ours();
    baseline();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        baseline();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["baseline_ms"] = baselineSeconds / n * 1e3;
    state.counters["to_baseline"] = baselineSeconds > 0 ? oursSeconds / baselineSeconds : 0;
    state.counters["MPix_s"] = oursSeconds > 0 ? pixels * n / oursSeconds / 1e6 : 0;
}

// ---- the fill ---------------------------------------------------------------------------------

void Fill(benchmark::State& state, int32_t mode, int32_t value, bool words) {
    const Geometry g = Sensor(state.range(0));
    const size_t pixels = size_t(g.width) * g.height;
    const size_t size = pixels * (words ? 2 : 1);
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> source(size, 1);
    std::vector<unsigned char> pattern(1000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>(i * 7);
    auto ours = [&] {
        zk::FillBufferMemory(buffer.data(), size, mode, value, pattern.data(), pattern.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    };
    if (mode == zk::mimFixedValue) {
        Compare(state, double(pixels), ours, [&] {
            std::fill_n(buffer.data(), size, static_cast<unsigned char>(value));
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        });
    } else {
        Compare(state, double(pixels), ours, [&] {
            std::memcpy(buffer.data(), source.data(), size);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        });
    }
}

void BM_InitBufferMemory_Fixed(benchmark::State& state) {
    Fill(state, zk::mimFixedValue, 77, false);
}
void BM_InitBufferMemory_Ramp(benchmark::State& state) {
    Fill(state, zk::mimRamp, 250, false);
}
void BM_InitBufferMemory_Ramp16(benchmark::State& state) {
    Fill(state, zk::mimRamp, 1000, true);
}
void BM_InitBufferMemory_Pattern(benchmark::State& state) {
    Fill(state, zk::mimPattern, 0, false);
}

BENCHMARK(BM_InitBufferMemory_Fixed)
    ->Name("BM_InitBufferMemory/Fixed")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseRealTime();
BENCHMARK(BM_InitBufferMemory_Ramp)->Name("BM_InitBufferMemory/Ramp")->Arg(1)->Arg(5)->Arg(20)->UseRealTime();
BENCHMARK(BM_InitBufferMemory_Ramp16)
    ->Name("BM_InitBufferMemory/Ramp16")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseRealTime();
BENCHMARK(BM_InitBufferMemory_Pattern)
    ->Name("BM_InitBufferMemory/Pattern")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseRealTime();

// ---- the mean -----------------------------------------------------------------------------------

// An image of the format with varied content, in a layout the controller
// measures.
struct Scene {
    Scene(int format, Geometry g)
        : layout(format) {
        layout.AttachBuffer(new zk::CPoolBuffer(64));
        layout.Allocate(format, g.width, g.height);
        unsigned char* d = layout.GetBufferPointer();
        for (uint64_t i = 0; i < layout.GetDataSize(); ++i)
            d[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        aoi = {g.width / 4, g.height / 4, g.width / 2, g.height / 2};
    }
    zk::CImageLayout2D layout;
    cv::Rect aoi;
};

void Mean(benchmark::State& state, int format) {
    const Geometry g = Sensor(state.range(0));
    Scene scene(format, g);
    zk::CAutoGain controller;
    controller.SetProportionalGain(1.0);
    controller.SetSetPoint(128.0);
    const cv::Rect r = scene.aoi;
    const double pixels = double(r.width) * r.height;
    auto ours = [&] {
        controller.SetAOI(r.x, r.y, r.width, r.height);
        benchmark::DoNotOptimize(controller.Calculate(scene.layout));
    };
    const int pitch = scene.layout.GetLinePitch(0);
    unsigned char* d = scene.layout.GetBufferPointer();
    if (format == zk::ibpfMono8 || format == zk::ibpfMono16) {
        const cv::Mat image(g.height, g.width, format == zk::ibpfMono8 ? CV_8UC1 : CV_16UC1, d,
                            size_t(pitch));
        Compare(state, pixels, ours, [&] { benchmark::DoNotOptimize(cv::mean(image(r))); });
        return;
    }
    // Unpacking the AOI to 16 bits, then OpenCV's mean of that.
    const bool v2 = format == zk::ibpfMono12Packed_V2;
    cv::Mat unpacked(r.height, r.width, CV_16UC1);
    Compare(state, pixels, ours, [&] {
        for (int y = 0; y < r.height; ++y) {
            const unsigned char* line = d + int64_t(r.y + y) * pitch;
            uint16_t* out = unpacked.ptr<uint16_t>(y);
            for (int x = 0; x < r.width; ++x) {
                const int i = r.x + x;
                const unsigned char* p = line + i + i / 2;
                const uint32_t b0 = p[0], b1 = p[1];
                if (!v2)
                    out[x] = static_cast<uint16_t>(i & 1 ? (b0 >> 4) | (b1 << 4) : b0 | ((b1 & 15) << 8));
                else
                    out[x] = static_cast<uint16_t>(i & 1 ? (b1 << 4) | (b0 >> 4) : (b0 << 4) | (b1 & 15));
            }
        }
        benchmark::DoNotOptimize(cv::mean(unpacked));
    });
}

void BM_AutoGainMean_8u(benchmark::State& state) {
    Mean(state, zk::ibpfMono8);
}
void BM_AutoGainMean_16u(benchmark::State& state) {
    Mean(state, zk::ibpfMono16);
}
void BM_AutoGainMean_Mono12PackedV1(benchmark::State& state) {
    Mean(state, zk::ibpfMono12Packed_V1);
}
void BM_AutoGainMean_Mono12PackedV2(benchmark::State& state) {
    Mean(state, zk::ibpfMono12Packed_V2);
}

BENCHMARK(BM_AutoGainMean_8u)->Name("BM_AutoGainMean/8u")->Arg(1)->Arg(5)->Arg(20)->UseRealTime();
BENCHMARK(BM_AutoGainMean_16u)->Name("BM_AutoGainMean/16u")->Arg(1)->Arg(5)->Arg(20)->UseRealTime();
BENCHMARK(BM_AutoGainMean_Mono12PackedV1)
    ->Name("BM_AutoGainMean/Mono12PackedV1")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseRealTime();
BENCHMARK(BM_AutoGainMean_Mono12PackedV2)
    ->Name("BM_AutoGainMean/Mono12PackedV2")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseRealTime();

} // namespace
