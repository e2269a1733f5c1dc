// The general degree: four groups a vector on AVX2 (double lanes); a pair
// of samples is read as one lane of twice the width and split by mask and
// shift. The 8-bit degree: eight groups a vector in 16-, 32-bit and float
// lanes. The 8-bit angle is a table lookup: the vector lanes form the table
// offsets, and the entries are read one by one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/FltPolarizedRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "filters/FltPolarizedRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

HWY_BEFORE_NAMESPACE();
namespace zk::polarizedrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Asks for the samples `ahead` bytes past both lines (the same place in the
// next pair of lines) while this pair is computed: the rows are short
// enough for the hardware to stall at the start of each new pair, and the
// input usually comes from memory.
template <class T>
HWY_INLINE void Ahead(const T* a, const T* b, ptrdiff_t ahead) {
    if (ahead != 0) {
        hwy::Prefetch(reinterpret_cast<const uint8_t*>(a) + ahead);
        hwy::Prefetch(reinterpret_cast<const uint8_t*>(b) + ahead);
    }
}

template <class T>
double DegreeOf(double p00, double p01, double p10, double p11, double max) {
    const double s1 = p11 - p00, s2 = p01 - p10, intensity = p11 + p00;
    const double v = intensity == 0 ? (p01 != p10 ? 1.0 : 0.0)
                                    : std::clamp(std::sqrt(s1 * s1 + s2 * s2) / intensity, 0.0, 1.0);
    return std::min(max, std::trunc(v * max));
}

template <class T, class Pair>
void DegreeT(const T* HWY_RESTRICT a, const T* HWY_RESTRICT b, T* HWY_RESTRICT out, size_t groups, double max,
             ptrdiff_t ahead) {
    size_t x = 0;
    (void)ahead; // vector loops only
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<double> dd;
    const hn::Rebind<int32_t, decltype(dd)> di;
    const hn::Rebind<Pair, decltype(dd)> dp;
    const hn::Rebind<T, decltype(dd)> dt;
    const size_t lanes = hn::Lanes(dd);
    constexpr int kBits = 8 * sizeof(T);
    const auto low = hn::Set(dp, static_cast<Pair>((Pair(1) << kBits) - 1));
    const auto toDouble = [&](hn::Vec<decltype(dp)> v) {
        if constexpr (sizeof(Pair) == 4)
            return hn::PromoteTo(dd, hn::BitCast(di, v));
        else
            return hn::PromoteTo(dd, hn::PromoteTo(di, v));
    };
    const auto zero = hn::Zero(dd), one = hn::Set(dd, 1.0), vMax = hn::Set(dd, max);
    for (; x + lanes <= groups; x += lanes) {
        Ahead(a + 2 * x, b + 2 * x, ahead);
        const auto top = hn::LoadU(dp, reinterpret_cast<const Pair*>(a + 2 * x));
        const auto bottom = hn::LoadU(dp, reinterpret_cast<const Pair*>(b + 2 * x));
        const auto p00 = toDouble(hn::And(top, low)), p01 = toDouble(hn::ShiftRight<kBits>(top));
        const auto p10 = toDouble(hn::And(bottom, low)), p11 = toDouble(hn::ShiftRight<kBits>(bottom));
        const auto s1 = hn::Sub(p11, p00), s2 = hn::Sub(p01, p10), intensity = hn::Add(p11, p00);
        const auto ratio = hn::Div(hn::Sqrt(hn::Add(hn::Mul(s1, s1), hn::Mul(s2, s2))), intensity);
        const auto dark = hn::IfThenElseZero(hn::Ne(p01, p10), one);
        const auto v = hn::IfThenElse(hn::Eq(intensity, zero), dark, hn::Min(ratio, one));
        const auto r = hn::DemoteTo(di, hn::Min(vMax, hn::Trunc(hn::Mul(v, vMax))));
        hn::StoreU(hn::DemoteTo(dt, r), dt, out + x);
    }
#endif
    for (; x < groups; ++x)
        out[x] = static_cast<T>(DegreeOf<T>(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1], max));
}

uint8_t AngleOf(int s1, int s2) {
    const double pi = 2.0 * std::acos(0.0);
    const double v = (std::atan2(double(s2), double(s1)) + pi) / (2 * pi);
    return static_cast<uint8_t>(std::min(255.0, std::trunc(v * 255.0)));
}

void AngleComputed_8u(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, uint8_t* HWY_RESTRICT out,
                      size_t groups) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint16_t, decltype(df)> dp;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t lanes = hn::Lanes(df);
    const auto low = hn::Set(dp, uint16_t{0xFF});
    const auto toFloat = [&](hn::Vec<decltype(dp)> v) { return hn::ConvertTo(df, hn::PromoteTo(di, v)); };
    const float kPiF = 3.14159265358979f;
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f);
    const auto tanPi8 = hn::Set(df, 0.414213562373095f), quarterPi = hn::Set(df, kPiF / 4);
    const auto halfPi = hn::Set(df, kPiF / 2), pi = hn::Set(df, kPiF);
    const auto c0 = hn::Set(df, 8.05374449538e-2f), c1 = hn::Set(df, -1.38776856032e-1f);
    const auto c2 = hn::Set(df, 1.99777106478e-1f), c3 = hn::Set(df, -3.33329491539e-1f);
    const auto scale = hn::Set(df, 255.0f / (2 * kPiF)), top = hn::Set(df, 255.0f);
    const auto margin = hn::Set(df, 2e-4f), upper = hn::Set(df, 1.0f - 2e-4f);
    for (; x + lanes <= groups; x += lanes) {
        const auto t0 = hn::LoadU(dp, reinterpret_cast<const uint16_t*>(a + 2 * x));
        const auto t1 = hn::LoadU(dp, reinterpret_cast<const uint16_t*>(b + 2 * x));
        const auto s1 = hn::Sub(toFloat(hn::ShiftRight<8>(t1)), toFloat(hn::And(t0, low)));
        const auto s2 = hn::Sub(toFloat(hn::ShiftRight<8>(t0)), toFloat(hn::And(t1, low)));
        const auto ax = hn::Abs(s1), ay = hn::Abs(s2);
        const auto mx = hn::Max(ax, ay), mn = hn::Min(ax, ay);
        // atan of t = the smaller over the larger (0 for a zero pair); above
        // tan(pi / 8) that of (t - 1) / (t + 1), plus pi / 4.
        const auto big = hn::Gt(mn, hn::Mul(tanPi8, mx));
        const auto num = hn::IfThenElse(big, hn::Sub(mn, mx), mn);
        const auto den = hn::IfThenElse(big, hn::Add(mn, mx), hn::IfThenElse(hn::Gt(mx, zero), mx, one));
        const auto t = hn::Div(num, den);
        const auto z = hn::Mul(t, t);
        auto p = hn::Add(hn::Mul(c0, z), c1);
        p = hn::Add(hn::Mul(p, z), c2);
        p = hn::Add(hn::Mul(p, z), c3);
        auto r = hn::Add(hn::Mul(hn::Mul(p, z), t), t);
        r = hn::Add(r, hn::IfThenElseZero(big, quarterPi));
        r = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(halfPi, r), r);
        r = hn::IfThenElse(hn::Lt(s1, zero), hn::Sub(pi, r), r);
        r = hn::IfThenElse(hn::Lt(s2, zero), hn::Neg(r), r);
        const auto v = hn::Mul(hn::Add(r, pi), scale);
        const auto k = hn::Floor(v);
        const auto frac = hn::Sub(v, k);
        const auto unsure = hn::Or(hn::Or(hn::Lt(frac, margin), hn::Gt(frac, upper)), hn::Gt(v, top));
        const auto result = hn::ConvertTo(di, hn::Min(hn::Max(k, zero), top));
        hn::StoreU(hn::DemoteTo(d8, result), d8, out + x);
        if (!hn::AllFalse(df, unsure)) {
            uint8_t bits[8] = {};
            hn::StoreMaskBits(df, unsure, bits);
            for (size_t i = 0; i < lanes; ++i)
                if (bits[i / 8] & (1u << (i % 8))) {
                    const size_t g = x + i;
                    out[g] = AngleOf(b[2 * g + 1] - a[2 * g], a[2 * g + 1] - b[2 * g]);
                }
        }
    }
#endif
    for (; x < groups; ++x)
        out[x] = AngleOf(b[2 * x + 1] - a[2 * x], a[2 * x + 1] - b[2 * x]);
}

#if HWY_TARGET != HWY_SCALAR
// The table entries at four 32-bit offsets (a 128-bit vector), read two
// offsets at a time from 64-bit lanes; wider vectors are split in halves.
// `table` and `out` are not restrict: the compiler then keeps one byte
// store per entry instead of merging the entries with a chain of shifts.
template <class D>
HWY_INLINE void LookUp(D d, hn::Vec<D> offsets, const uint8_t* table, uint8_t* out) {
    if constexpr (hn::MaxLanes(d) > 4) {
        const hn::Half<D> dh;
        LookUp(dh, hn::LowerHalf(dh, offsets), table, out);
        LookUp(dh, hn::UpperHalf(dh, offsets), table, out + hn::MaxLanes(dh));
    } else if constexpr (hn::MaxLanes(d) == 4) {
        const hn::Repartition<uint64_t, D> d64;
        const auto pairs = hn::BitCast(d64, offsets);
        const uint64_t q0 = hn::ExtractLane(pairs, 0), q1 = hn::ExtractLane(pairs, 1);
        out[0] = table[static_cast<uint32_t>(q0)];
        out[1] = table[q0 >> 32];
        out[2] = table[static_cast<uint32_t>(q1)];
        out[3] = table[q1 >> 32];
    } else {
        for (size_t i = 0; i < hn::Lanes(d); ++i)
            out[i] = table[hn::ExtractLane(offsets, i)];
    }
}
#endif

// The angle of each group looked up by (s1, s2): the table has lines of
// 512 bytes, entry (s1 + 255) * 512 + s2 + 255.
void AngleLookup_8u(const uint8_t* table, const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b,
                    uint8_t* out, size_t groups, ptrdiff_t ahead) {
    constexpr int32_t kCentre = 255 * 512 + 255;
    size_t x = 0;
    (void)ahead; // vector loops only
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> di;
    const hn::Repartition<int16_t, decltype(di)> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(di);
    // Per group (pair of 16-bit lanes): -512 p00 + p01 from the top line,
    // -p10 + 512 p11 from the bottom one; their sum is s1 * 512 + s2.
    const auto topWeights = hn::InterleaveLower(d16, hn::Set(d16, int16_t{-512}), hn::Set(d16, int16_t{1}));
    const auto bottomWeights =
        hn::InterleaveLower(d16, hn::Set(d16, int16_t{-1}), hn::Set(d16, int16_t{512}));
    const auto centre = hn::Set(di, kCentre);
    for (; x + lanes <= groups; x += lanes) {
        Ahead(a + 2 * x, b + 2 * x, ahead);
        const auto top = hn::PromoteTo(d16, hn::LoadU(d8, a + 2 * x));
        const auto bottom = hn::PromoteTo(d16, hn::LoadU(d8, b + 2 * x));
        auto odd = hn::Zero(di);
        auto sum = hn::ReorderWidenMulAccumulate(di, top, topWeights, centre, odd);
        sum = hn::ReorderWidenMulAccumulate(di, bottom, bottomWeights, sum, odd);
        LookUp(di, hn::RearrangeToOddPlusEven(sum, odd), table, out + x);
    }
#endif
    for (; x < groups; ++x)
        out[x] = table[(b[2 * x + 1] - a[2 * x]) * 512 + (a[2 * x + 1] - b[2 * x]) + kCentre];
}

// 8-bit data at full scale. For intensity i > 0 and s = s1^2 + s2^2 < i^2
// the double formula gives exactly k = floor(255 sqrt(s) / i), the largest
// k with (k i)^2 <= 65025 s: a value that is not an integer lies at least
// 1 / (i^2 (2k + 1)) > 7e-9 from one, far above the rounding of the double
// operations, and an integer value j = 255 m / i (s = m^2) comes out as j,
// since fl(fl(j / 255) * 255) = j for every j. So there is no sqrt or
// division: an estimate within half a step (reciprocal and reciprocal
// square root approximations, relative error below 1e-3), capped at 255,
// is rounded to k0 = k or k - 1, and the sign of ((k0 + 1) i)^2 - 65025 s
// decides between k0 and k0 + 1: exact in float with fused multiply-adds
// (the square as a rounded product plus its error), else in 64-bit lanes.
// s >= i^2 then gives 255; a group of intensity 0 takes i = 1 (255 when
// p01 != p10, else s = 0 and 0).
void Degree255_8u(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, uint8_t* HWY_RESTRICT out,
                  size_t groups, ptrdiff_t ahead) {
    size_t x = 0;
    (void)ahead; // vector loops only
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Repartition<int16_t, decltype(df)> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Repartition<uint8_t, decltype(d16)> dbytes;
    const hn::Rebind<uint8_t, decltype(d16)> dpairs;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t lanes = hn::Lanes(df);
    // Swaps the two 16-bit samples of each group: (p10, p11) to (p11, p10).
    alignas(64) static constexpr uint8_t kSwap[64] = {
        2,  3,  0,  1,  6,  7,  4,  5,  10, 11, 8,  9,  14, 15, 12, 13, 18, 19, 16, 17, 22, 23,
        20, 21, 26, 27, 24, 25, 30, 31, 28, 29, 34, 35, 32, 33, 38, 39, 36, 37, 42, 43, 40, 41,
        46, 47, 44, 45, 50, 51, 48, 49, 54, 55, 52, 53, 58, 59, 56, 57, 62, 63, 60, 61};
    const auto swap = hn::Load(dbytes, kSwap);
    const auto lowHalf = hn::Set(di, 0xFFFF), oneI = hn::Set(di, 1);
    const auto top = hn::Set(df, 255.0f), square = hn::Set(df, 65025.0f);
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
    const auto oneF = hn::Set(df, 1.0f);
#endif
    // 1.5 * 2^23 plus a value below 2^22 in magnitude holds the value
    // rounded to an integer in its low mantissa bits (0x4B400000 is 1.5 *
    // 2^23); adding one less rounds to the integer minus one.
    const auto magicLess = hn::Set(df, 12582911.0f);
    const auto magicBitsLess = hn::Set(di, 0x4B400000 - 1);
#if !HWY_NATIVE_FMA
    const hn::RebindToUnsigned<decltype(df)> du;
    const hn::Repartition<uint64_t, decltype(du)> d64;
    const hn::Repartition<int64_t, decltype(du)> di64;
    const auto magic = hn::Set(df, 12582912.0f);
    const auto magicBits = hn::Set(di, 0x4B400000);
#endif
    for (; x + lanes <= groups; x += lanes) {
        Ahead(a + 2 * x, b + 2 * x, ahead);
        const auto topLine = hn::BitCast(d16, hn::PromoteTo(du16, hn::LoadU(dpairs, a + 2 * x)));
        const auto bottomLine = hn::BitCast(
            d16, hn::TableLookupBytes(hn::BitCast(dbytes, hn::PromoteTo(du16, hn::LoadU(dpairs, b + 2 * x))),
                                      swap));
        // (s1, -s2) and (intensity, p10 + p01) per group.
        const auto diff = hn::Sub(bottomLine, topLine);
        const auto sums = hn::BitCast(di, hn::Add(bottomLine, topLine));
        auto oddProducts = hn::Zero(di);
        const auto products = hn::ReorderWidenMulAccumulate(di, diff, diff, hn::Zero(di), oddProducts);
        const auto integerSum = hn::RearrangeToOddPlusEven(products, oddProducts);
        const auto sum = hn::ConvertTo(df, integerSum);
        const auto intensity = hn::ConvertTo(df, hn::Max(hn::And(sums, lowHalf), oneI));
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
        const auto estimate = hn::Mul(hn::Mul(sum, hn::ApproximateReciprocalSqrt(hn::Max(sum, oneF))),
                                      hn::Mul(hn::ApproximateReciprocal(intensity), top));
#else
        const auto estimate = hn::Mul(hn::Div(hn::Sqrt(sum), intensity), top);
#endif
        // 1.5 * 2^23 + k0, k0 + 1 as an integer and m = (k0 + 1) i.
        const auto rounded = hn::Add(hn::Min(estimate, top), magicLess);
        const auto next = hn::Sub(hn::BitCast(di, rounded), magicBitsLess);
        const auto m = hn::Mul(hn::Sub(rounded, magicLess), intensity);
#if HWY_NATIVE_FMA
        // m^2 = hi + lo exactly; hi - 65025 s is exact whenever it is small,
        // and lo cannot turn the sign of a large one.
        const auto hi = hn::Mul(m, m);
        const auto lo = hn::MulSub(m, m, hi);
        const auto excess = hn::Add(hn::NegMulAdd(square, sum, hi), lo);
        const auto below = hn::VecFromMask(di, hn::RebindMask(di, hn::Gt(excess, hn::Zero(df))));
#else
        // Without a fused multiply-add: 64-bit products of the even and of
        // the odd 32-bit lanes.
        const auto bound = hn::BitCast(du, hn::Sub(hn::BitCast(di, hn::Add(m, magic)), magicBits));
        const auto scaled = hn::BitCast(du, integerSum);
        const auto odd = [&](hn::Vec<decltype(du)> v) {
            return hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, v)));
        };
        const auto scale = hn::BitCast(du, hn::ConvertTo(di, square));
        const auto belowEven = hn::Lt(hn::BitCast(di64, hn::MulEven(scaled, scale)),
                                      hn::BitCast(di64, hn::MulEven(bound, bound)));
        const auto boundOdd = odd(bound);
        const auto belowOdd = hn::Lt(hn::BitCast(di64, hn::MulEven(odd(scaled), scale)),
                                     hn::BitCast(di64, hn::MulEven(boundOdd, boundOdd)));
        const auto below = hn::OddEven(hn::BitCast(di, hn::VecFromMask(di64, belowOdd)),
                                       hn::BitCast(di, hn::VecFromMask(di64, belowEven)));
#endif
        hn::StoreU(hn::DemoteTo(d8, hn::Add(next, below)), d8, out + x);
    }
#endif
    for (; x < groups; ++x)
        out[x] =
            static_cast<uint8_t>(DegreeOf<uint8_t>(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1], 255.0));
}

void Degree_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups, double max, ptrdiff_t ahead) {
    if (max == 255.0)
        Degree255_8u(a, b, out, groups, ahead);
    else
        DegreeT<uint8_t, uint16_t>(a, b, out, groups, max, ahead);
}

void Degree_16u(const uint16_t* a, const uint16_t* b, uint16_t* out, size_t groups, double max,
                ptrdiff_t ahead) {
    DegreeT<uint16_t, uint32_t>(a, b, out, groups, max, ahead);
}

} // namespace HWY_NAMESPACE
} // namespace zk::polarizedrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::polarizedrows {

HWY_EXPORT(AngleComputed_8u);
HWY_EXPORT(AngleLookup_8u);
HWY_EXPORT(Degree_8u);
HWY_EXPORT(Degree_16u);

void AngleComputed_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups) {
    HWY_DYNAMIC_DISPATCH(AngleComputed_8u)(a, b, out, groups);
}

namespace {

// Every (s1, s2) of 8-bit data, computed once: line s1 + 255 holds the
// groups (p00, p01, p10, p11) = (max(0, -s1), p10 + s2, max(0, -s2), p00 +
// s1) for s2 = -255 .. 255; the 512th byte of each line and the last line
// are padding.
const uint8_t* AngleTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(512 * 512, 0);
        std::vector<uint8_t> a(2 * 511), b(2 * 511);
        for (int s1 = -255; s1 <= 255; ++s1) {
            for (int s2 = -255; s2 <= 255; ++s2) {
                const size_t g = static_cast<size_t>(s2 + 255);
                const int p00 = std::max(0, -s1), p10 = std::max(0, -s2);
                a[2 * g] = static_cast<uint8_t>(p00);
                a[2 * g + 1] = static_cast<uint8_t>(p10 + s2);
                b[2 * g] = static_cast<uint8_t>(p10);
                b[2 * g + 1] = static_cast<uint8_t>(p00 + s1);
            }
            AngleComputed_8u(a.data(), b.data(), t.data() + static_cast<size_t>(s1 + 255) * 512, 511);
        }
        return t;
    }();
    return table.data();
}

} // namespace

void Angle_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups, ptrdiff_t ahead) {
    const uint8_t* table = AngleTable();
    HWY_DYNAMIC_DISPATCH(AngleLookup_8u)(table, a, b, out, groups, ahead);
}

void Degree_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups, double max, ptrdiff_t ahead) {
    HWY_DYNAMIC_DISPATCH(Degree_8u)(a, b, out, groups, max, ahead);
}

void Degree_16u(const uint16_t* a, const uint16_t* b, uint16_t* out, size_t groups, double max,
                ptrdiff_t ahead) {
    HWY_DYNAMIC_DISPATCH(Degree_16u)(a, b, out, groups, max, ahead);
}

} // namespace zk::polarizedrows
#endif
