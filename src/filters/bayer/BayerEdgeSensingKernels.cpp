// Edge-sensing Bayer kernels in stages, each a parallel region: the frame,
// green inside the frame, red and blue from colour differences, and the
// optional sharpening. A colour difference is always the site's own sample
// minus its green value, neither of which the later stages change, so the
// differences are formed where they are needed.
#include "filters/bayer/BayerKernels.h"

#include "filters/bayer/BayerEdgeSensingRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace zk {
namespace {

// Colour of (x & 1, y & 1) by parity: 0 red, 1 green, 2 blue.
constexpr int kColour[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 2, 0, 1}};

template <class T>
struct Planes {
    const uint8_t* src;
    ptrdiff_t srcPitch;
    uint8_t* dst[3]; // red, green, blue
    ptrdiff_t dstPitch;
    int step; // samples
    int w, h, parity;
    int64_t max;

    int Colour(int x, int y) const { return kColour[parity & 3][(x & 1) + 2 * (y & 1)]; }
    int32_t S(int x, int y) const { return reinterpret_cast<const T*>(src + srcPitch * y)[x]; }
    T& D(int c, int x, int y) const {
        return reinterpret_cast<T*>(dst[c] + dstPitch * y)[static_cast<ptrdiff_t>(x) * step];
    }
    int32_t G(int x, int y) const { return D(1, x, y); }
    T Clamp(int64_t v) const { return static_cast<T>(std::clamp<int64_t>(v, 0, max)); }
};

// Mean of the samples at the given offsets that lie inside the image.
template <class T>
[[gnu::always_inline]] inline int32_t NeighbourMean(const Planes<T>& p, int x, int y, const int (*offsets)[2],
                                                    int count) {
    int32_t sum = 0, n = 0;
    for (int i = 0; i < count; ++i) {
        const int nx = x + offsets[i][0], ny = y + offsets[i][1];
        if (nx < 0 || ny < 0 || nx >= p.w || ny >= p.h)
            continue;
        sum += p.S(nx, ny);
        ++n;
    }
    switch (n) {
    case 0:
        return 0;
    case 1:
        return sum;
    case 2:
        return sum >> 1;
    case 3:
        return sum / 3;
    default:
        return sum >> 2;
    }
}

template <class T>
[[gnu::always_inline]] inline void FramePixel(const Planes<T>& p, int x, int y) {
    static constexpr int kCross[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    static constexpr int kHoriz[2][2] = {{-1, 0}, {1, 0}};
    static constexpr int kVert[2][2] = {{0, -1}, {0, 1}};
    static constexpr int kDiag[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const int c = p.Colour(x, y);
    int32_t v[3];
    v[c] = p.S(x, y);
    if (c == 1) {
        // The colour of this line from left and right, the other from above and below.
        const int lineColour = p.Colour(x + 1, y);
        v[lineColour] = NeighbourMean(p, x, y, kHoriz, 2);
        v[2 - lineColour] = NeighbourMean(p, x, y, kVert, 2);
    } else {
        v[1] = NeighbourMean(p, x, y, kCross, 4);
        v[2 - c] = NeighbourMean(p, x, y, kDiag, 4);
    }
    for (int k = 0; k < 3; ++k)
        p.D(k, x, y) = static_cast<T>(v[k]);
}

// One whole line of the frame: FramePixel's values, with the line's
// neighbours known once instead of tested per sample. Only the first and
// last columns miss a neighbour to the side.
template <class T>
void FrameLine(const Planes<T>& p, int y) {
    const int w = p.w;
    const auto row = [&](int r) { return reinterpret_cast<const T*>(p.src + p.srcPitch * r); };
    const T* c = row(y);
    const T* u = y > 0 ? row(y - 1) : nullptr;
    const T* d = y + 1 < p.h ? row(y + 1) : nullptr;
    const T* o = u ? u : d; // the one line beside it when only one exists
    FramePixel(p, 0, y);
    if (w > 1)
        FramePixel(p, w - 1, y);
    for (int x = 1; x < w - 1; ++x) {
        const int colour = p.Colour(x, y);
        const int32_t l = c[x - 1], r = c[x + 1];
        int32_t v[3];
        v[colour] = c[x];
        if (colour == 1) {
            const int lineColour = p.Colour(x + 1, y);
            v[lineColour] = (l + r) >> 1;
            v[2 - lineColour] = u && d ? (u[x] + d[x]) >> 1 : o ? o[x] : 0;
        } else if (u && d) {
            v[1] = (l + r + u[x] + d[x]) >> 2;
            v[2 - colour] = (u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1]) >> 2;
        } else if (o) {
            v[1] = (l + r + o[x]) / 3;
            v[2 - colour] = (o[x - 1] + o[x + 1]) >> 1;
        } else {
            v[1] = (l + r) >> 1;
            v[2 - colour] = 0;
        }
        for (int k = 0; k < 3; ++k)
            p.D(k, x, y) = static_cast<T>(v[k]);
    }
}

// The frame's four columns on a line with a line above and below (y from
// 2 to h - 3): FramePixel's values, only the outer columns missing a side.
template <class T>
void FrameColumns(const Planes<T>& p, int y) {
    const int w = p.w;
    if (w < 4) {
        for (int x = 0; x < w; ++x)
            FramePixel(p, x, y);
        return;
    }
    const auto row = [&](int r) { return reinterpret_cast<const T*>(p.src + p.srcPitch * r); };
    const T *c = row(y), *u = row(y - 1), *d = row(y + 1);
    for (int x : {0, 1, w - 2, w - 1}) {
        const bool left = x > 0, right = x < w - 1;
        const int colour = p.Colour(x, y);
        int32_t v[3];
        v[colour] = c[x];
        if (colour == 1) {
            const int lineColour = p.Colour(x + 1, y);
            v[lineColour] = left && right ? (c[x - 1] + c[x + 1]) >> 1 : left ? c[x - 1] : c[x + 1];
            v[2 - lineColour] = (u[x] + d[x]) >> 1;
        } else {
            const int32_t side = (left ? c[x - 1] : 0) + (right ? c[x + 1] : 0);
            const int32_t diag = (left ? u[x - 1] + d[x - 1] : 0) + (right ? u[x + 1] + d[x + 1] : 0);
            if (left && right) {
                v[1] = (side + u[x] + d[x]) >> 2;
                v[2 - colour] = diag >> 2;
            } else {
                v[1] = (side + u[x] + d[x]) / 3;
                v[2 - colour] = diag >> 1;
            }
        }
        for (int k = 0; k < 3; ++k)
            p.D(k, x, y) = static_cast<T>(v[k]);
    }
}

template <class T>
void BorderBilinear(const Planes<T>& p) {
#pragma omp parallel sections if (kBayerParallel)
    {
#pragma omp section
        for (int y : {0, 1, p.h - 2, p.h - 1})
            FrameLine(p, y);
#pragma omp section
        for (int y = 2; y < p.h - 2; ++y)
            FrameColumns(p, y);
    }
}

template <class T, bool Gradient>
void Green(const Planes<T>& p) {
#pragma omp parallel for schedule(static) if (kBayerParallel)
    for (int y = 2; y < p.h - 2; ++y)
        for (int x = 2; x < p.w - 2; ++x) {
            const int c = p.Colour(x, y);
            const int32_t P = p.S(x, y);
            if (c == 1) {
                p.D(1, x, y) = static_cast<T>(P);
                continue;
            }
            p.D(c, x, y) = static_cast<T>(P);
            const int32_t gl = p.S(x - 1, y), gr = p.S(x + 1, y), gu = p.S(x, y - 1), gd = p.S(x, y + 1);
            if constexpr (!Gradient) {
                const int32_t dH = std::abs(((p.S(x - 2, y) + p.S(x + 2, y)) >> 1) - P);
                const int32_t dV = std::abs(((p.S(x, y - 2) + p.S(x, y + 2)) >> 1) - P);
                int32_t g;
                if (dH < dV)
                    g = (gl + gr) >> 1;
                else if (dH == dV)
                    g = (gu + gd + gl + gr) >> 2;
                else
                    g = (gu + gd) >> 1;
                p.D(1, x, y) = static_cast<T>(g);
            } else {
                const int32_t lh = 2 * P - p.S(x - 2, y) - p.S(x + 2, y);
                const int32_t lv = 2 * P - p.S(x, y - 2) - p.S(x, y + 2);
                const int32_t gradH = std::abs(gl - gr) + std::abs(lh);
                const int32_t gradV = std::abs(gu - gd) + std::abs(lv);
                const int64_t g = gradV > gradH ? ((gl + gr) >> 1) + (lh >> 2) : ((gu + gd) >> 1) + (lv >> 2);
                p.D(1, x, y) = p.Clamp(g);
            }
        }
}

template <class T>
void ColourDifferences(const Planes<T>& p) {
    const auto diff = [&](int x, int y) { return p.S(x, y) - p.G(x, y); };
#pragma omp parallel for schedule(static) if (kBayerParallel)
    for (int y = 2; y < p.h - 2; ++y)
        for (int x = 2; x < p.w - 2; ++x) {
            const int c = p.Colour(x, y);
            const int32_t g = p.G(x, y);
            if (c == 1) {
                const int lineColour = p.Colour(x + 1, y);
                p.D(lineColour, x, y) = p.Clamp(g + (diff(x - 1, y) + diff(x + 1, y)) / 2);
                p.D(2 - lineColour, x, y) = p.Clamp(g + (diff(x, y - 1) + diff(x, y + 1)) / 2);
            } else {
                p.D(2 - c, x, y) = p.Clamp(
                    g +
                    (diff(x - 1, y - 1) + diff(x + 1, y - 1) + diff(x - 1, y + 1) + diff(x + 1, y + 1)) / 4);
            }
        }
}

template <class T>
void Sharpen(const Planes<T>& p, const int32_t* table) {
    const int64_t m = p.max;
#pragma omp parallel for schedule(static) if (kBayerParallel)
    for (int y = 2; y < p.h - 2; ++y)
        for (int x = 2; x < p.w - 2; ++x) {
            int64_t l = (4 * p.S(x, y) - p.S(x - 2, y) - p.S(x + 2, y) - p.S(x, y - 1) - p.S(x, y + 1)) >> 2;
            l = std::clamp<int64_t>(l, -m - 1, m);
            const int32_t t = static_cast<int16_t>(table[l + m] & 0xFFFF);
            for (int k = 0; k < 3; ++k)
                p.D(k, x, y) = p.Clamp(int64_t(p.D(k, x, y)) + t);
        }
}

// 8-bit output with blue, green and red next to each other at step 3 or 4:
// after the frame, bands of lines one line at a time, the colour
// differences (sample minus green) kept for three lines, the one converted
// and its neighbours, so that they are formed while the samples are cached.
bool Interleaved(const Planes<uint8_t>& p) {
    return (p.step == 3 || p.step == 4) && p.dst[1] == p.dst[2] + 1 && p.dst[0] == p.dst[2] + 2;
}

// First column of line y holding red or blue: a line of differences keeps
// only these sites, column FirstColour + 2 i at index i (green sites differ
// by 0).
int FirstColour(const Planes<uint8_t>& p, int y) {
    return p.Colour(0, y) == 1 ? 1 : 0;
}

// Colour differences of line y into out: green from the frame on the
// frame, by the edge-sensing rule inside it.
void DiffLine(const Planes<uint8_t>& p, int y, int16_t* out) {
    static constexpr int kCross[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    const int w = p.w, first = FirstColour(p, y);
    const auto at = [&](int x) -> int16_t& { return out[(x - first) >> 1]; };
    // The frame's green as FramePixel forms it (not read back from the
    // output, which another thread may be writing).
    const auto frame = [&](int x) {
        at(x) = static_cast<int16_t>(p.S(x, y) - NeighbourMean(p, x, y, kCross, 4));
    };
    if (w < 4 || y < 1 || y >= p.h - 1) {
        for (int x = first; x < w; x += 2)
            frame(x);
        return;
    }
    // With lines above and below only the outer columns miss a neighbour.
    const uint8_t* c = p.src + p.srcPitch * y;
    const uint8_t *u = c - p.srcPitch, *d = c + p.srcPitch;
    const auto inner = [&](int x) {
        at(x) = static_cast<int16_t>(c[x] - ((c[x - 1] + c[x + 1] + u[x] + d[x]) >> 2));
    };
    // Columns 0 and w - 1 miss a side; with w >= 4 they and 1, w - 2 differ.
    const auto edge = [&](int x) {
        if (((x - first) & 1) == 0)
            (x == 0 || x == w - 1) ? frame(x) : inner(x);
    };
    for (int x : {0, 1, w - 2, w - 1})
        edge(x);
    if (y < 2 || y >= p.h - 2) {
        for (int x = first + 2; x < w - 2; x += 2)
            inner(x);
        return;
    }
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k)
        rows[k] = p.src + p.srcPitch * (y - 2 + k);
    for (int x = edgerows::Green_8u(rows, w, first, out); x < w - 2; x += 2) {
        const int32_t P = c[x];
        const int32_t h = c[x - 1] + c[x + 1], v = rows[1][x] + rows[3][x];
        const int32_t dH = std::abs(((c[x - 2] + c[x + 2]) >> 1) - P);
        const int32_t dV = std::abs(((rows[0][x] + rows[4][x]) >> 1) - P);
        at(x) = static_cast<int16_t>(P - (dH < dV ? h >> 1 : dH == dV ? (h + v) >> 2 : v >> 1));
    }
}

// Blue, green and red of interior line y; diff holds lines y - 1 .. y + 1.
void ColourLine(const Planes<uint8_t>& p, int y, const int16_t* const* diff) {
    const uint8_t* raw = p.src + p.srcPitch * y;
    uint8_t* dst = p.dst[2] + p.dstPitch * y;
    const int first = FirstColour(p, y);
    const int lineColour = p.Colour(first, y); // 0 red, 2 blue
    const int32_t max = static_cast<int32_t>(p.max);
    const auto clamp = [&](int32_t v) { return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, max)); };
    // Channel of the line's colour in the pixel: red at +2, blue at +0.
    const int own = lineColour == 0 ? 2 : 0, other = 2 - own;
    // The difference at column x of line y (own) or of the lines beside it
    // (their colour sites sit at the other columns).
    const int16_t *du = diff[0], *dc = diff[1], *dd = diff[2];
    const auto mine = [&](int x) { return int32_t(dc[(x - first) >> 1]); };
    const auto above = [&](int x) { return int32_t(du[(x - 1 + first) >> 1]); };
    const auto below = [&](int x) { return int32_t(dd[(x - 1 + first) >> 1]); };
    for (int x = edgerows::Colour_8u(raw, diff, p.w, lineColour == 0, first, static_cast<uint8_t>(max), dst,
                                     p.step);
         x < p.w - 2; ++x) {
        uint8_t* q = dst + static_cast<ptrdiff_t>(x) * p.step;
        if (((x - first) & 1) != 0) {
            const int32_t g = raw[x];
            q[1] = static_cast<uint8_t>(g);
            q[own] = clamp(g + (mine(x - 1) + mine(x + 1)) / 2);
            q[other] = clamp(g + (above(x) + below(x)) / 2);
        } else {
            const int32_t g = raw[x] - mine(x);
            q[1] = static_cast<uint8_t>(g);
            q[own] = raw[x];
            q[other] = clamp(g + (above(x - 1) + above(x + 1) + below(x - 1) + below(x + 1)) / 4);
        }
    }
}

void RunInterleaved(const Planes<uint8_t>& p) {
    // The frame's first and last two lines with the first and last band,
    // its columns with each line, while the samples are cached.
    constexpr int kBand = 64;
    const int first = 2, last = p.h - 2;
    const int bands = (last - first + kBand - 1) / kBand;
    if (bands <= 0) {
        for (int y = 0; y < p.h; ++y)
            FrameLine(p, y);
        return;
    }
#pragma omp parallel if (kBayerParallel)
    {
        // Three lines of colour-site differences, a vector's reach beyond
        // the last site spare.
        const size_t length = static_cast<size_t>(p.w) / 2 + 1;
        std::vector<int16_t> ring(length * 3);
        const auto line = [&](int y) { return ring.data() + static_cast<size_t>(y % 3) * length; };
        // The line after this thread's last band: when its next band starts
        // there, the ring already holds the band's first two lines.
        int next = -1;
#pragma omp for schedule(static)
        for (int band = 0; band < bands; ++band) {
            const int y0 = first + band * kBand, y1 = std::min(y0 + kBand, last);
            if (band == 0) {
                FrameLine(p, 0);
                FrameLine(p, 1);
            }
            if (y0 != next) {
                DiffLine(p, y0 - 1, line(y0 - 1));
                DiffLine(p, y0, line(y0));
            }
            for (int y = y0; y < y1; ++y) {
                DiffLine(p, y + 1, line(y + 1));
                const int16_t* diff[3] = {line(y - 1), line(y), line(y + 1)};
                ColourLine(p, y, diff);
                FrameColumns(p, y);
            }
            next = y1;
            if (band == bands - 1) {
                FrameLine(p, p.h - 2);
                FrameLine(p, p.h - 1);
            }
        }
    }
}

template <class T, bool Plus>
void Run(const void* src, int srcPitch, int bits, int parity, void* r, void* g, void* b, int dstPitch,
         int step, const int32_t* table, bool sharpenOn, int w, int h) {
    Planes<T> p{static_cast<const uint8_t*>(src),
                srcPitch,
                {static_cast<uint8_t*>(r), static_cast<uint8_t*>(g), static_cast<uint8_t*>(b)},
                dstPitch,
                step,
                w,
                h,
                parity & 3,
                (int64_t(1) << std::clamp(bits, 1, 16)) - 1};
    if constexpr (std::is_same_v<T, uint8_t> && !Plus) {
        if (Interleaved(p)) {
            RunInterleaved(p);
            return;
        }
    }
    BorderBilinear(p);
    Green<T, Plus>(p);
    ColourDifferences(p);
    if (Plus && sharpenOn && table)
        Sharpen(p, table);
}

} // namespace

void BayerEdgeSensing(const void* src, int srcPitch, int bits, int parity, void* dstRed, void* dstGreen,
                      void* dstBlue, int dstPitch, int pixelStep, int width, int height, uint64_t, int) {
    if (bits < 9)
        Run<uint8_t, false>(src, srcPitch, bits, parity, dstRed, dstGreen, dstBlue, dstPitch, pixelStep,
                            nullptr, false, width, height);
    else
        Run<uint16_t, false>(src, srcPitch, bits, parity, dstRed, dstGreen, dstBlue, dstPitch, pixelStep / 2,
                             nullptr, false, width, height);
}

void BayerEdgeSensingPlus(const void* src, int srcPitch, int bits, int parity, void* dstRed, void* dstGreen,
                          void* dstBlue, int dstPitch, int pixelStep, const int32_t* sharpenTable,
                          bool sharpenOn, int width, int height, uint64_t, int) {
    if (bits < 9)
        Run<uint8_t, true>(src, srcPitch, bits, parity, dstRed, dstGreen, dstBlue, dstPitch, pixelStep,
                           sharpenTable, sharpenOn, width, height);
    else
        Run<uint16_t, true>(src, srcPitch, bits, parity, dstRed, dstGreen, dstBlue, dstPitch, pixelStep / 2,
                            sharpenTable, sharpenOn, width, height);
}

} // namespace zk
