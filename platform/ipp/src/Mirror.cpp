// Mirroring in place about the horizontal axis (line order), the vertical
// axis (pixel order) or both.
#include "Common.h"
#include "Kernels.h"

#include <utility>

namespace zkipp {
namespace {

// `pixelBytes` per pixel; `reverse` reverses one row's pixels.
template <class T, class Reverse>
IppStatus Mirror(T* p, int step, IppiSize roi, IppiAxis flip, size_t pixelBytes, Reverse reverse) {
    if (IppStatus s = Check({p}, roi, {step}))
        return s;
    // An unknown axis is refused before any row has changed.
    if (flip != ippAxsHorizontal && flip != ippAxsVertical && flip != ippAxsBoth)
        return ippStsBadArgErr;
    // SwapBytes counts bytes, whereas `reverse` counts pixels.
    const size_t rowBytes = pixelBytes * static_cast<size_t>(roi.width);
    // Row y meets row height - 1 - y, so half the height is enough: of 5 rows, 0 and 4 then 1 and
    // 3 change places and row 2 stays. Going on past the middle would swap the rows back.
    if (flip != ippAxsVertical)
        for (int y = 0; y < roi.height / 2; ++y)
            kernels::SwapBytes(reinterpret_cast<uint8_t*>(Row(p, step, y)),
                               reinterpret_cast<uint8_t*>(Row(p, step, roi.height - 1 - y)), rowBytes);
    // With both axes this follows the row exchange and covers every row, the middle one included,
    // which turns the image by 180 degrees.
    if (flip != ippAxsHorizontal)
        for (int y = 0; y < roi.height; ++y)
            reverse(Row(p, step, y), static_cast<size_t>(roi.width));
    return ippStsNoErr;
}

// The first three bytes of each pixel move; the fourth stays.
IppStatus MirrorAC4(Ipp8u* p, int step, IppiSize roi, IppiAxis flip) {
    // Mirror cannot serve here, because its kernels move whole pixels and would carry the fourth
    // byte along.
    if (IppStatus s = Check({p}, roi, {step}))
        return s;
    if (flip != ippAxsHorizontal && flip != ippAxsVertical && flip != ippAxsBoth)
        return ippStsBadArgErr;
    const int w = roi.width;
    if (flip != ippAxsVertical)
        for (int y = 0; y < roi.height / 2; ++y) {
            Ipp8u* a = Row(p, step, y);
            Ipp8u* b = Row(p, step, roi.height - 1 - y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    std::swap(a[4 * x + c], b[4 * x + c]);
        }
    if (flip != ippAxsHorizontal)
        for (int y = 0; y < roi.height; ++y) {
            Ipp8u* r = Row(p, step, y);
            // Stops at the middle pixel: at width 5 the pairs are 0 and 4, 1 and 3.
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < 3; ++c)
                    std::swap(r[4 * x + c], r[4 * (w - 1 - x) + c]);
        }
    return ippStsNoErr;
}

} // namespace
} // namespace zkipp

using namespace zkipp;

extern "C" {

IppStatus ippiMirror_8u_C1IR(Ipp8u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 1, kernels::Reverse1_8u);
}
IppStatus ippiMirror_16u_C1IR(Ipp16u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 2, kernels::Reverse1_16u);
}
IppStatus ippiMirror_8u_C3IR(Ipp8u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 3, kernels::Reverse3_8u);
}
// The number is bytes per pixel, not elements: three 16-bit samples make 6.
IppStatus ippiMirror_16u_C3IR(Ipp16u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 6, kernels::Reverse3_16u);
}
IppStatus ippiMirror_8u_AC4IR(Ipp8u* p, int step, IppiSize roi, IppiAxis flip) {
    return MirrorAC4(p, step, roi, flip);
}
// Unlike the AC4 form, all four bytes of a pixel travel together.
IppStatus ippiMirror_8u_C4IR(Ipp8u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 4, kernels::Reverse4_8u);
}
IppStatus ippiMirror_16u_C4IR(Ipp16u* p, int step, IppiSize roi, IppiAxis flip) {
    return Mirror(p, step, roi, flip, 8, kernels::Reverse4_16u);
}

} // extern "C"
