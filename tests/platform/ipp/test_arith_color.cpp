// Arithmetic with constants, colour conversions, grey, colour twist and
// LUTs against references computed here from the formulas (in double; the
// float primitives may differ by one where the exact value lies next to a
// rounding boundary).
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <cmath>
#include <memory>

namespace {

using ipptest::ForEachTarget;
using ipptest::Img;
using ipptest::Same;
using ipptest::Widths;

constexpr int kHeight = 3;

// x * 2^-scale rounded half to even, then clamped to [0, max].
int64_t ScaledReference(int64_t x, int scale, int64_t max) {
    // The products used here stay far below 2^53, so the double holds x exactly and the scaling by
    // a power of two adds no error. A negative scale multiplies.
    const double r = std::ldexp(static_cast<double>(x), -scale);
    // Floor plus a fraction in [0, 1) works for negative values too. 24 at scale 4 is 1.5: floor 1
    // is odd, so it goes up to 2. 40 is 2.5: floor 2 is even and stays.
    double f = std::floor(r);
    const double frac = r - f;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    // Clamping comes after rounding and is done in 64 bits: 65535 * 200 at scale -8 is 3355392000,
    // which a signed 32-bit integer could not hold.
    return std::clamp<int64_t>(static_cast<int64_t>(f), 0, max);
}

// One primitive under test. Exactly one of the two function pointers is set: multi takes an array
// of constants, single takes one value. For AC4 rows channels is 3 and elements is 4, so the
// fourth element of each pixel is expected to stay as it was.
template <class T>
struct ArithRow {
    const char* name;
    int op; // 0 add, 1 sub, 2 mul
    int channels, elements;
    IppStatus (*multi)(const T*, T*, int, IppiSize, int);
    IppStatus (*single)(T, T*, int, IppiSize, int);
};

template <class T>
void RunArith(const ArithRow<T>& row) {
    SCOPED_TRACE(row.name);
    // All four constants fit in 8 bits, so the same set serves both depths. They differ per
    // channel, so a primitive that mixes up its constants is caught.
    const T values[4] = {3, 200, 17, 1};
    const int64_t max = sizeof(T) == 1 ? 255 : 65535;
    ForEachTarget([&] {
        // The scales cover none, small and large right shifts and left shifts. At -8 even a result
        // of 1 becomes 256 and saturates in 8 bits, while at 9 most of an 8-bit range shrinks to a
        // few values.
        for (int scale : {0, 1, 2, 4, -1, 9, -8})
            for (int w : {1, 2, 5, 16, 17, 33, 67}) {
                SCOPED_TRACE(::testing::Message() << "scale " << scale << " width " << w);
                Img<T> img(w, kHeight, row.elements, 30 + w);
                // The copy is taken before the in-place call, so border, padding and any untouched
                // channel are expected to keep their random bytes.
                Img<T> expect = img;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < row.channels; ++c) {
                            // Signed 64-bit operands let a subtraction go below zero: 5 - 200 is
                            // -195, which the reference then clamps to 0 instead of wrapping.
                            const int64_t v = img.At(x, y, c), k = values[c];
                            const int64_t exact = row.op == 0 ? v + k : row.op == 1 ? v - k : v * k;
                            expect.At(x, y, c) = static_cast<T>(ScaledReference(exact, scale, max));
                        }
                const IppStatus s = row.single
                                        ? row.single(values[0], img.Roi(), img.step, {w, kHeight}, scale)
                                        : row.multi(values, img.Roi(), img.step, {w, kHeight}, scale);
                // A failed ASSERT returns only from this lambda, so the remaining widths and
                // scales of this target are skipped but the next target still runs.
                ASSERT_EQ(s, ippStsNoErr);
                // No tolerance is passed: integer arithmetic has to match the reference bit for
                // bit.
                ASSERT_TRUE(Same(expect, img));
            }
    });
}

TEST(IppArithmetic, ScaledRoundedHalfToEvenAndSaturated) {
    const ArithRow<Ipp8u> rows8[] = {
        {"AddC 8u C1", 0, 1, 1, nullptr, ippiAddC_8u_C1IRSfs},
        {"SubC 8u C1 (saturates at 0)", 1, 1, 1, nullptr, ippiSubC_8u_C1IRSfs},
        {"MulC 8u C1", 2, 1, 1, nullptr, ippiMulC_8u_C1IRSfs},
        {"AddC 8u C3", 0, 3, 3, ippiAddC_8u_C3IRSfs, nullptr},
        {"SubC 8u C3", 1, 3, 3, ippiSubC_8u_C3IRSfs, nullptr},
        {"MulC 8u C3", 2, 3, 3, ippiMulC_8u_C3IRSfs, nullptr},
        {"AddC 8u AC4 leaves byte 3", 0, 3, 4, ippiAddC_8u_AC4IRSfs, nullptr},
        {"SubC 8u AC4", 1, 3, 4, ippiSubC_8u_AC4IRSfs, nullptr},
        {"MulC 8u AC4", 2, 3, 4, ippiMulC_8u_AC4IRSfs, nullptr},
        {"AddC 8u C4", 0, 4, 4, ippiAddC_8u_C4IRSfs, nullptr},
        {"SubC 8u C4", 1, 4, 4, ippiSubC_8u_C4IRSfs, nullptr},
        {"MulC 8u C4", 2, 4, 4, ippiMulC_8u_C4IRSfs, nullptr},
    };
    for (const auto& row : rows8)
        RunArith(row);
    const ArithRow<Ipp16u> rows16[] = {
        {"AddC 16u C1", 0, 1, 1, nullptr, ippiAddC_16u_C1IRSfs},
        {"SubC 16u C1", 1, 1, 1, nullptr, ippiSubC_16u_C1IRSfs},
        {"MulC 16u C1", 2, 1, 1, nullptr, ippiMulC_16u_C1IRSfs},
        {"AddC 16u C3", 0, 3, 3, ippiAddC_16u_C3IRSfs, nullptr},
        {"SubC 16u C3", 1, 3, 3, ippiSubC_16u_C3IRSfs, nullptr},
        {"MulC 16u C3", 2, 3, 3, ippiMulC_16u_C3IRSfs, nullptr},
        {"AddC 16u C4", 0, 4, 4, ippiAddC_16u_C4IRSfs, nullptr},
        {"SubC 16u C4", 1, 4, 4, ippiSubC_16u_C4IRSfs, nullptr},
        {"MulC 16u C4", 2, 4, 4, ippiMulC_16u_C4IRSfs, nullptr},
    };
    for (const auto& row : rows16)
        RunArith(row);
}

TEST(IppArithmetic, MulCByScaleFourRoundsTiesToEven) {
    // x * v / 16 with x * v = 8, 24, 40: halves go to the even neighbour.
    Ipp8u data[3] = {8, 24, 40};
    // The constant 1 leaves the products equal to the data, so the result shows the rounding
    // alone. Rounding halves up would give 1, 2 and 3 instead of 0, 2 and 2.
    ASSERT_EQ(ippiMulC_8u_C1IRSfs(1, data, 3, {3, 1}, 4), 0);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(data[2], 2);
}

// ---- colour ----------------------------------------------------------------------------------------

struct Rgb {
    // Doubles, so that the average of two pixels can be held without rounding.
    double r, g, b;
};
double Y(Rgb p) {
    // The weights add up to one, so a grey keeps its value as luma.
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}
int Byte(double v) {
    // With the default rounding mode nearbyint sends halves to the even neighbour. Rounding and
    // clamping come last, so out-of-range intermediate values are allowed.
    return static_cast<int>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}
void ToYuv(Rgb p, int out[3]) {
    // Chroma is computed from the unrounded luma. Pure red (255, 0, 0) has y = 76.245, which gives
    // U = 90.49, stored as 90, and V = 284.77, clamped to 255.
    const double y = Y(p);
    out[0] = Byte(y);
    out[1] = Byte(0.492 * (p.b - y) + 128);
    out[2] = Byte(0.877 * (p.r - y) + 128);
}
void ToRgb(double y, double u, double v, int out[3]) {
    // Chroma is stored around 128, so the offset comes off before the matrix. With u = v = 128 all
    // three outputs equal y.
    u -= 128;
    v -= 128;
    out[0] = Byte(y + 1.140 * v);
    out[1] = Byte(y - 0.394 * u - 0.581 * v);
    out[2] = Byte(y + 2.032 * u);
}

TEST(IppColour, RGBToYUVAndBack) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            Img<Ipp8u> rgb(w, kHeight, 3, 40), yuv(w, kHeight, 3, 41), back(w, kHeight, 3, 42);
            // The references start as copies of the destinations, random filler included, because
            // Same also compares the border and the padding.
            Img<Ipp8u> eYuv = yuv, eBack = back;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x) {
                    int o[3];
                    ToYuv({double(rgb.At(x, y, 0)), double(rgb.At(x, y, 1)), double(rgb.At(x, y, 2))}, o);
                    for (int c = 0; c < 3; ++c)
                        eYuv.At(x, y, c) = Ipp8u(o[c]);
                }
            ASSERT_EQ(ippiRGBToYUV_8u_C3R(rgb.Roi(), rgb.step, yuv.Roi(), yuv.step, {w, kHeight}), 0);
            ASSERT_TRUE(Same(eYuv, yuv, 1, 3));
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x) {
                    int o[3];
                    // The reference decodes the primitive's own YUV output, not eYuv. A permitted
                    // difference of one in the encoding therefore does not add to the tolerance of
                    // the decoding.
                    ToRgb(yuv.At(x, y, 0), yuv.At(x, y, 1), yuv.At(x, y, 2), o);
                    for (int c = 0; c < 3; ++c)
                        eBack.At(x, y, c) = Ipp8u(o[c]);
                }
            ASSERT_EQ(ippiYUVToRGB_8u_C3R(yuv.Roi(), yuv.step, back.Roi(), back.step, {w, kHeight}), 0);
            ASSERT_TRUE(Same(eBack, back, 1, 3));
        }
    });
    // Greys are exact: no chroma, the luma itself.
    Ipp8u grey[9] = {0, 0, 0, 255, 255, 255, 77, 77, 77}, out[9];
    ASSERT_EQ(ippiRGBToYUV_8u_C3R(grey, 9, out, 9, {3, 1}), 0);
    EXPECT_EQ(std::vector<int>(out, out + 9), (std::vector<int>{0, 128, 128, 255, 128, 128, 77, 128, 128}));
}

// The pair's chroma is that of its average colour.
void PairChroma(Rgb a, Rgb b, int& u, int& v) {
    // The halves are kept: 10 and 21 average to 15.5 and go into the conversion unrounded.
    // Averaging in bytes first, or averaging two finished chroma values, could give another
    // result.
    const Rgb m{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    int o[3];
    ToYuv(m, o);
    u = o[1];
    v = o[2];
}

TEST(IppColour, FourTwoTwoEncodingAndDecoding) {
    ForEachTarget([&] {
        // Even widths only, because the loop below reads pixel x + 1 and the chroma planes are w /
        // 2 wide. Odd widths have rules of their own and a separate test.
        for (int w : {2, 4, 6, 16, 18, 34, 64, 66, 130}) {
            SCOPED_TRACE(w);
            Img<Ipp8u> rgb(w, kHeight, 3, 50);
            Img<Ipp8u> packed(w, kHeight, 2, 51), y(w, kHeight, 1, 52), u(w / 2, kHeight, 1, 53),
                v(w / 2, kHeight, 1, 54);
            Img<Ipp8u> ePacked = packed, eY = y, eU = u, eV = v;
            for (int line = 0; line < kHeight; ++line)
                for (int x = 0; x < w; x += 2) {
                    const Rgb a{double(rgb.At(x, line, 0)), double(rgb.At(x, line, 1)),
                                double(rgb.At(x, line, 2))};
                    const Rgb b{double(rgb.At(x + 1, line, 0)), double(rgb.At(x + 1, line, 1)),
                                double(rgb.At(x + 1, line, 2))};
                    int cu, cv;
                    PairChroma(a, b, cu, cv);
                    eY.At(x, line) = Ipp8u(Byte(Y(a)));
                    eY.At(x + 1, line) = Ipp8u(Byte(Y(b)));
                    eU.At(x / 2, line) = Ipp8u(cu);
                    eV.At(x / 2, line) = Ipp8u(cv);
                    // In the packed image each pixel holds two elements, its luma and one chroma
                    // value: U in the even pixel of a pair and V in the odd one.
                    ePacked.At(x, line, 0) = Ipp8u(Byte(Y(a)));
                    ePacked.At(x, line, 1) = Ipp8u(cu);
                    ePacked.At(x + 1, line, 0) = Ipp8u(Byte(Y(b)));
                    ePacked.At(x + 1, line, 1) = Ipp8u(cv);
                }
            ASSERT_EQ(ippiRGBToYUV422_8u_C3C2R(rgb.Roi(), rgb.step, packed.Roi(), packed.step, {w, kHeight}),
                      0);
            EXPECT_TRUE(Same(ePacked, packed, 1, 2)) << "C3C2R: Y0 U Y1 V";
            Ipp8u* planes[3] = {y.Roi(), u.Roi(), v.Roi()};
            int steps[3] = {y.step, u.step, v.step};
            ASSERT_EQ(ippiRGBToYUV422_8u_C3P3R(rgb.Roi(), rgb.step, planes, steps, {w, kHeight}), 0);
            EXPECT_TRUE(Same(eY, y, 1, 1)) << "C3P3R Y";
            EXPECT_TRUE(Same(eU, u, 1, 1)) << "C3P3R U at half width";
            EXPECT_TRUE(Same(eV, v, 1, 1)) << "C3P3R V";

            // Decoding: each pixel of a pair with the pair's chroma.
            Img<Ipp8u> out(w, kHeight, 3, 55), out4(w, kHeight, 4, 56), outR(w, kHeight, 1, 57),
                outG(w, kHeight, 1, 58), outB(w, kHeight, 1, 59), fromPacked(w, kHeight, 3, 60);
            Img<Ipp8u> eOut = out, eOut4 = out4, eR = outR, eG = outG, eB = outB, eFromPacked = fromPacked;
            for (int line = 0; line < kHeight; ++line)
                for (int x = 0; x < w; ++x) {
                    int o[3], p[3];
                    ToRgb(y.At(x, line), u.At(x / 2, line), v.At(x / 2, line), o);
                    // Clearing the lowest bit of x finds the pixel that holds U, setting it finds
                    // the one that holds V. Both x = 4 and x = 5 read U from pixel 4 and V from
                    // pixel 5.
                    ToRgb(packed.At(x, line, 0), packed.At(x & ~1, line, 1), packed.At(x | 1, line, 1), p);
                    for (int c = 0; c < 3; ++c) {
                        eOut.At(x, line, c) = Ipp8u(o[c]);
                        eOut4.At(x, line, c) = Ipp8u(o[c]);
                        eFromPacked.At(x, line, c) = Ipp8u(p[c]);
                    }
                    eR.At(x, line) = Ipp8u(o[0]);
                    eG.At(x, line) = Ipp8u(o[1]);
                    eB.At(x, line) = Ipp8u(o[2]);
                }
            const Ipp8u* cplanes[3] = {y.Roi(), u.Roi(), v.Roi()};
            ASSERT_EQ(ippiYUV422ToRGB_8u_P3C3R(cplanes, steps, out.Roi(), out.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(eOut, out, 1, 3)) << "P3C3R";
            ASSERT_EQ(ippiYUV422ToRGB_8u_P3AC4R(cplanes, steps, out4.Roi(), out4.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(eOut4, out4, 1, 3)) << "P3AC4R leaves byte 3";
            Ipp8u* rgbPlanes[3] = {outR.Roi(), outG.Roi(), outB.Roi()};
            // This variant takes a single destination step for all three planes. The step of outR
            // serves because the three images have the same width and so the same step.
            ASSERT_EQ(ippiYUV422ToRGB_8u_P3R(cplanes, steps, rgbPlanes, outR.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(eR, outR, 1, 1) && Same(eG, outG, 1, 1) && Same(eB, outB, 1, 1)) << "P3R";
            ASSERT_EQ(ippiYUV422ToRGB_8u_C2C3R(packed.Roi(), packed.step, fromPacked.Roi(), fromPacked.step,
                                               {w, kHeight}),
                      0);
            EXPECT_TRUE(Same(eFromPacked, fromPacked, 1, 3)) << "C2C3R";

            // Planar RGB in: the same as packed RGB in.
            Img<Ipp8u> r(w, kHeight, 1, 61), g(w, kHeight, 1, 62), b(w, kHeight, 1, 63);
            r.Fill([&](int x, int l, int) { return rgb.At(x, l, 0); });
            g.Fill([&](int x, int l, int) { return rgb.At(x, l, 1); });
            b.Fill([&](int x, int l, int) { return rgb.At(x, l, 2); });
            // The seeds 52, 53 and 54 repeat those of y, u and v, so the borders and padding of
            // both sets start out identical and two outputs can be compared directly.
            Img<Ipp8u> y2(w, kHeight, 1, 52), u2(w / 2, kHeight, 1, 53), v2(w / 2, kHeight, 1, 54);
            const Ipp8u* src3[3] = {r.Roi(), g.Roi(), b.Roi()};
            Ipp8u* dst3[3] = {y2.Roi(), u2.Roi(), v2.Roi()};
            ASSERT_EQ(ippiRGBToYUV422_8u_P3R(src3, r.step, dst3, steps, {w, kHeight}), 0);
            // No tolerance here: the planar and the packed input have to give the same bytes, not
            // merely results that are both close to the formula.
            EXPECT_TRUE(Same(y, y2) && Same(u, u2) && Same(v, v2)) << "P3R equals C3P3R";
        }
    });
}

TEST(IppColour, OddWidthKeepsThePlanarChromaWithinHalfTheWidth) {
    // Width 3: planar chroma has one sample; the last pixel takes the
    // previous pair's chroma when decoded. Packed data keep its own U.
    Ipp8u rgb[9] = {10, 20, 30, 200, 100, 50, 90, 90, 90};
    // The sevens mark the second chroma sample. Three pixels have room for 3 / 2 = 1 sample per
    // plane, so the marker must survive.
    Ipp8u y[4] = {}, u[2] = {7, 7}, v[2] = {7, 7};
    Ipp8u* planes[3] = {y, u, v};
    int steps[3] = {4, 2, 2};
    ASSERT_EQ(ippiRGBToYUV422_8u_C3P3R(rgb, 9, planes, steps, {3, 1}), 0);
    EXPECT_EQ(u[1], 7) << "no chroma sample beyond width / 2";
    EXPECT_EQ(v[1], 7);
    Ipp8u packed[6];
    ASSERT_EQ(ippiRGBToYUV422_8u_C3C2R(rgb, 9, packed, 6, {3, 1}), 0);
    // The last pixel is the grey (90, 90, 90). It has no partner, so its chroma comes from itself
    // alone: luma 90 and a neutral 128.
    EXPECT_EQ(packed[4], 90);
    EXPECT_EQ(packed[5], 128) << "a grey's own U";
    // Decoding width 3: the last pixel takes its own U and the pair's V.
    Ipp8u yuyv[6] = {100, 90, 110, 200, 120, 60}, out[9];
    ASSERT_EQ(ippiYUV422ToRGB_8u_C2C3R(yuyv, 6, out, 9, {3, 1}), 0);
    int e[3];
    // The last pixel has luma 120 and U 60 in bytes 4 and 5. No V follows it, so the 200 in byte
    // 3, from the pair before, is used.
    ToRgb(120, 60, 200, e);
    EXPECT_EQ(std::vector<int>(out + 6, out + 9), std::vector<int>(e, e + 3));
    // The middle pixel belongs to the complete pair and so takes U 90 from byte 1 and V 200 from
    // byte 3.
    ToRgb(110, 90, 200, e);
    EXPECT_EQ(std::vector<int>(out + 3, out + 6), std::vector<int>(e, e + 3));
}

TEST(IppColour, YCbCr422RepackingMovesBytesOnly) {
    for (int w : {2, 3, 8, 17}) {
        // Unlike the RGB conversions above, the chroma planes are rounded up here: width 3 has two
        // samples and width 17 has nine.
        Img<Ipp8u> y(w, kHeight, 1, 70), cb((w + 1) / 2, kHeight, 1, 71), cr((w + 1) / 2, kHeight, 1, 72),
            packed(w, kHeight, 2, 73);
        Img<Ipp8u> ePacked = packed;
        for (int l = 0; l < kHeight; ++l)
            for (int x = 0; x < w; ++x) {
                ePacked.At(x, l, 0) = y.At(x, l);
                // The last pixel of an odd line has no partner and gets a neutral 128 in place of
                // a sample. For width 3, x = 2 yields 128, and the second Cb sample is not read
                // into the expected image.
                ePacked.At(x, l, 1) =
                    x + 1 < w || !(w & 1) ? ((x & 1) ? cr.At(x / 2, l) : cb.At(x / 2, l)) : 128;
            }
        const Ipp8u* src[3] = {y.Roi(), cb.Roi(), cr.Roi()};
        int steps[3] = {y.step, cb.step, cr.step};
        ASSERT_EQ(ippiYCbCr422_8u_P3C2R(src, steps, packed.Roi(), packed.step, {w, kHeight}), 0);
        EXPECT_TRUE(Same(ePacked, packed)) << w;

        Img<Ipp8u> y2(w, kHeight, 1, 74), cb2((w + 1) / 2, kHeight, 1, 75), cr2((w + 1) / 2, kHeight, 1, 76);
        Img<Ipp8u> eY = y2, eCb = cb2, eCr = cr2;
        for (int l = 0; l < kHeight; ++l)
            for (int x = 0; x < w; ++x) {
                eY.At(x, l) = packed.At(x, l, 0);
                // In the other direction the chroma byte of an unpaired last pixel is dropped. For
                // width 3 the second sample of each plane must keep the bytes it had before the
                // call.
                if (x + 1 < w || !(w & 1))
                    ((x & 1) ? eCr : eCb).At(x / 2, l) = packed.At(x, l, 1);
            }
        Ipp8u* dst[3] = {y2.Roi(), cb2.Roi(), cr2.Roi()};
        int steps2[3] = {y2.step, cb2.step, cr2.step};
        ASSERT_EQ(ippiYCbCr422_8u_C2P3R(packed.Roi(), packed.step, dst, steps2, {w, kHeight}), 0);
        EXPECT_TRUE(Same(eY, y2) && Same(eCb, cb2) && Same(eCr, cr2)) << w;
    }
}

TEST(IppColour, GreyWeightsAndDepths) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            Img<Ipp8u> c3(w, kHeight, 3, 80), c4(w, kHeight, 4, 81), g3(w, kHeight, 1, 82),
                g4(w, kHeight, 1, 83);
            Img<Ipp16u> c16(w, kHeight, 3, 84), g16(w, kHeight, 1, 85);
            Img<Ipp8u> e3 = g3, e4 = g4;
            Img<Ipp16u> e16 = g16;
            e3.Fill([&](int x, int y, int) {
                return Ipp8u(
                    Byte(Y({double(c3.At(x, y, 0)), double(c3.At(x, y, 1)), double(c3.At(x, y, 2))})));
            });
            e4.Fill([&](int x, int y, int) {
                return Ipp8u(
                    Byte(Y({double(c4.At(x, y, 0)), double(c4.At(x, y, 1)), double(c4.At(x, y, 2))})));
            });
            e16.Fill([&](int x, int y, int) {
                // No clamp is needed, because weights that add up to one cannot take a rounded
                // grey above the largest input.
                return Ipp16u(std::nearbyint(
                    Y({double(c16.At(x, y, 0)), double(c16.At(x, y, 1)), double(c16.At(x, y, 2))})));
            });
            ASSERT_EQ(ippiRGBToGray_8u_C3C1R(c3.Roi(), c3.step, g3.Roi(), g3.step, {w, kHeight}), 0);
            ASSERT_EQ(ippiRGBToGray_8u_AC4C1R(c4.Roi(), c4.step, g4.Roi(), g4.step, {w, kHeight}), 0);
            ASSERT_EQ(ippiRGBToGray_16u_C3C1R(c16.Roi(), c16.step, g16.Roi(), g16.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(e3, g3, 1, 1)) << w;
            EXPECT_TRUE(Same(e4, g4, 1, 1)) << w;
            EXPECT_TRUE(Same(e16, g16, 1, 1)) << w << ": 16 bits keep the source depth";
        }
    });
    // Full-scale white must come out as 65535, neither wrapped to a small value nor one short. The
    // steps are in bytes: 6 for one pixel of three 16-bit elements and 2 for the grey.
    Ipp16u white[3] = {65535, 65535, 65535}, out16 = 0;
    ASSERT_EQ(ippiRGBToGray_16u_C3C1R(white, 6, &out16, 2, {1, 1}), 0);
    EXPECT_EQ(out16, 65535);
}

TEST(IppColourTwist, MatrixWithOffsetsRoundedAndSaturated) {
    // The rows are chosen to leave the range. For 8 bits the first reaches 265, the second runs
    // from -255 to 510 and the third from -20 to 362.5. All coefficients are exact in binary, so
    // the reference brings in no error of its own.
    const Ipp32f twist[3][4] = {
        {0.5f, 0.25f, 0.25f, 10.0f}, {-1.0f, 2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5f, -20.0f}};
    auto ref = [&](double s0, double s1, double s2, int i, double max) {
        const double v = twist[i][0] * s0 + twist[i][1] * s1 + twist[i][2] * s2 + twist[i][3];
        return std::clamp(std::nearbyint(v), 0.0, max);
    };
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            Img<Ipp8u> c3(w, kHeight, 3, 90), ac4(w, kHeight, 4, 91);
            Img<Ipp16u> c16(w, kHeight, 3, 92);
            Img<Ipp8u> p0(w, kHeight, 1, 93), p1(w, kHeight, 1, 94), p2(w, kHeight, 1, 95);
            Img<Ipp8u> e3 = c3, e4 = ac4, ep0 = p0, ep1 = p1, ep2 = p2;
            Img<Ipp16u> e16 = c16;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x)
                    for (int i = 0; i < 3; ++i) {
                        // Each output mixes all three source channels, so the results go to a
                        // separate image. Written back into c3, the second row of the matrix would
                        // read a channel the first had already replaced.
                        e3.At(x, y, i) = Ipp8u(ref(c3.At(x, y, 0), c3.At(x, y, 1), c3.At(x, y, 2), i, 255));
                        e4.At(x, y, i) =
                            Ipp8u(ref(ac4.At(x, y, 0), ac4.At(x, y, 1), ac4.At(x, y, 2), i, 255));
                        e16.At(x, y, i) =
                            Ipp16u(ref(c16.At(x, y, 0), c16.At(x, y, 1), c16.At(x, y, 2), i, 65535));
                        (i == 0   ? ep0
                         : i == 1 ? ep1
                                  : ep2)
                            .At(x, y) = Ipp8u(ref(p0.At(x, y), p1.At(x, y), p2.At(x, y), i, 255));
                    }
            ASSERT_EQ(ippiColorTwist32f_8u_C3IR(c3.Roi(), c3.step, {w, kHeight}, twist), 0);
            ASSERT_EQ(ippiColorTwist32f_8u_AC4IR(ac4.Roi(), ac4.step, {w, kHeight}, twist), 0);
            ASSERT_EQ(ippiColorTwist32f_16u_C3IR(c16.Roi(), c16.step, {w, kHeight}, twist), 0);
            Ipp8u* planes[3] = {p0.Roi(), p1.Roi(), p2.Roi()};
            // The planar variant works in place on three planes with one common step, which they
            // share because their widths are equal.
            ASSERT_EQ(ippiColorTwist32f_8u_IP3R(planes, p0.step, {w, kHeight}, twist), 0);
            EXPECT_TRUE(Same(e3, c3, 1, 3));
            EXPECT_TRUE(Same(e4, ac4, 1, 3)) << "AC4 leaves byte 3";
            EXPECT_TRUE(Same(e16, c16, 1, 3));
            EXPECT_TRUE(Same(ep0, p0, 1, 1) && Same(ep1, p1, 1, 1) && Same(ep2, p2, 1, 1)) << "IP3R";
        }
    });
}

// ---- LUT ---------------------------------------------------------------------------------------------

struct SpecDeleter {
    // The block comes from ippMalloc, so it has to go back through ippFree; the default deleter
    // would not match that allocator.
    void operator()(IppiLUT_Spec* p) const { ippFree(p); }
};
using Spec = std::unique_ptr<IppiLUT_Spec, SpecDeleter>;

Spec MakeSpec(IppiInterpolationType interp, IppDataType type, IppChannels ch, const Ipp32s* values[],
              const Ipp32s* levels[], int n[]) {
    int size = 0;
    // EXPECT is used because ASSERT needs a function that returns void. The size is asked for
    // first, since it depends on the interpolation, the type, the channels and the number of
    // levels.
    EXPECT_EQ(ippiLUT_GetSize(interp, type, ch, {8, 8}, n, &size), 0);
    Spec spec(static_cast<IppiLUT_Spec*>(ippMalloc(size)));
    // The init function follows the data type: anything other than ipp8u is built as a 16-bit
    // table.
    const IppStatus s = type == ipp8u ? ippiLUT_Init_8u(interp, ch, {8, 8}, values, levels, n, spec.get())
                                      : ippiLUT_Init_16u(interp, ch, {8, 8}, values, levels, n, spec.get());
    EXPECT_EQ(s, 0);
    return spec;
}

// The reference of the table semantics, in exact integer arithmetic.
int64_t LutReference(int interp, const std::vector<Ipp32s>& values, const std::vector<Ipp32s>& levels,
                     int64_t v, int64_t max) {
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
        // Intervals include their lower level and exclude the upper one, so n levels make n - 1
        // intervals. The last value serves only as the end point of the linear case.
        if (levels[k] <= v && v < levels[k + 1]) {
            int64_t out = values[k];
            if (interp == ippLinear) {
                // For v = 20 between levels 10 and 50 with values 255 and 0, num is -2550 and den
                // is 40. The quotient -63.75 rounds to -64 and the result is 191; the nearest
                // table gives 255.
                const int64_t num = (int64_t(values[k + 1]) - values[k]) * (v - levels[k]);
                const int64_t den = int64_t(levels[k + 1]) - levels[k];
                const double q = static_cast<double>(num) / static_cast<double>(den);
                // The rounding applies to the increment and not to the sum, which matters on
                // falling segments. For v = 14 in the same interval the increment is -25.5,
                // rounded to -26, so the result is 229, where rounding 229.5 would give 230.
                out = values[k] + static_cast<int64_t>(std::round(q)); // half away from zero
            }
            // Only looked-up results are clamped to the type's range.
            return std::clamp<int64_t>(out, 0, max);
        }
    }
    return v; // outside the levels: unchanged
}

TEST(IppLut, NearestAndLinearTablesAndUntouchedValuesOutsideTheLevels) {
    // Levels that leave values below 10 and from 200 on unchanged; values
    // beyond the type range saturate.
    const std::vector<Ipp32s> levels = {10, 50, 100, 150, 200};
    // 300 and -40 lie outside 8 bits on purpose. In the nearest case inputs 100 to 149 give 255
    // and 150 to 199 give 0. The 7 is only approached by the linear case: 199 gives -40 + 46 = 6.
    const std::vector<Ipp32s> values = {255, 0, 300, -40, 7};
    for (IppiInterpolationType interp : {ippNearest, ippLinear}) {
        SCOPED_TRACE(interp);
        const Ipp32s* v3[3] = {values.data(), values.data(), values.data()};
        const Ipp32s* l3[3] = {levels.data(), levels.data(), levels.data()};
        int n3[3] = {5, 5, 5};
        Spec c1 = MakeSpec(interp, ipp8u, ippC1, v3, l3, n3);
        Spec c3 = MakeSpec(interp, ipp8u, ippC3, v3, l3, n3);
        Spec ac4 = MakeSpec(interp, ipp8u, ippAC4, v3, l3, n3);
        for (int w : {1, 16, 17, 100}) {
            Img<Ipp8u> a(w, kHeight, 1, 100), b(w, kHeight, 3, 101), c(w, kHeight, 4, 102);
            Img<Ipp8u> ea = a, eb = b, ec = c;
            ea.Fill([&](int x, int y, int) {
                return Ipp8u(LutReference(interp, values, levels, a.At(x, y), 255));
            });
            eb.Fill([&](int x, int y, int k) {
                return Ipp8u(LutReference(interp, values, levels, b.At(x, y, k), 255));
            });
            // A plain loop over three channels instead of Fill, which would also set the fourth
            // element and so lose the check that it is left alone.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k)
                        ec.At(x, y, k) = Ipp8u(LutReference(interp, values, levels, c.At(x, y, k), 255));
            ASSERT_EQ(ippiLUT_8u_C1IR(a.Roi(), a.step, {w, kHeight}, c1.get()), 0);
            ASSERT_EQ(ippiLUT_8u_C3IR(b.Roi(), b.step, {w, kHeight}, c3.get()), 0);
            ASSERT_EQ(ippiLUT_8u_AC4IR(c.Roi(), c.step, {w, kHeight}, ac4.get()), 0);
            EXPECT_TRUE(Same(ea, a));
            EXPECT_TRUE(Same(eb, b));
            EXPECT_TRUE(Same(ec, c)) << "AC4 leaves byte 3";
        }
    }
}

TEST(IppLut, SixteenBitsWithPerChannelTables) {
    // A direct inverting table of 4097 entries for 12-bit data on channel
    // 0, a coarse linear ramp on the others.
    std::vector<Ipp32s> directLevels(4097), directValues(4097);
    // The extra level 4096 closes the last interval, so that 4095 is still inside the table. The
    // min keeps the extra entry at 0 instead of -1.
    for (int i = 0; i <= 4096; ++i) {
        directLevels[i] = i;
        directValues[i] = 4095 - std::min(i, 4095);
    }
    // In the linear case 500 maps to 30000, in the nearest case to 0. The input 65535 equals the
    // last level, is therefore outside the table and stays 65535.
    const std::vector<Ipp32s> rampLevels = {0, 1000, 65535}, rampValues = {0, 60000, 65535};
    for (IppiInterpolationType interp : {ippNearest, ippLinear}) {
        const Ipp32s* v[3] = {directValues.data(), rampValues.data(), rampValues.data()};
        const Ipp32s* l[3] = {directLevels.data(), rampLevels.data(), rampLevels.data()};
        int n[3] = {4097, 3, 3};
        // The one-channel table is built from the first entry of each array, so it is expected to
        // behave like channel 0 of the three-channel one.
        Spec c1 = MakeSpec(interp, ipp16u, ippC1, v, l, n);
        Spec c3 = MakeSpec(interp, ipp16u, ippC3, v, l, n);
        Img<Ipp16u> a(17, kHeight, 1, 110), b(17, kHeight, 3, 111);
        // Masks the pixels to 12 bits and then sets the top bit in column 3, which puts that
        // column above the last level and so expects it unchanged. Each pixel is read before it is
        // overwritten, so filling the image from itself works.
        a.Fill([&](int x, int y, int) { return Ipp16u((a.At(x, y) & 0x0FFF) | (x == 3 ? 0x8000 : 0)); });
        Img<Ipp16u> ea = a, eb = b;
        ea.Fill([&](int x, int y, int) {
            return Ipp16u(LutReference(interp, directValues, directLevels, a.At(x, y), 65535));
        });
        eb.Fill([&](int x, int y, int k) {
            // Channel 0 keeps its full 16-bit noise, so values of 4096 and above pass through
            // unchanged while smaller ones are inverted.
            return k == 0 ? Ipp16u(LutReference(interp, directValues, directLevels, b.At(x, y, k), 65535))
                          : Ipp16u(LutReference(interp, rampValues, rampLevels, b.At(x, y, k), 65535));
        });
        ASSERT_EQ(ippiLUT_16u_C1IR(a.Roi(), a.step, {17, kHeight}, c1.get()), 0);
        ASSERT_EQ(ippiLUT_16u_C3IR(b.Roi(), b.step, {17, kHeight}, c3.get()), 0);
        EXPECT_TRUE(Same(ea, a)) << interp;
        EXPECT_TRUE(Same(eb, b)) << interp;
    }
}

TEST(IppLut, CubicPassesThroughTheTablePoints) {
    // The last level is 256, so every 8-bit input falls inside an interval.
    const std::vector<Ipp32s> levels = {0, 64, 128, 192, 256}, values = {0, 100, 120, 250, 255};
    const Ipp32s* v[1] = {values.data()};
    const Ipp32s* l[1] = {levels.data()};
    int n[1] = {5};
    Spec spec = MakeSpec(ippCubic, ipp8u, ippC1, v, l, n);
    // Only inputs that sit on a level are tried, so the test does not fix the shape of the curve
    // between them.
    Ipp8u data[4] = {0, 64, 128, 192};
    ASSERT_EQ(ippiLUT_8u_C1IR(data, 4, {4, 1}, spec.get()), 0);
    EXPECT_EQ(std::vector<int>(data, data + 4), (std::vector<int>{0, 100, 120, 250}));
}

TEST(IppLut, RefusedTablesAndStates) {
    const Ipp32s levels[2] = {10, 5}, values[2] = {0, 1};
    const Ipp32s* v[1] = {values};
    const Ipp32s* l[1] = {levels};
    int n[1] = {2}, one[1] = {1}, size = 0;
    alignas(64) unsigned char memory[64 + 256];
    auto* spec = reinterpret_cast<IppiLUT_Spec*>(memory);
    // A single level bounds no interval, so the table is refused when its size is asked for,
    // before any memory is needed.
    EXPECT_EQ(ippiLUT_GetSize(ippNearest, ipp8u, ippC1, {1, 1}, one, &size), ippStsLUTNofLevelsErr);
    EXPECT_EQ(ippiLUT_GetSize(IppiInterpolationType(3), ipp8u, ippC1, {1, 1}, n, &size),
              ippStsInterpolationErr);
    EXPECT_EQ(ippiLUT_Init_8u(ippNearest, ippC1, {1, 1}, v, l, n, spec), ippStsLUTNofLevelsErr)
        << "decreasing levels";
    const Ipp32s good[2] = {0, 256};
    // Only the levels change between the refused and the accepted call, which ties the refusal to
    // their order. The same memory is initialised again after the failed attempt.
    l[0] = good;
    ASSERT_EQ(ippiLUT_Init_8u(ippNearest, ippC1, {1, 1}, v, l, n, spec), 0);
    Ipp16u px = 0;
    // The depth and the channel count a table was built for have to be checked when it is used.
    // Both calls pass valid pointers, steps and regions, so the mismatch is the only thing left to
    // report.
    EXPECT_EQ(ippiLUT_16u_C1IR(&px, 2, {1, 1}, spec), ippStsContextMatchErr)
        << "an 8-bit table on 16-bit data";
    Ipp8u three[3] = {};
    EXPECT_EQ(ippiLUT_8u_C3IR(three, 3, {1, 1}, spec), ippStsContextMatchErr)
        << "one table for three channels";
}

} // namespace
