// Moves between the YUV layouts without colour arithmetic: mono with
// neutral chroma, luminance extraction, 4:2:2 packed and planar, 4:2:2 and
// 4:4:4, the 4:1:1 layout and the swap of the two 4:2:2 byte orders.
//
// Incomplete pairs and groups at the end of a line take the chroma of the
// last complete pair or group (neutral chroma when there is none); nothing
// beyond a line is read or written.
#include "driver/BufferInstallationScope.h"
#include "filters/FltFormatConvertCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zk {

using namespace fcv;

namespace {

// 4:2:2 sample positions for the order flag (1: Y0 U Y1 V, 0: U Y0 V Y1).
inline int YPos(int x, int flag) {
    // A pixel owns two samples, one Y and one chroma, so its Y sits at index 2x or 2x + 1: pixel 3
    // has it at 6 with flag 1 and at 7 with flag 0.
    return 2 * x + (flag ? 0 : 1);
}
// Chroma is indexed by pair, not by pixel, so callers pass x / 2. Pixels 4 and 5 form pair 2,
// whose U is at 9 with flag 1 and at 8 with flag 0.
inline int UPos(int pair, int flag) {
    return 4 * pair + (flag ? 1 : 0);
}
// V is stored with the second pixel of a pair, so it exists only while 2 * pair + 1 is below the
// width. A line of five pixels has samples 0 to 9, and the V of pair 2 would be at 11 or 10, past
// its end.
inline int VPos(int pair, int flag) {
    return 4 * pair + (flag ? 3 : 2);
}

// The pair whose V a pixel takes: its own, or for the half pair at the end
// of an odd line the one before (-1 when there is none).
inline int VPair(int x, int width) {
    // With width 5, pixel 4 is in pair 2; 2 * 2 + 1 is not below 5, so pair 1 is returned. Pixels
    // 0 to 3 keep their own pairs 0 and 1.
    const int pair = x / 2;
    return 2 * pair + 1 < width ? pair : pair - 1;
}

// 4:1:1: bytes U Y0 Y1 V Y2 Y3 per group of four pixels.
struct Line411 {
    // Borrowed pointer to the first byte of one line; the callers build a new Line411 for each
    // line.
    const unsigned char* p;
    int bytes; // usable bytes of the line
    int Y(int x) const {
        // One chroma byte precedes every two Y bytes, hence the x / 2 + 1: pixels 0, 1, 2, 3 are
        // at bytes 1, 2, 4, 5 and pixel 4 is at byte 7.
        const int i = x + x / 2 + 1;
        // The line's pitch cuts the last group short: the pixel before's Y.
        return i < bytes || x == 0 ? p[i] : p[(x - 1) + (x - 1) / 2 + 1];
    }
    // Steps back group by group until the byte lies inside the line. With 12 usable bytes, group 2
    // would need byte 12 and so takes the U of group 1 at byte 6; if not even group 0 has one, the
    // neutral 128 is returned.
    int U(int g) const { return 6 * g < bytes ? p[6 * g] : (g > 0 ? U(g - 1) : 128); }
    // V is the fourth byte of a group, so a shortened group can still have its U and lack its V.
    // With 9 usable bytes, group 1 finds U at byte 6, but its V would be byte 9, so V comes from
    // group 0 at byte 3.
    int V(int g) const { return 6 * g + 3 < bytes ? p[6 * g + 3] : (g > 0 ? V(g - 1) : 128); }
};

// A pitch can be longer than the pixel data because of padding or shorter than a full last group;
// the minimum excludes the padding in the first case and bytes of the next line in the second.
inline int Bytes411(const CImageLayout2D& l) {
    return std::min(Pitch(l), CImageLayout2D::GetDefaultLinePitch(ibpfYUV411_UYYVYY_Packed, l.GetWidth(), 0));
}

// Chroma is repeated for both pixels of a pair, not interpolated. m holds the positions of Y, U
// and V inside an output pixel, so one loop serves both 4:4:4 orders, and T selects 8-bit or
// 16-bit samples. Source and destination use the same sample type and no value is scaled.
template <class T>
void Y422ToY444(const CImageLayout2D& s, CImageLayout2D& d, int flag, const int m[3]) {
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const T* src = Line<const T>(s, y);
        T* dst = Line<T>(d, y);
        for (int x = 0; x < width; ++x, dst += 3) {
            const int vp = VPair(x, width);
            dst[m[0]] = src[YPos(x, flag)];
            // U is stored with the even pixel, so even the half pair at the end of an odd line has
            // its own; only V needs VPair.
            dst[m[1]] = src[UPos(x / 2, flag)];
            dst[m[2]] = vp >= 0 ? src[VPos(vp, flag)] : dst[m[1]]; // width 1 is refused before
        }
    });
}

// m tells where Y, U and V stand in a source pixel, and o where Y0, U, Y1 and V go in the output
// group of four, in that sequence. Both orders on both sides are therefore handled by the tables
// alone.
template <class T>
void Y444ToY422(const CImageLayout2D& s, CImageLayout2D& d, const int m[3], const int o[4]) {
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const T* src = Line<const T>(s, y);
        T* dst = Line<T>(d, y);
        int p = 0;
        for (; p < width / 2; ++p) {
            const T* a = src + 6 * p;
            const T* b = a + 3;
            T* q = dst + 4 * p;
            q[o[0]] = a[m[0]];
            q[o[2]] = b[m[0]];
            // The two pixels share one chroma sample, their mean rounded down: 10 and 13 give 11.
            // Summing as unsigned keeps the carry of two 16-bit samples until the shift has been
            // done.
            q[o[1]] = T((unsigned(a[m[1]]) + unsigned(b[m[1]])) >> 1);
            q[o[3]] = T((unsigned(a[m[2]]) + unsigned(b[m[2]])) >> 1);
        }
        // The last pixel of an odd line has no partner to average with, so its U is copied
        // unchanged. Only two samples remain in the output line (8 and 9 for width 5), which
        // leaves no place for Y1 and V.
        if (width & 1) {
            const T* a = src + 6 * p;
            T* q = dst + 4 * p;
            q[o[0]] = a[m[0]];
            q[o[1]] = a[m[1]];
        }
    });
}

// The planes hold 8-bit samples whatever T is. With a 16-bit T the values are widened but not
// scaled: 200 stays 200, and the neutral value stays 128.
template <class T>
void Planar422ToPacked(const CImageLayout2D& s, CImageLayout2D& d, int flag) {
    const int width = s.GetWidth();
    // The pitch of plane 1 limits how many chroma samples are read per line, for the V plane as
    // well as the U plane.
    const int chroma = std::max(0, Pitch(s, 1));
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* py = PlaneLine<const unsigned char>(s, 0, y);
        const unsigned char* pu = PlaneLine<const unsigned char>(s, 1, y);
        const unsigned char* pv = PlaneLine<const unsigned char>(s, 2, y);
        T* dst = Line<T>(d, y);
        for (int x = 0; x < width; ++x) {
            int i = x / 2;
            // With width 5 and a chroma pitch of 2, pixel 4 asks for sample 2 and gets sample 1.
            // With a pitch of 0 the index becomes -1, which selects the neutral value below.
            if (i >= chroma)
                i = chroma - 1;
            // Even pixels carry U and odd pixels carry V, both taken at index x / 2 of their
            // plane.
            const unsigned char* plane = (x & 1) ? pv : pu;
            const T c = i >= 0 ? T(plane[i]) : T(128);
            dst[2 * x + (flag ? 0 : 1)] = T(py[x]);
            dst[2 * x + (flag ? 1 : 0)] = c;
        }
    });
}

} // namespace

// Makes sure the member chroma buffer has at least size bytes. It only grows and is kept between
// calls, so repeated conversions of one size do not allocate again. The layout supplies the pitch
// and height used when a neutral fill is requested.
void CFltFormatConvert::PrepareUVMonoBuffer(std::uint64_t size, bool fill, CImageLayout2D& layout) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::PrepareUVMonoBuffer";
    if (chromaBufferSize_ < size) {
        // The old contents are not needed, so the block is released before the new one is
        // requested. Pointer, size and fill flag are reset first, so that a failed allocation
        // leaves an empty buffer on record and not a freed one.
        std::free(chromaBuffer_);
        chromaBuffer_ = nullptr;
        chromaBufferSize_ = 0;
        chromaBufferFilled_ = false;
        chromaBuffer_ = static_cast<unsigned char*>(std::malloc(size));
        if (!chromaBuffer_)
            RaiseInternalException(kFn, "Out of memory");
        chromaBufferSize_ = size;
    }
    if (fill && !chromaBufferFilled_) {
        CheckIpp(kFn,
                 ippiSet_8u_C1R(128, chromaBuffer_, Pitch(layout), Size(Pitch(layout), layout.GetHeight())),
                 "ippiSet_8u_C1R");
        chromaBufferFilled_ = true;
    }
}

void CFltFormatConvert::Mono8ToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d) {
    // The product is formed in 64 bits because pitch times height can exceed an int. The buffer
    // rows use the pitch of d, which is wider than a chroma row of half the pixels needs.
    PrepareUVMonoBuffer(std::uint64_t(Pitch(d)) * d.GetHeight(), true, d);
    // U and V are both constant 128, so the two chroma planes can point to the same buffer.
    const Ipp8u* planes[3] = {Data(s), chromaBuffer_, chromaBuffer_};
    int steps[3] = {Pitch(s), Pitch(d), Pitch(d)};
    CheckIpp("zk::CFltFormatConvert::Mono8ToYUV422Packed",
             ippiYCbCr422_8u_P3C2R(planes, steps, Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiYCbCr422_8u_P3C2R");
}

void CFltFormatConvert::Mono8ToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono8ToYUV422Planar";
    CheckIpp(
        kFn,
        ippiCopy_8u_C1R(Data(s), Pitch(s), Plane(d, 0), Pitch(d, 0), Size(RegionWidth(), RegionHeight())),
        "ippiCopy_8u_C1R");
    // IPP rejects a region of zero width, so the chroma fill has to be skipped here and not left
    // to the primitive.
    if (RegionWidth() / 2 == 0)
        return; // a one-pixel line has no chroma sample
    // Each chroma plane gets width / 2 samples a line, so a width of 5 sets two.
    for (int c = 1; c < 3; ++c)
        CheckIpp(kFn, ippiSet_8u_C1R(128, Plane(d, c), Pitch(d, c), Size(RegionWidth() / 2, RegionHeight())),
                 "ippiSet_8u_C1R");
}

// Builds the three channels in separate passes: the grey values go to the Y position, then the
// other two positions are set to 128. Each pass leaves the other channels of a pixel alone, so the
// padding and the order of the passes do not matter.
void CFltFormatConvert::Mono8ToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int m[3], int width,
                                            int height) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono8ToYUV444Packed";
    unsigned char* dst = Data(d);
    // The start offset selects the channel the primitive writes. A null base stays null, so IPP
    // can still report it; adding an offset first would hide it.
    auto at = [dst](int i) { return dst ? dst + i : nullptr; };
    CheckIpp(kFn, ippiCopy_8u_C1C3R(Data(s), Pitch(s), at(m[0]), Pitch(d), Size(width, height)),
             "ippiCopy_8u_C1C3R");
    CheckIpp(kFn, ippiSet_8u_C3CR(128, at(m[1]), Pitch(d), Size(width, height)), "ippiSet_8u_C3CR");
    CheckIpp(kFn, ippiSet_8u_C3CR(128, at(m[2]), Pitch(d), Size(width, height)), "ippiSet_8u_C3CR");
}

void CFltFormatConvert::Mono16ToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int m[3], int width,
                                             int height) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono16ToYUV444Packed";
    Ipp16u* dst = reinterpret_cast<Ipp16u*>(Data(d));
    // The offset counts 16-bit samples here, while the pitches handed to IPP remain in bytes.
    auto at = [dst](int i) { return dst ? dst + i : nullptr; };
    // The middle of the value range at the depth of the source: 128 for 8 bits becomes 512 for 10
    // bits and 2048 for 12 bits.
    const Ipp16u neutral = static_cast<Ipp16u>(128u << (Depth(s) - 8));
    CheckIpp(kFn,
             ippiCopy_16u_C1C3R(reinterpret_cast<const Ipp16u*>(Data(s)), Pitch(s), at(m[0]), Pitch(d),
                                Size(width, height)),
             "ippiCopy_16u_C1C3R");
    CheckIpp(kFn, ippiSet_16u_C3CR(neutral, at(m[1]), Pitch(d), Size(width, height)), "ippiSet_16u_C3CR");
    CheckIpp(kFn, ippiSet_16u_C3CR(neutral, at(m[2]), Pitch(d), Size(width, height)), "ippiSet_16u_C3CR");
}

// Takes two steps: the source is reduced to 8 bits in scratch buffer 0, then the 8-bit method adds
// the neutral chroma. s0 stays in scope until the second step has read the scratch data.
void CFltFormatConvert::Mono16ToYUV444Packed_8u(CDriver* driver, CImageLayout2D& s, const int m[3]) {
    auto s0 = InstallScratch(driver, 0, ibpfMono8);
    // The shift is the difference of the two depths, for example 4 from a 12-bit source to an
    // 8-bit destination.
    Mono16ToMono8(s, Scratch(0), RegionWidth(), RegionHeight(), unsigned(Depth(s) - Depth(Destination())));
    Mono8ToYUV444Packed(Scratch(0), Out(), m, RegionWidth(), RegionHeight());
}

void CFltFormatConvert::MonoToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::MonoToYUV422Packed";
    if (Depth(s) > 17)
        RaiseInternalException(kFn, "shift value too large for this data type");
    CheckData(kFn, s, d);
    // Half of the value range, which is zero colour for unsigned chroma: 512 for a depth of 10,
    // 2048 for a depth of 12.
    const std::uint16_t c = static_cast<std::uint16_t>(1u << (Depth(s) - 1));
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const std::uint16_t* src = Line<const std::uint16_t>(s, y);
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        for (int x = 0; x < width; ++x) {
            dst[2 * x + (flag ? 0 : 1)] = src[x];
            dst[2 * x + (flag ? 1 : 0)] = c;
        }
    });
}

void CFltFormatConvert::Mono8ToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::Mono8ToYUV411_UYYVYY_Packed";
    CheckData(kFn, s, d);
    // The whole block is set to neutral first, so the loop has to place only the Y bytes and the
    // chroma bytes between them keep 128. Doing this after the loop would erase the picture.
    std::memset(Data(d), 128, d.GetDataSize());
    const int width = s.GetWidth();
    const int bytes = Bytes411(d);
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* src = Line<const unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x) {
            const int i = x + x / 2 + 1;
            // When the pitch cuts the last group short, Y bytes that would fall into the next line
            // are dropped.
            if (i < bytes)
                dst[i] = src[x];
        }
    });
}

void CFltFormatConvert::YUV422PackedToMono(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedToMono";
    if (Depth(s) == 8) {
        // No neutral fill is requested, because the primitive overwrites the buffer with the
        // chroma it splits off.
        PrepareUVMonoBuffer(std::uint64_t(Pitch(d)) * d.GetHeight(), false, d);
        // U and V are both discarded, so they may be written over each other in one buffer; only
        // plane 0 goes to d.
        Ipp8u* planes[3] = {Data(d), chromaBuffer_, chromaBuffer_};
        int steps[3] = {Pitch(d), Pitch(d), Pitch(d)};
        // The shared buffer is about to lose its neutral contents. Clearing the flag before the
        // call keeps it correct even if the check on the primitive raises, and makes the next mono
        // to 4:2:2 conversion fill the buffer again.
        chromaBufferFilled_ = false;
        CheckIpp(kFn,
                 ippiYCbCr422_8u_C2P3R(Data(s), Pitch(s), planes, steps, Size(RegionWidth(), RegionHeight())),
                 "ippiYCbCr422_8u_C2P3R");
        return;
    }
    // A depth outside 9 to 16 ends here without an error and leaves d unwritten.
    if (Depth(s) < 9 || Depth(s) > 16)
        return;
    CheckData(kFn, s, d);
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const std::uint16_t* src = Line<const std::uint16_t>(s, y);
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        for (int x = 0; x < width; ++x)
            dst[x] = src[2 * x];
    });
}

// p is the index of Y within the three samples of a pixel: 0 for the order Y U V, 1 for U Y V.
void CFltFormatConvert::YUV444PackedToMono_8u(CImageLayout2D& s, CImageLayout2D& d, int p) {
    CheckData("zk::CFltFormatConvert::YUV444PackedToMono_8u", s, d);
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* src = Line<const unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x)
            dst[x] = src[3 * x + p];
    });
}

// Samples are copied at the depth of the source. A caller whose destination has another depth
// rescales the result afterwards.
void CFltFormatConvert::YUV444PackedToMono_16u(CImageLayout2D& s, CImageLayout2D& d, int p) {
    CheckData("zk::CFltFormatConvert::YUV444PackedToMono_16u", s, d);
    const int width = s.GetWidth();
    ForEachLine(s.GetHeight(), [&](int y) {
        const std::uint16_t* src = Line<const std::uint16_t>(s, y);
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        for (int x = 0; x < width; ++x)
            dst[x] = src[3 * x + p];
    });
}

// Reading through Line411 skips the chroma bytes and repeats the previous Y where the last group
// is cut short.
void CFltFormatConvert::YUV411_UYYVYY_PackedToMono(CImageLayout2D& s, CImageLayout2D& d) {
    CheckData("zk::CFltFormatConvert::YUV411_UYYVYY_PackedToMono", s, d);
    const int width = s.GetWidth();
    const int bytes = Bytes411(s);
    ForEachLine(s.GetHeight(), [&](int y) {
        const Line411 src{Line<const unsigned char>(s, y), bytes};
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<unsigned char>(src.Y(x));
    });
}

void CFltFormatConvert::YUV422PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    // The sample order is taken from the format label of s, not from a parameter, so the label
    // must match the data. Any other format returns without touching d.
    const int f = s.GetPixelFormat();
    if (f != ibpfYUV422Packed && f != ibpfYUV422_UYVYPacked)
        return;
    CheckData("zk::CFltFormatConvert::YUV422PackedToYUV422Planar", s, d);
    const int flag = f == ibpfYUV422Packed ? 1 : 0;
    const int width = s.GetWidth();
    const int chroma = Pitch(d, 1);
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* src = Line<const unsigned char>(s, y);
        unsigned char* py = PlaneLine<unsigned char>(d, 0, y);
        unsigned char* pu = PlaneLine<unsigned char>(d, 1, y);
        unsigned char* pv = PlaneLine<unsigned char>(d, 2, y);
        for (int x = 0; x < width; ++x)
            py[x] = src[2 * x + (flag ? 0 : 1)];
        // Pair i: U from pixel 2i, V from pixel 2i + 1.
        const int pairs = std::min((width + 1) / 2, chroma);
        // The count is limited by the pitch of the U plane. For width 5 it is at most 3, and pair
        // 2 gets only its U, since the V would be read from sample 11 or 10 of a line that ends at
        // 9.
        for (int i = 0; i < pairs; ++i) {
            pu[i] = src[4 * i + (flag ? 1 : 0)];
            if (2 * i + 1 < width)
                pv[i] = src[4 * i + 2 + (flag ? 1 : 0)];
        }
    });
}

void CFltFormatConvert::YUV422PlanarToYUV422Packed_8u(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    CheckData("zk::CFltFormatConvert::YUV422PlanarToYUV422Packed_8u", s, d);
    Planar422ToPacked<std::uint8_t>(s, d, flag);
}

// Produces 16-bit samples that still hold 8-bit values; nothing is shifted up here.
void CFltFormatConvert::YUV422PlanarToYUV422Packed_16u(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    CheckData("zk::CFltFormatConvert::YUV422PlanarToYUV422Packed_16u", s, d);
    Planar422ToPacked<std::uint16_t>(s, d, flag);
}

void CFltFormatConvert::YUV422PackedToYUV444Packed_8u(CImageLayout2D& s, CImageLayout2D& d, int flag,
                                                      const int m[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedToYUV444Packed";
    CheckData(kFn, s, d);
    // A single pixel carries U but no V, and there is no earlier pair to borrow one from.
    if (s.GetWidth() < 2)
        RaiseWidth(kFn, 2);
    Y422ToY444<std::uint8_t>(s, d, flag, m);
}

void CFltFormatConvert::YUV422PackedToYUV444Packed_16u(CImageLayout2D& s, CImageLayout2D& d, int flag,
                                                       const int m[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedToYUV444Packed";
    CheckData(kFn, s, d);
    // The same limit as in the 8-bit method: the shared template needs at least one complete pair.
    if (s.GetWidth() < 2)
        RaiseWidth(kFn, 2);
    Y422ToY444<std::uint16_t>(s, d, flag, m);
}

// a names the planes that hold Y, U and V, and m the positions these take in an output pixel, so
// planes in swapped order need only another a.
void CFltFormatConvert::YUV422PlanarToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int a[3],
                                                   const int m[3]) {
    CheckData("zk::CFltFormatConvert::YUV422PlanarToYUV444Packed", s, d);
    const int width = s.GetWidth();
    const int chroma = std::min(Pitch(s, a[1]), Pitch(s, a[2]));
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* p0 = PlaneLine<const unsigned char>(s, a[0], y);
        const unsigned char* p1 = PlaneLine<const unsigned char>(s, a[1], y);
        const unsigned char* p2 = PlaneLine<const unsigned char>(s, a[2], y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int x = 0; x < width; ++x, dst += 3) {
            // Both chroma planes are read with one index, so the shorter pitch limits it. With
            // width 5 and a pitch of 2, pixel 4 uses sample 1 and not 2; with a pitch of 0 the
            // index is -1 and 128 is stored.
            const int i = std::min(x / 2, chroma - 1);
            dst[m[0]] = p0[x];
            dst[m[1]] = i >= 0 ? p1[i] : 128;
            dst[m[2]] = i >= 0 ? p2[i] : 128;
        }
    });
}

void CFltFormatConvert::YUV444PackedToYUV422Packed_8u(CImageLayout2D& s, CImageLayout2D& d, const int m[3],
                                                      const int o[4]) {
    CheckData("zk::CFltFormatConvert::YUV444PackedToYUV422Packed_8u", s, d);
    Y444ToY422<std::uint8_t>(s, d, m, o);
}

void CFltFormatConvert::YUV444PackedToYUV422Packed_16u(CImageLayout2D& s, CImageLayout2D& d, const int m[3],
                                                       const int o[4]) {
    CheckData("zk::CFltFormatConvert::YUV444PackedToYUV422Packed_16u", s, d);
    Y444ToY422<std::uint16_t>(s, d, m, o);
}

void CFltFormatConvert::YUV411PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d, int, int flag) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV411PackedToYUV422Packed";
    CheckData(kFn, s, d);
    // At least one complete group is required, so that each later incomplete group has chroma
    // before it to fall back on.
    if (s.GetWidth() < 4)
        RaiseWidth(kFn, 4);
    const int width = s.GetWidth();
    const int bytes = Bytes411(s);
    ForEachLine(s.GetHeight(), [&](int y) {
        const Line411 src{Line<const unsigned char>(s, y), bytes};
        unsigned char* dst = Line<unsigned char>(d, y);
        // Works pair by pair. Both pairs of a group of four take the same U and V: pixels 4 and 6
        // give g = 1 and write pairs 2 and 3.
        for (int x = 0; x < width; x += 2) {
            const int g = x / 4;
            dst[YPos(x, flag)] = static_cast<unsigned char>(src.Y(x));
            dst[UPos(x / 2, flag)] = static_cast<unsigned char>(src.U(g));
            // On an odd width the last pixel has room for its Y and U only; the second Y and the V
            // would lie past the line.
            if (x + 1 < width) {
                dst[YPos(x + 1, flag)] = static_cast<unsigned char>(src.Y(x + 1));
                dst[VPos(x / 2, flag)] = static_cast<unsigned char>(src.V(g));
            }
        }
    });
}

void CFltFormatConvert::YUV411PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, int,
                                                   const int m[3]) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV411PackedToYUV444Packed";
    CheckData(kFn, s, d);
    if (s.GetWidth() < 4)
        RaiseWidth(kFn, 4);
    const int width = s.GetWidth();
    const int bytes = Bytes411(s);
    ForEachLine(s.GetHeight(), [&](int y) {
        const Line411 src{Line<const unsigned char>(s, y), bytes};
        unsigned char* dst = Line<unsigned char>(d, y);
        // Four neighbouring pixels repeat the chroma of their group, since x / 4 is the same for
        // all of them: 1 for pixels 4 to 7.
        for (int x = 0; x < width; ++x, dst += 3) {
            dst[m[0]] = static_cast<unsigned char>(src.Y(x));
            dst[m[1]] = static_cast<unsigned char>(src.U(x / 4));
            dst[m[2]] = static_cast<unsigned char>(src.V(x / 4));
        }
    });
}

void CFltFormatConvert::YUV411_UYYVYY_PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    CheckData("zk::CFltFormatConvert::YUV411_UYYVYY_PackedToYUV422Planar", s, d);
    const int width = s.GetWidth();
    const int bytes = Bytes411(s);
    const int chroma = Pitch(d, 1);
    ForEachLine(s.GetHeight(), [&](int y) {
        const Line411 src{Line<const unsigned char>(s, y), bytes};
        unsigned char* py = PlaneLine<unsigned char>(d, 0, y);
        unsigned char* pu = PlaneLine<unsigned char>(d, 1, y);
        unsigned char* pv = PlaneLine<unsigned char>(d, 2, y);
        for (int x = 0; x < width; ++x) {
            py[x] = static_cast<unsigned char>(src.Y(x));
            const int pair = x / 2;
            // Chroma is written once per pair, at its even pixel, and only as far as the plane's
            // pitch reaches. Pixels 0 and 2 fill samples 0 and 1 with the same values from group
            // 0.
            if ((x & 1) == 0 && pair < chroma) {
                pu[pair] = static_cast<unsigned char>(src.U(x / 4));
                pv[pair] = static_cast<unsigned char>(src.V(x / 4));
            }
        }
    });
}

void CFltFormatConvert::YUV422PackedToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedToYUV411_UYYVYY_Packed";
    CheckData(kFn, s, d);
    if (s.GetWidth() < 2)
        RaiseWidth(kFn, 2);
    // Only complete groups of four are written: width 10 gives two groups, or 12 output bytes.
    const int groups = s.GetWidth() / 4;
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* src = Line<const unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int g = 0; g < groups; ++g, dst += 6) {
            const int x = 4 * g;
            // The chroma of the first pair, 2g, stands for the whole group; that of the second
            // pair is dropped, not averaged in. For group 1 this is pair 2, the pixels 4 and 5.
            dst[0] = src[UPos(2 * g, flag)];
            dst[1] = src[YPos(x, flag)];
            dst[2] = src[YPos(x + 1, flag)];
            dst[3] = src[VPos(2 * g, flag)];
            dst[4] = src[YPos(x + 2, flag)];
            dst[5] = src[YPos(x + 3, flag)];
        }
    });
}

void CFltFormatConvert::YUV422PlanarToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckData("zk::CFltFormatConvert::YUV422PlanarToYUV411_UYYVYY_Packed", s, d);
    const int pairs = s.GetWidth() / 2;
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* py = PlaneLine<const unsigned char>(s, 0, y);
        const unsigned char* pu = PlaneLine<const unsigned char>(s, 1, y);
        const unsigned char* pv = PlaneLine<const unsigned char>(s, 2, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        // Half a group is three bytes, one chroma and two Y, so the loop can advance by pairs.
        for (int p = 0; p < pairs; ++p, dst += 3) {
            // An even pair opens a group and stores U; the odd pair after it stores V. Taking V
            // from p - 1 keeps both from the same pair: pairs 2 and 3 store U[2] and V[2].
            dst[0] = (p & 1) == 0 ? pu[p] : pv[p - 1];
            dst[1] = py[2 * p];
            dst[2] = py[2 * p + 1];
        }
    });
}

void CFltFormatConvert::YUV444PackedToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    CheckData("zk::CFltFormatConvert::YUV444PackedToYUV411_UYYVYY_Packed", s, d);
    // Indices into the 12 source bytes of four pixels, listed in output order U Y0 Y1 V Y2 Y3. In
    // Y U V order, pixel 0 has U at 1, Y at 0 and V at 2, and the Y of pixels 1 to 3 are at 3, 6
    // and 9. Chroma comes from pixel 0 alone.
    static constexpr int kFromYUV[6] = {1, 0, 3, 2, 6, 9};
    static constexpr int kFromUYV[6] = {0, 1, 4, 2, 7, 10};
    const int* pick = flag ? kFromYUV : kFromUYV;
    const int groups = s.GetWidth() / 4;
    ForEachLine(s.GetHeight(), [&](int y) {
        const unsigned char* src = Line<const unsigned char>(s, y);
        unsigned char* dst = Line<unsigned char>(d, y);
        for (int g = 0; g < groups; ++g, src += 12, dst += 6)
            for (int i = 0; i < 6; ++i)
                dst[i] = src[pick[i]];
    });
}

// Swaps each Y with its chroma neighbour in place, so the same call converts in either direction.
// The format label changes only on request.
void CFltFormatConvert::YUV422PackedFormatFlip(CImageLayout2D& l, bool relabel) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedFormatFlip";
    const int width = RegionWidth();
    const int depth = Depth(l);
    if (depth == 8) {
        // A pair of pixels is handed to IPP as one four-channel pixel, in which channels 0 and 1
        // and channels 2 and 3 change places.
        static constexpr int kOrder[4] = {1, 0, 3, 2};
        // A one-pixel line contains no such four-channel pixel, and IPP would report an error for
        // the empty region.
        if (width / 2 > 0)
            CheckIpp(kFn,
                     ippiSwapChannels_8u_C4IR(Data(l), Pitch(l), Size(width / 2, RegionHeight()), kOrder),
                     "ippiSwapChannels_8u_C4IR");
        if (width & 1) {
            // The half pair that ends an odd line swaps too, so a flip
            // applied twice restores every byte.
            CheckData(kFn, l, l);
            ForEachLine(RegionHeight(), [&](int y) {
                // For width 5 the primitive has covered bytes 0 to 7, so the remaining pixel
                // starts at byte 8.
                unsigned char* p = Line<unsigned char>(l, y) + 2 * (width - 1);
                std::swap(p[0], p[1]);
            });
        }
    } else if (depth > 8 && depth <= 16) {
        CheckData(kFn, l, l);
        ForEachLine(RegionHeight(), [&](int y) {
            std::uint16_t* p = Line<std::uint16_t>(l, y);
            for (int x = 0; x < width; ++x)
                std::swap(p[2 * x], p[2 * x + 1]);
        });
    }
    // With relabel false the layout keeps a label that no longer matches its data, unless the
    // caller has chosen the label for the result beforehand.
    if (!relabel)
        return;
    switch (l.GetPixelFormat()) {
    case ibpfYUV422Packed:
        l.SetPixelFormat(ibpfYUV422_UYVYPacked);
        break;
    case ibpfYUV422_UYVYPacked:
        l.SetPixelFormat(ibpfYUV422Packed);
        break;
    case ibpfYUV422_10Packed:
        l.SetPixelFormat(ibpfYUV422_UYVY_10Packed);
        break;
    case ibpfYUV422_UYVY_10Packed:
        l.SetPixelFormat(ibpfYUV422_10Packed);
        break;
    default:
        break;
    }
}

} // namespace zk
