// The Bayer kernels, the engine's means and the gain/offset filter against
// their OpenCV peers on one thread at 2448 x 2048, and the Bayer filter's
// Execute against the bare kernel at 640 x 480.
//
// Each benchmark times ours and the baseline alternately in the same run
// and reports "to_baseline" (ours / baseline). Parity 1 (R G / G B) is
// OpenCV's "BayerBG" pattern.
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltBayer.h"
#include "filters/FltGainOffsetKnee.h"
#include "filters/bayer/BayerKernels.h"
#include "filters/bayer/BayerMosaicConversion.h"
#include "ipp/ipp_demosaic.h"

#include "CompareWithBaseline.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using zkbench::Compare;
using zkbench::kH;
using zkbench::kW;
// The parity is passed to our kernels only. The COLOR_BayerBG codes and ippiBayerRGGB below are
// written out by hand, so a change here must be made there too.
constexpr int kParity = 1;

// The fixed seed gives the same pixels on every run. The upper bound is exclusive: 16-bit images
// hold 0 to 4095, 8-bit ones 0 to 255. CV_MAT_DEPTH drops the channel count, so a type such as
// CV_8UC4 takes the 8-bit range.
cv::Mat Random(int type, int w = kW, int h = kH) {
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 4096 : 256);
    return m;
}

// The row step in bytes, also for 16-bit images: a 2448-pixel CV_16UC1 row without padding gives
// 4896, not 2448.
int Step(const cv::Mat& m) {
    return static_cast<int>(m.step);
}

void BM_BayerLinear_8u_RGB(benchmark::State& state) {
    // Both destinations are allocated up front with the size and type cvtColor will ask for. It
    // then keeps the buffer it is given, and no allocation falls into the timed part.
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC3), cv(kH, kW, CV_8UC3);
    Compare(
        state, [&] { zk::BayerLinear_8u(kParity, kW, kH, src.data, Step(src), ours.data, Step(ours), 3); },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR); });
}

void BM_BayerLinear_8u_RGBx(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC4), cv(kH, kW, CV_8UC4);
    Compare(
        state, [&] { zk::BayerLinear_8u(kParity, kW, kH, src.data, Step(src), ours.data, Step(ours), 4); },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGRA); });
}

void BM_BayerLinear_16u_RGB(benchmark::State& state) {
    cv::Mat src = Random(CV_16UC1), ours(kH, kW, CV_16UC3), cv(kH, kW, CV_16UC3);
    Compare(
        state,
        [&] {
            zk::BayerLinear_16u(kParity, kW, kH, src.ptr<uint16_t>(), Step(src), ours.ptr<uint16_t>(),
                                Step(ours), 3);
        },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR); });
}

void BM_BayerLinearToMono_8u(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC1), cv(kH, kW, CV_8UC1);
    Compare(
        state,
        [&] {
            zk::BayerLinearToMono_8u(kParity, 1.0f, 1.0f, 1.0f, kW, kH, src.data, 8, Step(src), ours.data,
                                     Step(ours));
        },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2GRAY); });
}

void BM_BayerEdgeSensing_8u(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC3), cv(kH, kW, CV_8UC3);
    Compare(
        state,
        [&] {
            // The three destination pointers lead into one interleaved buffer, two, one and zero
            // bytes into the first pixel. With a pixel step of 3 the first pointer covers bytes 2,
            // 5, 8 and so on.
            zk::BayerEdgeSensing(src.data, Step(src), 8, kParity, ours.data + 2, ours.data + 1, ours.data,
                                 Step(ours), 3, kW, kH, 0, 16);
        },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR_EA); });
}

void BM_DemosaicAHD_8u(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC3), cv(kH, kW, CV_8UC3);
    // 30 rows of kW + 6 bytes, 2454 * 30 = 73620 in all. The call below passes the same kW + 6 as
    // the row step, so the two expressions must change together.
    std::vector<uint8_t> work((kW + 6) * 30);
    Compare(
        state,
        [&] {
            // The baseline is OpenCV's VNG conversion, a different interpolation method, so this
            // ratio compares two algorithms and not two versions of one.
            ippiDemosaicAHD_8u_C1C3R(src.data, IppiRect{0, 0, kW, kH}, IppiSize{kW, kH}, Step(src), ours.data,
                                     Step(ours), ippiBayerRGGB, work.data(), kW + 6);
        },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR_VNG); });
}

void BM_BayerPacked_8u(benchmark::State& state) {
    // Our destination has half the rows, 1024, while cvtColor fills all 2048. The ratio is per
    // source frame, not per output pixel.
    cv::Mat src = Random(CV_8UC1), ours(kH / 2, kW, CV_8UC3), cv(kH, kW, CV_8UC3);
    Compare(
        state, [&] { zk::BayerPacked_8u(kParity, kW, 0, kH, src.data, Step(src), ours.data, Step(ours), 3); },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR); });
}

void BM_BayerLinearPacked_8u(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH / 2, kW, CV_8UC3), cv(kH, kW, CV_8UC3);
    Compare(
        state,
        [&] { zk::BayerLinearPacked_8u(kParity, kW, kH, src.data, Step(src), ours.data, Step(ours), 3); },
        [&] { cv::cvtColor(src, cv, cv::COLOR_BayerBG2BGR); });
}

void BM_ChannelMeans(benchmark::State& state) {
    cv::Mat img = Random(CV_8UC4);
    // The CImage borrows the pixels of `img` without a copy, so its pitches and depth must
    // describe that Mat exactly: 4 bytes or 32 bits per pixel, and the Mat's own row step.
    zk::CImage image;
    image.data = img.data;
    image.width = kW;
    image.height = kH;
    image.linePitch = static_cast<uint32_t>(img.step);
    image.pixelPitch = 4;
    image.bitsPerPixel = 32;
    image.channelCount = 4;
    uint32_t r = 0, g = 0, b = 0;
    cv::Scalar mean;
    Compare(
        state,
        [&] {
            zk::BayerMosaicConversion::CalculateChannelMeans(image, 0, 0, kW, kH, &r, &g, &b);
            benchmark::DoNotOptimize(r);
        },
        [&] {
            // cv::mean averages all four channels, while our call returns three means.
            mean = cv::mean(img);
            benchmark::DoNotOptimize(mean);
        });
}

// The filter frame with a device's driver object and its request.
struct Frame {
    // The order of the members matters: the driver is built on the device and the request comes
    // from the driver. Destruction runs the other way, so the request goes first and the device
    // last.
    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
};

void BM_GainOffset_Mono8(benchmark::State& state) {
    Frame frame;
    zk::CImageLayout2D layout(zk::ibpfMono8);
    frame.driver.InstallLayoutBuffer(&layout, zk::ibpfMono8, kW, kH, 0, 0, 0, 0, false);
    zk::CFltGainOffsetKnee filter;
    filter.SetActive(true);
    filter.SetGains(1.5, 1, 1, 1);
    filter.SetOffsets(0, 4, 0, 0, 0);
    cv::Mat img = Random(CV_8UC1);
    Compare(
        state,
        [&] {
            int32_t result = 0;
            // The baseline converts in place and starts from its own last output: a pixel at 0
            // becomes 10, then 25, and climbs until it saturates at 255.
            filter.Execute(&frame.driver, frame.request.get(), &layout, result);
        },
        [&] { img.convertTo(img, CV_8U, 1.5, 10); });
}

// Execute (the input installed as the step before would, the output
// buffer let go as the chain's end would) against the bare kernel on the
// same input and output memory, so that where the buffers lie cannot favour
// either side. Every run follows one on the same memory: Execute, the
// kernel into its output; the kernel again, Execute after the buffer went.
void BM_FltBayerExecute_vs_Kernel_640x480(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int w = 640, h = 480;
    // This benchmark does not go through Compare, which sets both thread limits for the others, so
    // it has to set them itself.
    cv::setNumThreads(1);
    omp_set_num_threads(1);
    Frame frame;
    // The filter is given the addresses of `engine` and `scratch`. Both are declared before it and
    // so outlive it.
    zk::BayerMosaicConversion engine;
    std::vector<zk::CImageLayout2D*> scratch;
    zk::CFltBayer filter(&engine, &scratch);
    // Four bytes per output pixel, which is why the bare kernel below is called with 4 as its last
    // argument.
    filter.SetOutputFormat(zk::ibpfRGBx888Packed);
    cv::Mat src = Random(CV_8UC1, w, h);
    // The input's buffer stays from one installation to the next.
    zk::CImageLayout2D input(zk::ibpfMono8);
    frame.driver.InstallLayoutBuffer(&input, zk::ibpfMono8, w, h, 0, 0, 0, 0, false);
    // Copied row by row because the layout's line pitch need not equal the 640 bytes of a source
    // row.
    for (int y = 0; y < h; ++y)
        std::memcpy(input.GetBufferPointer() + static_cast<ptrdiff_t>(y) * input.GetLinePitch(0), src.ptr(y),
                    w);
    zk::CImageLayout2D* out = nullptr; // Execute's output, still held
    const auto execute = [&] {
        // Lets go of the output of the previous call before a new one is made. This and the
        // installation below run inside the timed span and count as Execute's time.
        if (out)
            out->UnlockBuffer();
        frame.driver.InstallLayoutBuffer(&input, zk::ibpfMono8, w, h, 0, 0, 0, 0, false);
        // The same parity that the bare kernel gets as an argument, set again after each
        // installation.
        input.SetAttribute(0, kParity);
        int32_t result = 0;
        out = filter.Execute(&frame.driver, frame.request.get(), &input, result);
        // The output must be a layout other than the input. Otherwise the kernel would write over
        // its own source, and the unlock above would release the input's buffer.
        return result == zk::iprApplied && out && out != &input;
    };
    // Needs an earlier successful execute(): it writes into the buffer of `out`, which is null
    // before that and is still locked here.
    const auto kernel = [&] {
        zk::BayerLinear_8u(kParity, w, h, input.GetBufferPointer(), input.GetLinePitch(0),
                           out->GetBufferPointer(), out->GetLinePitch(0), 4);
    };
    double ours = 0, bare = 0;
    bool executeFirst = true;
    // An untimed first call. It checks the conversion once, since the loop ignores the result, and
    // it sets `out` for the kernel.
    if (!execute()) {
        state.SkipWithError("the filter did not convert");
        return;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The order flips each iteration, giving Execute, kernel, kernel, Execute, Execute,
        // kernel. The sums below pick their interval by the same flag, so it may change only after
        // both are updated: with the kernel first, Execute's time is t2 - t1.
        executeFirst ? (void)execute() : kernel();
        const auto t1 = Clock::now();
        executeFirst ? kernel() : (void)execute();
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(executeFirst ? t1 - t0 : t2 - t1).count();
        bare += std::chrono::duration<double>(executeFirst ? t2 - t1 : t1 - t0).count();
        executeFirst = !executeFirst;
    }
    if (out)
        out->UnlockBuffer();
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["baseline_us"] = bare / n * 1e6;
    state.counters["to_baseline"] = bare > 0 ? ours / bare : 0;
}

} // namespace

// The unit applies to the library's own time column, which covers our run and the baseline
// together. The counters stay in microseconds.
BENCHMARK(BM_BayerLinear_8u_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerLinear_8u_RGBx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerLinear_16u_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerLinearToMono_8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerEdgeSensing_8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemosaicAHD_8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerPacked_8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerLinearPacked_8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelMeans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainOffset_Mono8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FltBayerExecute_vs_Kernel_640x480)->Unit(benchmark::kMillisecond);
