// Whole vectors while they fit in the line, then the same arithmetic in
// scalar code. The results are truncated to the sample type as the scalar
// casts do (values already lie in 0 .. max for the formats the filters take).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/FltCorrectionRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/FltCorrectionRows.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace zk::correctionrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

void Subtract_8u(uint8_t* pixel, const int32_t* value, size_t n, int32_t max) {
    SubtractT(pixel, value, n, max);
}

void Subtract_16u(uint16_t* pixel, const int32_t* value, size_t n, int32_t max) {
    SubtractT(pixel, value, n, max);
}

// The product of a vector fits 32 bits when every gain is below `limit`
// (2^24 for 8-bit, 2^16 for 16-bit samples); gains at or above 2^(2 bits)
// saturate any non-zero sample, so they are cut to that first, which keeps
// 8-bit data with 8 bits on the 32-bit path throughout. Other vectors take
// the 64-bit products of the even and the odd lanes.
template <class T>
void FlatFieldT(const T* in, const uint32_t* HWY_RESTRICT gain, T* out, size_t n, int bits, bool reverse) {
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

void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse) {
    FlatFieldT(in, gain, out, n, bits, reverse);
}

void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits,
                   bool reverse) {
    FlatFieldT(in, gain, out, n, bits, reverse);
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

void Subtract_8u(uint8_t* pixel, const int32_t* value, size_t n, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_8u)(pixel, value, n, max);
}

void Subtract_16u(uint16_t* pixel, const int32_t* value, size_t n, int32_t max) {
    HWY_DYNAMIC_DISPATCH(Subtract_16u)(pixel, value, n, max);
}

void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse) {
    HWY_DYNAMIC_DISPATCH(FlatField_8u)(in, gain, out, n, bits, reverse);
}

void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits,
                   bool reverse) {
    HWY_DYNAMIC_DISPATCH(FlatField_16u)(in, gain, out, n, bits, reverse);
}

} // namespace zk::correctionrows
#endif
