// Argument checks and row walking shared by the primitives.
#pragma once

#include "ipp/ipp.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace zkipp {

// Null pointers first, then the ROI, then the steps: the order callers see
// when more than one argument is wrong.
inline IppStatus Check(std::initializer_list<const void*> pointers, IppiSize roi,
                       std::initializer_list<int> steps) {
    for (const void* p : pointers)
        if (!p)
            return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    for (int s : steps)
        if (s < 1)
            return ippStsStepErr;
    return ippStsNoErr;
}

// Lines whose steps equal their length in bytes follow each other without
// gaps, so a row kernel may walk the whole image as one line (no call and
// loop start per line). `lineBytes` pairs each step with the bytes of one
// line of its image; gives {width * height, 1} when every pair is tight.
inline IppiSize AsOneLine(IppiSize roi, std::initializer_list<std::pair<int, std::int64_t>> lineBytes) {
    const std::int64_t pixels = std::int64_t{roi.width} * roi.height;
    if (roi.height == 1 || pixels > INT32_MAX / 8)
        return roi;
    for (const auto& [step, bytes] : lineBytes)
        if (step != bytes)
            return roi;
    return {static_cast<int>(pixels), 1};
}

// Outputs this large go past the caches (streaming stores): no cache keeps
// them for the next reader anyway, and the stores then need no read of the
// lines they replace. Smaller ones stay in the caches for the next step.
constexpr std::int64_t kStreamBytes = std::int64_t{4} << 20;
inline bool StreamsOutput(std::int64_t bytes) {
    return bytes >= kStreamBytes;
}

template <class T>
inline T* Row(T* base, int step, int y) {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(step) * y);
}

// The common shape of a primitive from one image to another: the argument
// checks, then `kernel(srcRow, dstRow, width)` on each line (on one line
// where neither image has gaps). `srcBytes`, `dstBytes`: bytes per pixel.
template <class S, class D, class Kernel>
inline IppStatus LineByLine(const S* pSrc, int srcStep, int srcBytes, D* pDst, int dstStep, int dstBytes,
                            IppiSize roi, Kernel kernel) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    roi = AsOneLine(roi, {{srcStep, srcBytes * roi.width}, {dstStep, dstBytes * roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernel(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}

// 4:2:2 pairs Y0, U, Y1, V to pixels stored red, green, blue; with `bgr`
// stored blue, green, red, and then with `uyvy` of pairs U, Y0, V, Y1. An
// odd line's last pixel takes its own U and the previous pair's V. The
// argument checks included. Defined in Color.cpp.
IppStatus YUV422ToRGBLines(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, bool uyvy,
                           bool bgr);

template <class T>
inline T Saturate(std::int64_t v) {
    constexpr std::int64_t hi = static_cast<std::int64_t>(static_cast<T>(~T{0}));
    return static_cast<T>(std::clamp<std::int64_t>(v, 0, hi));
}

// Rounds half to even, then saturates (the float primitives' rule).
template <class T>
inline T SaturateRound(float v) {
    constexpr float hi = static_cast<float>(static_cast<T>(~T{0}));
    if (!(v > 0.0f)) // NaN too
        return 0;
    if (v >= hi)
        return static_cast<T>(~T{0});
    // Below 2^23 the sum rounds to an integer in the default (nearest-even)
    // rounding mode.
    const float r = (v + 8388608.0f) - 8388608.0f;
    return static_cast<T>(r);
}

// v * 2^-scale, rounded half to even, saturated to T.
template <class T>
inline T ScaleSaturate(std::int64_t v, int scale) {
    if (scale == 0)
        return Saturate<T>(v);
    if (scale < 0) {
        if (v == 0)
            return 0;
        if (scale <= -32)
            return Saturate<T>(v > 0 ? INT64_MAX : INT64_MIN);
        return Saturate<T>(v * (std::int64_t{1} << -scale));
    }
    if (scale >= 40)
        return 0;
    const std::int64_t q = v >> scale; // floor
    const std::int64_t r = v - (q * (std::int64_t{1} << scale));
    const std::int64_t half = std::int64_t{1} << (scale - 1);
    const std::int64_t rounded = (r > half || (r == half && (q & 1))) ? q + 1 : q;
    return Saturate<T>(rounded);
}

} // namespace zkipp

namespace zkipp {

// Analog YUV with the chroma offset 128 (the kernels use the same numbers).
constexpr float kYR = 0.299f, kYG = 0.587f, kYB = 0.114f, kU = 0.492f, kV = 0.877f;
constexpr float kRV = 1.140f, kGU = 0.394f, kGV = 0.581f, kBU = 2.032f;

} // namespace zkipp
