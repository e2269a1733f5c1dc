// Vector bodies of the 8-bit packed interpolation and linear packed kernels
// (Highway, dispatched at run time). Packed interpolation: lanes are output
// pixels: an even pixel 2k is cell k, an odd pixel
// the mean (rounded down) of cells k and k + 1, so each lane takes the mean
// of a left and a right cell value, both the same cell at even pixels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/bayer/BayerPackedRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/bayer/BayerPackedRows.h"

#include <algorithm>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace zk::packedrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class V>
HWY_INLINE V FloorMean(V a, V b, V one) {
    return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), one));
}

template <int kStep>
int Packed8(const uint8_t* const* rows, const int (*cell)[2], int width, uint8_t* HWY_RESTRICT dst) {
    const hn::ScalableTag<uint8_t> d8;
    const int n = static_cast<int>(hn::Lanes(d8));
    // Pixels up to 2 (W / 2) - 2 take the general rule; loads reach two
    // columns beyond the vector.
    const int limit = std::min(width - 2, 2 * (width / 2) - 1);
    const int last = (limit - n) & ~1;
    if (n < 2 || last < 2)
        return 2;
    const auto one = hn::Set(d8, uint8_t{1});
    const auto odd = hn::Eq(hn::And(hn::Iota(d8, 0), one), one);
    // Even lanes: the sample of their own cell; odd lanes: the mean of the
    // samples of the cells left and right.
    const auto component = [&](int which, int x) HWY_ATTR {
        const uint8_t* p = rows[cell[which][0]] + x + cell[which][1];
        return hn::IfThenElse(odd, FloorMean(hn::LoadU(d8, p - 1), hn::LoadU(d8, p + 1), one),
                              hn::LoadU(d8, p));
    };
    const auto green = [&](int x) HWY_ATTR {
        const uint8_t* p = rows[cell[2][0]] + x + cell[2][1];
        const uint8_t* q = rows[cell[3][0]] + x + cell[3][1];
        const auto left = FloorMean(hn::LoadU(d8, p - 1), hn::LoadU(d8, q - 1), one);
        const auto right = FloorMean(hn::LoadU(d8, p + 1), hn::LoadU(d8, q + 1), one);
        return hn::IfThenElse(odd, FloorMean(left, right, one),
                              FloorMean(hn::LoadU(d8, p), hn::LoadU(d8, q), one));
    };
    for (int x = 2;; x = std::min(x + n, last)) {
        const auto b = component(0, x), r = component(1, x), g = green(x);
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        if constexpr (kStep == 3) {
            hn::StoreInterleaved3(b, g, r, d8, p);
        } else {
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(b, g, r, oa, d8, p);
        }
        if (x == last)
            return last + n;
    }
}

int Packed_8u(const uint8_t* const* rows, const int (*cell)[2], int width, uint8_t* dst, int pixelStep) {
    return pixelStep == 4 ? Packed8<4>(rows, cell, width, dst) : Packed8<3>(rows, cell, width, dst);
}

// Each phase takes blue, green and red from the same line's sample (c, d)
// or the mean of its two neighbours (cm, dm); even and odd lanes each have
// one phase, so a fixed lane mask picks between the two choices.
template <int kStep>
int LinearPacked8(const uint8_t* HWY_RESTRICT c, const uint8_t* HWY_RESTRICT d, int parity, int width,
                  uint8_t* HWY_RESTRICT dst) {
    const hn::ScalableTag<uint8_t> d8;
    const int n = static_cast<int>(hn::Lanes(d8));
    const int last = (width - 1 - n) & ~1;
    if (n < 2 || last < 2)
        return 2;
    const auto one = hn::Set(d8, uint8_t{1});
    const auto odd = hn::Eq(hn::And(hn::Iota(d8, 0), one), one);
    const int pe = parity & 3, po = pe ^ 1;
    for (int x = 2;; x = std::min(x + n, last)) {
        const auto cx = hn::LoadU(d8, c + x), dx = hn::LoadU(d8, d + x);
        const auto cm = FloorMean(hn::LoadU(d8, c + x - 1), hn::LoadU(d8, c + x + 1), one);
        const auto dm = FloorMean(hn::LoadU(d8, d + x - 1), hn::LoadU(d8, d + x + 1), one);
        const hn::Vec<decltype(d8)> blue[4] = {dx, dm, cx, cm}, green[4] = {cx, dx, dx, cx},
                                    red[4] = {cm, cx, dm, dx};
        const auto b = hn::IfThenElse(odd, blue[po], blue[pe]);
        const auto g = hn::IfThenElse(odd, green[po], green[pe]);
        const auto r = hn::IfThenElse(odd, red[po], red[pe]);
        uint8_t* p = dst + static_cast<ptrdiff_t>(x) * kStep;
        if constexpr (kStep == 3) {
            hn::StoreInterleaved3(b, g, r, d8, p);
        } else {
            hn::Vec<decltype(d8)> ob, og, orr, oa;
            hn::LoadInterleaved4(d8, p, ob, og, orr, oa);
            hn::StoreInterleaved4(b, g, r, oa, d8, p);
        }
        if (x == last)
            return last + n;
    }
}

int LinearPacked_8u(const uint8_t* c, const uint8_t* d, int parity, int width, uint8_t* dst, int pixelStep) {
    return pixelStep == 4 ? LinearPacked8<4>(c, d, parity, width, dst)
                          : LinearPacked8<3>(c, d, parity, width, dst);
}

} // namespace HWY_NAMESPACE
} // namespace zk::packedrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::packedrows {

HWY_EXPORT(Packed_8u);
HWY_EXPORT(LinearPacked_8u);

int Packed_8u(const uint8_t* const* rows, const int (*cell)[2], int width, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(Packed_8u)(rows, cell, width, dst, pixelStep);
}

int LinearPacked_8u(const uint8_t* c, const uint8_t* d, int parity, int width, uint8_t* dst, int pixelStep) {
    return HWY_DYNAMIC_DISPATCH(LinearPacked_8u)(c, d, parity, width, dst, pixelStep);
}

} // namespace zk::packedrows
#endif
