// Channel split: the parts of a multi-channel image (colour or YUV
// components, or the four planes of Bayer data) one under the other, side by
// side, or one part alone, always as a mono image of the input's bit depth.
#pragma once

#include "filters/FltBase.h"
#include "ipp/ipp.h"

namespace zk {

// Samples 0, s, 2s, ... of every source line into consecutive destination
// samples, roi.width per line (s = stride in samples). 0, or -8 for a null
// pointer, -6 for a ROI below 1 x 1, -16 for a step below 1.
IppStatus CopyChannelStrided_8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                int stride);
IppStatus CopyChannelStrided_16u(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                 int stride);

} // namespace zk
