#include "ipp/ipp_demosaic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Colour of (x & 1, y & 1) by grid: 0 red, 1 green, 2 blue.
constexpr int kColour[4][4] = {
    {2, 1, 1, 0}, // B G / G R
    {0, 1, 1, 2}, // R G / G B
    {1, 2, 0, 1}, // G B / R G
    {1, 0, 2, 1}, // G R / B G
};

template <class T>
struct Mosaic {
    const uint8_t* base;
    ptrdiff_t step;
    int w, h, grid;
    int32_t max;

    static int Mirror(int i, int n) {
        if (n == 1)
            return 0;
        while (i < 0 || i >= n)
            i = i < 0 ? -i : 2 * n - 2 - i;
        return i;
    }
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
        const int32_t a = S(x - dx, y - dy), b = S(x + dx, y + dy);
        const int32_t aa = S(x - 2 * dx, y - 2 * dy), bb = S(x + 2 * dx, y + 2 * dy);
        return Clamp((2 * (a + b) + 2 * p - aa - bb) >> 2);
    }
    int32_t Diff(int x, int y, int dx, int dy) const { return S(x, y) - Green(x, y, dx, dy); }

    // The candidate R, G, B of (x, y) for one direction.
    void Candidate(int x, int y, int dx, int dy, int32_t rgb[3]) const {
        const int c = Colour(x, y);
        const int32_t g = Green(x, y, dx, dy);
        rgb[1] = g;
        if (c == 1) {
            const int lineColour = Colour(x + 1, y);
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

struct Lc {
    int32_t l, a, b;
};

inline Lc ToLc(const int32_t rgb[3]) {
    return {rgb[0] + 2 * rgb[1] + rgb[2], rgb[0] - rgb[1], rgb[2] - rgb[1]};
}
inline int64_t ChromaDist(const Lc& p, const Lc& q) {
    const int64_t da = p.a - q.a, db = p.b - q.b;
    return da * da + db * db;
}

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
    const int32_t epsL = std::min(lH, lV);
    const int64_t epsC = std::min(cH, cV);
    int homogeneity[2] = {0, 0};
    for (int d = 0; d < 2; ++d)
        for (int n = 1; n < 5; ++n)
            if (std::abs(lc[d][0].l - lc[d][n].l) <= epsL && ChromaDist(lc[d][0], lc[d][n]) <= epsC)
                ++homogeneity[d];
    for (int c = 0; c < 3; ++c) {
        const int32_t v = homogeneity[0] > homogeneity[1]   ? centre[0][c]
                          : homogeneity[1] > homogeneity[0] ? centre[1][c]
                                                            : (centre[0][c] + centre[1][c]) >> 1;
        out[c] = static_cast<T>(v);
    }
}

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
    if (grid < 0 || grid > 3)
        return ippStsBadArgErr;
    const auto* base = reinterpret_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(roi.y) * srcStep +
                       static_cast<ptrdiff_t>(roi.x) * sizeof(T);
    const Mosaic<T> m{base, srcStep, roi.width, roi.height, static_cast<int>(grid), (int32_t(1) << bits) - 1};
    for (int y = 0; y < roi.height; ++y) {
        T* line = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep);
        for (int x = 0; x < roi.width; ++x)
            Pixel(m, x, y, line + 3 * x);
    }
    return ippStsNoErr;
}

} // namespace

IppStatus ippiDemosaicAHD_8u_C1C3R(const Ipp8u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                   Ipp8u* pDst, int dstStep, IppiBayerGrid grid, Ipp8u* pBuffer, int) {
    return Demosaic(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, 8);
}

IppStatus ippiDemosaicAHD_16u_C1C3R(const Ipp16u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                    Ipp16u* pDst, int dstStep, IppiBayerGrid grid, Ipp16u* pBuffer, int) {
    return Demosaic(pSrc, srcRoi, srcSize, srcStep, pDst, dstStep, grid, pBuffer, 16);
}
