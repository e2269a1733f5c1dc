// Bilinear Bayer kernels and the plane split. One interpolation template
// serves every kernel; the output stage (plain, gain tables, luminance) and
// the sample load (plain or clamped to the tables' depth) are its
// parameters. Interior pixels of a line run in pairs whose phases are fixed
// per line, so the phase is tested once per line; the first and last pixel
// of a line and lines 0 and H - 1 read mirrored neighbours.
#include "filters/bayer/BayerKernels.h"

#include "filters/bayer/BayerLinearRows.h"

#include <algorithm>
#include <cstddef>

namespace zk {
namespace {

// The pitch counts bytes, not samples, so the address is formed on a byte pointer and cast back to
// T. Widening y first keeps the product from overflowing int on large images.
template <class T>
inline const T* Line(const T* src, int pitch, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) +
                                      static_cast<ptrdiff_t>(y) * pitch);
}

// Widens each sample to 32 bits, so the sums of four in Pixel cannot overflow even for 16-bit
// data.
struct PlainLoad {
    template <class T>
    uint32_t operator()(T v) const {
        return v;
    }
};

// Holds every sample to maxSample before it is averaged. An average rounded down never exceeds its
// largest input, so the values LutOut uses as table indices stay at or below maxSample too.
struct ClampLoad {
    uint32_t maxSample;
    template <class T>
    uint32_t operator()(T v) const {
        return std::min<uint32_t>(v, maxSample);
    }
};

// One pixel of phase P at column x with neighbours at columns xl and xr.
template <int P, class T, class Load, class Out>
inline void Pixel(const T* up, const T* cur, const T* dn, int x, int xl, int xr, const Load& ld, Out& out,
                  typename Out::Pointer dstLine) {
    // Bit 0 of a phase flips from column to column and bit 1 from line to line. Phases 0 and 3 are
    // green sites on red and blue lines, 1 is a red site and 2 a blue one.
    const uint32_t c = ld(cur[x]);
    uint32_t b, g, r;
    // A green site has its line's colour left and right and the other colour above and below. Its
    // own green is averaged with the mean of the four diagonal greens: diagonals 10, 11, 12, 14
    // give 47 >> 2 = 11, and with a centre of 20 the result is 31 >> 1 = 15.
    if constexpr (P == 0 || P == 3) {
        const uint32_t diag = (ld(up[xl]) + ld(up[xr]) + ld(dn[xl]) + ld(dn[xr])) >> 2;
        const uint32_t vert = (ld(up[x]) + ld(dn[x])) >> 1;
        const uint32_t horiz = (ld(cur[xl]) + ld(cur[xr])) >> 1;
        g = (diag + c) >> 1;
        if constexpr (P == 0) {
            b = vert;
            r = horiz;
        } else {
            b = horiz;
            r = vert;
        }
    } else {
        // At a red or blue site the diagonals hold the opposite colour and the four direct
        // neighbours hold green; the site's own sample passes unchanged.
        const uint32_t diag = (ld(up[xl]) + ld(up[xr]) + ld(dn[xl]) + ld(dn[xr])) >> 2;
        g = (ld(up[x]) + ld(dn[x]) + ld(cur[xl]) + ld(cur[xr])) >> 2;
        if constexpr (P == 1) {
            b = diag;
            r = c;
        } else {
            b = c;
            r = diag;
        }
    }
    out.Store(dstLine, x, b, g, r);
}

// Turns a run-time phase into Pixel's template argument. The switch costs little here because it
// runs for just the two end pixels of a line.
template <class T, class Load, class Out>
inline void BorderPixel(int phase, const T* up, const T* cur, const T* dn, int x, int xl, int xr,
                        const Load& ld, Out& out, typename Out::Pointer dstLine) {
    switch (phase) {
    case 0:
        Pixel<0>(up, cur, dn, x, xl, xr, ld, out, dstLine);
        break;
    case 1:
        Pixel<1>(up, cur, dn, x, xl, xr, ld, out, dstLine);
        break;
    case 2:
        Pixel<2>(up, cur, dn, x, xl, xr, ld, out, dstLine);
        break;
    default:
        Pixel<3>(up, cur, dn, x, xl, xr, ld, out, dstLine);
        break;
    }
}

// Interior columns start .. W - 2 (start odd), first one of phase PA, then
// PB, alternating.
template <int PA, int PB, class T, class Load, class Out>
inline void Interior(const T* up, const T* cur, const T* dn, int width, int start, const Load& ld, Out& out,
                     typename Out::Pointer dstLine) {
    int x = start;
    // A pair is taken while its second column is still interior. With start 1, width 8 gives pairs
    // (1,2), (3,4), (5,6); width 7 gives two pairs and leaves column 5 to the single pixel below.
    for (; x + 1 < width - 1; x += 2) {
        Pixel<PA>(up, cur, dn, x, x - 1, x + 1, ld, out, dstLine);
        Pixel<PB>(up, cur, dn, x + 1, x, x + 2, ld, out, dstLine);
    }
    if (x < width - 1)
        Pixel<PA>(up, cur, dn, x, x - 1, x + 1, ld, out, dstLine);
}

// Writes one output line from three source lines: column 0, then what the output's Fast takes,
// then the scalar interior, then the last column. Other output lines are not touched, so lines can
// be computed in any order.
template <class T, class Load, class Out>
void LinearLine(int parity, int width, int height, const T* src, int srcPitch, int y, const Load& ld,
                Out& out) {
    const T* up = Line(src, srcPitch, y == 0 ? 1 : y - 1);
    const T* cur = Line(src, srcPitch, y);
    const T* dn = Line(src, srcPitch, y == height - 1 ? height - 2 : y + 1);
    const int phase0 = parity ^ ((y & 1) ? 2 : 0);
    typename Out::Pointer dstLine = out.LinePointer(y);
    BorderPixel(phase0, up, cur, dn, 0, 1, 1, ld, out, dstLine);
    // The output's vector body takes the interior columns it can; the
    // scalar pairs finish the line.
    const bool redLine = phase0 == 0 || phase0 == 1;
    // With phase 1 or 2 column 0 is a colour site, which puts the greens at odd columns.
    const bool greenOdd = phase0 == 1 || phase0 == 2;
    // The returned column must be odd, because the switch below picks the phase of an odd column
    // for the first scalar pixel. An even value would swap green and colour sites for the rest of
    // the interior.
    const int start = out.Fast(up, cur, dn, width, redLine, greenOdd, dstLine);
    switch (phase0 ^ 1) {
    case 0:
        Interior<0, 1>(up, cur, dn, width, start, ld, out, dstLine);
        break;
    case 1:
        Interior<1, 0>(up, cur, dn, width, start, ld, out, dstLine);
        break;
    case 2:
        Interior<2, 3>(up, cur, dn, width, start, ld, out, dstLine);
        break;
    default:
        Interior<3, 2>(up, cur, dn, width, start, ld, out, dstLine);
        break;
    }
    // The last column's phase depends on whether its index is odd, and both its horizontal
    // neighbours are the column before it, as column 0 uses column 1 twice.
    const int last = width - 1;
    BorderPixel(phase0 ^ (last & 1), up, cur, dn, last, last - 1, last - 1, ld, out, dstLine);
}

// Line 0 and line H - 1 on the calling thread, the others on the team.
template <class T, class Load, class Out>
void Linear(int parity, int width, int height, const T* src, int srcPitch, const Load& ld, Out out) {
    // Only two bits make a phase; higher ones would send BorderPixel to its default case.
    parity &= 3;
    LinearLine(parity, width, height, src, srcPitch, 0, ld, out);
#pragma omp parallel for schedule(static) firstprivate(out) if (kBayerParallel)
    // Each line reads source lines y - 1 to y + 1, so the output must not overlay the source. The
    // threads share no written state: out is copied per thread and each y has its own output line.
    for (int y = 1; y < height - 1; ++y)
        LinearLine(parity, width, height, src, srcPitch, y, ld, out);
    if (height > 1)
        LinearLine(parity, width, height, src, srcPitch, height - 1, ld, out);
}

// Common part of the output stages that Linear takes as Out. Nothing is virtual: a derived type
// hides Fast by declaring its own, and the templates call it through the concrete type. dstPitch
// is in bytes.
template <class T>
struct OutBase {
    using Pointer = T*;
    T* dst;
    int dstPitch;
    T* LinePointer(int y) const {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstPitch);
    }
    // No vector body: the scalar pairs start at column 1.
    int Fast(const T*, const T*, const T*, int, bool, bool, T*) const { return 1; }
};

// The pixel step as a constant lets the compiler fold the stores.
template <class T, int Step>
struct ColourOut : OutBase<T> {
    // Returns the first column left for the scalar code. Four-word 16-bit pixels have no vector
    // body and return 1, leaving the whole interior to Store.
    int Fast(const T* up, const T* cur, const T* dn, int width, bool redLine, bool greenOdd, T* line) const {
        if constexpr (sizeof(T) == 1)
            return bayerrows::Colour_8u(up, cur, dn, width, redLine, greenOdd, line, Step);
        else if constexpr (Step == 3)
            return bayerrows::Colour_16u(up, cur, dn, width, redLine, greenOdd, line);
        else
            return 1;
    }
    // The values are averages of T samples, so the casts lose nothing. With a Step of 4 the fourth
    // element is not written and keeps its content.
    void Store(T* line, int x, uint32_t b, uint32_t g, uint32_t r) const {
        T* p = line + static_cast<ptrdiff_t>(x) * Step;
        p[0] = static_cast<T>(b);
        p[1] = static_cast<T>(g);
        p[2] = static_cast<T>(r);
    }
};

// Uses the base's Fast, so every pixel goes through Store. The tables are indexed by interpolated
// values, not raw samples, and need an entry for each value up to the largest one the load lets
// through. Entries must fit T, since the cast keeps only the low bits.
template <class T>
struct LutOut : OutBase<T> {
    int step;
    const uint16_t* lutRed;
    const uint16_t* lutGreen;
    const uint16_t* lutBlue;
    void Store(T* line, int x, uint32_t b, uint32_t g, uint32_t r) const {
        T* p = line + static_cast<ptrdiff_t>(x) * step;
        p[0] = static_cast<T>(lutBlue[b]);
        p[1] = static_cast<T>(lutGreen[g]);
        p[2] = static_cast<T>(lutRed[r]);
    }
};

// Luminance as a weighted sum in fixed point with 5 fraction bits. 64-bit arithmetic leaves room
// for large gains, and the clamp to max comes before the narrowing cast, so bright pixels saturate
// instead of wrapping.
template <class T>
struct MonoOut : OutBase<T> {
    uint64_t wR, wG, wB, max;
    int Fast(const T* up, const T* cur, const T* dn, int width, bool redLine, bool greenOdd, T* line) const {
        if constexpr (sizeof(T) == 1)
            return bayerrows::Mono_8u(up, cur, dn, width, redLine, greenOdd, wR, wG, wB, max, line);
        else
            return bayerrows::Mono_16u(up, cur, dn, width, redLine, greenOdd, wR, wG, wB, max, line);
    }
    void Store(T* line, int x, uint32_t b, uint32_t g, uint32_t r) const {
        const uint64_t y = (wR * r + wG * g + wB * b) >> 5;
        line[x] = static_cast<T>(std::min(y, max));
    }
};

template <class T>
MonoOut<T> MakeMono(float gR, float gG, float gB, int bits, T* dst, int dstPitch) {
    MonoOut<T> out;
    out.dst = dst;
    out.dstPitch = dstPitch;
    // Weights are truncated to whole 32nds. Gains of 1 give 9, 18 and 3, so a grey of 200 becomes
    // 6000 >> 5 = 187. A negative gain becomes 0, as converting a negative double to an unsigned
    // integer is undefined.
    out.wR = static_cast<uint64_t>(std::max(0.0, static_cast<double>(gR) * 0.299 * 32));
    out.wG = static_cast<uint64_t>(std::max(0.0, static_cast<double>(gG) * 0.587 * 32));
    out.wB = static_cast<uint64_t>(std::max(0.0, static_cast<double>(gB) * 0.114 * 32));
    // 10 bits give 1023. Shifting a 64-bit value by 64 is undefined, hence the separate case. The
    // limit has to fit T for the clamp in Store to prevent wrapping.
    out.max = bits >= 64 ? ~0ull : (1ull << bits) - 1;
    return out;
}

// Sorts the mosaic into four quadrants: red top left, blue top right, the greens of red lines
// bottom left and those of blue lines bottom right. No sample is interpolated.
template <class T>
void SplitPlanes(int parity, int width, int height, const T* src, int srcPitch, T* dst, int dstPitch) {
    // The right half begins dstPitch / 2 bytes into the line, so half the pitch must hold (width +
    // 1) / 2 samples and, for 16-bit data, be a multiple of the sample size.
    auto at = [&](int quadrantLine, bool bottom, bool right) {
        uint8_t* p = reinterpret_cast<uint8_t*>(dst) +
                     static_cast<ptrdiff_t>(quadrantLine + (bottom ? height / 2 : 0)) * dstPitch +
                     (right ? dstPitch / 2 : 0);
        return reinterpret_cast<T*>(p);
    };
    int redLines = 0, blueLines = 0;
    for (int y = 0; y < height; ++y) {
        const int phase = (parity & 3) ^ ((y & 1) ? 2 : 0);
        const bool redLine = phase == 0 || phase == 1;
        int& index = redLine ? redLines : blueLines;
        // With an odd height one line type occurs once more than its top
        // quadrant has room for: the colour samples of that last line are
        // left out rather than written over the bottom quadrants.
        T* colour = index < height / 2 ? at(index, false, !redLine) : nullptr;
        T* green = at(index, true, !redLine);
        const bool evenIsColour = phase == 1 || phase == 2;
        const T* s = Line(src, srcPitch, y);
        T* even = evenIsColour ? colour : green;
        T* odd = evenIsColour ? green : colour;
        if (even)
            for (int x = 0; x < width; x += 2)
                even[x / 2] = s[x];
        // For width 5 the even columns fill entries 0 to 2 and the odd ones 0 and 1; entry 2 then
        // repeats column 3.
        if (odd) {
            for (int x = 1; x < width; x += 2)
                odd[x / 2] = s[x];
            // An odd width: the odd quadrant repeats its last sample.
            if ((width & 1) && width >= 2)
                odd[width / 2] = s[width - 2];
        }
        ++index;
    }
}

} // namespace

// Chooses the compile-time step; any pixelStep other than 4 is handled as 3.
void BayerLinear_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                    int dstPitch, int pixelStep) {
    if (pixelStep == 4) {
        ColourOut<uint8_t, 4> out;
        out.dst = dst;
        out.dstPitch = dstPitch;
        Linear(parity, width, height, src, srcPitch, PlainLoad{}, out);
    } else {
        ColourOut<uint8_t, 3> out;
        out.dst = dst;
        out.dstPitch = dstPitch;
        Linear(parity, width, height, src, srcPitch, PlainLoad{}, out);
    }
}

void BayerLinear_16u(int parity, int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst,
                     int dstPitch, int pixelStep) {
    // 16-bit outputs have a step of 3 words.
    (void)pixelStep;
    ColourOut<uint16_t, 3> out;
    out.dst = dst;
    out.dstPitch = dstPitch;
    Linear(parity, width, height, src, srcPitch, PlainLoad{}, out);
}

void BayerLinearLUT_8u(int parity, const uint16_t* lutRed, const uint16_t* lutGreen, const uint16_t* lutBlue,
                       int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                       int pixelStep, uint32_t maxSample) {
    LutOut<uint8_t> out;
    out.dst = dst;
    out.dstPitch = dstPitch;
    out.step = pixelStep;
    out.lutRed = lutRed;
    out.lutGreen = lutGreen;
    out.lutBlue = lutBlue;
    // An 8-bit sample cannot exceed 255, so the clamp would change nothing and is skipped; the
    // tables then need 256 entries.
    if (maxSample >= 255)
        Linear(parity, width, height, src, srcPitch, PlainLoad{}, out);
    else
        Linear(parity, width, height, src, srcPitch, ClampLoad{maxSample}, out);
}

void BayerLinearLUT_16u(int parity, const uint16_t* lutRed, const uint16_t* lutGreen, const uint16_t* lutBlue,
                        int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst, int dstPitch,
                        int pixelStep, uint32_t maxSample) {
    LutOut<uint16_t> out;
    out.dst = dst;
    out.dstPitch = dstPitch;
    out.step = pixelStep;
    out.lutRed = lutRed;
    out.lutGreen = lutGreen;
    out.lutBlue = lutBlue;
    // The same shortcut for 16-bit samples, where full tables have 65536 entries.
    if (maxSample >= 65535)
        Linear(parity, width, height, src, srcPitch, PlainLoad{}, out);
    else
        Linear(parity, width, height, src, srcPitch, ClampLoad{maxSample}, out);
}

// bitsPerPixel sets only the output's upper limit; source samples are read as they are, without
// masking or clamping.
void BayerLinearToMono_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width, int height,
                          const uint8_t* src, int bitsPerPixel, int srcPitch, uint8_t* dst, int dstPitch) {
    Linear(parity, width, height, src, srcPitch, PlainLoad{},
           MakeMono(gainRed, gainGreen, gainBlue, bitsPerPixel, dst, dstPitch));
}

void BayerLinearToMono_16u(int parity, float gainRed, float gainGreen, float gainBlue, int width, int height,
                           const uint16_t* src, int bitsPerPixel, int srcPitch, uint16_t* dst, int dstPitch) {
    Linear(parity, width, height, src, srcPitch, PlainLoad{},
           MakeMono(gainRed, gainGreen, gainBlue, bitsPerPixel, dst, dstPitch));
}

void BayerSplitPlanes_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                         int dstPitch) {
    SplitPlanes(parity, width, height, src, srcPitch, dst, dstPitch);
}

void BayerSplitPlanes_16u(int parity, int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst,
                          int dstPitch) {
    SplitPlanes(parity, width, height, src, srcPitch, dst, dstPitch);
}

} // namespace zk
