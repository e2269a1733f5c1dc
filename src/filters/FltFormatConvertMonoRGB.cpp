// Mono depth changes, mono to colour, RGB reorders and RGB to mono.
#include "driver/BufferInstallationScope.h"
#include "filters/FltFormatConvertCommon.h"
#include "foundation/FormatString.h"

#include <cstring>

namespace zk {

using namespace fcv;

namespace {

// Runs `call(firstLine, lines)` for each line block of the region and
// reports the first failing status as the routine's.
template <class Call>
void InBlocks(const char* function, int width, int height, Call call) {
    // `call` must handle exactly the lines from `first` to `first + lines - 1`. The callers do
    // this by moving their pointers on by first * pitch and passing `lines` as the height.
    CFltBase::ForEachLineBlock(function, width, height,
                               [&](int first, int lines) -> LineBlockStatus { return call(first, lines); });
}

} // namespace

// Widens into d and then shifts d in place, leaving s alone. The width counts samples, not pixels,
// so 4:2:2 callers pass twice the pixel width. The format of d is not changed. A shift of 4 makes
// 12-bit data, where 255 becomes 4080 rather than 4095, since the new low bits are zero.
void CFltFormatConvert::Mono8ToMono16(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                      unsigned shift) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono8ToMono16";
    CheckIpp(kFn,
             ippiConvert_8u16u_C1R(Data(s), Pitch(s), reinterpret_cast<Ipp16u*>(Data(d)), Pitch(d),
                                   Size(width, height)),
             "ippiConvert_8u16u_C1R");
    // Eight is the most an 8-bit sample can move and still fit: 255 << 8 is 65280.
    if (shift > 8)
        RaiseInternalExceptionWithCode(
            kFn, -1, FormatString("Invalid shift value: %u, valid range: 0 ... %d", shift, 8));
    if (shift > 0)
        CheckIpp(
            kFn,
            ippiLShiftC_16u_C1IR(shift, reinterpret_cast<Ipp16u*>(Data(d)), Pitch(d), Size(width, height)),
            "ippiLShiftC_16u_C1IR");
}

// Callers pass the source depth minus 8 as the shift, so that the top 8 bits remain; a 10-bit 1020
// becomes 255 with a shift of 2. The width counts samples, which lets RGB callers pass three times
// the pixel width.
void CFltFormatConvert::Mono16ToMono8(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                      unsigned shift) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono16ToMono8";
    // The shift is unsigned, so a source depth below 8 wraps to a huge number and is rejected
    // here, before anything is written.
    if (shift > 8)
        RaiseInternalExceptionWithCode(
            kFn, -1, FormatString("Invalid shift value: %u, valid range: 0 ... %d", shift, 8));
    unsigned char* src = Data(s);
    unsigned char* dst = Data(d);
    const int sp = Pitch(s), dp = Pitch(d);
    // Shift and narrow in one pass, the source left as it came.
    InBlocks(kFn, width, height, [&](int first, int lines) {
        return Ipp(zkippiRShiftConvert_16u8u_C1R(
                       src ? reinterpret_cast<const Ipp16u*>(src + std::int64_t(first) * sp) : nullptr, sp,
                       dst ? dst + std::int64_t(first) * dp : nullptr, dp, Size(width, lines), shift),
                   "zkippiRShiftConvert_16u8u_C1R");
    });
}

// Changes the depth of 2-byte samples in place: a positive shift moves left, a negative one right.
// Going from 10 to 12 bits takes +2 and makes 1023 into 4092; from 16 to 12 takes -4. A left shift
// loses bits pushed past bit 15, so the samples must really have the depth the caller assumes.
void CFltFormatConvert::Mono16ToMono16(CImageLayout2D& l, int width, int height, int shift, int newFormat) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono16ToMono16";
    if (shift < -8 || shift > 8)
        RaiseInternalExceptionWithCode(
            kFn, -1, FormatString(": Invalid shift value: %d, valid range: %d ... %d", shift, -8, 8));
    unsigned char* data = Data(l);
    const int pitch = Pitch(l);
    // With a shift of zero only the label changes.
    if (shift != 0) {
        // The IPP shifts take an unsigned count, so the sign picks the routine and the magnitude
        // goes in as the count.
        const Ipp32u count = static_cast<Ipp32u>(shift > 0 ? shift : -shift);
        InBlocks(kFn, width, height, [&](int first, int lines) {
            Ipp16u* p = data ? reinterpret_cast<Ipp16u*>(data + std::int64_t(first) * pitch) : nullptr;
            return shift > 0 ? Ipp(ippiLShiftC_16u_C1IR(count, p, pitch, Size(width, lines)),
                                   "ippiLShiftC_16u_C1IR")
                             : Ipp(ippiRShiftC_16u_C1IR(count, p, pitch, Size(width, lines)),
                                   "ippiRShiftC_16u_C1IR");
        });
    }
    // The label follows the samples, so a later Depth(l) agrees with their new scale. Callers with
    // several steps rely on that to compute the next shift.
    l.SetPixelFormat(newFormat);
}

// Keeps the low 16 bits after the optional left shift, without clamping: 70000 with no shift is
// stored as 4464. A shift of zero or less copies the value unshifted, and one of 32 or more would
// be undefined for a 32-bit operand.
void CFltFormatConvert::Mono32ToMono16(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                       int shift) {
    CheckData("zk::CFltFormatConvert::Mono32ToMono16", s, d);
    ForEachLine(height, [&](int y) {
        const std::uint32_t* src = Line<std::uint32_t>(s, y);
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<std::uint16_t>(shift >= 1 ? (src[x] << shift) : src[x]);
    });
}

// Passing the same plane three times makes the interleaving copy write each grey value into the
// three channels. Values are not scaled, so the source must already have the depth of the colour
// format.
void CFltFormatConvert::Mono16ToRGB16Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp16u* src = reinterpret_cast<const Ipp16u*>(Data(s));
    const Ipp16u* planes[3] = {src, src, src};
    CheckIpp("zk::CFltFormatConvert::Mono16ToRGB16Packed",
             ippiCopy_16u_P3C3R(planes, Pitch(s), reinterpret_cast<Ipp16u*>(Data(d)), Pitch(d),
                                Size(RegionWidth(), RegionHeight())),
             "ippiCopy_16u_P3C3R");
}

void CFltFormatConvert::Mono8ToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[3] = {Data(s), Data(s), Data(s)};
    CheckIpp("zk::CFltFormatConvert::Mono8ToRGB888Packed",
             ippiCopy_8u_P3C3R(planes, Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_P3C3R");
}

// The grey value also goes into the fourth byte of each pixel, so that byte is neither zero nor
// left as it was.
void CFltFormatConvert::Mono8ToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[4] = {Data(s), Data(s), Data(s), Data(s)};
    CheckIpp("zk::CFltFormatConvert::Mono8ToRGBx888Packed",
             ippiCopy_8u_P4C4R(planes, Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_P4C4R");
}

// Fills planes 0 to 2 and does not touch a fourth one, which is why the three-plane and the
// four-plane format can share it.
void CFltFormatConvert::Mono8ToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d) {
    for (int c = 0; c < 3; ++c)
        CheckIpp(
            "zk::CFltFormatConvert::Mono8ToRGBx888Planar",
            ippiCopy_8u_C1R(Data(s), Pitch(s), Plane(d, c), Pitch(d), Size(RegionWidth(), RegionHeight())),
            "ippiCopy_8u_C1R");
}

// Works in place, so the previous byte order is gone afterwards. Callers that must keep their
// source narrow into the output or a scratch buffer first and reorder that.
void CFltFormatConvert::RGB888PackedToBGR888Packed(CImageLayout2D& l) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGB888PackedToBGR888Packed";
    unsigned char* data = Data(l);
    const int pitch = Pitch(l);
    const int width = RegionWidth();
    InBlocks(kFn, width, RegionHeight(), [&](int first, int lines) {
        return Ipp(ippiSwapChannels_8u_C3IR(data ? data + std::int64_t(first) * pitch : nullptr, pitch,
                                            Size(width, lines), kReverse),
                   "ippiSwapChannels_8u_C3IR");
    });
}

// Converts from s to d in one pass, so the source needs no reordering beforehand and stays
// unchanged. `uyv` selects the channel order of the output and reaches the kernel as 0 or 1.
void CFltFormatConvert::RGB888PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, bool uyv) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGB888PackedToYUV444Packed";
    const unsigned char* src = Data(s);
    unsigned char* dst = Data(d);
    const int sp = Pitch(s), dp = Pitch(d);
    const int width = RegionWidth();
    InBlocks(kFn, width, RegionHeight(), [&](int first, int lines) {
        return Ipp(zkippiBGRToYUV_8u_C3R(src ? src + std::int64_t(first) * sp : nullptr, sp,
                                         dst ? dst + std::int64_t(first) * dp : nullptr, dp,
                                         Size(width, lines), uyv ? 1 : 0),
                   "zkippiBGRToYUV_8u_C3R");
    });
}

// The AC4 form of the copy skips the fourth byte, so each destination pixel keeps whatever it held
// there.
void CFltFormatConvert::RGB888PackedToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckIpp("zk::CFltFormatConvert::RGB888PackedToRGBx888Packed",
             ippiCopy_8u_C3AC4R(Data(s), Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_C3AC4R");
}

// Drops the fourth byte of each pixel; the order of the other three stays the same.
void CFltFormatConvert::RGBx888PackedToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckIpp("zk::CFltFormatConvert::RGBx888PackedToRGB888Packed",
             ippiCopy_8u_AC4C3R(Data(s), Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_AC4C3R");
}

// The plane order is reversed against the byte order: the first byte goes to plane 2 and the third
// to plane 0. A pixel with bytes 10, 20, 30 leaves 30, 20, 10 in planes 0, 1, 2.
void CFltFormatConvert::RGB888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d) {
    Ipp8u* planes[3] = {Plane(d, 2), Plane(d, 1), Plane(d, 0)};
    CheckIpp("zk::CFltFormatConvert::RGB888PackedToRGBx888Planar",
             ippiCopy_8u_C3P3R(Data(s), Pitch(s), planes, Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_C3P3R");
}

// Same reversal for the colour bytes, while the fourth byte goes to plane 3. The destination
// therefore needs four planes.
void CFltFormatConvert::RGBx888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d) {
    Ipp8u* planes[4] = {Plane(d, 2), Plane(d, 1), Plane(d, 0), Plane(d, 3)};
    CheckIpp("zk::CFltFormatConvert::RGBx888PackedToRGBx888Planar",
             ippiCopy_8u_C4P4R(Data(s), Pitch(s), planes, Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_C4P4R");
}

// The exact inverse of RGB888PackedToRGBx888Planar: planes holding 30, 20, 10 give the bytes 10,
// 20, 30. A fourth plane is not read.
void CFltFormatConvert::RGBx888PlanarToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[3] = {Plane(s, 2), Plane(s, 1), Plane(s, 0)};
    CheckIpp("zk::CFltFormatConvert::RGBx888PlanarToRGB888Packed",
             ippiCopy_8u_P3C3R(planes, Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_P3C3R");
}

// Here plane 0 supplies the first byte, so planes holding 30, 20, 10 give bytes in that same
// order. This spares a separate swap after packing.
void CFltFormatConvert::RGBx888PlanarToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    CheckIpp("zk::CFltFormatConvert::RGBx888PlanarToBGR888Packed",
             ippiCopy_8u_P3C3R(planes, Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_P3C3R");
}

// Plane 3 becomes the fourth byte, so the source must have four planes.
void CFltFormatConvert::RGBx888PlanarToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[4] = {Plane(s, 2), Plane(s, 1), Plane(s, 0), Plane(s, 3)};
    CheckIpp("zk::CFltFormatConvert::RGBx888PlanarToRGBx888Packed",
             ippiCopy_8u_P4C4R(planes, Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_P4C4R");
}

// Uses the full size of s and not the region, so d must be at least as large. It copies three
// planes of one byte per sample, line by line, so the two pitches may differ and padding is not
// carried over.
void CFltFormatConvert::CopyPlanes(CImageLayout2D& s, CImageLayout2D& d) {
    CheckData("zk::CFltFormatConvert::CopyPlanes", s, d);
    const int width = s.GetWidth();
    for (int c = 0; c < 3; ++c)
        ForEachLine(s.GetHeight(), [&](int y) {
            std::memcpy(PlaneLine<unsigned char>(d, c, y), PlaneLine<unsigned char>(s, c, y), size_t(width));
        });
}

// Writes grey values of the same depth as the source; a caller that needs another depth shifts
// afterwards. IPP's grey routines weight red, green and blue differently and expect red first, so
// `order` must bring the channels into that sequence. Whether s survives depends on the route
// taken below.
void CFltFormatConvert::RGBPackedToMonoNoAlpha(CImageLayout2D& s, CImageLayout2D& d, CDriver* driver,
                                               const int order[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGBPackedToMonoNoAlpha";
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    if (Depth(s) <= 8) {
        // The order is recognised by its three values, so a different array with the same contents
        // also gets the single-pass kernel.
        if (order[0] == 2 && order[1] == 1 && order[2] == 0) {
            // Blue, green, red bytes: reorder and grey in one pass, the
            // source left as it came.
            const unsigned char* src = Data(s);
            unsigned char* dst = Data(d);
            const int sp = Pitch(s), dp = Pitch(d);
            InBlocks(kFn, region.width, region.height, [&](int first, int lines) {
                return Ipp(zkippiBGRToGray_8u_C3C1R(src ? src + std::int64_t(first) * sp : nullptr, sp,
                                                    dst ? dst + std::int64_t(first) * dp : nullptr, dp,
                                                    Size(region.width, lines)),
                           "zkippiBGRToGray_8u_C3C1R");
            });
            return;
        }
        // For other orders the swap happens inside the source, which stays reordered after the
        // call. The order 0, 1, 2 leaves the bytes as they were.
        CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(s), Pitch(s), region, order), "ippiSwapChannels_8u_C3IR");
        CheckIpp(kFn, ippiRGBToGray_8u_C3C1R(Data(s), Pitch(s), Data(d), Pitch(d), region),
                 "ippiRGBToGray_8u_C3C1R");
        return;
    }
    // The deeper samples are reordered into slot 0, so the source stays intact. Callers with such
    // samples must keep their own grey output out of slot 0, and those in this class put it in
    // slot 1 or in an image buffer.
    auto scope = InstallScratch(driver, 0, s.GetPixelFormat());
    CImageLayout2D& i0 = Scratch(0);
    CheckIpp(kFn,
             ippiSwapChannels_16u_C3R(reinterpret_cast<const Ipp16u*>(Data(s)), Pitch(s),
                                      reinterpret_cast<Ipp16u*>(Data(i0)), Pitch(i0), region, order),
             "ippiSwapChannels_16u_C3R");
    CheckIpp(kFn,
             ippiRGBToGray_16u_C3C1R(reinterpret_cast<const Ipp16u*>(Data(i0)), Pitch(i0),
                                     reinterpret_cast<Ipp16u*>(Data(d)), Pitch(d), region),
             "ippiRGBToGray_16u_C3C1R");
}

// Swaps the first and third byte inside the source, so s is left reordered. The fourth byte keeps
// its place and the AC4 grey routine ignores it.
void CFltFormatConvert::RGBx888PackedToMono8(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGBx888PackedToMono8";
    static constexpr int kOrder[4] = {2, 1, 0, 3};
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    CheckIpp(kFn, ippiSwapChannels_8u_C4IR(Data(s), Pitch(s), region, kOrder), "ippiSwapChannels_8u_C4IR");
    CheckIpp(kFn, ippiRGBToGray_8u_AC4C1R(Data(s), Pitch(s), Data(d), Pitch(d), region),
             "ippiRGBToGray_8u_AC4C1R");
}

} // namespace zk
