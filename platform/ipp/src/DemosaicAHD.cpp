/*
 * Rebuilds red, green and blue for each pixel of a one-sample-per-pixel colour mosaic. Each pixel
 * gets a horizontal and a vertical candidate, and the one that agrees better with its four
 * neighbours in brightness and colour is written, or their mean on a tie. Demosaic checks the
 * arguments, then lets RowPipeline walk the area top to bottom; Pixel computes the same rules
 * pixel by pixel for areas under two columns or lines, or when memory runs out. Mosaic holds the
 * shared rules and mirrored reads, so a change to a formula there has to be repeated in
 * RowPipeline.
 */
#include "ipp/ipp_demosaic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace {

// Colour of (x & 1, y & 1) by grid: 0 red, 1 green, 2 blue.
constexpr int kColour[4][4] = {
    {2, 1, 1, 0}, // B G / G R
    {0, 1, 1, 2}, // R G / G B
    {1, 2, 0, 1}, // G B / R G
    {1, 0, 2, 1}, // G R / B G
};

// A view of the area that owns nothing. Positions count from the area's first pixel, so the colour
// pattern and the mirroring both refer to the area and not to the whole image.
template <class T>
struct Mosaic {
    const uint8_t* base;
    // In bytes, which is why S adds it to a byte pointer before casting to T.
    ptrdiff_t step;
    int w, h, grid;
    int32_t max;

    // Reflects about the edge sample without repeating it: for n = 5, -1 gives 1 and 5 gives 3. It
    // loops because a small n can need several reflections: for n = 2, -3 goes to 3, to -1, to 1.
    // Both steps keep the parity of i, so a mirrored read returns a sample of the colour expected
    // there.
    static int Mirror(int i, int n) {
        // With a single sample the loop below would bounce between 1 and -1 without end.
        if (n == 1)
            return 0;
        while (i < 0 || i >= n)
            i = i < 0 ? -i : 2 * n - 2 - i;
        return i;
    }
    // The & also works for negative positions: -1 & 1 is 1, so column -1 has the colour of column
    // 1, the one it mirrors to.
    int Colour(int x, int y) const { return kColour[grid][(x & 1) + 2 * (y & 1)]; }
    int32_t S(int x, int y) const {
        return reinterpret_cast<const T*>(base + step * Mirror(y, h))[Mirror(x, w)];
    }
    int32_t Clamp(int32_t v) const { return std::clamp(v, 0, max); }

    // Green at (x, y) interpolated along the line (dx = 1) or the column.
    int32_t Green(int x, int y, int dx, int dy) const {
        const int32_t p = S(x, y);
        if (Colour(x, y) == 1)
            return p;
        // Mean of the two green neighbours plus a quarter of the bend in the pixel's own colour.
        // With a = 100, b = 104, p = 60 and aa = bb = 56 the sum is 408 + 120 - 112 = 416, giving
        // 104. The bend can overshoot at edges, hence the Clamp.
        const int32_t a = S(x - dx, y - dy), b = S(x + dx, y + dy);
        const int32_t aa = S(x - 2 * dx, y - 2 * dy), bb = S(x + 2 * dx, y + 2 * dy);
        return Clamp((2 * (a + b) + 2 * p - aa - bb) >> 2);
    }
    // Zero at green pixels, since Green returns the sample itself there.
    int32_t Diff(int x, int y, int dx, int dy) const { return S(x, y) - Green(x, y, dx, dy); }

    // The candidate R, G, B of (x, y) for one direction.
    void Candidate(int x, int y, int dx, int dy, int32_t rgb[3]) const {
        const int c = Colour(x, y);
        const int32_t g = Green(x, y, dx, dy);
        rgb[1] = g;
        if (c == 1) {
            // A green pixel has one of red and blue beside it and the other above and below. As
            // the codes are 0 and 2, 2 - lineColour is the other one.
            const int lineColour = Colour(x + 1, y);
            // Colour is rebuilt as green plus the mean colour difference of the neighbours. The
            // division rounds towards zero, so differences -3 and 0 give -1 where a shift would
            // give -2; RowPipeline divides the same way to get equal results.
            rgb[lineColour] = Clamp(g + (Diff(x - 1, y, dx, dy) + Diff(x + 1, y, dx, dy)) / 2);
            rgb[2 - lineColour] = Clamp(g + (Diff(x, y - 1, dx, dy) + Diff(x, y + 1, dx, dy)) / 2);
        } else {
            rgb[c] = S(x, y);
            rgb[2 - c] = Clamp(g + (Diff(x - 1, y - 1, dx, dy) + Diff(x + 1, y - 1, dx, dy) +
                                    Diff(x - 1, y + 1, dx, dy) + Diff(x + 1, y + 1, dx, dy)) /
                                       4);
        }
    }
};

// Brightness l is four times a weighted mean, left undivided to stay exact; a and b are red and
// blue relative to green, so both are zero for grey.
struct Lc {
    int32_t l, a, b;
};

inline Lc ToLc(const int32_t rgb[3]) {
    return {rgb[0] + 2 * rgb[1] + rgb[2], rgb[0] - rgb[1], rgb[2] - rgb[1]};
}
// Needs 64 bits: with 16-bit samples a chroma difference can reach 131070, whose square is about
// 1.7e10.
inline int64_t ChromaDist(const Lc& p, const Lc& q) {
    const int64_t da = p.a - q.a, db = p.b - q.b;
    return da * da + db * db;
}

// Allocates nothing but evaluates ten candidates per pixel. In lc[d], entry 0 is the pixel itself
// and 1 to 4 are left, right, up and down, the order of kCross; direction 0 is horizontal and 1
// vertical.
template <class T>
void Pixel(const Mosaic<T>& m, int x, int y, T* out) {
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
    // Local ranges: the horizontal candidate along the line, the vertical
    // along the column; the smaller of the two bounds both.
    const auto range = [&](int d, int n0, int n1) {
        const int32_t l = std::max(std::abs(lc[d][0].l - lc[d][n0].l), std::abs(lc[d][0].l - lc[d][n1].l));
        const int64_t c = std::max(ChromaDist(lc[d][0], lc[d][n0]), ChromaDist(lc[d][0], lc[d][n1]));
        return std::pair<int32_t, int64_t>{l, c};
    };
    const auto [lH, cH] = range(0, 1, 2);
    const auto [lV, cV] = range(1, 3, 4);
    // If the horizontal candidate varies by at most 6 along its line and the vertical by 30 along
    // its column, both are judged against 6. The comparison below is inclusive, so flat areas with
    // zero limits still count all four neighbours.
    const int32_t epsL = std::min(lH, lV);
    const int64_t epsC = std::min(cH, cV);
    int homogeneity[2] = {0, 0};
    for (int d = 0; d < 2; ++d)
        for (int n = 1; n < 5; ++n)
            if (std::abs(lc[d][0].l - lc[d][n].l) <= epsL && ChromaDist(lc[d][0], lc[d][n]) <= epsC)
                ++homogeneity[d];
    for (int c = 0; c < 3; ++c) {
        // The direction with more similar neighbours wins outright; equal counts give the mean,
        // rounded down.
        const int32_t v = homogeneity[0] > homogeneity[1]   ? centre[0][c]
                          : homogeneity[1] > homogeneity[0] ? centre[1][c]
                                                            : (centre[0][c] + centre[1][c]) >> 1;
        out[c] = static_cast<T>(v);
    }
}

// The same rules with every green, colour difference and candidate
// computed once per pixel rather than once per reading pixel. A mirrored
// position's green and candidate equal those of the position it mirrors to
// (reflection keeps the parity and the rules are symmetric in their two
// neighbours), so rows of greens and candidates are kept for real
// positions only, one mirrored column at each end. Needs at least two
// columns and two lines; a ring of five green rows and three candidate
// rows walks down the area.
template <class T>
class RowPipeline {
public:
    // Keeps a reference to m, which must outlive this object. The column table covers x from -3 to
    // w + 2, stored with an offset of 3, so the inner loops look mirrored columns up instead of
    // computing them.
    explicit RowPipeline(const Mosaic<T>& m)
        : m_(m)
        , w_(m.w)
        , pad_(static_cast<size_t>(m.w) + 2)
        , mx_(static_cast<size_t>(m.w) + 6) {
        for (int x = -3; x < w_ + 3; ++x)
            mx_[static_cast<size_t>(x + 3)] = Mosaic<T>::Mirror(x, w_);
        for (int d = 0; d < 2; ++d) {
            green_[d].assign(5 * static_cast<size_t>(w_), 0);
            diff_[d].assign(5 * pad_, 0);
            rgb_[d].assign(3 * 3 * static_cast<size_t>(w_), 0);
            lc_[d].assign(3 * pad_, Lc{0, 0, 0});
        }
    }

    void Line(int y, T* out) {
        // Line y needs candidates of y - 1 to y + 1, and these need greens of y - 2 to y + 2,
        // which is what sizes the rings at three and five. Neighbouring lines fall into different
        // slots, so none of the three overwrites another. Going downwards, each later line adds at
        // most one new candidate row.
        const int up = Mosaic<T>::Mirror(y - 1, m_.h), down = Mosaic<T>::Mirror(y + 1, m_.h);
        Candidates(up);
        Candidates(y);
        Candidates(down);
        const Lc* c[2][3];
        const int32_t* centre[2];
        for (int d = 0; d < 2; ++d) {
            c[d][0] = CandLc(d, y);
            c[d][1] = CandLc(d, up);
            c[d][2] = CandLc(d, down);
            centre[d] = &rgb_[d][static_cast<size_t>(y % 3) * 3 * w_];
        }
        for (int x = 0; x < w_; ++x) {
            Lc lc[2][5];
            for (int d = 0; d < 2; ++d) {
                lc[d][0] = c[d][0][x];
                // At x = 0 this reads index -1, the mirrored column that Candidates stored ahead
                // of the row; x + 1 at the last column reads the one behind it.
                lc[d][1] = c[d][0][x - 1];
                lc[d][2] = c[d][0][x + 1];
                lc[d][3] = c[d][1][x];
                lc[d][4] = c[d][2][x];
            }
            const auto range = [&](int d, int n0, int n1) {
                const int32_t l =
                    std::max(std::abs(lc[d][0].l - lc[d][n0].l), std::abs(lc[d][0].l - lc[d][n1].l));
                const int64_t cd = std::max(ChromaDist(lc[d][0], lc[d][n0]), ChromaDist(lc[d][0], lc[d][n1]));
                return std::pair<int32_t, int64_t>{l, cd};
            };
            const auto [lH, cH] = range(0, 1, 2);
            const auto [lV, cV] = range(1, 3, 4);
            const int32_t epsL = std::min(lH, lV);
            const int64_t epsC = std::min(cH, cV);
            int homogeneity[2] = {0, 0};
            for (int d = 0; d < 2; ++d)
                for (int n = 1; n < 5; ++n)
                    if (std::abs(lc[d][0].l - lc[d][n].l) <= epsL && ChromaDist(lc[d][0], lc[d][n]) <= epsC)
                        ++homogeneity[d];
            const int32_t* h = centre[0] + 3 * x;
            const int32_t* v = centre[1] + 3 * x;
            for (int k = 0; k < 3; ++k) {
                const int32_t r = homogeneity[0] > homogeneity[1]   ? h[k]
                                  : homogeneity[1] > homogeneity[0] ? v[k]
                                                                    : (h[k] + v[k]) >> 1;
                out[3 * x + k] = static_cast<T>(r);
            }
        }
    }

private:
    const T* Row(int y) const {
        return reinterpret_cast<const T*>(m_.base + m_.step * Mosaic<T>::Mirror(y, m_.h));
    }
    int Mx(int x) const { return mx_[static_cast<size_t>(x + 3)]; }
    // Candidate Lc of real line y, direction d, indexable from -1 to w.
    const Lc* CandLc(int d, int y) const { return &lc_[d][static_cast<size_t>(y % 3) * pad_ + 1]; }
    // The + 1 skips the left mirrored column, so the result can be indexed from -1 to w.
    const int32_t* DiffRow(int d, int y) const { return &diff_[d][static_cast<size_t>(y % 5) * pad_ + 1]; }

    // Greens and colour differences of real line y in both directions.
    void Greens(int y) {
        // The tag names the line held in the slot, so a row already present is not computed again.
        int& tag = greenTag_[y % 5];
        if (tag == y)
            return;
        tag = y;
        const T* s = Row(y);
        const T *u1 = Row(y - 1), *d1 = Row(y + 1), *u2 = Row(y - 2), *d2 = Row(y + 2);
        int32_t* gH = &green_[0][static_cast<size_t>(y % 5) * w_];
        int32_t* gV = &green_[1][static_cast<size_t>(y % 5) * w_];
        int32_t* dH = &diff_[0][static_cast<size_t>(y % 5) * pad_ + 1];
        int32_t* dV = &diff_[1][static_cast<size_t>(y % 5) * pad_ + 1];
        for (int x = 0; x < w_; ++x) {
            const int32_t p = s[x];
            int32_t h = p, v = p;
            if (m_.Colour(x, y) != 1) {
                // Must stay equal to Mosaic::Green, term for term, or the two paths would give
                // different pixels.
                h = m_.Clamp((2 * (s[Mx(x - 1)] + s[Mx(x + 1)]) + 2 * p - s[Mx(x - 2)] - s[Mx(x + 2)]) >> 2);
                v = m_.Clamp((2 * (u1[x] + d1[x]) + 2 * p - u2[x] - d2[x]) >> 2);
            }
            gH[x] = h;
            gV[x] = v;
            dH[x] = p - h;
            dV[x] = p - v;
        }
        // Done after the loop, because the columns copied from (1 and w - 2) are filled in there.
        dH[-1] = dH[Mx(-1)];
        dH[w_] = dH[Mx(w_)];
        dV[-1] = dV[Mx(-1)];
        dV[w_] = dV[Mx(w_)];
    }

    // Both directions' candidates of real line y.
    void Candidates(int y) {
        int& tag = candTag_[y % 3];
        if (tag == y)
            return;
        tag = y;
        const int up = Mosaic<T>::Mirror(y - 1, m_.h), down = Mosaic<T>::Mirror(y + 1, m_.h);
        // The greens and differences of all three lines must be in the ring before any candidate
        // below reads them.
        Greens(up);
        Greens(y);
        Greens(down);
        const T* s = Row(y);
        for (int d = 0; d < 2; ++d) {
            const int32_t* g = &green_[d][static_cast<size_t>(y % 5) * w_];
            const int32_t *dc = DiffRow(d, y), *du = DiffRow(d, up), *dd = DiffRow(d, down);
            int32_t* rgbRow = &rgb_[d][static_cast<size_t>(y % 3) * 3 * w_];
            Lc* lcRow = &lc_[d][static_cast<size_t>(y % 3) * pad_ + 1];
            for (int x = 0; x < w_; ++x) {
                int32_t* rgb = rgbRow + 3 * x;
                const int c = m_.Colour(x, y);
                rgb[1] = g[x];
                if (c == 1) {
                    const int lineColour = m_.Colour(x + 1, y);
                    rgb[lineColour] = m_.Clamp(g[x] + (dc[x - 1] + dc[x + 1]) / 2);
                    rgb[2 - lineColour] = m_.Clamp(g[x] + (du[x] + dd[x]) / 2);
                } else {
                    rgb[c] = s[x];
                    rgb[2 - c] = m_.Clamp(g[x] + (du[x - 1] + du[x + 1] + dd[x - 1] + dd[x + 1]) / 4);
                }
                lcRow[x] = ToLc(rgb);
            }
            lcRow[-1] = lcRow[Mx(-1)];
            lcRow[w_] = lcRow[Mx(w_)];
        }
    }

    const Mosaic<T>& m_;
    int w_;
    size_t pad_;
    std::vector<int> mx_;
    std::vector<int32_t> green_[2], diff_[2], rgb_[2];
    std::vector<Lc> lc_[2];
    // Real lines start at 0, so -1 marks a slot as empty.
    int greenTag_[5] = {-1, -1, -1, -1, -1};
    int candTag_[3] = {-1, -1, -1};
};

template <class T>
IppStatus Demosaic(const T* src, IppiRect roi, IppiSize size, int srcStep, T* dst, int dstStep,
                   IppiBayerGrid grid, const T* buffer, int bits) {
    if (!src || !dst || !buffer)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1 || roi.x < 0 || roi.y < 0 || roi.x + roi.width > size.width ||
        roi.y + roi.height > size.height)
        return ippStsSizeErr;
    if (srcStep < static_cast<int>(sizeof(T)) * size.width ||
        dstStep < 3 * static_cast<int>(sizeof(T)) * roi.width)
        return ippStsStepErr;
    // Also keeps the index into kColour in range.
    if (grid < 0 || grid > 3)
        return ippStsBadArgErr;
    // Starts at the area's corner, so grid describes the colours from that corner on, and reads
    // past the area mirror back into it even where the image goes on.
    const auto* base = reinterpret_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(roi.y) * srcStep +
                       static_cast<ptrdiff_t>(roi.x) * sizeof(T);
    const Mosaic<T> m{base, srcStep, roi.width, roi.height, static_cast<int>(grid), (int32_t(1) << bits) - 1};
    const auto line = [&](int y) {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep);
    };
    // With one column or line every mirrored read lands on the same sample, so parity is lost and
    // the cached rows would not match the direct rules.
    if (roi.width >= 2 && roi.height >= 2) {
        // The constructor makes all the allocations, so a failure comes before any line has been
        // written.
        try {
            RowPipeline<T> rows(m);
            for (int y = 0; y < roi.height; ++y)
                rows.Line(y, line(y));
            return ippStsNoErr;
        } catch (const std::bad_alloc&) {
            // Without room for the rows every pixel is computed on its own.
        }
    }
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x)
            Pixel(m, x, y, line(y) + 3 * x);
    return ippStsNoErr;
}

} // namespace

// The last argument is the bit depth, which sets the clamp to 255 here and to 65535 in the 16-bit
// function.
IppStatus ippiDemosaicAHD_8u_C1C3R(const Ipp8u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                   Ipp8u* pDst, int dstStep, IppiBayerGrid grid, Ipp8u* pBuffer, int) {
    return Demosaic(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, 8);
}

IppStatus ippiDemosaicAHD_16u_C1C3R(const Ipp16u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                    Ipp16u* pDst, int dstStep, IppiBayerGrid grid, Ipp16u* pBuffer, int) {
    return Demosaic(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, 16);
}
