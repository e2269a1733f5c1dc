/*
 * Rotates an image with IPP's nearest-neighbour affine warp into an output just large enough for
 * the whole rotated picture. ComputeGeometry derives both the transform and the output size, and
 * GetOutputDimension and DoExecute share it, so the size announced beforehand is the size
 * produced. DoExecute then clears the output, prepares the warp's spec and work buffer, and picks
 * the warp call by pixel format. Failing IPP calls become exceptions through Check, and the two
 * IPP blocks are released on success and on failure.
 */
#include "filters/FltRotate.h"

#include "driver/ImageBuffer.h"
#include "ipp/ipp.h"

#include <cmath>
#include <cstring>

namespace zk {

namespace {

constexpr const char* kExecute = "zk::CFltRotate::DoExecute";

// Any status but ippStsNoErr raises, so IPP's positive warning codes end the call just as its
// negative error codes do.
void Check(IppStatus status, const char* function, const char* call) {
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}

// Turns the distance between the first and the last pixel position into a pixel count, hence the +
// 1: a span of 99.0 gives 100, and 99.7 is cut to 99 and gives 100 too. The negated comparison
// also catches NaN, for which every ordinary comparison is false.
int TruncatedExtent(double span) {
    // A span beyond the 32-bit range cannot be an image size.
    if (!(std::fabs(span) < 2147483646.0))
        CFltBase::ThrowImageProcessingException("Rotation filter: the rotated image would be too large");
    // The limit keeps both the cast and the + 1 inside int: the largest span let through is cut to
    // 2147483645 and gives 2147483646.
    return std::abs(static_cast<int>(span)) + 1;
}

} // namespace

CFltRotate::CFltRotate()
    : CFltBase("Rotate", false) {
    // Each format listed here has a case in DoExecute's switch. One added here alone would end in
    // the default branch and throw.
    for (int f : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16, ibpfBGR888Packed,
                  ibpfRGB888Packed, ibpfRGB101010Packed, ibpfRGB121212Packed, ibpfRGB141414Packed,
                  ibpfRGB161616Packed, ibpfRGBx888Packed, ibpfRGB888Planar, ibpfRGBx888Planar,
                  ibpfYUV444_UYVPacked, ibpfYUV444_UYV_10Packed, ibpfYUV444Packed, ibpfYUV444_10Packed})
        AddSupportedFormat(f);
}

// Works in two passes: the first transform rotates about the middle and serves only to measure the
// bounding box, the second overwrites it with the same rotation moved to the box's corner.
// `function` is the caller's name, reported when an IPP call fails.
CFltRotate::Geometry CFltRotate::ComputeGeometry(int w, int h, double angle, const char* function) {
    Geometry g{};
    // Integer division puts the centre on a whole pixel: widths 4 and 5 both give 2.
    const double cx = static_cast<double>(w / 2), cy = static_cast<double>(h / 2);
    double xShift = 0, yShift = 0;
    Check(ippiGetRotateShift(cx, cy, angle, &xShift, &yShift), function, "ippiGetRotateShift");
    Check(ippiGetRotateTransform(angle, xShift, yShift, g.coeffs), function, "ippiGetRotateTransform");
    double bound[2][2];
    Check(ippiGetAffineBound(IppiRect{0, 0, w, h}, bound, g.coeffs), function, "ippiGetAffineBound");
    // With a box starting at (-12.5, 3) the shift grows by 12.5 in x and drops by 3 in y, which
    // puts the corner at (0, 0). Without this, the part at negative coordinates would fall outside
    // the output.
    Check(ippiGetRotateTransform(angle, xShift - bound[0][0], yShift - bound[0][1], g.coeffs), function,
          "ippiGetRotateTransform");
    g.width = TruncatedExtent(bound[1][0] - bound[0][0]);
    g.height = TruncatedExtent(bound[1][1] - bound[0][1]);
    return g;
}

void CFltRotate::GetOutputDimension(const CImageLayout2D* layout, int* width, int* height) const {
    // With no layout the targets keep their old values, so a caller must not rely on them being
    // set.
    if ((!width && !height) || !layout)
        return;
    const Geometry g =
        ComputeGeometry(layout->GetWidth(), layout->GetHeight(), angle, "zk::CFltRotate::GetOutputDimension");
    if (width)
        *width = g.width;
    if (height)
        *height = g.height;
}

// The pointers are taken by reference and cleared, so a second call on the same pair does nothing.
void CFltRotate::FreeWarpBuffers(unsigned char*& spec, unsigned char*& buffer) {
    if (spec) {
        ippFree(spec);
        spec = nullptr;
    }
    if (buffer) {
        ippFree(buffer);
        buffer = nullptr;
    }
}

CImageLayout2D* CFltRotate::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    const int w = input->GetWidth(), h = input->GetHeight();
    if (w < 2 || h < 2)
        ThrowImageProcessingException("Rotation filter requires an input image with at least 2x2 pixels");
    const Geometry g = ComputeGeometry(w, h, angle, kExecute);
    const int format = input->GetPixelFormat();
    SetOutputFormat(format);
    OutputBuffer out(*this, driver, request, GetOutputFormat(), g.width, g.height);
    CImageLayout2D* output = out.Layout();
    // The planar case below warps planes 0 to 2 only; whatever else the buffer holds, line padding
    // included, keeps the zeros written here.
    std::memset(output->GetBufferPointer(), 0, output->GetDataSize());
    if (output != input)
        output->CopyAttributes(*input);

    const int srcStep = input->GetLinePitch(0), dstStep = output->GetLinePitch(0);
    // Formats of 10 to 16 bits per channel are warped as 16-bit words. The type must agree with
    // the 8u or 16u call chosen in the switch, because the spec is built for it.
    const IppDataType type = CImageLayout2D::GetChannelBitDepth(format, 0) <= 8 ? ipp8u : ipp16u;
    const int channels = format == ibpfRGBx888Packed ? 4 : input->GetLayoutChannelCount();
    // Declared outside the try block so that the handler can release whichever of the two was
    // already allocated.
    unsigned char* spec = nullptr;
    unsigned char* buffer = nullptr;
    try {
        const IppiSize srcSize{w, h}, dstSize{g.width, g.height};
        int specSize = 0, initSize = 0;
        // The IPP calls depend on each other in this order: the spec's size, the spec itself, then
        // the work buffer's size, which is read from the initialised spec.
        Check(ippiWarpAffineGetSize(srcSize, dstSize, type, g.coeffs, ippNearest, ippWarpForward,
                                    ippBorderConst, &specSize, &initSize),
              kExecute, "ippiWarpAffineGetSize");
        spec = static_cast<unsigned char*>(ippMalloc(specSize));
        // Planar images are warped one plane at a time with the C1R call, so their spec is made
        // for one channel whatever the layout's count is.
        const int warpChannels = format == ibpfRGB888Planar || format == ibpfRGBx888Planar ? 1 : channels;
        const Ipp64f zeros[4] = {0, 0, 0, 0};
        Check(ippiWarpAffineNearestInit(srcSize, dstSize, type, g.coeffs, ippWarpForward, warpChannels,
                                        ippBorderConst, zeros, 0, reinterpret_cast<IppiWarpSpec*>(spec)),
              kExecute, "ippiWarpAffineNearestInit");
        int bufferSize = 0;
        Check(ippiWarpGetBufferSize(reinterpret_cast<IppiWarpSpec*>(spec), dstSize, &bufferSize), kExecute,
              "ippiWarpGetBufferSize");
        buffer = static_cast<unsigned char*>(ippMalloc(bufferSize));
        const auto* ws = reinterpret_cast<const IppiWarpSpec*>(spec);
        unsigned char* src = input->GetBufferPointer();
        unsigned char* dst = output->GetBufferPointer();
        // A zero offset together with the full dstSize makes one call cover the whole output,
        // without tiling.
        const IppiPoint origin{0, 0};
        // Only the sample pointers change type for 16-bit data; IPP still takes the steps in
        // bytes.
        auto* src16 = reinterpret_cast<const Ipp16u*>(src);
        auto* dst16 = reinterpret_cast<Ipp16u*>(dst);
        switch (format) {
        case ibpfMono8:
            Check(ippiWarpAffineNearest_8u_C1R(src, srcStep, dst, dstStep, origin, dstSize, ws, buffer),
                  kExecute, "ippiWarpAffineNearest_8u_C1R");
            break;
        case ibpfMono10:
        case ibpfMono12:
        case ibpfMono14:
        case ibpfMono16:
            Check(ippiWarpAffineNearest_16u_C1R(src16, srcStep, dst16, dstStep, origin, dstSize, ws, buffer),
                  kExecute, "ippiWarpAffineNearest_16u_C1R");
            break;
        case ibpfRGBx888Packed:
            Check(ippiWarpAffineNearest_8u_C4R(src, srcStep, dst, dstStep, origin, dstSize, ws, buffer),
                  kExecute, "ippiWarpAffineNearest_8u_C4R");
            break;
        case ibpfRGB888Packed:
        case ibpfBGR888Packed:
        case ibpfYUV444_UYVPacked:
        case ibpfYUV444Packed:
            Check(ippiWarpAffineNearest_8u_C3R(src, srcStep, dst, dstStep, origin, dstSize, ws, buffer),
                  kExecute, "ippiWarpAffineNearest_8u_C3R");
            break;
        case ibpfRGB101010Packed:
        case ibpfRGB121212Packed:
        case ibpfRGB141414Packed:
        case ibpfRGB161616Packed:
        case ibpfYUV444_UYV_10Packed:
        case ibpfYUV444_10Packed:
            Check(ippiWarpAffineNearest_16u_C3R(src16, srcStep, dst16, dstStep, origin, dstSize, ws, buffer),
                  kExecute, "ippiWarpAffineNearest_16u_C3R");
            break;
        case ibpfRGB888Planar:
        case ibpfRGBx888Planar:
            // One spec and one work buffer serve all three planes, as they share size and
            // transform; only the offsets and pitches differ.
            for (int plane = 0; plane < 3; ++plane)
                Check(ippiWarpAffineNearest_8u_C1R(src + GetLayoutChannelOffset(*input, plane),
                                                   input->GetLinePitch(plane),
                                                   dst + GetLayoutChannelOffset(*output, plane),
                                                   output->GetLinePitch(plane), origin, dstSize, ws, buffer),
                      kExecute, "ippiWarpAffineNearest_8u_C1R");
            break;
        default:
            // Thrown inside the try block, so the spec and the work buffer are released here too.
            throw EInvalidInputFormat(GetName());
        }
    } catch (...) {
        // The output guard releases the output buffer.
        FreeWarpBuffers(spec, buffer);
        throw;
    }
    // Comes after the last warp call, since src points into the input's buffer until then.
    input->UnlockBuffer();
    FreeWarpBuffers(spec, buffer);
    return out.Commit();
}

} // namespace zk
