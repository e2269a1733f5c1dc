// The half-height Bayer kernels: packed interpolation (one colour per 2 x 2
// cell) and linear packed (each output line from a line pair). Both share
// the output stage of the bilinear kernels' kind: packed B,G,R with a byte
// step, or three planes. A channel value is a sum of one or two samples
// with its shift; the gain forms scale the sum in fixed point before the
// shift and clamp at the ceiling.
#include "filters/bayer/BayerKernels.h"

#include "filters/bayer/BayerPackedRows.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace zk {
namespace {

// The pitch counts bytes for every sample type, so the line offset is added to a byte pointer
// before the cast back to T. Widening y first keeps the product out of int range limits on large
// images.
template <class T>
inline const T* SrcLine(const T* src, int pitch, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) +
                                      static_cast<ptrdiff_t>(y) * pitch);
}

// Channel values as (sum, shift): one sample (shift 0) or the mean of two
// (shift 1).
struct Plain {
    // The channel index is ignored here. The mean rounds down: samples 3 and 4 give 7 >> 1 = 3.
    uint32_t operator()(int, uint32_t sum, int shift) const { return sum >> shift; }
};

struct Gained {
    // In units of 1/32, so 32 leaves a sample unchanged. The index is the channel number the
    // kernels pass as first argument.
    int32_t g32[3]; // blue, green, red
    int64_t max;
    uint32_t operator()(int channel, uint32_t sum, int shift) const {
        // Scaling the sum before the shift keeps the half that an early mean would drop: samples
        // 100 and 101 at gain 64 give 201 * 64 >> 6 = 201, while the rounded mean 100 would give
        // 200. The product is 64 bits wide because a 16-bit pair sum times a gain can exceed 32
        // bits.
        const int64_t v = (static_cast<int64_t>(sum) * g32[channel]) >> (5 + shift);
        // The lower bound catches negative gains, whose products would otherwise wrap to huge
        // unsigned values.
        return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, max));
    }
};

// Writes three elements per pixel and nothing else, so at a step of 4 bytes the fourth byte keeps
// its old content. Values are narrowed to T without a check, so the value functor must already
// have limited them.
template <class T>
struct PackedWriter {
    uint8_t* dst;
    // Bytes, also when T is 16 bits wide.
    int dstPitch;
    int step; // bytes
    void Put(int line, int x, uint32_t b, uint32_t g, uint32_t r) const {
        T* p = reinterpret_cast<T*>(dst + static_cast<ptrdiff_t>(line) * dstPitch +
                                    static_cast<ptrdiff_t>(x) * step);
        p[0] = static_cast<T>(b);
        p[1] = static_cast<T>(g);
        p[2] = static_cast<T>(r);
    }
};

// The planes follow each other as red, green, blue, the reverse of the packed order. Output is
// 8-bit whatever the sample type.
struct PlanarWriter {
    uint8_t* dst;
    int dstPitch;
    // Distance in bytes from one plane's start to the next.
    ptrdiff_t planeSize;
    void Put(int line, int x, uint32_t b, uint32_t g, uint32_t r) const {
        uint8_t* p = dst + static_cast<ptrdiff_t>(line) * dstPitch + x;
        p[0] = static_cast<uint8_t>(r);
        p[planeSize] = static_cast<uint8_t>(g);
        p[2 * planeSize] = static_cast<uint8_t>(b);
    }
};

// Truncates to steps of 1/32: 1.5 becomes 48, and 1.04 becomes 33 (33.28 cut off).
int32_t G32(float gain) {
    return static_cast<int32_t>(gain * 32.0f);
}

// Largest value of the given depth, 8 bits giving 255. The 64-bit one keeps the shift valid at 31
// bits.
int64_t Ceiling(int bits) {
    return bits >= 32 ? 0xFFFFFFFFll : (int64_t(1) << bits) - 1;
}

// ---- packed interpolation ------------------------------------------------------

template <class T, class Value, class Writer>
void Packed(int parity, int width, int firstRow, int height, const T* src, int srcPitch, const Value& value,
            const Writer& writer) {
    // Offsets (line, column) of blue, red and the two greens in a cell.
    static constexpr int kCell[4][4][2] = {
        {{1, 0}, {0, 1}, {0, 0}, {1, 1}},
        {{1, 1}, {0, 0}, {0, 1}, {1, 0}},
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}},
        {{0, 1}, {1, 0}, {0, 0}, {1, 1}},
    };
    const auto& cell = kCell[parity & 3];
    const int n = width / 2;
    const int lines = height / 2;
#pragma omp parallel for schedule(static) if (kBayerParallel)
    // Each iteration writes only its own output line and keeps its running cell in locals, so the
    // lines can run in any order.
    for (int j = firstRow; j < lines; ++j) {
        const T* rows[2] = {SrcLine(src, srcPitch, 2 * j), SrcLine(src, srcPitch, 2 * j + 1)};
        // The cell table lists blue, red, green, green, but value() numbers its channels blue,
        // green, red. That is why red is cell entry 1 and channel 2 below.
        auto at = [&](int which, int k) -> uint32_t { return rows[cell[which][0]][2 * k + cell[which][1]]; };
        uint32_t pb = 0, pg = 0, pr = 0;
        for (int k = 0; k < n; ++k) {
            const uint32_t b = value(0, at(0, k), 0);
            // Both greens go in as one sum with shift 1, so a gain is applied before the halving.
            const uint32_t g = value(1, at(2, k) + at(3, k), 1);
            const uint32_t r = value(2, at(1, k), 0);
            // An odd pixel needs the cell to its right, so it is written one step late, when that
            // cell is known. The mean is taken of values already scaled and clamped.
            if (k > 0)
                writer.Put(j, 2 * k - 1, (pb + b) >> 1, (pg + g) >> 1, (pr + r) >> 1);
            writer.Put(j, 2 * k, b, g, r);
            pb = b;
            pg = g;
            pr = r;
        }
        // Repeats the last cell in the columns with no cell to their right: column 5 for width 6,
        // columns 5 and 6 for width 7. With width 1 the loop starts at x = -1, and the n > 0 test
        // keeps it from writing.
        for (int x = 2 * n - 1; x < width; ++x)
            if (n > 0)
                writer.Put(j, x, pb, pg, pr);
    }
}

// 8-bit B,G,R at step 3 or 4 without gains: whole vectors of pixels per
// line, the first two and the last columns by the same rule in scalar code.
void PackedVector_8u(int parity, int width, int firstRow, int height, const uint8_t* src, int srcPitch,
                     uint8_t* dst, int dstPitch, int pixelStep) {
    // Same order as in Packed: (line, column) of blue, red, green, green. The vector code indexes
    // this table too, so the order must agree in all three places. Parity 0 has green, red on the
    // first line and blue, green on the second.
    static constexpr int kCell[4][4][2] = {
        {{1, 0}, {0, 1}, {0, 0}, {1, 1}},
        {{1, 1}, {0, 0}, {0, 1}, {1, 0}},
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}},
        {{0, 1}, {1, 0}, {0, 0}, {1, 1}},
    };
    const auto& cell = kCell[parity & 3];
    const int n = width / 2;
    const int lines = height / 2;
    // Without a whole cell, the clamp in pixel() would give cell -1 and read before the line.
    if (n == 0)
        return;
#pragma omp parallel for schedule(static) if (kBayerParallel)
    for (int j = firstRow; j < lines; ++j) {
        const uint8_t* rows[2] = {SrcLine(src, srcPitch, 2 * j), SrcLine(src, srcPitch, 2 * j + 1)};
        uint8_t* out = dst + static_cast<ptrdiff_t>(j) * dstPitch;
        const auto value = [&](int which, int k) -> uint32_t {
            return rows[cell[which][0]][2 * k + cell[which][1]];
        };
        const auto put = [&](int x, uint32_t b, uint32_t g, uint32_t r) {
            uint8_t* p = out + static_cast<ptrdiff_t>(x) * pixelStep;
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
        };
        // Scalar form of the rule in Packed. For width 6, x = 3 averages cells 1 and 2, while x =
        // 5 has k2 = k = 2 and so repeats the last cell; even pixels average a cell with itself.
        // Green is rounded down twice, as in the vectors: pairs 1, 2 and 2, 3 give 1 and 2, then
        // 1, where a single division of the sum 8 by 4 would give 2.
        const auto pixel = [&](int x) {
            const int k = std::min(x / 2, n - 1), k2 = (x & 1) && x < 2 * n - 1 ? k + 1 : k;
            const uint32_t g = (value(2, k) + value(3, k)) >> 1, g2 = (value(2, k2) + value(3, k2)) >> 1;
            put(x, (value(0, k) + value(0, k2)) >> 1, (g + g2) >> 1, (value(1, k) + value(1, k2)) >> 1);
        };
        // The vectors start at column 2, because their loads reach one column to the left.
        const int first = std::min(2, width);
        for (int x = 0; x < first; ++x)
            pixel(x);
        // The call returns the first column it left unwritten, or 2 if the line is too short for a
        // vector, and the scalar code goes on from there. With 16 lanes and width 40, vectors
        // start at 2, 18 and 22 and the call returns 38; the overlap just rewrites equal values.
        for (int x = packedrows::Packed_8u(rows, cell, width, out, pixelStep); x < width; ++x)
            pixel(x);
    }
}

// ---- linear packed ---------------------------------------------------------------

template <class T, class Value, class Writer>
void LinearPackedLine(int parity, int width, const T* src, int srcPitch, int j, const Value& v,
                      const Writer& writer) {
    const T* c = SrcLine(src, srcPitch, 2 * j);
    const T* d = SrcLine(src, srcPitch, 2 * j + 1);
    // Last line of the pair above, with the same colours as d. Only the border columns read it.
    const T* u = j > 0 ? SrcLine(src, srcPitch, 2 * j - 1) : nullptr;
    const auto put = [&](int x, uint32_t b, uint32_t g, uint32_t r) { writer.Put(j, x, b, g, r); };
    const int last = width - 1;
    // 8-bit B,G,R at step 3 or 4 without gains: whole vectors from column 2
    // on; the columns before and after them below.
    int vectorBegin = 0, vectorEnd = 0;
    // Must be a compile-time test: the vector call accepts only byte lines and needs the step and
    // dst members of the packed writer, so other instantiations would not compile.
    if constexpr (std::is_same_v<T, uint8_t> && std::is_same_v<Value, Plain> &&
                  std::is_same_v<Writer, PackedWriter<uint8_t>>) {
        if (writer.step == 3 || writer.step == 4) {
            vectorBegin = 2;
            vectorEnd = packedrows::LinearPacked_8u(
                c, d, parity, width, writer.dst + static_cast<ptrdiff_t>(j) * writer.dstPitch, writer.step);
        }
    }
    for (int x = 0; x < width; ++x) {
        // Jumps over the columns already written; the loop's increment then lands on vectorEnd. If
        // no vector ran, vectorEnd is 2 and nothing is skipped. vectorEnd never passes width - 1,
        // so the last column still gets the border rule.
        if (x == vectorBegin && vectorEnd > vectorBegin) {
            x = vectorEnd - 1;
            continue;
        }
        // Odd columns swap phase 0 with 1 and 2 with 3. The phase names the colours of c[x] over
        // d[x]: 0 is green over blue, 1 red over green, 2 blue over green, 3 green over red.
        const int p = (parity & 3) ^ (x & 1);
        if (x > 0 && x < last) {
            switch (p) {
            case 0:
                // Every column holds one green, which is taken as it is. The colour absent from
                // the column is the mean of its left and right neighbours: c[x - 1] = 10 and c[x +
                // 1] = 13 give red 23 >> 1 = 11.
                put(x, v(0, d[x], 0), v(1, c[x], 0), v(2, c[x - 1] + c[x + 1], 1));
                break;
            case 1:
                put(x, v(0, d[x - 1] + d[x + 1], 1), v(1, d[x], 0), v(2, c[x], 0));
                break;
            case 2:
                put(x, v(0, c[x], 0), v(1, d[x], 0), v(2, d[x - 1] + d[x + 1], 1));
                break;
            default:
                put(x, v(0, c[x - 1] + c[x + 1], 1), v(1, c[x], 0), v(2, d[x], 0));
                break;
            }
            continue;
        }
        // Border columns: the one neighbour inside the line, and on lines
        // after the first the line above.
        const int n = x == 0 ? 1 : last - 1;
        switch (p) {
        case 0:
            // The missing red lies on line c, so its single neighbour is used alone and the line
            // above plays no part.
            put(x, v(0, d[x], 0), v(1, c[x], 0), v(2, c[n], 0));
            break;
        case 1:
            // The missing blue lies on line d, and u holds blue in the same column n, so the two
            // are averaged: 20 and 31 give 25. The first pair has no u and takes d[n] alone.
            if (u)
                put(x, v(0, u[n] + d[n], 1), v(1, d[x], 0), v(2, c[x], 0));
            else
                put(x, v(0, d[n], 0), v(1, d[x], 0), v(2, c[x], 0));
            break;
        case 2:
            // As in phase 1, with red in place of blue.
            if (u)
                put(x, v(0, c[x], 0), v(1, d[x], 0), v(2, u[n] + d[n], 1));
            else
                put(x, v(0, c[x], 0), v(1, d[x], 0), v(2, d[n], 0));
            break;
        default:
            // Blue has one neighbour, on line c. The line above enters only at column 0, where it
            // is averaged into red; at the last column red is d[x] alone.
            if (u && x == 0)
                put(x, v(0, c[n], 0), v(1, c[x], 0), v(2, u[x] + d[x], 1));
            else
                put(x, v(0, c[n], 0), v(1, c[x], 0), v(2, d[x], 0));
            break;
        }
    }
}

template <class T, class Value, class Writer>
void LinearPacked(int parity, int width, int height, const T* src, int srcPitch, const Value& value,
                  const Writer& writer) {
    const int lines = height / 2;
    if (lines < 1)
        return;
    LinearPackedLine(parity, width, src, srcPitch, 0, value, writer);
#pragma omp parallel for schedule(static) if (kBayerParallel)
    for (int j = 1; j < lines; ++j)
        LinearPackedLine(parity, width, src, srcPitch, j, value, writer);
}

// Takes red, green, blue but stores blue, green, red, to match the channel numbers.
Gained MakeGained(int32_t r32, int32_t g32, int32_t b32, int64_t max) {
    return Gained{{b32, g32, r32}, max};
}

} // namespace

// Steps 3 and 4 take the vector path; any other step goes through the generic template, which
// gives the same pixel values.
void BayerPacked_8u(int parity, int width, int firstRow, int height, const uint8_t* src, int srcPitch,
                    uint8_t* dst, int dstPitch, int pixelStep) {
    if (pixelStep == 3 || pixelStep == 4) {
        PackedVector_8u(parity, width, firstRow, height, src, srcPitch, dst, dstPitch, pixelStep);
        return;
    }
    Packed(parity, width, firstRow, height, src, srcPitch, Plain{},
           PackedWriter<uint8_t>{dst, dstPitch, pixelStep});
}

// Gains arrive already in 1/32 units and the ceiling as a value, unlike the linear packed forms,
// which take float gains and a bit count. The ceiling must fit a byte, as the writer only narrows.
void BayerPackedGain_8u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                        int32_t gainGreen32, int32_t gainBlue32, const uint8_t* src, int srcPitch,
                        uint8_t* dst, int dstPitch, uint32_t max, int pixelStep) {
    Packed(parity, width, firstRow, height, src, srcPitch,
           MakeGained(gainRed32, gainGreen32, gainBlue32, max),
           PackedWriter<uint8_t>{dst, dstPitch, pixelStep});
}

// dstPitch and pixelStep are bytes although dst points to words, so tightly packed pixels have
// step 6.
void BayerPacked_16u(int parity, int width, int firstRow, int height, const uint16_t* src, int srcPitch,
                     uint16_t* dst, int dstPitch, int pixelStep) {
    Packed(parity, width, firstRow, height, src, srcPitch, Plain{},
           PackedWriter<uint16_t>{reinterpret_cast<uint8_t*>(dst), dstPitch, pixelStep});
}

void BayerPackedGain_16u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                         int32_t gainGreen32, int32_t gainBlue32, const uint16_t* src, int srcPitch,
                         uint16_t* dst, int dstPitch, uint32_t max, int pixelStep) {
    Packed(parity, width, firstRow, height, src, srcPitch,
           MakeGained(gainRed32, gainGreen32, gainBlue32, max),
           PackedWriter<uint16_t>{reinterpret_cast<uint8_t*>(dst), dstPitch, pixelStep});
}

// The caller gives the plane distance in bytes; the linear packed planar form derives its own.
void BayerPackedGainPlanar_8u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                              int32_t gainGreen32, int32_t gainBlue32, const uint8_t* src, int srcPitch,
                              uint8_t* dst, int dstPitch, uint32_t max, int planeSize) {
    Packed(parity, width, firstRow, height, src, srcPitch,
           MakeGained(gainRed32, gainGreen32, gainBlue32, max), PlanarWriter{dst, dstPitch, planeSize});
}

void BayerLinearPacked_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                          int dstPitch, int pixelStep) {
    LinearPacked(parity, width, height, src, srcPitch, Plain{},
                 PackedWriter<uint8_t>{dst, dstPitch, pixelStep});
}

void BayerLinearPackedGain_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                              int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                              int bits, int pixelStep) {
    LinearPacked(parity, width, height, src, srcPitch,
                 MakeGained(G32(gainRed), G32(gainGreen), G32(gainBlue), Ceiling(bits)),
                 PackedWriter<uint8_t>{dst, dstPitch, pixelStep});
}

void BayerLinearPacked_16u(int parity, int width, int height, const uint16_t* src, int srcPitch,
                           uint16_t* dst, int dstPitch, int pixelStep) {
    LinearPacked(parity, width, height, src, srcPitch, Plain{},
                 PackedWriter<uint16_t>{reinterpret_cast<uint8_t*>(dst), dstPitch, pixelStep});
}

void BayerLinearPackedGain_16u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                               int height, const uint16_t* src, int srcPitch, uint16_t* dst, int dstPitch,
                               int bits, int pixelStep) {
    LinearPacked(parity, width, height, src, srcPitch,
                 MakeGained(G32(gainRed), G32(gainGreen), G32(gainBlue), Ceiling(bits)),
                 PackedWriter<uint16_t>{reinterpret_cast<uint8_t*>(dst), dstPitch, pixelStep});
}

void BayerLinearPackedGainPlanar_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                                    int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                                    int bits) {
    // height counts source lines and the output has half as many, so 480 lines at pitch 640 put
    // the planes 153600 bytes apart, which is 240 output lines.
    const ptrdiff_t planeSize = (static_cast<ptrdiff_t>(height) * dstPitch) / 2;
    LinearPacked(parity, width, height, src, srcPitch,
                 MakeGained(G32(gainRed), G32(gainGreen), G32(gainBlue), Ceiling(bits)),
                 PlanarWriter{dst, dstPitch, planeSize});
}

} // namespace zk
