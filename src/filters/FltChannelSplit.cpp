#include "filters/FltChannelSplit.h"

#include "filters/FltChannelLoops.h"

#include <cstddef>

namespace zk {

namespace {

template <class T>
IppStatus Strided(const T* src, int srcStep, T* dst, int dstStep, IppiSize roi, int stride) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (srcStep < 1 || dstStep < 1)
        return ippStsStepErr;
    ForEachLine(roi.height, [&](int y) {
        const T* s = reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(src) +
                                                static_cast<std::ptrdiff_t>(y) * srcStep);
        T* d = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(dst) +
                                    static_cast<std::ptrdiff_t>(y) * dstStep);
        for (int x = 0; x < roi.width; ++x)
            d[x] = s[static_cast<std::ptrdiff_t>(x) * stride];
    });
    return ippStsNoErr;
}

} // namespace

IppStatus CopyChannelStrided_8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                int stride) {
    return Strided(pSrc, srcStep, pDst, dstStep, roi, stride);
}

IppStatus CopyChannelStrided_16u(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                 int stride) {
    return Strided(pSrc, srcStep, pDst, dstStep, roi, stride);
}

} // namespace zk
