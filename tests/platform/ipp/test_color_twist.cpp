// The 8-bit colour twist (packed 3 and 4 elements, three planes) against
// sums formed here in double, on every SIMD target, at widths around the
// ends of 16-, 32- and 64-byte vectors, inside guarded images. Matrices
// whose weights are multiples of 2^-10 and offsets multiples of 1/8 have to
// give exactly the rounded value (halves up); any other matrix one level at
// most from it.
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ipptest::Img;

using Matrix = std::array<std::array<float, 4>, 3>;

constexpr int kHeight = 3;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Expect {
    exact, // the sum rounded half up, saturated
    near,  // within one level of the rounded sum (and within 0.95 of the sum)
};

struct TwistRow {
    const char* guards; // the fault the row would catch
    Matrix m;
    Expect expect;
    bool fixedPoint; // every target must then give the very same bytes
};

const TwistRow kRows[] = {
    {"identity leaves every sample as it was",
     {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
     Expect::exact,
     true},
    {"each output takes its own row: rotated channels show swapped lanes or rows",
     {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}}},
     Expect::exact,
     true},
    {"negative weights with an offset of 255 invert the samples",
     {{{-1, 0, 0, 255}, {0, -1, 0, 255}, {0, 0, -1, 255}}},
     Expect::exact,
     true},
    {"gains saturate at 255 and negative sums at 0",
     {{{2, 0, 0, 0}, {0, -1, 0, 100}, {1, 1, 3, -200}}},
     Expect::exact,
     true},
    {"fractions of 2^-10 and offsets of 1/8 round to nearest, halves up",
     {{{0.5f, 0.25f, 0.125f, 0.375f},
       {-0.75f, 1.5f, 0.25f, 10.5f},
       {0.0625f, 0.0009765625f, 0.875f, -3.125f}}},
     Expect::exact,
     true},
    {"weights up to 31 (the coarsest scale) keep their fractions",
     {{{0.25f, 0.5f, 0.25f, 0}, {-30.75f, 31.5f, 0, 0.125f}, {0.5f, -0.5f, 1, 128}}},
     Expect::exact,
     true},
    {"offsets of 1000 (16 bits at a finer scale) saturate both ways",
     {{{1, 0, 0, 1000}, {0, 1, 0, -1000}, {0, 0, 0.5f, 200.25f}}},
     Expect::exact,
     true},
    {"a general colour matrix (no exact fixed-point form)",
     {{{0.31f, 0.22f, 0.41f, 3.7f}, {-0.2f, 1.13f, 0.07f, -5.1f}, {0.61f, -0.33f, 0.87f, 11.3f}}},
     Expect::near,
     true},
    {"weights just under 2 at the finest scale",
     {{{1.9999f, -0.0001f, 0.0001f, 0.01f}, {0.999f, 0.001f, 0.0f, -0.4f}, {-1.9999f, 1.9999f, 1.0f, 0.49f}}},
     Expect::near,
     true},
    {"weights of 40 are beyond 16-bit fixed point: the float kernel",
     {{{40, -39.5f, 0, 0.25f}, {0, 1, 0, 0}, {0.01f, 0.02f, 0.03f, 0}}},
     Expect::near,
     false},
    {"offsets of 5000 are beyond 16-bit fixed point: the float kernel",
     {{{1, 0, 0, 5000}, {0, 1, 0, -5000}, {0, 0, 1, 0}}},
     Expect::exact,
     false},
};

// The rows with values that no sum reaches: NaN gives 0, infinities
// saturate.
const Matrix kNotFinite = {{{kNaN, 0, 0, 0}, {0, 1, 0, kInf}, {0, 0, 1, -kInf}}};

double Sum(const Matrix& m, int k, const int s[3]) {
    return double(m[k][0]) * s[0] + double(m[k][1]) * s[1] + double(m[k][2]) * s[2] + double(m[k][3]);
}

// What output k may be; an empty string when `got` is fine.
std::string Check(const Matrix& m, Expect e, int k, const int s[3], int got) {
    const double v = Sum(m, k, s);
    std::ostringstream why;
    if (std::isnan(v)) {
        if (got != 0)
            why << "NaN gave " << got;
        return why.str();
    }
    const double rounded = std::clamp(std::floor(v + 0.5), 0.0, 255.0);
    if (e == Expect::exact) {
        if (got != rounded)
            why << "sum " << v << " gave " << got << " instead of " << rounded;
        return why.str();
    }
    const double clamped = std::clamp(v, 0.0, 255.0);
    if (std::abs(got - rounded) > 1 || std::abs(got - clamped) >= 0.95)
        why << "sum " << v << " gave " << got << ", more than one level from " << rounded;
    return why.str();
}

std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 1; i <= 17; ++i)
        w.push_back(i);
    for (int n : {32, 48, 64, 96, 128})
        for (int d : {-1, 0, 1})
            w.push_back(n + d);
    w.push_back(201);
    return w;
}

enum class Layout { c3, ac4, p3 };
const char* Name(Layout l) {
    return l == Layout::c3 ? "C3IR" : l == Layout::ac4 ? "AC4IR" : "IP3R";
}

// The twisted image of one layout: planes[0..2] for IP3R, else planes[0].
struct Twisted {
    std::vector<Img<Ipp8u>> in, out;
};

Twisted TwistImage(Layout l, int w, const Ipp32f (&m)[3][4], uint32_t seed) {
    Twisted t;
    if (l == Layout::p3) {
        for (int c = 0; c < 3; ++c)
            t.in.emplace_back(w, kHeight, 1, seed + c);
    } else {
        t.in.emplace_back(w, kHeight, l == Layout::c3 ? 3 : 4, seed);
    }
    t.out = t.in;
    IppStatus s;
    if (l == Layout::p3) {
        Ipp8u* planes[3] = {t.out[0].Roi(), t.out[1].Roi(), t.out[2].Roi()};
        s = ippiColorTwist32f_8u_IP3R(planes, t.out[0].step, {w, kHeight}, m);
    } else if (l == Layout::c3) {
        s = ippiColorTwist32f_8u_C3IR(t.out[0].Roi(), t.out[0].step, {w, kHeight}, m);
    } else {
        s = ippiColorTwist32f_8u_AC4IR(t.out[0].Roi(), t.out[0].step, {w, kHeight}, m);
    }
    EXPECT_EQ(s, ippStsNoErr);
    return t;
}

// Sample c of region pixel (x, y).
int At(std::vector<Img<Ipp8u>>& img, Layout l, int x, int y, int c) {
    return l == Layout::p3 ? img[c].At(x, y) : img[0].At(x, y, c);
}

// Every region sample against the sums; every other byte (padding, the
// border around the region, AC4's fourth element) unchanged.
::testing::AssertionResult Agrees(Twisted& t, Layout l, const Matrix& m, Expect e) {
    for (size_t p = 0; p < t.in.size(); ++p) {
        Img<Ipp8u> expect = t.in[p];
        Img<Ipp8u>& got = t.out[p];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < expect.w; ++x)
                for (int c = 0; c < (l == Layout::p3 ? 1 : 3); ++c)
                    expect.At(x, y, c) = got.At(x, y, c); // checked below
        if (expect.bytes != got.bytes)
            return ::testing::AssertionFailure()
                   << "a byte outside the twisted samples changed (plane " << p << ")";
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < t.in[0].w; ++x) {
            const int s[3] = {At(t.in, l, x, y, 0), At(t.in, l, x, y, 1), At(t.in, l, x, y, 2)};
            for (int k = 0; k < 3; ++k) {
                const std::string why = Check(m, e, k, s, At(t.out, l, x, y, k));
                if (!why.empty())
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") output " << k << ": " << why;
            }
        }
    return ::testing::AssertionSuccess();
}

void Copy(const Matrix& from, Ipp32f (&to)[3][4]) {
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            to[k][j] = from[k][j];
}

std::vector<int64_t> Targets() {
    return hwy::SupportedAndGeneratedTargets();
}

TEST(IppColourTwist8u, MatricesOnEveryLayoutTargetAndWidth) {
    std::vector<TwistRow> rows(std::begin(kRows), std::end(kRows));
    rows.push_back({"NaN weights give 0, infinite offsets saturate", kNotFinite, Expect::exact, false});
    for (const TwistRow& row : rows) {
        SCOPED_TRACE(row.guards);
        Ipp32f m[3][4];
        Copy(row.m, m);
        for (Layout l : {Layout::c3, Layout::ac4, Layout::p3}) {
            SCOPED_TRACE(Name(l));
            for (int w : Widths()) {
                SCOPED_TRACE(::testing::Message() << "width " << w);
                std::vector<std::vector<uint8_t>> first;
                for (int64_t target : Targets()) {
                    hwy::SetSupportedTargetsForTest(target);
                    SCOPED_TRACE(hwy::TargetName(target));
                    Twisted t = TwistImage(l, w, m, 500 + w);
                    ASSERT_TRUE(Agrees(t, l, row.m, row.expect));
                    std::vector<std::vector<uint8_t>> bytes;
                    for (const auto& img : t.out)
                        bytes.push_back(img.bytes);
                    if (first.empty()) {
                        first = bytes;
                    } else if (row.fixedPoint) {
                        ASSERT_EQ(bytes, first) << "fixed point gives the same bytes on every target";
                    }
                }
                hwy::SetSupportedTargetsForTest(0);
            }
        }
    }
}

// A matrix mirrored for the other byte order (rows and the first and third
// columns reversed) on the image with its first and third samples swapped
// gives the same pixels swapped, bit for bit: RGB and BGR data look alike.
TEST(IppColourTwist8u, MirroredMatrixOnSwappedSamplesGivesTheSwappedResult) {
    const Matrix general = kRows[7].m, beyondFixedPoint = kRows[9].m;
    for (const Matrix& rgb : {general, beyondFixedPoint}) {
        Matrix bgr;
        for (int k = 0; k < 3; ++k)
            bgr[k] = {rgb[2 - k][2], rgb[2 - k][1], rgb[2 - k][0], rgb[2 - k][3]};
        Ipp32f a[3][4], b[3][4];
        Copy(rgb, a);
        Copy(bgr, b);
        ipptest::ForEachTarget([&] {
            for (Layout l : {Layout::c3, Layout::ac4}) {
                for (int w : Widths()) {
                    SCOPED_TRACE(::testing::Message() << Name(l) << " width " << w);
                    const int ch = l == Layout::c3 ? 3 : 4;
                    Img<Ipp8u> x(w, kHeight, ch, 900 + w), swapped = x;
                    for (int y = 0; y < kHeight; ++y)
                        for (int i = 0; i < w; ++i)
                            std::swap(swapped.At(i, y, 0), swapped.At(i, y, 2));
                    auto twist = l == Layout::c3 ? ippiColorTwist32f_8u_C3IR : ippiColorTwist32f_8u_AC4IR;
                    ASSERT_EQ(twist(x.Roi(), x.step, {w, kHeight}, a), ippStsNoErr);
                    ASSERT_EQ(twist(swapped.Roi(), swapped.step, {w, kHeight}, b), ippStsNoErr);
                    for (int y = 0; y < kHeight; ++y)
                        for (int i = 0; i < w; ++i)
                            std::swap(swapped.At(i, y, 0), swapped.At(i, y, 2));
                    ASSERT_TRUE(ipptest::Same(x, swapped));
                }
            }
        });
    }
}

} // namespace
