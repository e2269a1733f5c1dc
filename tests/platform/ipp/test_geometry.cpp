// Rotation geometry, the affine warp, resizing, sharpening and HLS against
// references written here: the inverse nearest mapping for the warp, the
// pixel-centre mapping with its kernels for the resize, the 3 x 3 kernel
// with a replicated border, and the HLS formulas. Every destination sits in
// a padded image, so a write outside the region shows up.
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using ipptest::Img;
using ipptest::Same;

constexpr double kPi = 3.14159265358979323846;

// ---- rotation geometry and warp --------------------------------------------------------------------------

struct Rotation {
    double coeffs[2][3];
    int width, height;
};

// What a rotation filter does: about (w/2, h/2), moved into the bounding box.
Rotation Rotate(int w, int h, double angle) {
    Rotation r{};
    double xs = 0, ys = 0, bound[2][2];
    EXPECT_EQ(ippiGetRotateShift(w / 2, h / 2, angle, &xs, &ys), ippStsNoErr);
    EXPECT_EQ(ippiGetRotateTransform(angle, xs, ys, r.coeffs), ippStsNoErr);
    EXPECT_EQ(ippiGetAffineBound(IppiRect{0, 0, w, h}, bound, r.coeffs), ippStsNoErr);
    EXPECT_EQ(ippiGetRotateTransform(angle, xs - bound[0][0], ys - bound[0][1], r.coeffs), ippStsNoErr);
    r.width = std::abs(static_cast<int>(bound[1][0] - bound[0][0])) + 1;
    r.height = std::abs(static_cast<int>(bound[1][1] - bound[0][1])) + 1;
    return r;
}

TEST(Geometry, RotationKeepsTheCentreAndBoundsTheCorners) {
    struct Case {
        int w, h;
        double angle;
        int outW, outH;
        const char* guards;
    } cases[] = {
        {100, 100, 45, 141, 141, "99 * sqrt 2 = 140.007 truncates to 140"},
        {7, 5, 0, 7, 5, "no rotation keeps the size"},
        {7, 5, 180, 7, 5, "a half turn keeps the size (exact cosine, no 6 x 4)"},
        {7, 5, 90, 5, 7, "a quarter turn swaps the sides"},
        {7, 5, -270, 5, 7, "negative angles reduce like positive ones"},
        {2, 2, 45, 2, 2, "1.414 truncates to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        const Rotation r = Rotate(c.w, c.h, c.angle);
        EXPECT_EQ(r.width, c.outW);
        EXPECT_EQ(r.height, c.outH);
    }
    // The centre is a fixed point of the unmoved rotation; counter-clockwise
    // as displayed means (1, 0) goes to (0, -1) at 90 degrees.
    double xs, ys, m[2][3];
    ASSERT_EQ(ippiGetRotateShift(3, 2, 37, &xs, &ys), ippStsNoErr);
    ASSERT_EQ(ippiGetRotateTransform(37, xs, ys, m), ippStsNoErr);
    EXPECT_NEAR(m[0][0] * 3 + m[0][1] * 2 + m[0][2], 3, 1e-12);
    EXPECT_NEAR(m[1][0] * 3 + m[1][1] * 2 + m[1][2], 2, 1e-12);
    ASSERT_EQ(ippiGetRotateTransform(90, 0, 0, m), ippStsNoErr);
    EXPECT_EQ(m[0][0] * 1, 0.0);
    EXPECT_EQ(m[1][0] * 1, -1.0);
    EXPECT_EQ(ippiGetRotateTransform(NAN, 0, 0, m), ippStsBadArgErr);
}

// The source pixel nearest to the inverse rotation of (x, y), or -1; false
// when the position lies within rounding noise of a half, where either
// neighbour is right.
bool InverseNearest(const double c[2][3], int w, int h, int x, int y, int& sx, int& sy) {
    // Inverse of [[a b][d e]] with translation t.
    const double a = c[0][0], b = c[0][1], d = c[1][0], e = c[1][1], det = a * e - b * d;
    const double u = x - c[0][2], v = y - c[1][2];
    const double fx = (e * u - b * v) / det, fy = (-d * u + a * v) / det;
    sx = static_cast<int>(std::floor(fx + 0.5));
    sy = static_cast<int>(std::floor(fy + 0.5));
    if (sx < 0 || sx >= w || sy < 0 || sy >= h)
        sx = sy = -1;
    auto nearHalf = [](double v) { return std::fabs(v - std::floor(v) - 0.5) < 1e-9; };
    return !nearHalf(fx) && !nearHalf(fy);
}

template <class T, int CH>
void CheckWarp(IppStatus (*warp)(const T*, int, T*, int, IppiPoint, IppiSize, const IppiWarpSpec*, Ipp8u*),
               IppDataType type, int w, int h, double angle) {
    SCOPED_TRACE(::testing::Message()
                 << w << "x" << h << " at " << angle << " degrees, " << CH << " channels");
    const Rotation r = Rotate(w, h, angle);
    Img<T> src(w, h, CH, 11), dst(r.width, r.height, CH, 12);
    Img<T> expect = dst;
    std::vector<std::pair<int, int>> ties;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            int sx, sy;
            if (!InverseNearest(r.coeffs, w, h, x, y, sx, sy))
                ties.emplace_back(x, y);
            for (int c = 0; c < CH; ++c)
                expect.At(x, y, c) = sx < 0 ? T{0} : src.At(sx, sy, c);
        }
    int specSize = 0, initSize = -1;
    ASSERT_EQ(ippiWarpAffineGetSize({w, h}, {r.width, r.height}, type, r.coeffs, ippNearest, ippWarpForward,
                                    ippBorderConst, &specSize, &initSize),
              ippStsNoErr);
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    const Ipp64f zeros[4] = {};
    ASSERT_EQ(ippiWarpAffineNearestInit({w, h}, {r.width, r.height}, type, r.coeffs, ippWarpForward, CH,
                                        ippBorderConst, zeros, 0,
                                        reinterpret_cast<IppiWarpSpec*>(spec.data())),
              ippStsNoErr);
    int bufSize = 0;
    ASSERT_EQ(
        ippiWarpGetBufferSize(reinterpret_cast<IppiWarpSpec*>(spec.data()), {r.width, r.height}, &bufSize),
        ippStsNoErr);
    ASSERT_GE(bufSize, 1);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
    ASSERT_EQ(warp(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, {r.width, r.height},
                   reinterpret_cast<IppiWarpSpec*>(spec.data()), buffer.data()),
              ippStsNoErr);
    ASSERT_LE(ties.size() * 2, static_cast<size_t>(r.width * r.height)) << "ties are the exception";
    for (auto [x, y] : ties)
        for (int c = 0; c < CH; ++c)
            expect.At(x, y, c) = dst.At(x, y, c);
    EXPECT_TRUE(Same(expect, dst));
}

TEST(Geometry, WarpTakesTheInverseNearestSourcePixel) {
    for (double angle : {0.0, 30.0, 45.0, 90.0, 180.0, 270.0, -17.5, 123.4})
        for (auto [w, h] : {std::pair{2, 2}, {3, 5}, {5, 4}, {9, 7}, {37, 23}}) {
            CheckWarp<Ipp8u, 1>(ippiWarpAffineNearest_8u_C1R, ipp8u, w, h, angle);
            CheckWarp<Ipp8u, 3>(ippiWarpAffineNearest_8u_C3R, ipp8u, w, h, angle);
            CheckWarp<Ipp8u, 4>(ippiWarpAffineNearest_8u_C4R, ipp8u, w, h, angle);
            CheckWarp<Ipp16u, 1>(ippiWarpAffineNearest_16u_C1R, ipp16u, w, h, angle);
            CheckWarp<Ipp16u, 3>(ippiWarpAffineNearest_16u_C3R, ipp16u, w, h, angle);
        }
}

TEST(Geometry, WarpRefusesWhatItCannotDo) {
    const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}}, identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    int s = 0, i = 0;
    struct Case {
        IppStatus got, expect;
        const char* guards;
    } cases[] = {
        {ippiWarpAffineGetSize({4, 4}, {4, 4}, ipp8u, singular, ippNearest, ippWarpForward, ippBorderConst,
                               &s, &i),
         ippStsCoeffErr, "a singular transform has no inverse"},
        {ippiWarpAffineGetSize({0, 4}, {4, 4}, ipp8u, identity, ippNearest, ippWarpForward, ippBorderConst,
                               &s, &i),
         ippStsSizeErr, "an empty source"},
        {ippiWarpAffineGetSize({4, 4}, {4, 4}, ipp8u, identity, ippLinear, ippWarpForward, ippBorderConst, &s,
                               &i),
         ippStsInterpolationErr, "only nearest neighbour"},
        {ippiWarpAffineGetSize({4, 4}, {4, 4}, ipp8u, identity, ippNearest, ippWarpForward, ippBorderRepl, &s,
                               &i),
         ippStsBorderErr, "only the constant border"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expect) << c.guards;

    // A state block made for 8-bit data is not applied to 16-bit data or
    // to another channel count, and a region beyond the destination is
    // refused before anything is written.
    std::vector<Ipp8u> spec(1024), buffer(64);
    auto* ws = reinterpret_cast<IppiWarpSpec*>(spec.data());
    const Ipp64f zeros[4] = {};
    ASSERT_EQ(ippiWarpAffineNearestInit({4, 4}, {4, 4}, ipp8u, identity, ippWarpForward, 1, ippBorderConst,
                                        zeros, 0, ws),
              ippStsNoErr);
    Img<Ipp16u> img16(4, 4, 1, 3);
    Img<Ipp8u> img8(4, 4, 1, 3), img3(4, 4, 3, 3);
    const Img<Ipp8u> before = img8;
    EXPECT_EQ(ippiWarpAffineNearest_16u_C1R(img16.Roi(), img16.step, img16.Roi(), img16.step, {0, 0}, {4, 4},
                                            ws, buffer.data()),
              ippStsContextMatchErr);
    EXPECT_EQ(ippiWarpAffineNearest_8u_C3R(img3.Roi(), img3.step, img3.Roi(), img3.step, {0, 0}, {4, 4}, ws,
                                           buffer.data()),
              ippStsContextMatchErr);
    EXPECT_EQ(ippiWarpAffineNearest_8u_C1R(img8.Roi(), img8.step, img8.Roi(), img8.step, {1, 0}, {4, 4}, ws,
                                           buffer.data()),
              ippStsSizeErr);
    EXPECT_EQ(ippiWarpAffineNearest_8u_C1R(nullptr, img8.step, img8.Roi(), img8.step, {0, 0}, {4, 4}, ws,
                                           buffer.data()),
              ippStsNullPtrErr);
    EXPECT_TRUE(Same(before, img8));
}

// ---- resize ---------------------------------------------------------------------------------------------

double Kernel(int interpolation, double t) {
    t = std::fabs(t);
    if (interpolation == ippLinear)
        return t < 1 ? 1 - t : 0;
    // B = C = 1.
    if (t < 1)
        return (-3 * t * t * t + 4) / 6;
    if (t < 2)
        return (-7 * t * t * t + 36 * t * t - 60 * t + 32) / 6;
    return 0;
}

// The resized sample by the pixel-centre mapping, edge pixels replicated.
template <class T>
double Reference(const Img<T>& src, int interpolation, int dw, int dh, int x, int y, int c) {
    const double px = (x + 0.5) * src.w / dw - 0.5, py = (y + 0.5) * src.h / dh - 0.5;
    auto clampTo = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
    Img<T>& s = const_cast<Img<T>&>(src);
    if (interpolation == ippNearest)
        return s.At(clampTo(static_cast<int>(std::floor(px + 0.5)), src.w),
                    clampTo(static_cast<int>(std::floor(py + 0.5)), src.h), c);
    double sum = 0;
    for (int j = static_cast<int>(std::floor(py)) - 2; j <= static_cast<int>(std::floor(py)) + 2; ++j)
        for (int i = static_cast<int>(std::floor(px)) - 2; i <= static_cast<int>(std::floor(px)) + 2; ++i)
            sum += Kernel(interpolation, px - i) * Kernel(interpolation, py - j) *
                   s.At(clampTo(i, src.w), clampTo(j, src.h), c);
    return sum;
}

template <class T, int CH>
struct ResizeFns {
    IppStatus (*getSize)(IppiSize, IppiSize, IppiInterpolationType, Ipp32u, int*, int*);
    IppStatus (*nearestInit)(IppiSize, IppiSize, IppiResizeSpec_32f*);
    IppStatus (*linearInit)(IppiSize, IppiSize, IppiResizeSpec_32f*);
    IppStatus (*cubicInit)(IppiSize, IppiSize, Ipp32f, Ipp32f, IppiResizeSpec_32f*, Ipp8u*);
    IppStatus (*bufferSize)(const IppiResizeSpec_32f*, IppiSize, Ipp32u, int*);
    IppStatus (*nearest)(const T*, int, T*, int, IppiPoint, IppiSize, const IppiResizeSpec_32f*, Ipp8u*);
    IppStatus (*linear)(const T*, int, T*, int, IppiPoint, IppiSize, IppiBorderType, const T*,
                        const IppiResizeSpec_32f*, Ipp8u*);
    IppStatus (*cubic)(const T*, int, T*, int, IppiPoint, IppiSize, IppiBorderType, const T*,
                       const IppiResizeSpec_32f*, Ipp8u*);
};

template <class T, int CH>
IppStatus RunResize(const ResizeFns<T, CH>& f, int interpolation, Img<T>& src, Img<T>& dst) {
    const IppiSize s{src.w, src.h}, d{dst.w, dst.h};
    int specSize = 0, initSize = 0, bufSize = 0;
    if (IppStatus st =
            f.getSize(s, d, static_cast<IppiInterpolationType>(interpolation), 0, &specSize, &initSize))
        return st;
    EXPECT_GE(initSize, 1) << "an initialisation block is always asked for";
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize)), init(static_cast<size_t>(initSize));
    auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    IppStatus st = interpolation == ippLinear  ? f.linearInit(s, d, rs)
                   : interpolation == ippCubic ? f.cubicInit(s, d, 1.0f, 1.0f, rs, init.data())
                                               : f.nearestInit(s, d, rs);
    if (st)
        return st;
    if ((st = f.bufferSize(rs, d, CH, &bufSize)))
        return st;
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
    if (interpolation == ippLinear)
        return f.linear(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, d, ippBorderRepl, nullptr, rs,
                        buffer.data());
    if (interpolation == ippCubic)
        return f.cubic(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, d, ippBorderRepl, nullptr, rs,
                       buffer.data());
    return f.nearest(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, d, rs, buffer.data());
}

template <class T, int CH>
void CheckResize(const ResizeFns<T, CH>& f) {
    for (int interpolation : {ippNearest, ippLinear, ippCubic})
        for (auto [sw, sh, dw, dh] : {std::array{1, 1, 3, 3},
                                      {5, 3, 2, 7},
                                      {4, 4, 8, 8},
                                      {7, 5, 3, 2},
                                      {3, 3, 3, 3},
                                      {2, 5, 5, 1},
                                      {9, 9, 4, 4},
                                      // Rows of whole vectors: sample spans of one
                                      // vector, of two, and wider (gathered).
                                      {37, 5, 83, 7},
                                      {40, 3, 50, 3},
                                      {50, 3, 21, 2},
                                      {67, 4, 29, 3}}) {
            SCOPED_TRACE(::testing::Message()
                         << sw << "x" << sh << " to " << dw << "x" << dh << ", interpolation "
                         << interpolation << ", " << CH << " channels, " << sizeof(T) * 8 << " bit");
            Img<T> src(sw, sh, CH, 21), dst(dw, dh, CH, 22);
            Img<T> expect = dst;
            const double hi = static_cast<T>(~T{0});
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    for (int c = 0; c < CH; ++c)
                        expect.At(x, y, c) = static_cast<T>(std::clamp(
                            std::nearbyint(Reference(src, interpolation, dw, dh, x, y, c)), 0.0, hi));
            ASSERT_EQ(RunResize(f, interpolation, src, dst), ippStsNoErr);
            // Nearest is exact; the weighted sums may round the other way
            // at a half (float against double).
            EXPECT_TRUE(Same(expect, dst, interpolation == ippNearest ? 0 : 1, CH));
        }
}

const ResizeFns<Ipp8u, 1> k8C1{ippiResizeGetSize_8u,    ippiResizeNearestInit_8u,   ippiResizeLinearInit_8u,
                               ippiResizeCubicInit_8u,  ippiResizeGetBufferSize_8u, ippiResizeNearest_8u_C1R,
                               ippiResizeLinear_8u_C1R, ippiResizeCubic_8u_C1R};
const ResizeFns<Ipp8u, 3> k8C3{ippiResizeGetSize_8u,    ippiResizeNearestInit_8u,   ippiResizeLinearInit_8u,
                               ippiResizeCubicInit_8u,  ippiResizeGetBufferSize_8u, ippiResizeNearest_8u_C3R,
                               ippiResizeLinear_8u_C3R, ippiResizeCubic_8u_C3R};
const ResizeFns<Ipp8u, 4> k8C4{ippiResizeGetSize_8u,    ippiResizeNearestInit_8u,   ippiResizeLinearInit_8u,
                               ippiResizeCubicInit_8u,  ippiResizeGetBufferSize_8u, ippiResizeNearest_8u_C4R,
                               ippiResizeLinear_8u_C4R, ippiResizeCubic_8u_C4R};
const ResizeFns<Ipp16u, 1> k16C1{ippiResizeGetSize_16u,       ippiResizeNearestInit_16u,
                                 ippiResizeLinearInit_16u,    ippiResizeCubicInit_16u,
                                 ippiResizeGetBufferSize_16u, ippiResizeNearest_16u_C1R,
                                 ippiResizeLinear_16u_C1R,    ippiResizeCubic_16u_C1R};
const ResizeFns<Ipp16u, 3> k16C3{ippiResizeGetSize_16u,       ippiResizeNearestInit_16u,
                                 ippiResizeLinearInit_16u,    ippiResizeCubicInit_16u,
                                 ippiResizeGetBufferSize_16u, ippiResizeNearest_16u_C3R,
                                 ippiResizeLinear_16u_C3R,    ippiResizeCubic_16u_C3R};

TEST(Resize, PixelCentreMappingWithTheKernels) {
    CheckResize(k8C1);
    CheckResize(k8C3);
    CheckResize(k8C4);
    CheckResize(k16C1);
    CheckResize(k16C3);
}

TEST(Resize, ExactValuesAndSaturation) {
    // Linear doubling of {0, 100}: the outer pixels replicate the edge.
    Img<Ipp8u> src(2, 1, 1, 1), dst(4, 1, 1, 2);
    src.At(0, 0) = 0, src.At(1, 0) = 100;
    ASSERT_EQ(RunResize(k8C1, ippLinear, src, dst), ippStsNoErr);
    EXPECT_EQ(dst.At(0, 0), 0);
    EXPECT_EQ(dst.At(1, 0), 25);
    EXPECT_EQ(dst.At(2, 0), 75);
    EXPECT_EQ(dst.At(3, 0), 100);
    // Same size, nearest: a copy.
    Img<Ipp16u> a(5, 3, 3, 4), b(5, 3, 3, 5);
    ASSERT_EQ(RunResize(k16C3, ippNearest, a, b), ippStsNoErr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a.At(x, y, c), b.At(x, y, c));
    // A hard 0 / 65535 edge overshoots with cubic: the result saturates,
    // it does not wrap.
    Img<Ipp16u> edge(6, 1, 1, 6), up(24, 1, 1, 7);
    edge.Fill([](int x, int, int) { return static_cast<Ipp16u>(x < 3 ? 0 : 65535); });
    ASSERT_EQ(RunResize(k16C1, ippCubic, edge, up), ippStsNoErr);
    EXPECT_EQ(up.At(0, 0), 0);
    EXPECT_EQ(up.At(23, 0), 65535);
    for (int x = 1; x < 24; ++x)
        EXPECT_GE(up.At(x, 0), up.At(x - 1, 0)) << "monotone after saturation at " << x;
}

// Linear halving and doubling of one-channel bytes in both directions have
// weights of halves and quarters: every sum is exact, so the result equals
// the double reference rounded half to even, with no tolerance. Odd sizes
// and rows from 1 to 67 pixels cover the edges and every tail; halving
// 130 pixels runs two vectors at a time and one alone; on every target.
TEST(Resize, LinearHalvingAndDoublingAreExact) {
    ipptest::ForEachTarget([] {
        for (auto [sw, sh] : {std::pair{1, 1}, {2, 2}, {7, 5}, {33, 3}, {40, 2}, {67, 4}, {130, 2}, {196, 2}})
            for (bool doubling : {true, false}) {
                if (!doubling && ((sw & 1) || (sh & 1)))
                    continue;
                const int dw = doubling ? 2 * sw : sw / 2, dh = doubling ? 2 * sh : sh / 2;
                SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
                Img<Ipp8u> src(sw, sh, 1, 61), dst(dw, dh, 1, 62);
                if (sw == 7) // every fourth sum at a half: the ties go to even
                    src.Fill([](int x, int y, int) {
                        return static_cast<Ipp8u>((x * 37 + y * 11) % 4 + 250 * (x & 1));
                    });
                Img<Ipp8u> expect = dst;
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x)
                        expect.At(x, y) =
                            static_cast<Ipp8u>(std::nearbyint(Reference(src, ippLinear, dw, dh, x, y, 0)));
                ASSERT_EQ(RunResize(k8C1, ippLinear, src, dst), ippStsNoErr);
                EXPECT_TRUE(Same(expect, dst));
            }
    });
}

// Nearest rows run whole vectors for halving and doubling (even pixels
// picked, pixels duplicated), copy a finished row where the source row
// repeats, and pick bytes from 32-byte windows or use a table otherwise.
// On every SIMD target, each pixel size (1, 2, 3, 4, 6 bytes), widths
// where the vector loops end, and regions offset into the destination (a
// doubling that starts on the second pixel of a pair), against the
// pixel-centre mapping; the destination's padding and the pixels outside
// the region stay untouched.
// A nearest resize of the region `roi` at `offset` of `dst` from a source
// of `s` pixels, with its state and work buffer made here.
template <class T, int CH>
IppStatus RunNearest(const ResizeFns<T, CH>& f, const T* src, int srcStep, IppiSize s, Img<T>& dst,
                     IppiPoint offset, IppiSize roi) {
    const IppiSize d{dst.w, dst.h};
    int specSize = 0, initSize = 0, bufSize = 0;
    if (IppStatus st = f.getSize(s, d, ippNearest, 0, &specSize, &initSize))
        return st;
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    if (IppStatus st = f.nearestInit(s, d, rs))
        return st;
    if (IppStatus st = f.bufferSize(rs, roi, CH, &bufSize))
        return st;
    std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
    return f.nearest(src, srcStep, dst.Roi(), dst.step, offset, roi, rs, buffer.data());
}

template <class T, int CH>
void CheckNearestRows(const ResizeFns<T, CH>& f) {
    struct Case {
        int sw, sh, dw, dh;
        IppiPoint offset;
        int rw, rh; // 0: up to the destination's edge
        const char* guards;
    };
    std::vector<Case> cases;
    for (int w : ipptest::Widths()) {
        cases.push_back({2 * w, 4, w, 2, {0, 0}, 0, 0, "halving: the even-pixel picks and their tail"});
        cases.push_back({w, 2, 2 * w, 4, {0, 0}, 0, 0, "doubling: duplicated pixels, repeated rows copied"});
        cases.push_back({w, 3, 2 * w, 6, {1, 1}, 0, 0, "doubling from the second pixel of a pair"});
        cases.push_back({w, 3, 2 * w, 5, {0, 0}, 2 * w - 1, 5, "doubling to an odd width"});
        cases.push_back({2 * w + 1, 3, w, 3, {0, 0}, 0, 0, "an odd source width halves too"});
        cases.push_back({3 * w, 3, w, 2, {0, 0}, 0, 0, "thirds: the table, the last pixel inside the row"});
        cases.push_back({w, 2, w, 2, {0, 0}, 0, 0, "the same size: row copies"});
        cases.push_back({3 * w, 3, 2 * w, 4, {1, 0}, 0, 0, "two thirds: the table"});
        cases.push_back({3 * w, 2, 2 * w, 3, {1, 0}, 2 * w - 2, 0, "two thirds, a region short of the edge"});
        cases.push_back({w, 2, 3 * w, 7, {2, 1}, 0, 0, "tripling: the table, rows repeated"});
        cases.push_back({15 * w, 2, 8 * w, 2, {0, 0}, 0, 0, "15 to 8: 16-byte blocks whose source spans 30"});
        cases.push_back({4 * w, 2, 5 * w, 3, {3, 0}, 0, 0, "4 to 5, from the fourth pixel"});
    }
    for (const Case& c : cases) {
        const int rw = c.rw ? c.rw : c.dw - c.offset.x, rh = c.rh ? c.rh : c.dh - c.offset.y;
        SCOPED_TRACE(::testing::Message()
                     << c.guards << ": " << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                     << ", region " << rw << "x" << rh << " at " << c.offset.x << "," << c.offset.y << ", "
                     << CH << " x " << sizeof(T) * 8 << " bit");
        Img<T> src(c.sw, c.sh, CH, 71), dst(c.dw, c.dh, CH, 72);
        Img<T> expect = dst;
        for (int y = c.offset.y; y < c.offset.y + rh; ++y)
            for (int x = c.offset.x; x < c.offset.x + rw; ++x)
                for (int ch = 0; ch < CH; ++ch)
                    expect.At(x, y, ch) = static_cast<T>(Reference(src, ippNearest, c.dw, c.dh, x, y, ch));
        ASSERT_EQ(RunNearest(f, src.Roi(), src.step, {c.sw, c.sh}, dst, c.offset, {rw, rh}), ippStsNoErr);
        ASSERT_TRUE(Same(expect, dst));
    }
}

TEST(Resize, NearestRowsOnEveryTarget) {
    ipptest::ForEachTarget([] {
        CheckNearestRows(k8C1);
        CheckNearestRows(k8C3);
        CheckNearestRows(k8C4);
        CheckNearestRows(k16C1);
        CheckNearestRows(k16C3);
    });
}

// A source whose lines have no padding, in a heap block of exactly its
// size: a row kernel that reads a pixel past the line's end (a vector
// step, or a whole word for a 3- or 6-byte pixel) reads past the block on
// the last line, which the address sanitizer reports, and elsewhere takes
// the next line's first pixel, which the values show.
template <class T, int CH>
void CheckNearestTightSource(const ResizeFns<T, CH>& f) {
    for (int w : ipptest::Widths())
        for (auto [sw, dw] : {std::pair{2 * w, w}, {w, 2 * w}, {3 * w, w}, {w, 3 * w}, {w, w}}) {
            const int sh = 2, dh = 3;
            SCOPED_TRACE(::testing::Message() << sw << " to " << dw << ", " << CH << " x " << sizeof(T) * 8);
            std::vector<T> src(static_cast<size_t>(sw) * CH * sh);
            std::mt19937 rng(static_cast<uint32_t>(sw * 31 + dw));
            for (T& v : src)
                v = static_cast<T>(rng());
            Img<T> dst(dw, dh, CH, 73);
            Img<T> expect = dst;
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    const int sx = std::min(static_cast<int>(std::floor((x + 0.5) * sw / dw)), sw - 1);
                    const int sy = std::min(static_cast<int>(std::floor((y + 0.5) * sh / dh)), sh - 1);
                    for (int c = 0; c < CH; ++c)
                        expect.At(x, y, c) = src[(static_cast<size_t>(sy) * sw + sx) * CH + c];
                }
            ASSERT_EQ(RunNearest(f, src.data(), static_cast<int>(sw * CH * sizeof(T)), {sw, sh}, dst, {0, 0},
                                 {dw, dh}),
                      ippStsNoErr);
            ASSERT_TRUE(Same(expect, dst));
        }
}

TEST(Resize, NearestReadsNothingPastTheSource) {
    ipptest::ForEachTarget([] {
        CheckNearestTightSource(k8C1);
        CheckNearestTightSource(k8C3);
        CheckNearestTightSource(k8C4);
        CheckNearestTightSource(k16C1);
        CheckNearestTightSource(k16C3);
    });
}

// A one-channel linear or cubic doubling across the whole width runs the
// pair-repeating row pass; a region of part of the width runs the table.
// Both must give the same bits: the whole width against its two halves
// done apart, on every target, widths where the vector loops end, 8 and 16
// bit (from the second row, so the exact 8-bit linear form stays out), and
// within 1 of the pixel-centre reference.
template <class T>
void CheckDoublingRows(const ResizeFns<T, 1>& f) {
    for (int interpolation : {ippLinear, ippCubic})
        for (int w : ipptest::Widths()) {
            const int sw = w, sh = 4, dw = 2 * w, dh = 8;
            SCOPED_TRACE(::testing::Message() << sw << " to " << dw << ", interpolation " << interpolation
                                              << ", " << sizeof(T) * 8 << " bit");
            Img<T> src(sw, sh, 1, 81), whole(dw, dh, 1, 82);
            // The first row with edges that overshoot and saturate, the
            // others random: full-range sums, where a sum taken in another
            // order rounds differently now and then.
            for (int x = 0; x < sw; ++x)
                src.At(x, 0) = static_cast<T>(x % 3 ? ~T{0} : 0);
            Img<T> halves = whole;
            int specSize = 0, initSize = 0, bufSize = 0;
            const auto type = static_cast<IppiInterpolationType>(interpolation);
            ASSERT_EQ(f.getSize({sw, sh}, {dw, dh}, type, 0, &specSize, &initSize), ippStsNoErr);
            std::vector<Ipp8u> spec(static_cast<size_t>(specSize)), init(static_cast<size_t>(initSize));
            auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
            ASSERT_EQ(interpolation == ippLinear
                          ? f.linearInit({sw, sh}, {dw, dh}, rs)
                          : f.cubicInit({sw, sh}, {dw, dh}, 1.0f, 1.0f, rs, init.data()),
                      ippStsNoErr);
            ASSERT_EQ(f.bufferSize(rs, {dw, dh}, 1, &bufSize), ippStsNoErr);
            std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
            auto run = [&](Img<T>& dst, IppiPoint at, IppiSize size) {
                return (interpolation == ippLinear ? f.linear : f.cubic)(src.Roi(), src.step, dst.Roi(),
                                                                         dst.step, at, size, ippBorderRepl,
                                                                         nullptr, rs, buffer.data());
            };
            ASSERT_EQ(run(whole, {0, 1}, {dw, dh - 1}), ippStsNoErr);
            ASSERT_EQ(run(halves, {0, 1}, {dw / 2, dh - 1}), ippStsNoErr);
            ASSERT_EQ(run(halves, {dw / 2, 1}, {dw - dw / 2, dh - 1}), ippStsNoErr);
            ASSERT_TRUE(Same(halves, whole));
            Img<T> expect = whole;
            const double hi = static_cast<T>(~T{0});
            for (int y = 1; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    expect.At(x, y) = static_cast<T>(
                        std::clamp(std::nearbyint(Reference(src, interpolation, dw, dh, x, y, 0)), 0.0, hi));
            ASSERT_TRUE(Same(expect, whole, 1, 1));
        }
}

TEST(Resize, DoublingRowsMatchTheTableOnEveryTarget) {
    ipptest::ForEachTarget([] {
        CheckDoublingRows(k8C1);
        CheckDoublingRows(k16C1);
    });
}

TEST(Resize, RefusesMismatchedStatesAndBorders) {
    Img<Ipp8u> src(4, 4, 1, 1), dst(2, 2, 1, 2);
    const Img<Ipp8u> before = dst;
    std::vector<Ipp8u> spec(256), buffer(4096);
    auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    ASSERT_EQ(ippiResizeLinearInit_8u({4, 4}, {2, 2}, rs), ippStsNoErr);
    EXPECT_EQ(
        ippiResizeNearest_8u_C1R(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, {2, 2}, rs, buffer.data()),
        ippStsContextMatchErr)
        << "a linear state is no nearest one";
    EXPECT_EQ(ippiResizeLinear_8u_C1R(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, {2, 2},
                                      ippBorderConst, nullptr, rs, buffer.data()),
              ippStsBorderErr);
    EXPECT_EQ(ippiResizeLinear_8u_C1R(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0}, {3, 2}, ippBorderRepl,
                                      nullptr, rs, buffer.data()),
              ippStsSizeErr)
        << "a region beyond the destination size";
    Img<Ipp16u> s16(4, 4, 1, 1);
    EXPECT_EQ(ippiResizeLinear_16u_C1R(s16.Roi(), s16.step, s16.Roi(), s16.step, {0, 0}, {2, 2},
                                       ippBorderRepl, nullptr, rs, buffer.data()),
              ippStsContextMatchErr)
        << "an 8-bit state on 16-bit data";
    EXPECT_TRUE(Same(before, dst));
    int a = 0, b = 0;
    EXPECT_EQ(ippiResizeGetSize_8u({4, 4}, {0, 2}, ippLinear, 0, &a, &b), ippStsSizeErr);
    EXPECT_EQ(ippiResizeGetSize_8u({4, 4}, {2, 2}, static_cast<IppiInterpolationType>(3), 0, &a, &b),
              ippStsInterpolationErr);
    EXPECT_EQ(ippiResizeGetSize_8u({4, 4}, {2, 2}, ippLinear, 1, &a, &b), ippStsBadArgErr);
}

TEST(Resize, Packed422ResizesLumaAndChromaSeparately) {
    for (int interpolation : {ippNearest, ippLinear})
        for (auto [sw, sh, dw, dh] : {std::array{2, 1, 6, 3}, {6, 4, 2, 2}, {8, 3, 4, 5}, {4, 4, 4, 4}}) {
            SCOPED_TRACE(::testing::Message()
                         << sw << "x" << sh << " to " << dw << "x" << dh << ", " << interpolation);
            // Two bytes per pixel; the reference sees Y as one plane and
            // U, V as half-width planes.
            Img<Ipp8u> src(sw, sh, 2, 31), dst(dw, dh, 2, 32);
            Img<Ipp8u> expect = dst;
            Img<Ipp8u> ys(sw, sh, 1, 0), us(sw / 2, sh, 1, 0), vs(sw / 2, sh, 1, 0);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    ys.At(x, y) = src.At(x, y, 0);
                    (x % 2 ? vs : us).At(x / 2, y) = src.At(x, y, 1);
                }
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    expect.At(x, y, 0) =
                        static_cast<Ipp8u>(std::nearbyint(Reference(ys, interpolation, dw, dh, x, y, 0)));
                    expect.At(x, y, 1) = static_cast<Ipp8u>(
                        std::nearbyint(Reference(x % 2 ? vs : us, interpolation, dw / 2, dh, x / 2, y, 0)));
                }
            int specSize = 0, initSize = 0, bufSize = 0;
            ASSERT_EQ(ippiResizeYUV422GetSize({sw, sh}, {dw, dh},
                                              static_cast<IppiInterpolationType>(interpolation), 0, &specSize,
                                              &initSize),
                      ippStsNoErr);
            std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
            auto* rs = reinterpret_cast<IppiResizeYUV422Spec*>(spec.data());
            ASSERT_EQ(interpolation == ippLinear ? ippiResizeYUV422LinearInit({sw, sh}, {dw, dh}, rs)
                                                 : ippiResizeYUV422NearestInit({sw, sh}, {dw, dh}, rs),
                      ippStsNoErr);
            ASSERT_EQ(ippiResizeYUV422GetBufSize(rs, {dw, dh}, &bufSize), ippStsNoErr);
            std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
            ASSERT_EQ(interpolation == ippLinear
                          ? ippiResizeYUV422Linear_8u_C2R(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0},
                                                          {dw, dh}, ippBorderRepl, nullptr, rs, buffer.data())
                          : ippiResizeYUV422Nearest_8u_C2R(src.Roi(), src.step, dst.Roi(), dst.step, {0, 0},
                                                           {dw, dh}, rs, buffer.data()),
                      ippStsNoErr);
            EXPECT_TRUE(Same(expect, dst, interpolation == ippNearest ? 0 : 1, 2));
        }
    int a = 0, b = 0;
    EXPECT_EQ(ippiResizeYUV422GetSize({5, 2}, {4, 2}, ippLinear, 0, &a, &b), ippStsSizeErr) << "odd widths";
    EXPECT_EQ(ippiResizeYUV422GetSize({4, 2}, {4, 2}, ippCubic, 0, &a, &b), ippStsInterpolationErr);
}

// Nearest 4:2:2 halving and doubling run as byte shuffles over 16-byte
// blocks (4 output pairs when halving, 8 when doubling), other ratios by
// 32-byte windows and a byte table. On every target, pair counts around the
// block ends and a few others, from a source without padding in a heap
// block of exactly its size (a read past the line's end reaches the next
// line, or past the block on the last line), against the luma and chroma
// mappings computed here.
TEST(Resize, Packed422NearestOnEveryTarget) {
    std::vector<std::array<int, 2>> widths; // source and destination pixels
    for (int pairs : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33}) {
        widths.push_back({4 * pairs, 2 * pairs});     // halving
        widths.push_back({pairs * 2, pairs * 4});     // doubling
        widths.push_back({2 * pairs + 2, 2 * pairs}); // the table
    }
    ipptest::ForEachTarget([&] {
        for (auto [sw, dw] : widths)
            for (auto [sh, dh] : {std::pair{2, 1}, {2, 4}, {3, 3}}) {
                SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
                std::vector<Ipp8u> src(static_cast<size_t>(2 * sw * sh));
                std::mt19937 rng(static_cast<uint32_t>(sw * 7 + dw * 3 + sh));
                for (Ipp8u& v : src)
                    v = static_cast<Ipp8u>(rng());
                Img<Ipp8u> dst(dw, dh, 2, 74);
                Img<Ipp8u> expect = dst;
                auto nearest = [](int d, int from, int to) {
                    return std::min(static_cast<int>(std::floor((d + 0.5) * from / to)), from - 1);
                };
                for (int y = 0; y < dh; ++y) {
                    const Ipp8u* row = src.data() + 2 * sw * nearest(y, sh, dh);
                    for (int x = 0; x < dw; ++x) {
                        expect.At(x, y, 0) = row[2 * nearest(x, sw, dw)];
                        // U at the pair's first pixel, V at its second.
                        expect.At(x, y, 1) = row[4 * nearest(x / 2, sw / 2, dw / 2) + 1 + 2 * (x % 2)];
                    }
                }
                int specSize = 0, initSize = 0, bufSize = 0;
                ASSERT_EQ(ippiResizeYUV422GetSize({sw, sh}, {dw, dh}, ippNearest, 0, &specSize, &initSize),
                          ippStsNoErr);
                std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
                auto* rs = reinterpret_cast<IppiResizeYUV422Spec*>(spec.data());
                ASSERT_EQ(ippiResizeYUV422NearestInit({sw, sh}, {dw, dh}, rs), ippStsNoErr);
                ASSERT_EQ(ippiResizeYUV422GetBufSize(rs, {dw, dh}, &bufSize), ippStsNoErr);
                std::vector<Ipp8u> buffer(static_cast<size_t>(bufSize));
                ASSERT_EQ(ippiResizeYUV422Nearest_8u_C2R(src.data(), 2 * sw, dst.Roi(), dst.step, {0, 0},
                                                         {dw, dh}, rs, buffer.data()),
                          ippStsNoErr);
                ASSERT_TRUE(Same(expect, dst));
            }
    });
}

// ---- sharpen --------------------------------------------------------------------------------------------

TEST(Sharpen, KernelWithTheRegionsOwnEdgeReplicated) {
    // 19 to 67 wide: whole vectors of the row kernel with every tail length.
    for (auto [w, h] : {std::pair{1, 1}, {1, 4}, {3, 3}, {5, 2}, {7, 5}, {16, 3}, {19, 3}, {37, 4}, {67, 3}})
        for (int layout : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << ", " << layout << " bytes per pixel");
            Img<Ipp8u> src(w, h, layout, 41), dst(w, h, layout, 42);
            Img<Ipp8u> expect = dst;
            const int channels = layout == 4 ? 3 : 1;
            auto at = [&](int x, int y, int c) {
                return int(src.At(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), c));
            };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < channels; ++c) {
                        int neighbours = 0;
                        for (int j = -1; j <= 1; ++j)
                            for (int i = -1; i <= 1; ++i)
                                if (i || j)
                                    neighbours += at(x + i, y + j, c);
                        const double v = (16.0 * at(x, y, c) - neighbours) / 8.0;
                        expect.At(x, y, c) = static_cast<Ipp8u>(std::clamp(std::nearbyint(v), 0.0, 255.0));
                    }
            int size = 0;
            ASSERT_EQ(ippiFilterSharpenBorderGetBufferSize({w, h}, ippMskSize3x3, ipp8u, layout, &size),
                      ippStsNoErr);
            std::vector<Ipp8u> buffer(static_cast<size_t>(size));
            ASSERT_EQ(layout == 1
                          ? ippiFilterSharpenBorder_8u_C1R(src.Roi(), src.step, dst.Roi(), dst.step, {w, h},
                                                           ippMskSize3x3, ippBorderRepl, 0, buffer.data())
                          : ippiFilterSharpenBorder_8u_AC4R(src.Roi(), src.step, dst.Roi(), dst.step, {w, h},
                                                            ippMskSize3x3, ippBorderRepl, nullptr,
                                                            buffer.data()),
                      ippStsNoErr);
            // The fourth byte is not written: it stays as dst held it.
            EXPECT_TRUE(Same(expect, dst));
        }
    Img<Ipp8u> img(3, 3, 1, 1);
    std::vector<Ipp8u> buffer(64);
    EXPECT_EQ(ippiFilterSharpenBorder_8u_C1R(img.Roi(), img.step, img.Roi(), img.step, {3, 0}, ippMskSize3x3,
                                             ippBorderRepl, 0, buffer.data()),
              ippStsSizeErr)
        << "a region of no lines";
    EXPECT_EQ(ippiFilterSharpenBorder_8u_C1R(img.Roi(), img.step, img.Roi(), img.step, {3, 3}, ippMskSize3x3,
                                             ippBorderConst, 0, buffer.data()),
              ippStsBorderErr);
}

// ---- HLS ------------------------------------------------------------------------------------------------

TEST(Hls, ToBgrPlanesByTheHexconeFormula) {
    // 16 x 16 walks the hue circle; 37 x 3 (whole vectors and a tail) and
    // 1 x 1 take scrambled values.
    for (auto [w, h] : {std::pair{16, 16}, {37, 3}, {1, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        Img<Ipp8u> src(w, h, 3, 51), b(w, h, 1, 52), g(w, h, 1, 53), r(w, h, 1, 54);
        src.Fill([w = w](int x, int y, int c) {
            if (w == 16)
                return static_cast<Ipp8u>(c == 0 ? x * 16 + y : c == 1 ? y * 17 : x * 17);
            return static_cast<Ipp8u>((x * 97 + y * 61 + c * 151) * 7 % 256);
        });
        Img<Ipp8u> eb = b, eg = g, er = r;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Chroma, hue sector and the second largest component.
                const double hd = src.At(x, y, 0) * 360.0 / 255.0, l = src.At(x, y, 1) / 255.0,
                             s = src.At(x, y, 2) / 255.0;
                const double chroma = (1 - std::fabs(2 * l - 1)) * s, hp = std::fmod(hd / 60.0, 6.0);
                const double second = chroma * (1 - std::fabs(std::fmod(hp, 2.0) - 1)), m = l - chroma / 2;
                double rgb[3] = {0, 0, 0};
                const int sector = static_cast<int>(hp);
                const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
                // order: which of chroma, second, 0 goes to R, G, B.
                const double parts[3] = {chroma, second, 0};
                for (int k = 0; k < 3; ++k)
                    rgb[k] = parts[order[sector][k]] + m;
                er.At(x, y) = static_cast<Ipp8u>(std::nearbyint(rgb[0] * 255));
                eg.At(x, y) = static_cast<Ipp8u>(std::nearbyint(rgb[1] * 255));
                eb.At(x, y) = static_cast<Ipp8u>(std::nearbyint(rgb[2] * 255));
            }
        Ipp8u* planes[3] = {b.Roi(), g.Roi(), r.Roi()};
        ASSERT_EQ(ippiHLSToBGR_8u_C3P3R(src.Roi(), src.step, planes, b.step, {w, h}), ippStsNoErr);
        EXPECT_TRUE(Same(eb, b, 1, 1));
        EXPECT_TRUE(Same(eg, g, 1, 1));
        EXPECT_TRUE(Same(er, r, 1, 1));
    }
}

} // namespace
