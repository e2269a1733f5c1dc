// The colour twist, LUT, mirror and channel split filters against their
// OpenCV peers at 2448 x 2048 on one thread, and each filter's Execute
// against the bare primitive it runs at 640 x 480.
//
// Each benchmark times ours and the baseline in the same run, alternating,
// and reports "to_baseline": our time divided by the baseline's (target: at
// most 1.0 against OpenCV, below 1.02 for Execute over the primitive).
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltChannelSplit.h"
#include "filters/FltColorTwist.h"
#include "filters/FltLUT.h"
#include "filters/FltMirror.h"
#include "ipp/ipp.h"

#include "CompareWithBaseline.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using zkbench::Compare;
using zkbench::kH;
using zkbench::kW;

// A driver, a request and an input image for running filters through
// Execute.
struct Rig {
    explicit Rig(int format, int w = kW, int h = kH)
        : input(format) {
        // The driver is a member declared earlier, so it already exists when the body asks it for
        // a request.
        request = driver.AddRequest(0);
        input.Allocate(format, w, h);
        driver.InstallLayoutBuffer(&input, format, w, h, 0, 0, 0, 0, false);
        // Views the whole buffer as one row of bytes and fills it whatever the format is. For
        // 16-bit formats two random bytes make one sample, so samples can reach 65535 until a
        // caller masks them.
        cv::Mat bytes(1, static_cast<int>(input.GetDataSize()), CV_8UC1, input.GetBufferPointer());
        cv::RNG rng(7);
        rng.fill(bytes, cv::RNG::UNIFORM, 0, 256);
    }
    // Returns the layout that Execute hands back and drops the result code. The split and extract
    // benchmarks unlock that layout themselves; the others ignore it. The same input is passed
    // each time and is not refilled between runs.
    zk::CImageLayout2D* Run(zk::CFltBase& filter) {
        int32_t result = zk::iprSkipped;
        return filter.Execute(&driver, request.get(), &input, result);
    }
    int Pitch() const { return input.GetLinePitch(0); }
    // A header over the input's own memory, not a copy. Callers clone it where the baseline needs
    // pixels that the filter cannot change. The type must match the format's pixel size, CV_8UC3
    // for RGB888.
    cv::Mat Mat(int type) {
        return cv::Mat(input.GetHeight(), input.GetWidth(), type, input.GetBufferPointer(), Pitch());
    }

    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request;
    zk::CImageLayout2D input;
};

// Each row yields one output channel: three weights, then an offset. A pixel of (100, 100, 100)
// becomes 90 + 5 + 5 + 3 = 103, 10 + 80 + 10 - 2 = 98 and 2 + 8 + 90 + 1 = 101.
const double kTwist[3][4] = {{0.9, 0.05, 0.05, 3}, {0.1, 0.8, 0.1, -2}, {0.02, 0.08, 0.9, 1}};

void BM_ColorTwist_vs_transform(benchmark::State& state) {
    Rig rig(zk::ibpfRGB888Packed);
    zk::CFltColorTwist filter;
    filter.SetActive(true);
    std::memcpy(filter.matrix, kTwist, sizeof kTwist);
    // The Mat only wraps kTwist. Its constructor takes a non-const pointer, hence the cast;
    // cv::transform just reads the matrix.
    cv::Mat m(3, 4, CV_64F, const_cast<double*>(&kTwist[0][0]));
    const cv::Mat src = rig.Mat(CV_8UC3).clone();
    // Empty at first: the first timed call allocates it and later calls reuse the buffer.
    cv::Mat dst;
    Compare(
        state, [&] { rig.Run(filter); }, [&] { cv::transform(src, dst, m); });
}

// Fills a falling table that ends at 0. With 257 entries, entry 0 holds 256, entry 255 holds 1 and
// entry 256 holds 0.
void LoadDirect(zk::CProcHead& request, int entries, int index) {
    auto& lut = request.GetLUT(index);
    lut.values.resize(entries);
    for (int i = 0; i < entries; ++i)
        lut.values[i] = (entries - 1) - i;
}

void BM_LUT8u_vs_cvLUT(benchmark::State& state) {
    Rig rig(zk::ibpfMono8);
    LoadDirect(*rig.request, 257, 0);
    zk::CFltLUT filter;
    filter.SetActive(true);
    filter.SetMode(zk::CFltLUT::lmDirect);
    // cv::LUT requires a table of exactly 256 entries for 8-bit data.
    cv::Mat table(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        table.at<uint8_t>(i) = static_cast<uint8_t>(255 - i);
    const cv::Mat src = rig.Mat(CV_8UC1).clone();
    cv::Mat dst;
    Compare(
        state, [&] { rig.Run(filter); }, [&] { cv::LUT(src, table, dst); });
}

// 16-bit data have no OpenCV LUT: the baseline is a plain table loop.
void BM_LUT16u_vs_tableLoop(benchmark::State& state) {
    Rig rig(zk::ibpfMono12);
    // The fill left random 16-bit words. Masking brings each into 0 to 4095, for example 0xABCD to
    // 0x0BCD, which is the range the table loaded below covers with its 4097 entries.
    for (size_t i = 0; i < rig.input.GetDataSize() / 2; ++i)
        reinterpret_cast<uint16_t*>(rig.input.GetBufferPointer())[i] &= 0x0FFF;
    LoadDirect(*rig.request, 4097, 0);
    zk::CFltLUT filter;
    filter.SetActive(true);
    filter.SetMode(zk::CFltLUT::lmDirect);
    // One entry for every uint16_t value, so the loop needs no range check. Values from 4096 up
    // map to themselves.
    std::vector<uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<uint16_t>(i < 4096 ? 4095 - i : i);
    // Copied after the masking, so the baseline starts from the same 12-bit samples. It inverts
    // them in place: 100 becomes 3995 and the next run turns it back into 100.
    std::vector<uint16_t> plain(rig.input.GetDataSize() / 2);
    std::memcpy(plain.data(), rig.input.GetBufferPointer(), rig.input.GetDataSize());
    Compare(
        state, [&] { rig.Run(filter); },
        [&] {
            for (uint16_t& v : plain)
                v = table[v];
            benchmark::DoNotOptimize(plain.data());
        });
}

void BM_Mirror_vs_flip(benchmark::State& state) {
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    // Mode 1 maps to flip code 0 (top to bottom), mode 2 to 1 (left to right) and mode 3 to -1
    // (both). Any other mode would also end up at -1.
    const int flipCode = mode == 1 ? 0 : mode == 2 ? 1 : -1;
    Rig rig(zk::ibpfRGB888Packed);
    zk::CImageLayout2D scratch(zk::ibpfMono8);
    zk::CFltMirror filter(&scratch);
    const uint32_t modes[3] = {mode, mode, mode};
    filter.SetChannelModes(modes);
    filter.SetActive(true);
    cv::Mat img = rig.Mat(CV_8UC3).clone();
    Compare(
        state, [&] { rig.Run(filter); }, [&] { cv::flip(img, img, flipCode); });
}

void BM_ChannelSplit_vs_split(benchmark::State& state) {
    Rig rig(zk::ibpfRGB888Packed);
    zk::CFltChannelSplit filter;
    filter.mode = zk::CFltChannelSplit::csmVertical;
    filter.inputFormat = zk::ibpfRGB888Packed;
    filter.SetActive(true);
    const cv::Mat src = rig.Mat(CV_8UC3).clone();
    std::vector<cv::Mat> planes;
    // The returned layout is unlocked in every run, and that cost counts as ours. The pointer is
    // used unchecked, so Execute must return a layout here.
    Compare(
        state, [&] { rig.Run(filter)->UnlockBuffer(); }, [&] { cv::split(src, planes); });
}

void BM_ChannelExtract_vs_extractChannel(benchmark::State& state) {
    Rig rig(zk::ibpfRGB888Packed);
    zk::CFltChannelSplit filter;
    filter.mode = zk::CFltChannelSplit::csmExtractSingle;
    // The same index as in the extractChannel call below; the two must stay equal.
    filter.channelIndex = 1;
    filter.inputFormat = zk::ibpfRGB888Packed;
    filter.SetActive(true);
    const cv::Mat src = rig.Mat(CV_8UC3).clone();
    cv::Mat green;
    Compare(
        state, [&] { rig.Run(filter)->UnlockBuffer(); }, [&] { cv::extractChannel(src, green, 1); });
}

// ---- Execute over the bare primitive at 640 x 480 ---------------------------------------
constexpr int kSmallW = 640, kSmallH = 480;

void BM_ColorTwistExecute_vs_bare(benchmark::State& state) {
    // A frame of 640 x 480 has about a sixteenth of the pixels of the large one (307200 against
    // 5013504), so any fixed cost of Execute weighs more in the ratio.
    Rig rig(zk::ibpfRGB888Packed, kSmallW, kSmallH);
    zk::CFltColorTwist filter;
    filter.SetActive(true);
    std::memcpy(filter.matrix, kTwist, sizeof kTwist);
    // The primitive takes 32-bit floats, so the double matrix is converted once, outside the timed
    // part.
    Ipp32f twist[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            twist[i][j] = static_cast<Ipp32f>(kTwist[i][j]);
    Compare(
        state, [&] { rig.Run(filter); },
        [&] {
            ippiColorTwist32f_8u_C3IR(rig.input.GetBufferPointer(), rig.Pitch(), {kSmallW, kSmallH}, twist);
        });
}

void BM_LUTExecute_vs_bare(benchmark::State& state) {
    Rig rig(zk::ibpfMono8, kSmallW, kSmallH);
    LoadDirect(*rig.request, 257, 0);
    zk::CFltLUT filter;
    filter.SetActive(true);
    filter.SetMode(zk::CFltLUT::lmDirect);
    const auto& lut = rig.request->GetLUT(0);
    // IPP takes one pointer per channel, hence arrays of length one for C1 data. They point into
    // the vector that LoadDirect filled, which must not be resized after this.
    const Ipp32s* values[1] = {lut.values.data()};
    const Ipp32s* levels[1] = {zk::CFltLUT::IdentityLevels().data()};
    int counts[1] = {257};
    Compare(
        state, [&] { rig.Run(filter); },
        [&] {
            int size = 0;
            // The baseline builds its spec anew in each run, so the setup is part of its time. The
            // order is fixed: the size is needed for the allocation, and Init must fill the spec
            // before the lookup reads it.
            ippiLUT_GetSize(ippNearest, ipp8u, ippC1, {kSmallW, kSmallH}, counts, &size);
            auto* spec = static_cast<IppiLUT_Spec*>(ippMalloc(size));
            ippiLUT_Init_8u(ippNearest, ippC1, {kSmallW, kSmallH}, values, levels, counts, spec);
            ippiLUT_8u_C1IR(rig.input.GetBufferPointer(), rig.Pitch(), {kSmallW, kSmallH}, spec);
            ippFree(spec);
        });
}

void BM_MirrorExecute_vs_bare(benchmark::State& state) {
    Rig rig(zk::ibpfMono8, kSmallW, kSmallH);
    zk::CImageLayout2D scratch(zk::ibpfMono8);
    zk::CFltMirror filter(&scratch);
    // Mode 3 mirrors on both axes, the counterpart of ippAxsBoth below.
    const uint32_t modes[3] = {3, 3, 3};
    filter.SetChannelModes(modes);
    filter.SetActive(true);
    Compare(
        state, [&] { rig.Run(filter); },
        [&] {
            // Works in place on the rig's input, the same buffer the filter is given, so both
            // sides touch the same memory.
            ippiMirror_8u_C1IR(rig.input.GetBufferPointer(), rig.Pitch(), {kSmallW, kSmallH}, ippAxsBoth);
        });
}

void BM_ChannelSplitExecute_vs_bare(benchmark::State& state) {
    Rig rig(zk::ibpfRGB888Packed, kSmallW, kSmallH);
    zk::CFltChannelSplit filter;
    filter.mode = zk::CFltChannelSplit::csmVertical;
    filter.inputFormat = zk::ibpfRGB888Packed;
    filter.SetActive(true);
    std::vector<Ipp8u> bare(3 * kSmallW * kSmallH);
    // Three planes of 307200 bytes stacked in one buffer in reverse: channel 0 starts at 614400,
    // channel 1 at 307200 and channel 2 at 0. The rows have no padding, so the plane step is
    // kSmallW.
    Ipp8u* planes[3] = {bare.data() + 2 * kSmallW * kSmallH, bare.data() + kSmallW * kSmallH, bare.data()};
    Compare(
        state, [&] { rig.Run(filter)->UnlockBuffer(); },
        [&] {
            ippiCopy_8u_C3P3R(rig.input.GetBufferPointer(), rig.Pitch(), planes, kSmallW, {kSmallW, kSmallH});
        });
}

} // namespace

BENCHMARK(BM_ColorTwist_vs_transform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LUT8u_vs_cvLUT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LUT16u_vs_tableLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mirror_vs_flip)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelSplit_vs_split)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelExtract_vs_extractChannel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorTwistExecute_vs_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LUTExecute_vs_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirrorExecute_vs_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelSplitExecute_vs_bare)->Unit(benchmark::kMicrosecond);
