// Row kernels with Highway's run-time dispatch: whole vectors while they fit
// in the row, then the same arithmetic in scalar code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "FilterKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "FilterKernels.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace zkipp::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void Sharpen3x3_8u(const uint8_t* HWY_RESTRICT up, const uint8_t* HWY_RESTRICT mid,
                   const uint8_t* HWY_RESTRICT down, uint8_t* HWY_RESTRICT out, size_t begin, size_t end,
                   size_t ps, int keepFourth) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    const auto keep = hn::Eq(hn::And(hn::Iota(d8, 0), hn::Set(d8, uint8_t{3})), hn::Set(d8, uint8_t{3}));
    const auto three = hn::Set(d16, int16_t{3});
    const auto one = hn::Set(d16, int16_t{1});
    auto at = [&](const uint8_t* row, size_t i) { return hn::PromoteTo(d16, hn::LoadU(d8, row + i)); };
    size_t i = begin;
    for (; i + lanes <= end; i += lanes) {
        const auto sum = hn::Add(
            hn::Add(hn::Add(at(up, i - ps), at(up, i)), hn::Add(at(up, i + ps), at(mid, i - ps))),
            hn::Add(hn::Add(at(mid, i + ps), at(down, i - ps)), hn::Add(at(down, i), at(down, i + ps))));
        const auto v = hn::Sub(hn::ShiftLeft<4>(at(mid, i)), sum);
        // v / 8 rounded half to even: add 3, and 1 more when the quotient is odd.
        const auto q = hn::ShiftRight<3>(hn::Add(hn::Add(v, three), hn::And(hn::ShiftRight<3>(v), one)));
        auto r = hn::DemoteTo(d8, q);
        if (keepFourth)
            r = hn::IfThenElse(keep, hn::LoadU(d8, out + i), r);
        hn::StoreU(r, d8, out + i);
    }
    for (; i < end; ++i) {
        if (keepFourth && (i & 3) == 3)
            continue;
        const int sum = up[i - ps] + up[i] + up[i + ps] + mid[i - ps] + mid[i + ps] + down[i - ps] + down[i] +
                        down[i + ps];
        const int v = 16 * mid[i] - sum;
        const int q = (v + 3 + ((v >> 3) & 1)) >> 3;
        out[i] = static_cast<uint8_t>(std::clamp(q, 0, 255));
    }
}

} // namespace HWY_NAMESPACE
} // namespace zkipp::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zkipp::kernels {

HWY_EXPORT(Sharpen3x3_8u);

void Sharpen3x3_8u(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, size_t begin,
                   size_t end, size_t ps, int keepFourth) {
    HWY_DYNAMIC_DISPATCH(Sharpen3x3_8u)(up, mid, down, out, begin, end, ps, keepFourth);
}

} // namespace zkipp::kernels
#endif
