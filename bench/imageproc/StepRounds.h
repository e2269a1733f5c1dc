// The measuring method shared by the step benchmarks: a step's share of a
// request (capture with it on minus with it off) against its bare filter,
// round by round, reported as medians.
#pragma once

#include "ImageSource.h"

#include "driver/ImageLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace stepbench {

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The rounds of one benchmark: step (capture on minus off) and bare times.
struct Rounds {
    std::vector<double> step, bare;
    // The two captures of the next round, their order alternating.
    template <class On, class Off>
    void Captures(On on, Off off) {
        double tOn = 0, tOff = 0;
        if (step.size() % 2 == 0) {
            tOn = on();
            tOff = off();
        } else {
            tOff = off();
            tOn = on();
        }
        step.push_back(tOn - tOff);
    }
    void Report(benchmark::State& state) const {
        const double s = Median(step), b = Median(bare);
        state.counters["step_us"] = s * 1e6;
        state.counters["bare_us"] = b * 1e6;
        state.counters["to_baseline"] = b > 0 ? s / b : 0;
    }
};

// Bytes 1, 2, 3, ... into the layout, as the capture writes them.
inline void WriteImage(zk::CImageLayout2D& layout) {
    static std::vector<unsigned char> pattern;
    if (pattern.size() < layout.GetDataSize())
        pattern = imageproctest::Pattern(layout.GetDataSize());
    std::memcpy(layout.GetBufferPointer(), pattern.data(), layout.GetDataSize());
}

// Five repetitions, reported as their aggregates (the median among them).
inline void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace stepbench
