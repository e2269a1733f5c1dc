// The source handlers of the packed YUV formats: 4:1:1, 4:2:2 with 8 and
// 10 bits in either byte order, and 4:4:4 with 8 and 10 bits.
#include "driver/BufferInstallationScope.h"
#include "filters/FltFormatConvertCommon.h"

namespace zk {

using namespace fcv;

namespace {

// The parameters are pointers, so a == b would compare addresses; the entries have to be compared
// one by one.
bool SameMap(const int a[3], const int b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

void CFltFormatConvert::HandleYUV411_UYYVYYPackedConversions(CDriver* driver, CImageLayout2D& s) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::HandleYUV411_UYYVYYPackedConversions";
    const int d = Destination();
    CImageLayout2D& out = Out();
    // ToMonoRows is tried first and calls the lambda to extract the luminance into a layout it
    // supplies. A true result ends the handler, so the switch below sees only the destinations it
    // turned down.
    if (ToMonoRows(driver, 0, [&](CImageLayout2D& mono) { YUV411_UYYVYY_PackedToMono(s, mono); }))
        return;
    switch (d) {
    case ibpfYUV422Packed:
        // The last argument is the order flag: 1 puts Y first, 0 puts U first.
        return YUV411PackedToYUV422Packed(s, out, 0, 1);
    case ibpfYUV422_UYVYPacked:
        return YUV411PackedToYUV422Packed(s, out, 0, 0);
    case ibpfYUV422Planar:
        return YUV411_UYYVYY_PackedToYUV422Planar(s, out);
    case ibpfYUV444_UYVPacked:
        return YUV411PackedToYUV444Packed(s, out, 0, kMapUYV);
    case ibpfYUV444Packed:
        return YUV411PackedToYUV444Packed(s, out, 0, kMapYUV);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        // The lambda writes 8-bit 4:4:4 data into the scratch layout, which is then widened to the
        // 10-bit destination. The scratch is labelled U Y V for both destinations; the actual
        // order of the samples comes from the map passed inside.
        return WidenFromScratch(driver, 0, ibpfYUV444_UYVPacked, 3, 2, [&](CImageLayout2D& i0) {
            YUV411PackedToYUV444Packed(s, i0, 0, d == ibpfYUV444_10Packed ? kMapYUV : kMapUYV);
        });
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed: {
        // One flag decides both the scratch label and the order written into it, so the two stay
        // in step.
        const bool yuyv = d == ibpfYUV422_10Packed;
        return WidenFromScratch(
            driver, 0, yuyv ? ibpfYUV422Packed : ibpfYUV422_UYVYPacked, 2, 2,
            [&](CImageLayout2D& i0) { YUV411PackedToYUV422Packed(s, i0, 0, yuyv ? 1 : 0); });
    }
    case ibpfMono12Packed_V2:
        // The two member pointers are the stages of the conversion: one extracts the luminance,
        // the other packs it into the 12-bit layout. The two versions differ only in the second
        // stage.
        return YUVPackedToMono12Packed(driver, s, &CFltFormatConvert::YUV411_UYYVYY_PackedToMono,
                                       &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUVPackedToMono12Packed(driver, s, &CFltFormatConvert::YUV411_UYYVYY_PackedToMono,
                                       &CFltFormatConvert::PackMono12Packed_V1);
    // These two leave the switch without the HasRGB888Row test, because they are finished below
    // directly from the 4:2:2 scratch.
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
        break;
    default:
        // The remaining destinations are reachable only from an RGB888 picture, so a format
        // without such a row is refused before a scratch buffer is installed.
        if (!HasRGB888Row(d))
            RaiseCannotConvert(kFn, __LINE__, s.GetPixelFormat(), d);
    }
    // There is no direct 4:1:1 to RGB step in this handler, so the data is expanded to 4:2:2
    // first. This also brings in that method's minimum width of 4.
    auto s0 = InstallScratch(driver, 0, ibpfYUV422Packed);
    YUV411PackedToYUV422Packed(s, Scratch(0), 0, 1);
    if (d == ibpfRGB888Packed)
        return YUV422PackedToRGB888Packed(Scratch(0), out);
    if (d == ibpfBGR888Packed)
        return YUV422PackedToBGR888Packed(Scratch(0), out);
    // Scratch 0 is still the source of the next step, so the RGB picture needs a second slot. Both
    // scopes last until the final conversion has returned.
    auto s1 = InstallScratch(driver, 1, ibpfRGB888Packed);
    YUV422PackedToRGB888Packed(Scratch(0), Scratch(1));
    FromRGB888Rows(Scratch(1));
}

void CFltFormatConvert::HandleYUV422PackedConversions(CDriver* driver, CImageLayout2D& s) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::HandleYUV422PackedConversions";
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    const int sf = s.GetPixelFormat();
    // Order flag of the source, handed to the methods that read its samples directly: 1 when Y
    // comes first, 0 when U does.
    const int flag = sf == ibpfYUV422Packed ? 1 : 0;
    if (ToMonoRows(driver, 0, [&](CImageLayout2D& mono) { YUV422PackedToMono(s, mono); }))
        return;
    switch (d) {
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
        // The swap is done in s itself and this case does not write to out. The label of s is left
        // alone, and with equal formats nothing is done.
        if (sf != d)
            YUV422PackedFormatFlip(s, false);
        return;
    case ibpfRGB888Packed:
        return YUV422PackedToRGB888Packed(s, out);
    case ibpfBGR888Packed:
        return YUV422PackedToBGR888Packed(s, out);
    case ibpfYUV422Planar:
        return YUV422PackedToYUV422Planar(s, out);
    case ibpfYUV422_10Packed:
        // Widening treats a line as 2 * w independent samples, Y and chroma alike, so it does not
        // depend on their order.
        Mono8ToMono16(s, out, 2 * w, h, 2);
        // Widening keeps the source order, so a source with U first is swapped afterwards. This is
        // done in out, which leaves s unchanged.
        if (sf == ibpfYUV422_UYVYPacked)
            YUV422PackedFormatFlip(out, false);
        return;
    case ibpfYUV422_UYVY_10Packed:
        Mono8ToMono16(s, out, 2 * w, h, 2);
        // The mirror case: here the source with Y first is the one that needs the swap.
        if (sf == ibpfYUV422Packed)
            YUV422PackedFormatFlip(out, false);
        return;
    case ibpfYUV444_UYVPacked:
        return YUV422PackedToYUV444Packed_8u(s, out, flag, kMapUYV);
    case ibpfYUV444Packed:
        return YUV422PackedToYUV444Packed_8u(s, out, flag, kMapYUV);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return WidenFromScratch(driver, 0, ibpfYUV444_UYVPacked, 3, 2, [&](CImageLayout2D& i0) {
            // flag describes the order being read and the map the order being written; the two are
            // independent, so all four combinations work.
            YUV422PackedToYUV444Packed_8u(s, i0, flag, d == ibpfYUV444_10Packed ? kMapYUV : kMapUYV);
        });
    case ibpfMono12Packed_V2:
        return YUVPackedToMono12Packed(driver, s, &CFltFormatConvert::YUV422PackedToMono,
                                       &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUVPackedToMono12Packed(driver, s, &CFltFormatConvert::YUV422PackedToMono,
                                       &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfYUV411_UYYVYY_Packed:
        return YUV422PackedToYUV411_UYYVYY_Packed(s, out, flag);
    default:
        if (!HasRGB888Row(d))
            RaiseCannotConvert(kFn, __LINE__, sf, d);
    }
    // What is left takes one detour through RGB888 in scratch 0, from which FromRGB888Rows
    // produces the destination.
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    YUV422PackedToRGB888Packed(s, Scratch(0));
    FromRGB888Rows(Scratch(0));
}

void CFltFormatConvert::HandleYUV422_10PackedConversions(CDriver* driver, CImageLayout2D& s) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::HandleYUV422_10PackedConversions";
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    const int sf = s.GetPixelFormat();
    const int sd = Depth(s);
    const int flag = sf == ibpfYUV422_10Packed ? 1 : 0;
    // Reduces 4:2:2 samples to 8 bits, two per pixel, so a line counts as 2 * w. The order stays
    // that of the source, which is why flag remains valid for the result.
    auto narrow = [&](CImageLayout2D& l) { Mono16ToMono8(s, l, 2 * w, h, unsigned(sd - 8)); };
    if (IsMono2(d)) {
        YUV422PackedToMono(s, out);
        // The result has the depth of the source at first. If d differs, out is rescaled in place
        // by the difference, for example 2 from 10 to 12 bits.
        if (Depth(d) != sd)
            Mono16ToMono16(out, w, h, Depth(d) - sd, d);
        return;
    }
    if (IsRGB2(d)) {
        YUV422PackedToRGBPacked(s, out, 1);
        // As for mono, but with three samples per pixel, so 3 * w values a line are adjusted.
        if (Depth(d) != sd)
            Mono16ToMono16(out, 3 * w, h, Depth(d) - sd, d);
        return;
    }
    switch (d) {
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
        narrow(out);
        // Each comparison asks whether Y comes first, once for the destination and once for the
        // source. They differ exactly when the narrowed data still has the wrong order.
        if ((d == ibpfYUV422Packed) != (sf == ibpfYUV422_10Packed))
            YUV422PackedFormatFlip(out, false);
        return;
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        // Both formats are 10 bits deep, so only the order can differ. The swap happens in s, and
        // out is not written here.
        if (sf != d)
            YUV422PackedFormatFlip(s, false);
        return;
    case ibpfBGR101010Packed_V2: {
        // The packing step starts from three separate 16-bit samples per pixel, so the RGB picture
        // is built in a scratch layout first.
        auto s0 = InstallScratch(driver, 0, ibpfRGB101010Packed);
        YUV422PackedToRGBPacked(s, Scratch(0), 1);
        return PackToBGR101010Packed_V2(Scratch(0), out, Scratch(0).GetWidth(), Scratch(0).GetHeight(),
                                        kReverse, 3);
    }
    case ibpfYUV444_UYV_10Packed:
        return YUV422PackedToYUV444Packed_16u(s, out, flag, kMapUYV);
    case ibpfYUV444_10Packed:
        return YUV422PackedToYUV444Packed_16u(s, out, flag, kMapYUV);
    case ibpfMono12Packed_V2:
        return YUV422_10PackedToMono12Packed(driver, s, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUV422_10PackedToMono12Packed(driver, s, &CFltFormatConvert::PackMono12Packed_V1);
    // These have 8-bit samples and share the narrowing step after the switch. A format added here
    // also needs a branch below, or it ends in the planar RGB conversion.
    case ibpfMono8:
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfRGBx888Packed:
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
    case ibpfYUV422Planar:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
    case ibpfYUV411_UYYVYY_Packed:
        break;
    default:
        RaiseCannotConvert(kFn, __LINE__, sf, d);
    }
    // The 8-bit destinations go on from 8-bit 4:2:2 data in i0.
    auto s0 = InstallScratch(driver, 0, ibpfYUV422Packed);
    CImageLayout2D& i0 = Scratch(0);
    narrow(i0);
    switch (d) {
    case ibpfMono8:
        return YUV422PackedToMono(i0, out);
    case ibpfRGB888Packed:
        return YUV422PackedToRGB888Packed(i0, out);
    case ibpfBGR888Packed:
        return YUV422PackedToBGR888Packed(i0, out);
    case ibpfYUV422Planar:
        return YUV422PackedToYUV422Planar(i0, out);
    case ibpfYUV444_UYVPacked:
        // Narrowing did not reorder anything, so the flag computed from the 10-bit source still
        // gives the positions in i0.
        return YUV422PackedToYUV444Packed_8u(i0, out, flag, kMapUYV);
    case ibpfYUV444Packed:
        return YUV422PackedToYUV444Packed_8u(i0, out, flag, kMapYUV);
    case ibpfYUV411_UYYVYY_Packed:
        return YUV422PackedToYUV411_UYYVYY_Packed(i0, out, flag);
    default:
        break;
    }
    // Only the RGBx888 and planar RGB destinations get this far. They are built from an RGB888
    // picture in slot 1, because slot 0 still holds the 4:2:2 input.
    auto s1 = InstallScratch(driver, 1, ibpfRGB888Packed);
    YUV422PackedToRGB888Packed(i0, Scratch(1));
    if (d == ibpfRGBx888Packed)
        return RGB888PackedToRGBx888Packed(Scratch(1), out);
    return RGB888PackedToRGBx888Planar(Scratch(1), out);
}

void CFltFormatConvert::HandleYUV444PackedConversions(CDriver* driver, CImageLayout2D& s, const int m[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::HandleYUV444PackedConversions";
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    const int sf = s.GetPixelFormat();
    // Reorders the three channels of each pixel in place, so the layout passed in is changed.
    auto swap = [&](CImageLayout2D& l, const int* order) {
        CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(l), Pitch(l), Size(w, h), order),
                 "ippiSwapChannels_8u_C3IR");
    };
    // Y U V order in S, then the primitive's conversion (red, green, blue).
    auto toRGB = [&](CImageLayout2D& dst) {
        if (!SameMap(m, kMapYUV))
            swap(s, m);
        CheckIpp(kFn, ippiYUVToRGB_8u_C3R(Data(s), Pitch(s), Data(dst), Pitch(dst), Size(w, h)),
                 "ippiYUVToRGB_8u_C3R");
    };
    if (ToMonoRows(driver, 0, [&](CImageLayout2D& mono) { YUV444PackedToMono_8u(s, mono, m[0]); }))
        return;
    switch (d) {
    case ibpfRGBx888Packed:
        return ColorSpaceConversionPacked_8u_ChannelMap(s, out, m, kReverse, 3, 4, &YUVToRGBPixel_8u);
    case ibpfRGB888Packed:
        toRGB(out);
        // The primitive delivers red first, while ibpfRGB888Packed is stored the other way round;
        // ibpfBGR888Packed below takes the primitive's output as it is.
        return swap(out, kReverse);
    case ibpfBGR888Packed:
        return toRGB(out);
    case ibpfYUV422Packed:
        return YUV444PackedToYUV422Packed_8u(s, out, m, kOrderYUYV);
    case ibpfYUV422_UYVYPacked:
        return YUV444PackedToYUV422Packed_8u(s, out, m, kOrderUYVY);
    case ibpfYUV422Planar: {
        // Going through packed 4:2:2 lets the averaging of neighbouring chroma be done by the
        // shared template, after which the samples only have to be sorted into planes.
        auto s0 = InstallScratch(driver, 0, ibpfYUV422Packed);
        YUV444PackedToYUV422Packed_8u(s, Scratch(0), m, kOrderYUYV);
        return YUV422PackedToYUV422Planar(Scratch(0), out);
    }
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        return WidenFromScratch(driver, 0, ibpfYUV422Packed, 2, 2, [&](CImageLayout2D& i0) {
            YUV444PackedToYUV422Packed_8u(s, i0, m, d == ibpfYUV422_10Packed ? kOrderYUYV : kOrderUYVY);
        });
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        // The two orders differ only in their first two samples, so one exchange map converts in
        // both directions. The result stays in s.
        if (sf != d)
            swap(s, kMapUYV);
        return;
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        // True when exactly one side has Y first. The reorder is done on the 8-bit data in s
        // before widening, since the swap lambda works on 8-bit samples only.
        if ((sf == ibpfYUV444Packed) != (d == ibpfYUV444_10Packed))
            swap(s, kMapUYV);
        return Mono8ToMono16(s, out, 3 * w, h, 2);
    case ibpfMono12Packed_V2:
        return YUV444PackedToMono12Packed(driver, s, m, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUV444PackedToMono12Packed(driver, s, m, &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfYUV411_UYYVYY_Packed:
        // The flag selects the index table for the source order; 1 stands for Y U V.
        return YUV444PackedToYUV411_UYYVYY_Packed(s, out, sf == ibpfYUV444Packed ? 1 : 0);
    default:
        if (!HasRGB888Row(d))
            RaiseCannotConvert(kFn, __LINE__, sf, d);
    }
    // The remaining destinations start from RGB888, so the same two steps as for ibpfRGB888Packed
    // are run into the scratch layout.
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    CImageLayout2D& i0 = Scratch(0);
    toRGB(i0);
    swap(i0, kReverse);
    FromRGB888Rows(i0);
}

void CFltFormatConvert::HandleYUV444_10PackedConversions(CDriver* driver, CImageLayout2D& s, const int m[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::HandleYUV444_10PackedConversions";
    // Identity map: keeps the converted pixel in the order red, green, blue, where kReverse turns
    // it round.
    static constexpr int kSame[3] = {0, 1, 2};
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    const int sf = s.GetPixelFormat();
    const int sd = Depth(s);
    // Three samples per pixel are narrowed by the difference to 8 bits. Their order is untouched,
    // so m also describes the result.
    auto narrow = [&](CImageLayout2D& from, CImageLayout2D& to) {
        Mono16ToMono8(from, to, 3 * w, h, unsigned(sd - 8));
    };
    // Unlike the in-place swap of the 8-bit handler, this one reads one layout and writes another,
    // so the source is preserved.
    auto swap16 = [&](CImageLayout2D& from, CImageLayout2D& to) {
        CheckIpp(kFn,
                 ippiSwapChannels_16u_C3R(reinterpret_cast<const Ipp16u*>(Data(from)), Pitch(from),
                                          reinterpret_cast<Ipp16u*>(Data(to)), Pitch(to), Size(w, h),
                                          kMapUYV),
                 "ippiSwapChannels_16u_C3R");
    };
    if (IsMono2(d)) {
        YUV444PackedToMono_16u(s, out, m[0]);
        // Rescaling runs in place on out, and only when the depths differ.
        if (Depth(d) != sd)
            Mono16ToMono16(out, w, h, Depth(d) - sd, d);
        return;
    }
    if (IsRGB2(d)) {
        // Conversion runs at the source depth with the 16-bit pixel function; the adjustment to
        // the depth of d follows as a separate step over 3 * w samples.
        ColorSpaceConversionPacked_16u_ChannelMap(s, out, m, kReverse, 3, 3, &YUVToRGBPixel_16u);
        if (Depth(d) != sd)
            Mono16ToMono16(out, 3 * w, h, Depth(d) - sd, d);
        return;
    }
    switch (d) {
    case ibpfBGR101010Packed_V2: {
        auto s0 = InstallScratch(driver, 0, ibpfRGB101010Packed);
        ColorSpaceConversionPacked_16u_ChannelMap(s, Scratch(0), m, kReverse, 3, 3, &YUVToRGBPixel_16u);
        return PackToBGR101010Packed_V2(Scratch(0), out, Scratch(0).GetWidth(), Scratch(0).GetHeight(),
                                        kReverse, 3);
    }
    case ibpfYUV422_10Packed:
        return YUV444PackedToYUV422Packed_16u(s, out, m, kOrderYUYV);
    case ibpfYUV422_UYVY_10Packed:
        return YUV444PackedToYUV422Packed_16u(s, out, m, kOrderUYVY);
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed: {
        // Compares whether Y comes first on each side. Equal answers need only the narrowing.
        const bool sameOrder = (d == ibpfYUV444Packed) == (sf == ibpfYUV444_10Packed);
        if (sameOrder)
            return narrow(s, out);
        // The reorder is done at 16 bits into a scratch layout and the narrowing goes from there
        // to out, so s is not modified.
        auto s0 = InstallScratch(driver, 0, ibpfYUV444_10Packed);
        swap16(s, Scratch(0));
        return narrow(Scratch(0), out);
    }
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return swap16(s, out);
    case ibpfMono12Packed_V2:
        return YUV444_10PackedToMono12Packed(driver, s, m, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUV444_10PackedToMono12Packed(driver, s, m, &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfMono8:
    case ibpfRGBx888Packed:
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422Planar:
    case ibpfYUV411_UYYVYY_Packed:
        break;
    // Unsupported formats are refused here, before the narrowing step spends any work on them.
    default:
        RaiseCannotConvert(kFn, __LINE__, sf, d);
    }
    // From here on everything works on 8-bit data in slot 0. It keeps the sample order of the
    // source, which is why the conversions below go on using m.
    auto s0 = InstallScratch(driver, 0, ibpfYUV444Packed);
    CImageLayout2D& i0 = Scratch(0);
    narrow(s, i0);
    switch (d) {
    case ibpfMono8:
        return YUV444PackedToMono_8u(i0, out, m[0]);
    case ibpfRGBx888Packed:
        return ColorSpaceConversionPacked_8u_ChannelMap(i0, out, m, kReverse, 3, 4, &YUVToRGBPixel_8u);
    case ibpfRGB888Packed:
        return ColorSpaceConversionPacked_8u_ChannelMap(i0, out, m, kReverse, 3, 3, &YUVToRGBPixel_8u);
    case ibpfBGR888Packed:
        // The identity map gives red first for this format; the case above differs only in
        // reversing the pixel.
        return ColorSpaceConversionPacked_8u_ChannelMap(i0, out, m, kSame, 3, 3, &YUVToRGBPixel_8u);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar: {
        // Slot 0 still holds the narrowed source, so the intermediate RGB picture goes into slot
        // 1. Both planar formats share the same final step.
        auto s1 = InstallScratch(driver, 1, ibpfRGB888Packed);
        ColorSpaceConversionPacked_8u_ChannelMap(i0, Scratch(1), m, kReverse, 3, 3, &YUVToRGBPixel_8u);
        return RGB888PackedToRGBx888Planar(Scratch(1), out);
    }
    case ibpfYUV422Packed:
        return YUV444PackedToYUV422Packed_8u(i0, out, m, kOrderYUYV);
    case ibpfYUV422_UYVYPacked:
        return YUV444PackedToYUV422Packed_8u(i0, out, m, kOrderUYVY);
    case ibpfYUV422Planar: {
        auto s1 = InstallScratch(driver, 1, ibpfYUV422Packed);
        // Chroma is averaged here, in packed form; the last step only distributes the samples to
        // the three planes.
        YUV444PackedToYUV422Packed_8u(i0, Scratch(1), m, kOrderYUYV);
        return YUV422PackedToYUV422Planar(Scratch(1), out);
    }
    default: // YUV411
        return YUV444PackedToYUV411_UYYVYY_Packed(i0, out, sf == ibpfYUV444_10Packed ? 1 : 0);
    }
}

} // namespace zk
