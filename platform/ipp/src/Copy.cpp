// Copies between channel layouts, fills, channel swaps, depth conversions,
// shifts and thresholds.
#include "Common.h"
#include "Kernels.h"

#include <cstring>

namespace zkipp {
namespace {

// Moves pixels between images and layouts, and fills, reorders, shifts or clamps them. The
// exported functions are mostly thin wrappers that fix the element type, channel count and strides
// of a template or helper in the unnamed namespace. These check the arguments before touching a
// pixel, then work row by row with memmove, a plain loop or a kernel. Where a kernel path calls
// AsOneLine, an image without gaps is handled as a single long row. Nothing is kept between calls.
template <class T>
IppStatus CopyPlain(const T* src, int srcStep, T* dst, int dstStep, IppiSize roi, int channels) {
    if (IppStatus s = Check({src, dst}, roi, {srcStep, dstStep}))
        return s;
    // Covers the pixels of the region only, so padding between lines in the destination is left as
    // it was.
    const size_t bytes = sizeof(T) * channels * static_cast<size_t>(roi.width);
    // memmove copes with source and destination overlapping within one line. Lines are copied top
    // down, so it gives no such protection between different lines.
    for (int y = 0; y < roi.height; ++y)
        std::memmove(Row(dst, dstStep, y), Row(src, srcStep, y), bytes);
    return ippStsNoErr;
}

// Pixels `srcStride` and `dstStride` elements apart, `count` elements each.
template <class T>
IppStatus CopyStrided(const T* src, int srcStep, int srcStride, T* dst, int dstStep, int dstStride, int count,
                      IppiSize roi) {
    if (IppStatus s = Check({src, dst}, roi, {srcStep, dstStep}))
        return s;
    // Destination elements beyond `count` in each pixel are not written. With strides 3 and 4 and
    // a count of 3, pixel 2 reads elements 6 to 8, writes 8 to 10 and leaves 11 alone.
    for (int y = 0; y < roi.height; ++y) {
        const T* s = Row(src, srcStep, y);
        T* d = Row(dst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < count; ++c)
                d[x * dstStride + c] = s[x * srcStride + c];
    }
    return ippStsNoErr;
}

// Splits interleaved pixels into C planes that all share one step.
template <class T, int C>
IppStatus ToPlanes(const T* src, int srcStep, T* const dst[C], int dstStep, IppiSize roi) {
    // The plane array and its entries are tested by hand ahead of Check, so a null plane is still
    // reported before a bad size or step.
    if (!dst)
        return ippStsNullPtrErr;
    for (int c = 0; c < C; ++c)
        if (!dst[c])
            return ippStsNullPtrErr;
    if (IppStatus s = Check({src}, roi, {srcStep, dstStep}))
        return s;
    // Counts the bytes written to all planes together, in 64 bits. Three byte channels at 1920 x
    // 1080 make 6220800 bytes, above the 4194304 limit, so the kernel is told to stream; 1280 x
    // 720 makes 2764800 and is not.
    const int far = StreamsOutput(std::int64_t{C} * sizeof(T) * roi.width * roi.height);
    // Lines merge only if both sides are tight: a source step of C elements per pixel and a plane
    // step of one. A gap on either side keeps the loop per line.
    roi = AsOneLine(roi, {{srcStep, std::int64_t{C} * sizeof(T) * roi.width},
                          {dstStep, std::int64_t{roi.width} * sizeof(T)}});
    for (int y = 0; y < roi.height; ++y) {
        const T* s = Row(src, srcStep, y);
        T* d[C];
        for (int c = 0; c < C; ++c)
            d[c] = Row(dst[c], dstStep, y);
        // The last branch serves four byte channels, the only other combination instantiated here.
        // A 16-bit four-channel variant would need a branch of its own.
        if constexpr (C == 3 && sizeof(T) == 1)
            kernels::Deinterleave3_8u(s, d, roi.width, far);
        else if constexpr (C == 3)
            kernels::Deinterleave3_16u(s, d, roi.width, far);
        else
            kernels::Deinterleave4_8u(s, d, roi.width, far);
    }
    return ippStsNoErr;
}

// The inverse of ToPlanes: here the planes share srcStep and the packed image has its own step.
template <class T, int C>
IppStatus FromPlanes(const T* const src[C], int srcStep, T* dst, int dstStep, IppiSize roi) {
    if (!src)
        return ippStsNullPtrErr;
    // Every plane must be present, since the row loop forms a pointer into each one.
    for (int c = 0; c < C; ++c)
        if (!src[c])
            return ippStsNullPtrErr;
    if (IppStatus s = Check({dst}, roi, {srcStep, dstStep}))
        return s;
    // Only the byte interleaves gain from streaming stores.
    const int stream = sizeof(T) == 1 && StreamsOutput(std::int64_t{C} * roi.width * roi.height);
    // The tight lengths are mirrored from ToPlanes: one element per pixel in the source, C in the
    // destination.
    roi = AsOneLine(roi, {{srcStep, std::int64_t{roi.width} * sizeof(T)},
                          {dstStep, std::int64_t{C} * sizeof(T) * roi.width}});
    for (int y = 0; y < roi.height; ++y) {
        const T* s[C];
        for (int c = 0; c < C; ++c)
            s[c] = Row(src[c], srcStep, y);
        T* d = Row(dst, dstStep, y);
        if constexpr (C == 3 && sizeof(T) == 1)
            kernels::Interleave3_8u(s, d, roi.width, stream);
        else if constexpr (C == 3)
            kernels::Interleave3_16u(s, d, roi.width);
        else
            kernels::Interleave4_8u(s, d, roi.width, stream);
    }
    return ippStsNoErr;
}

// Writes one element in every `stride` and leaves those between as they are. The channel that gets
// set is therefore the one `dst` points at.
template <class T>
IppStatus SetStrided(T value, T* dst, int dstStep, int stride, IppiSize roi) {
    if (IppStatus s = Check({dst}, roi, {dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        T* d = Row(dst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            d[x * stride] = value;
    }
    return ippStsNoErr;
}

// Checks only that each index lies in 0 to range - 1. Repeats are accepted, so {1, 1, 1} passes.
bool ValidOrder(const int* order, int count, int range) {
    for (int c = 0; c < count; ++c)
        if (order[c] < 0 || order[c] >= range)
            return false;
    return true;
}

// Serves both the in-place and the two-image swaps; in place, source and destination are the same
// pointer, so the kernel must have read a pixel before it overwrites it.
template <class T, int C, class Kernel>
IppStatus Swap(const T* src, int srcStep, T* dst, int dstStep, IppiSize roi, const int* order,
               Kernel kernel) {
    // `order` is among the pointers checked, which has to happen before ValidOrder reads it. A bad
    // index is thus reported only when pointers, size and steps are all good.
    if (IppStatus s = Check({src, dst, order}, roi, {srcStep, dstStep}))
        return s;
    if (!ValidOrder(order, C, C))
        return ippStsBadArgErr;
    const std::int64_t line = std::int64_t{C} * sizeof(T) * roi.width;
    roi = AsOneLine(roi, {{srcStep, line}, {dstStep, line}});
    for (int y = 0; y < roi.height; ++y)
        kernel(Row(src, srcStep, y), Row(dst, dstStep, y), roi.width, order);
    return ippStsNoErr;
}

// Replaces each element by f(value, channel), the channel running from 0 to elements - 1, so f can
// use a different constant per channel.
template <class T, class F>
IppStatus InPlace(T* p, int step, IppiSize roi, int elements, F f) {
    if (IppStatus s = Check({p}, roi, {step}))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        T* r = Row(p, step, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < elements; ++c)
                r[x * elements + c] = f(r[x * elements + c], c);
    }
    return ippStsNoErr;
}

// A count above 15 shifts every bit out.
IppStatus Shift(Ipp32u count, Ipp16u* p, int step, IppiSize roi, int left) {
    if (IppStatus s = Check({p}, roi, {step}))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        Ipp16u* r = Row(p, step, y);
        // Compared while still unsigned, so a huge count clears the row instead of turning
        // negative in the cast below. A count of 15 still goes to the kernel and 16 clears.
        if (count > 15)
            std::memset(r, 0, sizeof(Ipp16u) * static_cast<size_t>(roi.width));
        else
            kernels::Shift_16u(r, roi.width, left, static_cast<int>(count));
    }
    return ippStsNoErr;
}

} // namespace
} // namespace zkipp

using namespace zkipp;

extern "C" {

IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyPlain(pSrc, srcStep, pDst, dstStep, roi, 1);
}
IppStatus ippiCopy_16u_C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return CopyPlain(pSrc, srcStep, pDst, dstStep, roi, 1);
}
IppStatus ippiCopy_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyPlain(pSrc, srcStep, pDst, dstStep, roi, 3);
}
// The fourth channel is copied like the others, unlike in the AC4 forms.
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyPlain(pSrc, srcStep, pDst, dstStep, roi, 4);
}
IppStatus ippiCopy_16u_C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return CopyPlain(pSrc, srcStep, pDst, dstStep, roi, 3);
}

IppStatus ippiCopy_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roi) {
    return ToPlanes<Ipp8u, 3>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_8u_C4P4R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[4], int dstStep, IppiSize roi) {
    return ToPlanes<Ipp8u, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_16u_C3P3R(const Ipp16u* pSrc, int srcStep, Ipp16u* const pDst[3], int dstStep,
                             IppiSize roi) {
    return ToPlanes<Ipp16u, 3>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return FromPlanes<Ipp8u, 3>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_8u_P4C4R(const Ipp8u* const pSrc[4], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return FromPlanes<Ipp8u, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_16u_P3C3R(const Ipp16u* const pSrc[3], int srcStep, Ipp16u* pDst, int dstStep,
                             IppiSize roi) {
    return FromPlanes<Ipp16u, 3>(pSrc, srcStep, pDst, dstStep, roi);
}

// The fourth byte of each destination pixel keeps its old value, so a new image needs it set
// separately.
IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 3, pDst, dstStep, 4, 3, roi);
}
IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 4, pDst, dstStep, 3, 3, roi);
}
// There is no channel argument: the caller selects the channel by pointing pSrc at its first
// sample.
IppStatus ippiCopy_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y)
        kernels::Extract3_8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}
IppStatus ippiCopy_8u_C4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y)
        kernels::Extract4_8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}
IppStatus ippiCopy_16u_C3C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y)
        kernels::Extract3_16u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}
IppStatus ippiCopy_16u_C4C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y)
        kernels::Extract4_16u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}
// Writes one channel of three, the one pDst points at; the value is not spread over the other two.
IppStatus ippiCopy_8u_C1C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 1, pDst, dstStep, 3, 1, roi);
}
IppStatus ippiCopy_8u_C1C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 1, pDst, dstStep, 4, 1, roi);
}
IppStatus ippiCopy_16u_C1C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 1, pDst, dstStep, 3, 1, roi);
}
IppStatus ippiCopy_16u_C1C4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return CopyStrided(pSrc, srcStep, 1, pDst, dstStep, 4, 1, roi);
}

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pDst}, roi, {dstStep}))
        return s;
    // memset can fill bytes directly. The 16-bit fill goes through SetStrided instead, because
    // memset repeats a single byte and could not write a value such as 0x1234.
    for (int y = 0; y < roi.height; ++y)
        std::memset(Row(pDst, dstStep, y), value, static_cast<size_t>(roi.width));
    return ippStsNoErr;
}
IppStatus ippiSet_16u_C1R(Ipp16u value, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return SetStrided(value, pDst, dstStep, 1, roi);
}
// Sets one channel of three: pDst points at that channel in the first pixel, and the other two
// keep their values.
IppStatus ippiSet_8u_C3CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return SetStrided(value, pDst, dstStep, 3, roi);
}
IppStatus ippiSet_16u_C3CR(Ipp16u value, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return SetStrided(value, pDst, dstStep, 3, roi);
}

IppStatus ippiSwapChannels_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, const int dstOrder[3]) {
    return Swap<Ipp8u, 3>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, dstOrder, kernels::Swap3_8u);
}
IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, const int dstOrder[4]) {
    return Swap<Ipp8u, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, dstOrder, kernels::Swap4_8u);
}
IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                  const int dstOrder[3]) {
    return Swap<Ipp8u, 3>(pSrc, srcStep, pDst, dstStep, roi, dstOrder, kernels::Swap3_8u);
}
IppStatus ippiSwapChannels_16u_C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                   const int dstOrder[3]) {
    return Swap<Ipp16u, 3>(pSrc, srcStep, pDst, dstStep, roi, dstOrder, kernels::Swap3_16u);
}
IppStatus ippiSwapChannels_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                   const int dstOrder[3]) {
    if (IppStatus s = Check({pSrc, pDst, dstOrder}, roi, {srcStep, dstStep}))
        return s;
    // Indices stop at 2, so the fourth source byte can't be selected, and the fourth destination
    // byte is never written.
    if (!ValidOrder(dstOrder, 3, 3))
        return ippStsBadArgErr;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* d = Row(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x) {
            // All three values are read before any is written, so the swap also works when pDst
            // equals pSrc. With order {2, 1, 0}, the pixel 10, 20, 30 becomes 30, 20, 10:
            // dstOrder[c] names the source channel that lands in channel c.
            const Ipp8u p[3] = {s[4 * x], s[4 * x + 1], s[4 * x + 2]};
            d[4 * x] = p[dstOrder[0]];
            d[4 * x + 1] = p[dstOrder[1]];
            d[4 * x + 2] = p[dstOrder[2]];
        }
    }
    return ippStsNoErr;
}

IppStatus ippiConvert_8u16u_C1R(const Ipp8u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    // Measured on the output, which takes two bytes per pixel, so the limit is reached at 2097152
    // pixels, for example 2048 x 1024.
    const int far = StreamsOutput(std::int64_t{2} * roi.width * roi.height);
    roi = AsOneLine(roi, {{srcStep, roi.width}, {dstStep, 2 * roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernels::Widen_8u16u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width, far);
    return ippStsNoErr;
}
IppStatus ippiConvert_16u8u_C1R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    // The 16-bit side is now the source, so its tight step is twice the width and that of the
    // destination is the width.
    roi = AsOneLine(roi, {{srcStep, 2 * roi.width}, {dstStep, roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernels::Narrow_16u8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}

// The last argument to Shift is the direction: 1 shifts left, 0 right.
IppStatus ippiLShiftC_16u_C1IR(Ipp32u value, Ipp16u* pSrcDst, int srcDstStep, IppiSize roi) {
    return Shift(value, pSrcDst, srcDstStep, roi, 1);
}
IppStatus ippiRShiftC_16u_C1IR(Ipp32u value, Ipp16u* pSrcDst, int srcDstStep, IppiSize roi) {
    return Shift(value, pSrcDst, srcDstStep, roi, 0);
}

// Values above the threshold are replaced by it; equal and smaller ones stay, which is exactly a
// minimum.
IppStatus ippiThreshold_GT_16u_C1IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roi, Ipp16u threshold) {
    return InPlace(pSrcDst, srcDstStep, roi, 1,
                   [threshold](Ipp16u v, int) { return std::min(v, threshold); });
}
IppStatus ippiThreshold_GT_16u_C3IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roi,
                                    const Ipp16u threshold[3]) {
    // InPlace never sees this pointer, so it is tested here, before the copy below reads it.
    if (!threshold)
        return ippStsNullPtrErr;
    // A local copy keeps the limits fixed while pixels are being written, even if the caller's
    // array lies inside the image.
    const Ipp16u t[3] = {threshold[0], threshold[1], threshold[2]};
    // Each channel has its own limit: with 100, 200, 300 the pixel 150, 150, 400 becomes 100, 150,
    // 300. Capturing `t` by reference is fine because InPlace finishes before this function
    // returns.
    return InPlace(pSrcDst, srcDstStep, roi, 3, [&t](Ipp16u v, int c) { return std::min(v, t[c]); });
}

} // extern "C"
