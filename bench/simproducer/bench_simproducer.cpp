// A consumer's acquisition loop on the maker producer's standard camera,
// delivering as fast as buffers are queued: wait for a new buffer, read its
// frame number, queue it again. The baseline is a memcpy of the same image
// size, which is what the producer must do for each frame at the least.
#include "BareGenTLLoop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Buffers in flight, as a consumer announces them; the baseline copies into
// as many, so both work in the same cache situation.
constexpr size_t kBuffers = 16;

const std::string kProducer = std::string(ZK_PRODUCER_DIR) + "/zkGenTLProducer.cti";
constexpr const char* kCamera = "SC000001";

struct Format {
    const char* name;
    uint32_t width, height;
    uint64_t pixelFormat;
};
const Format kFormats[] = {
    {"Mono8 640x480", 640, 480, 0x01080001},
    {"BayerRG8 2448x2048", 2448, 2048, 0x01080009},
};

void AcquisitionLoop(benchmark::State& state, const Format& f) {
    zkbench::BareGenTLLoop loop(kProducer, kCamera, f.pixelFormat, f.width, f.height, kBuffers);
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.NextFrame());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size_t(f.width) * f.height));
    state.SetLabel(f.name);
}

void BM_AcquisitionLoop(benchmark::State& state) {
    try {
        AcquisitionLoop(state, kFormats[state.range(0)]);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_AcquisitionLoop)->DenseRange(0, 1)->UseRealTime();

// Baseline: one copy of the image per frame, into the buffers in turn.
void BM_CopyBaseline(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const size_t bytes = size_t(f.width) * f.height;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<std::vector<uint8_t>> to(kBuffers, std::vector<uint8_t>(bytes));
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(to[next].data(), from.data(), bytes);
        next = (next + 1) % kBuffers;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(f.name);
}
BENCHMARK(BM_CopyBaseline)->DenseRange(0, 1)->UseRealTime();

} // namespace
