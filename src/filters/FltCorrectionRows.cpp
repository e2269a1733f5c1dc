// Whole vectors while they fit in the line, then the same arithmetic in
// scalar code. The results are truncated to the sample type as the scalar
// casts do (values already lie in 0 .. max for the formats the filters take).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/FltCorrectionRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "filters/FltCorrectionRows.h"

#include <algorithm>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace zk::correctionrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// How far ahead of the samples in work the 8-bit subtraction and the flat
// field prefetch the image and the correction data: both come from memory
// each frame, and the hardware alone keeps too few lines in flight for two
// streams.
constexpr size_t kAheadBytes = 4096;

// Prefetches the sample kAheadBytes past p[x] when it lies below p[reach]
// (the end of the caller's block).
template <class T>
HWY_INLINE void PrefetchAhead(const T* p, size_t x, size_t reach) {
    constexpr size_t ahead = kAheadBytes / sizeof(T);
    if (x + ahead < reach)
        hwy::Prefetch(p + x + ahead);
}

template <class T>
void SubtractT(T* HWY_RESTRICT pixel, const int32_t* HWY_RESTRICT value, size_t n, int32_t max) {
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<T, decltype(d32)> dt;
    const size_t lanes = hn::Lanes(d32);
    const auto zero = hn::Zero(d32);
    const auto top = hn::Set(d32, max);
    const auto mask = hn::Set(d32, int32_t(T(~T(0))));
    size_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        const auto p = hn::PromoteTo(d32, hn::LoadU(dt, pixel + x));
        const auto d = hn::Sub(p, hn::LoadU(d32, value + x));
        const auto c = hn::And(hn::Min(hn::Max(d, zero), top), mask);
        hn::StoreU(hn::DemoteTo(dt, c), dt, pixel + x);
    }
    for (; x < n; ++x) {
        const int32_t d = int32_t(pixel[x]) - value[x];
        pixel[x] = static_cast<T>(std::clamp(d, 0, max));
    }
}

// Narrow values: 8-bit pixels less int8 values work in int16 lanes, the
// others in int32 lanes.
template <class W, class T, class V>
void SubtractNarrowT(T* HWY_RESTRICT pixel, const V* HWY_RESTRICT value, size_t n, int32_t max) {
    const hn::ScalableTag<W> dw;
    const hn::Rebind<T, decltype(dw)> dt;
    const hn::Rebind<V, decltype(dw)> dv;
    const size_t lanes = hn::Lanes(dw);
    const auto zero = hn::Zero(dw);
    // The differences of int16 lanes lie in -127 .. 383, so a larger max
    // clamps them the same as 32767 does.
    const auto top = hn::Set(dw, static_cast<W>(std::min<int32_t>(max, std::numeric_limits<W>::max())));
    const auto mask = hn::Set(dw, static_cast<W>(T(~T(0))));
    size_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        const auto p = hn::PromoteTo(dw, hn::LoadU(dt, pixel + x));
        const auto d = hn::Sub(p, hn::PromoteTo(dw, hn::LoadU(dv, value + x)));
        const auto c = hn::And(hn::Min(hn::Max(d, zero), top), mask);
        hn::StoreU(hn::DemoteTo(dt, c), dt, pixel + x);
    }
    for (; x < n; ++x) {
        const int32_t d = int32_t(pixel[x]) - int32_t(value[x]);
        pixel[x] = static_cast<T>(std::clamp(d, 0, max));
    }
}

// 8-bit pixels less int8 values in 8-bit lanes, max 255: with the pixel
// biased to int8 (p - 128), the saturating int8 difference (p - 128) - v
// clamps p - v to 0 .. 255 exactly; the bias is taken off again. The first
// samples up to a vector boundary of the pixels are done in scalar code, so
// that the pixel loads and stores never straddle a cache line. Samples up
// to `pixelReach` and `valueReach` (at least n) from the starts belong to
// the caller's block and are prefetched ahead.
void Subtract8u8sFull(uint8_t* HWY_RESTRICT pixel, const int8_t* HWY_RESTRICT value, size_t n,
                      size_t pixelReach, size_t valueReach) {
    const hn::ScalableTag<uint8_t> du8;
    const hn::RebindToSigned<decltype(du8)> di8;
    const size_t lanes = hn::Lanes(du8);
    const auto bias = hn::Set(du8, uint8_t{0x80});
    const auto one = [&](size_t at) {
        const auto biased = hn::BitCast(di8, hn::Xor(hn::Load(du8, pixel + at), bias));
        const auto r = hn::SaturatedSub(biased, hn::LoadU(di8, value + at));
        hn::Store(hn::Xor(hn::BitCast(du8, r), bias), du8, pixel + at);
    };
    const auto scalar = [&](size_t at) {
        const int32_t d = int32_t(pixel[at]) - int32_t(value[at]);
        pixel[at] = static_cast<uint8_t>(std::clamp(d, 0, 255));
    };
    const size_t misaligned = reinterpret_cast<uintptr_t>(pixel) % (lanes * sizeof(uint8_t));
    const size_t head = std::min(n, misaligned ? lanes - misaligned : 0);
    size_t x = 0;
    for (; x < head; ++x)
        scalar(x);
    for (; x + 2 * lanes <= n; x += 2 * lanes) {
        PrefetchAhead(pixel, x, pixelReach);
        PrefetchAhead(value, x, valueReach);
        one(x);
        one(x + lanes);
    }
    for (; x + lanes <= n; x += lanes)
        one(x);
    for (; x < n; ++x)
        scalar(x);
}

void SubtractLine(uint8_t* pixel, const int32_t* value, size_t n, int32_t max, size_t, size_t) {
    SubtractT(pixel, value, n, max);
}

void SubtractLine(uint16_t* pixel, const int32_t* value, size_t n, int32_t max, size_t, size_t) {
    SubtractT(pixel, value, n, max);
}

void SubtractLine(uint8_t* pixel, const int8_t* value, size_t n, int32_t max, size_t pixelReach,
                  size_t valueReach) {
    if (max == 255)
        Subtract8u8sFull(pixel, value, n, pixelReach, valueReach);
    else
        SubtractNarrowT<int16_t>(pixel, value, n, max);
}

void SubtractLine(uint8_t* pixel, const int16_t* value, size_t n, int32_t max, size_t, size_t) {
    SubtractNarrowT<int32_t>(pixel, value, n, max);
}

void SubtractLine(uint16_t* pixel, const int8_t* value, size_t n, int32_t max, size_t, size_t) {
    SubtractNarrowT<int32_t>(pixel, value, n, max);
}

void SubtractLine(uint16_t* pixel, const int16_t* value, size_t n, int32_t max, size_t, size_t) {
    SubtractNarrowT<int32_t>(pixel, value, n, max);
}

template <class T, class V>
void SubtractRows(T* pixel, ptrdiff_t pixelPitch, const V* value, ptrdiff_t valuePitch, size_t width,
                  size_t height, int32_t max) {
    if (width == 0 || height == 0)
        return;
    if (pixelPitch == static_cast<ptrdiff_t>(width * sizeof(T)) &&
        valuePitch == static_cast<ptrdiff_t>(width * sizeof(V))) {
        SubtractLine(pixel, value, width * height, max, width * height, width * height);
        return;
    }
    // Line by line, each may prefetch up to the end of the block's last
    // line (padding included); a shared value line only within itself.
    auto reach = [&](ptrdiff_t pitch, size_t bytes, size_t y) {
        return pitch <= 0 || pitch % ptrdiff_t(bytes) != 0 ? width
                                                           : (height - 1 - y) * size_t(pitch) / bytes + width;
    };
    for (size_t y = 0; y < height; ++y)
        SubtractLine(
            reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(pixel) + pixelPitch * ptrdiff_t(y)),
            reinterpret_cast<const V*>(reinterpret_cast<const unsigned char*>(value) +
                                       valuePitch * ptrdiff_t(y)),
            width, max, reach(pixelPitch, sizeof(T), y), reach(valuePitch, sizeof(V), y));
}

void Subtract_8u(uint8_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch,
                 size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract_16u(uint16_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch,
                  size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract_8u8s(uint8_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch,
                   size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract_8u16s(uint8_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch,
                    size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract_16u8s(uint16_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch,
                    size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract_16u16s(uint16_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch,
                     size_t width, size_t height, int32_t max) {
    SubtractRows(pixel, pixelPitch, value, valuePitch, width, height, max);
}

// 16-bit lanes: the high and low halves of each 32-bit product give
// (p * g) >> bits, which reaches 2^bits exactly when the high half does
// 2^(2 bits - 16); such products saturate. Fewer than 8 bits take 32-bit
// lanes.
template <class T>
void FlatFieldNarrowWideT(const T* in, const uint16_t* HWY_RESTRICT gain, T* out, size_t n, int bits,
                          bool reverse) {
    const uint32_t max = (uint32_t(1) << bits) - 1;
    const hn::ScalableTag<uint32_t> d32;
    const hn::RebindToSigned<decltype(d32)> di32;
    const hn::Rebind<T, decltype(d32)> dt;
    const hn::Rebind<uint16_t, decltype(d32)> dg;
    const size_t lanes = hn::Lanes(d32);
    const auto vMax = hn::Set(d32, max);
    const auto mask = hn::Set(d32, uint32_t(T(~T(0))));
    size_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        const auto p = hn::PromoteTo(d32, hn::LoadU(dt, in + x));
        const auto g = reverse ? hn::Reverse(d32, hn::PromoteTo(d32, hn::LoadU(dg, gain + (n - x - lanes))))
                               : hn::PromoteTo(d32, hn::LoadU(dg, gain + x));
        const auto r = hn::Min(hn::ShiftRightSame(hn::Mul(p, g), bits), vMax);
        hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di32, hn::And(r, mask))), dt, out + x);
    }
    for (; x < n; ++x) {
        const uint32_t p = (uint32_t(in[x]) * gain[reverse ? n - 1 - x : x]) >> bits;
        out[x] = static_cast<T>(std::min(p, max));
    }
}

template <class T>
void FlatFieldNarrowT(const T* in, const uint16_t* HWY_RESTRICT gain, T* out, size_t n, int bits,
                      bool reverse, size_t inReach, size_t gainReach) {
    if (bits < 8) {
        FlatFieldNarrowWideT(in, gain, out, n, bits, reverse);
        return;
    }
    const uint32_t max = (uint32_t(1) << bits) - 1;
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<T, decltype(d16)> dt;
    const size_t lanes = hn::Lanes(d16);
    const auto vMax = hn::Set(d16, static_cast<uint16_t>(max));
    const auto zero = hn::Zero(d16);
    const int overflowShift = 2 * bits - 16;
    // The results are truncated to 8-bit samples as the scalar cast does.
    const hn::RebindToSigned<decltype(d16)> di16;
    const auto byteMask = hn::Set(d16, uint16_t(0xFF));
    size_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        PrefetchAhead(in, x, inReach);
        if (!reverse)
            PrefetchAhead(gain, x, gainReach);
        hn::Vec<decltype(d16)> p;
        if constexpr (sizeof(T) == 1)
            p = hn::PromoteTo(d16, hn::LoadU(dt, in + x));
        else
            p = hn::LoadU(d16, in + x);
        const auto g =
            reverse ? hn::Reverse(d16, hn::LoadU(d16, gain + (n - x - lanes))) : hn::LoadU(d16, gain + x);
        const auto high = hn::MulHigh(p, g);
        const auto low = hn::Mul(p, g);
        const auto value = hn::Or(hn::ShiftLeftSame(high, 16 - bits), hn::ShiftRightSame(low, bits));
        // With 16 bits the result is the high half, never above max.
        const auto r =
            overflowShift >= 16
                ? value
                : hn::IfThenElse(hn::Eq(hn::ShiftRightSame(high, overflowShift), zero), value, vMax);
        if constexpr (sizeof(T) == 1)
            hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di16, hn::And(r, byteMask))), dt, out + x);
        else
            hn::StoreU(r, d16, out + x);
    }
    for (; x < n; ++x) {
        const uint32_t p = (uint32_t(in[x]) * gain[reverse ? n - 1 - x : x]) >> bits;
        out[x] = static_cast<T>(std::min(p, max));
    }
}

void FlatField16_8u(const uint8_t* in, const uint16_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                    size_t inReach, size_t gainReach) {
    FlatFieldNarrowT(in, gain, out, n, bits, reverse, inReach, gainReach);
}

void FlatField16_16u(const uint16_t* in, const uint16_t* gain, uint16_t* out, size_t n, int bits,
                     bool reverse, size_t inReach, size_t gainReach) {
    FlatFieldNarrowT(in, gain, out, n, bits, reverse, inReach, gainReach);
}

// The product of a vector fits 32 bits when every gain is below `limit`
// (2^24 for 8-bit, 2^16 for 16-bit samples); gains at or above 2^(2 bits)
// saturate any non-zero sample, so they are cut to that first, which keeps
// 8-bit data with 8 bits on the 32-bit path throughout. Other vectors take
// the 64-bit products of the even and the odd lanes.
template <class T>
void FlatFieldT(const T* in, const uint32_t* HWY_RESTRICT gain, T* out, size_t n, int bits, bool reverse,
                size_t inReach, size_t gainReach) {
    (void)inReach; // vector loops only
    (void)gainReach;
    const uint64_t max = (uint64_t(1) << bits) - 1;
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> d32;
    const hn::Repartition<uint64_t, decltype(d32)> d64;
    const hn::RebindToSigned<decltype(d32)> di32;
    const hn::Rebind<T, decltype(d32)> dt;
    const size_t lanes = hn::Lanes(d32);
    const uint32_t cut = bits < 16 ? (uint32_t(1) << (2 * bits)) : 0xFFFFFFFFu;
    const uint32_t limit = sizeof(T) == 1 ? (uint32_t(1) << 24) : (uint32_t(1) << 16);
    const auto vCut = hn::Set(d32, cut);
    const auto vLimit = hn::Set(d32, limit);
    const auto vMax = hn::Set(d32, static_cast<uint32_t>(max));
    const auto vMax64 = hn::Set(d64, max);
    const auto mask = hn::Set(d32, uint32_t(T(~T(0))));
    for (; x + lanes <= n; x += lanes) {
        PrefetchAhead(in, x, inReach);
        if (!reverse)
            PrefetchAhead(gain, x, gainReach);
        const auto p = hn::PromoteTo(d32, hn::LoadU(dt, in + x));
        auto g =
            reverse ? hn::Reverse(d32, hn::LoadU(d32, gain + (n - x - lanes))) : hn::LoadU(d32, gain + x);
        g = hn::Min(g, vCut);
        hn::Vec<decltype(d32)> r;
        if (hn::AllTrue(d32, hn::Lt(g, vLimit))) {
            r = hn::Min(hn::ShiftRightSame(hn::Mul(p, g), bits), vMax);
        } else {
            const auto even = hn::Min(hn::ShiftRightSame(hn::MulEven(p, g), bits), vMax64);
            const auto pOdd = hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, p)));
            const auto gOdd = hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, g)));
            const auto odd = hn::Min(hn::ShiftRightSame(hn::MulEven(pOdd, gOdd), bits), vMax64);
            r = hn::Or(hn::BitCast(d32, even), hn::BitCast(d32, hn::ShiftLeft<32>(odd)));
        }
        hn::StoreU(hn::DemoteTo(dt, hn::BitCast(di32, hn::And(r, mask))), dt, out + x);
    }
#endif
    for (; x < n; ++x) {
        const uint64_t p = (uint64_t(in[x]) * gain[reverse ? n - 1 - x : x]) >> bits;
        out[x] = static_cast<T>(std::min(p, max));
    }
}

void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                  size_t inReach, size_t gainReach) {
    FlatFieldT(in, gain, out, n, bits, reverse, inReach, gainReach);
}

void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits, bool reverse,
                   size_t inReach, size_t gainReach) {
    FlatFieldT(in, gain, out, n, bits, reverse, inReach, gainReach);
}

} // namespace HWY_NAMESPACE
} // namespace zk::correctionrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::correctionrows {

HWY_EXPORT(Subtract_8u);
HWY_EXPORT(Subtract_16u);
HWY_EXPORT(FlatField_8u);
HWY_EXPORT(FlatField_16u);
HWY_EXPORT(Subtract_8u8s);
HWY_EXPORT(Subtract_8u16s);
HWY_EXPORT(Subtract_16u8s);
HWY_EXPORT(Subtract_16u16s);
HWY_EXPORT(FlatField16_8u);
HWY_EXPORT(FlatField16_16u);

void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_8u8s)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_8u16s)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_16u8s)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_16u16s)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void FlatField16_8u(const uint8_t* in, const uint16_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                    size_t inReach, size_t gainReach) {
    HWY_DYNAMIC_DISPATCH(FlatField16_8u)
    (in, gain, out, n, bits, reverse, std::max(inReach, n), std::max(gainReach, n));
}

void FlatField16_16u(const uint16_t* in, const uint16_t* gain, uint16_t* out, size_t n, int bits,
                     bool reverse, size_t inReach, size_t gainReach) {
    HWY_DYNAMIC_DISPATCH(FlatField16_16u)
    (in, gain, out, n, bits, reverse, std::max(inReach, n), std::max(gainReach, n));
}

void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_8u)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_16u)(pixel, pixelPitch, value, valuePitch, width, height, max);
}

void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                  size_t inReach, size_t gainReach) {
    HWY_DYNAMIC_DISPATCH(FlatField_8u)
    (in, gain, out, n, bits, reverse, std::max(inReach, n), std::max(gainReach, n));
}

void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits, bool reverse,
                   size_t inReach, size_t gainReach) {
    HWY_DYNAMIC_DISPATCH(FlatField_16u)
    (in, gain, out, n, bits, reverse, std::max(inReach, n), std::max(gainReach, n));
}

} // namespace zk::correctionrows
#endif
