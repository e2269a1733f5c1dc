// Vector bodies of the 8-bit edge-sensing kernel (Highway, dispatched at
// run time). Every lane is one pixel, in 16-bit signed lanes so that sums
// of four samples and of four colour differences cannot overflow. Green and
// colour sites alternate lane by lane: both results are computed and a
// fixed lane mask picks one, so the body has no branch.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/bayer/BayerEdgeSensingRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/bayer/BayerEdgeSensingRows.h"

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

int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, uint8_t* HWY_RESTRICT green) {
    const hn::ScalableTag<int16_t> dw;
    const hn::Rebind<uint8_t, decltype(dw)> d8;
    const int n = static_cast<int>(hn::Lanes(dw));
    int x = 2;
    if (n < 2)
        return x;
    const uint8_t* HWY_RESTRICT u2 = rows[0];
    const uint8_t* HWY_RESTRICT u1 = rows[1];
    const uint8_t* HWY_RESTRICT c = rows[2];
    const uint8_t* HWY_RESTRICT d1 = rows[3];
    const uint8_t* HWY_RESTRICT d2 = rows[4];
    const auto load = [&](const uint8_t* p) { return hn::PromoteTo(dw, hn::LoadU(d8, p)); };
    const auto greenSite = GreenLanes(dw, greenOdd);
    for (; x + n <= width - 2; x += n) {
        const auto P = load(c + x);
        const auto h = hn::Add(load(c + x - 1), load(c + x + 1));
        const auto v = hn::Add(load(u1 + x), load(d1 + x));
        const auto dH = hn::Abs(hn::Sub(hn::ShiftRight<1>(hn::Add(load(c + x - 2), load(c + x + 2))), P));
        const auto dV = hn::Abs(hn::Sub(hn::ShiftRight<1>(hn::Add(load(u2 + x), load(d2 + x))), P));
        // Along the smaller difference; both ways when they are equal.
        auto g = hn::IfThenElse(
            hn::Lt(dH, dV), hn::ShiftRight<1>(h),
            hn::IfThenElse(hn::Eq(dH, dV), hn::ShiftRight<2>(hn::Add(h, v)), hn::ShiftRight<1>(v)));
        g = hn::IfThenElse(greenSite, P, g);
        hn::StoreU(hn::DemoteTo(d8, g), d8, green + x);
    }
    return x;
}

template <bool kRedLine, int kStep>
int Colour8(const uint8_t* const* raw, const uint8_t* const* green, int width, bool greenOdd, uint8_t max,
            uint8_t* HWY_RESTRICT dst) {
    const hn::ScalableTag<int16_t> dw;
    const hn::Rebind<uint8_t, decltype(dw)> d8;
    const int n = static_cast<int>(hn::Lanes(dw));
    int x = 2;
    if (n < 2)
        return x;
    const uint8_t* HWY_RESTRICT ru = raw[0];
    const uint8_t* HWY_RESTRICT rc = raw[1];
    const uint8_t* HWY_RESTRICT rd = raw[2];
    const uint8_t* HWY_RESTRICT gu = green[0];
    const uint8_t* HWY_RESTRICT gc = green[1];
    const uint8_t* HWY_RESTRICT gd = green[2];
    const auto load = [&](const uint8_t* p) { return hn::PromoteTo(dw, hn::LoadU(d8, p)); };
    const auto diff = [&](const uint8_t* r, const uint8_t* g, int i) {
        return hn::Sub(load(r + i), load(g + i));
    };
    const auto greenSite = GreenLanes(dw, greenOdd);
    const auto vMax = hn::Set(dw, static_cast<int16_t>(max));
    for (; x + n <= width - 2; x += n) {
        const auto G = load(gc + x);
        const auto P = load(rc + x);
        const auto h = DivPow2<1>(hn::Add(diff(rc, gc, x - 1), diff(rc, gc, x + 1)));
        const auto v = DivPow2<1>(hn::Add(diff(ru, gu, x), diff(rd, gd, x)));
        const auto q = DivPow2<2>(hn::Add(hn::Add(diff(ru, gu, x - 1), diff(ru, gu, x + 1)),
                                          hn::Add(diff(rd, gd, x - 1), diff(rd, gd, x + 1))));
        // Negative values saturate to 0 in the narrowing.
        const auto own = hn::IfThenElse(greenSite, hn::Min(hn::Add(G, h), vMax), P);
        const auto other = hn::Min(hn::Add(G, hn::IfThenElse(greenSite, v, q)), vMax);
        const auto r8 = hn::DemoteTo(d8, kRedLine ? own : other);
        const auto b8 = hn::DemoteTo(d8, kRedLine ? other : own);
        const auto g8 = hn::DemoteTo(d8, G);
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        if constexpr (kStep == 3) {
            hn::StoreInterleaved3(b8, g8, r8, d8, p);
        } else {
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(b8, g8, r8, oa, d8, p);
        }
    }
    return x;
}

int Colour_8u(const uint8_t* const* raw, const uint8_t* const* green, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep) {
    if (pixelStep == 4)
        return redLine ? Colour8<true, 4>(raw, green, width, greenOdd, max, dst)
                       : Colour8<false, 4>(raw, green, width, greenOdd, max, dst);
    return redLine ? Colour8<true, 3>(raw, green, width, greenOdd, max, dst)
                   : Colour8<false, 3>(raw, green, width, greenOdd, max, dst);
}

} // namespace HWY_NAMESPACE
} // namespace zk::edgerows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::edgerows {

HWY_EXPORT(Green_8u);
HWY_EXPORT(Colour_8u);

int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, uint8_t* green) {
    return HWY_DYNAMIC_DISPATCH(Green_8u)(rows, width, greenOdd, green);
}
int Colour_8u(const uint8_t* const* raw, const uint8_t* const* green, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(Colour_8u)(raw, green, width, redLine, greenOdd, max, dst, pixelStep);
}

} // namespace zk::edgerows
#endif
