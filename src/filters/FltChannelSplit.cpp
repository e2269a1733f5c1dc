/*
 * Splits the image into its components or extracts one of them, writing a mono image whose planes
 * lie below each other (Vertical), beside each other (Horizontal) or alone (ExtractSingle).
 * DoExecute sizes the result with OutputGeometry, takes an output buffer if NeedsBufferFor asks
 * for one, and hands over to DoExecuteChannelSplit or DoExecuteExtractSingle, which choose a copy
 * routine by pixel format. Those two return true when they filled the output and false when the
 * input layout itself is the result, and DoExecute commits or drops the buffer accordingly. The
 * geometry and the copy routines must agree on where each plane lies, so a change to one needs the
 * same change in the other.
 */
#include "filters/FltChannelSplit.h"

#include "driver/ImageBufferPixelFormat.h"
#include "driver/Mono12Packed.h"
#include "filters/FltChannelLoops.h"
#include "foundation/FormatString.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zk {

namespace {

// Attribute key of the Bayer parity. Only its presence is tested here: the planes of a mosaic are
// ordered by position in the 2x2 cell, so the parity value is not read.
constexpr int kBayerParity = 0;
const char* const kSplit = "zk::CFltChannelSplit::DoExecuteChannelSplit";
const char* const kExtract = "zk::CFltChannelSplit::DoExecuteExtractSingle";
// Raised by the split routines when the mode is one they have no plane placement for.
const char* const kInvalidMode = "Invalid channel split mode for this code branch(internal error)";

// Line pitches count bytes while the sample pointers may be 16-bit, so adding a pitch to the typed
// pointer directly would move twice too far. The result must still be aligned for T, which needs
// even pitches for 16-bit samples.
template <class T>
T* Offset(T* p, std::ptrdiff_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + bytes);
}

// Turns a status into an exception naming the function and the call. Every status but ippStsNoErr
// raises, so IPP warnings, which are positive, end the request just as errors do.
void Check(IppStatus status, const char* function, const char* call) {
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}

// Copies every stride-th sample of each line into a dense line. The steps are in bytes and the
// stride in samples; roi is the size of the destination, so the source must reach (width - 1) *
// stride samples into each line. With stride 2 and width 3, samples 0, 2 and 4 become 0, 1 and 2.
// It reports through IppStatus so that it can stand wherever an IPP copy function is expected.
template <class T>
IppStatus Strided(const T* src, int srcStep, T* dst, int dstStep, IppiSize roi, int stride) {
    // All arguments are checked before the loop, because the loop body runs on several threads and
    // may not throw or return a status.
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    // Steps below 1 are refused, so a bottom-up image with a negative pitch cannot be passed.
    if (srcStep < 1 || dstStep < 1)
        return ippStsStepErr;
    ForEachLine(roi.height, [&](int y) {
        const T* s = Offset(src, static_cast<std::ptrdiff_t>(y) * srcStep);
        T* d = Offset(dst, static_cast<std::ptrdiff_t>(y) * dstStep);
        for (int x = 0; x < roi.width; ++x)
            d[x] = s[static_cast<std::ptrdiff_t>(x) * stride];
    });
    return ippStsNoErr;
}

// The formats with one sample per pixel, packed 12-bit included. A Bayer mosaic also has one of
// these formats, so callers must test for Bayer first.
bool IsMono(int format) {
    switch (format) {
    case ibpfMono8:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
    case ibpfMono12Packed_V1:
    case ibpfMono12Packed_V2:
        return true;
    default:
        return false;
    }
}

// These two formats store two pixels in three bytes. A single pixel has no byte address of its
// own, so they need pixel indices where the other formats use pointers and pitches.
bool IsMono12Packed(int format) {
    return format == ibpfMono12Packed_V1 || format == ibpfMono12Packed_V2;
}

// Writers matching the readers of the two packed 12-bit layouts; each
// changes only the nibbles of its own pixel.
void WriteMono12Packed_V1Pixel(unsigned char* data, std::int64_t n, int value) {
    // Pixel n starts at byte 3n / 2 rounded down. Pixel 3 with value 0xABC starts at byte 4: the
    // high nibble of byte 4 becomes C and byte 5 becomes AB. The low nibble of byte 4 belongs to
    // pixel 2 and is kept.
    unsigned char* p = data + n + n / 2;
    if ((n & 1) == 0) {
        p[0] = static_cast<unsigned char>(value & 0xFF);
        p[1] = static_cast<unsigned char>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        p[0] = static_cast<unsigned char>((p[0] & 0x0F) | ((value & 0x0F) << 4));
        p[1] = static_cast<unsigned char>((value >> 4) & 0xFF);
    }
}

void WriteMono12Packed_V2Pixel(unsigned char* data, std::int64_t n, int value) {
    // Differs from V1 in the even pixels, whose high eight bits come first: 0xABC at pixel 0 gives
    // byte 0 = AB and C in the low nibble of byte 1, where V1 gives BC and A. Odd pixels are
    // stored alike in both.
    unsigned char* p = data + (3 * n) / 2;
    if ((n & 1) == 0) {
        p[0] = static_cast<unsigned char>((value >> 4) & 0xFF);
        p[1] = static_cast<unsigned char>((p[1] & 0xF0) | (value & 0x0F));
    } else {
        p[0] = static_cast<unsigned char>((p[0] & 0x0F) | ((value & 0x0F) << 4));
        p[1] = static_cast<unsigned char>((value >> 4) & 0xFF);
    }
}

// Output position of each memory channel of a three-channel packed format
// (the inverse of "position p holds memory channel order[p]").
const int* OrderOf(int format) {
    // Each table at most swaps two entries and so is its own inverse. That lets the split use it
    // to place planes and the extraction use it to find the sample for an index. With kUYV,
    // position 0 is memory channel 1 (Y), position 1 is channel 0 (U) and position 2 is channel 2
    // (V).
    static const int kRGB[3] = {2, 1, 0};
    static const int kBGR[3] = {0, 1, 2};
    static const int kUYV[3] = {1, 0, 2};
    switch (format) {
    case ibpfRGB888Packed:
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        return kRGB;
    case ibpfBGR888Packed:
    case ibpfYUV444Packed:
    case ibpfYUV444_10Packed:
        return kBGR;
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
        return kUYV;
    // Null doubles as the answer "not a three-channel packed format handled by the C3 copies";
    // both callers use it as their branch condition.
    default:
        return nullptr;
    }
}

// Byte (8-bit formats) or sample (10-bit formats) offsets of Y, U, V in a
// 4:2:2 macro-pixel; null for other formats.
const int* YUV422Offsets(int format) {
    // The order is Y, U, V whatever the memory order, so the split can treat both layouts alike.
    // The second luma sample of a macro-pixel is reached by the stride of 2 from the first.
    static const int kYUYV[3] = {0, 1, 3};
    static const int kUYVY[3] = {1, 0, 2};
    switch (format) {
    case ibpfYUV422Packed:
    case ibpfYUV422_10Packed:
        return kYUYV;
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_UYVY_10Packed:
        return kUYVY;
    default:
        return nullptr;
    }
}

bool IsYUV422_10(int format) {
    return format == ibpfYUV422_10Packed || format == ibpfYUV422_UYVY_10Packed;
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

CFltChannelSplit::CFltChannelSplit()
    : CFltPixelProcessingBase("ChannelSplit") {
    // A format listed here also needs its size in OutputGeometry and a branch in both
    // DoExecuteChannelSplit and DoExecuteExtractSingle; a multi-channel format without a branch
    // ends there in EInvalidInputFormat.
    for (int format : {ibpfMono8,
                       ibpfMono10,
                       ibpfMono12,
                       ibpfMono12Packed_V1,
                       ibpfMono12Packed_V2,
                       ibpfMono14,
                       ibpfMono16,
                       ibpfBGR888Packed,
                       ibpfBGR101010Packed_V2,
                       ibpfRGBx888Packed,
                       ibpfRGB888Packed,
                       ibpfRGB101010Packed,
                       ibpfRGB121212Packed,
                       ibpfRGB141414Packed,
                       ibpfRGB161616Packed,
                       ibpfRGB888Planar,
                       ibpfRGBx888Planar,
                       ibpfYUV411_UYYVYY_Packed,
                       ibpfYUV422Packed,
                       ibpfYUV422_10Packed,
                       ibpfYUV422_UYVYPacked,
                       ibpfYUV422_UYVY_10Packed,
                       ibpfYUV444_UYVPacked,
                       ibpfYUV444_UYV_10Packed,
                       ibpfYUV444Packed,
                       ibpfYUV444_10Packed,
                       ibpfYUV422Planar})
        AddSupportedFormat(format);
}

// A planar RGB image already has its planes below each other, so Vertical only relabels the input
// layout. This must match the branch in DoExecuteChannelSplit that returns false without touching
// the output, since the output pointer is null in exactly this case.
bool CFltChannelSplit::NeedsBufferFor(int format) const {
    if (format != ibpfRGB888Planar && format != ibpfRGBx888Planar)
        return true;
    return mode != csmVertical;
}

// Decides from the stored inputFormat, before a layout is at hand; DoExecute asks NeedsBufferFor
// again with the format of the actual layout.
bool CFltChannelSplit::NeedsOutputBuffer() const {
    return IsActive() && NeedsBufferFor(inputFormat);
}

// Computes the output size before any deinterlacing. The parameter c matters in ExtractSingle mode
// alone and must already be clamped to the format's components. A result below one pixel is
// possible for tiny inputs; DoExecute rejects it.
CFltChannelSplit::Geometry CFltChannelSplit::OutputGeometry(const CImageLayout2D& input, bool bayer,
                                                            int c) const {
    const int f = input.GetPixelFormat();
    const int w = input.GetWidth(), h = input.GetHeight();
    // How many times the input size the planes take up in the stacking direction. For 4:2:2 it is
    // 2 and not 3, because the two half-width chroma planes share one block of the input's size.
    int n;
    if (bayer)
        n = 2;
    else if (IsMono(f))
        n = 1;
    else if (f == ibpfRGBx888Packed)
        n = 4;
    else if (YUV422Offsets(f) || f == ibpfYUV422Planar || f == ibpfYUV411_UYYVYY_Packed)
        n = 2;
    else
        n = CImageLayout2D::GetChannelCount(f);
    // For a mosaic n is 2, as each of the four planes has half the width and half the height:
    // 640x480 gives 320x960 for Vertical, 1280x240 for Horizontal and 320x240 for one plane. For
    // plain mono n is 1 and all modes keep the size.
    if (bayer || IsMono(f)) {
        switch (mode) {
        case csmVertical:
            return {w / n, h * n};
        case csmHorizontal:
            return {w * n, h / n};
        default:
            return {w / n, h / n};
        }
    }
    // Width of one extracted component. In 4:2:2 data luma keeps the full width and chroma has
    // half of it. The index follows memory order, so luma is index 0 for YUYV and planar data but
    // index 1 for UYVY: at width 640, index 0 of UYVY is 320 wide.
    int single = w;
    if (f == ibpfYUV422Packed || f == ibpfYUV422Planar || f == ibpfYUV422_10Packed)
        single = c == 0 ? w : w / 2;
    else if (f == ibpfYUV422_UYVYPacked || f == ibpfYUV422_UYVY_10Packed)
        single = c == 1 ? w : w / 2;
    else if (f == ibpfYUV411_UYYVYY_Packed)
        single =
            c == 0 ? w : w / 4 + ((c == 1 && (w % 4 == 1 || w % 4 == 2)) || (c == 2 && w % 4 == 3) ? 1 : 0);
    if (f == ibpfYUV411_UYYVYY_Packed) {
        // A 4:1:1 line takes 12 bits per pixel, so Horizontal needs 3w / 2 columns: 8 pixels give
        // 8 luma, 2 U and 2 V samples, 12 in all.
        switch (mode) {
        case csmVertical:
            // The chroma of every line, U then V, below the luma: (3h + 1) / 2
            // lines hold it also for an odd height.
            return {w, (3 * h + 1) / 2};
        case csmHorizontal:
            return {(3 * w) / 2, h};
        default:
            return {single, h};
        }
    }
    // A 640x480 RGBx image with n = 4 becomes 640x1920 or 2560x480, and a 4:2:2 image with n = 2
    // becomes 640x960 or 1280x480.
    switch (mode) {
    case csmVertical:
        return {w, h * n};
    case csmHorizontal:
        return {w * n, h};
    default:
        return {single, h};
    }
}

// Predicts the size DoExecute will produce, so the Bayer test, the index clamp and the deinterlace
// step must stay the same as there. Without a layout the results are left untouched, and either
// result pointer may be null.
void CFltChannelSplit::GetOutputDimension(const CImageLayout2D* layout, int* width, int* height) const {
    if (!layout)
        return;
    const int format = layout->GetPixelFormat();
    const bool bayer = IsMono(format) && layout->HasAttribute(kBayerParity);
    const int maxIndex =
        (format == ibpfRGBx888Packed || bayer) ? 3 : CImageLayout2D::GetChannelCount(format) - 1;
    Geometry g = OutputGeometry(*layout, bayer, std::clamp<int>(channelIndex, 0, maxIndex));
    // Follows the relabelling at the end of DoExecute: 640x480 is reported as 1280x240.
    if (deinterlace)
        g = {g.width * 2, g.height / 2};
    if (width)
        *width = g.width;
    if (height)
        *height = g.height;
}

CImageLayout2D* CFltChannelSplit::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    const int format = input->GetPixelFormat();
    const int outputFormat = GetMonoFormat(format);
    SetOutputFormat(outputFormat);
    // Both conditions are needed: a parity attribute on a colour layout does not make it a mosaic,
    // and a mono layout without the attribute is copied as it is.
    const bool bayer = IsMono(format) && input->HasAttribute(kBayerParity);
    const int maxIndex =
        (format == ibpfRGBx888Packed || bayer) ? 3 : CImageLayout2D::GetChannelCount(format) - 1;
    // An index beyond the last component selects the last one instead of failing: index 7 on an
    // RGBx image or a mosaic becomes 3.
    const int channel = std::clamp<int>(channelIndex, 0, maxIndex);
    const Geometry g = OutputGeometry(*input, bayer, channel);
    // Checked before a buffer is taken. A mosaic one pixel wide has no complete 2x2 cell and gives
    // width 0, as does the chroma of a 4:2:2 image one pixel wide.
    if (g.width < 1 || g.height < 1)
        RaiseInternalException("zk::CFltChannelSplit::DoExecute",
                               FormatString("an image of %dx%d pixels has no part of at least one pixel",
                                            input->GetWidth(), input->GetHeight()));
    // Stays empty when the input is to be relabelled in place. If a copy raises, the guard's
    // destructor runs during unwinding.
    std::optional<OutputBuffer> out;
    if (NeedsBufferFor(format))
        out.emplace(*this, driver, request, outputFormat, g.width, g.height);
    CImageLayout2D* output = out ? out->Layout() : nullptr;
    const bool produced = mode == csmExtractSingle ? DoExecuteExtractSingle(input, output, bayer, channel)
                                                   : DoExecuteChannelSplit(input, output, bayer);
    CImageLayout2D* current = input;
    // A true result implies that a buffer was taken: the one case without a buffer returns false,
    // so dereferencing `out` holds here.
    if (produced) {
        current = out->Commit();
        // The input may be unlocked only now, because the copies above read from it until they
        // return.
        input->UnlockBuffer();
    }
    // Unless produced, the guard gives the unused buffer back.
    SetCurrentOutput(current);
    // Lines 2k and 2k + 1 become one line, without moving a byte.
    if (deinterlace)
        current->Allocate(current->GetPixelFormat(), current->GetWidth() * 2, current->GetHeight() / 2);
    return current;
}

// Runs a copy function with the IPP C1R-style signature and raises on any status but success.
// Width and height are those of the destination plane, and both steps are in bytes also for 16-bit
// samples.
template <class T, class Copy>
void CFltChannelSplit::CopyChannel(const T* src, int width, int height, int srcStep, T* dst, int dstStep,
                                   Copy copy) {
    Check(copy(src, srcStep, dst, dstStep, IppiSize{width, height}), "zk::CFltChannelSplit::CopyChannel",
          "pCopyFunc");
}

bool CFltChannelSplit::DoExecuteChannelSplit(CImageLayout2D* input, CImageLayout2D* output, bool bayer) {
    if (mode != csmVertical && mode != csmHorizontal)
        RaiseInternalException(kSplit, kInvalidMode);
    const bool vertical = mode == csmVertical;
    const int f = input->GetPixelFormat();
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0);
    const unsigned char* data = input->GetBufferPointer();
    // A mosaic also passes IsMono, so it must be taken first; otherwise it would be copied
    // unsplit.
    if (bayer) {
        Process_Bayer_Data(input, output);
        return true;
    }
    if (IsMono(f)) {
        Process_Mono_Data(input, output);
        return true;
    }
    if (f == ibpfRGB888Planar || f == ibpfRGBx888Planar) {
        // The output is null here, as NeedsBufferFor asked for no buffer. Returning false makes
        // DoExecute pass on the relabelled input.
        if (vertical) {
            // The planes already lie red, green, blue from the top.
            input->Allocate(ibpfMono8, w, 3 * h);
            return false;
        }
        unsigned char* out = output->GetBufferPointer();
        const int op = output->GetLinePitch(0);
        for (int plane = 0; plane < 3; ++plane) {
            const unsigned char* src =
                data + CImageLayout2D::GetChannelOffset(f, ip, h, input->GetLayoutChannelCount(), plane);
            Check(ippiCopy_8u_C1R(src, input->GetLinePitch(plane), out + (2 - plane) * w, op, {w, h}), kSplit,
                  "ippiCopy_8u_C1R");
        }
        return true;
    }
    // The output layout itself exists from here on: the single case without one has returned
    // above. What is tested is whether the two layouts have memory behind them.
    if (!data || !output->GetBufferPointer())
        RaiseInternalException(kSplit, "Either source or destination pointer is null");
    unsigned char* out = output->GetBufferPointer();
    const int op = output->GetLinePitch(0);
    if (f == ibpfRGBx888Packed) {
        // Memory channels 2 (red), 1, 0 (blue), 3 to positions 0, 1, 2, 3.
        static const int kPosition[4] = {2, 1, 0, 3};
        Ipp8u* planes[4];
        for (int k = 0; k < 4; ++k)
            planes[k] =
                out + (vertical ? static_cast<std::ptrdiff_t>(kPosition[k]) * h * op : kPosition[k] * w);
        Check(ippiCopy_8u_C4P4R(data, ip, planes, op, {w, h}), kSplit, "ippiCopy_8u_C4P4R");
        return true;
    }
    if (const int* order = OrderOf(f)) {
        // Every depth other than 8 is held in 2-byte samples. The pointers are cast while the
        // pitches stay in bytes, as IPP expects.
        if (CImageLayout2D::GetChannelBitDepth(f) == 8)
            Process_xu_C3_Data(data, w, h, ip, out, op, order, &ippiCopy_8u_C3P3R);
        else
            Process_xu_C3_Data(reinterpret_cast<const Ipp16u*>(data), w, h, ip,
                               reinterpret_cast<Ipp16u*>(out), op, order, &ippiCopy_16u_C3P3R);
        return true;
    }
    if (f == ibpfBGR101010Packed_V2) {
        Process_BGR101010Packed_V2_Data(input, output);
        return true;
    }
    if (f == ibpfYUV411_UYYVYY_Packed) {
        Process_YUV411_Split(input, output);
        return true;
    }
    // For a width of 1 there is no chroma column. IPP would answer a zero-width region with a size
    // error and Check would raise, hence the tests of half before each chroma copy.
    const int half = w / 2;
    // Where U and V go: Vertical below the luma (V beside U), Horizontal
    // right of it; in samples of the output.
    const std::ptrdiff_t uAt = vertical ? static_cast<std::ptrdiff_t>(h) * op : w;
    const std::ptrdiff_t vAt = vertical ? static_cast<std::ptrdiff_t>(h) * op + half : w + half;
    if (f == ibpfYUV422Planar) {
        Check(ippiCopy_8u_C1R(data, ip, out, op, {w, h}), kSplit, "ippiCopy_8u_C1R");
        if (half > 0) {
            const int cp = input->GetLinePitch(1);
            const unsigned char* u = data + CImageLayout2D::GetChannelOffset(f, ip, h, 3, 1);
            const unsigned char* v = data + CImageLayout2D::GetChannelOffset(f, ip, h, 3, 2);
            Check(ippiCopy_8u_C1R(u, cp, out + uAt, op, {half, h}), kSplit, "ippiCopy_8u_C1R");
            Check(ippiCopy_8u_C1R(v, cp, out + vAt, op, {half, h}), kSplit, "ippiCopy_8u_C1R");
        }
        return true;
    }
    if (const int* at = YUV422Offsets(f)) {
        if (!IsYUV422_10(f)) {
            // Luma is every second byte, which the strided loop picks; the function name passed to
            // Check is only text for the message. Chroma repeats every four bytes, so the C4C1R
            // copy fits it.
            Check(CopyChannelStrided_8u(data + at[0], ip, out, op, {w, h}, 2), kSplit, "ippiCopy_8u_C2C1R");
            if (half > 0) {
                Check(ippiCopy_8u_C4C1R(data + at[1], ip, out + uAt, op, {half, h}), kSplit,
                      "ippiCopy_8u_C4C1R");
                Check(ippiCopy_8u_C4C1R(data + at[2], ip, out + vAt, op, {half, h}), kSplit,
                      "ippiCopy_8u_C4C1R");
            }
        } else {
            const auto* s = reinterpret_cast<const Ipp16u*>(data);
            auto* d = reinterpret_cast<Ipp16u*>(out);
            Check(CopyChannelStrided_16u(s + at[0], ip, d, op, {w, h}, 2), kSplit, "ippiCopy_16u_C2C1R");
            // Sample positions: the byte offsets of the 8-bit layout in
            // 2-byte samples, the output line pitch in bytes.
            const std::ptrdiff_t uSamples = vertical ? static_cast<std::ptrdiff_t>(h) * (op / 2) : w;
            const std::ptrdiff_t vSamples = uSamples + half;
            if (half > 0) {
                Check(ippiCopy_16u_C4C1R(s + at[1], ip, d + uSamples, op, {half, h}), kSplit,
                      "ippiCopy_16u_C4C1R");
                Check(ippiCopy_16u_C4C1R(s + at[2], ip, d + vSamples, op, {half, h}), kSplit,
                      "ippiCopy_16u_C4C1R");
            }
        }
        return true;
    }
    // A single-channel format that no branch above took passes through unchanged: false makes
    // DoExecute hand on the input and drop the buffer.
    if (CImageLayout2D::GetChannelCount(f) == 1)
        return false;
    throw EInvalidInputFormat(FormatString("Invalid input format(%s) reached filter %s",
                                           PixelFormatName(f).c_str(), GetName().c_str()));
}

bool CFltChannelSplit::DoExecuteExtractSingle(CImageLayout2D* input, CImageLayout2D* output, bool bayer,
                                              int c) {
    const int f = input->GetPixelFormat();
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0);
    const unsigned char* data = input->GetBufferPointer();
    // The output exists here without a test, since NeedsBufferFor is true for every format in this
    // mode.
    unsigned char* out = output->GetBufferPointer();
    if (!data || !out)
        RaiseInternalException(kExtract, "Either source or destination pointer is null");
    const int op = output->GetLinePitch(0);
    if (bayer) {
        Process_Bayer_DataChannel(input, output, c, 0);
        return true;
    }
    if (IsMono(f)) {
        Process_Mono_Data(input, output);
        return true;
    }
    // Here the index is the memory channel itself: 0 is blue, 2 is red and 3 the fourth byte. The
    // split orders its planes differently, with red first.
    if (f == ibpfRGBx888Packed) {
        Check(ippiCopy_8u_C4C1R(data + c, ip, out, op, {w, h}), kExtract, "ippiCopy_8u_C4C1R");
        return true;
    }
    // Index c selects the sample at position order[c] of each pixel, so it counts in the order in
    // which the split places the planes: index 0 of RGB888Packed reads byte 2, index 0 of the UYV
    // layout reads Y.
    if (const int* order = OrderOf(f)) {
        if (CImageLayout2D::GetChannelBitDepth(f) == 8)
            CopyChannel(data + order[c], w, h, ip, out, op, &ippiCopy_8u_C3C1R);
        else
            CopyChannel(reinterpret_cast<const Ipp16u*>(data) + order[c], w, h, ip,
                        reinterpret_cast<Ipp16u*>(out), op, &ippiCopy_16u_C3C1R);
        return true;
    }
    if (f == ibpfRGB888Planar || f == ibpfRGBx888Planar || f == ibpfYUV422Planar) {
        // The plane as one block: its lines times its pitch, never more than
        // the output holds (4:2:2 chroma planes are w / 2 wide).
        const std::int64_t offset =
            CImageLayout2D::GetChannelOffset(f, ip, h, input->GetLayoutChannelCount(), c);
        // The product is formed in 64 bits, so a large plane does not overflow an int.
        const std::uint64_t bytes = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(input->GetLinePitch(c)) * h, output->GetDataSize());
        std::memcpy(out, data + offset, bytes);
        return true;
    }
    if (YUV422Offsets(f)) {
        // The index counts the components in memory order: Y U V of YUYV
        // data (at bytes or samples 0, 1, 3), U Y V of UYVY data (0, 1, 2).
        const bool uyvy = f == ibpfYUV422_UYVYPacked || f == ibpfYUV422_UYVY_10Packed;
        static const int kYUYV[3] = {0, 1, 3};
        const int at = uyvy ? c : kYUYV[c];
        // Width and copy stride both depend on whether the index means luma; the width must equal
        // the one OutputGeometry chose for the same index.
        const bool luma = uyvy ? c == 1 : c == 0;
        const int width = luma ? w : w / 2;
        if (!IsYUV422_10(f)) {
            if (luma)
                Check(CopyChannelStrided_8u(data + at, ip, out, op, {width, h}, 2), kExtract,
                      "ippiCopy_8u_C2C1R");
            else
                Check(ippiCopy_8u_C4C1R(data + at, ip, out, op, {width, h}), kExtract, "ippiCopy_8u_C4C1R");
        } else {
            const auto* s = reinterpret_cast<const Ipp16u*>(data);
            auto* d = reinterpret_cast<Ipp16u*>(out);
            if (luma)
                Check(CopyChannelStrided_16u(s + at, ip, d, op, {width, h}, 2), kExtract,
                      "ippiCopy_16u_C2C1R");
            else
                Check(ippiCopy_16u_C4C1R(s + at, ip, d, op, {width, h}), kExtract, "ippiCopy_16u_C4C1R");
        }
        return true;
    }
    if (f == ibpfBGR101010Packed_V2) {
        Process_BGR101010Packed_V2_Channel(input, output, c);
        return true;
    }
    if (f == ibpfYUV411_UYYVYY_Packed) {
        Process_YUV411_Channel(input, output, c);
        return true;
    }
    if (CImageLayout2D::GetChannelCount(f) == 1)
        return false;
    throw EInvalidInputFormat(FormatString("Invalid input format(%s) reached filter %s",
                                           PixelFormatName(f).c_str(), GetName().c_str()));
}

// Copies the image unchanged. Packed 12-bit data goes as one block, bounded by the smaller of the
// two buffers, because its lines are not addressed by pitch here; the other depths go line by
// line, so input and output pitch may differ.
void CFltChannelSplit::Process_Mono_Data(const CImageLayout2D* input, CImageLayout2D* output) {
    const int f = input->GetPixelFormat();
    const int w = input->GetWidth(), h = input->GetHeight();
    if (IsMono12Packed(f)) {
        std::memcpy(output->GetBufferPointer(), input->GetBufferPointer(),
                    std::min(input->GetDataSize(), output->GetDataSize()));
    } else if (CImageLayout2D::GetBytesPerPixel(f) == 1) {
        CopyChannel(input->GetBufferPointer(), w, h, input->GetLinePitch(0), output->GetBufferPointer(),
                    output->GetLinePitch(0), &ippiCopy_8u_C1R);
    } else {
        CopyChannel(reinterpret_cast<const Ipp16u*>(input->GetBufferPointer()), w, h, input->GetLinePitch(0),
                    reinterpret_cast<Ipp16u*>(output->GetBufferPointer()), output->GetLinePitch(0),
                    &ippiCopy_16u_C1R);
    }
}

void CFltChannelSplit::Process_Bayer_Data(const CImageLayout2D* input, CImageLayout2D* output) {
    if (mode != csmVertical && mode != csmHorizontal)
        RaiseInternalException("zk::CFltChannelSplit::Process_Bayer_Data", kInvalidMode);
    const int w = input->GetWidth(), h = input->GetHeight();
    // The byte offset is not used for packed 12-bit data, whose routine works out the plane
    // positions itself, so 0 will do there.
    const int bpp = IsMono12Packed(input->GetPixelFormat()) ? 0 : input->GetLayoutBytesPerPixel();
    const int op = output->GetLinePitch(0);
    // An odd width or height leaves samples that belong to no 2x2 cell:
    // their places in the output are 0 rather than whatever the buffer held.
    if (w % 2 || h % 2)
        std::memset(output->GetBufferPointer(), 0, output->GetDataSize());
    for (int k = 0; k < 4; ++k) {
        // Plane k from line k x (h / 2), or from column k x (w / 2): whole
        // lines and whole samples also for odd sizes.
        const std::int64_t offset =
            mode == csmVertical ? std::int64_t(k) * (h / 2) * op : std::int64_t(k) * (w / 2) * bpp;
        Process_Bayer_DataChannel(input, output, k, offset);
    }
}

// Copies one position of every 2x2 cell: k = 0 and 1 are the left and right sample of the even
// lines, 2 and 3 those of the odd lines. The byte offset says where the plane starts in the
// output; extraction passes 0.
void CFltChannelSplit::Process_Bayer_DataChannel(const CImageLayout2D* input, CImageLayout2D* output, int k,
                                                 std::int64_t byteOffset) {
    const int f = input->GetPixelFormat();
    if (IsMono12Packed(f)) {
        Process_Bayer_DataChannel_Mono12Packed(input, output, k);
        return;
    }
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0);
    const int bpp = input->GetLayoutBytesPerPixel();
    const unsigned char* src = input->GetBufferPointer() + (k < 2 ? k * bpp : ip + (k - 2) * bpp);
    unsigned char* dst = output->GetBufferPointer() + byteOffset;
    const int op = output->GetLinePitch(0);
    if (bpp == 1) {
        CopyChannel(src, w / 2, h / 2, 2 * ip, dst, op,
                    [](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi) {
                        return CopyChannelStrided_8u(s, ss, d, ds, roi, 2);
                    });
    } else if (bpp == 2) {
        CopyChannel(reinterpret_cast<const Ipp16u*>(src), w / 2, h / 2, 2 * ip,
                    reinterpret_cast<Ipp16u*>(dst), op,
                    [](const Ipp16u* s, int ss, Ipp16u* d, int ds, IppiSize roi) {
                        return CopyChannelStrided_16u(s, ss, d, ds, roi, 2);
                    });
    } else {
        RaiseInternalException("zk::CFltChannelSplit::Process_Bayer_DataChannel",
                               "Invalid bit depth for this code branch(internal error)");
    }
}

void CFltChannelSplit::Process_Bayer_DataChannel_Mono12Packed(const CImageLayout2D* input,
                                                              CImageLayout2D* output, int k) {
    // ExtractSingle is allowed here as well, because DoExecuteExtractSingle reaches this routine
    // through Process_Bayer_DataChannel.
    if (mode != csmVertical && mode != csmHorizontal && mode != csmExtractSingle)
        RaiseInternalException("zk::CFltChannelSplit::Process_Bayer_DataChannel_Mono12Packed", kInvalidMode);
    const bool v1 = input->GetPixelFormat() == ibpfMono12Packed_V1;
    const std::int64_t w = input->GetWidth(), h = input->GetHeight();
    const int half = static_cast<int>(w / 2);
    const int lines = static_cast<int>(h / 2);
    const unsigned char* src = input->GetBufferPointer();
    unsigned char* dst = output->GetBufferPointer();
    // Index of the plane's first source pixel. Lines follow each other without padding, so adding
    // w moves one line down: at width 6, k = 3 starts at pixel 7 and its next line at pixel 19.
    const std::int64_t sourceStart = k < 2 ? k : k - 2 + w;
    // Vertical puts the planes one after another. Horizontal adds its column offset per line in
    // `first`, and ExtractSingle writes its one plane from pixel 0.
    const std::int64_t planeStart = mode == csmVertical ? std::int64_t(half) * lines * k : 0;
    // Pixel indices, no line pitches: plane line j comes from source line
    // 2j and starts at index `first(j)` of the output.
    auto first = [&](std::int64_t j) {
        return mode == csmHorizontal ? j * 2 * w + std::int64_t(half) * k : planeStart + j * half;
    };
    // Two pixels share a byte. With an even plane width every line starts
    // on a pixel pair and ends on one, so lines may run on several threads;
    // otherwise a line's last pixel shares its byte with the next line's
    // first, and the lines run on one thread.
    ForEachLine(
        lines,
        [&](int j) {
            const std::int64_t s = sourceStart + 2 * std::int64_t(j) * w;
            const std::int64_t d = first(j);
            for (int x = 0; x < half; ++x) {
                const std::int64_t n = s + 2 * x;
                const int value = v1 ? ReadMono12Packed_V1Pixel(src, n) : ReadMono12Packed_V2Pixel(src, n);
                if (v1)
                    WriteMono12Packed_V1Pixel(dst, d + x, value);
                else
                    WriteMono12Packed_V2Pixel(dst, d + x, value);
            }
        },
        half % 2 == 0);
}

// Splits three interleaved channels with one IPP call. `order` must be a permutation of 0 to 2, or
// a plane pointer would stay unset.
template <class T, class Copy>
void CFltChannelSplit::Process_xu_C3_Data(const T* src, int w, int h, int srcStep, T* dst, int dstPitch,
                                          const int order[3], Copy copy) {
    if (mode != csmVertical && mode != csmHorizontal)
        RaiseInternalException("zk::CFltChannelSplit::Process_xu_C3_Data", kInvalidMode);
    // Distance between plane starts in bytes: h output lines for Vertical, w samples for
    // Horizontal. All planes share the output's pitch.
    const std::ptrdiff_t step = mode == csmVertical ? static_cast<std::ptrdiff_t>(h) * dstPitch
                                                    : static_cast<std::ptrdiff_t>(w) * sizeof(T);
    T* planes[3];
    // For RGB data order is {2, 1, 0}: the first place goes to planes[2], so memory channel 2
    // lands at the top or left.
    for (int p = 0; p < 3; ++p)
        planes[order[p]] = Offset(dst, p * step);
    Check(copy(src, srcStep, planes, dstPitch, IppiSize{w, h}), "zk::CFltChannelSplit::Process_xu_C3_Data",
          "pCopyFunc");
}

// Each pixel is one 32-bit word with channel p in bits 10p to 10p + 9; the top two bits are
// dropped. The word 5 + (6 << 10) + (7 << 20) gives 5, 6 and 7 in planes 0, 1 and 2.
void CFltChannelSplit::Process_BGR101010Packed_V2_Data(const CImageLayout2D* input, CImageLayout2D* output) {
    if (mode != csmVertical && mode != csmHorizontal)
        RaiseInternalException("zk::CFltChannelSplit::Process_BGR101010Packed_V2_Data", kInvalidMode);
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0), op = output->GetLinePitch(0);
    const unsigned char* src = input->GetBufferPointer();
    unsigned char* dst = output->GetBufferPointer();
    const bool vertical = mode == csmVertical;
    ForEachLine(h, [&](int y) {
        const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * ip;
        for (int p = 0; p < 3; ++p) {
            // The line offset is applied in bytes before the cast, the column offset p * w in
            // 16-bit samples after it.
            auto* d =
                reinterpret_cast<Ipp16u*>(dst + static_cast<std::ptrdiff_t>(vertical ? p * h + y : y) * op) +
                (vertical ? 0 : p * w);
            for (int x = 0; x < w; ++x) {
                std::uint32_t word;
                // Copying the bytes avoids reading a 32-bit value through a pointer that may not
                // be aligned for it.
                std::memcpy(&word, s + 4 * x, 4);
                d[x] = static_cast<Ipp16u>((word >> (10 * p)) & 0x3FF);
            }
        }
    });
}

// As in the split, but with the channel fixed to c, which must be 0 to 2: a shift for a higher
// index would run past the three 10-bit fields.
void CFltChannelSplit::Process_BGR101010Packed_V2_Channel(const CImageLayout2D* input, CImageLayout2D* output,
                                                          int c) {
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0), op = output->GetLinePitch(0);
    const unsigned char* src = input->GetBufferPointer();
    unsigned char* dst = output->GetBufferPointer();
    ForEachLine(h, [&](int y) {
        const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * ip;
        auto* d = reinterpret_cast<Ipp16u*>(dst + static_cast<std::ptrdiff_t>(y) * op);
        for (int x = 0; x < w; ++x) {
            std::uint32_t word;
            std::memcpy(&word, s + 4 * x, 4);
            d[x] = static_cast<Ipp16u>((word >> (10 * c)) & 0x3FF);
        }
    });
}

// Unpacks groups of six bytes, U Y Y V Y Y, that carry four pixels. Only complete groups are read.
void CFltChannelSplit::Process_YUV411_Split(const CImageLayout2D* input, CImageLayout2D* output) {
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0), op = output->GetLinePitch(0);
    const int groups = w / 4;
    const unsigned char* src = input->GetBufferPointer();
    unsigned char* dst = output->GetBufferPointer();
    // Samples of an incomplete last group are not split; their places stay 0.
    std::memset(dst, 0, output->GetDataSize());
    const bool vertical = mode == csmVertical;
    // Vertical: the chroma of each line at a pitch of w / 4, U of all lines,
    // then V right after it.
    const std::ptrdiff_t chromaPitch = w / 4;
    // The chroma is packed without regard to the output's line pitch. For 8x3 pixels U takes 6
    // bytes and V the next 6, which fit the two extra lines that OutputGeometry adds to the three
    // luma lines.
    unsigned char* uPlane = dst + static_cast<std::ptrdiff_t>(h) * op;
    unsigned char* vPlane = uPlane + chromaPitch * h;
    ForEachLine(h, [&](int y) {
        const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * ip;
        unsigned char* yLine = dst + static_cast<std::ptrdiff_t>(y) * op;
        // In Horizontal mode U and V follow the luma on the same line: at width 8, U is at columns
        // 8 and 9 and V at 10 and 11.
        unsigned char* u = vertical ? uPlane + y * chromaPitch : yLine + w;
        unsigned char* v = vertical ? vPlane + y * chromaPitch : yLine + w + w / 4;
        for (int g = 0; g < groups; ++g) {
            const unsigned char* p = s + 6 * g;
            u[g] = p[0];
            v[g] = p[3];
            yLine[4 * g] = p[1];
            yLine[4 * g + 1] = p[2];
            yLine[4 * g + 2] = p[4];
            yLine[4 * g + 3] = p[5];
        }
    });
}

// Here index 0 is Y, 1 is U and 2 is V, although U comes first in memory. Both limits in the loops
// are needed: lineBytes keeps reads inside the source line, outWidth keeps writes inside the
// output line.
void CFltChannelSplit::Process_YUV411_Channel(const CImageLayout2D* input, CImageLayout2D* output, int c) {
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0), op = output->GetLinePitch(0);
    // Four pixels take six bytes, so 8 pixels take 12; V is then read from bytes 3 and 9.
    const int lineBytes = (3 * w) / 2;
    const int outWidth = output->GetWidth();
    const unsigned char* src = input->GetBufferPointer();
    unsigned char* dst = output->GetBufferPointer();
    ForEachLine(h, [&](int y) {
        const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * ip;
        unsigned char* d = dst + static_cast<std::ptrdiff_t>(y) * op;
        int n = 0;
        if (c == 0) {
            // Bytes 1, 2, 4, 5 of every group: two taken, one skipped.
            for (int i = 1; i < lineBytes && n < outWidth; ++i)
                if (i % 3 != 0)
                    d[n++] = s[i];
        } else {
            for (int i = c == 1 ? 0 : 3; i < lineBytes && n < outWidth; i += 6)
                d[n++] = s[i];
        }
        // A sample an incomplete group lacks is 0.
        for (; n < outWidth; ++n)
            d[n] = 0;
    });
}

} // namespace zk
