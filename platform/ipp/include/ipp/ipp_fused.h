// Chains of two or three primitives that the format conversions run back
// to back, each as one pass over the image: the same results, bit for bit,
// as the chain named beside it, without writing the intermediate image or
// touching the source. Same argument checks and status codes as ipp.h.
#pragma once

#include "ipp/ipp.h"

extern "C" {

// ippiSwapChannels_8u_C3R with order {2, 1, 0}, then ippiRGBToYUV_8u_C3R;
// with `uyv` non-zero then also ippiSwapChannels_8u_C3IR with order
// {1, 0, 2}.
IppStatus zkippiBGRToYUV_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                int uyv);
// ippiSwapChannels_8u_C3R with order {2, 1, 0}, then ippiRGBToGray_8u_C3C1R.
IppStatus zkippiBGRToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
// ippiRShiftC_16u_C1IR by `shift` on a copy of the source, then
// ippiConvert_16u8u_C1R.
// ippiYUV422ToRGB_8u_C2C3R, then ippiSwapChannels_8u_C3IR with order
// {2, 1, 0}. With `uyvy` non-zero the source's pairs are U, Y0, V, Y1 and
// the chain starts with ippiSwapChannels_8u_C4IR {1, 0, 3, 2} of its pairs
// (and of the two bytes of an odd line's last pixel).
IppStatus zkippiYUV422ToBGR_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize, int uyvy);
IppStatus zkippiRShiftConvert_16u8u_C1R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiSize roiSize, Ipp32u shift);
}
