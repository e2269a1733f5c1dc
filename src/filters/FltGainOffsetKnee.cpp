/*
 * Applies a master offset, then a gain per channel, then an offset per channel to an image,
 * directly in its own buffer. SetGains and SetOffsets store the settings; DoExecute checks the
 * format and hands the layout to Process, which turns the settings into integers and picks a path
 * by pixel format. The helpers before it work on single samples, three-channel pixels or a
 * repeating pattern of four samples, and Bayer images use the pattern helpers with even and odd
 * lines taken separately. IPP saturates at the range of the sample type, so for depths between 8
 * and 16 bits the steps that can raise a sample also clip at the layout's maximum.
 */
#include "filters/FltGainOffsetKnee.h"

#include "filters/FltGainOffsetKneeRows.h"

#include "ipp/ipp.h"

#include <algorithm>
#include <cstddef>

namespace zk {

namespace {

// The same attribute index that CFltFormatReinterpreter sets to 0 .. 3 or removes. Its mere
// presence makes Process treat a mono image as Bayer.
constexpr int kParityAttribute = 0;

// An offset in percent as sample units of a range up to max.
int IntOffset(int max, double percent) {
    // The cast truncates toward zero, so positive and negative percentages are symmetric: for max
    // 255, 10 percent is 25.5 and gives 25, and -10 percent gives -25.
    return static_cast<int>((max / 100.0) * percent);
}
// A gain as fixed point with 4 fractional bits.
int GainValue(double gain, int max) {
    // A gain of 1.5 becomes 24, and 1.03 becomes 16, the same as 1.0, because steps below 1/16 are
    // dropped. Negative gains end at 0. The upper limit is what the sample type can hold as an IPP
    // constant: 255 means a gain of 15.9375 for 8-bit data.
    return std::clamp(static_cast<int>(gain * 16), 0, max > 255 ? 65535 : 255);
}

// The pitch counts bytes whatever T is, hence the detour through uint8_t; adding it to a T*
// directly would step twice as far for 16-bit samples. Callers pass twice the layout's pitch to
// visit every other line.
template <class T>
T* LinePtr(T* data, ptrdiff_t pitch, int line) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(data) + pitch * line);
}

// The (a, b) positions of the two samples of a pair for even and odd lines
// by parity, as indices into red, green-red, blue, green-blue.
constexpr int kBayerPairs[4][2][2] = {
    {{1, 0}, {2, 3}},
    {{0, 1}, {3, 2}},
    {{2, 3}, {1, 0}},
    {{3, 2}, {0, 1}},
};

// ---- offsets ------------------------------------------------------------------------

void ApplyOffset_8u_C1(int value, uint8_t* data, int n, int lines, ptrdiff_t pitch) {
    // The IPP constants are unsigned, so the sign of the value selects the add or the subtract
    // function and only the magnitude is passed on. Both saturate, which keeps results within 0 ..
    // 255 without a separate clip.
    if (value == 0)
        return;
    // Percentages beyond 100 can exceed the sample range. Limiting the magnitude before the cast
    // stops it from wrapping: 300 would otherwise turn into 44.
    const uint8_t v = static_cast<uint8_t>(std::min(std::abs(value), 255));
    CFltBase::ForEachLineBlock(
        "zk::CFltGainOffsetKnee::ApplyOffset_8u_C1", n, lines, [&](int first, int count) {
            uint8_t* p = LinePtr(data, pitch, first);
            const IppiSize roi{n, count};
            return value > 0 ? Ipp(ippiAddC_8u_C1IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                   "ippiAddC_8u_C1IRSfs")
                             : Ipp(ippiSubC_8u_C1IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                   "ippiSubC_8u_C1IRSfs");
        });
}

// As the 8-bit variant, but with a maximum that may lie below the range of the type, which matters
// for additions only.
void ApplyOffset_16u_C1(int value, uint16_t* data, int n, int lines, ptrdiff_t pitch, int max) {
    if (value == 0)
        return;
    const uint16_t v = static_cast<uint16_t>(std::min(std::abs(value), 65535));
    CFltBase::ForEachLineBlock(
        "zk::CFltGainOffsetKnee::ApplyOffset_16u_C1", n, lines, [&](int first, int count) {
            uint16_t* p = LinePtr(data, pitch, first);
            const IppiSize roi{n, count};
            if (value < 0)
                return Ipp(ippiSubC_16u_C1IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                           "ippiSubC_16u_C1IRSfs");
            LineBlockStatus s =
                Ipp(ippiAddC_16u_C1IRSfs(v, p, static_cast<int>(pitch), roi, 0), "ippiAddC_16u_C1IRSfs");
            // The addition saturates at 65535, not at the depth. With 12 bits, 4000 + 200 gives
            // 4200, which the threshold brings back to 4095. A subtraction stops at 0 and raises
            // nothing, so it returns earlier without this step.
            if (s.status == 0 && max < 65535)
                s = Ipp(
                    ippiThreshold_GT_16u_C1IR(p, static_cast<int>(pitch), roi, static_cast<uint16_t>(max)),
                    "ippiThreshold_GT_16u_C1IR");
            return s;
        });
}

// Three values per pixel through the C3 or AC4 functions of one family.
using Arith8C3 = IppStatus (*)(const Ipp8u[3], Ipp8u*, int, IppiSize, int);

// Takes the values in memory order, so callers must have reordered them already. The function
// pointers let one body serve both pixel layouts: C3 steps over three samples, while AC4 steps
// over four and leaves the fourth untouched.
void ApplyOffset_8u_C3(const int values[3], uint8_t* data, int w, int lines, ptrdiff_t pitch, Arith8C3 add,
                       Arith8C3 sub) {
    // One IPP call can only add or only subtract, so mixed signs take two passes. Values {10, -5,
    // 0} add {10, 0, 0} first and then subtract {0, 5, 0}. Each channel is non-zero in at most one
    // pass, so the order of the passes does not affect the result.
    for (int pass = 0; pass < 2; ++pass) {
        Ipp8u v[3];
        bool any = false;
        for (int c = 0; c < 3; ++c) {
            const int part = pass == 0 ? std::max(values[c], 0) : std::max(-values[c], 0);
            v[c] = static_cast<Ipp8u>(std::min(part, 255));
            any = any || part > 0;
        }
        // A pass whose three parts are all zero would change nothing, so it is skipped; all-zero
        // offsets thus cost no run over the image.
        if (!any)
            continue;
        const Arith8C3 fn = pass == 0 ? add : sub;
        CFltBase::ForEachLineBlock(
            "zk::CFltGainOffsetKnee::ApplyOffset_8u_C3", w, lines, [&](int first, int count) {
                return Ipp(fn(v, LinePtr(data, pitch, first), static_cast<int>(pitch), IppiSize{w, count}, 0),
                           pass == 0 ? "pAddFunc" : "pSubFunc");
            });
    }
}

void ApplyOffset_16u_C3(const int values[3], uint16_t* data, int w, int lines, ptrdiff_t pitch, int bits) {
    // Derived from the depth rather than passed in: 10 bits give 1023. The shift is done in
    // unsigned int, so 16 bits give 65535 before the cast.
    const uint16_t max = static_cast<uint16_t>((1u << bits) - 1);
    for (int pass = 0; pass < 2; ++pass) {
        Ipp16u v[3];
        bool any = false;
        for (int c = 0; c < 3; ++c) {
            const int part = pass == 0 ? std::max(values[c], 0) : std::max(-values[c], 0);
            v[c] = static_cast<Ipp16u>(std::min(part, 65535));
            any = any || part > 0;
        }
        if (!any)
            continue;
        const Ipp16u clip[3] = {max, max, max};
        CFltBase::ForEachLineBlock(
            "zk::CFltGainOffsetKnee::ApplyOffset_16u_C3", w, lines, [&](int first, int count) {
                uint16_t* p = LinePtr(data, pitch, first);
                const IppiSize roi{w, count};
                if (pass == 1)
                    return Ipp(ippiSubC_16u_C3IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                               "ippiSubC_16u_C3IRSfs");
                // Only the adding pass gets here. At 16 bits the saturation of the addition is
                // already the right limit, so the threshold is needed for smaller depths only.
                LineBlockStatus s =
                    Ipp(ippiAddC_16u_C3IRSfs(v, p, static_cast<int>(pitch), roi, 0), "ippiAddC_16u_C3IRSfs");
                if (s.status == 0 && bits < 16)
                    s = Ipp(ippiThreshold_GT_16u_C3IR(p, static_cast<int>(pitch), roi, clip),
                            "ippiThreshold_GT_16u_C3IR");
                return s;
            });
    }
}

// Lines of n samples in groups of four with the pattern `values`; the last
// n mod 4 samples directly. `pitch` is the step between the lines handled
// (two layout lines for a Bayer line class).
template <class T>
void ApplyOffsetPattern(const char* function, const int values[4], T* data, int n, int lines, ptrdiff_t pitch,
                        int max) {
    // Selects the IPP family at compile time. The 8-bit callers pass a max of 255, which equals
    // the saturation limit of the type, so only 16-bit data needs the extra clip further down.
    constexpr bool wide = sizeof(T) == 2;
    for (int pass = 0; pass < 2; ++pass) {
        T v[4];
        bool any = false;
        for (int c = 0; c < 4; ++c) {
            const int part = pass == 0 ? std::max(values[c], 0) : std::max(-values[c], 0);
            v[c] = static_cast<T>(std::min(part, wide ? 65535 : 255));
            any = any || part > 0;
        }
        if (!any)
            continue;
        // Four samples are treated as one pixel of a C4 image. For n = 10 there are 2 groups, and
        // samples 8 and 9 remain for the scalar loop.
        const int groups = n / 4;
        // With fewer than four samples per line there are no groups, yet the lines still have to
        // be visited for the scalar part, so the width handed over is at least 1.
        CFltBase::ForEachLineBlock(function, std::max(groups, 1), lines, [&](int first, int count) {
            T* p = LinePtr(data, pitch, first);
            LineBlockStatus s;
            if (groups > 0) {
                const IppiSize roi{groups, count};
                if constexpr (wide)
                    s = pass == 0 ? Ipp(ippiAddC_16u_C4IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                        "ippiAddC_16u_C4IRSfs")
                                  : Ipp(ippiSubC_16u_C4IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                        "ippiSubC_16u_C4IRSfs");
                else
                    s = pass == 0 ? Ipp(ippiAddC_8u_C4IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                        "ippiAddC_8u_C4IRSfs")
                                  : Ipp(ippiSubC_8u_C4IRSfs(v, p, static_cast<int>(pitch), roi, 0),
                                        "ippiSubC_8u_C4IRSfs");
                if (s.status != 0)
                    return s;
            }
            for (int l = 0; l < count; ++l) {
                T* line = LinePtr(p, pitch, l);
                // Additions clip at the depth; the groups' additions saturate
                // at the type's range, so they are clipped here too.
                for (int i = groups * 4; i < n; ++i) {
                    // The remainder starts at a multiple of four, so i & 3 continues the pattern
                    // without a shift: sample 8 uses v[0] and sample 9 uses v[1]. The arithmetic
                    // is done in int, so neither the sum nor the difference wraps before it is
                    // limited.
                    const int x = line[i];
                    line[i] =
                        static_cast<T>(pass == 0 ? std::min(x + v[i & 3], max) : std::max(x - v[i & 3], 0));
                }
                if (pass == 0 && wide && max < 65535)
                    for (int i = 0; i < groups * 4; ++i)
                        line[i] = static_cast<T>(std::min<int>(line[i], max));
            }
            return s;
        });
    }
}

// ---- gains --------------------------------------------------------------------------

template <class T>
void ApplyGainPattern(const char* function, const int p[4], T* data, int n, int lines, ptrdiff_t pitch,
                      int max) {
    constexpr bool wide = sizeof(T) == 2;
    // 16 is a gain of 1.0 in fixed point, so this tests the rounded values: gains such as 1.03,
    // which round down to 16, also leave the data alone.
    if (p[0] == 16 && p[1] == 16 && p[2] == 16 && p[3] == 16)
        return;
    T v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = static_cast<T>(p[c]);
    // Only a factor above 16 can push a sample past the depth, and only 16-bit data has room above
    // it, so the extra threshold run is limited to that case.
    const bool clip = wide && max < 65535 && std::max({p[0], p[1], p[2], p[3]}) > 16;
    const int groups = n / 4;
    CFltBase::ForEachLineBlock(function, std::max(groups, 1), lines, [&](int first, int count) {
        T* block = LinePtr(data, pitch, first);
        LineBlockStatus s;
        if (groups > 0) {
            // The last argument of the multiplication is a scale factor of 4, a division by 2^4
            // that removes the fractional bits of the gain: 100 * 24 / 16 = 150.
            const IppiSize roi{groups, count};
            if constexpr (wide)
                s = Ipp(ippiMulC_16u_C4IRSfs(v, block, static_cast<int>(pitch), roi, 4), "pMulFunc");
            else
                s = Ipp(ippiMulC_8u_C4IRSfs(v, block, static_cast<int>(pitch), roi, 4), "pMulFunc");
            if (s.status != 0)
                return s;
        }
        for (int l = 0; l < count; ++l) {
            T* line = LinePtr(block, pitch, l);
            // The product needs 64 bits, since 65535 * 65535 does not fit an int. The clamp stands
            // in for the saturation that IPP gives the groups.
            for (int i = groups * 4; i < n; ++i)
                line[i] = static_cast<T>(std::clamp<int64_t>(int64_t(line[i]) * p[i & 3] / 16, 0, max));
        }
        // Runs over n single samples rather than groups, so it covers the whole line in one call.
        // The cast is there because this branch must also compile for 8-bit T, where clip is
        // always false.
        if (clip)
            s = Ipp(ippiThreshold_GT_16u_C1IR(reinterpret_cast<Ipp16u*>(block), static_cast<int>(pitch),
                                              IppiSize{n, count}, static_cast<Ipp16u>(max)),
                    "pThreshFunc");
        return s;
    });
}

// Converts the gains itself, unlike BayerOffset, which expects finished sample units. This lets
// the two public gain functions call it with nothing but a layout, a parity and factors.
template <class T>
void BayerGain(CImageLayout2D& layout, int parity, const double gains[4], int max) {
    T* data = reinterpret_cast<T*>(layout.GetBufferPointer());
    if (!data)
        return;
    const ptrdiff_t pitch = layout.GetLinePitch(0);
    const int w = layout.GetWidth(), h = layout.GetHeight();
    int g[4];
    for (int c = 0; c < 4; ++c)
        g[c] = GainValue(gains[c], max);
    for (int lineClass = 0; lineClass < 2; ++lineClass) {
        const int lines = lineClass == 0 ? (h + 1) / 2 : h / 2;
        if (lines <= 0)
            continue;
        // The mask keeps the index within the four table rows. The pair is written twice to fill a
        // group of four: parity 0 on even lines gives green-red, red, green-red, red.
        const auto& ab = kBayerPairs[parity & 3][lineClass];
        const int pattern[4] = {g[ab[0]], g[ab[1]], g[ab[0]], g[ab[1]]};
        ApplyGainPattern("zk::CFltGainOffsetKnee::ApplyGain_T_C4_Bayer_2Channels", pattern,
                         LinePtr(data, pitch, lineClass), w, lines, 2 * pitch, max);
    }
}

// Splits the lines just as BayerGain does, and the two must agree on it; otherwise an offset would
// reach a different colour than the gain with the same index.
template <class T>
void BayerOffset(const char* function, T* data, ptrdiff_t pitch, int w, int h, int parity, const int o[4],
                 int max) {
    for (int lineClass = 0; lineClass < 2; ++lineClass) {
        const int lines = lineClass == 0 ? (h + 1) / 2 : h / 2;
        if (lines <= 0)
            continue;
        const auto& ab = kBayerPairs[parity & 3][lineClass];
        const int pattern[4] = {o[ab[0]], o[ab[1]], o[ab[0]], o[ab[1]]};
        ApplyOffsetPattern(function, pattern, LinePtr(data, pitch, lineClass), w, lines, 2 * pitch, max);
    }
}

// The memory channel of channel k of three-channel packed formats.
const int* OrderOf(int format) {
    // Callers scatter with v[order[k]] = value[k]. For kUyv, value 0 goes to position 1, value 1
    // to position 0 and value 2 stays in place. The tables are static, so the returned pointer
    // remains valid after the call.
    static constexpr int kRgb[3] = {2, 1, 0}, kBgr[3] = {0, 1, 2}, kUyv[3] = {1, 0, 2};
    switch (format) {
    case ibpfRGB888Packed:
    case ibpfRGBx888Packed:
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        return kRgb;
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
        return kUyv;
    default:
        return kBgr;
    }
}

} // namespace

// Each format listed here has a case in Process. A format added only here would end in the default
// branch there and raise EInvalidInputFormat.
CFltGainOffsetKnee::CFltGainOffsetKnee()
    : CFltBase("GainOffsetKnee", false) {
    for (int f : {ibpfMono8,
                  ibpfMono10,
                  ibpfMono12,
                  ibpfMono14,
                  ibpfMono16,
                  ibpfRGB888Planar,
                  ibpfRGBx888Planar,
                  ibpfRGB888Packed,
                  ibpfRGBx888Packed,
                  ibpfRGB101010Packed,
                  ibpfRGB121212Packed,
                  ibpfRGB141414Packed,
                  ibpfRGB161616Packed,
                  ibpfBGR888Packed,
                  ibpfYUV422Packed,
                  ibpfYUV422_10Packed,
                  ibpfYUV422_UYVYPacked,
                  ibpfYUV422_UYVY_10Packed,
                  ibpfYUV444_UYVPacked,
                  ibpfYUV444_UYV_10Packed,
                  ibpfYUV444Packed,
                  ibpfYUV444_10Packed,
                  ibpfYUV422Planar})
        AddSupportedFormat(f);
}

// Plain factors with 1.0 as neutral; limiting and rounding happen when they are applied. Mono uses
// the first one, three-channel formats the first three, and Bayer images all four as red,
// green-red, blue, green-blue.
void CFltGainOffsetKnee::SetGains(double g0, double g1, double g2, double g3) {
    gains_[0] = g0;
    gains_[1] = g1;
    gains_[2] = g2;
    gains_[3] = g3;
}

// All values are percentages of the layout's maximum sample. The master offset acts before the
// gain and is therefore amplified by it, while the other four act after it and use the same index
// order as the gains.
void CFltGainOffsetKnee::SetOffsets(double master, double o0, double o1, double o2, double o3) {
    masterOffset_ = master;
    offsets_[0] = o0;
    offsets_[1] = o1;
    offsets_[2] = o2;
    offsets_[3] = o3;
}

// Gain alone, without offsets and independent of the stored settings. The samples are taken as
// 8-bit whatever the layout's format is, so the caller has to choose the matching variant.
void CFltGainOffsetKnee::ApplyGain_T_C4_Bayer_2Channels(CImageLayout2D& layout, int parity,
                                                        const double gains[4]) {
    BayerGain<uint8_t>(layout, parity, gains, 255);
}

// Takes the clipping limit from the layout, so 10, 12 and 14-bit data stay within their depth.
void CFltGainOffsetKnee::ApplyGain_T_C4_Bayer_2Channels_16u(CImageLayout2D& layout, int parity,
                                                            const double gains[4]) {
    BayerGain<uint16_t>(layout, parity, gains, layout.GetMaxValue());
}

CImageLayout2D* CFltGainOffsetKnee::DoExecute(CDriver*, CProcHead*, CImageLayout2D* input) {
    try {
        CheckInputFormat(input);
        Process(*input);
    } catch (const EFilter&) {
        // An output other than the input that still has a buffer is unlocked before the exception
        // goes on. Work done on the input is not rolled back: steps finished before the failure
        // stay in its samples.
        if (CImageLayout2D* out = GetCurrentOutput(); out && out != input && out->GetBuffer())
            out->UnlockBuffer();
        throw;
    }
    // Reached only on success. The input doubles as the output because all work was done in its
    // buffer.
    SetCurrentOutput(input);
    return input;
}

void CFltGainOffsetKnee::Process(CImageLayout2D& layout) {
    const int format = layout.GetPixelFormat();
    const int bits = layout.GetLayoutChannelBitDepth();
    const int max = layout.GetMaxValue();
    const int w = layout.GetWidth(), h = layout.GetHeight();
    const ptrdiff_t pitch = layout.GetLinePitch(0);
    uint8_t* data = layout.GetBufferPointer();
    if (!data || w <= 0 || h <= 0)
        return;
    // Worked example for 8 bits with master 10, gain 2 and channel offset -10: m = 25, g = 32 and
    // o = -25, so a sample of 100 becomes 125, then 250, then 225. Each step saturates on its own,
    // so changing their order changes results.
    const int m = IntOffset(max, masterOffset_);
    int o[4], g[4];
    for (int c = 0; c < 4; ++c) {
        o[c] = IntOffset(max, offsets_[c]);
        g[c] = GainValue(gains_[c], max);
    }
    int parity = -1;
    const bool bayer = layout.GetAttribute(kParityAttribute, parity);
    // Another view of the same buffer, used only by the cases with 16-bit samples. The pitch stays
    // in bytes for both views.
    auto* data16 = reinterpret_cast<uint16_t*>(data);
    switch (format) {
    case ibpfMono8:
        if (bayer) {
            ApplyOffset_8u_C1(m, data, w, h, pitch);
            BayerGain<uint8_t>(layout, parity, gains_, 255);
            BayerOffset("zk::CFltGainOffsetKnee::ApplyOffset_8u_C4_Bayer_2Channels", data, pitch, w, h,
                        parity, o, 255);
        } else {
            // Master offset, gain and channel offset in one pass per line.
            const int gain16 = gains_[0] != 1.0 ? g[0] : -1;
            // gain16 is -1 for a gain of exactly 1.0. GainValue cannot return that, since it
            // clamps at 0, so the marker never collides with a real factor.
            ForEachLineBlock("zk::CFltGainOffsetKnee::DoExecute", w, h, [&](int first, int count) {
                for (int line = first; line < first + count; ++line)
                    gainrows::GainOffset_8u(LinePtr(data, pitch, line), static_cast<size_t>(w), m, gain16,
                                            o[0]);
                return LineBlockStatus{};
            });
        }
        break;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        ApplyOffset_16u_C1(m, data16, w, h, pitch, max);
        if (bayer) {
            BayerGain<uint16_t>(layout, parity, gains_, max);
            BayerOffset("zk::CFltGainOffsetKnee::ApplyOffset_16u_C4_Bayer_2Channels", data16, pitch, w, h,
                        parity, o, max);
        } else {
            // Compares the factor as set, not the rounded one. A gain of 1.01 still runs the
            // multiplication, but with 16 / 16, which leaves the samples as they are.
            if (gains_[0] != 1.0) {
                const bool clip = bits < 16 && gains_[0] > 1.0;
                ForEachLineBlock("zk::CFltGainOffsetKnee::DoExecute", w, h, [&](int first, int count) {
                    uint16_t* p = LinePtr(data16, pitch, first);
                    LineBlockStatus s =
                        Ipp(ippiMulC_16u_C1IRSfs(static_cast<Ipp16u>(g[0]), p, static_cast<int>(pitch),
                                                 IppiSize{w, count}, 4),
                            "ippiMulC_16u_C1IRSfs");
                    if (s.status == 0 && clip)
                        s = Ipp(ippiThreshold_GT_16u_C1IR(p, static_cast<int>(pitch), IppiSize{w, count},
                                                          static_cast<Ipp16u>(max)),
                                "ippiThreshold_GT_16u_C1IR");
                    return s;
                });
            }
            ApplyOffset_16u_C1(o[0], data16, w, h, pitch, max);
        }
        break;
    case ibpfRGBx888Packed:
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444Packed:
    case ibpfYUV444_UYVPacked: {
        // The x format has a fourth sample per pixel, so it needs the AC4 functions; the C3 ones
        // would step three samples at a time and drift across the pixels.
        const bool ac4 = format == ibpfRGBx888Packed;
        const Arith8C3 add = ac4 ? ippiAddC_8u_AC4IRSfs : ippiAddC_8u_C3IRSfs;
        const Arith8C3 mul = ac4 ? ippiMulC_8u_AC4IRSfs : ippiMulC_8u_C3IRSfs;
        const Arith8C3 sub = ac4 ? ippiSubC_8u_AC4IRSfs : ippiSubC_8u_C3IRSfs;
        const int* order = OrderOf(format);
        const int master[3] = {m, m, m};
        ApplyOffset_8u_C3(master, data, w, h, pitch, add, sub);
        // A single gain other than 1.0 is enough to multiply all three channels; the neutral ones
        // then use 16 and keep their values. The fourth gain has no part here.
        if (gains_[0] != 1.0 || gains_[1] != 1.0 || gains_[2] != 1.0) {
            Ipp8u v[3];
            for (int k = 0; k < 3; ++k)
                v[order[k]] = static_cast<Ipp8u>(g[k]);
            ForEachLineBlock("zk::CFltGainOffsetKnee::Process_8u_Cx_Data", w, h, [&](int first, int count) {
                return Ipp(
                    mul(v, LinePtr(data, pitch, first), static_cast<int>(pitch), IppiSize{w, count}, 4),
                    "pMulFunc");
            });
        }
        // The channel offsets need the same reordering as the gains. The master offset above did
        // not, as its three values are equal.
        int co[3];
        for (int k = 0; k < 3; ++k)
            co[order[k]] = o[k];
        ApplyOffset_8u_C3(co, data, w, h, pitch, add, sub);
        break;
    }
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed: {
        const int* order = OrderOf(format);
        const int master[3] = {m, m, m};
        ApplyOffset_16u_C3(master, data16, w, h, pitch, bits);
        if (gains_[0] != 1.0 || gains_[1] != 1.0 || gains_[2] != 1.0) {
            Ipp16u v[3];
            for (int k = 0; k < 3; ++k)
                v[order[k]] = static_cast<Ipp16u>(g[k]);
            // A gain of at most 1.0 cannot raise a sample above the depth, so the threshold run is
            // left out then.
            const bool clip = bits < 16 && (gains_[0] > 1.0 || gains_[1] > 1.0 || gains_[2] > 1.0);
            const Ipp16u clipAt[3] = {static_cast<Ipp16u>(max), static_cast<Ipp16u>(max),
                                      static_cast<Ipp16u>(max)};
            ForEachLineBlock("zk::CFltGainOffsetKnee::Process_16u_C3_Data", w, h, [&](int first, int count) {
                uint16_t* p = LinePtr(data16, pitch, first);
                LineBlockStatus s =
                    Ipp(ippiMulC_16u_C3IRSfs(v, p, static_cast<int>(pitch), IppiSize{w, count}, 4),
                        "ippiMulC_16u_C3IRSfs");
                if (s.status == 0 && clip)
                    s = Ipp(ippiThreshold_GT_16u_C3IR(p, static_cast<int>(pitch), IppiSize{w, count}, clipAt),
                            "ippiThreshold_GT_16u_C3IR");
                return s;
            });
        }
        int co[3];
        for (int k = 0; k < 3; ++k)
            co[order[k]] = o[k];
        ApplyOffset_16u_C3(co, data16, w, h, pitch, bits);
        break;
    }
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed: {
        // Maps the four samples of two neighbouring pixels to setting indices. In the first order,
        // samples 0 and 2 use setting 0, sample 1 uses setting 1 and sample 3 uses setting 2; the
        // second order swaps each pair.
        static constexpr int kYuyv[4] = {0, 1, 0, 2}, kUyvy[4] = {1, 0, 2, 0};
        const int* pattern = (format == ibpfYUV422Packed || format == ibpfYUV422_10Packed) ? kYuyv : kUyvy;
        const int gp[4] = {g[pattern[0]], g[pattern[1]], g[pattern[2]], g[pattern[3]]};
        const int op[4] = {o[pattern[0]], o[pattern[1]], o[pattern[2]], o[pattern[3]]};
        // Two samples per pixel, so a width of 3 gives 6 samples: one full group and a remainder
        // of 2 that the pattern helpers handle directly. The master offset applies to all samples
        // alike, whichever setting they belong to.
        const int n = 2 * w;
        if (format == ibpfYUV422Packed || format == ibpfYUV422_UYVYPacked) {
            ApplyOffset_8u_C1(m, data, n, h, pitch);
            ApplyGainPattern("zk::CFltGainOffsetKnee::ApplyGain_T_C4", gp, data, n, h, pitch, 255);
            ApplyOffsetPattern("zk::CFltGainOffsetKnee::ApplyOffset_8u_C4", op, data, n, h, pitch, 255);
        } else {
            ApplyOffset_16u_C1(m, data16, n, h, pitch, max);
            ApplyGainPattern("zk::CFltGainOffsetKnee::ApplyGain_T_C4", gp, data16, n, h, pitch, max);
            ApplyOffsetPattern("zk::CFltGainOffsetKnee::ApplyOffset_16u_C4", op, data16, n, h, pitch, max);
        }
        break;
    }
    case ibpfRGB888Planar:
    case ibpfRGBx888Planar:
    case ibpfYUV422Planar:
        for (int c = 0; c < 3; ++c) {
            // Planes may differ in pitch, so each is read for its own channel, while the plane's
            // position is computed from the pitch of channel 0. A negative position means there is
            // no such plane to process.
            const int planePitch = layout.GetLinePitch(c);
            const int64_t offset = CImageLayout2D::GetChannelOffset(format, static_cast<int>(pitch), h,
                                                                    layout.GetLayoutChannelCount(), c);
            if (offset < 0)
                continue;
            uint8_t* plane = data + offset;
            // The pitch also serves as the width, so whole lines including any padding are
            // processed. The samples are 8-bit, so bytes and samples count the same.
            ApplyOffset_8u_C1(m, plane, planePitch, h, planePitch);
            if (gains_[c] != 1.0) {
                const IppStatus s = ippiMulC_8u_C1IRSfs(static_cast<Ipp8u>(g[c]), plane, planePitch,
                                                        IppiSize{planePitch, h}, 4);
                // This multiplication takes the whole plane in one direct call, without
                // ForEachLineBlock, so its status has to be checked here.
                if (s != 0)
                    RaiseInternalExceptionWithCode("zk::CFltGainOffsetKnee::DoExecute", s,
                                                   "(ippiMulC_8u_C1IRSfs)");
            }
            ApplyOffset_8u_C1(o[c], plane, planePitch, h, planePitch);
        }
        break;
    default:
        throw EInvalidInputFormat(GetName());
    }
}

} // namespace zk
