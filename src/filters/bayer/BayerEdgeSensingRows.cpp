// Vector bodies of the 8-bit edge-sensing kernel (Highway, dispatched at
// run time). Every lane is one pixel, in 16-bit signed lanes so that sums
// of four samples and of four colour differences cannot overflow. Lines of
// colour differences (sample minus green, 0 at green sites) carry green
// from one stage to the next: green is the sample minus its difference. Green and
// colour sites alternate lane by lane: both results are computed and a
// fixed lane mask picks one, so the body has no branch.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/bayer/BayerEdgeSensingRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/bayer/BayerEdgeSensingRows.h"

#include <algorithm>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace zk::edgerows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lanes at odd offsets from an even column sit at odd columns.
template <class D>
HWY_INLINE hn::Mask<D> GreenLanes(D d, bool greenOdd) {
    using T = hn::TFromD<D>;
    return hn::Eq(hn::And(hn::Iota(d, 0), hn::Set(d, T{1})), hn::Set(d, static_cast<T>(greenOdd ? 1 : 0)));
}

// s / 2^k rounded toward zero, as the scalar integer division does.
template <int k, class V>
HWY_INLINE V DivPow2(V s) {
    const hn::DFromV<V> d;
    using T = hn::TFromD<decltype(d)>;
    return hn::ShiftRight<k>(
        hn::Add(s, hn::And(hn::ShiftRight<15>(s), hn::Set(d, static_cast<T>((1 << k) - 1)))));
}

// Vectors start at column 2 and step by whole vectors while they fit
// before column width - 2; the last one ends there (at an even column, so it
// may overlap the one before: its values are the same). At most one column
// is left. Returns the last start, or 0 when no vector fits.
HWY_INLINE int LastStart(int width, int n) {
    const int last = (width - 2 - n) & ~1;
    return n >= 2 && last >= 2 ? last : 0;
}

// Mean of two bytes rounded down.
template <class V>
HWY_INLINE V FloorMean(V a, V b, V one) {
    return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), one));
}

// Green in byte lanes: the half sums are means rounded down, and the sum of
// four divided by 4 is the mean of the two pair means, the first raised by
// one when both pair sums are odd.
int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, int16_t* HWY_RESTRICT diff) {
#if HWY_TARGET == HWY_SCALAR
    // One lane: the caller's scalar code does the line.
    (void)rows, (void)width, (void)greenOdd, (void)diff;
    return 2;
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<int16_t, decltype(dh)> dw;
    const uint8_t* HWY_RESTRICT u2 = rows[0];
    const uint8_t* HWY_RESTRICT u1 = rows[1];
    const uint8_t* HWY_RESTRICT c = rows[2];
    const uint8_t* HWY_RESTRICT d1 = rows[3];
    const uint8_t* HWY_RESTRICT d2 = rows[4];
    const auto greenSite = GreenLanes(d8, greenOdd);
    const auto one = hn::Set(d8, uint8_t{1});
    const int n = static_cast<int>(hn::Lanes(d8));
    const int half = static_cast<int>(hn::Lanes(dw));
    const int last = LastStart(width, n);
    if (last == 0)
        return 2;
    for (int x = 2;; x = std::min(x + n, last)) {
        // The line entering the window comes from memory: read it ahead.
        __builtin_prefetch(d2 + x + 512);
        const auto P = hn::LoadU(d8, c + x);
        const auto gl = hn::LoadU(d8, c + x - 1), gr = hn::LoadU(d8, c + x + 1);
        const auto gu = hn::LoadU(d8, u1 + x), gd = hn::LoadU(d8, d1 + x);
        const auto hh = FloorMean(hn::LoadU(d8, c + x - 2), hn::LoadU(d8, c + x + 2), one);
        const auto vv = FloorMean(hn::LoadU(d8, u2 + x), hn::LoadU(d8, d2 + x), one);
        const auto dH = hn::Or(hn::SaturatedSub(hh, P), hn::SaturatedSub(P, hh));
        const auto dV = hn::Or(hn::SaturatedSub(vv, P), hn::SaturatedSub(P, vv));
        const auto gh = FloorMean(gl, gr, one), gv = FloorMean(gu, gd, one);
        const auto bothOdd = hn::And(hn::And(hn::Xor(gl, gr), hn::Xor(gu, gd)), one);
        const auto g4 = FloorMean(hn::Add(gh, bothOdd), gv, one);
        // Along the smaller difference; both ways when they are equal.
        auto g = hn::IfThenElse(hn::Lt(dH, dV), gh, hn::IfThenElse(hn::Eq(dH, dV), g4, gv));
        g = hn::IfThenElse(greenSite, P, g);
        hn::StoreU(hn::Sub(hn::PromoteTo(dw, hn::LowerHalf(dh, P)), hn::PromoteTo(dw, hn::LowerHalf(dh, g))),
                   dw, diff + x);
        hn::StoreU(hn::Sub(hn::PromoteTo(dw, hn::UpperHalf(dh, P)), hn::PromoteTo(dw, hn::UpperHalf(dh, g))),
                   dw, diff + x + half);
        if (x == last)
            return last + n;
    }
#endif
}

// Blue, green and red of the half vector of pixels at x, each clamped at
// max (negative values saturate to 0 in the narrowing).
template <bool kRedLine, class DW, class DH, class M>
HWY_INLINE void ColourHalf(DW dw, DH dh, const uint8_t* HWY_RESTRICT raw, const int16_t* HWY_RESTRICT du,
                           const int16_t* HWY_RESTRICT dc, const int16_t* HWY_RESTRICT dd, int x, M greenSite,
                           hn::Vec<DW> vMax, hn::Vec<DH>& b8, hn::Vec<DH>& g8, hn::Vec<DH>& r8) {
    const auto P = hn::PromoteTo(dw, hn::LoadU(dh, raw + x));
    const auto G = hn::Sub(P, hn::LoadU(dw, dc + x));
    const auto h = DivPow2<1>(hn::Add(hn::LoadU(dw, dc + x - 1), hn::LoadU(dw, dc + x + 1)));
    // Across the line at green sites (twice the pair, so that one division
    // by 4 serves both), the diagonals at colour sites.
    const auto across = hn::ShiftLeft<1>(hn::Add(hn::LoadU(dw, du + x), hn::LoadU(dw, dd + x)));
    const auto diag = hn::Add(hn::Add(hn::LoadU(dw, du + x - 1), hn::LoadU(dw, du + x + 1)),
                              hn::Add(hn::LoadU(dw, dd + x - 1), hn::LoadU(dw, dd + x + 1)));
    const auto own = hn::IfThenElse(greenSite, hn::Min(hn::Add(G, h), vMax), P);
    const auto other = hn::Min(hn::Add(G, DivPow2<2>(hn::IfThenElse(greenSite, across, diag))), vMax);
    r8 = hn::DemoteTo(dh, kRedLine ? own : other);
    b8 = hn::DemoteTo(dh, kRedLine ? other : own);
    g8 = hn::DemoteTo(dh, G);
}

// Two half vectors of 16-bit lanes per step, stored as one whole vector of
// bytes per channel.
template <bool kRedLine, int kStep>
int Colour8(const uint8_t* HWY_RESTRICT raw, const int16_t* const* diff, int width, bool greenOdd,
            uint8_t max, uint8_t* HWY_RESTRICT dst) {
#if HWY_TARGET == HWY_SCALAR
    (void)raw, (void)diff, (void)width, (void)greenOdd, (void)max, (void)dst;
    return 2;
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<int16_t, decltype(dh)> dw;
    const int16_t* HWY_RESTRICT du = diff[0];
    const int16_t* HWY_RESTRICT dc = diff[1];
    const int16_t* HWY_RESTRICT dd = diff[2];
    // A half holds an even number of lanes: both halves start at the same phase.
    const auto greenSite = GreenLanes(dw, greenOdd);
    const auto vMax = hn::Set(dw, static_cast<int16_t>(max));
    const int n = static_cast<int>(hn::Lanes(d8));
    const int half = static_cast<int>(hn::Lanes(dw));
    const int last = LastStart(width, n);
    if (last == 0 || half < 2)
        return 2;
    for (int x = 2;; x = std::min(x + n, last)) {
        hn::Vec<decltype(dh)> bl, gl, rl, bu, gu, ru;
        ColourHalf<kRedLine>(dw, dh, raw, du, dc, dd, x, greenSite, vMax, bl, gl, rl);
        ColourHalf<kRedLine>(dw, dh, raw, du, dc, dd, x + half, greenSite, vMax, bu, gu, ru);
        const auto b8 = hn::Combine(d8, bu, bl), g8 = hn::Combine(d8, gu, gl), r8 = hn::Combine(d8, ru, rl);
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        // Stores allocate their lines: ask for them a kilobyte early.
        __builtin_prefetch(p + 1024, 1);
        if constexpr (kStep == 3) {
            hn::StoreInterleaved3(b8, g8, r8, d8, p);
        } else {
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(b8, g8, r8, oa, d8, p);
        }
        if (x == last)
            return last + n;
    }
#endif
}

int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep) {
    if (pixelStep == 4)
        return redLine ? Colour8<true, 4>(raw, diff, width, greenOdd, max, dst)
                       : Colour8<false, 4>(raw, diff, width, greenOdd, max, dst);
    return redLine ? Colour8<true, 3>(raw, diff, width, greenOdd, max, dst)
                   : Colour8<false, 3>(raw, diff, width, greenOdd, max, dst);
}

} // namespace HWY_NAMESPACE
} // namespace zk::edgerows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::edgerows {

HWY_EXPORT(Green_8u);
HWY_EXPORT(Colour_8u);

int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, int16_t* diff) {
    return HWY_DYNAMIC_DISPATCH(Green_8u)(rows, width, greenOdd, diff);
}
int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(Colour_8u)(raw, diff, width, redLine, greenOdd, max, dst, pixelStep);
}

} // namespace zk::edgerows
#endif
