// Channel sums without per-pixel work on 64-bit counters: four-byte pixels
// are read as 32-bit words whose bytes are masked into 32-bit lane sums,
// three-byte pixels are split into channel vectors and summed eight bytes
// at a time into 64-bit lanes. The tail runs in scalar code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/bayer/BayerSumRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "filters/bayer/BayerSumRows.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace zk::bayerrows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SumChannels4_8u(const uint8_t* HWY_RESTRICT pixels, size_t n, uint64_t sums[3]) {
    const hn::ScalableTag<uint32_t> d;
    const size_t lanes = hn::Lanes(d);
    const auto byte = hn::Set(d, 0xFFu);
    size_t i = 0;
    // 32-bit lane sums take at most 2^24 words of 255 before they are
    // folded into the 64-bit totals.
    constexpr size_t kChunk = size_t{1} << 24;
    while (i + lanes <= n) {
        auto b = hn::Zero(d), g = hn::Zero(d), r = hn::Zero(d);
        const size_t end = std::min(n, i + kChunk * lanes);
        for (; i + lanes <= end; i += lanes) {
            // Reading ahead keeps one core's loads ahead of the memory latency.
            __builtin_prefetch(pixels + 4 * i + 1024);
            const auto w = hn::LoadU(d, reinterpret_cast<const uint32_t*>(pixels + 4 * i));
            b = hn::Add(b, hn::And(w, byte));
            g = hn::Add(g, hn::And(hn::ShiftRight<8>(w), byte));
            r = hn::Add(r, hn::And(hn::ShiftRight<16>(w), byte));
        }
        const auto total = [&](hn::Vec<decltype(d)> v) {
            HWY_ALIGN uint32_t lane[HWY_MAX_BYTES / sizeof(uint32_t)];
            hn::Store(v, d, lane);
            uint64_t t = 0;
            for (size_t k = 0; k < lanes; ++k)
                t += lane[k];
            return t;
        };
        sums[0] += total(b);
        sums[1] += total(g);
        sums[2] += total(r);
    }
    for (; i < n; ++i) {
        sums[0] += pixels[4 * i];
        sums[1] += pixels[4 * i + 1];
        sums[2] += pixels[4 * i + 2];
    }
}

void SumChannels3_8u(const uint8_t* HWY_RESTRICT pixels, size_t n, uint64_t sums[3]) {
    const hn::ScalableTag<uint8_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const size_t lanes = hn::Lanes(d);
    auto b = hn::Zero(d64), g = hn::Zero(d64), r = hn::Zero(d64);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        hn::Vec<decltype(d)> cb, cg, cr;
        hn::LoadInterleaved3(d, pixels + 3 * i, cb, cg, cr);
        b = hn::Add(b, hn::SumsOf8(cb));
        g = hn::Add(g, hn::SumsOf8(cg));
        r = hn::Add(r, hn::SumsOf8(cr));
    }
    sums[0] += hn::GetLane(hn::SumOfLanes(d64, b));
    sums[1] += hn::GetLane(hn::SumOfLanes(d64, g));
    sums[2] += hn::GetLane(hn::SumOfLanes(d64, r));
    for (; i < n; ++i) {
        sums[0] += pixels[3 * i];
        sums[1] += pixels[3 * i + 1];
        sums[2] += pixels[3 * i + 2];
    }
}

} // namespace HWY_NAMESPACE
} // namespace zk::bayerrows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zk::bayerrows {

HWY_EXPORT(SumChannels3_8u);
HWY_EXPORT(SumChannels4_8u);

void SumChannels3_8u(const uint8_t* pixels, size_t n, uint64_t sums[3]) {
    HWY_DYNAMIC_DISPATCH(SumChannels3_8u)(pixels, n, sums);
}
void SumChannels4_8u(const uint8_t* pixels, size_t n, uint64_t sums[3]) {
    HWY_DYNAMIC_DISPATCH(SumChannels4_8u)(pixels, n, sums);
}

} // namespace zk::bayerrows
#endif
