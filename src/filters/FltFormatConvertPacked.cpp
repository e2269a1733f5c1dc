// The packed bit layouts: 12-bit mono (two pixels in three bytes, one
// stream across the lines) and 10-bit RGB in one 32-bit word per pixel.
#include "driver/BufferInstallationScope.h"
#include "driver/Mono12Packed.h"
#include "filters/FltFormatConvertCommon.h"

#include <cstring>

namespace zk {

using namespace fcv;

namespace {

// Packs and unpacks the dense bit layouts, and chains other formats through 12-bit or 10-bit
// samples to get there. In the 12-bit layouts pixels are numbered through the whole image and
// lines are not padded, so with an odd width a line can begin in the middle of a byte. Both
// directions therefore treat the odd pixel at a line's edge apart from the whole pairs. The
// composite methods first make a grey image, then scale it to 12 bits and last call the packer
// they were given, which also labels the output. The 10-bit RGB routines handle each pixel as its
// own word and have no such coupling between lines.
inline std::uint16_t Load16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(unsigned char* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}
// Built byte by byte, so the word is little-endian on any host and may start at any address. The
// cast before each shift keeps the top byte from being shifted into the sign bit of an int.
inline std::uint32_t Load32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline void Store32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

// Pixel n starts at byte n + n / 2, so pixels 2 and 3 start at bytes 3 and 4 and share byte 4. The
// shared byte is read, changed in one half and written back, which keeps the neighbour's four
// bits. The values 0xABC and 0xDEF become the bytes BC FA DE. Bits above the twelfth are dropped.
void CFltFormatConvert::WriteMono12Packed_V1Pixel(unsigned char* data, std::int64_t n, std::uint16_t value) {
    unsigned char* p = data + n + n / 2;
    if ((n & 1) == 0) {
        p[0] = static_cast<unsigned char>(value & 0xFF);
        p[1] = static_cast<unsigned char>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        p[0] = static_cast<unsigned char>((p[0] & 0x0F) | ((value & 0x0F) << 4));
        p[1] = static_cast<unsigned char>((value >> 4) & 0xFF);
    }
}

// Differs from the V1 writer only for even pixels: their upper eight bits fill the first byte and
// their low four go into the shared one. The values 0xABC and 0xDEF become AB FC DE.
void CFltFormatConvert::WriteMono12Packed_V2Pixel(unsigned char* data, std::int64_t n, std::uint16_t value) {
    unsigned char* p = data + n + n / 2;
    if ((n & 1) == 0) {
        p[0] = static_cast<unsigned char>((value >> 4) & 0xFF);
        p[1] = static_cast<unsigned char>((p[1] & 0xF0) | (value & 0x0F));
    } else {
        p[0] = static_cast<unsigned char>((p[0] & 0x0F) | ((value & 0x0F) << 4));
        p[1] = static_cast<unsigned char>((value >> 4) & 0xFF);
    }
}

// Each line writes the pixel pairs whose first pixel it holds, the pair's
// second pixel included even when that one starts the next line: a byte
// two lines share is thus written by one iteration only. Pairs inside a
// line are written as three whole bytes.
void CFltFormatConvert::Mono12ToMono12Packed(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                             PixelWriter writer) {
    CheckData("zk::CFltFormatConvert::Mono12ToMono12Packed", s, d);
    unsigned char* packed = Data(d);
    // Pixel numbers are kept in 64 bits because width * height can exceed an int for large images.
    const std::int64_t total = std::int64_t(width) * height;
    // The two known writers are recognised so that whole pairs can be written directly. Another
    // writer gives 0 and sends its pixels through the second loop, which is slower but needs no
    // change here.
    const int layout =
        writer == &WriteMono12Packed_V1Pixel ? 1 : (writer == &WriteMono12Packed_V2Pixel ? 2 : 0);
    ForEachLine(height, [&](int y) {
        const std::uint16_t* src = Line<std::uint16_t>(s, y);
        const std::int64_t n0 = std::int64_t(y) * width;
        std::int64_t n = n0 + (n0 & 1);
        if (layout != 0) {
            unsigned char* out = packed + n + n / 2;
            for (; n + 1 < n0 + width; n += 2, out += 3) {
                // Masking to 12 bits matters for the middle byte: 0x1ABC would otherwise put 0x1A
                // there and disturb the second pixel's half.
                const unsigned p0 = src[n - n0] & 0xFFFu, p1 = src[n + 1 - n0] & 0xFFFu;
                out[0] = static_cast<unsigned char>(layout == 1 ? p0 : p0 >> 4);
                out[1] = static_cast<unsigned char>((layout == 1 ? p0 >> 8 : p0 & 0x0F) | (p1 & 0x0F) << 4);
                out[2] = static_cast<unsigned char>(p1 >> 4);
            }
        }
        // After the pair loop at most one pixel is left, the first of a pair that reaches into the
        // next line. With an unknown writer this loop handles the whole line.
        for (; n < n0 + width; n += 2) {
            writer(packed, n, src[n - n0]);
            const std::int64_t next = n + 1;
            // An image with an odd number of pixels ends on half a pair. The upper half of its
            // last byte then keeps what the buffer held before.
            if (next >= total)
                break;
            const int ny = static_cast<int>(next / width);
            writer(packed, next, Line<std::uint16_t>(s, ny)[next - std::int64_t(ny) * width]);
        }
    });
}

// Adds the format label that the shared packing loop leaves out, so the composites can end with
// this call. The samples must already be 12 bits deep.
void CFltFormatConvert::PackMono12Packed_V1(CImageLayout2D& s, CImageLayout2D& d, int width, int height) {
    Mono12ToMono12Packed(s, d, width, height, &WriteMono12Packed_V1Pixel);
    d.SetPixelFormat(ibpfMono12Packed_V1);
}

void CFltFormatConvert::PackMono12Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height) {
    Mono12ToMono12Packed(s, d, width, height, &WriteMono12Packed_V2Pixel);
    d.SetPixelFormat(ibpfMono12Packed_V2);
}

void CFltFormatConvert::UnpackMono12Packed_V1ToMono12(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                      int height) {
    CheckData("zk::CFltFormatConvert::UnpackMono12Packed_V1ToMono12", s, d);
    const unsigned char* packed = Data(s);
    ForEachLine(height, [&](int y) {
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        const std::int64_t n0 = std::int64_t(y) * width;
        int x = 0;
        // An odd first pixel sits in the upper half of a byte that belongs to the previous line's
        // last pair, so it is read on its own.
        if (n0 & 1) {
            dst[0] = static_cast<std::uint16_t>(ReadMono12Packed_V1Pixel(packed, n0));
            x = 1;
        }
        // Whole pairs from their three bytes.
        const unsigned char* b = packed + (n0 + x) + (n0 + x) / 2;
        for (; x + 1 < width; x += 2, b += 3) {
            // The bytes BC FA DE give 0xABC from the first byte and the low half of the second,
            // and 0xDEF from the rest.
            dst[x] = static_cast<std::uint16_t>(b[0] | (b[1] & 0x0F) << 8);
            dst[x + 1] = static_cast<std::uint16_t>(b[1] >> 4 | b[2] << 4);
        }
        for (; x < width; ++x)
            dst[x] = static_cast<std::uint16_t>(ReadMono12Packed_V1Pixel(packed, n0 + x));
    });
    // Later steps take the depth from this label, so the shift to another depth comes out right.
    d.SetPixelFormat(ibpfMono12);
}

// Walks the stream as the V1 version does. Only the first pixel of a pair is put together
// differently: AB FC gives 0xAB << 4 plus 0xC, which is 0xABC.
void CFltFormatConvert::UnpackMono12Packed_V2ToMono12(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                      int height) {
    CheckData("zk::CFltFormatConvert::UnpackMono12Packed_V2ToMono12", s, d);
    const unsigned char* packed = Data(s);
    ForEachLine(height, [&](int y) {
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        const std::int64_t n0 = std::int64_t(y) * width;
        int x = 0;
        if (n0 & 1) {
            dst[0] = static_cast<std::uint16_t>(ReadMono12Packed_V2Pixel(packed, n0));
            x = 1;
        }
        // Whole pairs from their three bytes.
        const unsigned char* b = packed + (n0 + x) + (n0 + x) / 2;
        for (; x + 1 < width; x += 2, b += 3) {
            dst[x] = static_cast<std::uint16_t>(b[0] << 4 | (b[1] & 0x0F));
            dst[x + 1] = static_cast<std::uint16_t>(b[1] >> 4 | b[2] << 4);
        }
        for (; x < width; ++x)
            dst[x] = static_cast<std::uint16_t>(ReadMono12Packed_V2Pixel(packed, n0 + x));
    });
    d.SetPixelFormat(ibpfMono12);
}

// ---- composites into a packed 12-bit output ----------------------------------------------------

void CFltFormatConvert::Mono8ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    // Packing needs 2-byte input, so the 8-bit samples are widened in a scratch buffer and shifted
    // by 4, which makes 255 into 4080.
    auto s0 = InstallScratch(driver, 0, ibpfMono12);
    Mono8ToMono16(s, Scratch(0), RegionWidth(), RegionHeight(), 4);
    (this->*packer)(Scratch(0), Out(), RegionWidth(), RegionHeight());
}

// The shift is done inside s, so the source loses its original depth and label: 10-bit data moves
// left by 2 and 16-bit data right by 4.
void CFltFormatConvert::Mono16ToMono12Packed(CDriver*, CImageLayout2D& s, PixelPacker packer) {
    if (Depth(s) != 12)
        Mono16ToMono16(s, RegionWidth(), RegionHeight(), 12 - Depth(s), ibpfMono12);
    (this->*packer)(s, Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::RGB16ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    // Slot 1 holds the grey image because the grey step uses slot 0 for these deeper samples.
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    RGBPackedToMonoNoAlpha(s, Scratch(1), driver, kReverse);
    // The depth is asked of s, not of the scratch buffer: the scratch is labelled 12 bits from the
    // start, but its grey values still have the depth of s.
    if (Depth(s) != 12)
        Mono16ToMono16(Scratch(1), RegionWidth(), RegionHeight(), 12 - Depth(s), ibpfMono12);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::BGR101010Packed_V2ToMono12Packed(CDriver* driver, CImageLayout2D& s,
                                                         PixelPacker packer) {
    auto s1 = InstallScratch(driver, 1, ibpfRGB101010Packed);
    UnpackBGR101010Packed_V2(s, Scratch(1), RegionWidth(), RegionHeight(), kReverse);
    // The words are already unpacked into slot 1, so the source buffer can be reused for the grey
    // image. It has to be, since slot 0 is taken by the grey step and slot 1 holds its input.
    s.Allocate(ibpfMono12, s.GetWidth(), s.GetHeight());
    RGBPackedToMonoNoAlpha(Scratch(1), s, driver, kReverse);
    // The buffer was allocated as 12-bit but receives 10-bit grey values, so the fixed shift of 2
    // brings them to the scale of the label.
    Mono16ToMono16(s, RegionWidth(), RegionHeight(), 2, ibpfMono12);
    (this->*packer)(s, Out(), RegionWidth(), RegionHeight());
}

namespace {
// For pixels that already have the channel order the grey routine expects; the swap then changes
// nothing.
constexpr int kSameOrder[3] = {0, 1, 2};
}

// The grey image may sit in slot 0 here because the 8-bit branch of the grey step does not use
// that slot. The widening covers the full size of the scratch buffer, while the packer reads only
// the region.
void CFltFormatConvert::BGR888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    RGBPackedToMonoNoAlpha(s, Scratch(0), driver, kSameOrder);
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    Mono8ToMono16(Scratch(0), Scratch(1), Scratch(0).GetWidth(), Scratch(0).GetHeight(), 4);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::RGB888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    RGBPackedToMonoNoAlpha(s, Scratch(0), driver, kReverse);
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    Mono8ToMono16(Scratch(0), Scratch(1), Scratch(0).GetWidth(), Scratch(0).GetHeight(), 4);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::RGBx888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    // This reorders the bytes of s in place, so the source must not be needed in its old order
    // afterwards.
    RGBx888PackedToMono8(s, Scratch(0));
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    Mono8ToMono16(Scratch(0), Scratch(1), Scratch(0).GetWidth(), Scratch(0).GetHeight(), 4);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::RGBx888PlanarToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    auto s1 = InstallScratch(driver, 1, ibpfMono8);
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    RGBx888PlanarToRGB888Packed(s, Scratch(0));
    RGBPackedToMonoNoAlpha(Scratch(0), Scratch(1), driver, kReverse);
    // Slot 0 is needed again in another format. The old holder is released first, because a plain
    // assignment would make the new installation while the old one still exists.
    s0.reset();
    s0 = InstallScratch(driver, 0, ibpfMono12);
    Mono8ToMono16(Scratch(1), Scratch(0), Scratch(1).GetWidth(), Scratch(1).GetHeight(), 4);
    (this->*packer)(Scratch(0), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::YUV422PlanarToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer) {
    // From here s counts as a single plane of 8-bit samples, so the widening reads its first plane
    // and no chroma enters the result.
    s.SetPixelFormat(ibpfMono8);
    auto s0 = InstallScratch(driver, 0, ibpfMono12);
    Mono8ToMono16(s, Scratch(0), s.GetWidth(), s.GetHeight(), 4);
    (this->*packer)(Scratch(0), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::YUVPackedToMono12Packed(CDriver* driver, CImageLayout2D& s, LumaExtractor luma,
                                                PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    (this->*luma)(s, Scratch(0));
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    Mono8ToMono16(Scratch(0), Scratch(1), Scratch(0).GetWidth(), Scratch(0).GetHeight(), 4);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::YUV422_10PackedToMono12Packed(CDriver* driver, CImageLayout2D& s,
                                                      PixelPacker packer) {
    // The luma comes out with 10 bits in the same slot it is then shifted in, so no second buffer
    // is needed; 1023 becomes 4092.
    auto s0 = InstallScratch(driver, 0, ibpfMono10);
    YUV422PackedToMono(s, Scratch(0));
    Mono16ToMono16(Scratch(0), RegionWidth(), RegionHeight(), 2, ibpfMono12);
    (this->*packer)(Scratch(0), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::YUV444PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, const int m[3],
                                                   PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    // Of the channel map only m[0] is used, as the position to extract, so one component alone
    // reaches the output.
    YUV444PackedToMono_8u(s, Scratch(0), m[0]);
    auto s1 = InstallScratch(driver, 1, ibpfMono12);
    Mono8ToMono16(Scratch(0), Scratch(1), Scratch(0).GetWidth(), Scratch(0).GetHeight(), 4);
    (this->*packer)(Scratch(1), Out(), RegionWidth(), RegionHeight());
}

void CFltFormatConvert::YUV444_10PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, const int m[3],
                                                      PixelPacker packer) {
    auto s0 = InstallScratch(driver, 0, ibpfMono10);
    // Unlike the 8-bit variant, the extracted samples are already 2 bytes wide, so a shift in
    // place replaces the widening.
    YUV444PackedToMono_16u(s, Scratch(0), m[0]);
    Mono16ToMono16(Scratch(0), RegionWidth(), RegionHeight(), 2, ibpfMono12);
    (this->*packer)(Scratch(0), Out(), RegionWidth(), RegionHeight());
}

// ---- 10-bit RGB words ----------------------------------------------------------------------------

void CFltFormatConvert::PackToBGR101010Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                                 const int m[3], int k) {
    CheckData("zk::CFltFormatConvert::PackToBGR101010Packed_V2", s, d);
    ForEachLine(height, [&](int y) {
        const unsigned char* src = Line<unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x, src += 2 * k, dst += 4) {
            const std::uint32_t a = Load16(src + 2 * m[0]), b = Load16(src + 2 * m[1]),
                                c = Load16(src + 2 * m[2]);
            // The first two samples must be at most 1023, since they are added unmasked: a b of
            // 1024 would carry into the third field. The third is masked, so the top two bits of
            // the word stay clear of it.
            Store32(dst, a + (b << 10) + ((c & 0x3FF) << 20));
        }
    });
}

// Shifts of 2, 12 and 22 scale the grey byte to ten bits and place it in the three fields at once.
// The largest value is 4 * 255 = 1020, so no field can carry into the next.
void CFltFormatConvert::PackToBGR101010Packed_V2_FromMono8(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                           int height) {
    CheckData("zk::CFltFormatConvert::PackToBGR101010Packed_V2_FromMono8", s, d);
    ForEachLine(height, [&](int y) {
        const unsigned char* src = Line<unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t b = src[x];
            Store32(dst + 4 * x, (b << 2) + (b << 12) + (b << 22));
        }
    });
}

// k is the number of bytes per pixel, so a pixel may carry a further byte that m does not name and
// that is skipped. Each byte times 4 is at most 1020 and fits its ten bits.
void CFltFormatConvert::PackToBGR101010Packed_V2_FromRGB888(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                            int height, const int m[3], int k) {
    CheckData("zk::CFltFormatConvert::PackToBGR101010Packed_V2_FromRGB888", s, d);
    ForEachLine(height, [&](int y) {
        const unsigned char* src = Line<unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x, src += k, dst += 4)
            Store32(dst, 4u * src[m[0]] + ((4u * src[m[1]]) << 10) + ((4u * src[m[2]]) << 20));
    });
}

// Undoes PackToBGR101010Packed_V2 for three samples per pixel when given the same m, which here
// names the destination positions. The top two bits of the word are ignored.
void CFltFormatConvert::UnpackBGR101010Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                                 const int m[3]) {
    CheckData("zk::CFltFormatConvert::UnpackBGR101010Packed_V2", s, d);
    ForEachLine(height, [&](int y) {
        const unsigned char* src = Line<unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x, src += 4, dst += 6) {
            const std::uint32_t word = Load32(src);
            Store16(dst + 2 * m[0], static_cast<std::uint16_t>(word & 0x3FF));
            Store16(dst + 2 * m[1], static_cast<std::uint16_t>((word >> 10) & 0x3FF));
            Store16(dst + 2 * m[2], static_cast<std::uint16_t>((word >> 20) & 0x3FF));
        }
    });
}

// Each shift skips the two lowest bits of its field and the cast to a byte cuts off the fields
// above, so 1023 and 1020 both become 255. It reaches 8 bits directly, without a 2-byte copy
// between.
void CFltFormatConvert::UnpackBGR101010Packed_V2_ToRGB888(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                          int height, const int m[3]) {
    CheckData("zk::CFltFormatConvert::UnpackBGR101010Packed_V2_ToRGB888", s, d);
    ForEachLine(height, [&](int y) {
        const unsigned char* src = Line<unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            const std::uint32_t word = Load32(src);
            dst[m[0]] = static_cast<unsigned char>(word >> 2);
            dst[m[1]] = static_cast<unsigned char>(word >> 12);
            dst[m[2]] = static_cast<unsigned char>(word >> 22);
        }
    });
}

} // namespace zk
