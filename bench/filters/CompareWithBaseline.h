// Times a filter operation and its OpenCV counterpart alternately in one
// benchmark, on one thread each, and reports both and their ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <chrono>

namespace zkbench {

// The image size the filter goals are stated for.
constexpr int kW = 2448, kH = 2048;

template <typename Op, typename Baseline>
void Compare(benchmark::State& state, Op&& op, Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    cv::setNumThreads(1);
    omp_set_num_threads(1);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op();
        const auto t1 = Clock::now();
        baseline();
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["baseline_us"] = theirs / n * 1e6;
    state.counters["to_baseline"] = theirs > 0 ? ours / theirs : 0;
}

} // namespace zkbench
