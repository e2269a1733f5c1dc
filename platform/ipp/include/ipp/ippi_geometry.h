// Geometry and neighbourhood primitives: rotation geometry, the affine warp
// (nearest neighbour), resizing (nearest, linear, cubic; also packed 4:2:2),
// the 3 x 3 sharpening filter and HLS to BGR. The rules of ipp.h hold: the
// status codes, null pointers before ROI before steps, nothing touched by a
// refused call, no allocation (the caller supplies every block).
#pragma once

enum {
    ippStsCoeffErr = -30,   // a transform that cannot be inverted
    ippStsBorderErr = -225, // a border type the function does not support
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

enum IppiBorderType { ippBorderRepl = 1, ippBorderConst = 6 };

enum IppiWarpDirection { ippWarpForward = 0, ippWarpBackward = 1 };

enum IppiMaskSize { ippMskSize3x3 = 33 };

// State blocks live in memory the caller allocates (the size the GetSize
// query reports, ippMalloc) and fills with the Init call.
struct IppiWarpSpec;
struct IppiResizeSpec_32f;
struct IppiResizeYUV422Spec;

extern "C" {

// ---- rotation geometry ----------------------------------------------------------------------------
// Rotation by `angle` degrees, counter-clockwise as displayed (y down):
// x' = x cos + y sin + xShift, y' = -x sin + y cos + yShift. Multiples of 90
// degrees use exact sines and cosines.
IppStatus ippiGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift);
IppStatus ippiGetRotateTransform(double angle, double xShift, double yShift, double coeffs[2][3]);
// {{xMin, yMin}, {xMax, yMax}} of the corners (x, y) .. (x + w - 1, y + h - 1)
// after the transform.
IppStatus ippiGetAffineBound(IppiRect srcRoi, double bound[2][2], const double coeffs[2][3]);

// ---- affine warp, nearest neighbour ---------------------------------------------------------------
// Every destination pixel takes the source pixel nearest to the inverse
// transform of its position; outside the source it gets the border value
// (constant border; the only one supported). A singular transform gives
// ippStsCoeffErr, a direction other than forward ippStsBadArgErr.
IppStatus ippiWarpAffineGetSize(IppiSize srcSize, IppiSize dstSize, IppDataType dataType,
                                const double coeffs[2][3], IppiInterpolationType interpolation,
                                IppiWarpDirection direction, IppiBorderType borderType, int* pSpecSize,
                                int* pInitBufSize);
IppStatus ippiWarpAffineNearestInit(IppiSize srcSize, IppiSize dstSize, IppDataType dataType,
                                    const double coeffs[2][3], IppiWarpDirection direction, int numChannels,
                                    IppiBorderType borderType, const Ipp64f* pBorderValue, int smoothEdge,
                                    IppiWarpSpec* pSpec);
IppStatus ippiWarpGetBufferSize(const IppiWarpSpec* pSpec, IppiSize dstSize, int* pBufSize);
#define ZK_IPP_WARP(suffix, T)                                                                               \
    IppStatus ippiWarpAffineNearest_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,               \
                                             IppiPoint dstRoiOffset, IppiSize dstRoiSize,                    \
                                             const IppiWarpSpec* pSpec, Ipp8u* pBuffer);
ZK_IPP_WARP(8u_C1R, Ipp8u)
ZK_IPP_WARP(8u_C3R, Ipp8u)
ZK_IPP_WARP(8u_C4R, Ipp8u)
ZK_IPP_WARP(16u_C1R, Ipp16u)
ZK_IPP_WARP(16u_C3R, Ipp16u)
#undef ZK_IPP_WARP

// ---- resize -----------------------------------------------------------------------------------------
// Pixel-centre mapping: destination x takes the source at
// (x + 0.5) * srcWidth / dstWidth - 0.5 (the same for lines). Nearest takes
// the pixel under that point; linear weighs 2 x 2 pixels, cubic 4 x 4 with
// the (B, C) cubic family (B = C = 1 blurs and may overshoot, results are
// saturated to the type). Linear and cubic replicate the edge pixels
// (ippBorderRepl). Antialiasing is not supported (ippStsBadArgErr).
#define ZK_IPP_RESIZE_SETUP(depth)                                                                           \
    IppStatus ippiResizeGetSize_##depth(IppiSize srcSize, IppiSize dstSize,                                  \
                                        IppiInterpolationType interpolation, Ipp32u antialiasing,            \
                                        int* pSpecSize, int* pInitBufSize);                                  \
    IppStatus ippiResizeNearestInit_##depth(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec);  \
    IppStatus ippiResizeLinearInit_##depth(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec);   \
    IppStatus ippiResizeCubicInit_##depth(IppiSize srcSize, IppiSize dstSize, Ipp32f valueB, Ipp32f valueC,  \
                                          IppiResizeSpec_32f* pSpec, Ipp8u* pInitBuf);                       \
    IppStatus ippiResizeGetBufferSize_##depth(const IppiResizeSpec_32f* pSpec, IppiSize dstSize,             \
                                              Ipp32u numChannels, int* pBufSize);
ZK_IPP_RESIZE_SETUP(8u)
ZK_IPP_RESIZE_SETUP(16u)
#undef ZK_IPP_RESIZE_SETUP

#define ZK_IPP_RESIZE(suffix, T)                                                                             \
    IppStatus ippiResizeNearest_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,                   \
                                         IppiPoint dstOffset, IppiSize dstSize,                              \
                                         const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer);                   \
    IppStatus ippiResizeLinear_##suffix(                                                                     \
        const T* pSrc, int srcStep, T* pDst, int dstStep, IppiPoint dstOffset, IppiSize dstSize,             \
        IppiBorderType border, const T* pBorderValue, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer);      \
    IppStatus ippiResizeCubic_##suffix(                                                                      \
        const T* pSrc, int srcStep, T* pDst, int dstStep, IppiPoint dstOffset, IppiSize dstSize,             \
        IppiBorderType border, const T* pBorderValue, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer);
ZK_IPP_RESIZE(8u_C1R, Ipp8u)
ZK_IPP_RESIZE(8u_C3R, Ipp8u)
ZK_IPP_RESIZE(8u_C4R, Ipp8u)
ZK_IPP_RESIZE(16u_C1R, Ipp16u)
ZK_IPP_RESIZE(16u_C3R, Ipp16u)
#undef ZK_IPP_RESIZE

// Packed Y0 U Y1 V: the Y samples are resized at full width, U and V at half
// width (an odd width's last Y has no chroma of its own). Even widths only
// (ippStsSizeErr otherwise); nearest or linear.
IppStatus ippiResizeYUV422GetSize(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                                  Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize);
IppStatus ippiResizeYUV422NearestInit(IppiSize srcSize, IppiSize dstSize, IppiResizeYUV422Spec* pSpec);
IppStatus ippiResizeYUV422LinearInit(IppiSize srcSize, IppiSize dstSize, IppiResizeYUV422Spec* pSpec);
IppStatus ippiResizeYUV422GetBufSize(const IppiResizeYUV422Spec* pSpec, IppiSize dstSize, int* pBufSize);
IppStatus ippiResizeYUV422Nearest_8u_C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                         IppiPoint dstOffset, IppiSize dstSize,
                                         const IppiResizeYUV422Spec* pSpec, Ipp8u* pBuffer);
IppStatus ippiResizeYUV422Linear_8u_C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                        const Ipp8u* pBorderValue, const IppiResizeYUV422Spec* pSpec,
                                        Ipp8u* pBuffer);

// ---- 3 x 3 sharpening ---------------------------------------------------------------------------------
// dst = (16 c - the 8 neighbours) / 8, rounded half to even and saturated;
// neighbours outside the ROI replicate the ROI's own edge pixels (memory
// outside the ROI is never read). AC4 leaves the fourth byte unwritten.
IppStatus ippiFilterSharpenBorderGetBufferSize(IppiSize roiSize, IppiMaskSize mask, IppDataType dataType,
                                               int numChannels, int* pBufferSize);
IppStatus ippiFilterSharpenBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                         IppiSize roiSize, IppiMaskSize mask, IppiBorderType borderType,
                                         Ipp8u borderValue, Ipp8u* pBuffer);
IppStatus ippiFilterSharpenBorder_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize, IppiMaskSize mask, IppiBorderType borderType,
                                          const Ipp8u* pBorderValue, Ipp8u* pBuffer);

// ---- HLS ----------------------------------------------------------------------------------------------
// Packed H, L, S bytes (H 0 .. 255 for 0 .. 360 degrees, both ends red;
// L and S 0 .. 255 for 0 .. 1) to planes B, G, R.
IppStatus ippiHLSToBGR_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep,
                                IppiSize roiSize);

} // extern "C"
