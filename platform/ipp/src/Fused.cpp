// Fused chains of primitives (ipp_fused.h): argument checks, then one row
// kernel per line.
#include "ipp/ipp_fused.h"

#include "Common.h"
#include "Kernels.h"

#include <cstring>

using namespace zkipp;

extern "C" {

// The 3 and 3 passed to LineByLine are bytes per pixel, not channels: the 16-bit shift below
// passes 2 for its one-channel source. The lambda carries uyv to each row, and any nonzero value
// counts as set.
IppStatus zkippiBGRToYUV_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                int uyv) {
    return LineByLine(pSrc, srcStep, 3, pDst, dstStep, 3, roi,
                      [uyv](const Ipp8u* s, Ipp8u* d, int n) { kernels::BGRToYUV_8u(s, d, n, uyv != 0); });
}

IppStatus zkippiBGRToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return LineByLine(pSrc, srcStep, 3, pDst, dstStep, 1, roi, kernels::GrayBGR_8u);
}

IppStatus zkippiYUV422ToBGR_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                     int uyvy) {
    return YUV422ToRGBLines(pSrc, srcStep, pDst, dstStep, roi, uyvy != 0, true);
}

// The destination holds one byte per sample, so n is also the byte count for memset. The test runs
// on the unsigned shift before the cast: 4294967295 takes the zero branch instead of reaching the
// kernel as -1, and the kernel sees 0 to 15 only.
IppStatus zkippiRShiftConvert_16u8u_C1R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiSize roi, Ipp32u shift) {
    return LineByLine(pSrc, srcStep, 2, pDst, dstStep, 1, roi, [shift](const Ipp16u* s, Ipp8u* d, int n) {
        // Shifted by 16 or more, every sample is 0.
        if (shift > 15)
            std::memset(d, 0, static_cast<size_t>(n));
        else
            kernels::ShiftNarrow_16u8u(s, d, n, int(shift));
    });
}
}
