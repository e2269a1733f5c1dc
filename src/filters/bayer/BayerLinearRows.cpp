// Vector bodies of the bilinear kernels (Highway, dispatched at run time).
// Every lane is one pixel; the sums of the neighbours come from loads at
// columns x - 1, x, x + 1 of the three lines, widened so that four samples
// add without overflow (16-bit lanes for 8-bit samples, 32-bit for 16-bit
// ones). Green and colour sites alternate lane by lane: both results are
// computed and a fixed lane mask picks one, so the body has no branch.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/bayer/BayerLinearRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/bayer/BayerLinearRows.h"

#include <algorithm>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace zk::bayerrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Blue, green and red of the lanes at columns x .. x + N - 1 (x odd).
// DW: the signed wide lane type; lane i is a green site when greenLanes.
template <bool kRedLine, class DW, class T, class M, class V = hn::Vec<DW>>
HWY_INLINE void Interpolate(DW dw, const T* HWY_RESTRICT up, const T* HWY_RESTRICT cur,
                            const T* HWY_RESTRICT dn, int x, M greenLanes, V& b, V& g, V& r) {
    const hn::Rebind<T, DW> dt;
    const auto load = [&](const T* p) { return hn::PromoteTo(dw, hn::LoadU(dt, p)); };
    const V ul = load(up + x - 1), u = load(up + x), ur = load(up + x + 1);
    const V l = load(cur + x - 1), c = load(cur + x), rr = load(cur + x + 1);
    const V dl = load(dn + x - 1), d = load(dn + x), dr = load(dn + x + 1);
    const V diag = hn::ShiftRight<2>(hn::Add(hn::Add(ul, ur), hn::Add(dl, dr)));
    const V vert = hn::Add(u, d);
    const V horiz = hn::Add(l, rr);
    g = hn::IfThenElse(greenLanes, hn::ShiftRight<1>(hn::Add(diag, c)),
                       hn::ShiftRight<2>(hn::Add(vert, horiz)));
    const V vHalf = hn::ShiftRight<1>(vert);
    const V hHalf = hn::ShiftRight<1>(horiz);
    if constexpr (kRedLine) {
        b = hn::IfThenElse(greenLanes, vHalf, diag);
        r = hn::IfThenElse(greenLanes, hHalf, c);
    } else {
        b = hn::IfThenElse(greenLanes, hHalf, c);
        r = hn::IfThenElse(greenLanes, vHalf, diag);
    }
}

// Lanes at even offsets from an odd column sit at odd columns.
template <class DW>
HWY_INLINE hn::Mask<DW> GreenLanes(DW dw, bool greenOdd) {
    using TW = hn::TFromD<DW>;
    return hn::Eq(hn::And(hn::Iota(dw, 0), hn::Set(dw, TW{1})),
                  hn::Set(dw, static_cast<TW>(greenOdd ? 0 : 1)));
}

template <bool kRedLine, int kStep>
int Colour8(const uint8_t* HWY_RESTRICT up, const uint8_t* HWY_RESTRICT cur, const uint8_t* HWY_RESTRICT dn,
            int width, bool greenOdd, uint8_t* HWY_RESTRICT dst) {
    const hn::ScalableTag<int16_t> dw;
    const hn::Rebind<uint8_t, decltype(dw)> d8;
    const int n = static_cast<int>(hn::Lanes(dw));
    int x = 1;
    if (n < 2)
        return x;
    const auto green = GreenLanes(dw, greenOdd);
    for (; x + n <= width - 1; x += n) {
        hn::Vec<decltype(dw)> b, g, r;
        Interpolate<kRedLine>(dw, up, cur, dn, x, green, b, g, r);
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        if constexpr (kStep == 3) {
            // Stores allocate their lines: ask for them a kilobyte early.
            __builtin_prefetch(p + 1024, 1);
            hn::StoreInterleaved3(hn::DemoteTo(d8, b), hn::DemoteTo(d8, g), hn::DemoteTo(d8, r), d8, p);
        } else {
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
            // Pixels as 32-bit words b | g << 8 | r << 16 over the old
            // words' fourth byte. The zips pair lanes within 128-bit
            // blocks; with two blocks the halves are put back in order.
            const hn::RebindToUnsigned<decltype(dw)> du;
            const hn::RepartitionToWide<decltype(du)> d32;
            const auto bg = hn::BitCast(du, hn::Or(b, hn::ShiftLeft<8>(g)));
            const auto rz = hn::BitCast(du, r);
            const auto lo = hn::ZipLower(d32, bg, rz);
            const auto hi = hn::ZipUpper(d32, bg, rz);
#if HWY_TARGET == HWY_AVX2
            const auto first = hn::ConcatLowerLower(d32, hi, lo);
            const auto second = hn::ConcatUpperUpper(d32, hi, lo);
#else
            const auto first = lo;
            const auto second = hi;
#endif
            const auto keep = hn::Set(d32, 0xFF000000u);
            uint32_t* q = reinterpret_cast<uint32_t*>(p);
            // The old words are read anyway: ask for them a kilobyte early.
            __builtin_prefetch(q + 256, 1);
            const size_t half = hn::Lanes(d32);
            hn::StoreU(hn::Or(first, hn::And(hn::LoadU(d32, q), keep)), d32, q);
            hn::StoreU(hn::Or(second, hn::And(hn::LoadU(d32, q + half), keep)), d32, q + half);
#else
            // The fourth byte of each pixel is kept.
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(hn::DemoteTo(d8, b), hn::DemoteTo(d8, g), hn::DemoteTo(d8, r), oa, d8, p);
#endif
        }
    }
    return x;
}

int Colour_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine,
              bool greenOdd, uint8_t* dst, int pixelStep) {
    if (pixelStep == 4)
        return redLine ? Colour8<true, 4>(up, cur, dn, width, greenOdd, dst)
                       : Colour8<false, 4>(up, cur, dn, width, greenOdd, dst);
    return redLine ? Colour8<true, 3>(up, cur, dn, width, greenOdd, dst)
                   : Colour8<false, 3>(up, cur, dn, width, greenOdd, dst);
}

template <bool kRedLine>
int Colour16(const uint16_t* HWY_RESTRICT up, const uint16_t* HWY_RESTRICT cur,
             const uint16_t* HWY_RESTRICT dn, int width, bool greenOdd, uint16_t* HWY_RESTRICT dst) {
    const hn::ScalableTag<int32_t> dw;
    const hn::Rebind<uint16_t, decltype(dw)> d16;
    const int n = static_cast<int>(hn::Lanes(dw));
    int x = 1;
    if (n < 2)
        return x;
    const auto green = GreenLanes(dw, greenOdd);
    for (; x + n <= width - 1; x += n) {
        hn::Vec<decltype(dw)> b, g, r;
        Interpolate<kRedLine>(dw, up, cur, dn, x, green, b, g, r);
        hn::StoreInterleaved3(hn::DemoteTo(d16, b), hn::DemoteTo(d16, g), hn::DemoteTo(d16, r), d16,
                              dst + static_cast<ptrdiff_t>(x) * 3);
    }
    return x;
}

int Colour_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
               bool greenOdd, uint16_t* dst) {
    return redLine ? Colour16<true>(up, cur, dn, width, greenOdd, dst)
                   : Colour16<false>(up, cur, dn, width, greenOdd, dst);
}

// The weighted sum in unsigned lanes of the wide type (the caller checked
// that it cannot wrap), shifted, clamped at max and cut to the sample's
// bits as the scalar store's conversion does.
template <bool kRedLine, class T, class DW>
int MonoRow(DW dw, const T* HWY_RESTRICT up, const T* HWY_RESTRICT cur, const T* HWY_RESTRICT dn, int width,
            bool greenOdd, uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, T* HWY_RESTRICT dst) {
    const hn::RebindToUnsigned<DW> du;
    using TU = hn::TFromD<decltype(du)>;
    const hn::Rebind<T, DW> dt;
    const int n = static_cast<int>(hn::Lanes(dw));
    int x = 1;
    if (n < 2)
        return x;
    const auto green = GreenLanes(dw, greenOdd);
    const auto vR = hn::Set(du, static_cast<TU>(wR));
    const auto vG = hn::Set(du, static_cast<TU>(wG));
    const auto vB = hn::Set(du, static_cast<TU>(wB));
    const auto vMax = hn::Set(du, static_cast<TU>(std::min<uint64_t>(max, TU(~TU{0}))));
    const auto vCut = hn::Set(du, static_cast<TU>(T(~T{0})));
    for (; x + n <= width - 1; x += n) {
        hn::Vec<DW> b, g, r;
        Interpolate<kRedLine>(dw, up, cur, dn, x, green, b, g, r);
        const auto sum = hn::Add(hn::Add(hn::Mul(vR, hn::BitCast(du, r)), hn::Mul(vG, hn::BitCast(du, g))),
                                 hn::Mul(vB, hn::BitCast(du, b)));
        const auto y = hn::And(hn::Min(hn::ShiftRight<5>(sum), vMax), vCut);
        hn::StoreU(hn::DemoteTo(dt, hn::BitCast(dw, y)), dt, dst + x);
    }
    return x;
}

int Mono_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine, bool greenOdd,
            uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint8_t* dst) {
    // Each of b, g, r is at most 255; the sum must stay within 16 bits.
    if (wR + wG + wB > 65535 / 255)
        return 1;
    const hn::ScalableTag<int16_t> dw;
    return redLine ? MonoRow<true>(dw, up, cur, dn, width, greenOdd, wR, wG, wB, max, dst)
                   : MonoRow<false>(dw, up, cur, dn, width, greenOdd, wR, wG, wB, max, dst);
}

int Mono_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
             bool greenOdd, uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint16_t* dst) {
    if (wR + wG + wB > 0xFFFFFFFFull / 65535)
        return 1;
    const hn::ScalableTag<int32_t> dw;
    return redLine ? MonoRow<true>(dw, up, cur, dn, width, greenOdd, wR, wG, wB, max, dst)
                   : MonoRow<false>(dw, up, cur, dn, width, greenOdd, wR, wG, wB, max, dst);
}

} // namespace HWY_NAMESPACE
} // namespace zk::bayerrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::bayerrows {

HWY_EXPORT(Colour_8u);
HWY_EXPORT(Colour_16u);
HWY_EXPORT(Mono_8u);
HWY_EXPORT(Mono_16u);

int Colour_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine,
              bool greenOdd, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(Colour_8u)(up, cur, dn, width, redLine, greenOdd, dst, pixelStep);
}
int Colour_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
               bool greenOdd, uint16_t* dst) {
    return HWY_DYNAMIC_DISPATCH(Colour_16u)(up, cur, dn, width, redLine, greenOdd, dst);
}
int Mono_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine, bool greenOdd,
            uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint8_t* dst) {
    return HWY_DYNAMIC_DISPATCH(Mono_8u)(up, cur, dn, width, redLine, greenOdd, wR, wG, wB, max, dst);
}
int Mono_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
             bool greenOdd, uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint16_t* dst) {
    return HWY_DYNAMIC_DISPATCH(Mono_16u)(up, cur, dn, width, redLine, greenOdd, wR, wG, wB, max, dst);
}

} // namespace zk::bayerrows
#endif
