/*
 * Sharpens an image in two parts: SharpenInterior filters all lines but the first and the last,
 * then CopyBorder puts the unsharpened outer frame over the result. DoExecute stores the image
 * size in region_, which the other methods read, and sets up the output before it chooses a path.
 * Mono8 images and the all-channel colour method go straight from input to output. The luminance
 * method converts to YUV through the two intermediate layouts, sharpens Y with Mono8 and converts
 * back, using the input's own buffer as scratch space.
 */
#include "filters/FltSharpen.h"

#include "driver/BufferInstallationScope.h"
#include "driver/Driver.h"

#include <string>

namespace zk {

namespace {

void Check(IppStatus status, const char* function, const char* call) {
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}

// Sharpens the lines 1 .. h - 2 with their own edge replicated.
void SharpenInterior(const char* function, const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                     IppiSize region, int channels) {
    const IppiSize inner{region.width, region.height - 2};
    int size = 0;
    Check(ippiFilterSharpenBorderGetBufferSize(inner, ippMskSize3x3, ipp8u, channels, &size), function,
          "ippiFilterSharpenBorderGetBufferSize");
    Ipp8u* buffer = static_cast<Ipp8u*>(ippMalloc(size));
    IppStatus status;
    const char* call;
    if (channels == 1) {
        status = ippiFilterSharpenBorder_8u_C1R(src + srcStep, srcStep, dst + dstStep, dstStep, inner,
                                                ippMskSize3x3, ippBorderRepl, 0, buffer);
        call = "ippiFilterSharpenBorder_8u_C1R";
    } else {
        // The AC4 variant filters the first three channels and does not write the fourth.
        status = ippiFilterSharpenBorder_8u_AC4R(src + srcStep, srcStep, dst + dstStep, dstStep, inner,
                                                 ippMskSize3x3, ippBorderRepl, nullptr, buffer);
        call = "ippiFilterSharpenBorder_8u_AC4R";
    }
    // Freed before the status is checked, because Check may throw and the block would then leak.
    ippFree(buffer);
    Check(status, function, call);
}

} // namespace

// The list may be null as long as the luminance method is not used; it is checked there, not here.
CFltSharpen::CFltSharpen(std::vector<CImageLayout2D*>* intermediate)
    : CFltBase("Sharpen", false)
    , region_(new IppiSize{0, 0})
    , intermediate_(intermediate) {
    AddSupportedFormat(ibpfMono8);
    AddSupportedFormat(ibpfRGBx888Packed);
}

CFltSharpen::~CFltSharpen() {
    delete region_;
}

// region_ must be set before any of the sharpening methods runs, and the OutputBuffer must exist
// before the two colour methods, which fetch their destination with GetCurrentOutput.
CImageLayout2D* CFltSharpen::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    *region_ = {input->GetWidth(), input->GetHeight()};
    SetOutputFormat(input->GetPixelFormat());
    const int format = GetOutputFormat();
    if (format != ibpfMono8 && format != ibpfRGBx888Packed)
        throw EInvalidOutputFormat("Invalid output format(" + CImageLayout2D::GetPixelFormatAsString(format) +
                                   ") reached filter " + GetName());
    OutputBuffer out(*this, driver, request, format, region_->width, region_->height);
    if (out.Layout() != input)
        out.Layout()->CopyAttributes(*input);
    // `method` matters for colour only: Mono8 images ignore it, and any value other than 1
    // sharpens all colour channels.
    if (format == ibpfMono8)
        Mono8(input, out.Layout());
    else if (method == 1)
        RGBx888Packed_YMethod(input, driver);
    else
        RGBx888Packed(input);
    input->UnlockBuffer();
    return out.Commit();
}

// Also serves the luminance method, with the Y plane as source and the input image as destination.
// It therefore handles one byte per pixel and must not look at either layout's format.
void CFltSharpen::Mono8(CImageLayout2D* source, CImageLayout2D* destination) {
    SharpenInterior("zk::CFltSharpen::Mono8", source->GetBufferPointer(), source->GetLinePitch(0),
                    destination->GetBufferPointer(), destination->GetLinePitch(0), *region_, 1);
    CopyBorder(ippiCopy_8u_C1R, source, destination, region_->width - 1);
}

void CFltSharpen::RGBx888Packed(CImageLayout2D* source) {
    CImageLayout2D* destination = GetCurrentOutput();
    SharpenInterior("zk::CFltSharpen::RGBx888Packed", source->GetBufferPointer(), source->GetLinePitch(0),
                    destination->GetBufferPointer(), destination->GetLinePitch(0), *region_, 4);
    // The offset is in bytes and points at the first byte of the last pixel: a width of 640 gives
    // 2556.
    CopyBorder(ippiCopy_8u_C4R, source, destination, 4 * region_->width - 4);
}

// Data runs from source to i0 (packed RGB), to i1 (Y, U and V planes), then Y sharpened back into
// source, and finally source's Y with i1's chroma into the output. The source's picture is lost on
// the way.
void CFltSharpen::RGBx888Packed_YMethod(CImageLayout2D* source, CDriver* driver) {
    static constexpr const char* kFunction = "zk::CFltSharpen::RGBx888Packed_YMethod";
    const int w = region_->width, h = region_->height;
    if (!intermediate_ || intermediate_->size() < 2 || !(*intermediate_)[0] || !(*intermediate_)[1])
        RaiseInternalException(kFunction, "(no intermediate layouts)");
    CImageLayout2D& i0 = *(*intermediate_)[0];
    CImageLayout2D& i1 = *(*intermediate_)[1];
    // Both scopes last until the method returns, which the pointers in `planes` need, as they lead
    // into i1's buffer up to the final conversion.
    BufferInstallationScope yuv(*driver, i1, ibpfYUV444Planar, w, h);
    BufferInstallationScope rgb(*driver, i0, ibpfRGBx888Packed, w, h);
    // Drops the fourth byte, since the YUV conversion takes three-channel pixels. The result fits
    // i0 easily: 640 pixels fill 1920 of at least 2560 bytes per line.
    Check(ippiCopy_8u_AC4C3R(source->GetBufferPointer(), source->GetLinePitch(0), i0.GetBufferPointer(),
                             i0.GetLinePitch(0), {w, h}),
          kFunction, "ippiCopy_8u_AC4C3R");
    Ipp8u* planes[3];
    int steps[3];
    for (int c = 0; c < 3; ++c) {
        // i1 is laid out as 4:4:4, so its chroma planes have room to spare: at width 640 the 4:2:2
        // conversion fills 320 bytes of each chroma line.
        const std::int64_t offset =
            c == 0 ? 0
                   : CImageLayout2D::GetChannelOffset(i1.GetPixelFormat(), i1.GetLinePitch(0), h,
                                                      i1.GetLayoutChannelCount(), c);
        planes[c] = i1.GetBufferPointer() + offset;
        steps[c] = i1.GetLinePitch(c);
    }
    Check(ippiRGBToYUV422_8u_C3P3R(i0.GetBufferPointer(), i0.GetLinePitch(0), planes, steps, {w, h}),
          kFunction, "ippiRGBToYUV422_8u_C3P3R");
    // The sharpened Y goes into the input's own buffer, so everything the
    // last two calls need is checked before the input is touched: a failure
    // then leaves the input as it came.
    CImageLayout2D* output = GetCurrentOutput();
    // Raises what Mono8's filter would run into, under Mono8's name, but while the source is still
    // intact.
    if (h < 3)
        RaiseInternalExceptionWithCode("zk::CFltSharpen::Mono8", ippStsSizeErr,
                                       "(ippiFilterSharpenBorder_8u_C1R)");
    if (!source->GetBufferPointer() || !output || !output->GetBufferPointer() || !planes[1] || !planes[2])
        RaiseInternalExceptionWithCode(kFunction, ippStsNullPtrErr, "(ippiYUV422ToRGB_8u_P3AC4R)");
    if (source->GetLinePitch(0) < 1 || steps[1] < 1 || steps[2] < 1 || output->GetLinePitch(0) < 1)
        RaiseInternalExceptionWithCode(kFunction, ippStsStepErr, "(ippiYUV422ToRGB_8u_P3AC4R)");
    // Y needs one byte per pixel where the source has four, so at width 640 it takes the first 640
    // bytes of each line at the source's own pitch.
    Mono8(&i1, source);
    const Ipp8u* back[3] = {source->GetBufferPointer(), planes[1], planes[2]};
    int backSteps[3] = {source->GetLinePitch(0), steps[1], steps[2]};
    Check(ippiYUV422ToRGB_8u_P3AC4R(back, backSteps, output->GetBufferPointer(), output->GetLinePitch(0),
                                    {w, h}),
          kFunction, "ippiYUV422ToRGB_8u_P3AC4R");
}

// `copy` fixes the pixel size, so the region's width counts pixels while lastColumnOffset counts
// bytes; the two must match.
void CFltSharpen::CopyBorder(CopyFn copy, CImageLayout2D* source, CImageLayout2D* destination,
                             int lastColumnOffset) {
    static constexpr const char* kFunction = "zk::CFltSharpen::CopyBorder";
    const int w = region_->width, h = region_->height;
    const int ss = source->GetLinePitch(0), ds = destination->GetLinePitch(0);
    const Ipp8u* s = source->GetBufferPointer();
    Ipp8u* d = destination->GetBufferPointer();
    Check(copy(s, ss, d, ds, {w, 1}), kFunction, "pFn");
    // The cast makes the product 64-bit: 50000 lines at a pitch of 50000 bytes give an offset of
    // 2499950000, beyond the range of int.
    Check(copy(s + static_cast<std::ptrdiff_t>(h - 1) * ss, ss, d + static_cast<std::ptrdiff_t>(h - 1) * ds,
               ds, {w, 1}),
          kFunction, "pFn");
    // The columns run over the full height, so the four corners are simply copied twice with the
    // same values.
    Check(copy(s, ss, d, ds, {1, h}), kFunction, "pFn");
    Check(copy(s + lastColumnOffset, ss, d + lastColumnOffset, ds, {1, h}), kFunction, "pFn");
}

} // namespace zk
