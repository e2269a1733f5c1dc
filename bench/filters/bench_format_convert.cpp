// The format conversion filter through Execute against OpenCV where it
// computes the same conversion, on one thread at 2448 x 2048; the packed
// bit layouts against memcpy of the same bytes; and the filter frame
// against the bare routine at 640 x 480.
//
// "to_baseline" is our time divided by the baseline's in the same run
// (target: at most 1.0 against OpenCV, under 1.02 for the frame).
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltFormatConvert.h"

#include "CompareWithBaseline.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using zkbench::Compare;
using zkbench::kH;
using zkbench::kW;

// A driver, a request, the step's two scratch layouts and an input.
struct Bench {
    // Members initialise in declaration order and are destroyed in reverse, so the device must
    // stand before the driver built on it, and the driver before the request taken from it.
    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D i0{zk::ibpfMono8}, i1{zk::ibpfMono8};
    // The filter gets the address of this vector, and the vector holds the addresses of i0 and i1.
    // All three must outlive the filter at a fixed place, so a Bench must not be copied or moved.
    std::vector<zk::CImageLayout2D*> intermediates{&i0, &i1};
    zk::CFltFormatConvert filter{&intermediates};
    zk::CImageLayout2D input{zk::ibpfMono8};
    // The pixel format that Run puts back on the input after each conversion.
    int source;

    Bench(int s, int d, int w = kW, int h = kH)
        : source(s) {
        // The buffer has to be installed before its pointer and data size are read below.
        driver.InstallLayoutBuffer(&input, s, w, h, 0, 0, 0, 0, false);
        unsigned char* p = input.GetBufferPointer();
        // A fixed pattern, so each run converts the same bytes: i = 1 gives 131 >> 3 = 16, i = 3
        // gives 393 >> 3 = 49, and at i = 16 the value 262 wraps to 6.
        for (uint64_t i = 0; i < input.GetDataSize(); ++i)
            p[i] = static_cast<unsigned char>((i * 131) >> 3);
        filter.SetSourceFormat(s);
        filter.SetOutputFormat(d);
        filter.SetActive(true);
    }
    // One conversion as a step runs it; the input gets its label back for
    // the next round.
    void Run() {
        int32_t result = zk::iprSkipped;
        zk::CImageLayout2D* out = filter.Execute(&driver, request.get(), &input, result);
        // A conversion done in place returns the input itself, whose buffer must stay for the next
        // round; a separate output is unlocked here, once per round.
        if (out != &input)
            out->UnlockBuffer();
        // The format is set before the pitches are recomputed from it. Only label and pitches are
        // restored, not the pixels, so an in-place conversion starts its next round from the bytes
        // it last wrote.
        input.SetPixelFormat(source);
        input.UpdateDefaultLinePitches();
    }
    // Wraps the input's buffer without copying, using the layout's own pitch as the row step. The
    // callers clone the result, which gives the baseline pixels that Run cannot change.
    cv::Mat Mat(int type, int channelsWidth = 1) {
        return cv::Mat(input.GetHeight(), input.GetWidth() * channelsWidth, type, input.GetBufferPointer(),
                       size_t(input.GetLinePitch(0)));
    }
};

// The caller must keep the two descriptions of a format in step: s and srcType need the same bytes
// per pixel, as do d and dstType. With dst allocated to the right size and type here, cvtColor has
// nothing to allocate while it is timed.
void CvtColor(benchmark::State& state, int s, int d, int srcType, int code, int dstType) {
    Bench b(s, d);
    cv::Mat src = b.Mat(srcType).clone();
    cv::Mat dst(kH, kW, dstType);
    Compare(
        state, [&] { b.Run(); }, [&] { cv::cvtColor(src, dst, code); });
}

void BM_RGB888ToYUV444_vs_BGR2YUV(benchmark::State& state) {
    CvtColor(state, zk::ibpfRGB888Packed, zk::ibpfYUV444Packed, CV_8UC3, cv::COLOR_BGR2YUV, CV_8UC3);
}
// CV_8UC2 stands for two bytes per pixel: a pair of pixels takes four bytes, Y0 U Y1 V, and shares
// its U and V.
void BM_YUV422ToRGB888_vs_YUV2BGR_YUYV(benchmark::State& state) {
    CvtColor(state, zk::ibpfYUV422Packed, zk::ibpfRGB888Packed, CV_8UC2, cv::COLOR_YUV2BGR_YUYV, CV_8UC3);
}
void BM_UYVYToRGB888_vs_YUV2BGR_UYVY(benchmark::State& state) {
    CvtColor(state, zk::ibpfYUV422_UYVYPacked, zk::ibpfRGB888Packed, CV_8UC2, cv::COLOR_YUV2BGR_UYVY,
             CV_8UC3);
}
void BM_RGB888ToMono8_vs_BGR2GRAY(benchmark::State& state) {
    CvtColor(state, zk::ibpfRGB888Packed, zk::ibpfMono8, CV_8UC3, cv::COLOR_BGR2GRAY, CV_8UC1);
}
void BM_Mono8ToRGBx888_vs_GRAY2BGRA(benchmark::State& state) {
    CvtColor(state, zk::ibpfMono8, zk::ibpfRGBx888Packed, CV_8UC1, cv::COLOR_GRAY2BGRA, CV_8UC4);
}

void BM_RGB888ToBGR888InPlace_vs_BGR2RGB(benchmark::State& state) {
    Bench b(zk::ibpfRGB888Packed, zk::ibpfBGR888Packed);
    // The matrix is both source and destination, like the filter's input; an even number of swaps
    // brings the first image back.
    cv::Mat m = b.Mat(CV_8UC3).clone();
    Compare(
        state, [&] { b.Run(); }, [&] { cv::cvtColor(m, m, cv::COLOR_BGR2RGB); });
}

void BM_Mono16ToMono8_vs_convertTo(benchmark::State& state) {
    Bench b(zk::ibpfMono16, zk::ibpfMono8);
    cv::Mat src = b.Mat(CV_16UC1).clone();
    cv::Mat dst;
    // OpenCV rounds the scaled value to nearest, so 4800 / 256 = 18.75 becomes 19, while its high
    // byte is 18.
    Compare(
        state, [&] { b.Run(); }, [&] { src.convertTo(dst, CV_8U, 1.0 / 256); });
}

void BM_RGB888ToPlanar_vs_split(benchmark::State& state) {
    Bench b(zk::ibpfRGB888Packed, zk::ibpfRGB888Planar);
    cv::Mat src = b.Mat(CV_8UC3).clone();
    // The planes start empty; split allocates them in the first round and reuses them afterwards.
    std::vector<cv::Mat> planes(3);
    Compare(
        state, [&] { b.Run(); }, [&] { cv::split(src, planes); });
}

// The vectors are filled before the timing starts, so the copy does not pay for the first touch of
// their pages.
void Memcpy(benchmark::State& state, int s, int d, size_t bytes) {
    Bench b(s, d);
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    Compare(
        state, [&] { b.Run(); }, [&] { std::memcpy(to.data(), from.data(), bytes); });
}
void BM_Mono12Pack_vs_memcpy(benchmark::State& state) {
    // Counts the packed side at 12 bits per pixel: 2448 * 2048 * 3 / 2 = 7520256 bytes. The 16-bit
    // side is a third larger, 10027008 bytes.
    Memcpy(state, zk::ibpfMono12, zk::ibpfMono12Packed_V1, size_t(kW) * kH * 3 / 2);
}
void BM_Mono12Unpack_vs_memcpy(benchmark::State& state) {
    Memcpy(state, zk::ibpfMono12Packed_V2, zk::ibpfMono12, size_t(kW) * kH * 3 / 2);
}
void BM_BGR101010Pack_vs_memcpy(benchmark::State& state) {
    Memcpy(state, zk::ibpfRGB101010Packed, zk::ibpfBGR101010Packed_V2, size_t(kW) * kH * 4);
}

void BM_FilterFrame_vs_bareRoutine(benchmark::State& state) {
    // A small image keeps the conversion short, so that the fixed cost of Execute shows in the
    // ratio.
    constexpr int w = 640, h = 480;
    Bench b(zk::ibpfRGB888Packed, zk::ibpfRGB888Planar, w, h);
    zk::CImageLayout2D planar(zk::ibpfRGB888Planar);
    // The bare routine's output buffer is installed once, outside the timed part.
    b.driver.InstallLayoutBuffer(&planar, zk::ibpfRGB888Planar, w, h, 0, 0, 0, 0, false);
    Compare(
        state, [&] { b.Run(); },
        [&] {
            // The routine is called here without Execute, so the region size is set by hand first.
            b.filter.SetRegionSize(w, h);
            b.filter.RGB888PackedToRGBx888Planar(b.input, planar);
        });
}

} // namespace

BENCHMARK(BM_RGB888ToYUV444_vs_BGR2YUV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YUV422ToRGB888_vs_YUV2BGR_YUYV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UYVYToRGB888_vs_YUV2BGR_UYVY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RGB888ToMono8_vs_BGR2GRAY)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mono8ToRGBx888_vs_GRAY2BGRA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RGB888ToBGR888InPlace_vs_BGR2RGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mono16ToMono8_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RGB888ToPlanar_vs_split)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mono12Pack_vs_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mono12Unpack_vs_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BGR101010Pack_vs_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterFrame_vs_bareRoutine)->Unit(benchmark::kMicrosecond);
