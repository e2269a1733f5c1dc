// Look-up tables. Init turns the caller's value and level arrays into one
// direct table per channel (256 or 65536 entries), so applying a LUT is one
// load per sample whatever the interpolation.
//
// For levels[k] <= v < levels[k + 1]: nearest gives values[k]; linear
// interpolates values[k] .. values[k + 1], rounding half away from zero;
// cubic is a Catmull-Rom curve through values[k - 1] .. values[k + 2] (end
// points repeated). A v outside [levels[0], levels[n - 1]) stays as it is.
// Results are saturated. Levels must not decrease.
#include "Common.h"

#include <cmath>
#include <cstring>
#include <new>

// Building and using a look-up table are separate steps here. The caller asks for the block size,
// allocates it, has Init check the arrays and fill the block, then passes it to an in-place call.
// The block is this header followed by the tables, one after another from a fixed offset. The
// header records the sample type and the channel layout, and Apply refuses a block whose record
// differs from the call. Interpolation is finished once Init returns, so the block keeps neither
// the method nor the caller's arrays.
struct IppiLUT_Spec {
    std::uint32_t magic;
    int dataType;
    int channels;
    int tables;
    // Followed by `tables` tables of 256 (8u) or 65536 (16u) entries.
};

namespace zkipp {
namespace {

constexpr std::uint32_t kMagic = 0x4C555453u; // "LUTS"
constexpr size_t kHeader = 64;                // keeps the tables 64-byte aligned

// AC4 has three tables because its fourth element is never looked up. 0 marks an unknown layout,
// which the callers turn into ippStsBadArgErr.
int TableCount(IppChannels c) {
    switch (c) {
    case ippC1:
        return 1;
    case ippC3:
    case ippAC4:
        return 3;
    case ippC4:
        return 4;
    }
    return 0;
}

size_t Entries(IppDataType t) {
    return t == ipp8u ? 256 : 65536;
}

bool KnownInterpolation(IppiInterpolationType i) {
    return i == ippNearest || i == ippLinear || i == ippCubic;
}

// Adds half the divisor with the sign of the numerator, then lets integer division cut toward
// zero: 5 / 2 gives (10 + 2) / 4 = 3, and -5 / 2 gives (-10 - 2) / 4 = -3.
std::int64_t RoundedDivide(std::int64_t num, std::int64_t den) {
    // den > 0; half away from zero.
    const std::int64_t q = (2 * num + (num >= 0 ? den : -den)) / (2 * den);
    return q;
}

// Fills one channel's table interval by interval. With levels {0, 4}, values {0, 10} and linear
// interpolation, v = 1 is 2.5 and becomes 3, v = 3 is 7.5 and becomes 8, and v = 4 keeps 4.
template <class T>
void FillTable(T* table, IppiInterpolationType interp, const Ipp32s* values, const Ipp32s* levels, int n) {
    const std::int64_t entries = static_cast<std::int64_t>(Entries(sizeof(T) == 1 ? ipp8u : ipp16u));
    // The identity goes in first, so whatever no interval below overwrites maps to itself.
    for (std::int64_t v = 0; v < entries; ++v)
        table[v] = static_cast<T>(v);
    for (int k = 0; k + 1 < n; ++k) {
        // Levels may lie outside the sample range, so only the loop bounds are clipped; positions
        // are still measured from the true level. Levels {-10, 10} with values {0, 100} give 50 at
        // v = 0.
        const std::int64_t lo = std::max<std::int64_t>(levels[k], 0);
        const std::int64_t hi = std::min<std::int64_t>(levels[k + 1], entries);
        // Widened first, as two 32-bit levels can be further apart than an int holds. Equal levels
        // give a span of 0, but then lo >= hi and nothing divides by it.
        const std::int64_t span = std::int64_t{levels[k + 1]} - levels[k];
        for (std::int64_t v = lo; v < hi; ++v) {
            std::int64_t out = values[k];
            if (interp == ippLinear) {
                out = values[k] +
                      RoundedDivide((std::int64_t{values[k + 1]} - values[k]) * (v - levels[k]), span);
            } else if (interp == ippCubic) {
                const double t = static_cast<double>(v - levels[k]) / static_cast<double>(span);
                const double p0 = values[k > 0 ? k - 1 : k], p1 = values[k], p2 = values[k + 1];
                const double p3 = values[k + 2 < n ? k + 2 : k + 1];
                const double r =
                    0.5 * ((2.0 * p1) + (-p0 + p2) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                           (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
                // The clamp bounds what llround receives; llround also takes halves away from
                // zero, as RoundedDivide does.
                out = static_cast<std::int64_t>(std::llround(std::clamp(r, -1e12, 1e12)));
            }
            table[v] = Saturate<T>(out);
        }
    }
}

// Every check comes before the first write, so a refused call leaves the block as it was.
template <class T>
IppStatus Init(IppiInterpolationType interp, IppChannels channels, IppiSize roi, const Ipp32s* pValues[],
               const Ipp32s* pLevels[], int nLevels[], IppiLUT_Spec* spec) {
    const int tables = TableCount(channels);
    if (!pValues || !pLevels || !nLevels || !spec)
        return ippStsNullPtrErr;
    // An unknown layout has no tables and passes this loop; it is refused below, after the size
    // check.
    for (int c = 0; c < tables; ++c)
        if (!pValues[c] || !pLevels[c])
            return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (tables == 0)
        return ippStsBadArgErr;
    if (!KnownInterpolation(interp))
        return ippStsInterpolationErr;
    for (int c = 0; c < tables; ++c) {
        if (nLevels[c] < 2)
            return ippStsLUTNofLevelsErr;
        // Reads the levels only once their count is known to be at least 2. Equal neighbours pass:
        // they make an empty interval, hence a step in the curve.
        for (int k = 0; k + 1 < nLevels[c]; ++k)
            if (pLevels[c][k + 1] < pLevels[c][k])
                return ippStsLUTNofLevelsErr;
    }
    spec->magic = kMagic;
    spec->dataType = sizeof(T) == 1 ? ipp8u : ipp16u;
    spec->channels = channels;
    spec->tables = tables;
    T* table = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(spec) + kHeader);
    const size_t entries = Entries(sizeof(T) == 1 ? ipp8u : ipp16u);
    for (int c = 0; c < tables; ++c)
        FillTable(table + c * entries, interp, pValues[c], pLevels[c], nLevels[c]);
    return ippStsNoErr;
}

template <class T>
IppStatus Apply(T* p, int step, IppiSize roi, IppiLUT_Spec* spec, IppChannels channels, int elements) {
    if (IppStatus s = Check({p, spec}, roi, {step}))
        return s;
    const IppDataType type = sizeof(T) == 1 ? ipp8u : ipp16u;
    // The layout is compared as well as the type, since C3 and AC4 blocks hold equally many tables
    // but belong to different pixel strides.
    if (spec->magic != kMagic || spec->dataType != type || spec->channels != channels)
        return ippStsContextMatchErr;
    const T* table = reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(spec) + kHeader);
    const size_t entries = Entries(type);
    const int tables = spec->tables;
    for (int y = 0; y < roi.height; ++y) {
        T* __restrict r = Row(p, step, y);
        if (tables == 1) {
            // The table cannot alias the image: loads need not wait for
            // the stores before them.
            const T* __restrict t = table;
            const int w = roi.width;
            int x = 0;
            // All four loads are done before the four stores. A width of 10 takes two such rounds
            // and leaves two samples to the loop below.
            for (; x + 4 <= w; x += 4) {
                const T a = t[r[x]], b = t[r[x + 1]], c = t[r[x + 2]], d = t[r[x + 3]];
                r[x] = a;
                r[x + 1] = b;
                r[x + 2] = c;
                r[x + 3] = d;
            }
            for (; x < w; ++x)
                r[x] = t[r[x]];
            continue;
        }
        const T* t0 = table;
        const T* t1 = table + entries;
        const T* t2 = table + 2 * entries;
        for (int x = 0; x < roi.width; ++x) {
            // `elements` is the pixel stride: with 4 (AC4) the fourth element is stepped over and
            // keeps its value.
            T* px = r + x * elements;
            px[0] = t0[px[0]];
            px[1] = t1[px[1]];
            px[2] = t2[px[2]];
        }
    }
    return ippStsNoErr;
}

} // namespace
} // namespace zkipp

using namespace zkipp;

extern "C" {

IppStatus ippiLUT_GetSize(IppiInterpolationType interpolation, IppDataType dataType, IppChannels channels,
                          IppiSize roiSize, const int nLevels[], int* pSpecSize) {
    if (!nLevels || !pSpecSize)
        return ippStsNullPtrErr;
    if (roiSize.width < 1 || roiSize.height < 1)
        return ippStsSizeErr;
    const int tables = TableCount(channels);
    if (tables == 0 || (dataType != ipp8u && dataType != ipp16u))
        return ippStsBadArgErr;
    if (!KnownInterpolation(interpolation))
        return ippStsInterpolationErr;
    for (int c = 0; c < tables; ++c)
        if (nLevels[c] < 2)
            return ippStsLUTNofLevelsErr;
    // Three 8-bit tables need 64 + 3 * 256 = 832 bytes, one 16-bit table 64 + 65536 * 2 = 131136.
    // The level counts are checked but do not affect the size.
    const size_t elem = dataType == ipp8u ? 1 : 2;
    *pSpecSize = static_cast<int>(kHeader + tables * Entries(dataType) * elem);
    return ippStsNoErr;
}

IppStatus ippiLUT_Init_8u(IppiInterpolationType interpolation, IppChannels channels, IppiSize roiSize,
                          const Ipp32s* pValues[], const Ipp32s* pLevels[], int nLevels[],
                          IppiLUT_Spec* pSpec) {
    return Init<Ipp8u>(interpolation, channels, roiSize, pValues, pLevels, nLevels, pSpec);
}
IppStatus ippiLUT_Init_16u(IppiInterpolationType interpolation, IppChannels channels, IppiSize roiSize,
                           const Ipp32s* pValues[], const Ipp32s* pLevels[], int nLevels[],
                           IppiLUT_Spec* pSpec) {
    return Init<Ipp16u>(interpolation, channels, roiSize, pValues, pLevels, nLevels, pSpec);
}

IppStatus ippiLUT_8u_C1IR(Ipp8u* p, int step, IppiSize roi, IppiLUT_Spec* spec) {
    return Apply(p, step, roi, spec, ippC1, 1);
}
IppStatus ippiLUT_8u_C3IR(Ipp8u* p, int step, IppiSize roi, IppiLUT_Spec* spec) {
    return Apply(p, step, roi, spec, ippC3, 3);
}
IppStatus ippiLUT_8u_AC4IR(Ipp8u* p, int step, IppiSize roi, IppiLUT_Spec* spec) {
    return Apply(p, step, roi, spec, ippAC4, 4);
}
IppStatus ippiLUT_16u_C1IR(Ipp16u* p, int step, IppiSize roi, IppiLUT_Spec* spec) {
    return Apply(p, step, roi, spec, ippC1, 1);
}
IppStatus ippiLUT_16u_C3IR(Ipp16u* p, int step, IppiSize roi, IppiLUT_Spec* spec) {
    return Apply(p, step, roi, spec, ippC3, 3);
}

} // extern "C"
