// Fused chains of primitives (ipp_fused.h): argument checks, then one row
// kernel per line.
#include "ipp/ipp_fused.h"

#include "Common.h"
#include "Kernels.h"

#include <cstring>

using namespace zkipp;

extern "C" {

IppStatus zkippiBGRToYUV_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                int uyv) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    roi = AsOneLine(roi, {{srcStep, 3 * roi.width}, {dstStep, 3 * roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernels::BGRToYUV_8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width, uyv != 0);
    return ippStsNoErr;
}

IppStatus zkippiBGRToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    roi = AsOneLine(roi, {{srcStep, 3 * roi.width}, {dstStep, roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernels::GrayBGR_8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}

IppStatus zkippiRShiftConvert_16u8u_C1R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiSize roi, Ipp32u shift) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    roi = AsOneLine(roi, {{srcStep, 2 * roi.width}, {dstStep, roi.width}});
    for (int y = 0; y < roi.height; ++y) {
        // Shifted by 16 or more, every sample is 0.
        if (shift > 15)
            std::memset(Row(pDst, dstStep, y), 0, static_cast<size_t>(roi.width));
        else
            kernels::ShiftNarrow_16u8u(Row(pSrc, srcStep, y), Row(pDst, dstStep, y), roi.width, int(shift));
    }
    return ippStsNoErr;
}
}
