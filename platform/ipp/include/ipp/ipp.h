// The image primitives the filters call: portable re-implementations under
// the names, argument orders and data types the filters use. The contract
// (status codes, ROI and step rules, rounding and saturation) is in the
// README beside this folder.
//
// Every function is re-entrant, keeps no global state and allocates nothing
// (ippMalloc excepted), so OpenMP line blocks may call it on disjoint lines.
// Arguments are checked before any memory is touched.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t Ipp8u;
typedef std::uint16_t Ipp16u;
typedef std::int16_t Ipp16s;
typedef std::uint32_t Ipp32u;
typedef std::int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

typedef int IppStatus;

enum {
    ippStsNoErr = 0,
    ippStsBadArgErr = -5,         // an enumeration, order or level argument out of range
    ippStsSizeErr = -6,           // ROI width or height below 1
    ippStsNullPtrErr = -8,        // a null pointer argument
    ippStsStepErr = -16,          // a step below 1
    ippStsInterpolationErr = -22, // an interpolation the function does not know
    ippStsLUTNofLevelsErr = -106, // fewer than two levels, or an unusable level table
    ippStsContextMatchErr = -13,  // a LUT state block that was not initialised for this call
};

struct IppiSize {
    int width;
    int height;
};

enum IppiAxis { ippAxsHorizontal = 0, ippAxsVertical = 1, ippAxsBoth = 2 };

enum IppiInterpolationType { ippNearest = 1, ippLinear = 2, ippCubic = 6 };

enum IppDataType { ipp8u = 1, ipp16u = 5 };

enum IppChannels { ippC1 = 1, ippC3 = 3, ippC4 = 4, ippAC4 = 9 };

// A LUT state block lives in memory the caller allocates (ippiLUT_GetSize
// bytes, ippMalloc) and fills with ippiLUT_Init_*.
struct IppiLUT_Spec;

extern "C" {

// ---- memory ------------------------------------------------------------------------
// 64-byte aligned; null for a length of 0 or below, or when memory runs out.
void* ippMalloc(int length);
void ippFree(void* ptr);

// ---- copies ----------------------------------------------------------------------------
IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
// Channel k of each pixel to plane k, and back.
IppStatus ippiCopy_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                            IppiSize roiSize);
IppStatus ippiCopy_8u_C4P4R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[4], int dstStep,
                            IppiSize roiSize);
IppStatus ippiCopy_16u_C3P3R(const Ipp16u* pSrc, int srcStep, Ipp16u* const pDst[3], int dstStep,
                             IppiSize roiSize);
IppStatus ippiCopy_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize roiSize);
IppStatus ippiCopy_8u_P4C4R(const Ipp8u* const pSrc[4], int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize roiSize);
IppStatus ippiCopy_16u_P3C3R(const Ipp16u* const pSrc[3], int srcStep, Ipp16u* pDst, int dstStep,
                             IppiSize roiSize);
// Three channels into the first three bytes of four (the fourth is not
// written), and the first three of four into three.
IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// One channel of a multi-channel image: the multi-channel pointer points at
// the channel's element; pixels are 3 or 4 elements apart.
IppStatus ippiCopy_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C3C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C4C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C1C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C1C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C1C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_16u_C1C4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);

// ---- fill ---------------------------------------------------------------------------------
IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiSet_16u_C1R(Ipp16u value, Ipp16u* pDst, int dstStep, IppiSize roiSize);
// One channel of a three-channel image; the pointer is at that channel.
IppStatus ippiSet_8u_C3CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiSet_16u_C3CR(Ipp16u value, Ipp16u* pDst, int dstStep, IppiSize roiSize);

// ---- channel order: dst[c] = src[dstOrder[c]], each order entry 0 .. channels-1 -------------
IppStatus ippiSwapChannels_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, const int dstOrder[3]);
IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, const int dstOrder[4]);
IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                  const int dstOrder[3]);
IppStatus ippiSwapChannels_16u_C3R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep,
                                   IppiSize roiSize, const int dstOrder[3]);
// Leaves the destination's fourth byte.
IppStatus ippiSwapChannels_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                   const int dstOrder[3]);

// ---- depth and shifts ------------------------------------------------------------------------
IppStatus ippiConvert_8u16u_C1R(const Ipp8u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roiSize);
// Values above 255 become 255.
IppStatus ippiConvert_16u8u_C1R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// Logical shifts; the left shift keeps the low 16 bits; a count above 15
// gives 0.
IppStatus ippiLShiftC_16u_C1IR(Ipp32u value, Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize);
IppStatus ippiRShiftC_16u_C1IR(Ipp32u value, Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize);

// ---- arithmetic with a constant: sat(round_half_even((v op c) * 2^-scaleFactor)) ------------------
#define ZK_IPP_ARITH_C(op)                                                                                   \
    IppStatus ippi##op##_8u_C1IRSfs(Ipp8u value, Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,           \
                                    int scaleFactor);                                                        \
    IppStatus ippi##op##_16u_C1IRSfs(Ipp16u value, Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize,        \
                                     int scaleFactor);                                                       \
    IppStatus ippi##op##_8u_C3IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,  \
                                    int scaleFactor);                                                        \
    IppStatus ippi##op##_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, \
                                     int scaleFactor);                                                       \
    IppStatus ippi##op##_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,  \
                                    int scaleFactor);                                                        \
    IppStatus ippi##op##_16u_C3IRSfs(const Ipp16u value[3], Ipp16u* pSrcDst, int srcDstStep,                 \
                                     IppiSize roiSize, int scaleFactor);                                     \
    IppStatus ippi##op##_16u_C4IRSfs(const Ipp16u value[4], Ipp16u* pSrcDst, int srcDstStep,                 \
                                     IppiSize roiSize, int scaleFactor);
ZK_IPP_ARITH_C(AddC)
ZK_IPP_ARITH_C(SubC)
ZK_IPP_ARITH_C(MulC)
#undef ZK_IPP_ARITH_C

// ---- threshold: v = min(v, threshold) per channel ----------------------------------------------------
IppStatus ippiThreshold_GT_16u_C1IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, Ipp16u threshold);
IppStatus ippiThreshold_GT_16u_C3IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                    const Ipp16u threshold[3]);

// ---- colour, 8 bits, channel order R, G, B; YUV with chroma offset 128 ------------------------------
IppStatus ippiRGBToYUV_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYUVToRGB_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// 4:2:2: packed Y0 U Y1 V; planar Y at full width, U and V at half width.
// A pixel pair's chroma is the chroma of the pair's average colour; an odd
// last pixel forms a pair with itself.
IppStatus ippiRGBToYUV422_8u_C3C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
IppStatus ippiRGBToYUV422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                   IppiSize roiSize);
IppStatus ippiRGBToYUV422_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                 IppiSize roiSize);
IppStatus ippiYUV422ToRGB_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
IppStatus ippiYUV422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
// Leaves the fourth byte.
IppStatus ippiYUV422ToRGB_8u_P3AC4R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                    IppiSize roiSize);
IppStatus ippiYUV422ToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst[3], int dstStep,
                                 IppiSize roiSize);
// Repacking between planar Y, Cb, Cr (chroma at half width) and packed
// Y0 Cb Y1 Cr, without arithmetic.
IppStatus ippiYCbCr422_8u_P3C2R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                IppiSize roiSize);
IppStatus ippiYCbCr422_8u_C2P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                IppiSize roiSize);

// ---- grey: Y = .299 R + .587 G + .114 B, rounded ---------------------------------------------------------
IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiRGBToGray_16u_C3C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep,
                                  IppiSize roiSize);
IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

// ---- colour twist: dst_i = sum_j twist[i][j] * src_j + twist[i][3], rounded and saturated ---------------
IppStatus ippiColorTwist32f_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]);
IppStatus ippiColorTwist32f_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                     const Ipp32f twist[3][4]);
IppStatus ippiColorTwist32f_16u_C3IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                     const Ipp32f twist[3][4]);
IppStatus ippiColorTwist32f_8u_IP3R(Ipp8u* const pSrcDst[3], int srcDstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]);

// ---- LUT
// ---------------------------------------------------------------------------------------------------
IppStatus ippiLUT_GetSize(IppiInterpolationType interpolation, IppDataType dataType, IppChannels channels,
                          IppiSize roiSize, const int nLevels[], int* pSpecSize);
IppStatus ippiLUT_Init_8u(IppiInterpolationType interpolation, IppChannels channels, IppiSize roiSize,
                          const Ipp32s* pValues[], const Ipp32s* pLevels[], int nLevels[],
                          IppiLUT_Spec* pSpec);
IppStatus ippiLUT_Init_16u(IppiInterpolationType interpolation, IppChannels channels, IppiSize roiSize,
                           const Ipp32s* pValues[], const Ipp32s* pLevels[], int nLevels[],
                           IppiLUT_Spec* pSpec);
IppStatus ippiLUT_8u_C1IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiLUT_Spec* pSpec);
IppStatus ippiLUT_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiLUT_Spec* pSpec);
IppStatus ippiLUT_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiLUT_Spec* pSpec);
IppStatus ippiLUT_16u_C1IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiLUT_Spec* pSpec);
IppStatus ippiLUT_16u_C3IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiLUT_Spec* pSpec);

// ---- mirror in place: axis 0 reverses the lines, 1 the pixels of each line, 2 both
// ----------------------------
IppStatus ippiMirror_8u_C1IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
IppStatus ippiMirror_16u_C1IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
IppStatus ippiMirror_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
IppStatus ippiMirror_16u_C3IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
// Moves the first three bytes of each pixel; the fourth stays where it is.
IppStatus ippiMirror_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
IppStatus ippiMirror_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);
IppStatus ippiMirror_16u_C4IR(Ipp16u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip);

} // extern "C"

#include "ipp/ippi_geometry.h"
