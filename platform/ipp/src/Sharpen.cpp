// The 3 x 3 sharpening filter with a replicated ROI border, and HLS to BGR.
#include "Common.h"
#include "FilterKernels.h"

#include <cmath>

namespace {

// v / 8 rounded half to even, saturated to 0 .. 255.
inline Ipp8u Round8(int v) {
    // The shift floors and the mask gives a remainder of 0 to 7 even for negative v, relying on an
    // arithmetic right shift. A remainder of 4 is a tie and rounds up only when q is odd: 12 gives
    // q = 1, r = 4 and becomes 2, 20 gives q = 2, r = 4 and stays 2, and -4 gives q = -1, r = 4
    // and becomes 0.
    int q = v >> 3;
    const int r = v & 7;
    q += (r > 4) | ((r == 4) & (q & 1));
    return static_cast<Ipp8u>(q < 0 ? 0 : q > 255 ? 255 : q);
}

// Sharpens CH channels of pixels PS bytes apart; the ROI's edge pixels stand
// in for the neighbours outside it.
template <int PS, int CH>
IppStatus Sharpen(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi, IppiMaskSize mask,
                  IppiBorderType border, Ipp8u* buffer) {
    if (const IppStatus st = zkipp::Check({src, dst, buffer}, roi, {srcStep, dstStep}))
        return st;
    if (mask != ippMskSize3x3)
        return ippStsBadArgErr;
    if (border != ippBorderRepl)
        return ippStsBorderErr;
    const int w = roi.width, h = roi.height;
    // Row y still reads source row y - 1 after output row y - 1 has been written, so the
    // destination must not overlap the source.
    for (int y = 0; y < h; ++y) {
        const Ipp8u* up = zkipp::Row(src, srcStep, y > 0 ? y - 1 : 0);
        const Ipp8u* mid = zkipp::Row(src, srcStep, y);
        const Ipp8u* down = zkipp::Row(src, srcStep, y + 1 < h ? y + 1 : h - 1);
        Ipp8u* out = zkipp::Row(dst, dstStep, y);
        // The edge columns replicate themselves; the columns between read
        // both neighbours directly.
        auto edge = [&](int x) {
            // Indices are clamped to the ROI, so with w = 1 all three are 0 and the single column
            // counts three times.
            const int xs[3] = {x > 0 ? x - 1 : 0, x, x + 1 < w ? x + 1 : w - 1};
            for (int c = 0; c < CH; ++c) {
                int sum = 0;
                for (int xi : xs)
                    sum += up[xi * PS + c] + mid[xi * PS + c] + down[xi * PS + c];
                // The sum includes the centre, so its net weight is 16 against -1 for each of the
                // eight neighbours. The weights add up to 8, which keeps flat areas unchanged: all
                // 100 gives 1700 - 900 = 800, and 800 / 8 = 100.
                out[x * PS + c] = Round8(17 * mid[x * PS + c] - sum);
            }
        };
        edge(0);
        // The bounds are byte offsets covering columns 1 to w - 2; with w = 5 and PS = 4 they are
        // 4 and 16. The last argument is true when a pixel has a byte that is not filtered, as in
        // AC4.
        if (w > 2)
            zkipp::kernels::Sharpen3x3_8u(up, mid, down, out, PS, size_t(w - 1) * PS, PS, CH < PS);
        // With w = 1, edge(0) has already written the only column.
        if (w > 1)
            edge(w - 1);
    }
    return ippStsNoErr;
}

} // namespace

extern "C" {

IppStatus ippiFilterSharpenBorderGetBufferSize(IppiSize roiSize, IppiMaskSize mask, IppDataType dataType,
                                               int numChannels, int* pBufferSize) {
    // On every error return *pBufferSize is left unwritten.
    if (!pBufferSize)
        return ippStsNullPtrErr;
    if (roiSize.width < 1 || roiSize.height < 1)
        return ippStsSizeErr;
    if (mask != ippMskSize3x3 || dataType != ipp8u ||
        (numChannels != 1 && numChannels != 3 && numChannels != 4))
        return ippStsBadArgErr;
    *pBufferSize = 64; // the filter reads its neighbours directly
    return ippStsNoErr;
}

IppStatus ippiFilterSharpenBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                         IppiSize roiSize, IppiMaskSize mask, IppiBorderType borderType,
                                         Ipp8u, Ipp8u* pBuffer) {
    return Sharpen<1, 1>(pSrc, srcStep, pDst, dstStep, roiSize, mask, borderType, pBuffer);
}

// Pixels are 4 bytes apart but 3 channels are filtered; the edge columns leave the fourth
// destination byte as it was. The border value is ignored, since only the replicated border is
// accepted.
IppStatus ippiFilterSharpenBorder_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize, IppiMaskSize mask, IppiBorderType borderType,
                                          const Ipp8u*, Ipp8u* pBuffer) {
    return Sharpen<4, 3>(pSrc, srcStep, pDst, dstStep, roiSize, mask, borderType, pBuffer);
}

IppStatus ippiHLSToBGR_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep,
                                IppiSize roiSize) {
    // The array pointer has to be tested before its three plane pointers are read for the next
    // check.
    if (!pDst)
        return ippStsNullPtrErr;
    if (const IppStatus st = zkipp::Check({pSrc, pDst[0], pDst[1], pDst[2]}, roiSize, {srcStep, dstStep}))
        return st;
    // All three planes advance by the same dstStep.
    for (int y = 0; y < roiSize.height; ++y) {
        zkipp::kernels::HLSToBGR_8u(zkipp::Row(pSrc, srcStep, y), zkipp::Row(pDst[0], dstStep, y),
                                    zkipp::Row(pDst[1], dstStep, y), zkipp::Row(pDst[2], dstStep, y),
                                    static_cast<size_t>(roiSize.width));
    }
    return ippStsNoErr;
}

} // extern "C"
