// Rotation geometry and the nearest-neighbour affine warp.
#include "Common.h"
#include "FilterKernels.h"

#include <cmath>
#include <cstring>

namespace {

// Sine and cosine of an angle in degrees, exact at multiples of 90 degrees
// so that quarter turns map pixel centres onto pixel centres.
void SinCos(double angle, double& s, double& c) {
    // fmod keeps the sign of the angle, so -90 stays -90 here and the next step turns it into 270.
    // The exact comparisons below rely on this reduction to one turn.
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360.0;
    if (a == 0.0) {
        s = 0.0, c = 1.0;
    } else if (a == 90.0) {
        s = 1.0, c = 0.0;
    } else if (a == 180.0) {
        s = 0.0, c = -1.0;
    } else if (a == 270.0) {
        s = -1.0, c = 0.0;
    } else {
        // std::cos of the rounded value of pi / 2 is about 6e-17 rather than 0, which is why
        // quarter turns do not come through here.
        const double r = a * (3.14159265358979323846 / 180.0);
        s = std::sin(r);
        c = std::cos(r);
    }
}

constexpr unsigned kWarpMagic = 0x57415250u; // "WARP"

// Layout behind the opaque IppiWarpSpec that callers allocate. ippiWarpAffineGetSize reports its
// size, ippiWarpAffineNearestInit fills it and Warp only reads it. It holds values and no
// pointers. The magic, dataType and channels fields let Warp refuse memory that was not
// initialised or was set up for another pixel format.
struct WarpSpec {
    unsigned magic;
    int dataType;
    int channels;
    IppiSize src;
    IppiSize dst;
    double inverse[2][3]; // destination position to source position
    double border[4];
};

// Inverts the 2 x 2 part by its determinant, then carries the translation through that result, so
// inv[.][0] and inv[.][1] must be set before inv[.][2]. With a scale of 2 on both axes and an x
// shift of 10, det is 4, inv[0][0] is 0.5 and inv[0][2] is -5, so destination x 14 comes from
// source x 2. Returns false for a determinant that is not finite or is below 1e-12 in size, and
// for a translation that overflows; inv may be partly written by then.
bool Invert(const double c[2][3], double inv[2][3]) {
    const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    inv[0][0] = c[1][1] / det;
    inv[0][1] = -c[0][1] / det;
    inv[1][0] = -c[1][0] / det;
    inv[1][1] = c[0][0] / det;
    inv[0][2] = -(inv[0][0] * c[0][2] + inv[0][1] * c[1][2]);
    inv[1][2] = -(inv[1][0] * c[0][2] + inv[1][1] * c[1][2]);
    return std::isfinite(inv[0][2]) && std::isfinite(inv[1][2]);
}

bool Finite(const double c[2][3]) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(c[i][j]))
                return false;
    return true;
}

// Walks the destination and maps each pixel back through the stored inverse, so every ROI pixel is
// written once, with either a source pixel or the border, and no holes appear. There are two
// routes to the same result: blocks of offsets from WarpOffsets, or scalar code when byte offsets
// might not fit 32 bits.
template <class T, int CH>
IppStatus Warp(const T* src, int srcStep, T* dst, int dstStep, IppiPoint offset, IppiSize roi,
               const IppiWarpSpec* pSpec, int dataType) {
    if (const IppStatus st = zkipp::Check({src, dst, pSpec}, roi, {srcStep, dstStep}))
        return st;
    // The spec may be read only after Check has seen pSpec, and its other fields mean something
    // only once the magic matches.
    const auto* spec = reinterpret_cast<const WarpSpec*>(pSpec);
    if (spec->magic != kWarpMagic || spec->dataType != dataType || spec->channels != CH)
        return ippStsContextMatchErr;
    // The ROI must lie within the destination size given at initialisation: with a width of 640,
    // offset 600 and ROI width 41 are refused, since 641 exceeds 640.
    if (offset.x < 0 || offset.y < 0 || offset.x + roi.width > spec->dst.width ||
        offset.y + roi.height > spec->dst.height)
        return ippStsSizeErr;
    const double(*m)[3] = spec->inverse;
    const int w = spec->src.width, h = spec->src.height;
    // A source position p is inside when -0.5 <= p < size - 0.5; then the
    // nearest pixel is trunc(p + 0.5).
    const double xHi = w - 0.5, yHi = h - 0.5;
    T border[CH];
    // Border values are converted once per call, not per pixel. lround takes halves away from
    // zero, so 2.5 becomes 3, unlike the half-to-even rounding of the row kernels.
    for (int c = 0; c < CH; ++c)
        border[c] = zkipp::Saturate<T>(static_cast<std::int64_t>(std::lround(spec->border[c])));
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    // WarpOffsets returns 32-bit byte offsets and leaves it to the caller to keep h * step below
    // 2^31. The product is formed in 64 bits so that the test itself cannot overflow.
    if (static_cast<std::int64_t>(h) * srcStep < INT32_MAX) {
        // Source offsets of a block of pixels from the vector kernel, then
        // the copies.
        constexpr int kBlock = 256;
        std::int32_t offsets[kBlock];
        for (int y = 0; y < roi.height; ++y) {
            const int dy = offset.y + y;
            T* out = zkipp::Row(dst, dstStep, dy) + static_cast<std::ptrdiff_t>(offset.x) * CH;
            // A ROI 600 pixels wide is done as blocks of 256, 256 and 88. out is not reset between
            // blocks, as the inner loop moves it on by CH for each pixel.
            for (int x0 = 0; x0 < roi.width; x0 += kBlock) {
                const int n = std::min(kBlock, roi.width - x0);
                zkipp::kernels::WarpOffsets(&m[0][0], offset.x + x0, dy, static_cast<size_t>(n), w, h,
                                            srcStep, static_cast<int>(sizeof(T)) * CH, offsets);
                for (int i = 0; i < n; ++i, out += CH) {
                    // A negative offset (-1) marks a position outside the source. The continue
                    // still runs the loop's out += CH, so later pixels stay aligned.
                    if (offsets[i] < 0) {
                        for (int c = 0; c < CH; ++c)
                            out[c] = border[c];
                        continue;
                    }
                    // Offsets count bytes, hence the unsigned char base: with a step of 100 and
                    // three 8-bit channels, source pixel (2, 1) is at 100 + 6 = 106.
                    const T* in = reinterpret_cast<const T*>(bytes + offsets[i]);
                    for (int c = 0; c < CH; ++c)
                        out[c] = in[c];
                }
            }
        }
        return ippStsNoErr;
    }
    for (int y = 0; y < roi.height; ++y) {
        const int dy = offset.y + y;
        T* out = zkipp::Row(dst, dstStep, dy) + static_cast<std::ptrdiff_t>(offset.x) * CH;
        for (int x = 0; x < roi.width; ++x, out += CH) {
            const int dx = offset.x + x;
            // The terms are summed in the same order as WarpOffsets documents. Another order could
            // round differently and pick another pixel near a boundary, making the result depend
            // on image size.
            const double sx = m[0][0] * dx + m[0][1] * dy + m[0][2];
            const double sy = m[1][0] * dx + m[1][1] * dy + m[1][2];
            // The range test comes before the casts because converting an out-of-range double to
            // int is undefined. A NaN fails it and gets the border. Since sx + 0.5 is not negative
            // here, truncation rounds down: for w = 4, sx = 1.5 gives pixel 2, -0.5 gives pixel 0
            // and 3.5 is already outside.
            if (sx >= -0.5 && sx < xHi && sy >= -0.5 && sy < yHi) {
                const int ix = static_cast<int>(sx + 0.5), iy = static_cast<int>(sy + 0.5);
                const T* in = zkipp::Row(src, srcStep, iy) + static_cast<std::ptrdiff_t>(ix) * CH;
                for (int c = 0; c < CH; ++c)
                    out[c] = in[c];
            } else {
                for (int c = 0; c < CH; ++c)
                    out[c] = border[c];
            }
        }
    }
    return ippStsNoErr;
}

} // namespace

extern "C" {

// Finds the shift that keeps the centre in place under the matrix of ippiGetRotateTransform. For
// centre (2, 1) and 90 degrees, s = 1 and c = 0 give the shift (1, 3); the transform then maps (2,
// 1) to (1 + 1, -2 + 3) = (2, 1). The signs of s here and there must change together.
IppStatus ippiGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift) {
    if (!xShift || !yShift)
        return ippStsNullPtrErr;
    double s, c;
    SinCos(angle, s, c);
    *xShift = xCenter - (xCenter * c + yCenter * s);
    *yShift = yCenter - (-xCenter * s + yCenter * c);
    return ippStsNoErr;
}

IppStatus ippiGetRotateTransform(double angle, double xShift, double yShift, double coeffs[2][3]) {
    if (!coeffs)
        return ippStsNullPtrErr;
    // fmod of an infinite angle is NaN, which would otherwise spread into the coefficients.
    if (!std::isfinite(angle))
        return ippStsBadArgErr;
    double s, c;
    SinCos(angle, s, c);
    coeffs[0][0] = c, coeffs[0][1] = s, coeffs[0][2] = xShift;
    coeffs[1][0] = -s, coeffs[1][1] = c, coeffs[1][2] = yShift;
    return ippStsNoErr;
}

// An affine map takes its extremes over a rectangle at the corners, so four points suffice.
// bound[0] receives the smallest x and y, bound[1] the largest. A 4 x 3 ROI at the origin turned
// by 90 degrees without shift gives (0, -3) and (2, 0).
IppStatus ippiGetAffineBound(IppiRect srcRoi, double bound[2][2], const double coeffs[2][3]) {
    if (!bound || !coeffs)
        return ippStsNullPtrErr;
    if (srcRoi.width < 1 || srcRoi.height < 1)
        return ippStsSizeErr;
    if (!Finite(coeffs))
        return ippStsCoeffErr;
    // Corners are pixel centres, hence the - 1: x = 0 with width 4 spans 0 to 3. Adding in double
    // avoids int overflow for large origins.
    const double xs[2] = {static_cast<double>(srcRoi.x), static_cast<double>(srcRoi.x) + srcRoi.width - 1};
    const double ys[2] = {static_cast<double>(srcRoi.y), static_cast<double>(srcRoi.y) + srcRoi.height - 1};
    bound[0][0] = bound[0][1] = INFINITY;
    bound[1][0] = bound[1][1] = -INFINITY;
    for (double x : xs)
        for (double y : ys) {
            const double tx = coeffs[0][0] * x + coeffs[0][1] * y + coeffs[0][2];
            const double ty = coeffs[1][0] * x + coeffs[1][1] * y + coeffs[1][2];
            bound[0][0] = std::fmin(bound[0][0], tx);
            bound[0][1] = std::fmin(bound[0][1], ty);
            bound[1][0] = std::fmax(bound[1][0], tx);
            bound[1][1] = std::fmax(bound[1][1], ty);
        }
    return ippStsNoErr;
}

IppStatus ippiWarpAffineGetSize(IppiSize srcSize, IppiSize dstSize, IppDataType dataType,
                                const double coeffs[2][3], IppiInterpolationType interpolation,
                                IppiWarpDirection direction, IppiBorderType borderType, int* pSpecSize,
                                int* pInitBufSize) {
    if (!coeffs || !pSpecSize || !pInitBufSize)
        return ippStsNullPtrErr;
    if (srcSize.width < 1 || srcSize.height < 1 || dstSize.width < 1 || dstSize.height < 1)
        return ippStsSizeErr;
    if (dataType != ipp8u && dataType != ipp16u)
        return ippStsBadArgErr;
    if (interpolation != ippNearest)
        return ippStsInterpolationErr;
    if (direction != ippWarpForward)
        return ippStsBadArgErr;
    if (borderType != ippBorderConst)
        return ippStsBorderErr;
    // The inverse is computed only to reject coefficients that initialisation would refuse as
    // well, then dropped.
    double inv[2][3];
    if (!Finite(coeffs) || !Invert(coeffs, inv))
        return ippStsCoeffErr;
    *pSpecSize = static_cast<int>(sizeof(WarpSpec));
    *pInitBufSize = 0;
    return ippStsNoErr;
}

IppStatus ippiWarpAffineNearestInit(IppiSize srcSize, IppiSize dstSize, IppDataType dataType,
                                    const double coeffs[2][3], IppiWarpDirection direction, int numChannels,
                                    IppiBorderType borderType, const Ipp64f* pBorderValue, int smoothEdge,
                                    IppiWarpSpec* pSpec) {
    // The border value is required only for the constant border; with another border type a null
    // here leads to the border error below instead.
    if (!coeffs || !pSpec || (borderType == ippBorderConst && !pBorderValue))
        return ippStsNullPtrErr;
    if (srcSize.width < 1 || srcSize.height < 1 || dstSize.width < 1 || dstSize.height < 1)
        return ippStsSizeErr;
    // Limiting the channels to 1, 3 or 4 also keeps the copy into border[4] within bounds.
    if ((dataType != ipp8u && dataType != ipp16u) || direction != ippWarpForward || smoothEdge != 0 ||
        (numChannels != 1 && numChannels != 3 && numChannels != 4))
        return ippStsBadArgErr;
    if (borderType != ippBorderConst)
        return ippStsBorderErr;
    // The spec is built in a zeroed local and copied out at the end, so a failing call leaves the
    // caller's memory untouched.
    WarpSpec spec{};
    if (!Finite(coeffs) || !Invert(coeffs, spec.inverse))
        return ippStsCoeffErr;
    spec.magic = kWarpMagic;
    spec.dataType = dataType;
    spec.channels = numChannels;
    spec.src = srcSize;
    spec.dst = dstSize;
    for (int c = 0; c < numChannels; ++c)
        spec.border[c] = pBorderValue[c];
    std::memcpy(static_cast<void*>(pSpec), &spec, sizeof spec);
    return ippStsNoErr;
}

// The destination size is only checked for being positive; the reported size does not depend on
// it.
IppStatus ippiWarpGetBufferSize(const IppiWarpSpec* pSpec, IppiSize dstSize, int* pBufSize) {
    if (!pSpec || !pBufSize)
        return ippStsNullPtrErr;
    if (dstSize.width < 1 || dstSize.height < 1)
        return ippStsSizeErr;
    if (reinterpret_cast<const WarpSpec*>(pSpec)->magic != kWarpMagic)
        return ippStsContextMatchErr;
    *pBufSize = 64; // the warp needs no scratch; a block of 1 or more keeps callers' checks simple
    return ippStsNoErr;
}

// Each entry point ties a sample type and channel count to the matching data type tag, so a spec
// made for another format yields ippStsContextMatchErr. pBuffer must not be null, but it is not
// passed on to Warp.
#define ZK_IPP_WARP(suffix, T, CH, TYPE)                                                                     \
    IppStatus ippiWarpAffineNearest_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,               \
                                             IppiPoint dstRoiOffset, IppiSize dstRoiSize,                    \
                                             const IppiWarpSpec* pSpec, Ipp8u* pBuffer) {                    \
        if (!pBuffer)                                                                                        \
            return ippStsNullPtrErr;                                                                         \
        return Warp<T, CH>(pSrc, srcStep, pDst, dstStep, dstRoiOffset, dstRoiSize, pSpec, TYPE);             \
    }
ZK_IPP_WARP(8u_C1R, Ipp8u, 1, ipp8u)
ZK_IPP_WARP(8u_C3R, Ipp8u, 3, ipp8u)
ZK_IPP_WARP(8u_C4R, Ipp8u, 4, ipp8u)
ZK_IPP_WARP(16u_C1R, Ipp16u, 1, ipp16u)
ZK_IPP_WARP(16u_C3R, Ipp16u, 3, ipp16u)
#undef ZK_IPP_WARP

} // extern "C"
