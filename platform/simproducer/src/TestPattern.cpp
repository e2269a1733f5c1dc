/*
 * Computes a synthetic test image whose pixels follow from their position on the sensor, so a
 * receiver can work out what it should have got. LayoutOf turns a pixel format code into a family,
 * a packing and a bit depth, which steer the rest. PatternComponent gives one value, and
 * RenderPattern writes a whole image, sending Mono and Bayer lines through PackLine and writing
 * the colour families itself. Image offsets are added before a value is computed, so moving the
 * window shows another part of the same scene. No state is kept between calls.
 */
#include "simproducer/TestPattern.h"

#include <cstring>
#include <vector>

namespace zksim {
namespace {

// None stands for a code that LayoutOf does not know; IsPatternFormat tests for it.
enum class Family { None, Mono, Bayer, Rgb, Bgr, Yuyv, Uyvy, Uyyvyy };
// Matters for Mono and Bayer only, since RenderPattern writes the bytes of the other families
// directly.
enum class Packing { Bytes, Words16, P10, P12, Gev10, Gev12 };

// The defaults describe 8-bit values in single bytes; the cases in LayoutOf that set just a family
// rely on them.
struct Layout {
    Family family = Family::None;
    Packing packing = Packing::Bytes;
    uint32_t bits = 8;                  // bits of one value
    int phase[2][2] = {{0, 0}, {0, 0}}; // Bayer colour (0 R, 1 G, 2 B) by row and column parity
};

// Compares the whole code, so a format needs its own case even if it differs from a listed one in
// packing alone.
Layout LayoutOf(uint64_t pfnc) {
    Layout l;
    // Takes the four colours of the 2x2 tile in reading order: the even row first, then the odd
    // row.
    auto bayer = [&l](int a, int b, int c, int d, uint32_t bits, Packing p) {
        l.family = Family::Bayer;
        l.phase[0][0] = a;
        l.phase[0][1] = b;
        l.phase[1][0] = c;
        l.phase[1][1] = d;
        l.bits = bits;
        l.packing = p;
    };
    constexpr int R = 0, G = 1, B = 2;
    switch (pfnc) {
    case 0x01080001: // Mono8
    case 0x01080002: // Mono8s
        l.family = Family::Mono;
        break;
    case 0x01100003: // Mono10
        l = {Family::Mono, Packing::Words16, 10};
        break;
    case 0x01100005: // Mono12
        l = {Family::Mono, Packing::Words16, 12};
        break;
    case 0x01100007: // Mono16
        l = {Family::Mono, Packing::Words16, 16};
        break;
    case 0x010C0004: // Mono10Packed
        l = {Family::Mono, Packing::Gev10, 10};
        break;
    case 0x010C0006: // Mono12Packed
        l = {Family::Mono, Packing::Gev12, 12};
        break;
    case 0x010A0046: // Mono10p
        l = {Family::Mono, Packing::P10, 10};
        break;
    case 0x010C0047: // Mono12p
        l = {Family::Mono, Packing::P12, 12};
        break;
    case 0x01080008: // BayerGR8
        bayer(G, R, B, G, 8, Packing::Bytes);
        break;
    case 0x01080009: // BayerRG8
        bayer(R, G, G, B, 8, Packing::Bytes);
        break;
    case 0x0108000A: // BayerGB8
        bayer(G, B, R, G, 8, Packing::Bytes);
        break;
    case 0x0108000B: // BayerBG8
        bayer(B, G, G, R, 8, Packing::Bytes);
        break;
    case 0x01100011: // BayerRG12
        bayer(R, G, G, B, 12, Packing::Words16);
        break;
    case 0x010C0059: // BayerRG12p
        bayer(R, G, G, B, 12, Packing::P12);
        break;
    case 0x02180014: // RGB8
        l.family = Family::Rgb;
        break;
    case 0x02180015: // BGR8
        l.family = Family::Bgr;
        break;
    case 0x02100032: // YUV422_8: Y0 U0 Y1 V0
        l.family = Family::Yuyv;
        break;
    case 0x0210001F: // YUV422_8_UYVY: U0 Y0 V0 Y1
        l.family = Family::Uyvy;
        break;
    case 0x020C001E: // YUV411_8_UYYVYY: U0 Y0 Y1 V0 Y2 Y3
        l.family = Family::Uyyvyy;
        break;
    default:
        break;
    }
    return l;
}

// A diagonal ramp that wraps at the bit depth: sx 300 and sy 10 give 320, which stays 320 at 10
// bits and becomes 64 at 8 bits. The test for 32 bits avoids a shift by the full width of the
// type, which is undefined.
uint32_t MonoValue(uint32_t sx, uint32_t sy, uint32_t bits) {
    const uint32_t mask = bits >= 32 ? ~0u : ((1u << bits) - 1);
    return (sx + 2 * sy) & mask;
}

// Each colour has its own band of 64 levels: red starts at 64, green at 128, blue at 192, and the
// position fills the low six bits. For BayerRG8 at sx 3, sy 2 the colour is green, so the value is
// 128 + 5 = 133; at 12 bits it is shifted to 2128. The depth must be at least 8.
uint32_t BayerValue(const Layout& l, uint32_t sx, uint32_t sy) {
    const int colour = l.phase[sy & 1][sx & 1];
    const uint32_t v8 = 64u * uint32_t(colour + 1) + ((sx + sy) & 63);
    return v8 << (l.bits - 8);
}

// One line of single-component values, packed.
void PackLine(const Layout& l, const uint32_t* v, uint32_t n, uint8_t* out) {
    // The values must already fit the bit depth: the packed cases join neighbours by shifting, so
    // a surplus high bit would spill into the next value. MonoValue masks for this reason.
    switch (l.packing) {
    case Packing::Bytes:
        for (uint32_t i = 0; i < n; ++i)
            out[i] = uint8_t(v[i]);
        break;
    case Packing::Words16:
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = uint8_t(v[i]);
            out[2 * i + 1] = uint8_t(v[i] >> 8);
        }
        break;
    case Packing::P10: // 4 values in 5 bytes, LSB first
        for (uint32_t i = 0; i + 3 < n; i += 4, out += 5) {
            // Value k starts at bit 10 * k of a 40-bit group. The values 0x3FF, 0, 0, 0 give the
            // bytes FF 03 00 00 00.
            const uint64_t bits = uint64_t(v[i]) | uint64_t(v[i + 1]) << 10 | uint64_t(v[i + 2]) << 20 |
                                  uint64_t(v[i + 3]) << 30;
            for (int b = 0; b < 5; ++b)
                out[b] = uint8_t(bits >> (8 * b));
        }
        break;
    case Packing::P12: // 2 values in 3 bytes, LSB first
        for (uint32_t i = 0; i + 1 < n; i += 2, out += 3) {
            // The middle byte holds the high nibble of the first value below the low nibble of the
            // second: 0xABC and 0x123 give BC 3A 12.
            out[0] = uint8_t(v[i]);
            out[1] = uint8_t((v[i] >> 8) | ((v[i + 1] & 0xF) << 4));
            out[2] = uint8_t(v[i + 1] >> 4);
        }
        break;
    case Packing::Gev10: // 2 pixels in 3 bytes, high bits in their own bytes
        for (uint32_t i = 0; i + 1 < n; i += 2, out += 3) {
            // The outer bytes carry the upper eight bits and the middle byte the two low bits of
            // both: 0x2A5 and 0x155 give A9 11 55.
            out[0] = uint8_t(v[i] >> 2);
            out[1] = uint8_t((v[i] & 3) | ((v[i + 1] & 3) << 4));
            out[2] = uint8_t(v[i + 1] >> 2);
        }
        break;
    case Packing::Gev12:
        for (uint32_t i = 0; i + 1 < n; i += 2, out += 3) {
            // Same scheme with four low bits in the middle: 0xABC and 0x123 give AB 3C 12, where
            // the P12 packing gives BC 3A 12.
            out[0] = uint8_t(v[i] >> 4);
            out[1] = uint8_t((v[i] & 0xF) | ((v[i + 1] & 0xF) << 4));
            out[2] = uint8_t(v[i + 1] >> 4);
        }
        break;
    }
}

} // namespace

bool IsPatternFormat(uint64_t pfnc) {
    return LayoutOf(pfnc).family != Family::None;
}

// The component is numbered by meaning and not by place in memory: 0, 1, 2 are R, G, B or Y, U, V.
// That is why RGB and BGR share a case. Mono and Bayer ignore it, and an unknown format gives 0.
uint32_t PatternComponent(uint64_t pfnc, uint32_t sx, uint32_t sy, uint32_t component) {
    const Layout l = LayoutOf(pfnc);
    switch (l.family) {
    case Family::Mono:
        return MonoValue(sx, sy, l.bits);
    case Family::Bayer:
        return BayerValue(l, sx, sy);
    case Family::Rgb:
    case Family::Bgr:
        return component == 0 ? (sx & 255) : component == 1 ? (sy & 255) : ((sx + sy) & 255);
    case Family::Yuyv:
    case Family::Uyvy:
        // Clearing the lowest bit gives both pixels of a pair one U value: sx 6 and 7 both give 6.
        return component == 0 ? ((sx + sy) & 255) : component == 1 ? ((sx & ~1u) & 255) : (sy & 255);
    case Family::Uyyvyy:
        // Here four pixels share the chroma: sx 4 to 7 all give 4.
        return component == 0 ? ((sx + sy) & 255) : component == 1 ? ((sx & ~3u) & 255) : (sy & 255);
    case Family::None:
        break;
    }
    return 0;
}

// Rounds up once for the whole image: 5 x 1 pixels of 10 bits are 50 bits, so 7 bytes. The width
// is widened first, so that the product is not formed in 32 bits.
size_t ImageBytes(uint64_t pfnc, uint32_t width, uint32_t height) {
    return (size_t(width) * height * PixelFormatBits(pfnc) + 7) / 8;
}

void RenderPattern(uint64_t pfnc, uint32_t width, uint32_t height, uint32_t offsetX, uint32_t offsetY,
                   uint8_t* out) {
    const Layout l = LayoutOf(pfnc);
    // Lines follow one another without padding: 8 pixels of 12 bits advance the output by 12
    // bytes.
    const size_t lineBytes = size_t(width) * PixelFormatBits(pfnc) / 8;
    std::vector<uint32_t> buffer(width);
    uint32_t* values = buffer.data();
    for (uint32_t y = 0; y < height; ++y, out += lineBytes) {
        const uint32_t sy = y + offsetY;
        switch (l.family) {
        case Family::Mono:
        case Family::Bayer:
            // Taking the values from PatternComponent keeps the rendered line and a single-pixel
            // query in step.
            for (uint32_t x = 0; x < width; ++x)
                values[x] = PatternComponent(pfnc, x + offsetX, sy, 0);
            PackLine(l, values, width, out);
            break;
        case Family::Rgb:
        case Family::Bgr:
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t sx = x + offsetX;
                // The narrowing to a byte has the same effect as the "& 255" in PatternComponent.
                const uint8_t r = uint8_t(sx), g = uint8_t(sy), b = uint8_t(sx + sy);
                out[3 * x] = l.family == Family::Rgb ? r : b;
                out[3 * x + 1] = g;
                out[3 * x + 2] = l.family == Family::Rgb ? b : r;
            }
            break;
        case Family::Yuyv:
        case Family::Uyvy:
            for (uint32_t x = 0; x + 1 < width; x += 2) {
                const uint32_t sx = x + offsetX;
                const uint8_t y0 = uint8_t(sx + sy), y1 = uint8_t(sx + 1 + sy), u = uint8_t(sx & ~1u),
                              v = uint8_t(sy);
                uint8_t* p = out + 2 * x;
                if (l.family == Family::Yuyv) {
                    p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
                } else {
                    p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
                }
            }
            break;
        case Family::Uyyvyy:
            for (uint32_t x = 0; x + 3 < width; x += 4) {
                const uint32_t sx = x + offsetX;
                // x is a multiple of 4, so the division is exact: pixel 4 starts at byte 6.
                uint8_t* p = out + x * 3 / 2;
                p[0] = uint8_t(sx & ~3u);
                p[1] = uint8_t(sx + sy);
                p[2] = uint8_t(sx + 1 + sy);
                p[3] = uint8_t(sy);
                p[4] = uint8_t(sx + 2 + sy);
                p[5] = uint8_t(sx + 3 + sy);
            }
            break;
        case Family::None:
            // An unknown format gives zeros, so the output does not keep stale bytes.
            std::memset(out, 0, lineBytes);
            break;
        }
    }
}

} // namespace zksim
