// The adaptive homogeneity-directed demosaic gives, bit for bit, what a
// direct per-pixel evaluation of its rules gives: every grid, both depths,
// sizes from one pixel up, odd and even widths and heights, an area inside
// a larger source, padded lines (a write into the padding shows). The
// reference below recomputes every candidate from the mosaic for every
// pixel, with mirrored reads, and is kept deliberately simple.
#include "ipp/ipp_demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace reference {

// Indexed by grid, then by column parity plus twice row parity; the entry is the output channel
// sampled there. Green is 1 in every row, so 2 - c turns either other channel into its
// counterpart.
constexpr int kColour[4][4] = {{2, 1, 1, 0}, {0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}};

// Coordinates count from the origin of the area, and so do the grid's phase and the mirroring.
// Neighbours may lie outside the area: S folds them back, while Colour takes them as they are.
template <class T>
struct Mosaic {
    const T* base;
    ptrdiff_t stride; // in samples
    int w, h, grid;
    int32_t max;

    // Reflects about the edge sample without repeating it: with n = 5, -1 becomes 1 and 5 becomes
    // 3. Both folds keep the parity of i, so for n > 1 the sample read has the colour that Colour
    // reports for the unfolded position.
    static int Mirror(int i, int n) {
        // With one sample the folds below would swap 1 and -1 for ever.
        if (n == 1)
            return 0;
        // Short sides can need several folds: with n = 2, -3 goes to 3, then -1, then 1.
        while (i < 0 || i >= n)
            i = i < 0 ? -i : 2 * n - 2 - i;
        return i;
    }
    int Colour(int x, int y) const { return kColour[grid][(x & 1) + 2 * (y & 1)]; }
    int32_t S(int x, int y) const { return base[stride * Mirror(y, h) + Mirror(x, w)]; }
    int32_t Clamp(int32_t v) const { return std::clamp(v, 0, max); }
    // Estimates green along one direction, (1, 0) or (0, 1): the mean of the two green neighbours
    // plus a quarter of the centre's second difference. With a = 100, b = 104, p = 50, aa = 46 and
    // bb = 40 the sum is 422, giving 105. The sum can be negative, hence the clamp.
    int32_t Green(int x, int y, int dx, int dy) const {
        const int32_t p = S(x, y);
        if (Colour(x, y) == 1)
            return p;
        const int32_t a = S(x - dx, y - dy), b = S(x + dx, y + dy);
        const int32_t aa = S(x - 2 * dx, y - 2 * dy), bb = S(x + 2 * dx, y + 2 * dy);
        return Clamp((2 * (a + b) + 2 * p - aa - bb) >> 2);
    }
    // Signed and not clamped. Meaningful for a red or blue site; at a green one it is 0.
    int32_t Diff(int x, int y, int dx, int dy) const { return S(x, y) - Green(x, y, dx, dy); }
    // Builds the full pixel for one direction. The sampled channel stays as measured, and the
    // others add averaged colour differences to green. The divisions truncate toward zero, so a
    // sum of -3 halves to -1 where a shift would give -2; an exact match depends on this.
    void Candidate(int x, int y, int dx, int dy, int32_t rgb[3]) const {
        const int c = Colour(x, y);
        const int32_t g = Green(x, y, dx, dy);
        rgb[1] = g;
        if (c == 1) {
            // At a green site the left and right neighbours carry one missing channel and those
            // above and below the other, whichever direction green was interpolated in.
            const int lineColour = Colour(x + 1, y);
            rgb[lineColour] = Clamp(g + (Diff(x - 1, y, dx, dy) + Diff(x + 1, y, dx, dy)) / 2);
            rgb[2 - lineColour] = Clamp(g + (Diff(x, y - 1, dx, dy) + Diff(x, y + 1, dx, dy)) / 2);
        } else {
            rgb[c] = S(x, y);
            // The four diagonal neighbours of a red or blue site all hold the opposite colour.
            rgb[2 - c] = Clamp(g + (Diff(x - 1, y - 1, dx, dy) + Diff(x + 1, y - 1, dx, dy) +
                                    Diff(x - 1, y + 1, dx, dy) + Diff(x + 1, y + 1, dx, dy)) /
                                       4);
        }
    }
};

struct Lc {
    int32_t l, a, b;
};
Lc ToLc(const int32_t rgb[3]) {
    return {rgb[0] + 2 * rgb[1] + rgb[2], rgb[0] - rgb[1], rgb[2] - rgb[1]};
}
// Squared in 64 bits: 16-bit samples allow a difference of 131070, whose square overflows 32 bits.
int64_t ChromaDist(const Lc& p, const Lc& q) {
    const int64_t da = p.a - q.a, db = p.b - q.b;
    return da * da + db * db;
}

template <class T>
void Pixel(const Mosaic<T>& m, int x, int y, T* out) {
    // The order matters: entries 1 and 2 of lc are the horizontal neighbours, 3 and 4 the vertical
    // ones, as the range calls below expect.
    static constexpr int kCross[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int32_t centre[2][3];
    Lc lc[2][5];
    for (int d = 0; d < 2; ++d) {
        const int dx = d == 0 ? 1 : 0, dy = 1 - dx;
        m.Candidate(x, y, dx, dy, centre[d]);
        lc[d][0] = ToLc(centre[d]);
        for (int n = 0; n < 4; ++n) {
            int32_t rgb[3];
            m.Candidate(x + kCross[n][0], y + kCross[n][1], dx, dy, rgb);
            lc[d][n + 1] = ToLc(rgb);
        }
    }
    const auto range = [&](int d, int n0, int n1) {
        const int32_t l = std::max(std::abs(lc[d][0].l - lc[d][n0].l), std::abs(lc[d][0].l - lc[d][n1].l));
        const int64_t c = std::max(ChromaDist(lc[d][0], lc[d][n0]), ChromaDist(lc[d][0], lc[d][n1]));
        return std::pair<int32_t, int64_t>{l, c};
    };
    const auto [lH, cH] = range(0, 1, 2);
    const auto [lV, cV] = range(1, 3, 4);
    // The smaller of the two directions' largest differences is the tolerance for both, so with lH
    // = 40 and lV = 6 a neighbour counts only within 6.
    const int32_t epsL = std::min(lH, lV);
    const int64_t epsC = std::min(cH, cV);
    int homogeneity[2] = {0, 0};
    for (int d = 0; d < 2; ++d)
        for (int n = 1; n < 5; ++n)
            if (std::abs(lc[d][0].l - lc[d][n].l) <= epsL && ChromaDist(lc[d][0], lc[d][n]) <= epsC)
                ++homogeneity[d];
    // The direction with more similar neighbours, out of four, wins. A tie averages both
    // candidates, rounding down: 10 and 13 give 11.
    for (int c = 0; c < 3; ++c) {
        const int32_t v = homogeneity[0] > homogeneity[1]   ? centre[0][c]
                          : homogeneity[1] > homogeneity[0] ? centre[1][c]
                                                            : (centre[0][c] + centre[1][c]) >> 1;
        out[c] = static_cast<T>(v);
    }
}

} // namespace reference

struct Area {
    int w, h;   // the area converted
    int x0, y0; // its origin in the source
    int padW;   // source columns beyond the area
};

// Sizes from one pixel up, odd and even, thin strips and an area offset
// inside a wider and taller source.
const Area kAreas[] = {
    {1, 1, 0, 0, 0}, {1, 6, 0, 0, 0},   {7, 1, 0, 0, 0},  {2, 2, 0, 0, 0},   {2, 5, 0, 0, 1},
    {3, 2, 0, 0, 0}, {3, 3, 0, 0, 0},   {4, 4, 0, 0, 0},  {5, 5, 0, 0, 0},   {5, 6, 0, 0, 3},
    {6, 5, 0, 0, 0}, {7, 9, 0, 0, 0},   {16, 4, 0, 0, 0}, {33, 17, 0, 0, 5}, {64, 31, 0, 0, 0},
    {9, 7, 3, 2, 4}, {20, 13, 1, 5, 2},
};

// T must match bits, 8 with uint8_t and 16 with uint16_t: both calls below are compiled for either
// type, and the casts only satisfy the one not taken.
template <class T>
void ExpectSameAsReference(int bits, uint32_t seed) {
    // One generator runs through all cases, so a case's data depends on those before it.
    std::mt19937 rng(seed);
    for (const Area& a : kAreas)
        for (int grid = 0; grid < 4; ++grid)
            for (int pattern = 0; pattern < 2; ++pattern) {
                SCOPED_TRACE(testing::Message() << a.w << "x" << a.h << " at " << a.x0 << "," << a.y0
                                                << " grid " << grid << " pattern " << pattern);
                // The source always has one more row than the area needs, and its lines get three
                // further samples of padding.
                const int sw = a.x0 + a.w + a.padW, sh = a.y0 + a.h + 1;
                const int stride = sw + 3;
                std::vector<T> src(static_cast<size_t>(stride) * sh);
                const uint32_t top = (uint32_t(1) << bits) - 1;
                for (size_t i = 0; i < src.size(); ++i) {
                    // Noise finds every rounding and clamp; sharp stripes
                    // make the two directions disagree.
                    const uint32_t v = pattern == 0 ? rng() & top : (((i / 3) & 1) ? top : (rng() & 7));
                    src[i] = static_cast<T>(v);
                }
                const std::vector<T> before = src;
                const int dstStride = 3 * a.w + 4;
                const T guard = static_cast<T>(0x5a);
                std::vector<T> dst(static_cast<size_t>(dstStride) * a.h, guard), work(64);
                ASSERT_EQ(
                    (bits == 8
                         ? ippiDemosaicAHD_8u_C1C3R(
                               reinterpret_cast<const Ipp8u*>(src.data()), IppiRect{a.x0, a.y0, a.w, a.h},
                               IppiSize{sw, sh}, static_cast<int>(stride * sizeof(T)),
                               reinterpret_cast<Ipp8u*>(dst.data()), static_cast<int>(dstStride * sizeof(T)),
                               IppiBayerGrid(grid), reinterpret_cast<Ipp8u*>(work.data()), 8)
                         : ippiDemosaicAHD_16u_C1C3R(
                               reinterpret_cast<const Ipp16u*>(src.data()), IppiRect{a.x0, a.y0, a.w, a.h},
                               IppiSize{sw, sh}, static_cast<int>(stride * sizeof(T)),
                               reinterpret_cast<Ipp16u*>(dst.data()), static_cast<int>(dstStride * sizeof(T)),
                               IppiBayerGrid(grid), reinterpret_cast<Ipp16u*>(work.data()), 8)),
                    ippStsNoErr);
                // The base moves to the area's first sample, so the expected result mirrors at the
                // area's edges even where the source continues beyond them.
                const reference::Mosaic<T> m{src.data() + static_cast<ptrdiff_t>(a.y0) * stride + a.x0,
                                             stride,
                                             a.w,
                                             a.h,
                                             grid,
                                             static_cast<int32_t>(top)};
                for (int y = 0; y < a.h; ++y) {
                    for (int x = 0; x < a.w; ++x) {
                        T want[3];
                        reference::Pixel(m, x, y, want);
                        const T* got = &dst[static_cast<size_t>(y) * dstStride + 3 * x];
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(got[c], want[c]) << "channel " << c << " at " << x << "," << y;
                    }
                    for (int k = 3 * a.w; k < dstStride; ++k)
                        ASSERT_EQ(dst[static_cast<size_t>(y) * dstStride + k], guard)
                            << "padding of line " << y;
                }
                ASSERT_EQ(src, before) << "the source is not written";
            }
}

TEST(DemosaicAhdReference, EightBitMatchesPixelForPixel) {
    ExpectSameAsReference<uint8_t>(8, 1);
}

TEST(DemosaicAhdReference, SixteenBitMatchesPixelForPixel) {
    ExpectSameAsReference<uint16_t>(16, 2);
}

} // namespace
