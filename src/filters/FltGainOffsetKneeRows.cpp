// One pass of saturating adds and a widened multiply per vector; the tail
// runs the same steps in scalar code.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the path named here once per instruction set, so it must stay the path
// of this very source.
#define HWY_TARGET_INCLUDE "filters/FltGainOffsetKneeRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/FltGainOffsetKneeRows.h"

#include <algorithm>
#include <cstdlib>

HWY_BEFORE_NAMESPACE();
namespace zk::gainrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void GainOffset_8u(uint8_t* HWY_RESTRICT row, size_t n, int master, int gain16, int offset) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::RebindToSigned<decltype(d16)> di16;
    const size_t lanes = hn::Lanes(d16);
    // An offset of 255 or more already drives each byte to 0 or 255, so capping the magnitude
    // changes no result and lets it fit a byte lane.
    const auto mAbs = hn::Set(d8, static_cast<uint8_t>(std::min(std::abs(master), 255)));
    const auto oAbs = hn::Set(d8, static_cast<uint8_t>(std::min(std::abs(offset), 255)));
    // The cap keeps the product in 16 bits: 255 * 255 + 8 = 65033. Factors above 255 therefore act
    // as 255 / 16.
    const auto g = hn::Set(d16, static_cast<uint16_t>(std::clamp(gain16, 0, 255)));
    const auto seven = hn::Set(d16, uint16_t{7});
    const auto one = hn::Set(d16, uint16_t{1});
    const auto top = hn::Set(d16, uint16_t{255});
    const auto step = [&](hn::Vec<decltype(d8)> v, int value, hn::Vec<decltype(d8)> abs) {
        return value > 0 ? hn::SaturatedAdd(v, abs) : (value < 0 ? hn::SaturatedSub(v, abs) : v);
    };
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        auto v = step(hn::LoadU(d8, row + i), master, mAbs);
        if (gain16 >= 0) {
            // p <= 255 * 255; (p + 7 + (q & 1)) >> 4 rounds p / 16 half to even.
            const auto p = hn::Mul(hn::PromoteTo(d16, v), g);
            const auto q = hn::ShiftRight<4>(p);
            // The low bit of q decides ties: p = 24 (1.5) gives (24 + 7 + 1) >> 4 = 2, and p = 40
            // (2.5) gives (40 + 7 + 0) >> 4 = 2.
            const auto rounded = hn::ShiftRight<4>(hn::Add(hn::Add(p, seven), hn::And(q, one)));
            v = hn::DemoteTo(d8, hn::BitCast(di16, hn::Min(rounded, top)));
        }
        hn::StoreU(step(v, offset, oAbs), d8, row + i);
    }
    const int m = std::min(std::abs(master), 255), o = std::min(std::abs(offset), 255);
    const int gs = std::clamp(gain16, 0, 255);
    // Handles the last n % lanes samples, or the whole row when it is shorter than a vector. It
    // must match the vector steps exactly, or results would depend on the column and the vector
    // width.
    for (; i < n; ++i) {
        int v = row[i];
        v = master > 0 ? std::min(v + m, 255) : (master < 0 ? std::max(v - m, 0) : v);
        if (gain16 >= 0) {
            const int p = v * gs;
            v = std::min((p + 7 + ((p >> 4) & 1)) >> 4, 255);
        }
        v = offset > 0 ? std::min(v + o, 255) : (offset < 0 ? std::max(v - o, 0) : v);
        row[i] = static_cast<uint8_t>(v);
    }
}

} // namespace HWY_NAMESPACE
} // namespace zk::gainrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::gainrows {

HWY_EXPORT(GainOffset_8u);

// Picks the build for the running CPU from the table that HWY_EXPORT made.
void GainOffset_8u(uint8_t* row, size_t n, int master, int gain16, int offset) {
    HWY_DYNAMIC_DISPATCH(GainOffset_8u)(row, n, master, gain16, offset);
}

} // namespace zk::gainrows
#endif
