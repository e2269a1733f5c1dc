// The source handlers for samples of more than 8 bits: 2-byte mono, packed
// 12-bit mono (unpacked first) and 2-byte RGB.
#include "driver/BufferInstallationScope.h"
#include "filters/FltFormatConvertCommon.h"

namespace zk {

using namespace fcv;

// Converts samples of more than 8 bits to the destination format by choosing a chain of
// single-step converters. Each handler compares the destination with the 8-bit mono, 2-byte mono
// and 2-byte RGB families first and then switches over the remaining formats. Samples are brought
// to the destination's depth before a layout step runs, because the layout steps copy or pack
// values as they find them. Several routes shift or reallocate the source buffer itself, so its
// old contents must not be expected afterwards. Packed 12-bit input is unpacked and then takes the
// same path as 2-byte mono.
void CFltFormatConvert::Handle2ByteMonoConversions(CDriver* driver, CImageLayout2D& s) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Handle2ByteMonoConversions";
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    // Taken before any shift, so it stays the depth the samples arrived with. Narrowing uses sd -
    // 8: 12-bit data is shifted right by 4, which turns 4080 into 255.
    const int sd = Depth(s);
    // Shifts the source itself to `format`'s depth.
    auto shiftTo = [&](int format) {
        // The shift is the difference in depth, so 12 to 10 bits gives -2 and 4092 becomes 1023.
        // With equal depths neither the samples nor the format label are touched.
        if (Depth(s) != Depth(format))
            Mono16ToMono16(s, w, h, Depth(format) - Depth(s), format);
    };
    // narrow(S, i0 (Mono8), 1) for the 8-bit colour destinations.
    auto narrowed = [&](auto&& then) {
        // s0 stays alive until `then` returns, since `then` reads the narrowed copy in slot 0. The
        // source keeps its full depth on this route.
        auto s0 = InstallScratch(driver, 0, ibpfMono8);
        Mono16ToMono8(s, Scratch(0), w, h, unsigned(sd - 8));
        then(Scratch(0));
    };
    if (d == ibpfMono8)
        return Mono16ToMono8(s, out, w, h, unsigned(sd - 8));
    // The result stays in the buffer passed as s and nothing is written to out here.
    // HandleMono12PackedConversions therefore passes Out() itself as s for these destinations.
    if (IsMono2(d))
        return shiftTo(d);
    if (IsRGB2(d)) {
        // Mono16ToRGB16Packed copies the grey value unscaled into three channels, so the samples
        // must already have the colour format's depth.
        shiftTo(MonoOfDepth(Depth(d)));
        return Mono16ToRGB16Packed(s, out);
    }
    switch (d) {
    case ibpfRGBx888Packed:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToRGBx888Packed(i0, out); });
    case ibpfYUV422Packed:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToYUV422Packed(i0, out); });
    case ibpfYUV422_UYVYPacked:
        return narrowed([&](CImageLayout2D& i0) {
            Mono8ToYUV422Packed(i0, out);
            // The 4:2:2 data is first built in the one byte order and then flipped inside out, so
            // the flip has to come second.
            YUV422PackedFormatFlip(out, false);
        });
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToRGBx888Planar(i0, out); });
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToRGB888Packed(i0, out); });
    case ibpfYUV422Planar:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToYUV422Planar(i0, out); });
    case ibpfYUV411_UYYVYY_Packed:
        return narrowed([&](CImageLayout2D& i0) { Mono8ToYUV411_UYYVYY_Packed(i0, out); });
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        // Both 10-bit 4:2:2 layouts start from 10-bit samples; the last argument of the next call
        // is what tells them apart.
        shiftTo(ibpfMono10);
        return MonoToYUV422Packed(s, out, d == ibpfYUV422_10Packed ? 1 : 0);
    case ibpfBGR101010Packed_V2: {
        // All three colour fields read sample 0 of the pixel, and the step of 1 moves on by one
        // mono sample. A 10-bit grey value of 1 becomes the word 1 + 1024 + 1048576.
        static constexpr int kAll[3] = {0, 0, 0};
        shiftTo(ibpfMono10);
        return PackToBGR101010Packed_V2(s, out, w, h, kAll, 1);
    }
    case ibpfYUV444_UYVPacked:
        return Mono16ToYUV444Packed_8u(driver, s, kMapUYV);
    case ibpfYUV444Packed:
        return Mono16ToYUV444Packed_8u(driver, s, kMapYUV);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        shiftTo(ibpfMono10);
        return Mono16ToYUV444Packed(s, out, d == ibpfYUV444_10Packed ? kMapYUV : kMapUYV, w, h);
    case ibpfMono12Packed_V2:
        return Mono16ToMono12Packed(driver, s, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        shiftTo(ibpfMono12);
        // Mono12ToMono12Packed writes the bits but sets no format, so out is labelled right after
        // it. It expects 12-bit samples, hence the shift before.
        Mono12ToMono12Packed(s, out, w, h, &WriteMono12Packed_V1Pixel);
        out.SetPixelFormat(ibpfMono12Packed_V1);
        return;
    default:
        RaiseCannotConvert(kFn, __LINE__, s.GetPixelFormat(), d);
    }
}

void CFltFormatConvert::HandleMono12PackedConversions(CDriver* driver, CImageLayout2D& s, int sourceFormat,
                                                      Unpacker unpacker) {
    const int d = Destination();
    // Source and destination share one packed layout, so there is nothing to convert. The other
    // packed layout is still reached by unpacking and packing again.
    if (d == sourceFormat)
        return;
    // Unpacking straight into the output saves a scratch buffer: the mono handler then only has to
    // shift that buffer in place, for example by 4 from 12 to 16 bits.
    if (IsMono2(d)) {
        (this->*unpacker)(s, Out(), RegionWidth(), RegionHeight());
        return Handle2ByteMonoConversions(driver, Out());
    }
    // Slot 1 is used because the mono handler's 8-bit routes fill slot 0 while they read these
    // samples.
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    (this->*unpacker)(s, Scratch(1), RegionWidth(), RegionHeight());
    Handle2ByteMonoConversions(driver, Scratch(1));
}

// Grey and 2-byte destinations are served from the full-depth samples; the 8-bit colour ones share
// a narrowed copy made after the first switch. An RGB line is treated as 3 * w separate samples
// wherever only the depth changes.
void CFltFormatConvert::Handle2ByteRGBConversions(CDriver* driver, CImageLayout2D& s) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Handle2ByteRGBConversions";
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    const int sd = Depth(s);
    // narrow(S, L, 3): the 8 most significant bits of every sample.
    auto narrow = [&](CImageLayout2D& l) { Mono16ToMono8(s, l, 3 * w, h, unsigned(sd - 8)); };
    // The depth of the samples is passed in, not read from l: after the grey step out holds
    // samples of the source's depth, whatever its own format says. k is the number of samples per
    // pixel.
    auto shiftTo = [&](CImageLayout2D& l, int k, int format, int samplesDepth) {
        if (samplesDepth != Depth(format))
            Mono16ToMono16(l, k * w, h, Depth(format) - samplesDepth, format);
    };
    auto swapUYV = [&](CImageLayout2D& l) {
        CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(l), Pitch(l), Size(w, h), kMapUYV),
                 "ippiSwapChannels_8u_C3IR");
    };
    if (d == ibpfMono8) {
        // The grey image goes to slot 1 because RGBPackedToMonoNoAlpha takes slot 0 itself for
        // samples of more than 8 bits. Its values keep the source depth, so the narrowing still
        // uses sd.
        auto s1 = InstallScratch(driver, 1, ibpfMono16);
        RGBPackedToMonoNoAlpha(s, Scratch(1), driver, kReverse);
        return Mono16ToMono8(Scratch(1), out, w, h, unsigned(sd - 8));
    }
    if (IsMono2(d)) {
        RGBPackedToMonoNoAlpha(s, out, driver, kReverse);
        return shiftTo(out, 1, d, sd);
    }
    if (IsRGB2(d))
        return shiftTo(s, 3, d, sd);
    switch (d) {
    case ibpfRGB888Packed:
        return narrow(out);
    case ibpfBGR888Packed:
        narrow(out);
        return RGB888PackedToBGR888Packed(out);
    case ibpfBGR101010Packed_V2:
        // Packing adds the fields together without masking the lower two, so the samples must be
        // cut to 10 bits first.
        shiftTo(s, 3, ibpfRGB101010Packed, sd);
        return PackToBGR101010Packed_V2(s, out, w, h, kReverse, 3);
    case ibpfYUV444_UYV_10Packed:
        shiftTo(s, 3, ibpfRGB101010Packed, sd);
        return ColorSpaceConversionPacked_16u_UYV(s, out, 3, 3, &RGBToYUVPixel_16u);
    case ibpfYUV444_10Packed:
        shiftTo(s, 3, ibpfRGB101010Packed, sd);
        return ColorSpaceConversionPacked_16u(s, out, 3, 3, &RGBToYUVPixel_16u);
    case ibpfMono12Packed_V2:
        return RGB16ToMono12Packed(driver, s, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return RGB16ToMono12Packed(driver, s, &CFltFormatConvert::PackMono12Packed_V1);
    // These formats leave the switch for the shared 8-bit path below. A format handled there has
    // to be listed here too, or the default branch raises before it is reached.
    case ibpfRGBx888Packed:
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
    case ibpfYUV422Planar:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
    case ibpfYUV411_UYYVYY_Packed:
        break;
    default:
        RaiseCannotConvert(kFn, __LINE__, s.GetPixelFormat(), d);
    }
    // The 8-bit destinations go on from RGB888Packed data in i0.
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    CImageLayout2D& i0 = Scratch(0);
    narrow(i0);
    switch (d) {
    case ibpfRGBx888Packed:
        return RGB888PackedToRGBx888Packed(i0, out);
    case ibpfYUV422Packed:
        return RGB888PackedToYUV422Packed(i0, out);
    case ibpfYUV422_UYVYPacked:
        RGB888PackedToYUV422Packed(i0, out);
        return YUV422PackedFormatFlip(out, false);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return RGB888PackedToRGBx888Planar(i0, out);
    case ibpfYUV422Planar:
        return RGB888PackedToYUV422Planar(i0, out);
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        // The source's own buffer takes the 8-bit 4:2:2 data.
        s.Allocate(ibpfYUV422Packed, s.GetWidth(), s.GetHeight());
        // The source samples were last needed by narrow(i0), so s now serves as plain storage and
        // i0 is the input.
        RGB888PackedToYUV422Packed(i0, s);
        if (d == ibpfYUV422_UYVY_10Packed)
            YUV422PackedFormatFlip(s, false);
        // A 4:2:2 line has two samples per pixel, hence 2 * w. The shift of 2 scales 8 bits to 10,
        // so 255 becomes 1020.
        return Mono8ToMono16(s, out, 2 * w, h, 2);
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        // The next converter takes the reversed byte order, so i0 is reordered in place first. The
        // UYV variant is then made by swapping channels in the finished output.
        RGB888PackedToBGR888Packed(i0);
        BGR888PackedToYUV444Packed(i0, out);
        if (d == ibpfYUV444_UYVPacked)
            swapUYV(out);
        return;
    case ibpfYUV411_UYYVYY_Packed: {
        // The 4:1:1 output is derived from 4:2:2 data, which needs slot 1 because i0 still
        // occupies slot 0.
        auto s1 = InstallScratch(driver, 1, ibpfYUV422Packed);
        RGB888PackedToYUV422Packed(i0, Scratch(1));
        return YUV422PackedToYUV411_UYYVYY_Packed(Scratch(1), out, 1);
    }
    default:
        RaiseCannotConvert(kFn, __LINE__, s.GetPixelFormat(), d);
    }
}

} // namespace zk
