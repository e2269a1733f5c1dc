// The X line's hardware LUT upload: four 4,096-entry tables made ready for
// their LUTValueAll writes (each entry most significant byte first, in a
// buffer of its own), against a __builtin_bswap32 loop copying the same
// entries into a new buffer. Goal: at most 1.2 times the loop.
//
// ReadSettingValues (the Standard layer's reading of a request's setting
// when it is queued) against the same number of raw reads through the
// property store: the store calls it makes are counted (every value read
// and every component query), and the baseline makes as many value reads.
//
// The request thread's cost for a request whose setting did not change:
// Execute queues it, the request thread takes it, snapshots and compares the
// setting and hands it on. The hand-off signals the benchmark instead of
// capturing, so what is measured is the feature set's own path; the
// baseline is the same round trip over a std::mutex, a
// std::condition_variable and a std::deque. "port_accesses" counts the
// camera's register reads and writes during the timed loop (it must be 0).
//
// The read-back comparison of a flash upload (an FPGA image of 3 MiB, the
// largest file the S line takes) against memcmp over the same bytes.
#include "FeatureTestSupport.h"
#include "camerafeatures/TorvaneXHdrLut.h"

#include "camerafeatures/TorvaneFileExchange.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The store's entries, counted: the benchmark's own definitions take the
// calls of the statically linked driver code and forward them to the store.
namespace {
std::atomic<uint64_t> storeCalls{0};
template <class Fn>
Fn Next(const char* name) {
    static_assert(sizeof(Fn) == sizeof(void*));
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol)
        std::abort();
    Fn fn;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}
} // namespace

extern "C" int32_t zkPropLib_ReadValues(uint32_t handle, zkPropValueBuffer* values, int32_t index,
                                        int32_t mode, const zkPropValue* extra, int32_t extraCount,
                                        int32_t access) {
    using Fn =
        int32_t (*)(uint32_t, zkPropValueBuffer*, int32_t, int32_t, const zkPropValue*, int32_t, int32_t);
    static const Fn next = Next<Fn>("zkPropLib_ReadValues");
    storeCalls.fetch_add(1, std::memory_order_relaxed);
    return next(handle, values, index, mode, extra, extraCount, access);
}

extern "C" int32_t zkPropLib_GetComponentInfo(uint32_t handle, int32_t query, const zkPropValue* inputs,
                                              int32_t inputCount, zkPropValue* outputs, int32_t outputCount,
                                              int32_t access) {
    using Fn = int32_t (*)(uint32_t, int32_t, const zkPropValue*, int32_t, zkPropValue*, int32_t, int32_t);
    static const Fn next = Next<Fn>("zkPropLib_GetComponentInfo");
    storeCalls.fetch_add(1, std::memory_order_relaxed);
    return next(handle, query, inputs, inputCount, outputs, outputCount, access);
}

namespace {

// A one-slot reply: the consumer sets it, the producer waits for it.
struct Reply {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    void Set() {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        cv.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock);
        cv.wait(guard, [&] { return done; });
        done = false;
    }
};

uint32_t PortAccesses(cftest::FeatureRig& rig) {
    return rig.producer.ctl.CallCount("GCReadPort") + rig.producer.ctl.CallCount("GCWritePort");
}

void BM_UnchangedRequest(benchmark::State& state) {
    zktest::ProcessDirectory();
    cftest::FeatureRig rig(cftest::kCameraX, 2);
    rig.func().Want(cftest::BaseSetting());
    if (rig.Capture() < 0) {
        state.SkipWithError("no first image");
        return;
    }
    rig.app().Unlock(0);
    // Let the idle engine stop, so that nothing else touches the camera.
    for (int i = 0; i < 500 && rig.func().IsAcquisitionStarted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Reply reply;
    rig.func().handOffHook = [&](zk::CProcHead*) { reply.Set(); };
    zk::CProcHead* request = rig.driver().GetRequest(0);
    const uint32_t before = PortAccesses(rig);
    for (auto _ : state) {
        rig.func().Execute(request);
        reply.Wait();
    }
    state.counters["port_accesses"] = PortAccesses(rig) - before;
    rig.func().handOffHook = nullptr;
}
BENCHMARK(BM_UnchangedRequest)->UseRealTime();

void BM_PlainQueueRoundTrip(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<void*> queue;
    bool stop = false;
    Reply reply;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            cv.wait(guard, [&] { return stop || !queue.empty(); });
            if (stop)
                return;
            queue.pop_front();
            guard.unlock();
            reply.Set();
            guard.lock();
        }
    });
    int item = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(&item);
        }
        cv.notify_one();
        reply.Wait();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    cv.notify_one();
    consumer.join();
}
BENCHMARK(BM_PlainQueueRoundTrip)->UseRealTime();

// One request's setting read into its data, as Prepare does when the
// request is queued (the Standard layer over the maker's X camera; the
// setting has been used once, so its capture format is settled).
struct ReadSettingRig {
    cftest::StandardFuncObjects objects;
    cftest::FeatureRig rig{cftest::kCameraX, 2, {}, &objects};
    zk::CProcHead* request = nullptr;
    uint64_t callsPerRead = 0;
    std::vector<uint32_t> handles; // "Camera" entries with an integer value

    ReadSettingRig() {
        if (rig.Capture() < 0)
            throw std::runtime_error("no first image");
        rig.app().Unlock(0);
        request = rig.driver().GetRequest(0);
        const uint64_t before = storeCalls.load();
        rig.standard().PrepareRequestDeviceData(request);
        callsPerRead = storeCalls.load() - before;
        for (uint16_t p : {1, 2, 3, 4, 8, 9, 10, 11, 12, 14, 15, 16, 17, 23})
            handles.push_back(rig.Camera(p));
    }
};

ReadSettingRig& SharedReadSettingRig() {
    zktest::ProcessDirectory();
    static ReadSettingRig rig;
    return rig;
}

void BM_ReadSettingValues(benchmark::State& state) {
    ReadSettingRig& r = SharedReadSettingRig();
    for (auto _ : state)
        r.rig.standard().PrepareRequestDeviceData(r.request);
    state.counters["store_calls"] = static_cast<double>(r.callsPerRead);
}
BENCHMARK(BM_ReadSettingValues);

// The baseline: as many value reads of the "Camera" list's integers as
// ReadSettingValues makes store calls.
void BM_RawStoreReads(benchmark::State& state) {
    ReadSettingRig& r = SharedReadSettingRig();
    const size_t n = r.handles.size();
    for (auto _ : state) {
        for (uint64_t i = 0; i < r.callsPerRead; ++i) {
            zkPropSlot slot{};
            zkPropValueBuffer buffer{ZKPROP_KIND_INT32, 0, 1, &slot};
            zkPropLib_ReadValues(r.handles[i % n], &buffer, 0, 1, nullptr, 0, ZKPROP_ACCESS_DRIVER);
            benchmark::DoNotOptimize(slot);
        }
    }
    state.counters["store_calls"] = static_cast<double>(r.callsPerRead);
}
BENCHMARK(BM_RawStoreReads);

// Four tables as the LUT step hands them to the camera feature set.
const std::vector<std::vector<uint32_t>>& HardwareTables() {
    static const std::vector<std::vector<uint32_t>> tables = [] {
        std::vector<std::vector<uint32_t>> t(zk::kHardwareLUTs,
                                             std::vector<uint32_t>(zk::kHardwareLUTEntries));
        for (size_t n = 0; n < t.size(); ++n)
            for (size_t i = 0; i < t[n].size(); ++i)
                t[n][i] = static_cast<uint32_t>((i * (n + 3)) % 1024);
        return t;
    }();
    return tables;
}

void BM_HardwareLUTUpload(benchmark::State& state) {
    const auto& tables = HardwareTables();
    for (auto _ : state) {
        for (const std::vector<uint32_t>& table : tables) {
            std::vector<uint32_t> out = zk::ToLUTValueAllEntries(table.data(), table.size());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * zk::kHardwareLUTs * zk::kHardwareLUTEntries * 4);
}
BENCHMARK(BM_HardwareLUTUpload);

void BM_Bswap32Loop(benchmark::State& state) {
    const auto& tables = HardwareTables();
    for (auto _ : state) {
        for (const std::vector<uint32_t>& table : tables) {
            std::vector<uint32_t> out(table.size());
            for (size_t i = 0; i < table.size(); ++i)
                out[i] = __builtin_bswap32(table[i]);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * zk::kHardwareLUTs * zk::kHardwareLUTEntries * 4);
}
BENCHMARK(BM_Bswap32Loop);

// ---- the read-back comparison of an upload ----------------------------------------------

struct UploadImage {
    std::vector<uint8_t> written;
    std::vector<uint8_t> readBack;
    UploadImage()
        : written(3u << 20) {
        uint32_t x = 1;
        for (uint8_t& c : written) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<uint8_t>(x >> 24);
        }
        readBack = written; // equal: the whole image is compared
    }
};

UploadImage& SharedUploadImage() {
    static UploadImage image;
    return image;
}

void BM_UploadVerify(benchmark::State& state) {
    UploadImage& image = SharedUploadImage();
    for (auto _ : state) {
        const bool same = zk::fileexchange::UploadMatches(image.written.data(), image.readBack.data(),
                                                          image.written.size());
        benchmark::DoNotOptimize(same);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.written.size()));
}
BENCHMARK(BM_UploadVerify);

void BM_Memcmp(benchmark::State& state) {
    UploadImage& image = SharedUploadImage();
    // Through a volatile pointer, so the call is not folded into the loop.
    auto* volatile compare = &std::memcmp;
    for (auto _ : state) {
        const int result = compare(image.written.data(), image.readBack.data(), image.written.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.written.size()));
}
BENCHMARK(BM_Memcmp);

} // namespace
