// The geometry, resize, sharpening and HLS primitives, and the polarisation
// filter's angle and degree, against their OpenCV peers on one thread, timed
// in the same run, alternating; "to_baseline" is our time divided by
// OpenCV's (at most 1.0 is the target at 2448 x 2048).
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltPolarizedDataExtraction.h"
#include "imageproc/ImageProcFunc.h"
#include "ipp/ipp.h"

#include "CompareWithBaseline.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using zkbench::Compare;
using zkbench::kH;
using zkbench::kW;

// The fixed seed gives the same image for the same type and size in each run. The upper bound is
// exclusive: 8-bit values span 0 to 255 and 16-bit ones 0 to 4095.
cv::Mat Random(int type, int w = kW, int h = kH) {
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 4096 : 256);
    return m;
}

// Row step in bytes, not pixels, narrowed to the int that the ippi calls take; a three-channel row
// of 2448 pixels gives 7344.
int Step(const cv::Mat& m) {
    return static_cast<int>(m.step);
}

// Rotation by 30 degrees about the centre into an image of the same size.
void BM_WarpAffineNearest_vs_warpAffine(benchmark::State& state) {
    // Must be 1 or 3: the timed call below treats whatever is not 1 as three channels.
    const int channels = static_cast<int>(state.range(0));
    cv::Mat src = Random(CV_8UC(channels)), ours(kH, kW, CV_8UC(channels)), theirs(kH, kW, CV_8UC(channels));
    double xs, ys, c[2][3];
    // Finds the shift that keeps the centre (1224, 1024) in place under the rotation. The
    // transform must be built with the same angle, or the centre would move.
    ippiGetRotateShift(kW / 2, kH / 2, 30, &xs, &ys);
    ippiGetRotateTransform(30, xs, ys, c);
    int specSize = 0, initSize = 0, bufSize = 0;
    // The sizes come first, since the caller provides the memory that the init call fills. The
    // nearest-neighbour init takes no work buffer, so initSize is not used further.
    ippiWarpAffineGetSize({kW, kH}, {kW, kH}, ipp8u, c, ippNearest, ippWarpForward, ippBorderConst, &specSize,
                          &initSize);
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    // Border colour, one value per channel for up to four: destination pixels that map outside the
    // source become 0, as with the scalar 0 given to warpAffine.
    const Ipp64f zeros[4] = {};
    auto* ws = reinterpret_cast<IppiWarpSpec*>(spec.data());
    ippiWarpAffineNearestInit({kW, kH}, {kW, kH}, ipp8u, c, ippWarpForward, channels, ippBorderConst, zeros,
                              0, ws);
    // Reads the initialised spec, so it has to follow the init call.
    ippiWarpGetBufferSize(ws, {kW, kH}, &bufSize);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
    // The same forward matrix serves both sides: ippWarpForward takes it as source to destination,
    // and so does warpAffine without WARP_INVERSE_MAP, which inverts it itself.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2]);
    Compare(
        state,
        [&] {
            if (channels == 1)
                ippiWarpAffineNearest_8u_C1R(src.data, Step(src), ours.data, Step(ours), {0, 0}, {kW, kH}, ws,
                                             buffer.data());
            else
                ippiWarpAffineNearest_8u_C3R(src.data, Step(src), ours.data, Step(ours), {0, 0}, {kW, kH}, ws,
                                             buffer.data());
        },
        [&] { cv::warpAffine(src, theirs, m, theirs.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0); });
}

// range(0): interpolation (1, 2, 6); range(1): 0 half size, 1 double size.
void BM_Resize_vs_resize(benchmark::State& state) {
    const int interpolation = static_cast<int>(state.range(0));
    const bool up = state.range(1) != 0;
    // The larger side is the full 2448 x 2048 in both directions: halving goes from it to 1224 x
    // 1024, doubling from 1224 x 1024 up to it.
    const int sw = up ? kW / 2 : kW, sh = up ? kH / 2 : kH;
    const int dw = up ? kW : kW / 2, dh = up ? kH : kH / 2;
    cv::Mat src = Random(CV_8UC1, sw, sh), ours(dh, dw, CV_8UC1), theirs(dh, dw, CV_8UC1);
    int specSize = 0, initSize = 0, bufSize = 0;
    const auto type = static_cast<IppiInterpolationType>(interpolation);
    ippiResizeGetSize_8u({sw, sh}, {dw, dh}, type, 0, &specSize, &initSize);
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize)), init(static_cast<size_t>(initSize));
    auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    // The spec is initialised for one interpolation and fits only the resize call of the same
    // kind, so this choice, the OpenCV constant and the timed branch below must agree; in all
    // three, what is neither linear nor cubic counts as nearest. The cubic init alone takes the
    // init buffer and two kernel coefficients. OpenCV's cubic kernel is fixed, so the two are
    // matched in kind of work, not pixel for pixel.
    if (interpolation == ippLinear)
        ippiResizeLinearInit_8u({sw, sh}, {dw, dh}, rs);
    else if (interpolation == ippCubic)
        ippiResizeCubicInit_8u({sw, sh}, {dw, dh}, 1.0f, 1.0f, rs, init.data());
    else
        ippiResizeNearestInit_8u({sw, sh}, {dw, dh}, rs);
    // Needs the initialised spec; the 1 is the channel count.
    ippiResizeGetBufferSize_8u(rs, {dw, dh}, 1, &bufSize);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
    const int cvInterpolation = interpolation == ippLinear  ? cv::INTER_LINEAR
                                : interpolation == ippCubic ? cv::INTER_CUBIC
                                                            : cv::INTER_NEAREST;
    Compare(
        state,
        [&] {
            // Linear and cubic read neighbours beyond the edge and so name a border, replicated
            // here, which needs no border value (nullptr). Nearest takes no border argument.
            if (interpolation == ippLinear)
                ippiResizeLinear_8u_C1R(src.data, Step(src), ours.data, Step(ours), {0, 0}, {dw, dh},
                                        ippBorderRepl, nullptr, rs, buffer.data());
            else if (interpolation == ippCubic)
                ippiResizeCubic_8u_C1R(src.data, Step(src), ours.data, Step(ours), {0, 0}, {dw, dh},
                                       ippBorderRepl, nullptr, rs, buffer.data());
            else
                ippiResizeNearest_8u_C1R(src.data, Step(src), ours.data, Step(ours), {0, 0}, {dw, dh}, rs,
                                         buffer.data());
        },
        [&] { cv::resize(src, theirs, theirs.size(), 0, 0, cvInterpolation); });
}

void BM_FilterSharpen_vs_filter2D(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC1), ours(kH, kW, CV_8UC1), theirs(kH, kW, CV_8UC1);
    // The weights sum to (16 - 8) / 8 = 1, so flat areas keep their value. A pixel of 100 among
    // neighbours of 92 becomes (1600 - 736) / 8 = 108.
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 16, -1, -1, -1, -1) / 8.0f;
    int size = 0;
    ippiFilterSharpenBorderGetBufferSize({kW, kH}, ippMskSize3x3, ipp8u, 1, &size);
    std::vector<Ipp8u> buffer(static_cast<size_t>(size));
    Compare(
        state,
        [&] {
            ippiFilterSharpenBorder_8u_C1R(src.data, Step(src), ours.data, Step(ours), {kW, kH},
                                           ippMskSize3x3, ippBorderRepl, 0, buffer.data());
        },
        [&] { cv::filter2D(src, theirs, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
}

// Ours writes three separate planes, OpenCV one interleaved image. The _FULL code reads hue over
// the whole 0 to 255 range, which suits the random bytes; the plain code expects 0 to 179.
void BM_HLSToBGR_vs_cvtColor(benchmark::State& state) {
    cv::Mat src = Random(CV_8UC3), theirs(kH, kW, CV_8UC3);
    std::vector<cv::Mat> planes(3, cv::Mat(kH, kW, CV_8UC1));
    // Copying a cv::Mat copies its header only, so the vector starts with three planes sharing one
    // buffer. The loop gives each plane its own, without which the three outputs would overwrite
    // each other.
    for (auto& p : planes)
        p = cv::Mat(kH, kW, CV_8UC1);
    Ipp8u* dst[3] = {planes[0].data, planes[1].data, planes[2].data};
    Compare(
        state,
        [&] {
            ippiHLSToBGR_8u_C3P3R(src.data, Step(src), dst, Step(planes[0]), {kW, kH});
        },
        [&] { cv::cvtColor(src, theirs, cv::COLOR_HLS2BGR_FULL); });
}

// The filter's angle (range 0) or degree (range 1) of polarisation on a
// Mono8 image, against phase or magnitude of the two Stokes differences,
// which OpenCV gets ready-made as float images (its share of the work is
// the smaller one).
void BM_Polarization_vs_phaseMagnitude(benchmark::State& state) {
    const bool degree = state.range(0) != 0;
    drivertest::TestDevice device;
    drivertest::TestDriver driver(device);
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D input(zk::ibpfMono8), scratch(zk::ibpfRGB888Packed);
    driver.InstallLayoutBuffer(&input, zk::ibpfMono8, kW, kH, 0, 0, 0, 0, false);
    const cv::Mat src = Random(CV_8UC1);
    // Copied row by row, because the layout's line pitch need not equal the matrix step.
    for (int y = 0; y < kH; ++y)
        std::memcpy(input.GetBufferPointer() + static_cast<size_t>(y) * input.GetLinePitch(0), src.ptr(y),
                    kW);
    zk::CFltPolarizedDataExtraction filter(&scratch);
    filter.SetActive(true);
    filter.settings.mode = degree ? zk::CFltPolarizedDataExtraction::kDegreeOfPolarization
                                  : zk::CFltPolarizedDataExtraction::kAngleOfPolarization;
    // One value per 2 x 2 cell of the input, hence half the width and height.
    cv::Mat s1(kH / 2, kW / 2, CV_32F), s2(kH / 2, kW / 2, CV_32F), s0(kH / 2, kW / 2, CV_32F);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            const float p00 = src.at<uchar>(2 * y, 2 * x), p01 = src.at<uchar>(2 * y, 2 * x + 1);
            const float p10 = src.at<uchar>(2 * y + 1, 2 * x), p11 = src.at<uchar>(2 * y + 1, 2 * x + 1);
            // With p00 = 10, p01 = 60, p10 = 20 and p11 = 50, s1 and s2 are both 40 and s0 is 61.
            // The added 1 keeps s0 above zero for a black cell, where the degree would otherwise
            // divide by zero.
            s1.at<float>(y, x) = p11 - p00;
            s2.at<float>(y, x) = p01 - p10;
            s0.at<float>(y, x) = p11 + p00 + 1;
        }
    // Both are allocated by the first baseline round and reused by later ones.
    cv::Mat result, out8;
    Compare(
        state,
        [&] {
            int32_t r = zk::iprSkipped;
            zk::CImageLayout2D* out = filter.Execute(&driver, request.get(), &input, r);
            out->UnlockBuffer();
        },
        [&] {
            // For the cell above the degree is sqrt(40² + 40²) / 61 * 255 = 236.5. The angle is
            // phase(40, 40) = pi / 4, and scaling the full turn to 255 makes it 31.9.
            if (degree) {
                cv::magnitude(s1, s2, result);
                cv::divide(result, s0, result, 255.0);
            } else {
                cv::phase(s1, s2, result);
                result *= 255.0 / (2 * CV_PI);
            }
            // Rounds to nearest and clamps to 255; a degree can exceed that, since s0 comes from
            // one diagonal of the cell and s2 from the other.
            result.convertTo(out8, CV_8U);
        });
}

} // namespace

BENCHMARK(BM_Polarization_vs_phaseMagnitude)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarpAffineNearest_vs_warpAffine)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resize_vs_resize)
    ->Args({ippNearest, 0})
    ->Args({ippNearest, 1})
    ->Args({ippLinear, 0})
    ->Args({ippLinear, 1})
    ->Args({ippCubic, 0})
    ->Args({ippCubic, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterSharpen_vs_filter2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HLSToBGR_vs_cvtColor)->Unit(benchmark::kMicrosecond);
