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

IppStatus zkippiYUV422ToBGR_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                     int uyvy) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    // Pairs never span two lines of an even width.
    if (roi.width % 2 == 0)
        roi = AsOneLine(roi, {{srcStep, 2 * roi.width}, {dstStep, 3 * roi.width}});
    const int w = roi.width;
    const int y = uyvy ? 1 : 0, c = uyvy ? 0 : 1; // luma and chroma of a byte pair
    for (int line = 0; line < roi.height; ++line) {
        const Ipp8u* s = Row(pSrc, srcStep, line);
        Ipp8u* d = Row(pDst, dstStep, line);
        kernels::YUV422ToBGR_8u(s, d, static_cast<size_t>(w / 2), uyvy != 0);
        if (w & 1) {
            // The unpaired last pixel: its own U, the previous pair's V.
            Ipp8u rgb[3];
            kernels::YUVPixelToRGB_8u(s[2 * (w - 1) + y], s[2 * (w - 1) + c],
                                      w > 1 ? s[2 * (w - 2) + c] : 128, rgb);
            d[3 * (w - 1)] = rgb[2];
            d[3 * (w - 1) + 1] = rgb[1];
            d[3 * (w - 1) + 2] = rgb[0];
        }
    }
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
