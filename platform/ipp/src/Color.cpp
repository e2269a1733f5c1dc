// Colour conversions of 8-bit R, G, B data: YUV 4:4:4 and 4:2:2, the
// 4:2:2 repacking, grey and the colour twist.
//
// 4:2:2: a pixel pair's chroma is the chroma of the pair's average colour.
// For an odd width the last pixel has no pair: planar data keep width / 2
// chroma samples, so it gets none (decoding takes the previous pair's, or
// neutral 128 for a width of 1); packed data carry its Y and U bytes, its U
// its own (decoding takes V from the previous pair, or 128).
#include "Common.h"
#include "Kernels.h"

namespace zkipp {
namespace {

struct Yuv {
    float y, u, v;
};

inline Yuv ToYuv(float r, float g, float b) {
    const float y = (kYR * r + kYG * g) + kYB * b;
    return {y, kU * (b - y) + 128.0f, kV * (r - y) + 128.0f};
}

inline void ToRgb(float y, float u, float v, Ipp8u* r, Ipp8u* g, Ipp8u* b) {
    u -= 128.0f;
    v -= 128.0f;
    *r = SaturateRound<Ipp8u>(y + kRV * v);
    *g = SaturateRound<Ipp8u>((y - kGU * u) - kGV * v);
    *b = SaturateRound<Ipp8u>(y + kBU * u);
}

// Reads R, G, B of pixel x of row y; writes Y of pixel x and the chroma of
// pair j (packedOddU: the odd last pixel's own U).
template <class Read, class WriteY, class WriteC, class WriteOddU>
void EncodeRow(int width, Read read, WriteY writeY, WriteC writeC, WriteOddU writeOddU) {
    int x = 0;
    for (; x + 1 < width; x += 2) {
        float r0, g0, b0, r1, g1, b1;
        read(x, r0, g0, b0);
        read(x + 1, r1, g1, b1);
        writeY(x, SaturateRound<Ipp8u>(ToYuv(r0, g0, b0).y));
        writeY(x + 1, SaturateRound<Ipp8u>(ToYuv(r1, g1, b1).y));
        const Yuv c = ToYuv((r0 + r1) * 0.5f, (g0 + g1) * 0.5f, (b0 + b1) * 0.5f);
        writeC(x / 2, SaturateRound<Ipp8u>(c.u), SaturateRound<Ipp8u>(c.v));
    }
    if (x < width) {
        float r, g, b;
        read(x, r, g, b);
        const Yuv c = ToYuv(r, g, b);
        writeY(x, SaturateRound<Ipp8u>(c.y));
        writeOddU(SaturateRound<Ipp8u>(c.u));
    }
}

// ReadY(x); ReadC(j, u, v) for pair j; ReadOddU(u) for the odd last pixel
// of packed data (returns false for planar data).
template <class ReadY, class ReadC, class ReadOddU, class Write>
void DecodeRow(int width, ReadY readY, ReadC readC, ReadOddU readOddU, Write write) {
    for (int x = 0; x < width; ++x) {
        int j = x / 2;
        float u = 128.0f, v = 128.0f;
        if (x + 1 == width && (width & 1)) {
            if (j > 0)
                readC(j - 1, u, v);
            readOddU(u);
        } else {
            readC(j, u, v);
        }
        Ipp8u r, g, b;
        ToRgb(readY(x), u, v, &r, &g, &b);
        write(x, r, g, b);
    }
}

bool Planes(const void* const* p) {
    return p && p[0] && p[1] && p[2];
}
bool Steps(const int* s) {
    return s && s[0] > 0 && s[1] > 0 && s[2] > 0;
}
// Null pointers, then ROI, then steps, with planar arguments.
IppStatus CheckPlanar(const void* const* planes, const int* steps, const void* other, int otherStep,
                      IppiSize roi) {
    if (!Planes(planes) || !steps || !other)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (!Steps(steps) || otherStep < 1)
        return ippStsStepErr;
    return ippStsNoErr;
}

template <class T>
const void* const* AsVoid(T* const* p) {
    return reinterpret_cast<const void* const*>(p);
}

auto PackedReader(const Ipp8u* s) {
    return [s](int x, float& r, float& g, float& b) {
        r = s[3 * x];
        g = s[3 * x + 1];
        b = s[3 * x + 2];
    };
}

template <class T>
IppStatus Gray(const T* src, int srcStep, int elements, T* dst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({src, dst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const T* s = Row(src, srcStep, y);
        T* d = Row(dst, dstStep, y);
        for (int x = 0; x < roi.width; ++x) {
            // 0.299, 0.587, 0.114 in 16 fractional bits; the weights sum to
            // exactly 1.0, so white stays white.
            const uint32_t sum = 19595u * s[elements * x] + 38470u * s[elements * x + 1] +
                                 7471u * s[elements * x + 2] + 32768u;
            d[x] = static_cast<T>(sum >> 16);
        }
    }
    return ippStsNoErr;
}

template <class T>
void Twist(T* a, T* b, T* c, const Ipp32f t[3][4]) {
    const float s0 = *a, s1 = *b, s2 = *c;
    const float r0 = ((t[0][0] * s0 + t[0][1] * s1) + t[0][2] * s2) + t[0][3];
    const float r1 = ((t[1][0] * s0 + t[1][1] * s1) + t[1][2] * s2) + t[1][3];
    const float r2 = ((t[2][0] * s0 + t[2][1] * s1) + t[2][2] * s2) + t[2][3];
    *a = SaturateRound<T>(r0);
    *b = SaturateRound<T>(r1);
    *c = SaturateRound<T>(r2);
}

// The 8-bit twists run in 16-bit fixed point (kernels::TwistFixed) where
// the matrix allows it, in float otherwise.

// v rounded (halves away from zero) plus `add`, into out; false when the
// sum lies beyond 16 bits or v is not finite. Plain arithmetic: this runs
// on every call, and the library's rounding functions are slow.
bool Quantise(double v, int add, int16_t& out) {
    if (!(v > -65536.0 && v < 65536.0))
        return false;
    const int r = static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5) + add;
    if (r < -32768 || r > 32767)
        return false;
    out = static_cast<int16_t>(r);
    return true;
}

bool MakeTwistFixed(const Ipp32f twist[3][4], kernels::TwistFixed& f) {
    // The most fractional bits at which every weight and offset term fits
    // 16 bits. From 10 bits on, the rounding of the weights and offsets
    // moves a sum by less than 0.44 (three samples of 255), so the result
    // stays within one level of the exactly rounded value; below that the
    // float kernel runs.
    for (int q = 14; q >= 10; --q) {
        const double scale = 1 << q;
        // The offset term multiplies 128 and carries half a level, so that
        // the shift rounds to nearest (halves up).
        const double offsetScale = 1 << (q - 7);
        const int half = 1 << (q - 8);
        bool fits = true;
        for (int k = 0; k < 3 && fits; ++k)
            fits = Quantise(twist[k][0] * scale, 0, f.w[k][0]) &&
                   Quantise(twist[k][1] * scale, 0, f.w[k][1]) &&
                   Quantise(twist[k][2] * scale, 0, f.w[k][2]) &&
                   Quantise(twist[k][3] * offsetScale, half, f.w[k][3]);
        if (fits) {
            f.q = q;
            return true;
        }
    }
    return false;
}

} // namespace

IppStatus YUV422ToRGBLines(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, bool uyvy,
                           bool bgr) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    // Pairs never span two lines of an even width.
    if (roi.width % 2 == 0)
        roi = AsOneLine(roi, {{srcStep, 2 * roi.width}, {dstStep, 3 * roi.width}});
    const int w = roi.width;
    uyvy = uyvy && bgr;                           // the red, green, blue kernel reads Y0, U, Y1, V only
    const int y = uyvy ? 1 : 0, c = uyvy ? 0 : 1; // luma and chroma of a byte pair
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    for (int line = 0; line < roi.height; ++line) {
        const Ipp8u* s = Row(pSrc, srcStep, line);
        Ipp8u* d = Row(pDst, dstStep, line);
        const size_t pairs = static_cast<size_t>(w / 2);
        if (bgr)
            kernels::YUV422ToBGR_8u(s, d, pairs, uyvy);
        else
            kernels::YUV422ToRGB_8u(s, d, pairs);
        if (w & 1) {
            // The unpaired last pixel: its own U, the previous pair's V.
            Ipp8u rgb[3];
            kernels::YUVPixelToRGB_8u(s[2 * (w - 1) + y], s[2 * (w - 1) + c],
                                      w > 1 ? s[2 * (w - 2) + c] : 128, rgb);
            d[3 * (w - 1) + r] = rgb[0];
            d[3 * (w - 1) + 1] = rgb[1];
            d[3 * (w - 1) + b] = rgb[2];
        }
    }
    return ippStsNoErr;
}

} // namespace zkipp

using namespace zkipp;

extern "C" {

IppStatus ippiRGBToYUV_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return LineByLine(pSrc, srcStep, 3, pDst, dstStep, 3, roi, kernels::RGBToYUV_8u);
}

IppStatus ippiYUVToRGB_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return LineByLine(pSrc, srcStep, 3, pDst, dstStep, 3, roi, kernels::YUVToRGB_8u);
}

IppStatus ippiRGBToYUV422_8u_C3C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = Check({pSrc, pDst}, roi, {srcStep, dstStep}))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* d = Row(pDst, dstStep, y);
        EncodeRow(
            roi.width, PackedReader(Row(pSrc, srcStep, y)), [d](int x, Ipp8u v) { d[2 * x] = v; },
            [d](int j, Ipp8u u, Ipp8u v) {
                d[4 * j + 1] = u;
                d[4 * j + 3] = v;
            },
            [d, w = roi.width](Ipp8u u) { d[2 * (w - 1) + 1] = u; });
    }
    return ippStsNoErr;
}

IppStatus ippiRGBToYUV422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                   IppiSize roi) {
    if (IppStatus s = CheckPlanar(AsVoid(pDst), dstStep, pSrc, srcStep, roi))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* dy = Row(pDst[0], dstStep[0], y);
        Ipp8u* du = Row(pDst[1], dstStep[1], y);
        Ipp8u* dv = Row(pDst[2], dstStep[2], y);
        EncodeRow(
            roi.width, PackedReader(Row(pSrc, srcStep, y)), [dy](int x, Ipp8u v) { dy[x] = v; },
            [du, dv](int j, Ipp8u u, Ipp8u v) {
                du[j] = u;
                dv[j] = v;
            },
            [](Ipp8u) {});
    }
    return ippStsNoErr;
}

IppStatus ippiRGBToYUV422_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                 IppiSize roi) {
    if (!Planes(AsVoid(pSrc)))
        return ippStsNullPtrErr;
    if (IppStatus s = CheckPlanar(AsVoid(pDst), dstStep, pSrc[0], srcStep, roi))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* sr = Row(pSrc[0], srcStep, y);
        const Ipp8u* sg = Row(pSrc[1], srcStep, y);
        const Ipp8u* sb = Row(pSrc[2], srcStep, y);
        Ipp8u* dy = Row(pDst[0], dstStep[0], y);
        Ipp8u* du = Row(pDst[1], dstStep[1], y);
        Ipp8u* dv = Row(pDst[2], dstStep[2], y);
        EncodeRow(
            roi.width,
            [sr, sg, sb](int x, float& r, float& g, float& b) {
                r = sr[x];
                g = sg[x];
                b = sb[x];
            },
            [dy](int x, Ipp8u v) { dy[x] = v; },
            [du, dv](int j, Ipp8u u, Ipp8u v) {
                du[j] = u;
                dv[j] = v;
            },
            [](Ipp8u) {});
    }
    return ippStsNoErr;
}

IppStatus ippiYUV422ToRGB_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return YUV422ToRGBLines(pSrc, srcStep, pDst, dstStep, roi, false, false);
}

} // extern "C"

namespace {
template <class Write>
IppStatus DecodePlanar(const Ipp8u* const pSrc[3], int srcStep[3], const void* dst, int dstStep, IppiSize roi,
                       Write writeRow) {
    if (IppStatus s = CheckPlanar(AsVoid(pSrc), srcStep, dst, dstStep, roi))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* sy = Row(pSrc[0], srcStep[0], y);
        const Ipp8u* su = Row(pSrc[1], srcStep[1], y);
        const Ipp8u* sv = Row(pSrc[2], srcStep[2], y);
        auto write = writeRow(y);
        DecodeRow(
            roi.width, [sy](int x) { return static_cast<float>(sy[x]); },
            [su, sv](int j, float& u, float& v) {
                u = su[j];
                v = sv[j];
            },
            [](float&) {}, write);
    }
    return ippStsNoErr;
}
} // namespace

extern "C" {

IppStatus ippiYUV422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roi) {
    return DecodePlanar(pSrc, srcStep, pDst, dstStep, roi, [pDst, dstStep](int y) {
        Ipp8u* d = Row(pDst, dstStep, y);
        return [d](int x, Ipp8u r, Ipp8u g, Ipp8u b) {
            d[3 * x] = r;
            d[3 * x + 1] = g;
            d[3 * x + 2] = b;
        };
    });
}

IppStatus ippiYUV422ToRGB_8u_P3AC4R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                    IppiSize roi) {
    return DecodePlanar(pSrc, srcStep, pDst, dstStep, roi, [pDst, dstStep](int y) {
        Ipp8u* d = Row(pDst, dstStep, y);
        return [d](int x, Ipp8u r, Ipp8u g, Ipp8u b) {
            d[4 * x] = r;
            d[4 * x + 1] = g;
            d[4 * x + 2] = b;
        };
    });
}

IppStatus ippiYUV422ToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst[3], int dstStep,
                                 IppiSize roi) {
    if (!Planes(AsVoid(pDst)))
        return ippStsNullPtrErr;
    return DecodePlanar(pSrc, srcStep, pDst[0], dstStep, roi, [pDst, dstStep](int y) {
        Ipp8u* dr = Row(pDst[0], dstStep, y);
        Ipp8u* dg = Row(pDst[1], dstStep, y);
        Ipp8u* db = Row(pDst[2], dstStep, y);
        return [dr, dg, db](int x, Ipp8u r, Ipp8u g, Ipp8u b) {
            dr[x] = r;
            dg[x] = g;
            db[x] = b;
        };
    });
}

IppStatus ippiYCbCr422_8u_P3C2R(const Ipp8u* const pSrc[3], int srcStep[3], Ipp8u* pDst, int dstStep,
                                IppiSize roi) {
    if (IppStatus s = CheckPlanar(AsVoid(pSrc), srcStep, pDst, dstStep, roi))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* sy = Row(pSrc[0], srcStep[0], y);
        const Ipp8u* sb = Row(pSrc[1], srcStep[1], y);
        const Ipp8u* sr = Row(pSrc[2], srcStep[2], y);
        Ipp8u* d = Row(pDst, dstStep, y);
        int x = 0;
        for (; x + 1 < roi.width; x += 2) {
            d[2 * x] = sy[x];
            d[2 * x + 1] = sb[x / 2];
            d[2 * x + 2] = sy[x + 1];
            d[2 * x + 3] = sr[x / 2];
        }
        if (x < roi.width) {
            d[2 * x] = sy[x];
            d[2 * x + 1] = 128;
        }
    }
    return ippStsNoErr;
}

IppStatus ippiYCbCr422_8u_C2P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst[3], int dstStep[3],
                                IppiSize roi) {
    if (IppStatus s = CheckPlanar(AsVoid(pDst), dstStep, pSrc, srcStep, roi))
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* s = Row(pSrc, srcStep, y);
        Ipp8u* dy = Row(pDst[0], dstStep[0], y);
        Ipp8u* db = Row(pDst[1], dstStep[1], y);
        Ipp8u* dr = Row(pDst[2], dstStep[2], y);
        int x = 0;
        for (; x + 1 < roi.width; x += 2) {
            dy[x] = s[2 * x];
            db[x / 2] = s[2 * x + 1];
            dy[x + 1] = s[2 * x + 2];
            dr[x / 2] = s[2 * x + 3];
        }
        if (x < roi.width)
            dy[x] = s[2 * x];
    }
    return ippStsNoErr;
}

IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return LineByLine(pSrc, srcStep, 3, pDst, dstStep, 1, roi, kernels::Gray3_8u);
}
IppStatus ippiRGBToGray_16u_C3C1R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return Gray(pSrc, srcStep, 3, pDst, dstStep, roi);
}
IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return LineByLine(pSrc, srcStep, 4, pDst, dstStep, 1, roi, kernels::Gray4_8u);
}

IppStatus ippiColorTwist32f_8u_C3IR(Ipp8u* p, int step, IppiSize roi, const Ipp32f twist[3][4]) {
    if (IppStatus s = Check({p, twist}, roi, {step}))
        return s;
    roi = AsOneLine(roi, {{step, 3 * roi.width}});
    kernels::TwistFixed f;
    if (MakeTwistFixed(twist, f)) {
        for (int y = 0; y < roi.height; ++y)
            kernels::TwistFixed3_8u(Row(p, step, y), roi.width, f);
        return ippStsNoErr;
    }
    for (int y = 0; y < roi.height; ++y)
        kernels::Twist3_8u(Row(p, step, y), roi.width, &twist[0][0]);
    return ippStsNoErr;
}
IppStatus ippiColorTwist32f_8u_AC4IR(Ipp8u* p, int step, IppiSize roi, const Ipp32f twist[3][4]) {
    if (IppStatus s = Check({p, twist}, roi, {step}))
        return s;
    roi = AsOneLine(roi, {{step, 4 * roi.width}});
    kernels::TwistFixed f;
    if (MakeTwistFixed(twist, f)) {
        for (int y = 0; y < roi.height; ++y)
            kernels::TwistFixed4_8u(Row(p, step, y), roi.width, f);
        return ippStsNoErr;
    }
    for (int y = 0; y < roi.height; ++y)
        kernels::Twist4_8u(Row(p, step, y), roi.width, &twist[0][0]);
    return ippStsNoErr;
}
IppStatus ippiColorTwist32f_16u_C3IR(Ipp16u* p, int step, IppiSize roi, const Ipp32f twist[3][4]) {
    if (IppStatus s = Check({p, twist}, roi, {step}))
        return s;
    roi = AsOneLine(roi, {{step, 6 * roi.width}});
    for (int y = 0; y < roi.height; ++y)
        kernels::Twist3_16u(Row(p, step, y), roi.width, &twist[0][0]);
    return ippStsNoErr;
}
IppStatus ippiColorTwist32f_8u_IP3R(Ipp8u* const p[3], int step, IppiSize roi, const Ipp32f twist[3][4]) {
    if (!Planes(AsVoid(p)))
        return ippStsNullPtrErr;
    if (IppStatus s = Check({twist}, roi, {step}))
        return s;
    kernels::TwistFixed f;
    if (MakeTwistFixed(twist, f)) {
        for (int y = 0; y < roi.height; ++y) {
            Ipp8u* const rows[3] = {Row(p[0], step, y), Row(p[1], step, y), Row(p[2], step, y)};
            kernels::TwistFixedP3_8u(rows, roi.width, f);
        }
        return ippStsNoErr;
    }
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* a = Row(p[0], step, y);
        Ipp8u* b = Row(p[1], step, y);
        Ipp8u* c = Row(p[2], step, y);
        for (int x = 0; x < roi.width; ++x)
            Twist(a + x, b + x, c + x, twist);
    }
    return ippStsNoErr;
}

} // extern "C"
