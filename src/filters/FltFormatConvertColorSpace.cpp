// Colour-space conversions between YUV and RGB: the 8-bit ones through the
// image primitives, and the converter's own for 10-bit data and for 8-bit
// 4:4:4 data with free channel positions (fixed coefficients, truncation
// toward zero, clamping to the source depth).
#include "driver/BufferInstallationScope.h"
#include "filters/FltFormatConvertCommon.h"

#include <algorithm>
#include <cmath>

namespace zk {

using namespace fcv;

namespace {

// The four ColorSpaceConversionPacked_* routines all report errors under this one name, so a
// message does not tell which of them failed.
constexpr char kCsc[] = "zk::CFltFormatConvert::ColorSpaceConversionPacked";

// Truncates first and compares as double, so the cast to int sees only values within 0..max. With
// max 255, -0.9 gives 0, 254.9 gives 254 and 300.2 gives 255.
inline int Clamp(double v, int max) {
    const double t = std::trunc(v);
    return t < 0 ? 0 : (t > max ? max : static_cast<int>(t));
}
inline int ClampInt(int v, int max) {
    return v < 0 ? 0 : (v > max ? max : v);
}

// Offset (the zero of U and V) and largest value for the source's depth.
void OffsetAndMax(const char* function, const CImageLayout2D& s, int sampleBits, int& offset, int& max) {
    // The depth comes from channel 0 of the source format alone. Depth 8 gives offset 128 and max
    // 255, depth 10 gives 512 and 1023. A depth below 1 is refused first, since it would make the
    // shift count negative.
    const int depth = Depth(s);
    if (depth < 1 || depth > sampleBits + 1)
        CFltBase::RaiseInternalException(function, "shift value too large for this data type");
    offset = 1 << (depth - 1);
    max = (1 << depth) - 1;
}

// Runs f on each pixel. m holds the positions of f's three inputs within a source pixel, o those
// of its three outputs within a destination pixel; k and n are the pixel steps, counted in samples
// of T and not in bytes. Destination samples that o does not name stay unwritten.
template <class T, class F>
void ConvertPixels(const CImageLayout2D& s, CImageLayout2D& d, const int m[3], const int o[3], int k, int n,
                   F f, int offset, int max) {
    const int width = s.GetWidth();
    // Both line pointers are worked out from y alone, so lines do not depend on each other and may
    // run on different threads. Width and height come from the source; the destination must have
    // room for them.
    ForEachLine(s.GetHeight(), [&](int y) {
        const T* src = Line<const T>(s, y);
        T* dst = Line<T>(d, y);
        for (int x = 0; x < width; ++x, src += k, dst += n)
            f(src[m[0]], src[m[1]], src[m[2]], dst + o[0], dst + o[1], dst + o[2], offset, max);
    });
}

} // namespace

// U and V are centred on offset before the coefficients apply, so u == v == offset yields grey.
// With offset 128 and max 255, y=100, u=128, v=168 gives dv=40, hence red 145 (from 145.6), green
// 76 (from 76.76) and blue 100.
void CFltFormatConvert::YUVToRGBPixel_8u(int y, int u, int v, std::uint8_t* red, std::uint8_t* green,
                                         std::uint8_t* blue, int offset, int max) {
    const double du = u - offset, dv = v - offset;
    *red = static_cast<std::uint8_t>(Clamp(y + 1.14 * dv, max));
    *green = static_cast<std::uint8_t>(Clamp(y - 0.394 * du - 0.581 * dv, max));
    *blue = static_cast<std::uint8_t>(Clamp(y + 2.032 * du, max));
}

// Same arithmetic as the 8-bit version with wider results; max keeps them within the source depth,
// not within 16 bits. For 10-bit data, y=1000, u=512, v=612 gives red 1114, clamped to 1023, and
// green 941.
void CFltFormatConvert::YUVToRGBPixel_16u(int y, int u, int v, std::uint16_t* red, std::uint16_t* green,
                                          std::uint16_t* blue, int offset, int max) {
    const double du = u - offset, dv = v - offset;
    *red = static_cast<std::uint16_t>(Clamp(y + 1.14 * dv, max));
    *green = static_cast<std::uint16_t>(Clamp(y - 0.394 * du - 0.581 * dv, max));
    *blue = static_cast<std::uint16_t>(Clamp(y + 2.032 * du, max));
}

void CFltFormatConvert::RGBToYUVPixel_16u(int red, int green, int blue, std::uint16_t* y, std::uint16_t* u,
                                          std::uint16_t* v, int offset, int max) {
    // The chroma differences use the untruncated luma; only the stored Y is cut. Pure 10-bit red
    // (1023, 0, 0) has luma 305.877, so Y is 305, U is 512 - 150 = 362, and V is 512 + 628 = 1140,
    // clamped to 1023. Y needs no lower clamp, as its weights are positive.
    const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
    *y = static_cast<std::uint16_t>(std::min(static_cast<int>(std::trunc(luma)), max));
    *u = static_cast<std::uint16_t>(
        ClampInt(offset + static_cast<int>(std::trunc(0.492 * (blue - luma))), max));
    *v = static_cast<std::uint16_t>(
        ClampInt(offset + static_cast<int>(std::trunc(0.877 * (red - luma))), max));
}

void CFltFormatConvert::RGB888PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGB888PackedToYUV422Packed";
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    // The conversion primitive expects red first, so the bytes must be swapped before it runs. The
    // swap works in place: the source buffer is left in reversed channel order when this returns.
    CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(s), Pitch(s), region, kReverse), "ippiSwapChannels_8u_C3IR");
    CheckIpp(kFn, ippiRGBToYUV422_8u_C3C2R(Data(s), Pitch(s), Data(d), Pitch(d), region),
             "ippiRGBToYUV422_8u_C3C2R");
}

void CFltFormatConvert::RGB888PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::RGB888PackedToYUV422Planar";
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    // As in the packed variant, this reverses the caller's source buffer itself, and it stays
    // reversed afterwards.
    CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(s), Pitch(s), region, kReverse), "ippiSwapChannels_8u_C3IR");
    Ipp8u* planes[3] = {Plane(d, 0), Plane(d, 1), Plane(d, 2)};
    int pitches[3] = {Pitch(d, 0), Pitch(d, 1), Pitch(d, 2)};
    CheckIpp(kFn, ippiRGBToYUV422_8u_C3P3R(Data(s), Pitch(s), planes, pitches, region),
             "ippiRGBToYUV422_8u_C3P3R");
}

// The source planes share one pitch, channel 0's, while each destination plane has its own because
// the chroma lines are shorter.
void CFltFormatConvert::RGBx888PlanarToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* source[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    Ipp8u* planes[3] = {Plane(d, 0), Plane(d, 1), Plane(d, 2)};
    int pitches[3] = {Pitch(d, 0), Pitch(d, 1), Pitch(d, 2)};
    CheckIpp("zk::CFltFormatConvert::RGBx888PlanarToYUV422Planar",
             ippiRGBToYUV422_8u_P3R(source, Pitch(s), planes, pitches, Size(RegionWidth(), RegionHeight())),
             "ippiRGBToYUV422_8u_P3R");
}

// The primitive already writes red first, the byte order of BGR888 here, so no channel swap
// follows.
void CFltFormatConvert::YUV422PackedToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckIpp(
        "zk::CFltFormatConvert::YUV422PackedToBGR888Packed",
        ippiYUV422ToRGB_8u_C2C3R(Data(s), Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
        "ippiYUV422ToRGB_8u_C2C3R");
}

void CFltFormatConvert::YUV422PackedToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d, bool uyvy) {
    // Decode and store blue, green, red in one pass.
    CheckIpp("zk::CFltFormatConvert::YUV422PackedToRGB888Packed",
             zkippiYUV422ToBGR_8u_C2C3R(Data(s), Pitch(s), Data(d), Pitch(d),
                                        Size(RegionWidth(), RegionHeight()), uyvy ? 1 : 0),
             "zkippiYUV422ToBGR_8u_C2C3R");
}

// Each source plane is read with its own pitch, since a U or V line holds one sample for every two
// of Y.
void CFltFormatConvert::YUV422PlanarToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    int pitches[3] = {Pitch(s, 0), Pitch(s, 1), Pitch(s, 2)};
    CheckIpp(
        "zk::CFltFormatConvert::YUV422PlanarToBGR888Packed",
        ippiYUV422ToRGB_8u_P3C3R(planes, pitches, Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
        "ippiYUV422ToRGB_8u_P3C3R");
}

void CFltFormatConvert::YUV422PlanarToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PlanarToRGB888Packed";
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    const Ipp8u* planes[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    int pitches[3] = {Pitch(s, 0), Pitch(s, 1), Pitch(s, 2)};
    CheckIpp(kFn, ippiYUV422ToRGB_8u_P3C3R(planes, pitches, Data(d), Pitch(d), region),
             "ippiYUV422ToRGB_8u_P3C3R");
    // The decoder wrote red first; this reverses the result to blue first. The swap runs on the
    // destination, so here the source keeps its contents.
    CheckIpp(kFn, ippiSwapChannels_8u_C3IR(Data(d), Pitch(d), region, kReverse), "ippiSwapChannels_8u_C3IR");
}

void CFltFormatConvert::YUV422PlanarToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d, CDriver* driver) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PlanarToRGBx888Packed";
    const IppiSize region = Size(RegionWidth(), RegionHeight());
    // The scratch must be installed before Data(i0) is read. s0 is not used again by name, but
    // holds the result of InstallScratch until the function ends, past both primitive calls.
    auto s0 = InstallScratch(driver, 0, ibpfRGBx888Packed);
    CImageLayout2D& i0 = Scratch(0);
    const Ipp8u* planes[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    int pitches[3] = {Pitch(s, 0), Pitch(s, 1), Pitch(s, 2)};
    CheckIpp(kFn, ippiYUV422ToRGB_8u_P3AC4R(planes, pitches, Data(i0), Pitch(i0), region),
             "ippiYUV422ToRGB_8u_P3AC4R");
    // This is the copying form of the swap, so it moves the pixels from scratch to the destination
    // while reversing them. The order has three entries: the fourth byte of each pixel takes no
    // part in it.
    CheckIpp(kFn, ippiSwapChannels_8u_AC4R(Data(i0), Pitch(i0), Data(d), Pitch(d), region, kReverse),
             "ippiSwapChannels_8u_AC4R");
}

void CFltFormatConvert::YUV422PlanarToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d) {
    const Ipp8u* planes[3] = {Plane(s, 0), Plane(s, 1), Plane(s, 2)};
    int pitches[3] = {Pitch(s, 0), Pitch(s, 1), Pitch(s, 2)};
    // The output planes are handed over in the order 0, 1, 2 for red, green and blue, with one
    // common pitch.
    Ipp8u* out[3] = {Plane(d, 0), Plane(d, 1), Plane(d, 2)};
    CheckIpp("zk::CFltFormatConvert::YUV422PlanarToRGBx888Planar",
             ippiYUV422ToRGB_8u_P3R(planes, pitches, out, Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiYUV422ToRGB_8u_P3R");
}

void CFltFormatConvert::ColorSpaceConversionPacked_16u_UYV(CImageLayout2D& s, CImageLayout2D& d, int k, int n,
                                                           PixelFunction16 f) {
    // f receives the third sample first, so with RGBToYUVPixel_16u the source is read as blue,
    // green, red. kOut then puts its Y at position 1, U at 0 and V at 2.
    static constexpr int kIn[3] = {2, 1, 0};
    static constexpr int kOut[3] = {1, 0, 2};
    int offset = 0, max = 0;
    OffsetAndMax(kCsc, s, 16, offset, max);
    // Depth and pointers are both checked before the line loop starts, because the loop's body
    // must not throw.
    CheckData(kCsc, s, d);
    ConvertPixels<std::uint16_t>(s, d, kIn, kOut, k, n, f, offset, max);
}

void CFltFormatConvert::ColorSpaceConversionPacked_16u(CImageLayout2D& s, CImageLayout2D& d, int k, int n,
                                                       PixelFunction16 f) {
    static constexpr int kIn[3] = {2, 1, 0};
    // Differs from the UYV variant only here: the three results are stored in the order in which f
    // delivers them.
    static constexpr int kOut[3] = {0, 1, 2};
    int offset = 0, max = 0;
    OffsetAndMax(kCsc, s, 16, offset, max);
    CheckData(kCsc, s, d);
    ConvertPixels<std::uint16_t>(s, d, kIn, kOut, k, n, f, offset, max);
}

// The caller chooses the channel positions. Entries of m must lie below k and those of o below n,
// otherwise a pixel would reach into its neighbour.
void CFltFormatConvert::ColorSpaceConversionPacked_8u_ChannelMap(CImageLayout2D& s, CImageLayout2D& d,
                                                                 const int m[3], const int o[3], int k, int n,
                                                                 PixelFunction8 f) {
    int offset = 0, max = 0;
    OffsetAndMax(kCsc, s, 8, offset, max);
    CheckData(kCsc, s, d);
    ConvertPixels<std::uint8_t>(s, d, m, o, k, n, f, offset, max);
}

void CFltFormatConvert::ColorSpaceConversionPacked_16u_ChannelMap(CImageLayout2D& s, CImageLayout2D& d,
                                                                  const int m[3], const int o[3], int k,
                                                                  int n, PixelFunction16 f) {
    int offset = 0, max = 0;
    OffsetAndMax(kCsc, s, 16, offset, max);
    CheckData(kCsc, s, d);
    // offset and max follow the source's depth, so 10-bit data kept in 16-bit samples stays within
    // 0..1023.
    ConvertPixels<std::uint16_t>(s, d, m, o, k, n, f, offset, max);
}

void CFltFormatConvert::YUV422PackedToRGBPacked(CImageLayout2D& s, CImageLayout2D& d, int flag) {
    static constexpr char kFn[] = "zk::CFltFormatConvert::YUV422PackedToRGBPacked";
    int offset = 0, max = 0;
    OffsetAndMax(kFn, s, 16, offset, max);
    CheckData(kFn, s, d);
    const int width = s.GetWidth();
    // A line without one whole pair cannot be converted; reported, never
    // passed on as an unwritten buffer.
    if (width < 2)
        RaiseWidth(kFn, 2);
    // Positions within a four-sample group: Y U Y V when flag is set, U Y V Y otherwise. In both
    // orders the first Y and the U are the first two samples, which the odd-width case below
    // relies on.
    const int y0 = flag ? 0 : 1, u = flag ? 1 : 0, y1 = flag ? 2 : 3, v = flag ? 3 : 2;
    ForEachLine(s.GetHeight(), [&](int y) {
        const std::uint16_t* src = Line<const std::uint16_t>(s, y);
        std::uint16_t* dst = Line<std::uint16_t>(d, y);
        // Stores blue, green, red. The chroma terms arrive already truncated, so results can
        // differ by one from YUVToRGBPixel_16u: luma 100 with dv=10 and du=0 gives green 100 - 5 =
        // 95 here, but 94 there.
        auto pixel = [&](std::uint16_t* out, int luma, int r, int g, int b) {
            out[0] = static_cast<std::uint16_t>(ClampInt(luma + b, max));
            out[1] = static_cast<std::uint16_t>(ClampInt(luma - g, max));
            out[2] = static_cast<std::uint16_t>(ClampInt(luma + r, max));
        };
        // p and dv are declared outside the loop because the odd last pixel still needs them, and
        // inside the line body so that each line has its own.
        int p = 0;
        double dv = 0;
        // Each step reads four samples and writes two pixels, six samples. At width 5 it runs
        // twice and fills pixels 0 to 3.
        for (; p < width / 2; ++p) {
            const std::uint16_t* q = src + 4 * p;
            const double du = q[u] - offset;
            dv = q[v] - offset;
            const int r = static_cast<int>(std::trunc(1.14 * dv));
            const int g = static_cast<int>(std::trunc(0.581 * dv + 0.394 * du));
            const int b = static_cast<int>(std::trunc(2.032 * du));
            pixel(dst + 6 * p, q[y0], r, g, b);
            pixel(dst + 6 * p + 3, q[y1], r, g, b);
        }
        // At width 5, p is 2 here: the line's last two samples are 8 and 9, and the output goes to
        // samples 12 to 14. The group's V would lie beyond them, so dv is reused; the minimum
        // width of 2 guarantees that a pair has set it.
        if (width & 1) {
            // The half pair: its own Y and U, the V of the pair before.
            const std::uint16_t* q = src + 4 * p;
            const double du = q[u] - offset;
            const int r = static_cast<int>(std::trunc(1.14 * dv));
            const int g = static_cast<int>(std::trunc(0.581 * dv + 0.394 * du));
            const int b = static_cast<int>(std::trunc(2.032 * du));
            pixel(dst + 6 * p, q[y0], r, g, b);
        }
    });
}

} // namespace zk
