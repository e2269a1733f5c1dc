// Vector bodies of the 8-bit edge-sensing kernel (Highway, dispatched at
// run time), in 16-bit signed lanes so that sums of four samples and of
// four colour differences cannot overflow. A vector of raw bytes read as
// 16-bit lanes holds the even columns in the low bytes and the odd ones in
// the high bytes: one lane is a pair of columns, a green site and a colour
// site, and each is computed by its own rule without a lane mask. Lines of
// colour differences hold the colour sites only, one lane each.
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

// s / 2 and s / 4 rounded toward zero, as the scalar integer division does
// (|s| below 2^14): a negative s first gains 1 or 3, its top bits.
template <class V>
HWY_INLINE V Half(V s) {
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    return hn::ShiftRight<1>(hn::Add(s, hn::BitCast(d, hn::ShiftRight<15>(hn::BitCast(du, s)))));
}
template <class V>
HWY_INLINE V Quarter(V s) {
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    return hn::ShiftRight<2>(hn::Add(s, hn::BitCast(d, hn::ShiftRight<14>(hn::BitCast(du, s)))));
}

// Green at the colour sites of one line: lane i is the site at column
// firstColour + 2 i. A byte load from column x - 2 gives the sites' left
// neighbours two and one columns away, one from x the sites and their right
// neighbours, one from x + 1 the samples two columns right. The last site a
// vector takes is at most width - 3, so no load passes the line's end.
int Green_8u(const uint8_t* const* rows, int width, int firstColour, int16_t* HWY_RESTRICT diff) {
    const int first = firstColour + 2;
#if HWY_TARGET == HWY_SCALAR
    // One lane: the caller's scalar code does the line.
    (void)rows, (void)width, (void)diff;
    return first;
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> du;
    const hn::RebindToSigned<decltype(du)> di;
    const uint8_t* HWY_RESTRICT u2 = rows[0];
    const uint8_t* HWY_RESTRICT u1 = rows[1];
    const uint8_t* HWY_RESTRICT c = rows[2];
    const uint8_t* HWY_RESTRICT d1 = rows[3];
    const uint8_t* HWY_RESTRICT d2 = rows[4];
    const int n = static_cast<int>(hn::Lanes(du));
    // Sites 1 .. iMax lie inside the frame; vectors start at site 1 and the
    // last one ends at iMax, overlapping the one before (same values).
    const int iMax = (width - 3 - firstColour) >> 1;
    const int iLast = iMax - n + 1;
    if (iLast < 1)
        return first;
    const auto lowByte = hn::Set(du, uint16_t{0x00FF});
    const auto even = [&](const uint8_t* p) {
        return hn::BitCast(di, hn::And(hn::BitCast(du, hn::LoadU(d8, p)), lowByte));
    };
    for (int i = 1;; i = std::min(i + n, iLast)) {
        const int x = firstColour + 2 * i;
        // The line entering the window comes from memory: read it ahead.
        __builtin_prefetch(d2 + x + 512);
        const auto left = hn::BitCast(du, hn::LoadU(d8, c + x - 2));
        const auto here = hn::BitCast(du, hn::LoadU(d8, c + x));
        const auto right = hn::BitCast(du, hn::LoadU(d8, c + x + 1));
        const auto l2 = hn::BitCast(di, hn::And(left, lowByte)),
                   gl = hn::BitCast(di, hn::ShiftRight<8>(left));
        const auto P = hn::BitCast(di, hn::And(here, lowByte)), gr = hn::BitCast(di, hn::ShiftRight<8>(here));
        const auto r2 = hn::BitCast(di, hn::ShiftRight<8>(right));
        const auto gu = even(u1 + x), gd = even(d1 + x);
        const auto dH = hn::Abs(hn::Sub(hn::ShiftRight<1>(hn::Add(l2, r2)), P));
        const auto dV = hn::Abs(hn::Sub(hn::ShiftRight<1>(hn::Add(even(u2 + x), even(d2 + x))), P));
        const auto h = hn::Add(gl, gr), v = hn::Add(gu, gd);
        // Along the smaller difference; both ways when they are equal.
        const auto g = hn::IfThenElse(
            hn::Lt(dH, dV), hn::ShiftRight<1>(h),
            hn::IfThenElse(hn::Eq(dH, dV), hn::ShiftRight<2>(hn::Add(h, v)), hn::ShiftRight<1>(v)));
        hn::StoreU(hn::Sub(P, g), di, diff + i);
        if (i == iLast)
            return firstColour + 2 * (iMax + 1);
    }
#endif
}

// Blue, green and red of one line, a vector of column pairs (2 k, 2 k + 1)
// at a time. kFirst is the line's first colour column: its colour site is
// the pair's even column (0) or odd one (1). Line y's differences of the
// colour sites left and right of the pair's green site are at k + a and
// k + a + 1; the lines above and below hold the green site's column and
// the colour site's diagonal neighbours at k + b and k + b + 1.
template <bool kRedLine, int kFirst, int kStep>
int Colour8(const uint8_t* HWY_RESTRICT raw, const int16_t* const* diff, int width, uint8_t max,
            uint8_t* HWY_RESTRICT dst) {
#if HWY_TARGET == HWY_SCALAR
    (void)raw, (void)diff, (void)width, (void)max, (void)dst;
    return 2;
#else
    constexpr int a = kFirst ? -1 : 0, b = kFirst ? 0 : -1;
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> du;
    const hn::RebindToSigned<decltype(du)> di;
    const int16_t* HWY_RESTRICT up = diff[0];
    const int16_t* HWY_RESTRICT dc = diff[1];
    const int16_t* HWY_RESTRICT dn = diff[2];
    const auto lowByte = hn::Set(du, uint16_t{0x00FF});
    const auto highByte = hn::Set(du, uint16_t{0xFF00});
    const auto zero = hn::Zero(di);
    const auto vMax = hn::Set(di, static_cast<int16_t>(max));
    const int n = static_cast<int>(hn::Lanes(d8)); // columns per vector
    // Vectors start at column 2 and step by whole vectors while they fit
    // before column width - 2; the last one ends there (at an even column,
    // overlapping the one before: its values are the same).
    const int last = (width - 2 - n) & ~1;
    if (last < 2)
        return 2;
    const auto clamp = [&](hn::Vec<decltype(di)> v) { return hn::Min(hn::Max(v, zero), vMax); };
    // A pair's even column in the low byte, its odd one in the high byte.
    const auto pack = [&](hn::Vec<decltype(di)> lo, hn::Vec<decltype(di)> hi) {
        return hn::BitCast(d8, hn::Or(hn::BitCast(du, lo), hn::ShiftLeft<8>(hn::BitCast(du, hi))));
    };
    for (int x = 2;; x = std::min(x + n, last)) {
        const int k = x >> 1;
        const auto pair = hn::BitCast(du, hn::LoadU(d8, raw + x));
        const auto evenP = hn::BitCast(di, hn::And(pair, lowByte));
        const auto oddP = hn::BitCast(di, hn::ShiftRight<8>(pair));
        const auto Pc = kFirst ? oddP : evenP; // the colour site's sample
        const auto Pg = kFirst ? evenP : oddP; // the green site's sample
        const auto da = hn::LoadU(di, dc + k + a), db = hn::LoadU(di, dc + k + a + 1);
        const auto va = hn::Add(hn::LoadU(di, up + k + b), hn::LoadU(di, dn + k + b));
        const auto vb = hn::Add(hn::LoadU(di, up + k + b + 1), hn::LoadU(di, dn + k + b + 1));
        // Green site: the line's colour from left and right, the other from
        // above and below; colour site: green from its difference, the other
        // colour from the four diagonals.
        const auto ownG = clamp(hn::Add(Pg, Half(hn::Add(da, db))));
        const auto otherG = clamp(hn::Add(Pg, Half(kFirst ? va : vb)));
        const auto Gc = hn::Sub(Pc, kFirst ? db : da);
        const auto otherC = clamp(hn::Add(Gc, Quarter(hn::Add(va, vb))));
        hn::Vec<decltype(d8)> own, other, green;
        if constexpr (kFirst == 0) {
            own = hn::BitCast(d8, hn::Or(hn::And(pair, lowByte), hn::ShiftLeft<8>(hn::BitCast(du, ownG))));
            green = hn::BitCast(d8, hn::Or(hn::BitCast(du, Gc), hn::And(pair, highByte)));
            other = pack(otherC, otherG);
        } else {
            own = hn::BitCast(d8, hn::Or(hn::BitCast(du, ownG), hn::And(pair, highByte)));
            green = hn::BitCast(d8, hn::Or(hn::And(pair, lowByte), hn::ShiftLeft<8>(hn::BitCast(du, Gc))));
            other = pack(otherG, otherC);
        }
        const auto r8 = kRedLine ? own : other;
        const auto b8 = kRedLine ? other : own;
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        // Stores allocate their lines: ask for them a kilobyte early.
        __builtin_prefetch(p + 1024, 1);
        if constexpr (kStep == 3) {
            hn::StoreInterleaved3(b8, green, r8, d8, p);
        } else {
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(b8, green, r8, oa, d8, p);
        }
        if (x == last)
            return last + n;
    }
#endif
}

template <int kFirst, int kStep>
int ColourStep(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, uint8_t max,
               uint8_t* dst) {
    return redLine ? Colour8<true, kFirst, kStep>(raw, diff, width, max, dst)
                   : Colour8<false, kFirst, kStep>(raw, diff, width, max, dst);
}

int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, int firstColour,
              uint8_t max, uint8_t* dst, int pixelStep) {
    if (pixelStep == 4)
        return firstColour ? ColourStep<1, 4>(raw, diff, width, redLine, max, dst)
                           : ColourStep<0, 4>(raw, diff, width, redLine, max, dst);
    return firstColour ? ColourStep<1, 3>(raw, diff, width, redLine, max, dst)
                       : ColourStep<0, 3>(raw, diff, width, redLine, max, dst);
}

} // namespace HWY_NAMESPACE
} // namespace zk::edgerows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::edgerows {

HWY_EXPORT(Green_8u);
HWY_EXPORT(Colour_8u);

int Green_8u(const uint8_t* const* rows, int width, int firstColour, int16_t* diff) {
    return HWY_DYNAMIC_DISPATCH(Green_8u)(rows, width, firstColour, diff);
}
int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, int firstColour,
              uint8_t max, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(Colour_8u)(raw, diff, width, redLine, firstColour, max, dst, pixelStep);
}

} // namespace zk::edgerows
#endif
