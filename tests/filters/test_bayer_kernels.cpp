// The Bayer kernels and the mosaic engine against a scalar bilinear written
// here from the interpolation formulas (full neighbourhood, mirrored
// coordinates), over every parity, 8 and 16 bit, small and odd sizes, and
// the values the engine's tables and means must give.
#include "SimdTargets.h"
#include "filters/bayer/BayerKernels.h"
#include "filters/bayer/BayerMosaicConversion.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>
#include <omp.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A small team: the many tiny images of these tables would otherwise spend
// their time starting the machine's full team on a loaded build host.
const bool kSmallTeam = [] {
    omp_set_num_threads(4);
    return true;
}();

struct Bgr {
    uint32_t b, g, r;
};

// Column or line i of an area of n, mirrored through the border.
int Mirror(int i, int n) {
    return i < 0 ? -i : (i >= n ? 2 * n - 2 - i : i);
}

template <class T>
struct Mosaic {
    int w, h;
    std::vector<T> s;
    uint32_t at(int x, int y) const { return s[static_cast<size_t>(Mirror(y, h)) * w + Mirror(x, w)]; }
};

// The bilinear value of pixel (x, y), straight from the phase table.
template <class T>
Bgr Reference(const Mosaic<T>& m, int parity, int x, int y) {
    const int phase = parity ^ ((y & 1) ? 2 : 0) ^ (x & 1);
    const uint32_t c = m.at(x, y), l = m.at(x - 1, y), r = m.at(x + 1, y), u = m.at(x, y - 1),
                   d = m.at(x, y + 1);
    const uint32_t diag =
        (m.at(x - 1, y - 1) + m.at(x + 1, y - 1) + m.at(x - 1, y + 1) + m.at(x + 1, y + 1)) >> 2;
    const uint32_t cross = (u + d + l + r) >> 2;
    switch (phase) {
    case 0:
        return {(u + d) >> 1, (diag + c) >> 1, (l + r) >> 1};
    case 1:
        return {diag, cross, c};
    case 2:
        return {c, cross, diag};
    default:
        return {(l + r) >> 1, (diag + c) >> 1, (u + d) >> 1};
    }
}

template <class T>
Mosaic<T> RandomMosaic(int w, int h, uint32_t max, uint32_t seed) {
    std::mt19937 rng(seed);
    Mosaic<T> m{w, h, std::vector<T>(static_cast<size_t>(w) * h)};
    for (auto& v : m.s)
        v = static_cast<T>(rng() % (max + 1));
    return m;
}

struct Size {
    int w, h;
};

std::vector<Size> SmallSizes() {
    std::vector<Size> sizes;
    for (int w = 2; w <= 7; ++w)
        for (int h = 2; h <= 7; ++h)
            sizes.push_back({w, h});
    sizes.push_back({640, 480});
    sizes.push_back({641, 481});
    // Interior widths (W - 2) just below, at and above the vector bodies'
    // lengths (8, 16 and 32 lanes): a wrong tail start or a body running
    // into the last column shows here.
    for (int w : {9, 10, 11, 17, 18, 19, 20, 33, 34, 35, 50, 65, 66, 67})
        sizes.push_back({w, 3});
    return sizes;
}

using filtertest::Targets;

TEST(BayerLinear, EightBitEveryParitySizeAndStepMatchesTheFormulas) {
    for (const Size sz : SmallSizes())
        for (int parity = 0; parity < 4; ++parity)
            for (int step : {3, 4}) {
                SCOPED_TRACE(testing::Message()
                             << sz.w << "x" << sz.h << " parity " << parity << " step " << step);
                const auto m = RandomMosaic<uint8_t>(sz.w, sz.h, 255, 7u * sz.w + sz.h + parity);
                const int pitch = sz.w * step + 5; // padded lines
                std::vector<uint8_t> dst(static_cast<size_t>(pitch) * sz.h, 0xA5);
                zk::BayerLinear_8u(parity, sz.w, sz.h, m.s.data(), sz.w, dst.data(), pitch, step);
                int bad = 0;
                for (int y = 0; y < sz.h && bad < 5; ++y)
                    for (int x = 0; x < sz.w && bad < 5; ++x) {
                        const Bgr want = Reference(m, parity, x, y);
                        const uint8_t* p = &dst[static_cast<size_t>(y) * pitch + x * step];
                        if (p[0] != want.b || p[1] != want.g || p[2] != want.r ||
                            (step == 4 && p[3] != 0xA5)) {
                            ++bad;
                            ADD_FAILURE()
                                << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                                << int(p[2]) << " want " << want.b << " " << want.g << " " << want.r;
                        }
                    }
                // Nothing written beyond each line's pixels.
                for (int y = 0; y < sz.h; ++y)
                    for (int i = sz.w * step; i < pitch; ++i)
                        ASSERT_EQ(dst[static_cast<size_t>(y) * pitch + i], 0xA5);
            }
}

TEST(BayerLinear, SixteenBitTablesAndMonoMatchTheFormulas) {
    for (const Size sz : SmallSizes())
        for (int parity = 0; parity < 4; ++parity) {
            SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " parity " << parity);
            const auto m = RandomMosaic<uint16_t>(sz.w, sz.h, 4095, 11u * sz.w + sz.h + parity);
            std::vector<uint16_t> rgb(static_cast<size_t>(sz.w) * sz.h * 3), lut(rgb.size()),
                mono(static_cast<size_t>(sz.w) * sz.h);
            zk::BayerLinear_16u(parity, sz.w, sz.h, m.s.data(), sz.w * 2, rgb.data(), sz.w * 6, 3);
            std::vector<uint16_t> tr(4096), tg(4096), tb(4096);
            for (int i = 0; i < 4096; ++i) {
                tr[i] = static_cast<uint16_t>(std::min(4095, i * 2));
                tg[i] = static_cast<uint16_t>(4095 - i);
                tb[i] = static_cast<uint16_t>(i / 3);
            }
            zk::BayerLinearLUT_16u(parity, tr.data(), tg.data(), tb.data(), sz.w, sz.h, m.s.data(), sz.w * 2,
                                   lut.data(), sz.w * 6, 3, 4095);
            zk::BayerLinearToMono_16u(parity, 1.0f, 1.5f, 2.0f, sz.w, sz.h, m.s.data(), 12, sz.w * 2,
                                      mono.data(), sz.w * 2);
            // Weights trunc(g * w * 32): 9, 28 (1.5 * 0.587 * 32 = 28.2), 7.
            int bad = 0;
            for (int y = 0; y < sz.h && bad < 5; ++y)
                for (int x = 0; x < sz.w && bad < 5; ++x) {
                    const Bgr want = Reference(m, parity, x, y);
                    const size_t i = (static_cast<size_t>(y) * sz.w + x) * 3;
                    const uint64_t lum =
                        std::min<uint64_t>((9ull * want.r + 28ull * want.g + 7ull * want.b) >> 5, 4095);
                    const bool ok = rgb[i] == want.b && rgb[i + 1] == want.g && rgb[i + 2] == want.r &&
                                    lut[i] == tb[want.b] && lut[i + 1] == tg[want.g] &&
                                    lut[i + 2] == tr[want.r] && mono[i / 3] == lum;
                    if (!ok) {
                        ++bad;
                        ADD_FAILURE() << "pixel " << x << "," << y;
                    }
                }
        }
}

// Luminance for 8-bit and full 16-bit data over the vector-length widths,
// on every target: weights whose sums fit the vector lanes, weights large
// enough to clamp at the maximum, and weights too large for the lanes
// (scalar path), all against the formulas.
TEST(BayerLinear, MonoAndFullRangeColourOnEveryTarget) {
    struct Gains {
        float r, g, b;
        uint64_t wR, wG, wB; // trunc(gain * {0.299, 0.587, 0.114} * 32)
    };
    const Gains rows[] = {
        {1.0f, 1.0f, 1.0f, 9, 18, 3},       // the plain weights
        {1.0f, 1.5f, 2.0f, 9, 28, 7},       // unequal gains
        {4.0f, 4.0f, 4.0f, 38, 75, 14},     // sums above the maximum clamp
        {20.0f, 20.0f, 20.0f, 191, 375, 72} // 8-bit lanes would wrap: scalar
    };
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int w : {2, 3, 9, 10, 17, 18, 19, 33, 34, 35, 66, 67})
            for (int parity = 0; parity < 4; ++parity) {
                constexpr int h = 4;
                SCOPED_TRACE(testing::Message() << "target " << hwy::TargetName(target) << " " << w << "x"
                                                << h << " parity " << parity);
                const auto m8 = RandomMosaic<uint8_t>(w, h, 255, 5u * w + parity);
                const auto m16 = RandomMosaic<uint16_t>(w, h, 65535, 3u * w + parity);
                std::vector<uint16_t> rgb16(static_cast<size_t>(w) * h * 3);
                zk::BayerLinear_16u(parity, w, h, m16.s.data(), w * 2, rgb16.data(), w * 6, 3);
                for (const Gains& gn : rows) {
                    std::vector<uint8_t> mono8(static_cast<size_t>(w) * h);
                    std::vector<uint16_t> mono16(mono8.size());
                    zk::BayerLinearToMono_8u(parity, gn.r, gn.g, gn.b, w, h, m8.s.data(), 8, w, mono8.data(),
                                             w);
                    zk::BayerLinearToMono_16u(parity, gn.r, gn.g, gn.b, w, h, m16.s.data(), 16, w * 2,
                                              mono16.data(), w * 2);
                    int bad = 0;
                    for (int y = 0; y < h && bad < 5; ++y)
                        for (int x = 0; x < w && bad < 5; ++x) {
                            const Bgr a = Reference(m8, parity, x, y), b = Reference(m16, parity, x, y);
                            const uint64_t want8 =
                                std::min<uint64_t>((gn.wR * a.r + gn.wG * a.g + gn.wB * a.b) >> 5, 255);
                            const uint64_t want16 =
                                std::min<uint64_t>((gn.wR * b.r + gn.wG * b.g + gn.wB * b.b) >> 5, 65535);
                            const size_t i = static_cast<size_t>(y) * w + x;
                            if (mono8[i] != want8 || mono16[i] != want16 || rgb16[i * 3] != b.b ||
                                rgb16[i * 3 + 1] != b.g || rgb16[i * 3 + 2] != b.r) {
                                ++bad;
                                ADD_FAILURE() << "gains " << gn.r << "," << gn.g << "," << gn.b << " pixel "
                                              << x << "," << y << ": " << int(mono8[i]) << " want " << want8
                                              << ", " << mono16[i] << " want " << want16;
                            }
                        }
                }
                // The colour kernel at both steps on this target as well.
                for (int step : {3, 4}) {
                    const int pitch = w * step + 3;
                    std::vector<uint8_t> dst(static_cast<size_t>(pitch) * h, 0x5A);
                    zk::BayerLinear_8u(parity, w, h, m8.s.data(), w, dst.data(), pitch, step);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const Bgr want = Reference(m8, parity, x, y);
                            const uint8_t* p = &dst[static_cast<size_t>(y) * pitch + x * step];
                            ASSERT_TRUE(p[0] == want.b && p[1] == want.g && p[2] == want.r &&
                                        (step == 3 || p[3] == 0x5A))
                                << "step " << step << " pixel " << x << "," << y;
                        }
                }
            }
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(BayerLinear, TheValuesTheKernelsAreKnownBy) {
    // A constant mosaic stays constant in every channel.
    for (int parity = 0; parity < 4; ++parity) {
        std::vector<uint8_t> src(5 * 4, 77), dst(5 * 4 * 3);
        zk::BayerLinear_8u(parity, 5, 4, src.data(), 5, dst.data(), 15, 3);
        for (uint8_t v : dst)
            ASSERT_EQ(v, 77);
    }
    // 2 x 2, parity 1: every pixel takes red (0,0), blue (1,1), green the mean of the two greens.
    const uint8_t s[4] = {10, 20, 40, 90}; // R G / G B
    uint8_t d[12];
    zk::BayerLinear_8u(1, 2, 2, s, 2, d, 6, 3);
    for (int p : {0, 3}) {
        EXPECT_EQ(d[p * 3 + 0], 90);
        EXPECT_EQ(d[p * 3 + 1], 30);
        EXPECT_EQ(d[p * 3 + 2], 10);
    }
    // Flat 255 gives luminance 239 (the weights sum to 30/32), 100 gives 93.
    for (auto [in, out] : {std::pair{255, 239}, std::pair{100, 93}}) {
        std::vector<uint8_t> src(16, static_cast<uint8_t>(in)), mono(16);
        zk::BayerLinearToMono_8u(0, 1.0f, 1.0f, 1.0f, 4, 4, src.data(), 8, 4, mono.data(), 4);
        for (uint8_t v : mono)
            ASSERT_EQ(v, out);
    }
    // Tables after interpolation: red from 100 and 201 is lut[150] = 255, not the mean of two lookups.
    std::vector<uint16_t> twice(256), id(256);
    for (int i = 0; i < 256; ++i) {
        twice[i] = static_cast<uint16_t>(std::min(255, 2 * i));
        id[i] = static_cast<uint16_t>(i);
    }
    // Parity 0 line: G R G; the green at column 1 of a 3 x 2 area has red 100 left... use phase 0 at (1,0)?
    // Use parity 3 (G B / R G): pixel (0,0) is green on a blue line, red = (u + d) >> 1 = line 1 mirrored =
    // sample (0,1). Simpler: parity 0, pixel (2,0) is green on a red line with red = (l + r) >> 1 of columns
    // 1 and 3.
    const uint8_t row[2][5] = {{0, 100, 0, 201, 0}, {0, 0, 0, 0, 0}};
    uint8_t out[2 * 5 * 3];
    zk::BayerLinearLUT_8u(0, twice.data(), id.data(), id.data(), 5, 2, &row[0][0], 5, out, 15, 3);
    EXPECT_EQ(out[2 * 3 + 2], 255);
}

TEST(BayerLinear, TableKernelsClampSamplesAboveTheTablesDepth) {
    // 12-bit tables, samples with bits above 12 (a camera's stray bits):
    // read as 4095, never past the table (AddressSanitizer watches).
    std::vector<uint16_t> t(4096);
    for (int i = 0; i < 4096; ++i)
        t[i] = static_cast<uint16_t>(i);
    std::vector<uint16_t> src(6 * 5, 0xFFFF), dst(6 * 5 * 3);
    zk::BayerLinearLUT_16u(2, t.data(), t.data(), t.data(), 6, 5, src.data(), 12, dst.data(), 36, 3, 4095);
    for (uint16_t v : dst)
        ASSERT_EQ(v, 4095);
    std::vector<uint16_t> t8(16);
    for (int i = 0; i < 16; ++i)
        t8[i] = static_cast<uint16_t>(i * 10);
    std::vector<uint8_t> s8(4 * 4, 200), d8(4 * 4 * 3);
    zk::BayerLinearLUT_8u(1, t8.data(), t8.data(), t8.data(), 4, 4, s8.data(), 4, d8.data(), 12, 3, 15);
    for (uint8_t v : d8)
        ASSERT_EQ(v, 150);
}

TEST(BayerSplitPlanes, QuadrantsHoldTheFourComponents) {
    // Sample (x, y) holds 10 * y + x.
    auto mosaic = [](int w, int h) {
        std::vector<uint8_t> s(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(10 * y + x);
        return s;
    };
    const auto s = mosaic(4, 4);
    std::vector<uint8_t> d(16, 0);
    zk::BayerSplitPlanes_8u(1, 4, 4, s.data(), 4, d.data(), 4);
    const uint8_t want1[16] = {0, 2, 11, 13, 20, 22, 31, 33, 1, 3, 10, 12, 21, 23, 30, 32};
    EXPECT_EQ(std::memcmp(d.data(), want1, 16), 0);
    zk::BayerSplitPlanes_8u(0, 4, 4, s.data(), 4, d.data(), 4);
    EXPECT_EQ(d[0], 1) << "parity 0: red from the odd columns of the even lines";
    EXPECT_EQ(d[8], 0) << "green of the red lines from the even columns";
    // Width 5 (the filter installs 6): red gets columns 0, 2, 4, green 1, 3 and 3 again.
    const auto s5 = mosaic(5, 2);
    std::vector<uint16_t> s16(s5.begin(), s5.end()), d16(6 * 2, 0);
    zk::BayerSplitPlanes_16u(1, 5, 2, s16.data(), 10, d16.data(), 12);
    EXPECT_EQ(d16[0], 0);
    EXPECT_EQ(d16[1], 2);
    EXPECT_EQ(d16[2], 4);
    EXPECT_EQ(d16[6], 1);
    EXPECT_EQ(d16[7], 3);
    EXPECT_EQ(d16[8], 3);
    // Odd height: nothing is written outside the area (AddressSanitizer).
    const auto s3 = mosaic(4, 3);
    std::vector<uint8_t> d3(12, 0);
    zk::BayerSplitPlanes_8u(1, 4, 3, s3.data(), 4, d3.data(), 4);
    EXPECT_EQ(d3[0], 0);
}

TEST(BayerPacked, CellsAndTheAveragesBetweenThem) {
    // Parity 1 (R G / G B); cell k has red 10k + 10, blue 10k + 20, greens 4k and 4k + 2.
    const int w = 8, h = 3; // an odd last line is not used
    std::vector<uint8_t> s(static_cast<size_t>(w) * h, 0);
    for (int k = 0; k < 4; ++k) {
        s[2 * k] = static_cast<uint8_t>(10 * k + 10);
        s[2 * k + 1] = static_cast<uint8_t>(4 * k);
        s[w + 2 * k] = static_cast<uint8_t>(4 * k + 2);
        s[w + 2 * k + 1] = static_cast<uint8_t>(10 * k + 20);
    }
    std::vector<uint8_t> d(static_cast<size_t>(w) * 4 * 2, 0xEE);
    zk::BayerPacked_8u(1, w, 0, h, s.data(), w, d.data(), w * 4, 4);
    auto px = [&](int x) { return Bgr{d[x * 4], d[x * 4 + 1], d[x * 4 + 2]}; };
    auto cell = [](int k) { return Bgr{10u * k + 20, 4u * k + 1, 10u * k + 10}; };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(px(2 * k).r, cell(k).r);
        EXPECT_EQ(px(2 * k).b, cell(k).b);
        EXPECT_EQ(px(2 * k).g, cell(k).g);
        EXPECT_EQ(d[2 * k * 4 + 3], 0xEE) << "fourth byte kept";
    }
    EXPECT_EQ(px(1).r, (cell(0).r + cell(1).r) >> 1);
    EXPECT_EQ(px(7).r, cell(3).r) << "the last column repeats the last cell";
    EXPECT_EQ(d[w * 4], 0xEE) << "H / 2 = 1 output line";
    // Gain 2.0 on red with a sample of 200: (200 * 64) >> 5 = 400, clamped at 255.
    std::vector<uint8_t> r2(8, 200), out(4 * 3);
    zk::BayerPackedGain_8u(1, 4, 0, 2, 64, 32, 32, r2.data(), 4, out.data(), 12, 255, 3);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[1], 200);
}

TEST(BayerPacked, EightBitMatchesTheCellRuleOnEveryTargetParityWidthAndStep) {
    // Cell k of output line j: blue and red samples, the greens' mean; even
    // pixel 2k is cell k, odd pixel 2k + 1 the mean of cells k and k + 1,
    // from pixel 2 (W / 2) - 1 on the last cell repeats. Widths around the
    // vector lengths (16 to 64 lanes), odd and even, catch a body running
    // into the repeated columns or a wrong tail start.
    const int widths[] = {2,  3,  4,  5,  9,  18, 19, 20,  21,  35,  36,
                          37, 38, 67, 68, 69, 70, 71, 131, 132, 133, 134};
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int w : widths)
            for (int parity = 0; parity < 4; ++parity) {
                constexpr int h = 5;
                const auto m = RandomMosaic<uint8_t>(w, h, 255, 17u * w + parity);
                const auto colour = [&](int x, int y) { return parity ^ ((y & 1) ? 2 : 0) ^ (x & 1); };
                const auto cellValue = [&](int k, int j) {
                    Bgr c{0, 0, 0};
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const uint32_t v = m.s[static_cast<size_t>(2 * j + dy) * w + 2 * k + dx];
                            const int ph = colour(2 * k + dx, 2 * j + dy);
                            if (ph == 1)
                                c.r = v;
                            else if (ph == 2)
                                c.b = v;
                            else
                                c.g += v;
                        }
                    c.g >>= 1;
                    return c;
                };
                for (int step : {3, 4})
                    for (int firstRow : {0, 1}) {
                        SCOPED_TRACE(testing::Message()
                                     << "target " << hwy::TargetName(target) << " width " << w << " parity "
                                     << parity << " step " << step << " first " << firstRow);
                        const int pitch = w * step + 3;
                        std::vector<uint8_t> d(static_cast<size_t>(pitch) * (h / 2), 0x5A);
                        zk::BayerPacked_8u(parity, w, firstRow, h, m.s.data(), w, d.data(), pitch, step);
                        const int n = w / 2;
                        for (int j = 0; j < h / 2; ++j)
                            for (int x = 0; x < pitch; ++x) {
                                const uint8_t got = d[static_cast<size_t>(j) * pitch + x];
                                const int px = x / step, ch = x % step;
                                if (j < firstRow || px >= w || ch == 3) {
                                    ASSERT_EQ(got, 0x5A) << "untouched byte " << x << " of line " << j;
                                    continue;
                                }
                                Bgr want;
                                if (px >= 2 * n - 1 || (px & 1) == 0) {
                                    want = cellValue(std::min(px / 2, n - 1), j);
                                } else {
                                    const Bgr a = cellValue(px / 2, j), b = cellValue(px / 2 + 1, j);
                                    want = {(a.b + b.b) >> 1, (a.g + b.g) >> 1, (a.r + b.r) >> 1};
                                }
                                const uint32_t e = ch == 0 ? want.b : ch == 1 ? want.g : want.r;
                                ASSERT_EQ(got, e) << "pixel " << px << " channel " << ch << " line " << j;
                            }
                    }
            }
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(BayerLinearPacked, EightBitInteriorMatchesThePhaseRuleOnEveryTargetWidthAndStep) {
    // Output line j from lines c = 2j and d = 2j + 1: at each interior
    // column the phase of (x, 2j) takes blue, green and red from c or d at
    // x or the mean of x - 1 and x + 1. The border columns are checked
    // against the gain form with unit gains, which keeps the scalar path.
    const int widths[] = {4, 5, 6, 19, 20, 21, 35, 36, 37, 67, 68, 69, 131, 132, 133};
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int w : widths)
            for (int parity = 0; parity < 4; ++parity) {
                constexpr int h = 7;
                const auto m = RandomMosaic<uint8_t>(w, h, 255, 29u * w + parity);
                for (int step : {3, 4}) {
                    SCOPED_TRACE(testing::Message() << "target " << hwy::TargetName(target) << " width " << w
                                                    << " parity " << parity << " step " << step);
                    const int pitch = w * step + 3;
                    std::vector<uint8_t> d(static_cast<size_t>(pitch) * (h / 2), 0x5A), unit(d.size(), 0x5A);
                    zk::BayerLinearPacked_8u(parity, w, h, m.s.data(), w, d.data(), pitch, step);
                    zk::BayerLinearPackedGain_8u(parity, 1.0f, 1.0f, 1.0f, w, h, m.s.data(), w, unit.data(),
                                                 pitch, 8, step);
                    ASSERT_EQ(d, unit) << "the gain form with unit gains";
                    for (int j = 0; j < h / 2; ++j)
                        for (int x = 1; x < w - 1; ++x) {
                            const auto at = [&](int line, int col) {
                                return uint32_t(m.s[static_cast<size_t>(2 * j + line) * w + col]);
                            };
                            const uint32_t cx = at(0, x), dx = at(1, x),
                                           cm = (at(0, x - 1) + at(0, x + 1)) >> 1,
                                           dm = (at(1, x - 1) + at(1, x + 1)) >> 1;
                            const int ph = parity ^ (x & 1);
                            const Bgr want = ph == 0   ? Bgr{dx, cx, cm}
                                             : ph == 1 ? Bgr{dm, dx, cx}
                                             : ph == 2 ? Bgr{cx, dx, dm}
                                                       : Bgr{cm, cx, dx};
                            const uint8_t* q = &d[static_cast<size_t>(j) * pitch + x * step];
                            ASSERT_TRUE(q[0] == want.b && q[1] == want.g && q[2] == want.r &&
                                        (step == 3 || q[3] == 0x5A))
                                << "pixel " << x << " line " << j;
                        }
                }
            }
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(BayerLinearPacked, BorderColumnsAndLines) {
    // Sample (x, y) = 10 * y + x, parity 1, 4 x 4.
    std::vector<uint16_t> s(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            s[y * 4 + x] = static_cast<uint16_t>(10 * y + x);
    std::vector<uint16_t> d(4 * 3 * 2);
    zk::BayerLinearPacked_16u(1, 4, 4, s.data(), 8, d.data(), 24, 6);
    EXPECT_EQ(d[0], 11); // blue = (1, 1)
    EXPECT_EQ(d[1], 10); // green = (0, 1)
    EXPECT_EQ(d[2], 0);  // red = (0, 0)
    EXPECT_EQ(d[12 + 0], (11 + 31) >> 1);
    EXPECT_EQ(d[12 + 1], 30);
    EXPECT_EQ(d[12 + 2], 20);
    zk::BayerLinearPacked_16u(3, 4, 4, s.data(), 8, d.data(), 24, 6);
    EXPECT_EQ(d[12 + 2], (10 + 30) >> 1) << "parity 3, line 1, column 0: red from above and below";
    EXPECT_EQ(d[12 + 3 * 3 + 2], (12 + 32) >> 1)
        << "phase 2 at the last column: red from above-left and below-left";
    // A constant mosaic stays constant, with unit gains in the gain form too.
    std::vector<uint8_t> c(7 * 6, 90), o(7 * 3 * 3);
    zk::BayerLinearPackedGain_8u(2, 1.0f, 1.0f, 1.0f, 7, 6, c.data(), 7, o.data(), 21, 8, 3);
    for (uint8_t v : o)
        ASSERT_EQ(v, 90);
}

// ---- the engine ------------------------------------------------------------------------

TEST(BayerEngine, GainAndSharpeningTables) {
    zk::BayerMosaicConversion e;
    uint64_t n = 0;
    const uint16_t* t = e.GetGainTable(0, &n);
    ASSERT_EQ(n, 256u) << "identity tables for 8 bits after construction";
    EXPECT_EQ(t[200], 200);
    e.SetGainOffset(2.0, 0.0, 1.5, -10.0, 1.0, 0.0, 12);
    t = e.GetGainTable(0, &n);
    ASSERT_EQ(n, 4096u);
    EXPECT_EQ(t[2047], 4094);
    EXPECT_EQ(t[2048], 4095);
    EXPECT_EQ(t[4095], 4095);
    const uint16_t* g = e.GetGainTable(1, nullptr);
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(g[i], 0) << i;
    EXPECT_EQ(g[8], 2);
    e.SetSharpenParameters(10, 10.0, 8);
    const int32_t* s = e.GetSharpenTable(&n);
    ASSERT_EQ(n, 512u);
    for (int i = 245; i <= 265; ++i)
        EXPECT_EQ(s[i], 0) << i;
    EXPECT_EQ(s[266], 1);
    EXPECT_EQ(s[0], -25);
    EXPECT_EQ(s[511], 25);
    double gr = 0, og = 0;
    int bits = 0;
    e.GetGainOffset(&gr, nullptr, nullptr, &og, nullptr, nullptr, &bits);
    EXPECT_EQ(gr, 2.0);
    EXPECT_EQ(og, -10.0);
    EXPECT_EQ(bits, 12);
}

void Rgbx(zk::CImage& im, uint32_t w, uint32_t h) {
    im.width = w;
    im.height = h;
    im.pixelPitch = 4;
    im.bitsPerPixel = 32;
    im.channelCount = 4;
    im.linePitch = 4 * w;
    im.Allocate();
}

TEST(BayerEngine, MeansAndWhiteBalanceGains) {
    zk::CImage im;
    im.width = 8;
    im.height = 6;
    im.pixelPitch = 6;
    im.bitsPerPixel = 36;
    im.channelCount = 3;
    im.linePitch = 6 * 8;
    im.Allocate();
    auto* p = reinterpret_cast<uint16_t*>(im.data);
    for (int i = 0; i < 8 * 6; ++i) {
        p[3 * i] = 50;      // blue
        p[3 * i + 1] = 200; // green
        p[3 * i + 2] = 100; // red
    }
    p[0] = 4000; // outside the AOI below
    uint32_t r = 0, g = 0, b = 0;
    EXPECT_TRUE(zk::BayerMosaicConversion::CalculateChannelMeans(im, 1, 1, 6, 4, &r, &g, &b));
    EXPECT_EQ(r, 100u);
    EXPECT_EQ(g, 200u);
    EXPECT_EQ(b, 50u);
    double gr = 0, gg = 0, gb = 0;
    zk::BayerMosaicConversion::CalculateWhiteBalanceGains(im, 1, 1, 6, 4, &gr, &gg, &gb);
    EXPECT_EQ(gr, 2.0);
    EXPECT_EQ(gg, 1.0);
    EXPECT_EQ(gb, 4.0);
    zk::CImage black;
    Rgbx(black, 4, 4);
    zk::BayerMosaicConversion::CalculateWhiteBalanceGains(black, 0, 0, 4, 4, &gr, &gg, &gb);
    EXPECT_EQ(gr, 1.0);
    EXPECT_EQ(gg, 1.0);
    EXPECT_EQ(gb, 1.0);
    // An AOI without pixels has no divisor: means 0, no crash.
    EXPECT_TRUE(zk::BayerMosaicConversion::CalculateChannelMeans(im, 0, 0, 0, 4, &r, &g, &b));
    EXPECT_EQ(r, 0u);
}

// 8-bit means over AOIs whose widths sit around the vector lengths, at an
// odd column offset, three- and four-byte pixels, on every target: the
// fourth byte, the pixels outside the AOI (all 255) and the tail must not
// count, and no pixel of the AOI may be missed.
TEST(BayerEngine, EightBitMeansMatchTheSumsOnEveryTarget) {
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (uint32_t step : {3u, 4u})
            for (uint32_t w : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 65u, 100u}) {
                SCOPED_TRACE(testing::Message()
                             << "target " << hwy::TargetName(target) << " step " << step << " width " << w);
                constexpr uint32_t h = 3, x0 = 3, y0 = 1;
                zk::CImage im;
                im.width = w + x0 + 2;
                im.height = h + 2;
                im.pixelPitch = step;
                im.bitsPerPixel = 8 * step;
                im.channelCount = step;
                im.linePitch = step * im.width + 1;
                im.Allocate();
                std::memset(im.data, 255, static_cast<size_t>(im.linePitch) * im.height);
                std::mt19937 rng(w * step);
                uint64_t sum[3] = {0, 0, 0};
                for (uint32_t y = y0; y < y0 + h; ++y)
                    for (uint32_t x = x0; x < x0 + w; ++x)
                        for (uint32_t c = 0; c < 3; ++c) {
                            const uint8_t v = static_cast<uint8_t>(rng() % 200);
                            im.data[y * im.linePitch + x * step + c] = v;
                            sum[c] += v;
                        }
                uint32_t r = 0, g = 0, b = 0;
                ASSERT_TRUE(zk::BayerMosaicConversion::CalculateChannelMeans(im, x0, y0, w, h, &r, &g, &b));
                EXPECT_EQ(b, sum[0] / (w * h));
                EXPECT_EQ(g, sum[1] / (w * h));
                EXPECT_EQ(r, sum[2] / (w * h));
            }
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(BayerEngine, ConvertsTheCommonAreaAndChoosesTablesOnlyForNonUnitGains) {
    zk::BayerMosaicConversion e;
    zk::CImage src;
    src.width = 6;
    src.height = 5;
    src.pixelPitch = 1;
    src.bitsPerPixel = 8;
    src.channelCount = 1;
    src.linePitch = 6;
    src.Allocate();
    std::memset(src.data, 60, 30);
    zk::CImage dst;
    Rgbx(dst, 4, 7); // narrower and taller
    std::memset(dst.data, 0xEE, dst.linePitch * dst.height);
    e.SetGainOffset(1.0, 25.0, 1.0, 25.0, 1.0, 25.0, 8);
    e.LinearRGBx888_8u(src, dst);
    EXPECT_EQ(dst.data[0], 60) << "unit gains ignore the offset";
    EXPECT_EQ(dst.data[4 * 4 * 5], 0xEE) << "line 5 is beyond the source";
    EXPECT_EQ(dst.data[3], 0xEE) << "fourth byte kept";
    e.SetGainOffset(2.0, 1.0, 1.0, 0.0, 1.0, 0.0, 8);
    e.LinearRGBx888_8u(src, dst);
    EXPECT_EQ(dst.data[2], 121);
    EXPECT_EQ(dst.data[1], 60);
}

} // namespace

namespace {

// Runs an edge-sensing kernel on an 8-bit mosaic into B,G,R bytes.
std::vector<uint8_t> EdgeSensing8(bool plus, int parity, int w, int h, const std::vector<uint8_t>& s,
                                  const int32_t* table = nullptr) {
    std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4, 0xEE);
    if (plus)
        zk::BayerEdgeSensingPlus(s.data(), w, 8, parity, d.data() + 2, d.data() + 1, d.data(), w * 4, 4,
                                 table, table != nullptr, w, h, 0, 16);
    else
        zk::BayerEdgeSensing(s.data(), w, 8, parity, d.data() + 2, d.data() + 1, d.data(), w * 4, 4, w, h, 0,
                             16);
    return d;
}

TEST(BayerEdgeSensing, UniformEdgesClampsAndSharpening) {
    for (bool plus : {false, true})
        for (int parity = 0; parity < 4; ++parity)
            for (Size sz : {Size{5, 5}, Size{9, 7}, Size{40, 40}}) {
                SCOPED_TRACE(testing::Message() << plus << " " << parity << " " << sz.w << "x" << sz.h);
                const auto d = EdgeSensing8(plus, parity, sz.w, sz.h, std::vector<uint8_t>(sz.w * sz.h, 123));
                for (size_t i = 0; i < d.size(); ++i)
                    ASSERT_EQ(d[i], (i % 4 == 3) ? 0xEE : 123) << i;
            }
    // A vertical edge: columns 0-3 black, 4-7 at 200; the red site (4, 2) of
    // parity 1 takes green from above and below, not across the edge.
    std::vector<uint8_t> edge(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            edge[y * 8 + x] = x < 4 ? 0 : 200;
    const auto d = EdgeSensing8(false, 1, 8, 8, edge);
    EXPECT_EQ(d[(2 * 8 + 4) * 4 + 1], 200);
    EXPECT_EQ(d[(2 * 8 + 4) * 4 + 2], 200) << "own colour kept";
    // 16-bit samples with a sharpening table: a flat image has no term.
    zk::BayerMosaicConversion e;
    e.SetSharpenParameters(10, 10.0, 12);
    const int32_t* table = e.GetSharpenTable(nullptr);
    EXPECT_EQ(table[50 + 4095], 5) << "L = 50 gives 5";
    EXPECT_EQ(table[8 + 4095], 0) << "L = 8 is within the threshold";
    std::vector<uint16_t> flat(9 * 9, 3000), out(9 * 9 * 3);
    zk::BayerEdgeSensingPlus(flat.data(), 18, 12, 2, out.data() + 2, out.data() + 1, out.data(), 54, 6, table,
                             true, 9, 9, 0, 16);
    for (uint16_t v : out)
        ASSERT_EQ(v, 3000);
    // A bright point: every channel stays within 0..M (clamped), nothing
    // outside the image is touched (AddressSanitizer).
    std::vector<uint16_t> spot(9 * 9, 0);
    spot[4 * 9 + 4] = 4095;
    zk::BayerEdgeSensingPlus(spot.data(), 18, 12, 1, out.data() + 2, out.data() + 1, out.data(), 54, 6, table,
                             true, 9, 9, 0, 16);
    for (uint16_t v : out)
        ASSERT_LE(v, 4095);
}

// The edge-sensing result of every pixel written from the rules: a frame
// two pixels wide of means of the neighbours inside the image, green inside
// it along the smaller of the two half-sum differences (both ways when
// equal), red and blue from the mean colour differences (sample minus
// green, divided toward zero) of the neighbours holding that colour.
template <class T>
std::vector<Bgr> EdgeSensingReference(const Mosaic<T>& m, int parity, int32_t max) {
    const int w = m.w, h = m.h;
    const auto s = [&](int x, int y) { return int32_t(m.s[static_cast<size_t>(y) * w + x]); };
    const auto phase = [&](int x, int y) { return parity ^ ((y & 1) ? 2 : 0) ^ (x & 1); };
    const auto mean = [&](int x, int y, std::initializer_list<std::pair<int, int>> at) {
        int32_t sum = 0, n = 0;
        for (auto [dx, dy] : at)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h) {
                sum += s(x + dx, y + dy);
                ++n;
            }
        return n == 0 ? 0 : sum / n;
    };
    const auto frame = [&](int x, int y) { return x < 2 || y < 2 || x >= w - 2 || y >= h - 2; };
    std::vector<int32_t> g(static_cast<size_t>(w) * h);
    std::vector<Bgr> out(g.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ph = phase(x, y);
            const bool green = ph == 0 || ph == 3;
            int32_t v;
            if (green)
                v = s(x, y);
            else if (frame(x, y))
                v = mean(x, y, {{0, -1}, {0, 1}, {-1, 0}, {1, 0}});
            else {
                const int32_t dH = std::abs((s(x - 2, y) + s(x + 2, y)) / 2 - s(x, y));
                const int32_t dV = std::abs((s(x, y - 2) + s(x, y + 2)) / 2 - s(x, y));
                const int32_t hs = s(x - 1, y) + s(x + 1, y), vs = s(x, y - 1) + s(x, y + 1);
                v = dH < dV ? hs / 2 : dH > dV ? vs / 2 : (hs + vs) / 4;
            }
            g[static_cast<size_t>(y) * w + x] = v;
        }
    const auto d = [&](int x, int y) { return s(x, y) - g[static_cast<size_t>(y) * w + x]; };
    const auto clamp = [&](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, max)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ph = phase(x, y);
            const int32_t gv = g[static_cast<size_t>(y) * w + x];
            int32_t horiz, vert, diag; // the colour of the line, across it, on the diagonals
            if (frame(x, y)) {
                horiz = mean(x, y, {{-1, 0}, {1, 0}});
                vert = mean(x, y, {{0, -1}, {0, 1}});
                diag = mean(x, y, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
            } else {
                horiz = clamp(gv + (d(x - 1, y) + d(x + 1, y)) / 2);
                vert = clamp(gv + (d(x, y - 1) + d(x, y + 1)) / 2);
                diag =
                    clamp(gv + (d(x - 1, y - 1) + d(x + 1, y - 1) + d(x - 1, y + 1) + d(x + 1, y + 1)) / 4);
            }
            const uint32_t G = static_cast<uint32_t>(gv), own = static_cast<uint32_t>(s(x, y));
            const uint32_t H = static_cast<uint32_t>(horiz), V = static_cast<uint32_t>(vert),
                           D = static_cast<uint32_t>(diag);
            switch (ph) {
            case 0: // green on a red line
                out[static_cast<size_t>(y) * w + x] = {V, G, H};
                break;
            case 1:
                out[static_cast<size_t>(y) * w + x] = {D, G, own};
                break;
            case 2:
                out[static_cast<size_t>(y) * w + x] = {own, G, D};
                break;
            default:
                out[static_cast<size_t>(y) * w + x] = {H, G, V};
            }
        }
    return out;
}

TEST(BayerEdgeSensing, SixteenBitAndPlanarOutputMatchTheRules) {
    // The stage-by-stage path (wide samples, or channels not side by side):
    // a frame line or column read past the image or with a wrong neighbour
    // count shows at the border.
    for (int w : {5, 6, 7, 12, 33})
        for (int h : {5, 6, 9, 70})
            for (int parity = 0; parity < 4; ++parity) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " parity " << parity);
                const auto m12 = RandomMosaic<uint16_t>(w, h, 4095, 17u * w + h + parity);
                const auto want12 = EdgeSensingReference(m12, parity, 4095);
                const int pitch = w * 3 + 2; // samples
                std::vector<uint16_t> d(static_cast<size_t>(pitch) * h, 0x5A5A);
                zk::BayerEdgeSensing(m12.s.data(), 2 * w, 12, parity, d.data() + 2, d.data() + 1, d.data(),
                                     2 * pitch, 6, w, h, 0, 16);
                const auto m8 = RandomMosaic<uint8_t>(w, h, 255, 19u * w + h + parity);
                const auto want8 = EdgeSensingReference(m8, parity, 255);
                std::vector<uint8_t> planes(static_cast<size_t>(3) * w * h, 0x5A);
                uint8_t* plane[3] = {planes.data(), planes.data() + w * h, planes.data() + 2 * w * h};
                zk::BayerEdgeSensing(m8.s.data(), w, 8, parity, plane[0], plane[1], plane[2], w, 1, w, h, 0,
                                     16);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const size_t i = static_cast<size_t>(y) * w + x;
                        const uint16_t* q = &d[static_cast<size_t>(y) * pitch + 3 * x];
                        ASSERT_EQ(q[0], want12[i].b) << "16u blue at " << x << "," << y;
                        ASSERT_EQ(q[1], want12[i].g) << "16u green at " << x << "," << y;
                        ASSERT_EQ(q[2], want12[i].r) << "16u red at " << x << "," << y;
                        ASSERT_EQ(plane[0][i], want8[i].r) << "red plane at " << x << "," << y;
                        ASSERT_EQ(plane[1][i], want8[i].g) << "green plane at " << x << "," << y;
                        ASSERT_EQ(plane[2][i], want8[i].b) << "blue plane at " << x << "," << y;
                    }
                for (int y = 0; y < h; ++y)
                    for (int k = 3 * w; k < pitch; ++k)
                        ASSERT_EQ(d[static_cast<size_t>(y) * pitch + k], 0x5A5A) << "line end " << y;
            }
}

// Runs the 8-bit kernel on a random mosaic at step 3 and 4 and compares
// every pixel with the rules; the fourth byte and the line ends stay.
void ExpectEdgeSensing8MatchesTheRules(int bits, int w, int h, int parity) {
    const int32_t max = (1 << bits) - 1;
    const auto m = RandomMosaic<uint8_t>(w, h, static_cast<uint32_t>(max), 13u * w + h + parity);
    const auto want = EdgeSensingReference(m, parity, max);
    for (int step : {3, 4}) {
        SCOPED_TRACE(testing::Message()
                     << "bits " << bits << " " << w << "x" << h << " parity " << parity << " step " << step);
        const int pitch = w * step + 5;
        std::vector<uint8_t> d(static_cast<size_t>(pitch) * h, 0x5A);
        zk::BayerEdgeSensing(m.s.data(), w, bits, parity, d.data() + 2, d.data() + 1, d.data(), pitch, step,
                             w, h, 0, 16);
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* q = &d[static_cast<size_t>(y) * pitch + x * step];
                const Bgr& e = want[static_cast<size_t>(y) * w + x];
                if ((q[0] != e.b || q[1] != e.g || q[2] != e.r || (step == 4 && q[3] != 0x5A)) && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(q[0]) << "," << int(q[1]) << ","
                                  << int(q[2]) << " want " << e.b << "," << e.g << "," << e.r;
            }
        ASSERT_EQ(bad, 0);
        for (int y = 0; y < h; ++y)
            for (int i = w * step; i < pitch; ++i)
                ASSERT_EQ(d[static_cast<size_t>(y) * pitch + i], 0x5A) << "line end " << y;
    }
}

TEST(BayerEdgeSensing, EightBitMatchesTheRulesOnEveryTargetParitySizeAndStep) {
    // Widths just below, at and above the vector bodies' lengths (interior
    // W - 4 against 8 to 64 lanes) catch a wrong tail start or a body
    // running into the frame; 133 lines span several bands of lines; 7-bit
    // data clamps the colour differences at 127.
    const int widths[] = {5, 6, 7, 11, 12, 19, 20, 21, 22, 35, 36, 37, 38, 66, 67, 68, 69, 70, 71, 133};
    const int heights[] = {5, 6, 9, 133};
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(testing::Message() << "target " << hwy::TargetName(target));
        for (int bits : {8, 7})
            for (int w : widths)
                for (int h : heights)
                    for (int parity = 0; parity < 4; ++parity)
                        ExpectEdgeSensing8MatchesTheRules(bits, w, h, parity);
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(BayerEdgeSensing, EightBitBandsOfLinesOnEveryTargetAndTeamSize) {
    // The lines are converted in bands of 64 from line 2, three lines of
    // colour differences kept per thread, and a thread's next band reuses
    // the two its last one ended with. Heights around one and two bands
    // (a last band of 0 to 3 lines, the first and last frame lines in the
    // same or in different bands) show a wrong line in the ring or a band
    // end off by one; 600 lines give each thread of the team of 1, 3 and 4
    // several bands, next to each other or not.
    const int widths[] = {5, 37, 70, 133};
    const int heights[] = {63, 64, 65, 66, 67, 68, 69, 70, 129, 130, 131, 132, 133, 134, 135};
    // Below five columns or lines every pixel is frame: no line of
    // differences or vector may reach past the image.
    for (int w : {2, 3, 4, 5})
        for (int h : {2, 3, 4, 5, 6, 67})
            for (int parity = 0; parity < 4; ++parity)
                ExpectEdgeSensing8MatchesTheRules(8, w, h, parity);
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(testing::Message() << "target " << hwy::TargetName(target));
        for (int w : widths)
            for (int h : heights)
                for (int parity = 0; parity < 4; ++parity)
                    ExpectEdgeSensing8MatchesTheRules(8, w, h, parity);
        for (int team : {1, 3, 4}) {
            omp_set_num_threads(team);
            SCOPED_TRACE(testing::Message() << "team " << team);
            for (int parity = 0; parity < 4; ++parity)
                ExpectEdgeSensing8MatchesTheRules(8, 71, 600, parity);
        }
        omp_set_num_threads(4);
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace

#include "ipp/ipp_demosaic.h"

namespace {

TEST(DemosaicAhd, KeepsRawSamplesAndFollowsSmoothRamps) {
    // Grid code of each parity (the colour table of the grid names).
    const IppiBayerGrid grids[4] = {ippiBayerGRBG, ippiBayerRGGB, ippiBayerBGGR, ippiBayerGBRG};
    for (int parity = 0; parity < 4; ++parity)
        for (Size sz : {Size{5, 6}, Size{17, 11}, Size{64, 48}}) {
            SCOPED_TRACE(testing::Message() << "parity " << parity << " " << sz.w << "x" << sz.h);
            // A smooth colour ramp: red rises along the lines, blue down the
            // columns, green along both.
            auto value = [&](int c, int x, int y) {
                return c == 0 ? 20 + 3 * x : (c == 1 ? 40 + x + 2 * y : 200 - 3 * y);
            };
            std::vector<uint8_t> mosaic(static_cast<size_t>(sz.w) * sz.h);
            auto colourAt = [&](int x, int y) {
                const int phase = parity ^ ((y & 1) ? 2 : 0) ^ (x & 1);
                return phase == 1 ? 0 : (phase == 2 ? 2 : 1);
            };
            for (int y = 0; y < sz.h; ++y)
                for (int x = 0; x < sz.w; ++x)
                    mosaic[y * sz.w + x] = static_cast<uint8_t>(value(colourAt(x, y), x, y));
            std::vector<uint8_t> rgb(static_cast<size_t>(sz.w) * sz.h * 3), work((sz.w + 6) * 30);
            ASSERT_EQ(ippiDemosaicAHD_8u_C1C3R(mosaic.data(), IppiRect{0, 0, sz.w, sz.h},
                                               IppiSize{sz.w, sz.h}, sz.w, rgb.data(), sz.w * 3,
                                               grids[parity], work.data(), sz.w + 6),
                      ippStsNoErr);
            for (int y = 0; y < sz.h; ++y)
                for (int x = 0; x < sz.w; ++x) {
                    const uint8_t* p = &rgb[(y * sz.w + x) * 3];
                    const int c = colourAt(x, y);
                    ASSERT_EQ(p[c], mosaic[y * sz.w + x]) << "raw sample kept at " << x << "," << y;
                    // Inside a two-pixel frame the ramp is followed closely;
                    // at the border the mirrored ramp bends.
                    if (x >= 2 && y >= 2 && x < sz.w - 2 && y < sz.h - 2) {
                        for (int k = 0; k < 3; ++k)
                            ASSERT_NEAR(p[k], value(k, x, y), 2)
                                << "channel " << k << " at " << x << "," << y;
                    }
                }
        }
    // Bad arguments give the primitives' codes.
    uint8_t one[64] = {}, out[192] = {};
    EXPECT_EQ(ippiDemosaicAHD_8u_C1C3R(nullptr, IppiRect{0, 0, 4, 4}, IppiSize{4, 4}, 4, out, 12,
                                       ippiBayerBGGR, one, 10),
              ippStsNullPtrErr);
    EXPECT_EQ(ippiDemosaicAHD_8u_C1C3R(one, IppiRect{0, 0, 0, 4}, IppiSize{4, 4}, 4, out, 12, ippiBayerBGGR,
                                       one, 10),
              ippStsSizeErr);
    EXPECT_EQ(ippiDemosaicAHD_8u_C1C3R(one, IppiRect{0, 0, 4, 4}, IppiSize{4, 4}, 0, out, 12, ippiBayerBGGR,
                                       one, 10),
              ippStsStepErr);
    // 16-bit: a flat 12-bit mosaic stays flat.
    std::vector<uint16_t> flat(9 * 8, 3000), flatOut(9 * 8 * 3), work16(15 * 30);
    ASSERT_EQ(ippiDemosaicAHD_16u_C1C3R(flat.data(), IppiRect{0, 0, 9, 8}, IppiSize{9, 8}, 18, flatOut.data(),
                                        54, ippiBayerGRBG, work16.data(), 30),
              ippStsNoErr);
    for (uint16_t v : flatOut)
        ASSERT_EQ(v, 3000);
}

} // namespace
