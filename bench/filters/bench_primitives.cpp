// The image primitives against their OpenCV peers on one thread, and the
// filter frame (Execute with an installed output buffer) against the bare
// primitive it runs.
//
// Each benchmark times ours and the baseline in the same run, alternating,
// and reports "to_baseline": our time divided by the baseline's (at most
// 1.0 is the target for the primitives at 2448 x 2048; below 1.02 for the
// frame at 640 x 480).
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltBase.h"
#include "ipp/ipp.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Full-size image of 5013504 pixels, used by all benchmarks here except the filter frame.
constexpr int kW = 2448, kH = 2048;

// Runs op and baseline once per iteration and adds up their times separately. Alternating them
// spreads a change in clock speed or machine load over both sums. Only time is compared; the two
// outputs are not checked against each other.
template <typename Op, typename Baseline>
void Compare(benchmark::State& state, Op&& op, Baseline&& baseline) {
    // Two settings are needed, as OpenCV and OpenMP keep separate thread counts. Both outlast this
    // call, so later benchmarks start with them too.
    cv::setNumThreads(1);
    omp_set_num_threads(1);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op();
        // One reading ends ours and starts the baseline's, so no time falls between the two.
        const auto t1 = Clock::now();
        baseline();
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // Read after the loop, when the count covers all rounds. Sums are in seconds: 0.004 s over 2
    // rounds reports 2000 us.
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["baseline_us"] = theirs / n * 1e6;
    // A ratio of the sums, so slow rounds weigh more than in a mean of per-round ratios; it
    // reports 0 if the baseline took no measurable time.
    state.counters["to_baseline"] = theirs > 0 ? ours / theirs : 0;
}

// Seeded alike on each call, so equal type and size mean equal pixels. CV_MAT_DEPTH drops the
// channel count, which lets one test pick the range for a type with several channels: up to 4095
// for 16 bits, up to 255 for 8.
cv::Mat Random(int type, int w = kW, int h = kH) {
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 4096 : 256);
    return m;
}

// Converts OpenCV's size_t row step to int. It counts bytes even for 16-bit images, where a row of
// 2448 pixels gives 4896.
int Step(const cv::Mat& m) {
    return static_cast<int>(m.step);
}

void BM_CopyC3P3R_vs_split(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    std::vector<cv::Mat> planes(3, cv::Mat(kH, kW, CV_8UC1)), theirs;
    // The three vector elements begin as headers on one shared buffer; each needs its own
    // allocation before the pointers are taken below.
    for (auto& p : planes)
        p = cv::Mat(kH, kW, CV_8UC1);
    Ipp8u* dst[3] = {planes[0].data, planes[1].data, planes[2].data};
    Compare(
        state,
        [&] {
            ippiCopy_8u_C3P3R(src.data, Step(src), dst, Step(planes[0]), {kW, kH});
        },
        [&] { cv::split(src, theirs); });
}

void BM_CopyP3C3R_vs_merge(benchmark::State& state) {
    // All three planes hold the same pixels because Random restarts its seed; for a copy the
    // values make no difference.
    std::vector<cv::Mat> planes = {Random(CV_8UC1), Random(CV_8UC1), Random(CV_8UC1)};
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    const Ipp8u* src[3] = {planes[0].data, planes[1].data, planes[2].data};
    Compare(
        state,
        [&] {
            ippiCopy_8u_P3C3R(src, Step(planes[0]), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::merge(planes, theirs); });
}

void BM_CopyC4P4R_vs_split(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC4);
    std::vector<cv::Mat> planes(4), theirs;
    for (auto& p : planes)
        p = cv::Mat(kH, kW, CV_8UC1);
    // These pointers borrow the planes' memory, so the matrices must not be reallocated before
    // Compare returns. One step serves all planes, which have the same size and type.
    Ipp8u* dst[4] = {planes[0].data, planes[1].data, planes[2].data, planes[3].data};
    Compare(
        state,
        [&] {
            ippiCopy_8u_C4P4R(src.data, Step(src), dst, Step(planes[0]), {kW, kH});
        },
        [&] { cv::split(src, theirs); });
}

void BM_CopyC3C1R_vs_mixChannels(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    // mixChannels writes into existing matrices and does not create them, so theirs is allocated
    // here, unlike the empty outputs of most other baselines.
    cv::Mat ours(kH, kW, CV_8UC1), theirs(kH, kW, CV_8UC1);
    // From channel 1 of the source to channel 0 of the result; src.data + 1 below picks the same
    // channel by starting one byte into the first pixel.
    const int pairs[2] = {1, 0};
    Compare(
        state,
        [&] {
            ippiCopy_8u_C3C1R(src.data + 1, Step(src), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::mixChannels(&src, 1, &theirs, 1, pairs, 1); });
}

void BM_SwapChannels_vs_BGR2RGB(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    // Entry i names the source channel for output channel i, so (10, 20, 30) becomes (30, 20, 10).
    const int order[3] = {2, 1, 0};
    Compare(
        state,
        [&] {
            ippiSwapChannels_8u_C3R(src.data, Step(src), ours.data, Step(ours), {kW, kH}, order);
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_BGR2RGB); });
}

void BM_Convert8u16u_vs_convertTo(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC1);
    cv::Mat ours(kH, kW, CV_16UC1), theirs;
    Compare(
        state,
        [&] {
            // The pointer is cast to 16-bit pixels, but the step stays in bytes.
            ippiConvert_8u16u_C1R(src.data, Step(src), reinterpret_cast<Ipp16u*>(ours.data), Step(ours),
                                  {kW, kH});
        },
        [&] { src.convertTo(theirs, CV_16U); });
}

// Both sides clamp and do not scale: 200 stays 200, while 300 and 4095 become 255.
void BM_Convert16u8u_vs_convertTo(benchmark::State& state) {
    const cv::Mat src = Random(CV_16UC1);
    cv::Mat ours(kH, kW, CV_8UC1), theirs;
    Compare(
        state,
        [&] {
            ippiConvert_16u8u_C1R(reinterpret_cast<const Ipp16u*>(src.data), Step(src), ours.data, Step(ours),
                                  {kW, kH});
        },
        [&] { src.convertTo(theirs, CV_8U); });
}

void BM_RShift_vs_convertTo(benchmark::State& state) {
    cv::Mat img = Random(CV_16UC1), theirs;
    // The shift works in place, so ours goes on from its last result (4095, 255, 15, 0), while the
    // baseline reads this unchanged copy each round.
    const cv::Mat src = img.clone();
    Compare(
        state,
        [&] {
            ippiRShiftC_16u_C1IR(4, reinterpret_cast<Ipp16u*>(img.data), Step(img), {kW, kH});
        },
        [&] { src.convertTo(theirs, CV_16U, 1.0 / 16); });
}

void BM_MulC_vs_convertTo(benchmark::State& state) {
    cv::Mat img = Random(CV_8UC1), theirs;
    const cv::Mat src = img.clone();
    Compare(
        state,
        [&] {
            // The final 4 is a scale factor, a division by 2 to the power 4, so the gain is 20 /
            // 16: 100 becomes 125, and 250 would give 312 and is clamped to 255.
            ippiMulC_8u_C1IRSfs(20, img.data, Step(img), {kW, kH}, 4);
        },
        [&] { src.convertTo(theirs, CV_8U, 20.0 / 16, 0); });
}

void BM_AddC_vs_convertTo(benchmark::State& state) {
    cv::Mat img = Random(CV_8UC1), theirs;
    const cv::Mat src = img.clone();
    Compare(
        state,
        [&] {
            // Scale factor 0 leaves the sum unscaled; results above 255 are clamped, so 254 + 3
            // gives 255.
            ippiAddC_8u_C1IRSfs(3, img.data, Step(img), {kW, kH}, 0);
        },
        [&] { src.convertTo(theirs, CV_8U, 1.0, 3); });
}

void BM_RGBToYUV_vs_cvtColor(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    Compare(
        state,
        [&] {
            ippiRGBToYUV_8u_C3R(src.data, Step(src), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_BGR2YUV); });
}

void BM_YUVToRGB_vs_cvtColor(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    Compare(
        state,
        [&] {
            ippiYUVToRGB_8u_C3R(src.data, Step(src), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_YUV2BGR); });
}

// Two bytes per pixel go in and three come out: 10027008 bytes read, 15040512 written.
void BM_YUV422ToRGB_vs_cvtColor(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC2);
    cv::Mat ours(kH, kW, CV_8UC3), theirs;
    Compare(
        state,
        [&] {
            ippiYUV422ToRGB_8u_C2C3R(src.data, Step(src), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_YUV2BGR_YUYV); });
}

void BM_RGBToGray_vs_cvtColor(benchmark::State& state) {
    const cv::Mat src = Random(CV_8UC3);
    cv::Mat ours(kH, kW, CV_8UC1), theirs;
    Compare(
        state,
        [&] {
            ippiRGBToGray_8u_C3C1R(src.data, Step(src), ours.data, Step(ours), {kW, kH});
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_BGR2GRAY); });
}

void BM_ColorTwist_vs_transform(benchmark::State& state) {
    cv::Mat img = Random(CV_8UC3), theirs;
    const cv::Mat src = img.clone();
    // Each row makes one output channel from three weights and a constant. The pixel (100, 50,
    // 200) gives 90 + 5 + 1 = 96 in the first channel and 55 - 2 = 53 in the second. The matrix m
    // repeats the twelve numbers row by row for OpenCV, so a change must be made in both.
    const Ipp32f twist[3][4] = {
        {0.9f, 0.1f, 0.0f, 1.0f}, {0.0f, 1.1f, 0.0f, -2.0f}, {0.05f, 0.05f, 0.9f, 0.0f}};
    const cv::Matx34f m(0.9f, 0.1f, 0.0f, 1.0f, 0.0f, 1.1f, 0.0f, -2.0f, 0.05f, 0.05f, 0.9f, 0.0f);
    Compare(
        state,
        [&] {
            ippiColorTwist32f_8u_C3IR(img.data, Step(img), {kW, kH}, twist);
        },
        [&] { cv::transform(src, theirs, m); });
}

void BM_LUT8u_vs_LUT(benchmark::State& state) {
    cv::Mat img = Random(CV_8UC1), theirs;
    const cv::Mat src = img.clone();
    // 257 levels bound 256 intervals, one per byte value: level i up to but not including i + 1.
    // Without the level 256, the value 255 would lie in no interval.
    std::vector<Ipp32s> levels(257), values(257);
    cv::Mat table(1, 256, CV_8UC1);
    for (int i = 0; i < 257; ++i) {
        levels[i] = i;
        // An inverting table, 10 to 245 and 255 to 0. The min keeps the closing entry, i = 256, at
        // 0 where it would otherwise be -1.
        values[i] = 255 - std::min(i, 255);
        // OpenCV's table has exactly 256 entries, so the closing level must not be written to it.
        if (i < 256)
            table.at<uchar>(i) = uchar(values[i]);
    }
    // The calls take one table, one level list and one count per channel, hence arrays of length 1
    // for a single channel.
    const Ipp32s* v[1] = {values.data()};
    const Ipp32s* l[1] = {levels.data()};
    int n[1] = {257}, size = 0;
    // Size, allocation, init, then use: the spec is built once, outside the timed part, and the
    // lambda uses only the pointer.
    ippiLUT_GetSize(ippNearest, ipp8u, ippC1, {kW, kH}, n, &size);
    auto* spec = static_cast<IppiLUT_Spec*>(ippMalloc(size));
    ippiLUT_Init_8u(ippNearest, ippC1, {kW, kH}, v, l, n, spec);
    Compare(
        state,
        [&] {
            ippiLUT_8u_C1IR(img.data, Step(img), {kW, kH}, spec);
        },
        [&] { cv::LUT(src, table, theirs); });
    // Memory from ippMalloc goes back through ippFree, after Compare has made its last call with
    // the spec.
    ippFree(spec);
}

void BM_Mirror_vs_flip(benchmark::State& state) {
    const auto axis = static_cast<IppiAxis>(state.range(0));
    // Mirroring about the horizontal axis turns the image upside down, flip code 0; about the
    // vertical axis it swaps left and right, code 1; both together are -1.
    const int code = axis == ippAxsHorizontal ? 0 : axis == ippAxsVertical ? 1 : -1;
    cv::Mat img = Random(CV_8UC3), theirs;
    // The mirror works in place and undoes itself every second round; the baseline keeps reading
    // this copy.
    const cv::Mat src = img.clone();
    Compare(
        state,
        [&] {
            ippiMirror_8u_C3IR(img.data, Step(img), {kW, kH}, axis);
        },
        [&] { cv::flip(src, theirs, code); });
}

// ---- the filter frame ---------------------------------------------------------------------------

// Deinterleaves into its own output buffer, as the format converter does.
class SplitFilter : public zk::CFltBase {
public:
    SplitFilter()
        : CFltBase("Split", true) {
        // RGB888Packed is the one input format registered, matching the three-channel copy in
        // DoExecute.
        AddSupportedFormat(zk::ibpfRGB888Packed);
    }
    // Planes written over the interleaved input would destroy pixels not yet read, so the output
    // needs a buffer of its own.
    bool NeedsOutputBuffer() const override { return true; }
    zk::CImageLayout2D* DoExecute(zk::CDriver* driver, zk::CProcHead* request,
                                  zk::CImageLayout2D* in) override {
        // The work goes in a fixed order: get the output, fill it, check the status, copy the
        // attributes, commit. Commit hands back the layout that becomes the result.
        OutputBuffer out(*this, driver, request, zk::ibpfRGB888Planar, in->GetWidth(), in->GetHeight());
        const int w = in->GetWidth(), h = in->GetHeight(), pitch = out.Layout()->GetLinePitch(0);
        Ipp8u* base = out.Layout()->GetBufferPointer();
        // The planes lie one after another, each pitch * h bytes: with a pitch of 640 and 480 rows
        // they start at 0, 307200 and 614400.
        Ipp8u* planes[3] = {base, base + pitch * h, base + 2 * pitch * h};
        const int status =
            ippiCopy_8u_C3P3R(in->GetBufferPointer(), in->GetLinePitch(0), planes, pitch, IppiSize{w, h});
        if (status != 0)
            RaiseInternalExceptionWithCode("Split::DoExecute", status, "(ippiCopy_8u_C3P3R)");
        out.Layout()->CopyAttributes(*in);
        return out.Commit();
    }
};

void BM_FilterFrame_vs_bare(benchmark::State& state) {
    constexpr int w = 640, h = 480;
    drivertest::TestDevice device;
    drivertest::TestDriver driver(device);
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D input(zk::ibpfRGB888Packed);
    driver.InstallLayoutBuffer(&input, zk::ibpfRGB888Packed, w, h, 0, 0, 0, 0, false);
    std::memset(input.GetBufferPointer(), 77, input.GetDataSize());
    SplitFilter filter;
    // Must name the same format that DoExecute requests for its output buffer.
    filter.SetOutputFormat(zk::ibpfRGB888Planar);
    // Three planes without padding, 3 * 640 * 480 = 921600 bytes, allocated once so that the bare
    // copy is timed alone.
    std::vector<Ipp8u> bare(3 * w * h);
    Ipp8u* planes[3] = {bare.data(), bare.data() + w * h, bare.data() + 2 * w * h};
    Compare(
        state,
        [&] {
            int32_t result = zk::iprSkipped;
            zk::CImageLayout2D* out = filter.Execute(&driver, request.get(), &input, result);
            // The output is unlocked inside the timed part, so its release counts as a cost of the
            // frame.
            out->UnlockBuffer();
        },
        [&] {
            // Passes 3 * w = 1920 bytes as the source step, which relies on the input's rows
            // having no padding.
            ippiCopy_8u_C3P3R(input.GetBufferPointer(), 3 * w, planes, w, {w, h});
        });
}

} // namespace

// The library's own time column covers ours and the baseline together, as both run inside the
// measured loop; the separate figures are in the counters.
BENCHMARK(BM_CopyC3P3R_vs_split)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyP3C3R_vs_merge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyC4P4R_vs_split)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyC3C1R_vs_mixChannels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwapChannels_vs_BGR2RGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert8u16u_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert16u8u_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RShift_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MulC_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddC_vs_convertTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RGBToYUV_vs_cvtColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YUVToRGB_vs_cvtColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YUV422ToRGB_vs_cvtColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RGBToGray_vs_cvtColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorTwist_vs_transform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LUT8u_vs_LUT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mirror_vs_flip)
    ->Arg(ippAxsHorizontal)
    ->Arg(ippAxsVertical)
    ->Arg(ippAxsBoth)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterFrame_vs_bare)->Unit(benchmark::kMicrosecond);
