// Taking and returning a pool block against malloc/free of the same size.
//
// Each benchmark times the pool and a baseline in the same run, alternating
// in batches, and reports "to_baseline": the pool's time per take-and-return
// divided by the baseline's (below 1: the pool is faster).
//
// - BlockPool, RingPool, RingPoolInFlight: the pool's own Allocate/Free
//   against malloc/free of the same size.
// - MemBlockBuffer, RingBuffer: the path the driver takes (a buffer from the
//   memory manager, grown to the image size, deleted) for a pool buffer,
//   against the same path for a heap buffer, whose area comes from malloc.
#include "driver/Buffer.h"
#include "driver/MemMGR.h"
#include "driver/MemPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 256;
constexpr std::uint64_t kBlocks = 8;

void MallocFree(std::size_t size) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

// Runs op and baseline in alternating batches and reports both.
template <typename Op, typename Baseline>
void Compare(benchmark::State& state, Op&& op, Baseline&& baseline) {
    double opSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            op();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            baseline();
        const auto t2 = Clock::now();
        opSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations()) * kBatch;
    state.counters["pool_ns"] = opSeconds / n * 1e9;
    state.counters["baseline_ns"] = baselineSeconds / n * 1e9;
    state.counters["to_baseline"] = baselineSeconds > 0 ? opSeconds / baselineSeconds : 0;
}

template <typename Op>
void CompareWithMalloc(benchmark::State& state, std::size_t size, Op&& op) {
    Compare(state, op, [size] { MallocFree(size); });
}

// The driver's heap-buffer path, the baseline of the pool-buffer path.
struct HeapBufferPath {
    explicit HeapBufferPath(std::uint64_t size)
        : size(size) {}
    void operator()() {
        std::unique_ptr<zk::CBuffer> buffer(manager.CreateBuffer(zk::CMemMGR::kHeapBuffer));
        buffer->EnsureCapacity(size);
        benchmark::DoNotOptimize(buffer->GetData());
    }
    zk::CMemMGR manager{nullptr};
    std::uint64_t size;
};

void BM_CompareBlockPool(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    std::vector<unsigned char> area(size * kBlocks);
    zk::CMemBlockPool pool;
    pool.Init(area.data(), size, kBlocks);
    CompareWithMalloc(state, size, [&] {
        std::uint64_t id, capacity;
        unsigned char* data;
        pool.Allocate(id, size, capacity, data);
        benchmark::DoNotOptimize(data);
        pool.Free(id);
    });
}

void BM_CompareRingPool(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    std::vector<unsigned char> area(size * kBlocks);
    zk::CRingPool pool;
    pool.Init(area.data(), area.size());
    CompareWithMalloc(state, size, [&] {
        std::uint64_t id, capacity;
        unsigned char* data;
        pool.Allocate(id, size, capacity, data);
        benchmark::DoNotOptimize(data);
        pool.Free(id);
    });
}

// A ring pool used the way requests use it: several blocks out at once,
// the oldest given back when the next one is taken; the baseline keeps as
// many heap areas in flight.
void BM_CompareRingPoolInFlight(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    std::vector<unsigned char> area(size * kBlocks);
    zk::CRingPool pool;
    pool.Init(area.data(), area.size());
    constexpr int kInFlight = 4;
    std::uint64_t ids[kInFlight];
    std::uint64_t capacity;
    unsigned char* data;
    for (auto& id : ids)
        pool.Allocate(id, size, capacity, data);
    void* areas[kInFlight];
    for (auto& area : areas)
        area = std::malloc(size);
    int oldest = 0;
    int oldestArea = 0;
    Compare(
        state,
        [&] {
            pool.Free(ids[oldest]);
            pool.Allocate(ids[oldest], size, capacity, data);
            benchmark::DoNotOptimize(data);
            oldest = (oldest + 1) % kInFlight;
        },
        [&] { // the same pattern on the heap
            std::free(areas[oldestArea]);
            areas[oldestArea] = std::malloc(size);
            benchmark::DoNotOptimize(areas[oldestArea]);
            oldestArea = (oldestArea + 1) % kInFlight;
        });
    for (void* area : areas)
        std::free(area);
}

void BM_CompareMemBlockBuffer(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    zk::CMemMGR manager(nullptr);
    manager.ConfigureMemBlockPool(size, kBlocks);
    manager.SetActivePool(zk::CMemMGR::TPool::MemBlock);
    Compare(
        state,
        [&] {
            std::unique_ptr<zk::CBuffer> buffer(manager.CreateBuffer(zk::CMemMGR::kMemBlockBuffer));
            buffer->EnsureCapacity(size);
            benchmark::DoNotOptimize(buffer->GetData());
        },
        HeapBufferPath(size));
}

void BM_CompareRingBuffer(benchmark::State& state) {
    const auto size = static_cast<std::uint64_t>(state.range(0));
    zk::CMemMGR manager(nullptr);
    manager.ConfigureRingPool(size * kBlocks);
    manager.SetActivePool(zk::CMemMGR::TPool::Ring);
    Compare(
        state,
        [&] {
            std::unique_ptr<zk::CBuffer> buffer(manager.CreateBuffer(zk::CMemMGR::kMemBlockBuffer));
            buffer->EnsureCapacity(size);
            benchmark::DoNotOptimize(buffer->GetData());
        },
        HeapBufferPath(size));
}

// Sizes of small, VGA and multi-megapixel images.
#define ZK_SIZES Arg(4 << 10)->Arg(300 << 10)->Arg(5 << 20)->Arg(24 << 20)

BENCHMARK(BM_CompareBlockPool)->ZK_SIZES;
BENCHMARK(BM_CompareRingPool)->ZK_SIZES;
BENCHMARK(BM_CompareRingPoolInFlight)->ZK_SIZES;
BENCHMARK(BM_CompareMemBlockBuffer)->ZK_SIZES;
BENCHMARK(BM_CompareRingBuffer)->ZK_SIZES;

} // namespace
