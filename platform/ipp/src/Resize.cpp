// Resizing with pixel-centre mapping: nearest, linear and (B, C) cubic, and
// the packed 4:2:2 form. The state block holds the sizes and the method;
// the caller's work buffer holds the column tables and one line of
// vertically filtered samples, so a call allocates nothing.
#include "Common.h"
#include "FilterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Maps each destination sample back to source positions and weights, and builds the output row by
// row. An Init call stores sizes and method in a spec, a second call derives the work buffer's
// size from it, and the resize calls check the spec before using both. Nearest goes through index
// tables and byte copies; linear and cubic filter vertically into a line of floats, then
// horizontally. Special ratios take shorter routes chosen by comparing sizes or the computed
// tables. The spec is only read while resizing, but the buffer is overwritten by each call, so
// calls running at once need buffers of their own.
constexpr unsigned kResizeMagic = 0x52535a45u;    // "RSZE"
// A separate mark keeps a 4:2:2 spec from being accepted by the plain calls and the reverse,
// although both use the same struct.
constexpr unsigned kResize422Magic = 0x52343232u; // "R422"

// `dst` is the size of the whole destination, which fixes the mapping; a call may produce just a
// tile of it. `b` and `c` are read by the cubic method alone and are 0 for the others.
struct ResizeSpec {
    unsigned magic;
    int dataType; // ipp8u, ipp16u, or 0 for the 4:2:2 form
    int interpolation;
    IppiSize src;
    IppiSize dst;
    float b, c;
};

// Tables are laid out for this many taps whatever the method, so the buffer size does not depend
// on the interpolation.
constexpr int kMaxTaps = 4;

int Taps(int interpolation) {
    return interpolation == ippCubic ? 4 : interpolation == ippLinear ? 2 : 1;
}

// The (B, C) cubic kernel.
float Cubic(float x, float b, float c) {
    // The kernel is even, so only the distance counts, and it reaches zero at 2, which is why four
    // taps suffice. With b = 0 and c = 0.5 it is 1 at distance 0 and 0 at distance 1, so source
    // samples are reproduced. With b = 1 and c = 0 these are 4/6 and 1/6, which smooths.
    x = std::fabs(x);
    if (x < 1.0f)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2.0f)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    return 0.0f;
}

// The taps of destination position d: source indices (clamped: replicated
// border) and weights, tap k at idx[k * stride] and wt[k * stride].
void Taps(const ResizeSpec& s, int d, int srcLen, int dstLen, int* idx, float* wt,
          std::ptrdiff_t stride = 1) {
    // Centres are mapped to centres. Halving 4 samples to 2 gives positions 0.5 and 2.5; doubling
    // 2 to 4 gives -0.25, 0.25, 0.75 and 1.25. Positions can thus fall outside the source at both
    // ends, and clampIdx brings them back.
    const double pos = (d + 0.5) * static_cast<double>(srcLen) / dstLen - 0.5;
    auto clampIdx = [srcLen](long long i) {
        return static_cast<int>(i < 0 ? 0 : i >= srcLen ? srcLen - 1 : i);
    };
    if (s.interpolation == ippNearest) {
        // Halves go up: halving puts every position at 2d + 0.5, so the odd samples 1, 3, 5 are
        // taken. Classify and Nearest422 meet this pattern again.
        idx[0] = clampIdx(static_cast<long long>(std::floor(pos + 0.5)));
        wt[0] = 1.0f;
        return;
    }
    // It must be floor, not a cast, which would cut toward zero. Position -0.25 gives i0 = -1 and
    // t = 0.75; both linear taps then clamp to sample 0, and their weights 0.25 and 0.75 still add
    // up to 1.
    const double fl = std::floor(pos);
    const float t = static_cast<float>(pos - fl);
    const long long i0 = static_cast<long long>(fl);
    if (s.interpolation == ippLinear) {
        idx[0] = clampIdx(i0);
        idx[stride] = clampIdx(i0 + 1);
        wt[0] = 1.0f - t;
        wt[stride] = t;
        return;
    }
    // Covers i0 - 1 to i0 + 2, at the signed distances t + 1, t, t - 1 and t - 2 from the
    // position.
    for (int k = 0; k < 4; ++k) {
        idx[k * stride] = clampIdx(i0 - 1 + k);
        wt[k * stride] = Cubic(t - static_cast<float>(k - 1), s.b, s.c);
    }
}

// Bytes of work buffer for `channels` samples per pixel at the given sizes.
long long BufferBytes(int srcWidth, int dstWidth, int channels) {
    // An index and a weight for four taps of each destination column, plus one source line of
    // floats: source width 100, destination width 50 and 3 channels need 1600 + 1200 + 64 = 2864
    // bytes. The extra 64 hold the repeated edge samples of the doubling path. The nearest methods
    // lay out their tables differently, but within the same 32 bytes per column.
    return static_cast<long long>(dstWidth) * kMaxTaps * (sizeof(int) + sizeof(float)) +
           static_cast<long long>(srcWidth) * channels * sizeof(float) + 64;
}

// One destination line of a linear (TAPS 2) or cubic (TAPS 4) resize:
// the vertical pass into a line of floats, then the horizontal pass. Tap k
// of output x is at xIdx[k * width + x]. Contiguous samples (CH == PS) and
// one-channel rows run the row kernels, which sum in the same order.
template <class T, int CH, int PS, int TAPS>
void FilterLine(const T* const* rows, const float* yWt, int srcW, const int* xIdx, const float* xWt,
                float* line, T* out, int width) {
    // Without gaps between pixels the row is simply srcW * CH samples to the vertical pass,
    // whatever channel each belongs to.
    if constexpr (CH == PS) {
        if constexpr (sizeof(T) == 1)
            zkipp::kernels::ResizeVertical_8u(rows, yWt, TAPS, line, static_cast<size_t>(srcW) * CH);
        else
            zkipp::kernels::ResizeVertical_16u(rows, yWt, TAPS, line, static_cast<size_t>(srcW) * CH);
    } else {
        for (int x = 0; x < srcW; ++x)
            for (int c = 0; c < CH; ++c) {
                // The source is read with stride PS but `line` is packed with stride CH, so the
                // horizontal pass need not know about the gaps.
                const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(x) * PS + c;
                float v = 0.0f;
                for (int k = 0; k < TAPS; ++k)
                    v += yWt[k] * static_cast<float>(rows[k][e]);
                line[x * CH + c] = v;
            }
    }
    if constexpr (CH == 1 && PS == 1) {
        if constexpr (sizeof(T) == 1)
            zkipp::kernels::ResizeHorizontal_8u(line, static_cast<size_t>(srcW), xIdx, xWt,
                                                static_cast<size_t>(width), TAPS, out,
                                                static_cast<size_t>(width));
        else
            zkipp::kernels::ResizeHorizontal_16u(line, static_cast<size_t>(srcW), xIdx, xWt,
                                                 static_cast<size_t>(width), TAPS, out,
                                                 static_cast<size_t>(width));
        return;
    }
    // Only CH elements of each pixel are written and the rest of its PS elements are left alone.
    // Resize422 relies on this to put Y, U and V into the same rows in separate passes.
    for (int x = 0; x < width; ++x) {
        T* q = out + static_cast<std::ptrdiff_t>(x) * PS;
        for (int c = 0; c < CH; ++c) {
            float v = 0.0f;
            // xIdx counts pixels, hence the factor CH. The weights lie `width` apart, one run of
            // columns per tap, just as ResizePlane asks Taps to store them.
            for (int k = 0; k < TAPS; ++k)
                v += xWt[k * width + x] * line[xIdx[k * width + x] * CH + c];
            q[c] = zkipp::SaturateRound<T>(v);
        }
    }
}

// Linear or cubic resize of CH samples of each pixel, pixels PS elements
// apart, from src (srcW x srcH) into dst at offset; `spec` gives the
// method, (dstW, dstH) the whole destination size of the mapping.
template <class T, int CH, int PS>
void ResizePlane(const ResizeSpec& spec, const T* src, int srcStep, int srcW, int srcH, T* dst, int dstStep,
                 int dstW, int dstH, IppiPoint offset, IppiSize roi, Ipp8u* buffer) {
    // src and dst point at the origins of whole images, and the tile's place is added through
    // `offset`. Taps gets destination positions that include the offset, so tiles made one by one
    // join up exactly as one large call would give them.
    const int taps = Taps(spec.interpolation);
    // The buffer holds the indices, then the weights, then the line. The first two take roi.width
    // * kMaxTaps entries each, but entries are spaced by roi.width, so with linear the second half
    // of each table stays unused.
    int* xIdx = reinterpret_cast<int*>(buffer);
    float* xWt = reinterpret_cast<float*>(xIdx + static_cast<std::ptrdiff_t>(roi.width) * kMaxTaps);
    float* line = xWt + static_cast<std::ptrdiff_t>(roi.width) * kMaxTaps;
    // Linear halving or doubling of whole one-channel byte images in both
    // directions has dyadic weights (1, 1) / 2 or (1, 3) / 4.
    int exact = 0;
    // Tiles are excluded because the exact kernels start at column 0 and produce whole rows.
    if constexpr (sizeof(T) == 1 && CH == 1 && PS == 1)
        if (spec.interpolation == ippLinear && offset.x == 0 && offset.y == 0 && roi.width == dstW &&
            roi.height == dstH) {
            // Both axes must have the ratio. Halving in one direction only falls through to the
            // general filter.
            if (srcW == 2 * dstW && srcH == 2 * dstH)
                exact = 1;
            else if (dstW == 2 * srcW && dstH == 2 * srcH)
                exact = 2;
        }
    // The exact forms need no column table.
    if (!exact)
        for (int x = 0; x < roi.width; ++x)
            Taps(spec, offset.x + x, srcW, dstW, xIdx + x, xWt + x, roi.width);
    // A one-channel doubling whose table repeats with each output pair, the
    // edge indices clamped, runs on the line with its edge samples repeated
    // and the weights of the first pair: the same products in the same order.
    bool twice = false;
    // Number of samples repeated at each end of the line: 1 for linear, 2 for cubic.
    const int pad = taps / 2;
    float evenWt[kMaxTaps], oddWt[kMaxTaps];
    // dstW is at least 2 here, being twice a source width of 1 or more, so the table has both
    // columns of the first pair.
    if constexpr (CH == 1 && PS == 1)
        if (!exact && dstW == 2 * srcW && offset.x == 0 && roi.width == dstW) {
            const int w = roi.width;
            for (int k = 0; k < taps; ++k) {
                evenWt[k] = xWt[k * w];
                oddWt[k] = xWt[k * w + 1];
            }
            twice = true;
            for (int x = 0; x < w && twice; ++x)
                for (int k = 0; k < taps; ++k) {
                    // The index that the padded line implies for this column. For linear, x = 1
                    // and x = 2 both begin at sample 0, and x = 0 begins at -1, clamped to 0.
                    const int i = std::clamp(x / 2 + (x & 1) + k - pad, 0, srcW - 1);
                    const float& wt = (x & 1) ? oddWt[k] : evenWt[k];
                    // Weights are compared bit for bit, since rounding in Taps can make later
                    // pairs differ from the first in the last place. One difference sends the
                    // image to the general filter, so the shortcut cannot change a result.
                    if (xIdx[k * w + x] != i || std::memcmp(&xWt[k * w + x], &wt, sizeof wt) != 0)
                        twice = false;
                }
        }
    for (int y = 0; y < roi.height; ++y) {
        T* out = zkipp::Row(dst, dstStep, offset.y + y) + static_cast<std::ptrdiff_t>(offset.x) * PS;
        if (exact == 1) {
            // Rows 2y and 2y + 1, the weights halves: integer sums give the
            // float result.
            zkipp::kernels::ResizeHalf_8u(
                reinterpret_cast<const uint8_t*>(zkipp::Row(src, srcStep, 2 * y)),
                reinterpret_cast<const uint8_t*>(zkipp::Row(src, srcStep, 2 * y + 1)),
                reinterpret_cast<uint8_t*>(out), static_cast<size_t>(roi.width));
            continue;
        }
        int yIdx[kMaxTaps];
        float yWt[kMaxTaps];
        // Vertical taps are worked out per row with the default stride of 1. Near the top and
        // bottom several of them may clamp to the same row, and then the same pointer appears more
        // than once in `rows`.
        Taps(spec, offset.y + y, srcH, dstH, yIdx, yWt);
        const T* rows[kMaxTaps];
        for (int k = 0; k < taps; ++k)
            rows[k] = zkipp::Row(src, srcStep, yIdx[k]);
        if (twice) {
            float* ext = line;
            const size_t n = static_cast<size_t>(srcW);
            if constexpr (sizeof(T) == 1)
                zkipp::kernels::ResizeVertical_8u(rows, yWt, taps, ext + pad, n);
            else
                zkipp::kernels::ResizeVertical_16u(rows, yWt, taps, ext + pad, n);
            // The filtered samples sit at ext[pad] onwards, and copies of the first and last go on
            // either side, so the kernel can read its outer taps without clamping. This takes srcW
            // + 2 * pad floats, at most 4 more than the line itself; the spare bytes counted in
            // BufferBytes cover them.
            for (int i = 0; i < pad; ++i) {
                ext[i] = ext[pad];
                ext[pad + srcW + i] = ext[pad + srcW - 1];
            }
            if constexpr (sizeof(T) == 1)
                zkipp::kernels::ResizeDoubleRow_8u(ext, evenWt, oddWt, taps, reinterpret_cast<uint8_t*>(out),
                                                   n);
            else
                zkipp::kernels::ResizeDoubleRow_16u(ext, evenWt, oddWt, taps,
                                                    reinterpret_cast<uint16_t*>(out), n);
            continue;
        }
        // The vertical weights are 0.25 and 0.75 in one order or the other, so times 4 they are
        // exactly 1 and 3 and the casts lose nothing. The float line is lent to the kernel as
        // 16-bit scratch space.
        if (exact == 2) {
            // Quarters in each direction: sixteenths, exact in integers too.
            zkipp::kernels::ResizeDouble_8u(reinterpret_cast<const uint8_t*>(rows[0]),
                                            reinterpret_cast<const uint8_t*>(rows[1]),
                                            static_cast<int>(yWt[0] * 4.0f), static_cast<int>(yWt[1] * 4.0f),
                                            reinterpret_cast<uint16_t*>(line),
                                            reinterpret_cast<uint8_t*>(out), static_cast<size_t>(srcW));
            continue;
        }
        // Turns the tap count into a template argument, so FilterLine's inner loops have a length
        // fixed at compile time.
        if (taps == 2)
            FilterLine<T, CH, PS, 2>(rows, yWt, srcW, xIdx, xWt, line, out, roi.width);
        else
            FilterLine<T, CH, PS, 4>(rows, yWt, srcW, xIdx, xWt, line, out, roi.width);
    }
}

// Source pixel of every destination position of [first, first + n) along
// one axis, nearest.
void NearestIndices(const ResizeSpec& s, int first, int n, int srcLen, int dstLen, int* idx) {
    // Taps always stores a weight, so it needs somewhere to put it. One float is enough only
    // because the spec says nearest; another method would write several taps.
    float unused;
    for (int i = 0; i < n; ++i)
        Taps(s, first + i, srcLen, dstLen, idx + i, &unused);
}

// Copies n pixels of E bytes, out pixel x from source pixel idx[x].
template <size_t E, class I>
void CopyPixels(const Ipp8u* in, const I* idx, Ipp8u* out, std::ptrdiff_t n) {
    for (std::ptrdiff_t x = 0; x < n; ++x)
        std::memcpy(out + x * static_cast<std::ptrdiff_t>(E), in + static_cast<std::ptrdiff_t>(idx[x]) * E,
                    E);
}

// Pixels of 3 or 6 bytes move as one 4- or 8-byte word each, the next
// pixel's store overwriting the surplus; the last pixel of the row and
// every pixel read from the source row's last position move exactly.
template <size_t E, class W>
void CopyPixelsOverlapped(const Ipp8u* in, const int* idx, int lastIdx, Ipp8u* out, int n) {
    // The word must hold a whole pixel yet end inside the next one, so that the following store
    // repairs everything spilled.
    static_assert(sizeof(W) > E && sizeof(W) < 2 * E);
    int x = 0;
    // For 3-byte pixels each round reads and writes 4 bytes. Stopping before lastIdx keeps the
    // read within the source row, and x + 1 < n keeps the write within the output. Nearest indices
    // never decrease, so once lastIdx is reached all remaining pixels use it and the exact loop
    // finishes them.
    for (; x + 1 < n && idx[x] < lastIdx; ++x) {
        W w;
        std::memcpy(&w, in + static_cast<std::ptrdiff_t>(idx[x]) * E, sizeof w);
        std::memcpy(out + static_cast<std::ptrdiff_t>(x) * E, &w, sizeof w);
    }
    for (; x < n; ++x)
        std::memcpy(out + static_cast<std::ptrdiff_t>(x) * E, in + static_cast<std::ptrdiff_t>(idx[x]) * E,
                    E);
}

// Byte windows of a general nearest row: for each 16 output bytes, the 32
// source bytes from their lowest one and the picks within them. Returns
// how many leading blocks can run so: every pick within 32 bytes of the
// block's lowest, the window inside the source row.
template <class ByteOffset>
size_t PrepareWindows(ByteOffset off, std::ptrdiff_t outBytes, long long srcRowBytes, int32_t* base,
                      uint8_t* picks) {
    // Window starts are stored as 32-bit integers, so a longer row gets no windows at all.
    if (srcRowBytes > 0x7fffffffLL)
        return 0;
    const size_t blocks = static_cast<size_t>(outBytes / 16);
    for (size_t j = 0; j < blocks; ++j) {
        // Offsets need not rise within a block, as 4:2:2 rows jump between luma and chroma, so the
        // lowest and highest are searched for among all 16.
        long long lo = off(16 * j), hi = lo;
        for (size_t i = 1; i < 16; ++i) {
            lo = std::min(lo, off(16 * j + i));
            hi = std::max(hi, off(16 * j + i));
        }
        // Ends at the first block that does not fit, even if later ones would: callers treat the
        // result as a prefix and copy everything after it by other means.
        if (hi - lo >= 32 || lo + 32 > srcRowBytes)
            return j;
        base[j] = static_cast<int32_t>(lo);
        // Each output byte is picked from one half of the window and marked 0x80 in the other's
        // list. At distance 20 from the lowest byte the first list gets 0x80 and the second 4; at
        // distance 5 they get 5 and 0x80.
        for (size_t i = 0; i < 16; ++i) {
            const long long r = off(16 * j + i) - lo;
            picks[32 * j + i] = static_cast<uint8_t>(r < 16 ? r : 0x80);
            picks[32 * j + 16 + i] = static_cast<uint8_t>(r >= 16 ? r - 16 : 0x80);
        }
    }
    return blocks;
}

// How a nearest row's source indices run.
enum class Pattern { General, Same, Halve, Double };

// Works from the computed indices and not from the sizes, so a tile whose columns happen to run
// evenly also gets the fast copy.
Pattern Classify(const int* idx, int n, int* skip) {
    *skip = 0;
    // Both stay true for a single pixel, which is therefore reported as Same and becomes a plain
    // copy.
    bool same = true, halve = true;
    for (int x = 1; x < n; ++x) {
        same = same && idx[x] == static_cast<long long>(idx[0]) + x;
        halve = halve && idx[x] == static_cast<long long>(idx[0]) + 2LL * x;
    }
    if (same)
        return Pattern::Same;
    if (halve)
        return Pattern::Halve;
    // Doubling, possibly from the second half of a pair.
    const int s = n > 1 && idx[1] != idx[0] ? 1 : 0;
    // Indices 3, 4, 4, 5, 5 start in the middle of a pair: s is 1 and the pairs are checked from
    // the first 4 on. The lone first pixel is not compared with anything, as the caller copies it
    // separately.
    for (int x = s; x < n; ++x)
        if (idx[x] != idx[s] + (x - s) / 2)
            return Pattern::General;
    *skip = s;
    return Pattern::Double;
}

// Nearest resize of whole pixels of E bytes (CH samples of T). The column
// table (and for other ratios than 1, 2 and 1/2 its byte windows) is made
// once per call; a destination row whose source row equals the previous
// one's is a copy of that finished row.
template <class T, int CH>
void NearestPlane(const ResizeSpec& spec, const T* src, int srcStep, T* dst, int dstStep, IppiPoint offset,
                  IppiSize roi, Ipp8u* buffer) {
    // From here on pixels are opaque blocks of E bytes; nearest never looks at sample values.
    constexpr size_t E = sizeof(T) * CH;
    int* xIdx = reinterpret_cast<int*>(buffer);
    NearestIndices(spec, offset.x, roi.width, spec.src.width, spec.dst.width, xIdx);
    int skip = 0;
    const Pattern pattern = Classify(xIdx, roi.width, &skip);
    const size_t rowBytes = static_cast<size_t>(roi.width) * E;
    // Other ratios: byte windows where at least half the row fits them, the
    // rest byte by byte.
    const auto byteOffset = [xIdx](size_t i) {
        return static_cast<long long>(xIdx[i / E]) * static_cast<long long>(E) +
               static_cast<long long>(i % E);
    };
    // One window start per 16 output bytes, then 32 pick bytes for each. With the indices that is
    // at most 17.5 bytes per column for 6-byte pixels, well below the 32 that BufferBytes counts.
    auto* base = reinterpret_cast<int32_t*>(xIdx + roi.width);
    auto* picks = reinterpret_cast<uint8_t*>(base + rowBytes / 16);
    size_t windows = 0;
    if (pattern == Pattern::General) {
        windows =
            PrepareWindows(byteOffset, static_cast<std::ptrdiff_t>(rowBytes),
                           static_cast<long long>(spec.src.width) * static_cast<long long>(E), base, picks);
        // When fewer than half of the row's bytes fall into windows they are dropped altogether,
        // and the row is copied pixel by pixel.
        if (32 * windows < rowBytes)
            windows = 0;
    }
    const Ipp8u* prev = nullptr;
    // Source rows are never negative, so the first row cannot match and `prev` is set before it is
    // read.
    int prevRow = -1;
    for (int y = 0; y < roi.height; ++y) {
        int sy = 0;
        NearestIndices(spec, offset.y + y, 1, spec.src.height, spec.dst.height, &sy);
        Ipp8u* out = reinterpret_cast<Ipp8u*>(zkipp::Row(dst, dstStep, offset.y + y)) +
                     static_cast<std::ptrdiff_t>(offset.x) * E;
        if (sy == prevRow) {
            std::memcpy(out, prev, rowBytes);
            prev = out;
            continue;
        }
        const Ipp8u* in = reinterpret_cast<const Ipp8u*>(zkipp::Row(src, srcStep, sy));
        // Start of the tile's first source pixel, for the patterns that run evenly from there. The
        // general case uses `in`, because its offsets count from the start of the row.
        const Ipp8u* first = in + static_cast<std::ptrdiff_t>(xIdx[0]) * static_cast<std::ptrdiff_t>(E);
        switch (pattern) {
        case Pattern::Same:
            std::memcpy(out, first, rowBytes);
            break;
        case Pattern::Halve:
            zkipp::kernels::NearestPickEven(first, out, static_cast<size_t>(roi.width), E);
            break;
        case Pattern::Double:
            // The unpaired first pixel is copied alone, and the doubling kernel starts at the
            // first complete pair with the remaining width.
            if (skip)
                std::memcpy(out, first, E);
            zkipp::kernels::NearestDouble(in + static_cast<std::ptrdiff_t>(xIdx[skip]) *
                                                   static_cast<std::ptrdiff_t>(E),
                                          out + skip * E, static_cast<size_t>(roi.width - skip), E);
            break;
        case Pattern::General:
            if (windows) {
                zkipp::kernels::GatherBytes(in, base, picks, out, windows);
                // Carries on at the byte where the windows end, which may be in the middle of a
                // pixel; byteOffset therefore maps single bytes.
                for (size_t i = 16 * windows; i < rowBytes; ++i)
                    out[i] = in[byteOffset(i)];
            } else if constexpr (E == 3)
                CopyPixelsOverlapped<3, uint32_t>(in, xIdx, spec.src.width - 1, out, roi.width);
            else if constexpr (E == 6)
                CopyPixelsOverlapped<6, uint64_t>(in, xIdx, spec.src.width - 1, out, roi.width);
            else
                CopyPixels<E>(in, xIdx, out, roi.width);
            break;
        }
        prev = out;
        prevRow = sy;
    }
}

// Nearest resize of packed 4:2:2 rows: luma by the full widths, each
// pair's chroma by the half widths, through one byte table of the whole
// row; halving and doubling run as byte shuffles, other ratios by byte
// windows where they fit, repeated source rows are copies of the finished
// row.
void Nearest422(const ResizeSpec& spec, const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep,
                Ipp8u* buffer) {
    const int sw = spec.src.width, dw = spec.dst.width;
    const std::ptrdiff_t rowBytes = 2 * static_cast<std::ptrdiff_t>(dw);
    // Below 2 sw < 2^32.
    auto* off = reinterpret_cast<uint32_t*>(buffer);
    // Luma is at the even bytes, so output pixel x takes byte 2i of the source.
    for (int x = 0; x < dw; ++x) {
        int i = 0;
        NearestIndices(spec, x, 1, sw, dw, &i);
        off[2 * x] = 2 * static_cast<uint32_t>(i);
    }
    // A group of 4 bytes covers two pixels and has one U at byte 1 and one V at byte 3. Both come
    // from the same source group c, so the chroma of a pair is never mixed from two groups.
    for (int k = 0; k < dw / 2; ++k) {
        int c = 0;
        NearestIndices(spec, k, 1, sw / 2, dw / 2, &c);
        off[4 * k + 1] = 4 * static_cast<uint32_t>(c) + 1;
        off[4 * k + 3] = 4 * static_cast<uint32_t>(c) + 3;
    }
    // Expected offsets of the first groups. Halving takes pixels 1 and 3 (bytes 2 and 6) and the
    // chroma of group 1 (bytes 5 and 7), and advances 8 source bytes for every 4 written. Doubling
    // writes 8 bytes from each group of 4.
    static constexpr std::ptrdiff_t kHalve[4] = {2, 5, 6, 7}, kDouble[8] = {0, 1, 0, 3, 2, 1, 2, 3};
    bool halve = true, twice = true;
    for (std::ptrdiff_t i = 0; i < rowBytes; ++i) {
        halve = halve && off[i] == 8 * (i / 4) + kHalve[i % 4];
        twice = twice && off[i] == 4 * (i / 8) + kDouble[i % 8];
    }
    // The buffer goes on after the 2 * dw offsets with the window starts and the picks, 12.5 bytes
    // per output pixel in all at most.
    auto* base = reinterpret_cast<int32_t*>(off + rowBytes);
    auto* picks = reinterpret_cast<uint8_t*>(base + rowBytes / 16);
    size_t windows = 0;
    if (!halve && !twice) {
        windows = PrepareWindows([off](size_t i) { return static_cast<long long>(off[i]); }, rowBytes,
                                 2LL * sw, base, picks);
        if (32 * windows < static_cast<size_t>(rowBytes))
            windows = 0;
    }
    const Ipp8u* prev = nullptr;
    int prevRow = -1;
    for (int y = 0; y < spec.dst.height; ++y) {
        int sy = 0;
        NearestIndices(spec, y, 1, spec.src.height, spec.dst.height, &sy);
        Ipp8u* out = zkipp::Row(dst, dstStep, y);
        if (sy == prevRow) {
            std::memcpy(out, prev, static_cast<size_t>(rowBytes));
        } else {
            const Ipp8u* in = zkipp::Row(src, srcStep, sy);
            if (halve)
                zkipp::kernels::Nearest422Halve(in, out, static_cast<size_t>(dw / 2));
            else if (twice)
                zkipp::kernels::Nearest422Double(in, out, static_cast<size_t>(dw / 2));
            else {
                // With no windows, the byte copy below starts at 0 and does the whole row.
                zkipp::kernels::GatherBytes(in, base, picks, out, windows);
                CopyPixels<1>(in, off + 16 * windows, out + 16 * windows,
                              rowBytes - 16 * static_cast<std::ptrdiff_t>(windows));
            }
            prevRow = sy;
        }
        prev = out;
    }
}

IppStatus SetupChecks(IppiSize srcSize, IppiSize dstSize) {
    if (srcSize.width < 1 || srcSize.height < 1 || dstSize.width < 1 || dstSize.height < 1)
        return ippStsSizeErr;
    return ippStsNoErr;
}

// Checks the request without creating anything. `cubicAllowed` is false for the 4:2:2 form, which
// has no cubic method, and any antialiasing request other than 0 is refused.
IppStatus GetSize(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                  Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize, bool cubicAllowed) {
    if (!pSpecSize || !pInitBufSize)
        return ippStsNullPtrErr;
    if (const IppStatus st = SetupChecks(srcSize, dstSize))
        return st;
    if (interpolation != ippNearest && interpolation != ippLinear &&
        !(cubicAllowed && interpolation == ippCubic))
        return ippStsInterpolationErr;
    if (antialiasing != 0)
        return ippStsBadArgErr;
    *pSpecSize = static_cast<int>(sizeof(ResizeSpec));
    // Every method reports an initialisation block, so that callers that
    // allocate it always get one.
    *pInitBufSize = 64;
    return ippStsNoErr;
}

IppStatus Init(IppiSize srcSize, IppiSize dstSize, void* pSpec, unsigned magic, int dataType,
               int interpolation, float b, float c) {
    if (!pSpec)
        return ippStsNullPtrErr;
    if (const IppStatus st = SetupChecks(srcSize, dstSize))
        return st;
    // The spec is put together locally and copied in one go after the checks, so a failing call
    // writes nothing to pSpec.
    ResizeSpec s{magic, dataType, interpolation, srcSize, dstSize, b, c};
    std::memcpy(pSpec, &s, sizeof s);
    return ippStsNoErr;
}

// Both public spec types are handled as plain memory holding a ResizeSpec. The callers must still
// test the pointer for null and compare the magic before trusting the fields.
const ResizeSpec* SpecOf(const void* p) {
    return static_cast<const ResizeSpec*>(p);
}

// dstSize may be a tile's size: its width sets the column tables, while the line of floats depends
// on the source width in the spec. A buffer is therefore good for tiles up to that width.
IppStatus BufferSize(const ResizeSpec* spec, unsigned magic, IppiSize dstSize, long long channels,
                     int* pBufSize) {
    if (!spec || !pBufSize)
        return ippStsNullPtrErr;
    if (dstSize.width < 1 || dstSize.height < 1)
        return ippStsSizeErr;
    if (spec->magic != magic)
        return ippStsContextMatchErr;
    // `channels` is wide enough for every unsigned 32-bit count, so a huge one stays positive and
    // is refused here instead of turning negative.
    if (channels < 1 || channels > 4)
        return ippStsBadArgErr;
    const long long bytes = BufferBytes(spec->src.width, dstSize.width, static_cast<int>(channels));
    if (bytes > 0x7fffffffLL)
        return ippStsSizeErr;
    *pBufSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

// Common entry of the plain calls. Pointers, sizes and steps go through Check first, since
// everything after it reads the spec.
template <class T, int CH>
IppStatus Resize(const T* src, int srcStep, T* dst, int dstStep, IppiPoint offset, IppiSize roi,
                 const void* pSpec, Ipp8u* buffer, int dataType, int interpolation, bool bordered,
                 IppiBorderType border) {
    if (const IppStatus st = zkipp::Check({src, dst, pSpec, buffer}, roi, {srcStep, dstStep}))
        return st;
    const ResizeSpec& s = *SpecOf(pSpec);
    // The spec must match the called function in depth and method. The channel count is not
    // recorded, so one spec can serve images of 1, 3 or 4 channels.
    if (s.magic != kResizeMagic || s.dataType != dataType || s.interpolation != interpolation)
        return ippStsContextMatchErr;
    // Replication is the only border there is, because Taps clamps every index into the source.
    if (bordered && border != ippBorderRepl)
        return ippStsBorderErr;
    // The tile has to lie inside the destination size given at Init. dst is the origin of that
    // whole image, not of the tile, as the offset is added when rows are addressed.
    if (offset.x < 0 || offset.y < 0 || offset.x + roi.width > s.dst.width ||
        offset.y + roi.height > s.dst.height)
        return ippStsSizeErr;
    if (interpolation == ippNearest)
        NearestPlane<T, CH>(s, src, srcStep, dst, dstStep, offset, roi, buffer);
    else
        ResizePlane<T, CH, CH>(s, src, srcStep, s.src.width, s.src.height, dst, dstStep, s.dst.width,
                               s.dst.height, offset, roi, buffer);
    return ippStsNoErr;
}

IppStatus Resize422(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiPoint offset, IppiSize roi,
                    const void* pSpec, Ipp8u* buffer, int interpolation, bool bordered,
                    IppiBorderType border) {
    if (const IppStatus st = zkipp::Check({src, dst, pSpec, buffer}, roi, {srcStep, dstStep}))
        return st;
    const ResizeSpec& s = *SpecOf(pSpec);
    if (s.magic != kResize422Magic || s.interpolation != interpolation)
        return ippStsContextMatchErr;
    if (bordered && border != ippBorderRepl)
        return ippStsBorderErr;
    // Tiles are not supported here: the offset must be zero and the size the full one.
    if (offset.x != 0 || offset.y != 0 || roi.width != s.dst.width || roi.height != s.dst.height)
        return ippStsSizeErr;
    if (interpolation == ippNearest) {
        Nearest422(s, src, srcStep, dst, dstStep, buffer);
        return ippStsNoErr;
    }
    const int sw = s.src.width, sh = s.src.height, dw = s.dst.width, dh = s.dst.height;
    // Y: every second byte; U and V: every fourth byte, at half width.
    ResizePlane<Ipp8u, 1, 2>(s, src, srcStep, sw, sh, dst, dstStep, dw, dh, {0, 0}, {dw, dh}, buffer);
    const int sc = sw / 2, dc = dw / 2;
    // U starts at byte 1 and V at byte 3. The three passes run one after another because each
    // rebuilds its column table in the same buffer; the chroma passes are half as wide, so room
    // for the luma pass is enough.
    for (int k : {1, 3})
        ResizePlane<Ipp8u, 1, 4>(s, src + k, srcStep, sc, sh, dst + k, dstStep, dc, dh, {0, 0}, {dc, dh},
                                 buffer);
    return ippStsNoErr;
}

} // namespace

extern "C" {

// Set-up functions for one sample depth. TYPE is stored in the spec and compared again by Resize.
// The cubic form wants a non-null pInitBuf but does not use it, and it refuses infinite or NaN
// coefficients, which would otherwise reach the weights.
#define ZK_IPP_RESIZE_SETUP(depth, TYPE)                                                                     \
    IppStatus ippiResizeGetSize_##depth(IppiSize srcSize, IppiSize dstSize,                                  \
                                        IppiInterpolationType interpolation, Ipp32u antialiasing,            \
                                        int* pSpecSize, int* pInitBufSize) {                                 \
        return GetSize(srcSize, dstSize, interpolation, antialiasing, pSpecSize, pInitBufSize, true);        \
    }                                                                                                        \
    IppStatus ippiResizeNearestInit_##depth(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec) { \
        return Init(srcSize, dstSize, pSpec, kResizeMagic, TYPE, ippNearest, 0, 0);                          \
    }                                                                                                        \
    IppStatus ippiResizeLinearInit_##depth(IppiSize srcSize, IppiSize dstSize, IppiResizeSpec_32f* pSpec) {  \
        return Init(srcSize, dstSize, pSpec, kResizeMagic, TYPE, ippLinear, 0, 0);                           \
    }                                                                                                        \
    IppStatus ippiResizeCubicInit_##depth(IppiSize srcSize, IppiSize dstSize, Ipp32f valueB, Ipp32f valueC,  \
                                          IppiResizeSpec_32f* pSpec, Ipp8u* pInitBuf) {                      \
        if (!pInitBuf)                                                                                       \
            return ippStsNullPtrErr;                                                                         \
        if (!std::isfinite(valueB) || !std::isfinite(valueC))                                                \
            return ippStsBadArgErr;                                                                          \
        return Init(srcSize, dstSize, pSpec, kResizeMagic, TYPE, ippCubic, valueB, valueC);                  \
    }                                                                                                        \
    IppStatus ippiResizeGetBufferSize_##depth(const IppiResizeSpec_32f* pSpec, IppiSize dstSize,             \
                                              Ipp32u numChannels, int* pBufSize) {                           \
        return BufferSize(SpecOf(pSpec), kResizeMagic, dstSize, numChannels, pBufSize);                      \
    }
// The two depths differ just in the stored type, so a spec made for 8u is answered with
// ippStsContextMatchErr by the 16u calls.
ZK_IPP_RESIZE_SETUP(8u, ipp8u)
ZK_IPP_RESIZE_SETUP(16u, ipp16u)
#undef ZK_IPP_RESIZE_SETUP

#define ZK_IPP_RESIZE(suffix, T, CH, TYPE)                                                                   \
    IppStatus ippiResizeNearest_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,                   \
                                         IppiPoint dstOffset, IppiSize dstSize,                              \
                                         const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {                  \
        return Resize<T, CH>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pSpec, pBuffer, TYPE,         \
                             ippNearest, false, ippBorderRepl);                                              \
    }                                                                                                        \
    IppStatus ippiResizeLinear_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,                    \
                                        IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,        \
                                        const T*, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {         \
        return Resize<T, CH>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pSpec, pBuffer, TYPE,         \
                             ippLinear, true, border);                                                       \
    }                                                                                                        \
    IppStatus ippiResizeCubic_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,                     \
                                       IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,         \
                                       const T*, const IppiResizeSpec_32f* pSpec, Ipp8u* pBuffer) {          \
        return Resize<T, CH>(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pSpec, pBuffer, TYPE,         \
                             ippCubic, true, border);                                                        \
    }
ZK_IPP_RESIZE(8u_C1R, Ipp8u, 1, ipp8u)
ZK_IPP_RESIZE(8u_C3R, Ipp8u, 3, ipp8u)
ZK_IPP_RESIZE(8u_C4R, Ipp8u, 4, ipp8u)
ZK_IPP_RESIZE(16u_C1R, Ipp16u, 1, ipp16u)
ZK_IPP_RESIZE(16u_C3R, Ipp16u, 3, ipp16u)
#undef ZK_IPP_RESIZE

IppStatus ippiResizeYUV422GetSize(IppiSize srcSize, IppiSize dstSize, IppiInterpolationType interpolation,
                                  Ipp32u antialiasing, int* pSpecSize, int* pInitBufSize) {
    const IppStatus st =
        GetSize(srcSize, dstSize, interpolation, antialiasing, pSpecSize, pInitBufSize, false);
    // Two neighbouring pixels share one U and one V, so an odd width would leave half a group.
    if (st == ippStsNoErr && ((srcSize.width & 1) || (dstSize.width & 1)))
        return ippStsSizeErr;
    return st;
}

IppStatus ippiResizeYUV422NearestInit(IppiSize srcSize, IppiSize dstSize, IppiResizeYUV422Spec* pSpec) {
    // A null pSpec is let through so that Init reports it: the null pointer error takes precedence
    // over an odd width.
    if (pSpec && ((srcSize.width & 1) || (dstSize.width & 1)))
        return ippStsSizeErr;
    return Init(srcSize, dstSize, pSpec, kResize422Magic, 0, ippNearest, 0, 0);
}

IppStatus ippiResizeYUV422LinearInit(IppiSize srcSize, IppiSize dstSize, IppiResizeYUV422Spec* pSpec) {
    if (pSpec && ((srcSize.width & 1) || (dstSize.width & 1)))
        return ippStsSizeErr;
    return Init(srcSize, dstSize, pSpec, kResize422Magic, 0, ippLinear, 0, 0);
}

IppStatus ippiResizeYUV422GetBufSize(const IppiResizeYUV422Spec* pSpec, IppiSize dstSize, int* pBufSize) {
    // One channel is enough, as Y, U and V are filtered in turn and Y is the widest.
    return BufferSize(SpecOf(pSpec), kResize422Magic, dstSize, 1, pBufSize);
}

IppStatus ippiResizeYUV422Nearest_8u_C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                         IppiPoint dstOffset, IppiSize dstSize,
                                         const IppiResizeYUV422Spec* pSpec, Ipp8u* pBuffer) {
    // This form takes no border argument, so the border check is switched off and the value passed
    // is a filler.
    return Resize422(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pSpec, pBuffer, ippNearest, false,
                     ippBorderRepl);
}

IppStatus ippiResizeYUV422Linear_8u_C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                        IppiPoint dstOffset, IppiSize dstSize, IppiBorderType border,
                                        const Ipp8u*, const IppiResizeYUV422Spec* pSpec, Ipp8u* pBuffer) {
    // The unnamed pointer parameter is ignored, since a replicated border needs no border value.
    return Resize422(pSrc, srcStep, pDst, dstStep, dstOffset, dstSize, pSpec, pBuffer, ippLinear, true,
                     border);
}

} // extern "C"
