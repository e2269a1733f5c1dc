// The request thread's cost for a request whose setting did not change:
// Execute queues it, the request thread takes it, snapshots and compares the
// setting and hands it on. The hand-off signals the benchmark instead of
// capturing, so what is measured is the feature set's own path; the
// baseline is the same round trip over a std::mutex, a
// std::condition_variable and a std::deque. "port_accesses" counts the
// camera's register reads and writes during the timed loop (it must be 0).
#include "FeatureTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

// The folder the tests' rig keeps its files in (the data folder and the
// runtime folder point below it), made once per run.
namespace zktest {
const std::string& ProcessDirectory() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string((tmp && *tmp) ? tmp : "/tmp") + "/zkbench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        for (const char* sub : {"/data", "/run", "/home"})
            std::filesystem::create_directory(pattern + sub);
        ::setenv("HALVORA_ACQUIRE_DATA_DIR", (pattern + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/home").c_str(), 1);
        return pattern;
    }();
    return dir;
}
} // namespace zktest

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

} // namespace
